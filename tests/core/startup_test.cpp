#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>

#include "core/cloud/cloud_sync_engine.h"
#include "core/persistence/local_data_service.h"
#include "core/persistence/record_json.h"
#include "core/platform/platform.h"
#include "core/records/customer.h"
#include "core/records/finance.h"
#include "core/rules/formatters.h"
#include "core/store/app_store.h"
#include "core/store/app_store_backups.h"
#include "core/store/app_store_branches.h"
#include "core/store/app_store_users.h"
#include "startup_support.h"
#include "support/test_environment.h"

using namespace startup_test;

namespace {

struct CutShort : std::runtime_error {
    using std::runtime_error::runtime_error;
};

const QString kTodaysBackup = QStringLiteral("otomatik_yedek_2026-03-07.qzbackup");

// Starts a store on the test folder, as the program does: the read begins before the window is made.
std::unique_ptr<AppStore> startStore() {
    auto store = std::make_unique<AppStore>();
    store->beginReadingStoredState();
    runTask(store->initialize());
    return store;
}

QStringList unreadableCopies(const TestEnvironment &env) {
    return QDir(env.dataFolder()).entryList({QStringLiteral("unreadable_*")}, QDir::Files, QDir::Name);
}

}  // namespace

TEST(Startup, FirstStartOnAnEmptyFolderSavesTheSampleClinicAndTodaysBackup) {
    TestEnvironment env;
    auto store = startStore();
    EXPECT_TRUE(store->isInitialized);
    EXPECT_FALSE(store->signedIn);
    ASSERT_EQ(store->customers.size(), 3u);
    EXPECT_EQ(store->sequence(), 100);  // the sample draws no ids
    EXPECT_FALSE(store->unreadableDataNotice.has_value());
    EXPECT_FALSE(store->lastSaveError().has_value());

    // Row and mirror hold the state as it ended, with the backup's date in it.
    const std::string row = storedRow(*store);
    EXPECT_EQ(row, store->_stateJson());
    EXPECT_EQ(readBytes(dataFile(env, QStringLiteral("current_state.json"))), row);

    const QString backup = backupFile(env, kTodaysBackup);
    EXPECT_EQ(fileNames(env.dataFolder() + QStringLiteral("/Backups")), QStringList{kTodaysBackup});
    EXPECT_EQ(store->lastBackupPath, backup);
    EXPECT_EQ(store->lastAutomaticBackupAt, LocalDateTime::now());
    const auto payload = _validatedBackupPayload(readBytes(backup));
    ASSERT_TRUE(payload.has_value());
    AppStore fromBackup;
    fromBackup._loadStateJson(*payload);
    EXPECT_EQ(fromBackup.customers.size(), 3u);
    EXPECT_TRUE(unreadableCopies(env).isEmpty());

    // The default branch and a balance in it for every sample item.
    ASSERT_FALSE(store->branches.empty());
    EXPECT_EQ(store->branches.front()->id, QStringLiteral("branch-main"));
    for (const auto &item : store->stockItems) {
        int balances = 0;
        for (const auto &balance : store->branchStockBalances)
            if (balance->stockItemId == item->id && balance->branchId == QStringLiteral("branch-main")) {
                ++balances;
                EXPECT_EQ(balance->quantity, item->quantity) << item->id.toStdString();
            }
        EXPECT_EQ(balances, 1) << item->id.toStdString();
    }

    EXPECT_TRUE(store->cloudEngine().knownKeys().contains(QStringLiteral("settings/settings")));
    EXPECT_TRUE(store->cloudEngine().knownKeys().contains(QStringLiteral("customers/customer-ayse")));
    EXPECT_FALSE(store->cloudEngine().knownKeys().contains(QStringLiteral("users/user-owner")));

    runTask(store->initialize());  // a second call does nothing
    EXPECT_EQ(storedRow(*store), row);
}

