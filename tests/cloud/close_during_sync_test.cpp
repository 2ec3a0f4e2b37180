#include <QDeadlineTimer>
#include <QMutex>
#include <QThread>
#include <atomic>
#include <random>
#include <thread>

#include "cloud_support.h"
#include "core/account/cloud_signin.h"
#include "core/cloud/cloud_sync_engine.h"
#include "core/store/app_store.h"

namespace {

// The program's log lines while it lives.
class LogLines {
public:
    LogLines() : previous_(qInstallMessageHandler(&LogLines::take)) {
        const QMutexLocker lock(&mutex());
        lines().clear();
    }
    ~LogLines() { qInstallMessageHandler(previous_); }
    static QStringList containing(const QString &text) {
        const QMutexLocker lock(&mutex());
        QStringList found;
        for (const QString &line : lines())
            if (line.contains(text, Qt::CaseInsensitive)) found.append(line);
        return found;
    }

private:
    static QMutex &mutex() {
        static QMutex instance;
        return instance;
    }
    static QStringList &lines() {
        static QStringList instance;
        return instance;
    }
    static void take(QtMsgType, const QMessageLogContext &, const QString &message) {
        const QMutexLocker lock(&mutex());
        lines().append(message);
    }
    QtMessageHandler previous_;
};

// The window's thread held up often and two cores kept busy, as on a machine doing other work.
class Load {
public:
    Load() {
        QObject::connect(&stalls_, &QTimer::timeout, [] { QThread::msleep(15); });
        stalls_.start(5);
        for (int i = 0; i < 2; ++i)
            burners_.emplace_back([this] {
                while (!stop_) std::atomic_signal_fence(std::memory_order_seq_cst);
            });
    }
    ~Load() {
        stop_ = true;
        for (std::thread &burner : burners_) burner.join();
    }

private:
    QTimer stalls_;
    std::atomic<bool> stop_ = false;
    std::vector<std::thread> burners_;
};

void turnEventLoopFor(int ms) {
    QDeadlineTimer deadline(ms);
    do turnEventLoop(5);
    while (!deadline.hasExpired());
}

void rename(AppStore &store, const QString &id, const QString &name) {
    const std::shared_ptr<Customer> customer = customerNamed(store, id);
    ASSERT_TRUE(customer) << id.toStdString();
    customer->name = name;
    store.notifyListeners(StoreChange::record(Collection::customers, id));
}

struct Case {
    unsigned seed;
    bool loaded;
};

}  // namespace

