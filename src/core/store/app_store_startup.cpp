// Start-up: the best stored state that loads (database row, mirror file, then the newest valid
// backup file), else the sample clinic; saved at once (only what differs from what is stored), then
// the cloud start-up and, with the next screen already shown, the daily backup.

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>
#include <chrono>

#include "core/cloud/cloud_sync_engine.h"
#include "core/persistence/local_data_service.h"
#include "core/persistence/state_apart.h"
#include "core/persistence/state_document.h"
#include "core/persistence/state_lists.h"
#include "core/platform/app_error.h"
#include "core/platform/platform.h"
#include "core/rules/formatters.h"
#include "core/store/app_store.h"
#include "core/store/app_store_backups.h"
#include "core/store/app_store_branches.h"

namespace {

// Copies the stored texts that did not load before a save writes over them, and says why each was
// unreadable; the user is told where the copies are and, in `shownNow`, which copy is shown instead. Answers
// false when that failed: the caller must then not save over them.
QCoro::Task<bool> keepUnreadCopies(AppStore &store, LocalDataService &local, std::vector<UnreadableState> unreadable,
                                   QString shownNow) {
    try {
        const auto kept = co_await local.keepUnreadableCopies(std::move(unreadable));
        QStringList paths;
        for (const auto &[path, reason] : kept) {
            qDebug().noquote() << QStringLiteral("Okunamayan yerel veri saklandı: ") + path + QStringLiteral(" (") +
                                      reason + QLatin1Char(')');
            paths.append(path);
        }
        if (!paths.isEmpty()) {
            QString notice = QStringLiteral("Kayıtlı veriler okunamadı. Okunamayan verinin kopyası saklandı: ") +
                             paths.join(QStringLiteral(", ")) + QLatin1Char('.');
            if (!shownNow.isEmpty()) notice += QLatin1Char(' ') + shownNow;
            store.unreadableDataNotice = notice;
        }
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

// Which copy the clinic was loaded from, with its time, when it was not the database row.
QString loadedCopyText(bool loaded, const QString &loadedFrom) {
    return loaded ? loadedFrom : QStringLiteral("Okunabilir bir kopya bulunamadı; örnek klinik yüklendi.");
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

// What the start-up has found so far, handed from one step to the next.
struct AppStore::StartupRead {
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

    bool replaceIfDamaged() const { return startError && damagedAside.isEmpty() && isDamagedDatabase(startError); }
};

QCoro::Task<> AppStore::initialize() {
    if (isInitialized) co_return;
    // The daily backup goes on after the window shows: a store closed meanwhile waits for it.
    const OperationGuard guard(this);
    _loading = true;
    StartupRead read;

    co_await openDatabaseForStart(read);
    if (!read.startError) co_await loadStoredCandidates(read);
    if (!read.startError && !read.loaded) co_await loadNewestValidBackup(read);
    if (read.startError) {
        co_await startInEmergency(read);
        co_await cloudEngine_->knownRecordKeysReady();
        co_return;
    }
    if (!read.loaded) loadSampleStateOrStop();

    // The save below writes over the row and the mirror. Texts of them that did not load are copied
    // first; a mirror that is not UTF-8 text was no candidate, so it is looked for whenever no
    // candidate loaded.
    bool saveAllowed = true;
    if (!read.fromCandidate || !read.unreadable.empty()) {
        // The damaged database's notice names the copy loaded itself.
        QString shownNow = read.damagedAside.isEmpty() ? loadedCopyText(read.loaded, read.loadedFrom) : QString();
        saveAllowed =
            co_await keepUnreadCopies(*this, *localDataService_, std::move(read.unreadable), std::move(shownNow));
        if (!saveAllowed) co_await closeQuietly(*localDataService_);  // the saves of this run then fail quietly
    }
    noteDamagedDatabase(read);

    _releaseStateReader();
    // Read as stored, the rows hold every record's text: the cloud's first comparison takes them from there.
    if (read.fromRow && lastReadAsStored_ && cloudConfigured()) storedTexts_ = std::make_shared<QPromise<void>>();
    // The window shows the next screen first; the save and the daily backup follow, after the input
    // that came meanwhile.
    showLoadedState();
    dropsAtRead_ = keptTexts_.dropCounts();
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));

    const std::uint64_t generation = changeGeneration();
    std::string documentStart;
    const bool saved = co_await saveStartedState(read, generation, documentStart);
    if (!storedTextsReadable_) endTakingStoredTexts();

    if (saveAllowed && read.unreadableTodaysBackup) saveAllowed = co_await keepUnreadTodaysBackup(read);
    if (saveAllowed) co_await runStartupBackup(saved, generation, std::move(documentStart));
    // The start ends with the cloud's known keys in (made on a worker meanwhile).
    co_await cloudEngine_->knownRecordKeysReady();
}

QCoro::Task<> AppStore::openDatabaseForStart(StartupRead &read) {
    // Unless begun already, while the window was being made.
    beginReadingStoredState();
    try {
        co_await localDataService_->initialize();
    } catch (...) {
        read.startError = std::current_exception();
    }
    if (read.replaceIfDamaged()) {
        std::exception_ptr failure;
        read.damagedAside = co_await replaceDamagedDatabase(*localDataService_, failure);
        read.startError = failure;
    }
}

QCoro::Task<> AppStore::loadStoredCandidates(StartupRead &read) {
    LocalDataService &local = *localDataService_;
    // The row first; the mirror is read only when the row is missing or does not load.
    std::shared_ptr<std::string> row;
    try {
        row = co_await local.loadRowCandidate();
    } catch (...) {
        read.startError = std::current_exception();
    }
    if (read.replaceIfDamaged()) {
        std::exception_ptr failure;
        read.damagedAside = co_await replaceDamagedDatabase(local, failure);
        read.startError = failure;
        row.reset();
    }
    const bool rowRead = row != nullptr;
    if (row && co_await tryStartupCandidate(std::move(row), read)) {
        try {
            if (auto again = co_await local.loadRowCandidate()) read.unreadable.back().text = std::move(again);
        } catch (...) {
            read.startError = std::current_exception();
        }
    }
    read.fromRow = rowRead && read.loaded;
    if (!read.startError && !read.loaded) {
        const std::shared_ptr<const std::string> unreadRow =
            read.unreadable.empty() ? nullptr : read.unreadable.front().text;
        std::shared_ptr<std::string> mirror;
        try {
            mirror = co_await local.loadMirrorCandidate(unreadRow);
        } catch (...) {
            read.startError = std::current_exception();
        }
        bool mirrorReleased = false;
        if (mirror) {
            const std::size_t failedBefore = read.unreadable.size();
            mirrorReleased = co_await tryStartupCandidate(mirror, read);
            if (read.unreadable.size() == failedBefore)
                read.loadedFrom = QStringLiteral("Son kayıt dosyası (%1, %2) yüklendi.")
                                      .arg(local.mirrorFile(), modifiedAtText(local.mirrorFile()));
        }
        if (mirrorReleased) {
            try {
                if (auto again = co_await local.loadMirrorCandidate(unreadRow))
                    read.unreadable.back().text = std::move(again);
            } catch (...) {
                read.startError = std::current_exception();
            }
        }
    }
    if (read.startError) {
        // The row or the mirror is there but cannot even be read: nothing of this run may write
        // over them, so the database is closed and the emergency path saves nothing.
        co_await closeQuietly(local);
    }
}

// The text is freed once parsed (a large state is not held beside its records); a candidate that fails after
// that answers true.
QCoro::Task<bool> AppStore::tryStartupCandidate(std::shared_ptr<std::string> candidate, StartupRead &read) {
    std::exception_ptr failure;
    try {
        co_await loadStateOnWorker(candidate);
        read.fromCandidate = read.loaded = true;
        co_return false;
    } catch (...) {
        failure = std::current_exception();
    }
    const QString reason = describeException(failure);
    qDebug().noquote() << QStringLiteral("Yerel veri adayı okunamadı: ") + reason;
    const bool released = candidate->empty();
    read.unreadable.push_back({std::move(candidate), reason});
    co_return released;
}

// The window stays live while a large state is parsed and its records built: the read is made into a state of
// its own on a worker and moved in here, as a read in place would leave the store.
QCoro::Task<> AppStore::loadStateOnWorker(std::shared_ptr<std::string> text) {
    struct Parsed {
        std::shared_ptr<StateApart> apart;
        std::array<std::shared_ptr<const std::vector<ListedRecord>>, kCollectionCount> listed;
        bool asStored = false;
        std::exception_ptr failure;
    };
    auto parse = [text]() {
        Parsed parsed;
        try {
            auto apart = std::make_shared<StateApart>();
            const std::shared_ptr<StateParser> parser = newStateParser();
            StateReadSteps steps;
            steps.numbersRefused = [&apart](int count) { apart->refusedNumbers = count; };
            parsed.asStored = readStateDocument(apart->state, *parser, *text, text.get(), steps, apart->documentSize);
            // Listed here, where nothing else reads these records yet.
            forEachCloudCollection(apart->state, [&parsed](const CollectionInfo &info, const auto &list) {
                parsed.listed[std::size_t(info.collection)] = listRecords(list);
            });
            parsed.apart = std::move(apart);
        } catch (...) {
            parsed.failure = std::current_exception();
        }
        return parsed;
    };
    QFuture<Parsed> parsing = QtConcurrent::run(&platform::workers(), std::move(parse));
    Parsed parsed = co_await parsing;
    if (parsed.failure) std::rethrow_exception(parsed.failure);
    StateApart &apart = *parsed.apart;
    _resetSettingsToDefaults();
    _clearState();
    const std::uint64_t idsMadeBefore = _idsMade;
    // Nothing was listed: every list is taken as read, the empty ones go to `apart`.
    takeStateApart(*this, apart, ListedState{});
    listedAtRead_ = std::move(parsed.listed);
    _idsMade += idsMadeBefore;
    signedIn = false;
    currentUserId.clear();
    if (apart.refusedNumbers > 0) noteRefusedNumbers(apart.refusedNumbers);
    lastStateSize_ = apart.documentSize;
    lastReadAsStored_ = parsed.asStored;
}

QCoro::Task<> AppStore::loadNewestValidBackup(StartupRead &read) {
    LocalDataService &local = *localDataService_;
    std::vector<BackupFileInfo> files;
    try {
        files = co_await local.listAutomaticBackups();
    } catch (...) {
        read.startError = std::current_exception();
    }
    const QString todaysName = QStringLiteral("otomatik_yedek_") + LocalDataService::_dateStamp(LocalDateTime::now()) +
                               QStringLiteral(".qzbackup");
    for (const BackupFileInfo &file : files) {
        std::optional<QString> failure;
        try {
            const std::string text = co_await local.readBackupFile(file.path);
            std::optional<std::string> payload = _validatedBackupPayload(text);
            if (payload) {
                co_await loadStateOnWorker(std::make_shared<std::string>(std::move(*payload)));
                lastBackupPath = QStringLiteral("Otomatik kurtarma: ") + file.path;
                read.loadedFrom =
                    QStringLiteral("Yedek dosyası (%1, %2) yüklendi.").arg(file.path, formatDateTime(file.modifiedAt));
                read.loaded = true;
                break;
            }
            // Not an envelope, or its checksum does not match: skipped without a message.
            failure = QStringLiteral("Yedek dosyasının biçim veya bütünlük kontrolü başarısız.");
        } catch (...) {
            failure = describeException(std::current_exception());
            qDebug().noquote() << QStringLiteral("Yedek kurtarma adayı okunamadı: ") + *failure;
        }
        if (file.fileName == todaysName) read.unreadableTodaysBackup.emplace(file.path, *failure);
    }
}

QCoro::Task<> AppStore::startInEmergency(StartupRead &read) {
    // Emergency path: the sample clinic, saved only where that writes over nothing unread.
    LocalDataService &local = *localDataService_;
    logFailure("Yerel veri başlatma hatası: ", read.startError);
    unreadableDataNotice = QStringLiteral("Kayıtlı veriler okunamadı (%1). Dosyalar olduğu gibi bırakıldı: %2")
                               .arg(describeException(read.startError), local.rootDirectory());
    std::exception_ptr emergencyError;
    try {
        loadSampleState();
        if (local.isOpen()) {
            QString shownNow = loadedCopyText(false, QString());
            const bool kept = co_await keepUnreadCopies(*this, local, std::move(read.unreadable), std::move(shownNow));
            if (!kept) co_await closeQuietly(local);
        }
        co_await _persistNow(true);  // fails quietly when the database is not open
    } catch (...) {
        emergencyError = std::current_exception();
    }
    if (emergencyError) stopStartup(emergencyError);
    showLoadedState();
}

void AppStore::loadSampleState() {
    _resetSettingsToDefaults();
    _clearState();
    _seed();
    _ensureBranchFoundation(*this);
    _ensureDefaultBranchStockBalances();
}

void AppStore::loadSampleStateOrStop() {
    std::exception_ptr sampleError;
    try {
        loadSampleState();
    } catch (...) {
        sampleError = std::current_exception();
    }
    if (sampleError) stopStartup(sampleError);
}

void AppStore::stopStartup(std::exception_ptr error) {
    _loading = false;
    isInitialized = true;
    notifyViews();
    std::rethrow_exception(error);
}

void AppStore::noteDamagedDatabase(const StartupRead &read) {
    if (read.damagedAside.isEmpty()) return;
    const QString told = damagedDatabaseNotice(read.damagedAside, loadedCopyText(read.loaded, read.loadedFrom));
    unreadableDataNotice = unreadableDataNotice ? told + QLatin1Char(' ') + *unreadableDataNotice : told;
}

// The next screen is shown first; what the screen does not need follows it.
void AppStore::showLoadedState() {
    _loading = false;
    isInitialized = true;
    // The views show what was loaded: no record changed here. The session's first run finds what changed
    // before it from the kept checksums.
    {
        const CloudSyncEngine::ApplyingRecordsScope applying(*cloudEngine_);
        notifyViews();
    }
    // The records the cloud knows this device holds, listed before any change can remove one.
    try {
        listCloudRecordsAtStart();
    } catch (...) {
        logFailure("Bulut kayıt anahtarları okunamadı: ", std::current_exception());
    }
    cloudEngine_->initializeAfterLocal();
}

QCoro::Task<bool> AppStore::saveStartedState(const StartupRead &read, std::uint64_t generation,
                                             std::string &documentStart) {
    bool saved = false;
    if (read.fromRow && lastReadAsStored_) {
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
        co_return saved;
    }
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
            read.fromCandidate ? LocalDataService::Write::unlessStored : LocalDataService::Write::always);
    // The daily backup reads the row again rather than keep this text: the save after it makes the
    // next one, and a large state would be held twice.
    documentStart = text ? text->substr(0, 96) : std::string();
    co_return saved;
}

QCoro::Task<bool> AppStore::keepUnreadTodaysBackup(const StartupRead &read) {
    const QString path = read.unreadableTodaysBackup->first;
    const QString reason = read.unreadableTodaysBackup->second;
    std::exception_ptr keepError;
    try {
        const QString copy = co_await localDataService_->keepUnreadableBackupCopy(path);
        qDebug().noquote() << QStringLiteral("Okunamayan yedek saklandı: ") + copy + QStringLiteral(" (") + reason +
                                  QLatin1Char(')');
    } catch (...) {
        keepError = std::current_exception();
    }
    if (!keepError) co_return true;
    // Today's backup would replace the unread file: it waits for a later start.
    logFailure("Okunamayan yedek saklanamadı: ", keepError);
    co_return false;
}

QCoro::Task<> AppStore::runStartupBackup(bool saved, std::uint64_t generation, std::string documentStart) {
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
