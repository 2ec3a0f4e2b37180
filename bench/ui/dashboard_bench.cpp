// The start page in the program's shell over the generated clinic of about 200,000 records ("--records=50k" or
// "400k" for another size), signed in as the owner, on the clinic's busiest day: its show from a sidebar click until
// it is complete and painted, and its rebuild after a change of one of the day's appointments, each with the
// longest time the UI thread was away from its event loop ("stall_ms").
// Run: QT_QPA_PLATFORM=offscreen build/dashboard_bench [--records=200k] (Release or RelWithDebInfo).

#include <benchmark/benchmark.h>

#include <map>

#include "core/platform/platform.h"
#include "core/records/appointment.h"
#include "core/store/app_store.h"
#include "modules/dashboard/dashboard_page.h"
#include "page_bench_support.h"

namespace {

constexpr int kRecords = 200'000;

AppStore *generated = nullptr;  // made in main, before any timing
LocalDateTime busiestDay;
int rowsOfTheDay = 0;

// The day with the most appointments: the page is timed on it, so "today" holds the most rows it ever shows.
void chooseBusiestDay(const AppStore &store) {
    std::map<LocalDateTime, int> perDay;
    for (const auto &a : store.appointments) ++perDay[a->startAt.dateOnly()];
    for (const auto &[day, count] : perDay)
        if (count > rowsOfTheDay) {
            rowsOfTheDay = count;
            busiestDay = day;
        }
    const std::int64_t now = busiestDay.addMicros(std::int64_t(9 * 3600 + 5 * 60) * 1'000'000).toEpochMicros();
    platform::setClockForTesting([now] { return now; });
}

bool complete(QWidget *page) {
    const auto *dashboard = qobject_cast<DashboardPage *>(page);
    return dashboard && dashboard->isComplete();
}

void BM_DashboardInShell(benchmark::State &state) {
    bench::timeDestinationShow(
        state, *generated, DestinationId::dashboard, [](QWidget *) {}, DestinationId::help, complete);
    state.counters["rows"] = rowsOfTheDay;
}
BENCHMARK(BM_DashboardInShell)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The page shown in the shell, then one of the day's appointments changed (its note written or cleared) and
// announced: timed until the page is complete again and painted.
void BM_DashboardAfterTodaysAppointmentChange(benchmark::State &state) {
    AppShell &shell = bench::programShell(*generated);
    shell._openDestination(DestinationId::dashboard);
    while (!complete(shell.currentPage())) QApplication::processEvents();
    bench::settle();
    auto *page = qobject_cast<DashboardPage *>(shell.currentPage());
    std::shared_ptr<Appointment> changed;
    for (const auto &a : generated->appointments)
        if (a->startAt.dateOnly() == busiestDay) changed = a;
    bool flip = false;
    qint64 longestStall = 0;
    double longestTurn = 0;
    bench::StallWatch stalls;
    bench::TurnWatch turns;
    for (auto _ : state) {
        state.PauseTiming();
        changed->notes = (flip = !flip) ? QStringLiteral("Aşı kartını getirecek") : QString();
        stalls.start();
        turns.start();
        state.ResumeTiming();
        generated->notifyViews(StoreChange::record(Collection::appointments, changed->id));
        // The event loop runs until the page is complete; it is then laid out and painted.
        QEventLoop loop;
        const auto idle = QObject::connect(QAbstractEventDispatcher::instance(),
                                           &QAbstractEventDispatcher::aboutToBlock, &loop, [&loop, page] {
                                               if (page->isComplete()) loop.quit();
                                           });
        loop.exec();
        QObject::disconnect(idle);
        bench::settle();
        state.PauseTiming();
        longestTurn = std::max(longestTurn, turns.stop());
        longestStall = std::max(longestStall, stalls.stop());
        state.ResumeTiming();
    }
    state.counters["rows"] = rowsOfTheDay;
    state.counters["stall_ms"] = double(longestStall);
    state.counters["turn_ms"] = longestTurn;
}
BENCHMARK(BM_DashboardAfterTodaysAppointmentChange)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return bench::runOverGeneratedClinic(
        argc, argv, kRecords,
        [](AppStore &store) {
            generated = &store;
            chooseBusiestDay(store);
        },
        [] {
            generated = nullptr;
            platform::setClockForTesting({});
        });
}