// The window is closed at a moment of a synchronisation run that the seed picks (0-400 ms after the run began, the
// start's own run or one asked for after a change), while another device of the business edits and synchronises:
// the store is disposed and then destroyed, as the program's window does on closing. Every close ends the run before
// the store goes, tells no error for the requests it ended itself, saves what was typed, and the next start sends it.
TEST(CloseDuringSync, AClosedStoreEndsItsRunFirstAndItsChangesGoUpAtTheNextStart) {
    TestEnvironment env;
    const LogLines log;
    const CloudConfig &config = LocalBackend::instance().config();
    const QString email = registerBusiness(config);
    Device other(config);
    ASSERT_FALSE(runTask(loginCloudUser(*other, email, kPassword)).has_value());
    // Enough records that a run's answers take a while to arrive.
    constexpr int kShared = 200;
    for (int i = 0; i < kShared; ++i)
        addCustomer(*other, QStringLiteral("other-%1").arg(i), QStringLiteral("Müşteri %1").arg(i));
    ASSERT_FALSE(runTask(other->syncCloud()).has_value());
    Device here(config);
    ASSERT_FALSE(runTask(loginCloudUser(*here, email, kPassword)).has_value());
    runTask(here->_persistNow());

    const Case cases[] = {{11, false}, {23, true}, {37, false}, {41, true}, {59, false}, {71, true}, {83, false}};
    constexpr int kClosesPerCase = 6;
    QStringList typedHere;
    QStringList typedThere;
    int closedMidRun = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "seed " << c.seed << (c.loaded ? ", loaded" : ""));
        std::mt19937 random(c.seed);
        std::optional<Load> load;
        if (c.loaded) load.emplace();
        for (int close = 0; close < kClosesPerCase; ++close) {
            SCOPED_TRACE(testing::Message() << "close " << close);
            const QString suffix = QStringLiteral("%1-%2").arg(c.seed).arg(close);
            // The other device edits and synchronises meanwhile.
            const QString otherId = QStringLiteral("other-") + suffix;
            addCustomer(*other, otherId, QStringLiteral("Diğer ") + suffix);
            const int first = static_cast<int>(random() % kShared);
            for (int i = 0; i < 40; ++i)
                rename(*other, QStringLiteral("other-%1").arg((first + i) % kShared),
                       QStringLiteral("Yeni ad ") + suffix);
            typedThere.append(otherId);
            other->syncCloud();

            const bool duringStart = random() % 3 == 0;
            if (!duringStart) {
                const QString id = QStringLiteral("here-") + suffix;
                addCustomer(*here, id, QStringLiteral("Burada ") + suffix);
                typedHere.append(id);
                here->syncCloud();
            }
            turnEventLoopFor(static_cast<int>(random() % 401));
            if (here->cloudEngine().syncInProgress()) ++closedMidRun;
            if (duringStart) {
                // Typed while the start's run goes on, just before the close.
                const QString id = QStringLiteral("here-") + suffix;
                addCustomer(*here, id, QStringLiteral("Burada ") + suffix);
                typedHere.append(id);
            }

            // The window's close: the store is disposed, waited for, then destroyed.
            here->dispose();
            runTask(here->waitForDisposal());
            EXPECT_EQ(here->activeOperations(), 0);
            EXPECT_FALSE(here->cloudEngine().syncInProgress());
            here.store.reset();

            // The next start: its own run begins at once.
            platform::setFolderRootForTesting(here.dir.path());
            here.store = std::make_unique<AppStore>(config);
            here->setTimerIntervalsForTesting(350, 100000000, 100000000);
            runTask(here->initialize());
            for (const QString &id : typedHere) ASSERT_TRUE(customerNamed(*here, id)) << id.toStdString();
        }
        other.waitIdle();
    }
    RecordProperty("closed_mid_run", closedMidRun);

    // Nothing of either device was lost, and the closes signed no one out: the last start's own run sent what was
    // typed here. (A run asked for while another goes on leaves its change to the next one.)
    other.waitIdle();
    ASSERT_FALSE(runTask(other->syncCloud()).has_value());
    here.waitIdle();
    ASSERT_TRUE(here->isAuthenticated());
    ASSERT_FALSE(runTask(other->syncCloud()).has_value());
    for (const QString &id : typedHere) EXPECT_TRUE(customerNamed(*other, id)) << id.toStdString();
    ASSERT_FALSE(runTask(here->syncCloud()).has_value());
    for (const QString &id : typedThere) EXPECT_TRUE(customerNamed(*here, id)) << id.toStdString();
    for (int i = 0; i < kShared; ++i) {
        const QString id = QStringLiteral("other-%1").arg(i);
        EXPECT_EQ(customerNamed(*here, id)->name.toStdString(), customerNamed(*other, id)->name.toStdString())
            << id.toStdString();
    }
    EXPECT_EQ(here->cloudPhase, CloudSyncPhase::ready) << here->cloudMessage.toStdString();
    EXPECT_EQ(other->cloudPhase, CloudSyncPhase::ready) << other->cloudMessage.toStdString();
    // A request the close ended is no failure to tell.
    EXPECT_EQ(LogLines::containing(QStringLiteral("hata")), QStringList());
    EXPECT_EQ(LogLines::containing(QStringLiteral("iptal")), QStringList());
    EXPECT_EQ(LogLines::containing(QStringLiteral("cancel")), QStringList());
}
