/*
 * Exercises how AppStore builds record ids, when it saves, and how it words a failed save. The
 * saving tests share one fixture: a store with a shortened save delay whose commits are counted
 * through the data service's fault hook. A test changes a collection by hand, announces it with
 * notifyListeners or notifyViews, and lets Qt's event loop run until the save lands. What reached
 * the disk is read from the database row and from the mirror file, and compared with _stateJson.
 * initialize has to run first, because a change announced before it starts no save timer.
 */
#include "core/store/app_store.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTest>
#include <cerrno>
#include <system_error>

#include "core/persistence/local_data_service.h"
#include "core/platform/app_error.h"
#include "core/platform/platform.h"
#include "core/records/customer.h"
#include "support/test_environment.h"

TEST(AppStoreIds, FollowTheRecordIdFormat) {
    TestEnvironment env;
    AppStore store;
    // The clock part is the same in all four ids, so the running number (100, 101, 102, 103) keeps
    // them apart. It is shared by all prefixes and does not restart for a new one.
    EXPECT_EQ(store.nextId("customer"), QStringLiteral("customer-1772874359123456-100-abcde"));
    EXPECT_EQ(store.nextId("vet-exam"), QStringLiteral("vet-exam-1772874359123456-101-abcde"));
    // The last part is the random number in hexadecimal without leading zeros. The largest draw,
    // bound - 1, gives fffffe, and a draw of 0 gives a single "0", so its length varies.
    platform::setRandomForTesting([](std::uint32_t bound) { return bound - 1; });
    EXPECT_EQ(store.nextId("x"), QStringLiteral("x-1772874359123456-102-fffffe"));
    platform::setRandomForTesting([](std::uint32_t) { return 0u; });
    EXPECT_EQ(store.nextId("x"), QStringLiteral("x-1772874359123456-103-0"));
}

namespace {

std::shared_ptr<Customer> customerWithId(const QString &id) {
    auto customer = std::make_shared<Customer>();
    customer->id = id;
    return customer;
}

}  // namespace

// Starts with a store that is not yet initialized, so each test decides when the database opens.
class AppStoreSaving : public ::testing::Test {
protected:
    void SetUp() override {
        // The first value is the save delay in milliseconds. It must stay well above the 2 ms
        // pauses of the burst test and well below the waits that expect a save.
        store.setTimerIntervalsForTesting(50, 3000, 3000);
        store._localDataService().setFaultHookForTesting([this](LocalDataService::SaveStage stage) {
            // Counting at afterCommit leaves out saves that were started but did not reach the
            // database.
            if (stage == LocalDataService::SaveStage::afterCommit) ++saves;
        });
    }
    // Gives an empty string when there is no row, just as mirror does when the file cannot be
    // opened.
    std::string storedRow() {
        const auto text = runTask(store._localDataService().loadRowCandidate());
        return text ? *text : std::string();
    }
    std::string mirror() {
        QFile f(env.dataFolder() + QStringLiteral("/current_state.json"));
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
    }

    // Declared before the store, so it is set up first and torn down last: members are destroyed
    // in reverse order.
    TestEnvironment env;
    AppStore store;
    int saves = 0;
};

TEST_F(AppStoreSaving, InitializeOpensTheDatabaseAndSavesAtOnce) {
    EXPECT_FALSE(store.isInitialized);
    runTask(store.initialize());
    EXPECT_TRUE(store.isInitialized);
    EXPECT_EQ(saves, 2);  // the start's own save, then the one storing the daily backup's date
    EXPECT_TRUE(QFile::exists(env.dataFolder() + QStringLiteral("/veterinary.db")));
    // Checked before the comparison below, which would also hold if both the row and the mirror
    // were empty.
    EXPECT_FALSE(storedRow().empty());
    EXPECT_EQ(mirror(), storedRow());
    EXPECT_EQ(store.cloudPhase, CloudSyncPhase::unavailable);
    runTask(store.initialize());  // a second call does nothing
    EXPECT_EQ(saves, 2);
}

TEST_F(AppStoreSaving, ABurstOfChangesLeadsToOneSave) {
    runTask(store.initialize());
    // The two commits made by initialize must not count towards the burst.
    saves = 0;
    // Ten changes 2 ms apart take roughly 20 ms, inside the 50 ms save delay, so nothing may have
    // been committed when the loop ends.
    for (int i = 0; i < 10; ++i) {
        store.customers.push_back(customerWithId(store.nextId("customer")));
        store.notifyListeners();
        QTest::qWait(2);
    }
    EXPECT_EQ(saves, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return saves > 0; }, 2000));
    // More than two further save delays, so that a second save for the same burst would show up in
    // the counter.
    QTest::qWait(120);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(storedRow(), store._stateJson());
    EXPECT_EQ(mirror(), store._stateJson());
    EXPECT_FALSE(store.syncTimerActive());  // not connected: no synchronisation is scheduled
    EXPECT_FALSE(store.cloudChangesPending);
}

