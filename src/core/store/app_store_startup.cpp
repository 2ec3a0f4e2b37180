// Start-up: the best stored state that loads (database row, mirror file, then the newest valid
// backup file), else the sample clinic; saved at once (only what differs from what is stored), then
// the cloud start-up and, with the next screen already shown, the daily backup.

#include <qcoro/qcorotimer.h>

#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QPromise>
#include <chrono>

#include "core/cloud/cloud_sync_engine.h"
#include "core/persistence/local_data_service.h"
#include "core/platform/app_error.h"
#include "core/rules/formatters.h"
#include "core/store/app_store.h"
#include "core/store/app_store_backups.h"
#include "core/store/app_store_branches.h"

namespace {

// Copies the stored texts that did not load before a save writes over them, and says why each was
// unreadable; the user is told where the copies are. Answers false when that failed: the caller must
// then not save over them.
QCoro::Task<bool> keepUnreadCopies(AppStore &store, LocalDataService &local, std::vector<UnreadableState> unreadable) {
    try {
        const auto kept = co_await local.keepUnreadableCopies(std::move(unreadable));
        QStringList paths;
        for (const auto &[path, reason] : kept) {
            qDebug().noquote() << QStringLiteral("Okunamayan yerel veri saklandı: ") + path + QStringLiteral(" (") +
                                      reason + QLatin1Char(')');
            paths.append(path);
        }
        if (!paths.isEmpty())
            store.unreadableDataNotice =
                QStringLiteral("Kayıtlı veriler okunamadı. Okunamayan verinin kopyası saklandı: ") +
                paths.join(QStringLiteral(", "));
    } catch (...) {
        logFailure("Okunamayan yerel veri saklanamadı: ", std::current_exception());
        co_return false;
    }
    co_return true;
}

// Moves a damaged database file aside and opens a new one; answers the damaged file's new name, or
// nothing with `error` set when that failed.
QCoro::Task<QString> replaceDamagedDatabase(LocalDataService &local, std::exception_ptr &error) {
    try {
        const QString aside = co_await local.moveDamagedDatabaseAside();
        co_await local.initialize();
        co_return aside;
    } catch (...) {
        error = std::current_exception();
    }
    co_return QString();
}

QString modifiedAtText(const QString &path) {
    const QDateTime modified = QFileInfo(path).lastModified();
    return modified.isValid() ? formatDateTime(LocalDateTime::fromEpochMicros(modified.toMSecsSinceEpoch() * 1000))
                              : QString();
}

// What the user is told when start-up found the database damaged: where the file went and which copy
// the clinic was loaded from, with its time.
QString damagedDatabaseNotice(const QString &aside, const QString &loadedFrom) {
    return QStringLiteral(
               "Yerel veritabanı dosyası hasarlı olduğu için kenara alındı: %1. %2 Değişiklikler yeni "
               "veritabanına kaydediliyor.")
        .arg(aside, loadedFrom);
}

// Closes the database so that no save of this run writes over what it holds.
QCoro::Task<> closeQuietly(LocalDataService &local) {
    try {
        co_await local.close();
    } catch (...) {
        logFailure("Yerel veritabanı kapatma hatası: ", std::current_exception());
    }
}

}  // namespace

void AppStore::beginReadingStoredState() { localDataService_->beginOpeningAndReadingRow(); }

