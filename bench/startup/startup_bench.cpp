// Start-up of the program over a generated clinic of about 200,000 records: from the process's start
// (as the system gives it, before the loader and main; when main began is shown too) to the first paint of the login
// page, to the end of the start-up (its daily backup included), and the peak memory, each start in a fresh process.
// Beside them, in fresh processes too, the floor (reading the file and parsing it, as the program parses) and the same
// read into records, set beside the warm parser (its buffers reused) in its own process.
//
//   startup_bench [records | --records=50k|200k|400k] [--every-optional]   (default 200000, lean records)
//
// It runs itself as child processes: "prepare" writes the clinic into a data folder, "floor" reads
// and parses the mirror file, "read" reads it into a store, "start" starts the program's window
// (offscreen) over the folder.

#include <simdjson.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "../bench_support.h"
#include "app/root_view.h"
#include "core/persistence/local_data_service.h"
#include "core/platform/platform.h"
#include "core/platform/wait_for.h"
#include "core/store/app_store.h"
#include "kit/theme.h"
#include "support/state_generator.h"

namespace {

// Milliseconds since the process started: its start time in /proc/self/stat (clock ticks after boot),
// against the boot-time clock.
double msSinceProcessStart() {
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly)) return -1;
    const QByteArray line = stat.readAll();
    // The name in parentheses may hold blanks: the fields are counted after its closing one.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    constexpr int kStartTime = 22 - 3;  // field 22, the first after the name being field 3
    if (fields.size() <= kStartTime) return -1;
    const double startMs = fields[kStartTime].toDouble() * 1e3 / static_cast<double>(sysconf(_SC_CLK_TCK));
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6 - startMs;
}

double msSince(const QElapsedTimer &timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e6; }

void setNames() {
    QCoreApplication::setOrganizationName(QStringLiteral("Vorla"));
    QCoreApplication::setApplicationName(QStringLiteral("Ridudizud"));
}

int prepare(const QString &folder, int records, bool everyOptional) {
    platform::setFolderRootForTesting(folder);
    AppStore store;
    fillRealisticState(store, records, everyOptional);
    // Yesterday's backup: the first start is the first of the day.
    store.automaticBackupEnabled = true;
    store.lastAutomaticBackupAt = LocalDateTime::now().addDays(-1);
    waitForTask(store._localDataService().initialize());
    waitForTask(store._persistNow(true));
    waitForTask(store._localDataService().close());
    std::printf("%lld\n", static_cast<long long>(QFile(store._localDataService().mirrorFile()).size()));
    return 0;
}

// Parsing the text into a document whose buffers ask for large pages, as the program's reader does; the
// milliseconds it took, or a negative number when the text is no JSON.
double parseAsTheProgram(const std::string &text) {
    QElapsedTimer timer;
    timer.start();
    simdjson::dom::parser parser;
    simdjson::dom::document document;
    if (document.allocate(text.size()) != simdjson::SUCCESS) return -1;
    platform::adviseLargePages(document.tape.get(), (text.size() + 3) * sizeof(std::uint64_t));
    platform::adviseLargePages(document.string_buf.get(), 5 * text.size() / 3);
    simdjson::dom::element root;
    if (parser.parse_into_document(document, text).get(root) != simdjson::SUCCESS) return -1;
    return msSince(timer);
}

// Reading the mirror file and parsing it: what no start-up can go below.
int floor(const QString &folder) {
    platform::setFolderRootForTesting(folder);
    LocalDataService local;
    waitForTask(local.initialize());
    QElapsedTimer timer;
    timer.start();
    const std::optional<std::string> text = readFileIfPresent(local.mirrorFile());
    if (!text) return 1;
    const double readMs = msSince(timer);
    const double parseMs = parseAsTheProgram(*text);
    if (parseMs < 0) return 1;
    std::printf("read_ms=%.0f parse_ms=%.0f\n", readMs, parseMs);
    return 0;
}