TEST_F(AppStoreSaving, AHeldBatchDelaysTheAnnouncementButNotTheSave) {
    runTask(store.initialize());
    saves = 0;
    // The records' announcement; the cloud status has its own signal, which a batch never holds (the start's
    // cloud step may still tell its status meanwhile).
    int announcements = 0;
    QObject::connect(&store, &AppStore::stateChanged, [&](const StoreChange &change) {
        if (change.touches(Collection::customers)) ++announcements;
    });
    int statusAnnouncements = 0;
    QObject::connect(&store, &AppStore::cloudStatusChanged, [&] { ++statusAnnouncements; });
    {
        // Holds back stateChanged until the end of this scope, where the count goes from 0 to 1.
        // The save timer is not held and starts inside the batch.
        AppStore::ChangeBatch held(store);  // as a dialog holds one while it is open
        store.customers.push_back(customerWithId(QStringLiteral("confirmed")));
        store.notifyListeners(StoreChange::of({Collection::customers}));
        EXPECT_TRUE(store.saveTimerActive());
        // On disk while the batch is still open: a crash now loses nothing confirmed. (The start's own
        // saves may still be landing: wait for the row that holds the change.)
        ASSERT_TRUE(QTest::qWaitFor([&] { return storedRow() == store._stateJson(); }, 2000));
        EXPECT_NE(storedRow().find("\"confirmed\""), std::string::npos);
        EXPECT_EQ(announcements, 0);
        const int statusBefore = statusAnnouncements;
        store._setCloudStatus(CloudSyncPhase::unavailable, QStringLiteral("Bulut bağlantısı yapılandırılmadı."));
        EXPECT_EQ(statusAnnouncements, statusBefore + 1) << "a status is told at once, also inside a batch";
        EXPECT_EQ(announcements, 0);
    }
    EXPECT_EQ(announcements, 1);
}

TEST_F(AppStoreSaving, ChangesBeforeInitializeAreNotSaved) {
    int notifications = 0;
    QObject::connect(&store, &AppStore::changed, [&] { ++notifications; });
    store.notifyListeners();
    EXPECT_EQ(notifications, 1);
    EXPECT_FALSE(store.saveTimerActive());
}

TEST_F(AppStoreSaving, DisposeWritesThePendingChangeBeforeClosing) {
    runTask(store.initialize());
    // With a delay of ten seconds the timer cannot fire during the test, so what is found on disk
    // was written by dispose.
    store.setTimerIntervalsForTesting(10000, 3000, 3000);
    store.customers.push_back(customerWithId(QStringLiteral("late")));
    store.notifyListeners();
    ASSERT_TRUE(store.saveTimerActive());
    // Taken before dispose, so the later comparisons do not depend on the store's state after it
    // has closed.
    const std::string latest = store._stateJson();
    store.dispose();
    EXPECT_FALSE(store.saveTimerActive());
    // dispose only begins the closing. The mirror and the row may be read once this task has
    // finished.
    runTask(store.waitForDisposal());
    EXPECT_FALSE(store._localDataService().isOpen());
    EXPECT_EQ(mirror(), latest);
    // The row was written before the database closed.
    LocalDataService reader;
    // A second service opens the same data folder, which shows what the next start of the program
    // would find.
    runTask(reader.initialize());
    const auto candidates = runTask(reader.loadStateCandidates());
    ASSERT_EQ(candidates.size(), 1u);
    EXPECT_EQ(candidates.front(), latest);
}

TEST_F(AppStoreSaving, OverlappingSavesEndWithTheLatest) {
    runTask(store.initialize());
    auto first = store._persistNow();
    store.customers.push_back(customerWithId(QStringLiteral("second")));
    store.notifyViews(StoreChange::record(Collection::customers, QStringLiteral("second")));
    // Both saves exist before either is awaited, and the later one is awaited first. Whichever
    // finishes last, the disk must hold the state with "second" in it.
    auto second = store._persistNow();
    runTask(std::move(second));
    runTask(std::move(first));
    EXPECT_EQ(storedRow(), store._stateJson());
    EXPECT_EQ(mirror(), store._stateJson());
}