QCoro::Task<> AppStore::initialize() {
    if (isInitialized) co_return;
    // The daily backup goes on after the window shows: a store closed meanwhile waits for it.
    const OperationGuard guard(this);
    _loading = true;
    LocalDataService &local = *localDataService_;

    auto loadSampleState = [this] {
        _resetSettingsToDefaults();
        _clearState();
        _seed();
        _ensureBranchFoundation(*this);
        _ensureDefaultBranchStockBalances();
    };
    // The next screen is shown first; what the screen does not need follows it.
    auto finish = [this] {
        _loading = false;
        isInitialized = true;
        // The views show what was loaded: no record changed here. The session's first run finds what changed
        // before it from the kept checksums.
        const bool applying = std::exchange(cloudEngine_->applyingRecords, true);
        notifyViews();
        cloudEngine_->applyingRecords = applying;
        // The records the cloud knows this device holds, listed before any change can remove one.
        try {
            listCloudRecordsAtStart();
        } catch (...) {
            logFailure("Bulut kayıt anahtarları okunamadı: ", std::current_exception());
        }
        cloudEngine_->initializeAfterLocal();
    };

    std::exception_ptr startError;  // set when the emergency path must run
    std::vector<UnreadableState> unreadable;
    bool fromCandidate = false;
    bool fromRow = false;  // the database row loaded
    bool loaded = false;
    // Today's automatic backup when it did not load: the backup made below would replace it.
    std::optional<std::pair<QString, QString>> unreadableTodaysBackup;

    // A database file whose pages are damaged goes aside and a new one takes its place; the mirror and
    // the backups are then tried as for a row that does not load.
    QString damagedAside;
    QString loadedFrom;
    auto replaceIfDamaged = [&]() -> bool {
        return startError && damagedAside.isEmpty() && isDamagedDatabase(startError);
    };
    // Unless begun already, while the window was being made.
    beginReadingStoredState();
    try {
        co_await local.initialize();
    } catch (...) {
        startError = std::current_exception();
    }
    if (replaceIfDamaged()) {
        std::exception_ptr failure;
        damagedAside = co_await replaceDamagedDatabase(local, failure);
        startError = failure;
    }

    if (!startError) {
        // The row first; the mirror is read only when the row is missing or does not load.
        // The text is freed once parsed (a large state is not held beside its records); a candidate
        // that fails after that answers true: its text is read again for the copy kept of it.
        auto tryCandidate = [&](std::shared_ptr<std::string> candidate) {
            try {
                _resetSettingsToDefaults();
                _loadStateJson(std::move(*candidate));
                fromCandidate = loaded = true;
                return false;
            } catch (...) {
                const QString reason = describeException(std::current_exception());
                qDebug().noquote() << QStringLiteral("Yerel veri adayı okunamadı: ") + reason;
                const bool released = candidate->empty();
                unreadable.push_back({std::move(candidate), reason});
                return released;
            }
        };
        std::shared_ptr<std::string> row;
        try {
            row = co_await local.loadRowCandidate();
        } catch (...) {
            startError = std::current_exception();
        }
        if (replaceIfDamaged()) {
            std::exception_ptr failure;
            damagedAside = co_await replaceDamagedDatabase(local, failure);
            startError = failure;
            row.reset();
        }
        const bool rowRead = row != nullptr;
        if (row && tryCandidate(std::move(row))) {
            try {
                if (auto again = co_await local.loadRowCandidate()) unreadable.back().text = std::move(again);
            } catch (...) {
                startError = std::current_exception();
            }
        }
        fromRow = rowRead && loaded;
        if (!startError && !loaded) {
            const std::shared_ptr<const std::string> unreadRow = unreadable.empty() ? nullptr : unreadable.front().text;
            std::shared_ptr<std::string> mirror;
            try {
                mirror = co_await local.loadMirrorCandidate(unreadRow);
            } catch (...) {
                startError = std::current_exception();
            }
            const bool mirrorLoads = mirror && [&] {
                const std::size_t failedBefore = unreadable.size();
                const bool released = tryCandidate(mirror);
                if (unreadable.size() == failedBefore) {
                    loadedFrom = QStringLiteral("Son kayıt dosyası (%1, %2) yüklendi.")
                                     .arg(local.mirrorFile(), modifiedAtText(local.mirrorFile()));
                    return false;
                }
                return released;
            }();
            if (mirrorLoads) {
                try {
                    if (auto again = co_await local.loadMirrorCandidate(unreadRow))
                        unreadable.back().text = std::move(again);
                } catch (...) {
                    startError = std::current_exception();
                }
            }
        }
        if (startError) {
            // The row or the mirror is there but cannot even be read: nothing of this run may write
            // over them, so the database is closed and the emergency path saves nothing.
            co_await closeQuietly(local);
        }
    }

    if (!startError && !loaded) {
        std::vector<BackupFileInfo> files;
        try {
            files = co_await local.listAutomaticBackups();
        } catch (...) {
            startError = std::current_exception();
        }
        const QString todaysName = QStringLiteral("otomatik_yedek_") +
                                   LocalDataService::_dateStamp(LocalDateTime::now()) + QStringLiteral(".qzbackup");
        for (const BackupFileInfo &file : files) {
            std::optional<QString> failure;
            try {
                const std::string text = co_await local.readBackupFile(file.path);
                const std::optional<std::string> payload = _validatedBackupPayload(text);
                if (payload) {
                    _resetSettingsToDefaults();
                    _loadStateJson(*payload);
                    lastBackupPath = QStringLiteral("Otomatik kurtarma: ") + file.path;
                    loadedFrom = QStringLiteral("Yedek dosyası (%1, %2) yüklendi.")
                                     .arg(file.path, formatDateTime(file.modifiedAt));
                    loaded = true;
                    break;
                }
                // Not an envelope, or its checksum does not match: skipped without a message.
                failure = QStringLiteral("Yedek dosyasının biçim veya bütünlük kontrolü başarısız.");
            } catch (...) {
                failure = describeException(std::current_exception());
                qDebug().noquote() << QStringLiteral("Yedek kurtarma adayı okunamadı: ") + *failure;
            }
            if (file.fileName == todaysName) unreadableTodaysBackup.emplace(file.path, *failure);
        }
    }

    if (startError) {
        // Emergency path: the sample clinic, saved only where that writes over nothing unread.
        logFailure("Yerel veri başlatma hatası: ", startError);
        unreadableDataNotice = QStringLiteral("Kayıtlı veriler okunamadı (%1). Dosyalar olduğu gibi bırakıldı: %2")
                                   .arg(describeException(startError), local.rootDirectory());
        std::exception_ptr emergencyError;
        try {
            loadSampleState();
            if (local.isOpen()) {
                const bool kept = co_await keepUnreadCopies(*this, local, std::move(unreadable));
                if (!kept) co_await closeQuietly(local);
            }
            co_await _persistNow(true);  // fails quietly when the database is not open
        } catch (...) {
            emergencyError = std::current_exception();
        }
        if (emergencyError) {
            _loading = false;
            isInitialized = true;
            notifyViews();
            std::rethrow_exception(emergencyError);
        }
        finish();
        co_await cloudEngine_->knownRecordKeysReady();
        co_return;
    }

    if (!loaded) {
        std::exception_ptr sampleError;
        try {
            loadSampleState();
        } catch (...) {
            sampleError = std::current_exception();
        }
        if (sampleError) {
            _loading = false;
            isInitialized = true;
            notifyViews();
            std::rethrow_exception(sampleError);
        }
    }

    // The save below writes over the row and the mirror. Texts of them that did not load are copied
    // first; a mirror that is not UTF-8 text was no candidate, so it is looked for whenever no
    // candidate loaded.
    bool saveAllowed = true;
    if (!fromCandidate || !unreadable.empty()) {
        saveAllowed = co_await keepUnreadCopies(*this, local, std::move(unreadable));
        if (!saveAllowed) co_await closeQuietly(local);  // the saves of this run then fail quietly
    }

    if (!damagedAside.isEmpty()) {
        const QString told = damagedDatabaseNotice(
            damagedAside,
            loaded ? loadedFrom : QStringLiteral("Okunabilir bir kopya bulunamadı; örnek klinik yüklendi."));
        unreadableDataNotice = unreadableDataNotice ? told + QLatin1Char(' ') + *unreadableDataNotice : told;
    }

    _releaseStateReader();
    // Read as stored, the rows hold every record's text: the cloud's first comparison takes them from there.
    if (fromRow && lastReadAsStored_ && cloudConfigured()) storedTexts_ = std::make_shared<QPromise<void>>();
    // The window shows the next screen first; the save and the daily backup follow, after the input
    // that came meanwhile.
    finish();
    dropsAtRead_ = keptTexts_.dropCounts();
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));

    const std::uint64_t generation = changeGeneration();
    bool saved = false;
    std::string documentStart;
    if (fromRow && lastReadAsStored_) {
        // The row holds the state as read (its "sequence" number apart): no text of it is made, and
        // nothing is written but a mirror that differs.
        try {
            documentStart = _stateHeadJson().substr(0, 96);
        } catch (...) {
            _reportSaveFailure(std::current_exception());
        }
        if (!documentStart.empty()) saved = co_await storeState(nullptr, nullptr, generation, StateWrite::always);
        if (saved) {
            // Taken at once when the cloud will compare, else when it first asks.
            storedTextsReadable_ = true;
            storedTextsWanted_ = storedTextsWanted_ || cloudConnected();
            beginTakingStoredTexts();
        }
    } else {
        // Repaired, migrated or given ids, or read from elsewhere: the text is made and written where the
        // row or the mirror does not hold it.
        std::shared_ptr<std::string> text;
        try {
            text = std::make_shared<std::string>(_stateJson());
        } catch (...) {
            _reportSaveFailure(std::current_exception());
        }
        if (text)
            saved = co_await _saveStateText(
                text, generation,
                fromCandidate ? LocalDataService::Write::unlessStored : LocalDataService::Write::always);
        // The daily backup reads the row again rather than keep this text: the save after it makes the
        // next one, and a large state would be held twice.
        documentStart = text ? text->substr(0, 96) : std::string();
    }

    if (!storedTextsReadable_) endTakingStoredTexts();

    if (saveAllowed && unreadableTodaysBackup) {
        const QString path = unreadableTodaysBackup->first;
        const QString reason = unreadableTodaysBackup->second;
        std::exception_ptr keepError;
        try {
            const QString copy = co_await local.keepUnreadableBackupCopy(path);
            qDebug().noquote() << QStringLiteral("Okunamayan yedek saklandı: ") + copy + QStringLiteral(" (") + reason +
                                      QLatin1Char(')');
        } catch (...) {
            keepError = std::current_exception();
        }
        if (keepError) {
            // Today's backup would replace the unread file: it waits for a later start.
            logFailure("Okunamayan yedek saklanamadı: ", keepError);
            saveAllowed = false;
        }
    }
    if (saveAllowed) {
        try {
            // Unchanged since, the state is the row's (its "sequence" number apart); else it is
            // written anew.
            std::optional<std::string> fromRow;
            if (saved && changeGeneration() == generation) fromRow = std::move(documentStart);
            co_await _runAutomaticBackupIfDue(*this, false, std::move(fromRow));
            notifyViews(StoreChange::ofSettings());  // the settings show the new backup
        } catch (...) {
            logFailure("Otomatik yedekleme hatası: ", std::current_exception());
        }
    }
    // The start ends with the cloud's known keys in (made on a worker meanwhile).
    co_await cloudEngine_->knownRecordKeysReady();
}
