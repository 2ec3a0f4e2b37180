#pragma once

// The first show of a page benchmark's shows, each in a fresh process, beside the mean of its repeats.
// The repeats run with warm caches and over whatever the first show built once, so their mean hides what a user
// meets when a page first shows in the program. Each show is therefore timed again in fresh processes of the
// same program: "--first-show-runs=N" of them (3 unless given, 0 for none), each of which ends at its first
// timed show.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace bench {

namespace firstshow {
inline constexpr char kChildFlag[] = "--first-show-child";
inline constexpr char kRunsFlag[] = "--first-show-runs=";
inline constexpr char kMarker[] = "first_show_marker";  // set by the shows, taken out of the table
inline constexpr char kLine[] = "first-show-ms=";
inline constexpr char kStallLine[] = "first-show-stall-ms=";
inline bool &child() {
    static bool is = false;
    return is;
}
inline int &runs() {
    static int count = 3;
    return count;
}
inline std::vector<std::string> &childArguments() {
    static std::vector<std::string> arguments;
    return arguments;
}
}  // namespace firstshow

// Takes the first-show arguments out of the command line; `childArguments` go to every fresh process (the
// clinic's size).
inline void takeFirstShowArguments(int &argc, char **argv, std::vector<std::string> childArguments = {}) {
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], firstshow::kChildFlag) == 0)
            firstshow::child() = true;
        else if (std::strncmp(argv[i], firstshow::kRunsFlag, sizeof firstshow::kRunsFlag - 1) == 0)
            firstshow::runs() = std::max(0, std::atoi(argv[i] + sizeof firstshow::kRunsFlag - 1));
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;
    firstshow::childArguments() = std::move(childArguments);
}

// Times one show of a benchmark's loop, from its making until `shown`, called when it is painted and before
// the timing pauses. In a fresh process for the first show, the first one ends the process with its time (and
// the longest stall of the UI thread during it, when the show measured one).
class ShowClock {
public:
    void shown(benchmark::State &state, std::optional<double> stallMs = std::nullopt) const {
        const auto end = std::chrono::steady_clock::now();
        const double ms = std::chrono::duration<double, std::milli>(end - start_).count();
        if (firstshow::child()) {
            std::printf("%s%.3f\n", firstshow::kLine, ms);
            if (stallMs) std::printf("%s%.3f\n", firstshow::kStallLine, *stallMs);
            // The show's span on the monotonic clock, for `perf record -k CLOCK_MONOTONIC` and `perf report --time`.
            const auto seconds = [](std::chrono::steady_clock::time_point t) {
                return std::chrono::duration<double>(t.time_since_epoch()).count();
            };
            std::fprintf(stderr, "first-show-span=%.6f,%.6f\n", seconds(start_), seconds(end));
            std::fflush(stderr);
            std::fflush(stdout);
            std::_Exit(0);
        }
        state.counters[firstshow::kMarker] = 1;
    }

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// The console's table, keeping the shows' names and means for the fresh processes.
class FirstShowReporter : public benchmark::ConsoleReporter {
public:
    struct Show {
        std::string name;
        double meanMs;
        std::int64_t iterations;
    };
    std::vector<Show> shows;

    // Coloured on a terminal only, as the library's own console.
    FirstShowReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_Color : OO_None) {}

    void ReportRuns(const std::vector<Run> &runs) override {
        std::vector<Run> printed = runs;
        for (Run &run : printed) {
            const auto marker = run.counters.find(firstshow::kMarker);
            if (marker == run.counters.end()) continue;
            run.counters.erase(marker);
            if (run.run_type != Run::RT_Iteration || run.error_occurred || run.repetition_index > 0) continue;
            const double ms = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e3;
            shows.push_back({run.benchmark_name(), ms, run.iterations});
        }
        ConsoleReporter::ReportRuns(printed);
    }
};

// The first show of the benchmark `name` in fresh processes of this program, in milliseconds (a failed run
// gives none), with the longest stall of each run that measured one.
struct FreshShows {
    std::vector<double> times;
    std::vector<double> stalls;
};
inline FreshShows firstShowsInFreshProcesses(const std::string &name) {
    std::string filter = "^";
    for (const char c : name) {
        if (std::strchr(".[]()*+?{}|^$\\", c)) filter += '\\';
        filter += c;
    }
    filter += '$';
    QStringList arguments{QString::fromStdString("--benchmark_filter=" + filter), QString(firstshow::kChildFlag)};
    for (const std::string &argument : firstshow::childArguments()) arguments << QString::fromStdString(argument);
    FreshShows shows;
    for (int run = 0; run < firstshow::runs(); ++run) {
        QProcess process;
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(QCoreApplication::applicationFilePath(), arguments);
        process.waitForFinished(-1);
        for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
            if (line.startsWith(firstshow::kLine))
                shows.times.push_back(line.mid(sizeof firstshow::kLine - 1).toDouble());
            else if (line.startsWith(firstshow::kStallLine))
                shows.stalls.push_back(line.mid(sizeof firstshow::kStallLine - 1).toDouble());
        }
    }
    return shows;
}

// Runs the registered benchmarks, then each show that ran again in fresh processes: its first show there
// (mean and largest) beside the mean of its repeats in this one. In a fresh process, only up to its first show.
inline void runBenchmarksWithFirstShows() {
    if (firstshow::child()) {
        benchmark::RunSpecifiedBenchmarks();
        return;
    }
    FirstShowReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (reporter.shows.empty() || firstshow::runs() == 0) return;
    std::printf(
        "\nFirst show in a fresh process (%d runs each: mean, largest) beside the mean of the repeats in one "
        "process:\n",
        firstshow::runs());
    std::printf("%-48s %12s %12s %14s %10s %12s\n", "Benchmark", "first mean", "first max", "repeats mean", "repeats",
                "stall max");
    for (const auto &show : reporter.shows) {
        const FreshShows fresh = firstShowsInFreshProcesses(show.name);
        const std::vector<double> &times = fresh.times;
        std::string name = show.name.substr(0, show.name.find('/'));
        if (times.empty()) {
            std::printf("%-48s %12s %12s %11.1f ms %10lld\n", name.c_str(), "failed", "", show.meanMs,
                        static_cast<long long>(show.iterations));
            continue;
        }
        double sum = 0;
        for (const double t : times) sum += t;
        char stall[32] = "";
        if (!fresh.stalls.empty())
            std::snprintf(stall, sizeof stall, "%9.0f ms", *std::max_element(fresh.stalls.begin(), fresh.stalls.end()));
        std::printf("%-48s %9.1f ms %9.1f ms %11.1f ms %10lld %12s\n", name.c_str(), sum / double(times.size()),
                    *std::max_element(times.begin(), times.end()), show.meanMs, static_cast<long long>(show.iterations),
                    stall);
        std::fflush(stdout);
    }
}

}  // namespace bench
