#include "core/platform/platform.h"

#if defined(__linux__)
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QThreadPool>
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <latch>
#include <memory>
#include <thread>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {
namespace {

std::function<std::int64_t()> &clockOverride() {
    static std::function<std::int64_t()> fn;
    return fn;
}

std::function<std::uint32_t(std::uint32_t)> &randomOverride() {
    static std::function<std::uint32_t(std::uint32_t)> fn;
    return fn;
}

QString &folderRoot() {
    static QString root;
    return root;
}

// Empty when the system names no such folder; callers choose their own fallback.
QString standardFolder(QStandardPaths::StandardLocation location, const char *testName) {
    if (!folderRoot().isEmpty()) return QDir(folderRoot()).filePath(QString::fromLatin1(testName));
    return QStandardPaths::writableLocation(location);
}

}  // namespace

std::int64_t nowMicros() {
    if (clockOverride()) return clockOverride()();
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

std::uint32_t secureRandomBelow(std::uint32_t bound) {
    if (randomOverride()) return randomOverride()(bound);
    return bound == 0 ? 0 : QRandomGenerator::system()->bounded(bound);
}

QString applicationSupportDirectory() {
    const QString path = standardFolder(QStandardPaths::AppDataLocation, "support");
    return path.isEmpty() ? QDir::homePath() : path;
}
QString documentsDirectory() { return standardFolder(QStandardPaths::DocumentsLocation, "documents"); }
QString downloadsDirectory() { return standardFolder(QStandardPaths::DownloadLocation, "downloads"); }

void adviseLargePages([[maybe_unused]] void *data, [[maybe_unused]] std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t kLarge = std::uintptr_t(2) << 20;
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kLarge - 1) & ~(kLarge - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(kLarge - 1);
    if (end > begin) madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
#endif
}

namespace {
// Linux keeps a nice value per thread; a worker 10 below weighs about a tenth of the window's thread.
constexpr int kWorkerNice = 10;
std::atomic<bool> workersYield{false};

[[maybe_unused]] bool lowerThisThread() {
#if defined(__linux__)
    const auto self = static_cast<id_t>(gettid());
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, self);
    return errno == 0 && setpriority(PRIO_PROCESS, self, std::min(19, nice + kWorkerNice)) == 0;
#else
    return false;
#endif
}
}  // namespace

void yieldLikeTheWorkers() {
    thread_local bool lowered = false;
    if (lowered || !workersYield.load()) return;
    lowered = true;
    lowerThisThread();
}

void makeWorkersYieldToTheWindow([[maybe_unused]] QThreadPool &pool) {
#if defined(__linux__)
    pool.setExpiryTimeout(-1);  // a thread made later would be made by whoever queues, at its priority
    const int count = pool.maxThreadCount();
    if (count <= 0) return;
    std::thread maker([&pool, count] {
        if (!lowerThisThread()) return;
        workersYield.store(true);
        // Each job holds its thread until all are running, so that every one is a thread of its own.
        auto started = std::make_shared<std::latch>(count + 1);
        for (int i = 0; i < count; ++i) pool.start([started] { started->arrive_and_wait(); });
        started->arrive_and_wait();
    });
    maker.join();
#endif
}

QThreadPool &workers() {
    // Made on first use, one thread a core as the global pool, or as many as VORLA_WORKER_THREADS says: the tests
    // run on the one or two threads a clinic's machine may have.
    static QThreadPool pool;
    [[maybe_unused]] static const bool sized = [] {
        bool ok = false;
        const int threads = qEnvironmentVariableIntValue("VORLA_WORKER_THREADS", &ok);
        if (ok && threads > 0) pool.setMaxThreadCount(threads);
        return true;
    }();
    // As Qt waits for its global pool's jobs: they end while the application still stands.
    [[maybe_unused]] static const bool endsBeforeTheApplication = [] {
        qAddPostRoutine([] { pool.waitForDone(); });
        return true;
    }();
    return pool;
}

void tuneMemoryAllocator() {
#if defined(__GLIBC__)
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    // Setting any threshold stops glibc from raising the mapping threshold as mapped blocks are freed,
    // which would leave it at 128 KB: every list of a few thousand items (a page's rows, an index)
    // would then be mapped afresh and fault in page by page each time it is made. Blocks up to 4 MB
    // come from the heap and are reused; larger ones (the start-up's read buffers) are still mapped
    // and given back when freed, which keeps the start-up's peak where it was.
    mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024);
    // No fast bins: a small block freed goes back at once, merged with its neighbours. Kept aside
    // unmerged, a whole business's freed records (a run's working sets, a state replaced, freed on a
    // worker) would be merged in one pass by the next larger allocation, holding the heap's lock
    // meanwhile, often on the window's thread or while it waits for that lock.
    mallopt(M_MXFAST, 0);