// The parser over the text with its buffers warm (the best of a few parses after a first): what a read into
// records is set beside, in the same process.
double warmParse(const std::string &text) {
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (parser.parse(text).get(root) != simdjson::SUCCESS) return -1;
    double best = -1;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer timer;
        timer.start();
        if (parser.parse(text).get(root) != simdjson::SUCCESS) return -1;
        const double ms = msSince(timer);
        if (best < 0 || ms < best) best = ms;
    }
    return best;
}

// The same file read into a store, as the start-up reads its text, beside the warm parser over the same text
// in the same process (the two set side by side without another process's cache and clock between them).
int readIntoStore(const QString &folder) {
    platform::setFolderRootForTesting(folder);
    LocalDataService local;
    waitForTask(local.initialize());
    AppStore store;
    std::optional<std::string> text = readFileIfPresent(local.mirrorFile());
    if (!text) return 1;
    const double parseMs = warmParse(*text);
    if (parseMs < 0) return 1;
    QElapsedTimer timer;
    timer.start();
    store._loadStateJson(std::move(*text));
    std::printf("parse_ms=%.1f load_ms=%.1f\n", parseMs, msSince(timer));
    return 0;
}

// `mainMs`: when main began, after the loader had mapped and bound the program's libraries.
int start(const QString &folder, QApplication &app, double mainMs) {
    platform::setFolderRootForTesting(folder);
    // As the program starts: the stored state is read while the window is made.
    auto store = std::make_unique<AppStore>();
    store->beginReadingStoredState();
    applyAppTheme(app);
    RootView root(std::move(store));
    double paintMs = -1;
    // The first paint of a screen after the start-up screen: the login page is on the display. From the window's
    // first paint on, the UI thread's stalls are watched: the window is the user's from then.
    struct PaintWatch : QObject {
        RootView *root;
        QWidget *startupScreen;
        double *paintMs;
        bench::TurnWatch turns;
        bench::StallWatch busy;
        bool watching = false;
        bool eventFilter(QObject *watched, QEvent *event) override {
            if (event->type() != QEvent::Paint) return false;
            auto *widget = qobject_cast<QWidget *>(watched);
            if (!widget || (widget != root && !root->isAncestorOf(widget))) return false;
            if (!watching) {
                watching = true;
                turns.start();
                busy.start();
            }
            if (*paintMs < 0 && root->currentScreen() != startupScreen &&
                (widget == root->currentScreen() || root->currentScreen()->isAncestorOf(widget)))
                *paintMs = msSinceProcessStart();
            return false;
        }
    } watch;
    watch.root = &root;
    watch.startupScreen = root.currentScreen();
    watch.paintMs = &paintMs;
    app.installEventFilter(&watch);
    root.resize(1280, 800);
    root.show();
    root.start();
    QElapsedTimer limit;
    limit.start();
    // Waits for events rather than polls for them (a poll's spinning would be counted as the start's); the tick
    // ends the wait at the limit.
    QTimer tick;
    tick.start(100);
    while ((!root.initializeCompleted() || paintMs < 0) && limit.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double doneMs = msSinceProcessStart();
    app.removeEventFilter(&watch);
    const double stallMs = watch.turns.stop();
    const double busyMs = double(watch.busy.stop());
    std::printf("main_ms=%.0f paint_ms=%.0f done_ms=%.0f peak_MB=%.0f cpu_s=%.2f stall_ms=%.0f busy_ms=%.0f\n", mainMs,
                paintMs, doneMs, bench::statusMegabytes("VmHWM"), bench::processCpuSeconds(), stallMs, busyMs);
    std::fflush(stdout);
    root.shutDown();
    return paintMs < 0 ? 1 : 0;
}

// Runs this program in one of its modes and answers what it printed.
QString child(const QStringList &arguments) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QCoreApplication::applicationFilePath(), arguments);
    process.waitForFinished(-1);
    if (process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed\n", qPrintable(arguments.join(QLatin1Char(' '))));
        std::exit(1);
    }
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

double figure(const QString &line, const char *name) {
    for (const QString &part : line.split(QLatin1Char(' ')))
        if (part.startsWith(QLatin1String(name) + QLatin1Char('=')))
            return part.section(QLatin1Char('='), 1).toDouble();
    return -1;
}