TEST(Startup, SampleClinicOnTheFifteenthOfJanuary) {
    TestEnvironment env;
    const LocalDateTime now(2026, 1, 15, 10, 30);
    platform::setClockForTesting([now] { return now.toEpochMicros(); });
    AppStore store;
    store._seed();
    EXPECT_EQ(store.sequence(), 100);

    std::shared_ptr<SalesTicket> history, paid;
    for (const auto &t : store.salesTickets) (t->id == QStringLiteral("ticket-demo-history") ? history : paid) = t;
    ASSERT_TRUE(history && paid);
    EXPECT_EQ(history->createdAt, LocalDateTime(2025, 12, 18, 14));
    EXPECT_EQ(history->closedAt, LocalDateTime(2025, 12, 18, 16));
    EXPECT_EQ(paid->closedAt, LocalDateTime(2026, 1, 15, 12, 50));
    EXPECT_EQ(store.customers.front()->timelineNotes.front().createdAt, LocalDateTime(2025, 12, 26, 10, 30));
    for (const auto &entry : store.cashEntries)
        if (entry->id == QStringLiteral("cash-old")) {
            EXPECT_EQ(entry->date, LocalDateTime(2025, 12, 18));
        }

    // The figures agree: total = payment = cash entry; commissions are 2 % of the lines.
    EXPECT_DOUBLE_EQ(paid->total(), 970);
    EXPECT_DOUBLE_EQ(paid->paidAmount(), 970);
    EXPECT_DOUBLE_EQ(history->total(), 2390);
    EXPECT_DOUBLE_EQ(history->paidAmount(), 2390);
    for (const auto &entry : store.staffLedgerEntries) {
        if (!entry->ticketLineId) continue;
        for (const auto &t : store.salesTickets)
            for (const TicketLine &line : t->lines)
                if (line.id == *entry->ticketLineId) {
                    EXPECT_DOUBLE_EQ(entry->amount, line.unitPrice * 0.02);
                }
    }

    for (const auto &user : store.users) EXPECT_TRUE(user->mustChangePassword) << user->id.toStdString();
    ASSERT_EQ(store.users.size(), 3u);
    EXPECT_TRUE(_passwordMatches(*store.users[2], initialLocalPassword()));
    EXPECT_EQ(store.users[2]->linkedStaffId, store.staff.front()->id);

    // Read back, no shared record and no user changes; no id has the generated form.
    _ensureBranchFoundation(store);
    store._ensureDefaultBranchStockBalances();
    AppStore reread;
    reread._loadStateJson(store._stateJson());
    EXPECT_EQ(reread._localCloudRecords(), store._localCloudRecords());
    ASSERT_EQ(reread.users.size(), store.users.size());
    for (std::size_t i = 0; i < store.users.size(); ++i)
        EXPECT_EQ(recordjson::recordText(*reread.users[i]), recordjson::recordText(*store.users[i]));
    const QRegularExpression generated(QStringLiteral("-\\d{13,}-\\d+-[0-9a-f]+$"));
    for (const auto &[key, record] : store._localCloudRecords())
        EXPECT_FALSE(generated.match(key).hasMatch()) << key.toStdString();
}

TEST(Startup, ASaveCutAtAnyPointLeavesAStateTheNextStartLoads) {
    using Stage = LocalDataService::SaveStage;
    struct Case {
        Stage stage;
        bool newSaveStands;  // the row was committed before the cut
    };
    const Case cases[] = {
        {Stage::beforeCommit, false},
        {Stage::afterCommit, true},
        {Stage::duringTemporaryFile, true},
        {Stage::beforeRename, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.stage));
        TestEnvironment env;
        {
            auto store = startStore();
            const auto announced = StoreChange::record(Collection::customers, store->customers.front()->id);
            store->customers.front()->name = QStringLiteral("previous");
            store->notifyViews(announced);
            runTask(store->_persistNow());
            store->customers.front()->name = QStringLiteral("new");
            store->notifyViews(announced);
            store->_localDataService().setFaultHookForTesting([&](Stage stage) {
                if (stage == c.stage) throw CutShort("cut");
            });
            runTask(store->_persistNow());  // the failure only goes to the debug output
        }                                   // the program ends here, as after a crash: no further save
        auto next = startStore();
        ASSERT_EQ(next->customers.size(), 3u);  // not a fresh sample: one of the two saves
        EXPECT_EQ(next->customers.front()->name, c.newSaveStands ? QStringLiteral("new") : QStringLiteral("previous"));
        EXPECT_TRUE(unreadableCopies(env).isEmpty());
        // The start's own save mends the mirror and drops the leftover temporary file.
        EXPECT_EQ(readBytes(dataFile(env, QStringLiteral("current_state.json"))), storedRow(*next));
        EXPECT_FALSE(QFile::exists(dataFile(env, QStringLiteral("current_state.json.tmp"))));
    }
}