#endif
}

#if defined(__GLIBC__)
constexpr int kDefaultTopPad = 128 * 1024;  // the allocator's own
#endif

#if defined(__GLIBC__) && defined(__linux__)
// Where the main heap began: the break when this file's statics were made.
std::uintptr_t startOfBreak() {
    static const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(sbrk(0));
    return start;
}
[[maybe_unused]] const std::uintptr_t kBreakAtLoad = startOfBreak();
#endif

void growHeapInLargePages([[maybe_unused]] std::size_t bytes) {
#if defined(__GLIBC__) && defined(__linux__) && defined(MADV_HUGEPAGE)
    // The main heap grows at its break: with the top pad raised, the next growth takes `bytes` at
    // once, and that range is advised before anything touches it. Other threads' heaps are mapped
    // apart, so a few blocks that never move the break are all this costs there.
    constexpr std::size_t kBlock = 64 * 1024;  // below the mapping threshold: taken from the heap
    const auto before = static_cast<char *>(sbrk(0));
    if (before == reinterpret_cast<char *>(-1)) return;
    mallopt(M_TOP_PAD, static_cast<int>(std::min<std::size_t>(bytes, std::size_t(1) << 30)));
    std::array<void *, 64> blocks{};
    std::size_t taken = 0;
    char *after = before;
    while (taken < blocks.size() && after == before) {
        blocks[taken++] = std::malloc(kBlock);
        after = static_cast<char *>(sbrk(0));
    }
    for (std::size_t i = 0; i < taken; ++i) std::free(blocks[i]);
    mallopt(M_TOP_PAD, kDefaultTopPad);
    if (after > before) adviseLargePages(before, static_cast<std::size_t>(after - before));
#endif
}

namespace {
std::atomic<bool> threadHeapsInLargePages{false};
}

void growHeapsInLargeSteps([[maybe_unused]] bool on, bool largePages) {
    threadHeapsInLargePages.store(on && largePages, std::memory_order_relaxed);
#if defined(__GLIBC__)
    // A thread's heap is made with the top pad mapped at once (up to its most, 64 MB), the main heap
    // grows by it.
    mallopt(M_TOP_PAD, on ? 64 * 1024 * 1024 : kDefaultTopPad);
#endif
}

void adviseThreadHeapLargePages() {
#if defined(__GLIBC__) && defined(__linux__) && defined(MADV_HUGEPAGE)
    if (!threadHeapsInLargePages.load(std::memory_order_relaxed)) return;
    // glibc keeps a thread's blocks in heaps mapped alone, each 64 MB and aligned to it; the main heap
    // lies at the break.
    constexpr std::uintptr_t kHeapSize = std::uintptr_t(64) << 20;
    void *probe = std::malloc(1);
    const auto at = reinterpret_cast<std::uintptr_t>(probe);
    std::free(probe);
    if (at >= startOfBreak() && at < reinterpret_cast<std::uintptr_t>(sbrk(0))) return;
    madvise(reinterpret_cast<void *>(at & ~(kHeapSize - 1)), kHeapSize, MADV_HUGEPAGE);
#endif
}

void setClockForTesting(std::function<std::int64_t()> clock) { clockOverride() = std::move(clock); }
void setRandomForTesting(std::function<std::uint32_t(std::uint32_t)> random) { randomOverride() = std::move(random); }
void setFolderRootForTesting(const QString &root) { folderRoot() = root; }

namespace {
constexpr qint64 kFilePiece = qint64(1) << 20;
}

qint64 readInPieces(QFile &file, char *into, qint64 size) {
    qint64 done = 0;
    while (done < size) {
        const qint64 n = file.read(into + done, std::min(kFilePiece, size - done));
        if (n < 0) return done > 0 ? done : -1;
        if (n == 0) break;
        done += n;
    }
    return done;
}

QByteArray readAllInPieces(QFile &file) {
    QByteArray bytes;
    const qint64 expected = std::max<qint64>(0, file.size() - file.pos());
    if (expected > 0) {
        bytes.resize(expected);
        const qint64 n = readInPieces(file, bytes.data(), expected);
        bytes.resize(std::max<qint64>(0, n));
        if (n < 0) return bytes;
    }
    // A file that reports no size (or grew meanwhile) is read to its end. Into a piece of its own: growing the
    // whole text to look for more would copy it, once for nothing when the file ends where it said.
    QByteArray more(kFilePiece, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(more.data(), kFilePiece);
        if (n <= 0) return bytes;
        bytes.append(more.constData(), n);
    }
}

bool writeInPieces(QFile &file, const char *from, qint64 size) {
    for (qint64 done = 0; done < size;) {
        const qint64 n = std::min(kFilePiece, size - done);
        if (file.write(from + done, n) != n) return false;
        done += n;
    }
    return true;
}

}  // namespace platform
