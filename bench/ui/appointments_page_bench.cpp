// How long the appointments page takes to open a day and a week of the generated 200,000-record
// clinic: built, shown, laid out and painted (offscreen). Run: build/appointments_page_bench

#include <benchmark/benchmark.h>

#include <QApplication>
#include <map>

#include "core/platform/platform.h"
#include "core/records/business.h"
#include "core/store/app_store.h"
#include "modules/appointments/appointments_page.h"
#include "page_bench_support.h"
#include "support/state_generator.h"

namespace {

constexpr int kRecords = 200000;
AppStore *generated = nullptr;  // made in main, before any timing
AreaRegistry areas;
LocalDateTime busiestDay;

void signInOwner(AppStore &store) {
    auto owner = std::make_shared<AppUser>();
    owner->id = QStringLiteral("bench-owner");
    owner->name = QStringLiteral("Sahip");
    owner->role = QStringLiteral("İşletme sahibi");
    owner->permissions = AppStore::normalizePermissions({}, owner->role);
    store.users.push_back(owner);
    store.signedIn = true;
    store.currentUserId = owner->id;
    CloudUserContext context;
    context.business.id = QStringLiteral("business-bench");
    context.appUserId = owner->id;
    store._cloudUserContext = context;
    store.setCloudClientContextForTesting(context);
}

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

void BM_OpenDay(benchmark::State &state) {
    for (auto _ : state) {
        AppointmentsPage page(*generated, areas);
        page.resize(1400, 900);
        page.setRange({busiestDay, busiestDay});
        page.rebuildNow();
        bench::showAndPaint(page);
        setRows(state, page);
    }
}
BENCHMARK(BM_OpenDay)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_OpenWeek(benchmark::State &state) {
    const auto monday = busiestDay.addDays(-(busiestDay.weekday() - 1));
    for (auto _ : state) {
        AppointmentsPage page(*generated, areas);
        page.resize(1400, 900);
        page.setRange({monday, monday.addDays(6)});
        page.rebuildNow();
        bench::showAndPaint(page);
        setRows(state, page);
    }
}
BENCHMARK(BM_OpenWeek)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// A change of one appointment while the page shows a week: what every edit costs the open page.
void BM_WeekAfterOneChange(benchmark::State &state) {
    const auto monday = busiestDay.addDays(-(busiestDay.weekday() - 1));
    AppointmentsPage page(*generated, areas);
    page.resize(1400, 900);
    page.setRange({monday, monday.addDays(6)});
    page.rebuildNow();
    bench::showAndPaint(page);
    const QString id = page.appointments().empty() ? QString() : page.appointments().front()->id;
    for (auto _ : state) {
        generated->notifyViews(StoreChange::record(Collection::appointments, id));
        page.rebuildNow();
        bench::showAndPaint(page);
    }
    setRows(state, page);
}
BENCHMARK(BM_WeekAfterOneChange)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::tuneMemoryAllocator();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    AppStore store;
    fillRealisticState(store, kRecords, true);
    signInOwner(store);
    generated = &store;
    busiestDay = findBusiestDay(store);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    generated = nullptr;
    return 0;
}
