// The clinic's agenda page, the health timeline of its busiest pet and the clinical statistics over the generated
// clinic of about 200,000 records ("--records=50k" or "400k" for another size), signed in as the owner: each page's
// first show, the agenda's rebuild for one keystroke of its search, and the statistics' figures of a month and of a
// year (chosen and previous period). Run: QT_QPA_PLATFORM=offscreen build/clinical_pages_bench [--records=200k]
// (Release or RelWithDebInfo).

#include <benchmark/benchmark.h>

#include <QHash>
#include <QLineEdit>
#include <functional>

#include "core/access_support.h"
#include "core/records/customer.h"
#include "core/records/veterinary_clinical.h"
#include "core/store/app_store.h"
#include "core/store/clinical_statistics.h"
#include "modules/agenda/agenda_area.h"
#include "modules/clinical_agenda/clinical_agenda_area.h"
#include "modules/clinical_agenda/clinical_statistics_page.h"
#include "modules/clinical_agenda/health_timeline_page.h"
#include "modules/clinical_agenda/veterinary_agenda_page.h"
#include "page_bench_support.h"

namespace {

constexpr int kRecords = 200'000;
const LocalDateTime kLastDay(2026, 3, 7, 9, 5);  // the generated clinic's last day

AppStore *generated = nullptr;  // made in main, before any timing
AreaRegistry areas;
std::shared_ptr<Customer> busiestOwner;
CustomerLinkedProfile busiestPet;
int busiestRecords = 0;

void BM_AgendaPageFirstShow(benchmark::State &state) {
    bench::timeFirstShow(state, [](QWidget *window) { return new VeterinaryAgendaPage(*generated, areas, window); });
}
BENCHMARK(BM_AgendaPageFirstShow)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The page shown in the program's shell as a click in the sidebar shows it, its badge there.
void BM_AgendaInShell(benchmark::State &state) { bench::timeDestinationShow(state, *generated, DestinationId::agenda); }
BENCHMARK(BM_AgendaInShell)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The first show after a change, announced outside the timing: of one appointment (its candidate replaced alone
// in the kept agenda), of the examinations as a whole (the controls found again), of one customer or of the
// customers as a whole (the entries made again from the kept candidates, as after a cloud reload), of the current
// branch (every part found again, over the owners kept) or of the session (all found again and the owners
// resolved afresh, as at the first opening of a session).
void agendaAfterDoing(benchmark::State &state, const std::function<void()> &change) {
    bench::timeFirstShow(
        state,
        [&state, &change](QWidget *window) {
            state.PauseTiming();
            change();
            state.ResumeTiming();
            return new VeterinaryAgendaPage(*generated, areas, window);
        },
        false);
}
void agendaAfter(benchmark::State &state, const std::function<StoreChange()> &change) {
    agendaAfterDoing(state, [&change] { generated->notifyViews(change()); });
}
void BM_AgendaPageAfterAppointmentChange(benchmark::State &state) {
    const QString id = generated->appointments.back()->id;
    agendaAfter(state, [&id] { return StoreChange::record(Collection::appointments, id); });
}
void BM_AgendaPageAfterExaminationsChange(benchmark::State &state) {
    agendaAfter(state, [] { return StoreChange::of({Collection::veterinaryExaminations}); });
}
// One customer named, as a sale's points name the buyer: that customer's items made again.
void BM_AgendaPageAfterOneCustomerChange(benchmark::State &state) {
    const QString id = generated->appointments.back()->customerId;
    agendaAfter(state, [&id] { return StoreChange::record(Collection::customers, id); });
}
void BM_AgendaPageAfterCustomersChange(benchmark::State &state) {
    agendaAfter(state, [] { return StoreChange::of({Collection::customers}); });
}
void BM_AgendaPageAfterBranchChange(benchmark::State &state) {
    agendaAfter(state, [] { return StoreChange::ofCurrentBranch(); });
}
void BM_AgendaPageAfterSessionChange(benchmark::State &state) {
    agendaAfterDoing(state, [] { Q_EMIT generated->sessionChanged(); });
}
BENCHMARK(BM_AgendaPageAfterAppointmentChange)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_AgendaPageAfterExaminationsChange)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_AgendaPageAfterOneCustomerChange)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_AgendaPageAfterCustomersChange)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_AgendaPageAfterBranchChange)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_AgendaPageAfterSessionChange)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// One letter typed into the search on the "Tümü" filter: the whole agenda filtered and its first rows built.
void BM_AgendaPageSearchKeystroke(benchmark::State &state) {
    QWidget window;
    auto *page = new VeterinaryAgendaPage(*generated, areas, &window);
    window.resize(1280, 800);
    window.show();
    page->setTimeFilter(AgendaTimeFilter::all);
    auto *search = page->findChild<QLineEdit *>(QStringLiteral("veterinary-agenda-search"));
    bool flip = false;
    for (auto _ : state) {
        search->setText((flip = !flip) ? QStringLiteral("a") : QStringLiteral("e"));
        bench::settle();
    }
    state.counters["shown"] = double(page->view().shown.size());
    state.counters["items"] = double(page->view().counts.all);
}
BENCHMARK(BM_AgendaPageSearchKeystroke)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_HealthTimelineFirstShow(benchmark::State &state) {
    bench::timeFirstShow(state, [](QWidget *window) {
        auto *page = new HealthTimelinePage({*generated, areas, busiestOwner, busiestPet}, window);
        page->rebuild();
        return page;
    });
    state.counters["examinations"] = busiestRecords;
}
BENCHMARK(BM_HealthTimelineFirstShow)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_StatisticsPageFirstShow(benchmark::State &state) {
    bench::timeFirstShow(state, [](QWidget *window) { return new ClinicalStatisticsPage(*generated, areas, window); });
}
BENCHMARK(BM_StatisticsPageFirstShow)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void figures(benchmark::State &state, clinicalstats::Preset preset) {
    int visits = 0;
    for (auto _ : state) {
        const auto range = clinicalstats::rangeFor(preset, kLastDay, kLastDay, kLastDay);
        const auto figures = clinicalstats::periods(*generated, generated->currentBranchId, range);
        visits = figures.current.visits;
        benchmark::DoNotOptimize(figures.previous.visits);
    }
    state.counters["visits"] = visits;
}
void BM_StatisticsMonth(benchmark::State &state) { figures(state, clinicalstats::Preset::thisMonth); }
void BM_StatisticsYear(benchmark::State &state) { figures(state, clinicalstats::Preset::thisYear); }
BENCHMARK(BM_StatisticsMonth)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_StatisticsYear)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char **argv) {
    return bench::runOverGeneratedClinic(
        argc, argv, kRecords,
        [](AppStore &store) {
            accesstest::signIn(store, QStringLiteral("user-owner"));
            generated = &store;
            registerAgendaArea(areas);
            registerClinicalAgendaArea(areas);
            QHash<QString, int> perPet;
            QString busiest;
            for (const auto &exam : store.veterinaryExaminations)
                if (exam->branchId == store.currentBranchId && ++perPet[exam->petProfileId] > busiestRecords) {
                    busiestRecords = perPet[exam->petProfileId];
                    busiest = exam->petProfileId;
                }
            for (const auto &customer : store.customers)
                for (const auto &pet : customer->linkedProfiles)
                    if (pet.id == busiest) {
                        busiestOwner = customer;
                        busiestPet = pet;
                    }
            if (!busiestOwner) busiestOwner = store.customers.front();
        },
        [] { generated = nullptr; });
}
