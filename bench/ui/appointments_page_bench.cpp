// How long the appointments page takes to open a day and a week of the generated clinic (200,000 records, or
// "--records=50k" / "400k"): built, shown in the program's window, laid out and painted (offscreen).
// Run: build/appointments_page_bench [--records=200k]

#include <benchmark/benchmark.h>

#include <map>

#include "core/records/business.h"
#include "core/store/app_store.h"
#include "modules/appointments/appointments_page.h"
#include "page_bench_support.h"

namespace {

constexpr int kRecords = 200000;
AppStore *generated = nullptr;  // made in main, before any timing
AreaRegistry areas;
LocalDateTime busiestDay;

// The day of the current branch with the most appointments: the page's worst day.
LocalDateTime findBusiestDay(const AppStore &store) {
    std::map<LocalDateTime, int> perDay;
    for (const auto &a : store.appointments)
        if (a->branchId == store.currentBranchId) ++perDay[a->startAt.dateOnly()];
    LocalDateTime best;
    int most = -1;
    for (const auto &[day, count] : perDay)
        if (count > most) {
            most = count;
            best = day;
        }
    return best;
}

void setRows(benchmark::State &state, const AppointmentsPage &page) {
    state.counters["rows"] = static_cast<double>(page.appointments().size());
    state.counters["appointments"] = static_cast<double>(generated->appointments.size());
}

// The page made in the program's window (1400 × 900) for the range, built, laid out and painted; taken away
// outside the timing.
void timeOpen(benchmark::State &state, const appointmentrules::DayRange &range) {
    QWidget &window = bench::programWindow({1400, 900});
    bool painted = true;
    for (auto _ : state) {
        const bench::ShowClock clock;
        auto *page = new AppointmentsPage(*generated, areas, &window);
        auto *paints = new bench::PaintCounter(page);
        page->setRange(range);
        page->rebuildNow();
        window.layout()->addWidget(page);
        page->show();
        bench::settle();
        clock.shown(state);
        state.PauseTiming();
        painted = painted && paints->paints > 0;
        setRows(state, *page);
        delete page;
        bench::settle();
        state.ResumeTiming();
    }
    state.counters["painted"] = painted ? 1 : 0;
}

void BM_OpenDay(benchmark::State &state) { timeOpen(state, {busiestDay, busiestDay}); }
BENCHMARK(BM_OpenDay)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_OpenWeek(benchmark::State &state) {
    const auto monday = busiestDay.addDays(-(busiestDay.weekday() - 1));
    timeOpen(state, {monday, monday.addDays(6)});
}
BENCHMARK(BM_OpenWeek)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The page of "Randevular" shown in the program's shell as a click in the sidebar shows it: today's day.
void BM_AppointmentsInShell(benchmark::State &state) {
    bench::timeDestinationShow(state, *generated, DestinationId::appointments);
}
BENCHMARK(BM_AppointmentsInShell)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// A change of one appointment while the page shows a week: what every edit costs the open page.
void BM_WeekAfterOneChange(benchmark::State &state) {
    const auto monday = busiestDay.addDays(-(busiestDay.weekday() - 1));
    QWidget &window = bench::programWindow({1400, 900});
    auto *page = new AppointmentsPage(*generated, areas, &window);
    page->setRange({monday, monday.addDays(6)});
    window.layout()->addWidget(page);
    page->show();
    bench::settle();
    const QString id = page->appointments().empty() ? QString() : page->appointments().front()->id;
    for (auto _ : state) {
        generated->notifyViews(StoreChange::record(Collection::appointments, id));
        page->rebuildNow();
        bench::settle();
    }
    setRows(state, *page);
    delete page;
    bench::settle();
}
BENCHMARK(BM_WeekAfterOneChange)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return bench::runOverGeneratedClinic(
        argc, argv, kRecords,
        [](AppStore &store) {
            generated = &store;
            busiestDay = findBusiestDay(store);
        },
        [] { generated = nullptr; });
}
