// The clinic agenda of the current branch over the generated 200,000-record clinic, signed in as the owner on the
// clinic's last day: the default list (90 days ahead, every past item), its clinical items alone, the navigation
// badge, one week of the appointments page without its appointments, and the dashboard's 30 days of reminders.
// Run: build/agenda_bench (built in Release or RelWithDebInfo).

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "core/access_support.h"
#include "core/platform/platform.h"
#include "core/store/app_store.h"
#include "core/store/app_store_agenda.h"
#include "support/state_generator.h"

namespace {

constexpr int kRecords = 200'000;
const LocalDateTime kNow(2026, 3, 7, 9, 5);  // the generated clinic's last day

AppStore *generated = nullptr;  // made in main, before any timing

void BM_AgendaDefault(benchmark::State &state) {
    std::size_t items = 0;
    for (auto _ : state) {
        const auto list = buildVeterinaryAgendaItems(*generated, {}, kNow);
        items = list.size();
        benchmark::DoNotOptimize(list.data());
    }
    state.counters["items"] = double(items);
}
BENCHMARK(BM_AgendaDefault)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The clinical items alone: what the appointments page adds to its own list when it shows the whole history.
void BM_AgendaWithoutAppointments(benchmark::State &state) {
    std::size_t items = 0;
    for (auto _ : state) {
        const auto list = buildVeterinaryAgendaItems(*generated, {.withAppointments = false}, kNow);
        items = list.size();
        benchmark::DoNotOptimize(list.data());
    }
    state.counters["items"] = double(items);
}
BENCHMARK(BM_AgendaWithoutAppointments)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_AgendaAttentionCount(benchmark::State &state) {
    int count = 0;
    for (auto _ : state) benchmark::DoNotOptimize(count = veterinaryAgendaAttentionCount(*generated, kNow));
    state.counters["count"] = count;
}
BENCHMARK(BM_AgendaAttentionCount)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// As the appointments page asks for the week it shows, its own appointments apart.
void BM_AgendaWeekWithoutAppointments(benchmark::State &state) {
    const AgendaRequest request{.horizonDays = 7, .notBefore = kNow.dateOnly(), .withAppointments = false};
    std::size_t items = 0;
    for (auto _ : state) {
        const auto list = buildVeterinaryAgendaItems(*generated, request, kNow);
        items = list.size();
        benchmark::DoNotOptimize(list.data());
    }
    state.counters["items"] = double(items);
}
BENCHMARK(BM_AgendaWeekWithoutAppointments)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_Reminders30Days(benchmark::State &state) {
    std::size_t items = 0;
    for (auto _ : state) {
        const auto list = buildVeterinaryReminderItems(*generated, 30, {}, kNow);
        items = list.size();
        benchmark::DoNotOptimize(list.data());
    }
    state.counters["items"] = double(items);
}
BENCHMARK(BM_Reminders30Days)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char **argv) {
    platform::tuneMemoryAllocator();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    AppStore store;
    fillRealisticState(store, kRecords, true);
    accesstest::signIn(store, QStringLiteral("user-owner"));
    generated = &store;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    generated = nullptr;
    return 0;
}