TEST(Startup, ALaterStartWritesOnlyWhatDiffersFromWhatItRead) {
    using Stage = LocalDataService::SaveStage;
    TestEnvironment env;
    { auto first = startStore(); }
    const QString mirror = dataFile(env, QStringLiteral("current_state.json"));
    struct Case {
        const char *what;
        std::function<void()> before;
        bool rowWritten, mirrorWritten;
    };
    const Case cases[] = {
        {"nothing changed", [] {}, false, false},
        {"the mirror was lost", [&] { QFile::remove(mirror); }, false, true},
        {"the mirror is not the row", [&] { writeBytes(mirror, "{}"); }, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.before();
        std::vector<Stage> stages;
        auto store = std::make_unique<AppStore>();
        store->_localDataService().setFaultHookForTesting([&](Stage stage) { stages.push_back(stage); });
        runTask(store->initialize());
        EXPECT_EQ(std::count(stages.begin(), stages.end(), Stage::afterCommit), c.rowWritten ? 1 : 0);
        EXPECT_EQ(std::count(stages.begin(), stages.end(), Stage::beforeRename), c.mirrorWritten ? 1 : 0);
        EXPECT_EQ(readBytes(mirror), storedRow(*store));
        if (c.rowWritten) {
            EXPECT_EQ(storedRow(*store), store->_stateJson());
        }
        EXPECT_FALSE(store->hasUnsavedChanges());
    }
    // A stored text the reader repairs is written back repaired.
    {
        auto store = startStore();
        setStoredRow(*store, markedState("old"));
    }
    auto store = startStore();
    EXPECT_EQ(loadedMarker(*store), QStringLiteral("old"));
    EXPECT_EQ(storedRow(*store), store->_stateJson());
    EXPECT_EQ(readBytes(mirror), store->_stateJson());
}

TEST(Startup, AStoredTextTheReadChangesIsWrittenBackAsRead) {
    using Stage = LocalDataService::SaveStage;
    TestEnvironment env;
    { auto first = startStore(); }
    std::string saved;
    {
        auto store = startStore();
        saved = storedRow(*store);
    }
    using Json = nlohmann::ordered_json;
    struct Case {
        const char *what;
        std::function<void(Json &)> change;
        bool written;
    };
    const Case cases[] = {
        {"the text as saved", nullptr, false},
        {"the same values in other words", [](Json &) {}, false},
        {"a customer without an id", [](Json &s) { s["customers"][0].erase("id"); }, true},
        {"an appointment without its creation time", [](Json &s) { s["appointments"][0].erase("createdAt"); }, true},
        {"an earlier schema", [](Json &s) { s["schemaVersion"] = 23; }, true},
        {"no user", [](Json &s) { s["users"] = Json::array(); }, true},
        {"no branch", [](Json &s) { s["branches"] = Json::array(); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = saved;
        if (c.change) {
            Json state = Json::parse(saved);
            ASSERT_FALSE(state["customers"].empty());
            ASSERT_FALSE(state["appointments"].empty());
            c.change(state);
            text = state.dump(2);
        }
        {
            auto store = startStore();
            setStoredRow(*store, text);
        }
        std::vector<Stage> stages;
        auto store = std::make_unique<AppStore>();
        store->_localDataService().setFaultHookForTesting([&](Stage stage) { stages.push_back(stage); });
        runTask(store->initialize());
        EXPECT_EQ(std::count(stages.begin(), stages.end(), Stage::afterCommit), c.written ? 1 : 0);
        EXPECT_EQ(storedRow(*store), c.written ? store->_stateJson() : text);
        EXPECT_EQ(readBytes(dataFile(env, QStringLiteral("current_state.json"))), storedRow(*store));
        EXPECT_FALSE(store->hasUnsavedChanges());
    }
}

TEST(Startup, ARowThatFailsToLoadFallsBackToTheMirrorAndIsKeptAsACopy) {
    TestEnvironment env;
    // A cast text holding a number makes the whole document unreadable.
    const std::string badRow = R"({"customers":[{"id":"c","preferredStaffId":5}]})";
    {
        auto store = startStore();
        setStoredRow(*store, badRow);
    }
    const QString mirror = dataFile(env, QStringLiteral("current_state.json"));
    writeBytes(mirror,
               markedState("mirror", R"("customerProfileSector":"beauty","customerProfileSectorConfirmed":false)"));
    const QString mirrorTime =
        formatDateTime(LocalDateTime::fromEpochMicros(QFileInfo(mirror).lastModified().toMSecsSinceEpoch() * 1000));
    auto store = startStore();
    EXPECT_EQ(loadedMarker(*store), QStringLiteral("mirror"));
    EXPECT_EQ(store->customerProfileSector, CustomerProfileSector::veterinary);
    EXPECT_TRUE(store->customerProfileSectorConfirmed);
    // The save wrote the mirror's state into the row, after keeping the row that did not load.
    EXPECT_EQ(storedRow(*store), store->_stateJson());
    const QStringList copies = unreadableCopies(env);
    ASSERT_EQ(copies, QStringList{QStringLiteral("unreadable_row_2026-03-07_09-05-59.json")});
    EXPECT_EQ(readBytes(dataFile(env, copies.front())), badRow);
    // The user reads where the copy is and which copy, from when, is shown instead.
    EXPECT_EQ(store->unreadableDataNotice,
              QStringLiteral("Kayıtlı veriler okunamadı. Okunamayan verinin kopyası saklandı: %1. Son kayıt dosyası "
                             "(%2, %3) yüklendi.")
                  .arg(dataFile(env, copies.front()), mirror, mirrorTime));
}

TEST(Startup, RowAndMirrorUnreadableStartFromTheNewestValidBackup) {
    TestEnvironment env;
    {
        auto store = startStore();
        setStoredRow(*store, "{\"customers\": [");
    }
    writeBytes(dataFile(env, QStringLiteral("current_state.json")), "not json");

    // Newest first: today's automatic backup with one character of its payload changed, a safety
    // backup of a restore, then an older automatic backup.
    std::string tampered = envelopeOf(markedState("today"));
    tampered.replace(tampered.find("today"), 5, "todax");
    writeBytes(backupFile(env, kTodaysBackup), tampered);
    const QString safety = backupFile(env, QStringLiteral("geri_yukleme_oncesi_yedek_2026-03-06_18-00-00.qzbackup"));
    writeBytes(safety, envelopeOf(markedState("safety", R"("lastAutomaticBackupAt":"2026-03-07T08:00:00.000")"),
                                  "geri_yukleme_oncesi"));
    const QString older = backupFile(env, QStringLiteral("otomatik_yedek_2026-03-05.qzbackup"));
    writeBytes(older, envelopeOf(markedState("older")));
    ageFile(backupFile(env, kTodaysBackup), 1);
    ageFile(safety, 2);
    ageFile(older, 48);

    auto store = startStore();
    EXPECT_EQ(loadedMarker(*store), QStringLiteral("safety"));
    // Today's backup was made before (the date came with the state), so none is due now; the tampered
    // file is kept as a copy all the same, as a later backup of the day would replace it.
    EXPECT_EQ(store->lastBackupPath, QStringLiteral("Otomatik kurtarma: ") + safety);
    EXPECT_EQ(readBytes(backupFile(env, kTodaysBackup)), tampered);
    EXPECT_EQ(storedRow(*store), store->_stateJson());
    EXPECT_EQ(unreadableCopies(env), (QStringList{QStringLiteral("unreadable_backup_2026-03-07_09-05-59.qzbackup"),
                                                  QStringLiteral("unreadable_mirror_2026-03-07_09-05-59.json"),
                                                  QStringLiteral("unreadable_row_2026-03-07_09-05-59.json")}));
    EXPECT_EQ(readBytes(dataFile(env, QStringLiteral("unreadable_row_2026-03-07_09-05-59.json"))), "{\"customers\": [");
    EXPECT_EQ(readBytes(dataFile(env, QStringLiteral("unreadable_mirror_2026-03-07_09-05-59.json"))), "not json");
    ASSERT_TRUE(store->unreadableDataNotice.has_value());
    EXPECT_TRUE(
        store->unreadableDataNotice->contains(QStringLiteral(" Yedek dosyası (") + safety + QStringLiteral(", ")))
        << store->unreadableDataNotice->toStdString();
}

TEST(Startup, NothingReadableGivesTheSampleClinicAndKeepsCopiesOfWhatItReplaces) {
    TestEnvironment env;
    {
        auto store = startStore();
        setStoredRow(*store, "{\"customers\": [");
    }
    // A mirror that is not UTF-8 text is no candidate, but it is replaced all the same.
    const std::string badMirror = "{\"name\":\"\xff\xfe\"}";
    writeBytes(dataFile(env, QStringLiteral("current_state.json")), badMirror);
    std::string tampered = envelopeOf(markedState("today"));
    tampered.replace(tampered.find("today"), 5, "todax");
    writeBytes(backupFile(env, kTodaysBackup), tampered);

    auto store = startStore();
    EXPECT_EQ(store->customers.size(), 3u);  // the sample
    EXPECT_EQ(storedRow(*store), store->_stateJson());
    const QStringList copies = unreadableCopies(env);
    ASSERT_EQ(copies, (QStringList{QStringLiteral("unreadable_backup_2026-03-07_09-05-59.qzbackup"),
                                   QStringLiteral("unreadable_mirror_2026-03-07_09-05-59.json"),
                                   QStringLiteral("unreadable_row_2026-03-07_09-05-59.json")}));
    EXPECT_EQ(readBytes(dataFile(env, copies[0])), tampered);
    EXPECT_EQ(readBytes(dataFile(env, copies[1])), badMirror);
    EXPECT_EQ(readBytes(dataFile(env, copies[2])), "{\"customers\": [");
    // Only then does today's backup of the sample replace the tampered file.
    EXPECT_TRUE(_validatedBackupPayload(readBytes(backupFile(env, kTodaysBackup))).has_value());
    // The user is told, with where the copies are.
    ASSERT_TRUE(store->unreadableDataNotice.has_value());
    EXPECT_TRUE(store->unreadableDataNotice->startsWith(QStringLiteral("Kayıtlı veriler okunamadı.")));
    EXPECT_TRUE(store->unreadableDataNotice->contains(dataFile(env, copies[1])));
    EXPECT_TRUE(store->unreadableDataNotice->contains(dataFile(env, copies[2])));
    EXPECT_TRUE(store->unreadableDataNotice->endsWith(
        QStringLiteral(" Okunabilir bir kopya bulunamadı; örnek klinik yüklendi.")))
        << store->unreadableDataNotice->toStdString();
}

TEST(Startup, ADatabaseThatCannotOpenGivesSampleDataAndOverwritesNothing) {
    TestEnvironment env;
    QDir().mkpath(dataFile(env, QStringLiteral("veterinary.db")));  // a folder where the database belongs
    const std::string mirror = markedState("mirror");
    writeBytes(dataFile(env, QStringLiteral("current_state.json")), mirror);

    auto store = startStore();
    EXPECT_TRUE(store->isInitialized);
    EXPECT_EQ(store->customers.size(), 3u);
    EXPECT_FALSE(store->_localDataService().isOpen());
    EXPECT_EQ(readBytes(dataFile(env, QStringLiteral("current_state.json"))), mirror);
    EXPECT_TRUE(fileNames(env.dataFolder() + QStringLiteral("/Backups")).isEmpty());
    EXPECT_TRUE(store->cloudEngine().knownKeys().contains(QStringLiteral("customers/customer-ayse")));
    ASSERT_TRUE(store->unreadableDataNotice.has_value());
    EXPECT_TRUE(store->unreadableDataNotice->contains(env.dataFolder())) << store->unreadableDataNotice->toStdString();
    // Saves of this run cannot succeed: they are not retried.
    EXPECT_FALSE(store->_localDataService().isOpen());
    runTask(store->_persistNow(true));
    EXPECT_TRUE(store->lastSaveError().has_value());
    EXPECT_FALSE(store->saveRetryActive());
}

// A database file cut short, zeroed or overwritten goes aside; the clinic starts from the mirror or, when
// that does not load either, from the newest good backup, and goes on saving into a new database.
TEST(Startup, ADamagedDatabaseStartsFromTheNewestGoodCopyAndKeepsSaving) {
    struct Damage {
        const char *name;
        std::function<void(QFile &)> apply;
    };
    const std::vector<Damage> damages = {
        {"cut to half", [](QFile &f) { f.resize(f.size() / 2); }},
        {"tail zeroed",
         [](QFile &f) {
             const qint64 half = f.size() / 2;
             f.seek(half);
             f.write(QByteArray(static_cast<int>(f.size() - half), '\0'));
         }},
        {"tail junk",
         [](QFile &f) {
             const qint64 half = f.size() / 2;
             f.seek(half);
             f.write(QByteArray(static_cast<int>(f.size() - half), 'j'));
         }},
        {"all junk", [](QFile &f) { f.write(QByteArray(static_cast<int>(f.size()), 'j')); }},
        // SQLite reads a file of no bytes as a new database: the start would go on from the mirror unsaid.
        {"emptied", [](QFile &f) { f.resize(0); }},
    };
    // A state large enough for its row to run over many pages of the database.
    const std::string padding = R"("reminderTemplate":")" + std::string(400000, 'x') + "\"";
    for (const Damage &damage : damages) {
        for (const bool mirrorLoads : {true, false}) {
            SCOPED_TRACE(std::string(damage.name) + (mirrorLoads ? ", good mirror" : ", junk mirror"));
            TestEnvironment env;
            {
                auto store = startStore();
                setStoredRow(*store, markedState("row", padding.c_str()));
            }
            {
                QFile database(dataFile(env, QStringLiteral("veterinary.db")));
                ASSERT_TRUE(database.open(QIODevice::ReadWrite));
                damage.apply(database);
            }
            const QString mirror = dataFile(env, QStringLiteral("current_state.json"));
            writeBytes(mirror, mirrorLoads ? markedState("mirror", padding.c_str()) : std::string("{\"junk"));
            const QString backup = backupFile(env, QStringLiteral("otomatik_yedek_2026-03-06.qzbackup"));
            writeBytes(backup, envelopeOf(markedState("backup")));

            auto store = startStore();
            EXPECT_EQ(loadedMarker(*store), QString::fromLatin1(mirrorLoads ? "mirror" : "backup"));
            const QString aside = dataFile(env, QStringLiteral("hasarli_veritabani_2026-03-07_09-05-59.db"));
            EXPECT_TRUE(QFile::exists(aside));
            // The user reads, in Turkish, what was moved and which copy came in.
            ASSERT_TRUE(store->unreadableDataNotice.has_value());
            const QString notice = *store->unreadableDataNotice;
            EXPECT_TRUE(notice.contains(aside)) << notice.toStdString();
            EXPECT_TRUE(notice.contains(mirrorLoads ? mirror : backup)) << notice.toStdString();
            EXPECT_FALSE(notice.contains(QLatin1String("malformed")) || notice.contains(QLatin1String("SQLite")))
                << notice.toStdString();
            // A new database holds the state and the next saves go on.
            EXPECT_TRUE(store->_localDataService().isOpen());
            EXPECT_EQ(storedRow(*store), store->_stateJson());
            runTask(store->_persistNow(true));
            EXPECT_FALSE(store->lastSaveError().has_value());
            EXPECT_EQ(storedRow(*store), store->_stateJson());
        }
    }
}

TEST(Startup, StartRemovesTheTemporariesOfBackupsCutShort) {
    TestEnvironment env;
    const QString leftover = backupFile(env, QStringLiteral("otomatik_yedek_2026-03-06.qzbackup.tmp"));
    const QString kept = backupFile(env, QStringLiteral("otomatik_yedek_2026-03-05.qzbackup"));
    writeBytes(leftover, "half a backup");
    writeBytes(kept, envelopeOf(markedState("kept")));
    auto store = startStore();
    EXPECT_FALSE(QFile::exists(leftover));
    EXPECT_TRUE(QFile::exists(kept));
}

// A start that finds its state stored writes nothing back; the daily backup, read again from the row,
// is the state it started with, the "sequence" number its read moved on included.
TEST(Startup, TheDailyBackupOfAStartThatWroteNothingIsTheStateItStartedWith) {
    TestEnvironment env;
    std::string stored;
    {
        auto earlier = startStore();
        earlier->lastAutomaticBackupAt = LocalDateTime(2026, 3, 6, 18);
        runTask(earlier->waitForDisposal());  // saves it
        stored = readBytes(dataFile(env, QStringLiteral("current_state.json")));
    }
    QFile::remove(backupFile(env, kTodaysBackup));

    auto store = startStore();
    const std::string number = R"("sequence":100,)";
    ASSERT_NE(stored.find(number), std::string::npos);
    ASSERT_GT(store->sequence(), 100);  // the read drew its numbers
    std::string started = stored;
    started.replace(started.find(number), number.size(), "\"sequence\":" + std::to_string(store->sequence()) + ",");
    EXPECT_EQ(_validatedBackupPayload(readBytes(backupFile(env, kTodaysBackup))), started);
    EXPECT_EQ(store->lastAutomaticBackupAt, LocalDateTime::now());
}

TEST(Startup, AStartThatReadTheRowsAsStoredRewritesOnlyWhatChanges) {
    TestEnvironment env;
    const QString mirror = dataFile(env, QStringLiteral("current_state.json"));
    // The ids of the rows written since their dates were cleared.
    auto rewritten = [](AppStore &store) {
        std::vector<std::int64_t> ids;
        for (const SqlRow &row : runTask(store._localDataService().worker().query(
                 QStringLiteral("SELECT id FROM app_state WHERE updated_at <> '' ORDER BY id"))))
            ids.push_back(std::get<std::int64_t>(row.front()));
        return ids;
    };
    auto clearDates = [](LocalDataService &local) {
        runTask(local.worker().execute(QStringLiteral("UPDATE app_state SET updated_at = ''")));
    };
    {
        auto earlier = startStore();
        earlier->lastAutomaticBackupAt = LocalDateTime(2026, 3, 6, 18);
        runTask(earlier->waitForDisposal());  // saves it in rows
    }
    {
        LocalDataService local;
        runTask(local.initialize());
        clearDates(local);
        runTask(local.close());
    }
    QString customerId;
    {
        // The first start of the day: its backup's settings rewrite the head row only.
        auto store = startStore();
        EXPECT_EQ(store->lastAutomaticBackupAt, LocalDateTime::now());
        EXPECT_EQ(rewritten(*store), std::vector<std::int64_t>{0});
        EXPECT_EQ(storedRow(*store), store->_stateJson());
        EXPECT_EQ(readBytes(mirror), storedRow(*store));
        clearDates(store->_localDataService());

        // A change rewrites its collection's rows; the rest stay.
        customerId = store->customers.front()->id;
        store->customers.front()->name = QStringLiteral("changed");
        store->notifyViews(StoreChange::record(Collection::customers, customerId));
        runTask(store->_persistNow());
        const std::int64_t customersRow = (std::int64_t(Collection::customers) + 1) << 32;
        EXPECT_EQ(rewritten(*store), std::vector<std::int64_t>{customersRow});
        EXPECT_EQ(storedRow(*store), store->_stateJson());
        EXPECT_EQ(readBytes(mirror), storedRow(*store));
    }
    auto next = startStore();
    ASSERT_FALSE(next->customers.empty());
    EXPECT_EQ(next->customers.front()->id, customerId);
    EXPECT_EQ(next->customers.front()->name, QStringLiteral("changed"));
}

TEST(Startup, AChangeMadeBeforeTheStartUpsSaveIsWrittenThoughTheRowsHeldTheStateAsRead) {
    TestEnvironment env;
    {
        auto earlier = startStore();
        runTask(earlier->waitForDisposal());  // saves it in rows
    }
    {
        AppStore store;
        // The first input once the next screen shows comes before the start-up's own save.
        bool shown = false;
        QObject::connect(&store, &AppStore::stateChanged, &store, [&store, &shown](const StoreChange &) {
            if (std::exchange(shown, true)) return;
            QTimer::singleShot(0, &store, [&store] {
                store.customers.front()->name = QStringLiteral("Hemen değişti");
                store.notifyListeners(StoreChange::record(Collection::customers, store.customers.front()->id));
            });
        });
        runTask(store.initialize());
        ASSERT_EQ(store.customers.front()->name, QStringLiteral("Hemen değişti"));
        runTask(store.waitForDisposal());
    }
    auto next = startStore();
    ASSERT_FALSE(next->customers.empty());
    EXPECT_EQ(next->customers.front()->name, QStringLiteral("Hemen değişti"));
}

TEST(Startup, WithTheAutomaticBackupSwitchedOffStartMakesNone) {
    TestEnvironment env;
    writeBytes(dataFile(env, QStringLiteral("current_state.json")),
               markedState("mirror", R"("automaticBackupEnabled":false)"));
    auto store = startStore();
    EXPECT_EQ(loadedMarker(*store), QStringLiteral("mirror"));
    EXPECT_TRUE(fileNames(env.dataFolder() + QStringLiteral("/Backups")).isEmpty());
    EXPECT_EQ(store->lastAutomaticBackupAt, std::nullopt);
    EXPECT_TRUE(unreadableCopies(env).isEmpty());
}

TEST(Startup, CloudRecordsAreTheSharedSettingsAndEveryRecordWithAnId) {
    TestEnvironment env;
    AppStore store;
    store._seed();
    auto nameless = std::make_shared<Customer>();  // an empty id takes no part
    store.customers.push_back(nameless);
    const AppStore::CloudRecordMap records = store._localCloudRecords();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.front().first, QStringLiteral("settings/settings"));
    const auto settings = nlohmann::ordered_json::parse(records.front().second);
    std::vector<std::string> keys;
    for (const auto &item : settings.items()) keys.push_back(item.key());
    EXPECT_EQ(keys,
              (std::vector<std::string>{"loyaltySpendPerPoint", "loyaltyRedeemThreshold", "loyaltyPointValue",
                                        "reminderTemplate", "customerProfileSector", "customerProfileSectorConfirmed",
                                        "automaticBackupEnabled", "automaticBackupRetention"}));
    QSet<QString> fromRecords;
    for (const auto &[key, text] : records) {
        fromRecords.insert(key);
        EXPECT_FALSE(key.startsWith(QStringLiteral("users/"))) << key.toStdString();
        EXPECT_NE(key, QStringLiteral("customers/"));
    }
    EXPECT_EQ(fromRecords, store._localCloudRecordKeys());
    EXPECT_EQ(records[1].first, QStringLiteral("customers/customer-ayse"));
    EXPECT_EQ(records[1].second, recordjson::recordText(*store.customers.front()));
}
