// The reports page's period figures over a clinic of about 200,000 records: a day, a month, a year and the
// whole history of the current branch (every figure and the export document), and the page's first show: painted
// with its first screen, and complete with the sections made after it.
// Run: QT_QPA_PLATFORM=offscreen build/reports_bench (built in Release or RelWithDebInfo).

#include <benchmark/benchmark.h>

#include <QApplication>

#include "core/export/period_export.h"
#include "core/platform/platform.h"
#include "core/store/app_store.h"
#include "core/store/period_figures.h"
#include "modules/reports/reports_page.h"
#include "page_bench_support.h"
#include "support/state_generator.h"

namespace {

constexpr int kRecords = 200'000;

AppStore *generated = nullptr;  // made in main, before any timing
AreaRegistry areas;
bench::BookDays days;

// The figures and the export of [start, end); the ranges are days counted back from the newest entry.
void figuresOver(benchmark::State &state, int length) {
    const LocalDateTime end = days.last.addDays(1);
    const LocalDateTime start = length > 0 ? end.addDays(-length) : days.first;
    const reports::Period period{start, end, QStringLiteral("Dönem raporu"), QString()};
    reports::PeriodFigures figures;
    for (auto _ : state) {
        figures = reports::periodFigures(*generated, start, end, LocalDateTime::now());
        auto document = reports::periodExportDocument(*generated, period, reports::PeriodMode::custom, figures);
        benchmark::DoNotOptimize(document);
    }
    state.counters["tickets"] = double(figures.ticketCount);
    state.counters["cashRows"] = double(figures.cashEntries.size());
    state.counters["appointments"] = double(figures.appointmentTotal);
}

void BM_PeriodFiguresDay(benchmark::State &state) { figuresOver(state, 1); }
void BM_PeriodFiguresMonth(benchmark::State &state) { figuresOver(state, 31); }
void BM_PeriodFiguresYear(benchmark::State &state) { figuresOver(state, 365); }
void BM_PeriodFiguresWholeHistory(benchmark::State &state) { figuresOver(state, 0); }
BENCHMARK(BM_PeriodFiguresDay)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PeriodFiguresMonth)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PeriodFiguresYear)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PeriodFiguresWholeHistory)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ReportsPageFirstShow(benchmark::State &state) {
    bench::timeFirstShow(state, [](QWidget *window) { return new ReportsPage(*generated, areas, window); });
}
BENCHMARK(BM_ReportsPageFirstShow)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The page shown in the program's shell as a click in the sidebar shows it.
void BM_ReportsInShell(benchmark::State &state) {
    bench::timeDestinationShow(state, *generated, DestinationId::reports);
}
BENCHMARK(BM_ReportsInShell)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same show timed until the sections below the first screen are made too; "turn_ms" is the longest turn of
// the event loop meanwhile.
void BM_ReportsInShellComplete(benchmark::State &state) {
    bench::timeDestinationShow(
        state, *generated, DestinationId::reports, [](QWidget *) {}, DestinationId::help,
        [](QWidget *page) { return static_cast<ReportsPage *>(page)->isComplete(); });
}
BENCHMARK(BM_ReportsInShellComplete)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char **argv) {
    return bench::runOverGeneratedClinic(
        argc, argv, kRecords,
        [](AppStore &store) {
            generated = &store;
            days = bench::cashBookDays(store);
        },
        [] { generated = nullptr; });
}