int orchestrate(int records, bool everyOptional) {
    QTemporaryDir dir;
    const QString folder = dir.path();
    QStringList prepareArguments{QStringLiteral("prepare"), folder, QString::number(records)};
    if (everyOptional) prepareArguments << QStringLiteral("--every-optional");
    const double documentMB = child(prepareArguments).toDouble() / 1e6;
    std::printf("clinic: %d records, state document %.1f MB\n", records, documentMB);
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    // Each a median of 3 fresh processes.
    std::vector<double> fileReads, parses, loads, shares;
    for (int run = 0; run < 3; ++run) {
        const QString floorLine = child({QStringLiteral("floor"), folder});
        fileReads.push_back(figure(floorLine, "read_ms"));
        parses.push_back(figure(floorLine, "parse_ms"));
        const QString readLine = child({QStringLiteral("read"), folder});
        loads.push_back(figure(readLine, "load_ms"));
        shares.push_back(100.0 * figure(readLine, "parse_ms") / figure(readLine, "load_ms"));
    }
    const double floorMs = median(fileReads) + median(parses);
    std::printf("floor, reading the file and parsing it: %.0f ms (read %.0f ms, parse %.0f ms)\n", floorMs,
                median(fileReads), median(parses));
    std::printf(
        "reading into records: %.0f ms after the file's read (%.0f %% of the warm parser's speed in the same "
        "process)\n",
        median(loads), median(shares));

    const QString first = child({QStringLiteral("start"), folder});
    std::printf(
        "first start of the day: paint %.0f ms (%.2f x the floor; main began at %.0f ms), done %.0f ms, peak %.0f MB "
        "(%.1f x the document), longest stall after the window's first paint %.0f ms (busy stretch %.0f ms)\n",
        figure(first, "paint_ms"), figure(first, "paint_ms") / floorMs, figure(first, "main_ms"),
        figure(first, "done_ms"), figure(first, "peak_MB"), figure(first, "peak_MB") / documentMB,
        figure(first, "stall_ms"), figure(first, "busy_ms"));
    std::vector<double> mains, paints, dones, peaks, stalls, busy;
    for (int run = 0; run < 3; ++run) {
        const QString line = child({QStringLiteral("start"), folder});
        mains.push_back(figure(line, "main_ms"));
        paints.push_back(figure(line, "paint_ms"));
        dones.push_back(figure(line, "done_ms"));
        peaks.push_back(figure(line, "peak_MB"));
        stalls.push_back(figure(line, "stall_ms"));
        busy.push_back(figure(line, "busy_ms"));
    }
    std::printf(
        "later start (median of 3): paint %.0f ms (%.2f x the floor; main began at %.0f ms), done %.0f ms, peak %.0f "
        "MB (%.1f x the document), longest stall after the window's first paint %.0f ms (largest %.0f; busy stretch "
        "%.0f ms)\n",
        median(paints), median(paints) / floorMs, median(mains), median(dones), median(peaks),
        median(peaks) / documentMB, median(stalls), *std::max_element(stalls.begin(), stalls.end()), median(busy));
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    const double mainMs = msSinceProcessStart();
    platform::tuneMemoryAllocator();  // as the program does
    const int recordsFlag = bench::takeRecordCount(argc, argv, 0);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (mode == QLatin1String("start")) {
        QApplication app(argc, argv);
        platform::makeWorkersYieldToTheWindow(platform::workers());  // as the program does
        setNames();
        return start(QString::fromLocal8Bit(argv[2]), app, mainMs);
    }
    QCoreApplication app(argc, argv);
    setNames();
    const bool everyOptional = app.arguments().contains(QStringLiteral("--every-optional"));
    if (mode == QLatin1String("prepare"))
        return prepare(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]), everyOptional);
    if (mode == QLatin1String("floor")) return floor(QString::fromLocal8Bit(argv[2]));
    if (mode == QLatin1String("read")) return readIntoStore(QString::fromLocal8Bit(argv[2]));
    const int records = recordsFlag > 0 ? recordsFlag : argc > 1 && argv[1][0] != '-' ? std::atoi(argv[1]) : 200000;
    return orchestrate(records, everyOptional);
}