TEST_F(AppStoreSaving, AFailedSaveIsReportedRetriedAndClearedByTheNextGoodOne) {
    runTask(store.initialize());
    store.setSaveRetryIntervalForTesting(30);
    int statusChanges = 0;
    QObject::connect(&store, &AppStore::saveStatusChanged, [&] { ++statusChanges; });
    int tries = 0;
    bool diskFull = true;
    const QString temporary = env.dataFolder() + QStringLiteral("/current_state.json.tmp");
    // Fails while the temporary file is being written, and counts each attempt whether it fails or
    // not.
    store._localDataService().setFaultHookForTesting([&](LocalDataService::SaveStage stage) {
        if (stage != LocalDataService::SaveStage::duringTemporaryFile) return;
        ++tries;
        if (diskFull)
            throw AppError(temporary + QStringLiteral(" yazılamadı: ") +
                           QString::fromLocal8Bit(std::generic_category().message(ENOSPC).c_str()));
    });
    store.customers.push_back(customerWithId(QStringLiteral("customer-new")));
    store.notifyListeners();
    EXPECT_TRUE(store.hasUnsavedChanges());
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.lastSaveError().has_value(); }, 2000));
    EXPECT_EQ(store.lastSaveError(), QStringLiteral("Disk dolu"));
    EXPECT_EQ(statusChanges, 1);
    EXPECT_TRUE(store.hasUnsavedChanges());
    EXPECT_FALSE(QFile::exists(temporary));  // the half-written file gives its space back

    // Tried again by itself, and the message stays the same.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tries >= 3; }, 2000));
    // saveStatusChanged tells a change of the status, not each attempt: the first failure makes it
    // 1, the repeated failures leave it there, and the save that succeeds makes it 2.
    EXPECT_EQ(statusChanges, 1);

    // No new change is announced here, so the recovery comes from the retry alone.
    diskFull = false;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store.lastSaveError().has_value(); }, 2000));
    EXPECT_EQ(statusChanges, 2);
    EXPECT_FALSE(store.hasUnsavedChanges());
    EXPECT_FALSE(store.saveRetryActive());
    EXPECT_EQ(mirror(), store._stateJson());
    EXPECT_FALSE(QFile::exists(temporary));
}

// A failed write names its cause in Turkish, also where a short write set no error number.
TEST(AppStoreSaveFailure, FileFailuresReadInTurkish) {
    // An error number decides the text when it is set. With 0, a write that finds no space
    // available counts as a full disk, while space left (100) or a read gives the general text.
    struct Case {
        int errorNumber;
        qint64 available;
        bool writing;
        const char *expected;
    };
    const Case cases[] = {
        {ENOSPC, 100, true, "Disk dolu"},       {0, 0, true, "Disk dolu"},  // a short write on a full disk
        {EACCES, 100, true, "Yazma izni yok"},  {EACCES, -1, false, "Okuma izni yok"},
        {EROFS, 100, true, "Disk salt okunur"}, {EIO, 100, true, "Disk okuma/yazma hatası"},
        {0, 100, true, "dosya sistemi hatası"}, {0, 0, false, "dosya sistemi hatası"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.errorNumber);
        EXPECT_EQ(fileFailureReason(c.errorNumber, c.available, c.writing), QString::fromUtf8(c.expected));
    }
    auto textFor = [](const QString &message) {
        return AppStore::_saveFailureText(std::make_exception_ptr(AppError(message)));
    };
    EXPECT_EQ(textFor(QStringLiteral("a.tmp yazılamadı: Disk dolu")), QStringLiteral("Disk dolu"));
    // The file layer tells a read-only disk from a missing permission, but the user reads the same
    // text for both.
    EXPECT_EQ(textFor(QStringLiteral("a.tmp yazılamadı: Disk salt okunur")), QStringLiteral("Yazma izni yok"));
}

TEST(AppStoreSaveFailure, ReasonsReadAsTheUserNeedsThem) {
    auto textFor = [](const QString &message) {
        return AppStore::_saveFailureText(std::make_exception_ptr(AppError(message)));
    };
    // The system's own wording is asked for rather than written out, because it differs between
    // platforms.
    auto system = [](int code) { return QString::fromLocal8Bit(std::generic_category().message(code).c_str()); };
    EXPECT_EQ(textFor(QStringLiteral("a.tmp yazılamadı: ") + system(ENOSPC)), QStringLiteral("Disk dolu"));
    EXPECT_EQ(textFor(QStringLiteral("SQLite: database or disk is full")), QStringLiteral("Disk dolu"));
    EXPECT_EQ(textFor(QStringLiteral("a.tmp yazılamadı: ") + system(EACCES)), QStringLiteral("Yazma izni yok"));
    EXPECT_EQ(textFor(QStringLiteral("a.tmp yazılamadı: ") + system(EROFS)), QStringLiteral("Yazma izni yok"));
    EXPECT_EQ(textFor(QStringLiteral("SQLite: attempt to write a readonly database")),
              QStringLiteral("Yazma izni yok"));
    // A cause that is not recognised passes through unchanged, file name included.
    EXPECT_EQ(textFor(QStringLiteral("a.tmp yazılamadı: ") + system(EIO)),
              QStringLiteral("a.tmp yazılamadı: ") + system(EIO));
}
