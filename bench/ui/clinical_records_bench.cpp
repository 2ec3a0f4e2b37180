// Every clinical list page of one pet over a generated clinic of about 200,000 records ("--records=50k" or
// "400k" for another size), the pet given 400 examinations and 400 prescriptions more: each list's first show
// and a keystroke in the examinations search (the one clinical list searched by keystroke). The same pet's
// laboratory results and imaging studies (100 more of each, the results with eight parameters): both lists and a
// result's detail page with its comparison and trend, opened as the pet card opens them. Its vaccinations and
// vital signs (100 more of each), surgeries and hospital stays (40 more of each): each page's first show.
// Run: QT_QPA_PLATFORM=offscreen build/clinical_records_bench [--records=200k] (Release or RelWithDebInfo).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <functional>
#include <map>

#include "core/records/customer.h"
#include "core/records/veterinary_clinical.h"
#include "core/records/veterinary_diagnostics.h"
#include "core/records/veterinary_surgery.h"
#include "core/store/app_store.h"
#include "core/store/app_store_veterinary.h"
#include "modules/veterinary_care/veterinary_vaccinations_page.h"
#include "modules/veterinary_care/veterinary_vitals_page.h"
#include "modules/veterinary_diagnostics/veterinary_imaging_page.h"
#include "modules/veterinary_diagnostics/veterinary_lab_results_page.h"
#include "modules/veterinary_hospitalizations/veterinary_hospitalizations_page.h"
#include "modules/veterinary_records/veterinary_examinations_page.h"
#include "modules/veterinary_records/veterinary_prescriptions_page.h"
#include "modules/veterinary_surgery/veterinary_surgery_page.h"
#include "page_bench_support.h"
#include "shared/area_registry.h"

namespace {

constexpr int kRecords = 200'000;
// Counts pairs: each pass of the setup loop adds one examination and the prescription written for
// it.
constexpr int kExtraRecords = 400;
constexpr int kExtraDiagnostics = 100;
constexpr int kExtraCare = 100;
// Serves surgeries and hospital stays alike, one of each per pass, so 40 gives 20 open and 20
// closed of both.
constexpr int kExtraStays = 40;

AppStore *generated = nullptr;  // made in main, before any timing
AreaRegistry areas;
// Shares the store's own customer, so it has to be let go when the run ends; the pet below is a
// copy of the linked profile, and a later change to the customer does not reach it.
std::shared_ptr<Customer> owner;
CustomerLinkedProfile pet;

// A clinical record of the benchmark's pet, in its owner's branch.
template <class Record>
void ofThePet(Record &record, const QString &id) {
    // Works for any record type with these four fields. The owner must have been found before the
    // first call, as it is dereferenced here, and callers number the ids so that no two added
    // records of a collection share one.
    record.id = id;
    record.branchId = owner->branchId;
    record.customerId = owner->id;
    record.petProfileId = pet.id;
}

using bench::settle;

// Made anew for each page from the globals, so it can be called only between the setup and the
// teardown in main.
PatientContext patient() { return {*generated, areas, owner, pet}; }

// Finds the cards by exact object name at any depth below the page. A card renamed in its page
// makes the count 0 without failing the benchmark, so a zero in "cards" is worth a look.
int shownCards(QWidget *page, const char *name) {
    return int(page->findChildren<QWidget *>(QLatin1String(name)).size());
}

// The list page made, built and shown.
template <class Page>
void timeListFirstShow(benchmark::State &state, const char *cardName) {
    // Written by the lambda on every first show and read after the last one, so the counter
    // reports the last page made.
    int cards = 0;
    bench::timeFirstShow(state, [&cards, cardName](QWidget *window) {
        auto *page = new Page(patient(), window);
        // The cards are counted straight after this call, so the number is what the rebuild itself
        // made, before the page is shown.
        page->rebuild();
        cards = shownCards(page, cardName);
        return page;
    });
    state.counters["cards"] = cards;
}

// The page type and the card's object name belong together: the template makes any list page that
// takes a patient and a parent and has rebuild(), but only the name tells it what to count.
void BM_ExaminationsPageFirstShow(benchmark::State &state) {
    timeListFirstShow<VeterinaryExaminationsPage>(state, "examinationCard");
}
BENCHMARK(BM_ExaminationsPageFirstShow)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_PrescriptionsPageFirstShow(benchmark::State &state) {
    timeListFirstShow<VeterinaryPrescriptionsPage>(state, "prescriptionCard");
}
BENCHMARK(BM_PrescriptionsPageFirstShow)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_VaccinationsPageFirstShow(benchmark::State &state) {
    timeListFirstShow<VeterinaryVaccinationsPage>(state, "vaccinationCard");
}
BENCHMARK(BM_VaccinationsPageFirstShow)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_VitalsPageFirstShow(benchmark::State &state) {
    timeListFirstShow<VeterinaryVitalsPage>(state, "vitalHistoryCard");
}
BENCHMARK(BM_VitalsPageFirstShow)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_SurgeryPageFirstShow(benchmark::State &state) {
    timeListFirstShow<VeterinarySurgeryPage>(state, "surgeryCard");
}
BENCHMARK(BM_SurgeryPageFirstShow)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_HospitalizationsPageFirstShow(benchmark::State &state) {
    timeListFirstShow<VeterinaryHospitalizationsPage>(state, "hospitalizationCard");
}
BENCHMARK(BM_HospitalizationsPageFirstShow)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// One letter more in the examinations search: the list filtered and built again.
void BM_ExaminationsSearchKeystroke(benchmark::State &state) {
    // Shown, built and settled before the loop, so the first show is not part of a keystroke's
    // time.
    VeterinaryExaminationsPage page(patient());
    page.resize(1280, 800);
    page.show();
    page.rebuild();
    settle();
    bool longer = false;
    for (auto _ : state) {
        // The text has to differ on every pass, because QLineEdit emits no textChanged for the
        // text it already holds. The passes go "o", "ot", "o", so half of them add a letter and
        // half take it away; both are beginnings of the "Otitis externa" diagnosis given to the
        // added examinations.
        page.searchField()->setText(longer ? QStringLiteral("ot") : QStringLiteral("o"));
        longer = !longer;
        settle();
    }
}
BENCHMARK(BM_ExaminationsSearchKeystroke)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// A page opened through its opener over a shown window, until it is built and painted.
void timeOpenedPage(benchmark::State &state, const std::function<void(QWidget *)> &open) {
    for (auto _ : state) {
        state.PauseTiming();
        QWidget window;
        window.resize(1280, 800);
        window.show();
        // Works off the window's own show and paint before the clock starts, leaving only the
        // opened page to be measured.
        settle();
        state.ResumeTiming();
        const bench::ShowClock clock;
        open(&window);
        settle();
        clock.shown(state);
        state.PauseTiming();
        // The opener gives back no page, so the page is looked up among the open ones, the last
        // taken as the one just opened. This is a copy of the list, so leaving the pages below
        // cannot disturb the loop over them.
        const QList<ClinicalPage *> pages = openClinicalPages();
        // Both names are added up so that one helper serves the laboratory and the imaging lists.
        // The empty check comes first because last() must not be called on an empty list.
        state.counters["cards"] =
            pages.isEmpty() ? 0 : shownCards(pages.last(), "labCard") + shownCards(pages.last(), "imagingCard");
        // Every page is left before the next pass, which would otherwise find it among the open
        // ones; the settle after it runs what leaving has queued while the window still exists.
        for (ClinicalPage *page : pages) page->leave();
        settle();
        state.ResumeTiming();
    }
}

void BM_LabResultsPageFirstShow(benchmark::State &state) {
    // The task lives only until the lambda returns, before the page is settled and counted; the
    // helper therefore reaches the page through the open pages and not through the task.
    timeOpenedPage(state, [](QWidget *window) { auto task = openVeterinaryLabResultsPage(window, patient()); });
}
BENCHMARK(BM_LabResultsPageFirstShow)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_LabDetailFirstShow(benchmark::State &state) {
    std::shared_ptr<VeterinaryLabResult> newest;
    // Searched once, before any timing. On equal times the first one found stays. The setup's
    // results end on 25 October 2025, so a generated result of this pet with a later date is the
    // one opened.
    for (const auto &result : generated->veterinaryLabResults)
        if (result->petProfileId == pet.id && (!newest || newest->requestedAt < result->requestedAt)) newest = result;
    timeOpenedPage(state,
                   [&newest](QWidget *window) { auto task = openVeterinaryLabDetailPage(window, patient(), newest); });
}
BENCHMARK(BM_LabDetailFirstShow)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_ImagingPageFirstShow(benchmark::State &state) {
    timeOpenedPage(state, [](QWidget *window) { auto task = openVeterinaryImagingPage(window, patient()); });
}
BENCHMARK(BM_ImagingPageFirstShow)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

int main(int argc, char **argv) {
    return bench::runOverGeneratedClinic(
        argc, argv, kRecords,
        [](AppStore &store) {
            generated = &store;
            // The pet of the current branch with the most examinations, given many more.
            std::map<QString, int> counts;
            // Counted before anything is added, so the choice rests on the generated examinations
            // alone. At least one of them must be in the current branch, with its pet linked to a
            // customer, or there is no owner to give records to.
            for (const auto &e : store.veterinaryExaminations)
                if (e->branchId == store.currentBranchId) ++counts[e->petProfileId];
            QString busiest;
            // Only a strictly greater count replaces the choice, so a tie goes to the smaller id
            // in the map's order: with a=3, b=5 and c=5, b is kept.
            for (const auto &[id, n] : counts)
                if (busiest.isEmpty() || n > counts[busiest]) busiest = id;
            for (const auto &customer : store.customers)
                for (const auto &profile : customer->linkedProfiles)
                    if (profile.id == busiest) {
                        owner = customer;
                        pet = profile;
                    }
            for (int i = 0; i < kExtraRecords; ++i) {
                auto e = std::make_shared<VeterinaryExamination>();
                ofThePet(*e, QStringLiteral("bench-exam-%1").arg(i));
                // One examination a day, from 1 January 2025 to 4 February 2026 for i = 399, so no
                // two added ones share a time.
                e->examinedAt = LocalDateTime(2025, 1, 1).addDays(i);
                e->diagnosis = QStringLiteral("Otitis externa %1").arg(i);
                e->complaint = QStringLiteral("Kulak kaşıntısı");
                store.veterinaryExaminations.push_back(e);
                auto rx = std::make_shared<VeterinaryPrescription>();
                ofThePet(*rx, QStringLiteral("vet-rx-bench-%1").arg(i));
                // Ties the prescription to the examination of the same pass, and the next line
                // gives it the same time.
                rx->examinationId = e->id;
                rx->prescribedAt = e->examinedAt;
                // Designated initializers must keep the order in which the members are declared.
                rx->items = {{.id = QStringLiteral("vet-rx-item-%1").arg(i),
                              .medicineName = QStringLiteral("Otomax"),
                              .dose = QStringLiteral("4 damla"),
                              .frequency = QStringLiteral("12 saatte bir"),
                              .duration = QStringLiteral("7 gün"),
                              .route = QStringLiteral("Topikal"),
                              .instructions = {}}};
                store.veterinaryPrescriptions.push_back(rx);
            }
            // Read with fromLatin1 below, so the names have to stay plain ASCII; their number must
            // match the loop over p.
            const char *const parameters[] = {"ALT",       "AST",    "ALP",     "BUN",
                                              "Kreatinin", "Glukoz", "Albumin", "Total protein"};
            for (int i = 0; i < kExtraDiagnostics; ++i) {
                auto lab = std::make_shared<VeterinaryLabResult>();
                ofThePet(*lab, QStringLiteral("vet-lab-bench-%1").arg(i));
                lab->testName = QStringLiteral("Biyokimya paneli");
                lab->sampleType = QStringLiteral("Kan (serum)");
                lab->requestedAt = LocalDateTime(2025, 1, 1, 9).addDays(3 * i);
                lab->resultAt = lab->requestedAt.addDays(1);
                // Values run from 10 to 99 against a range of 10 to 80, so some are too high and
                // none too low: i = 10, p = 1 gives 10 + 73 = 83. A parameter rises by 7 from one
                // result to the next and wraps at 90, from 94 at i = 12 to 11 at i = 13, which
                // gives the trend some movement.
                for (int p = 0; p < 8; ++p)
                    lab->measurements.push_back({.id = QStringLiteral("vet-lab-measure-bench-%1-%2").arg(i).arg(p),
                                                 .name = QString::fromLatin1(parameters[p]),
                                                 .value = 10.0 + (i * 7 + p * 3) % 90,
                                                 .unit = QStringLiteral("U/L"),
                                                 .referenceMin = 10.0,
                                                 .referenceMax = 80.0});
                store.veterinaryLabResults.push_back(lab);
                auto study = std::make_shared<VeterinaryImagingRecord>();
                ofThePet(*study, QStringLiteral("vet-imaging-bench-%1").arg(i));
                study->imagingType = VeterinaryImagingType::ultrasound;
                study->studyName = QStringLiteral("Abdominal ultrasonografi");
                study->bodyRegion = QStringLiteral("Abdomen");
                // Takes the laboratory result's dates, so the result must be filled in first.
                study->requestedAt = lab->requestedAt;
                study->performedAt = lab->resultAt;
                study->impression = QStringLiteral("Karaciğer ekojenitesi hafif artmış.");
                store.veterinaryImagingRecords.push_back(study);
            }
            for (int i = 0; i < kExtraCare; ++i) {
                auto vaccination = std::make_shared<VeterinaryVaccination>();
                ofThePet(*vaccination, QStringLiteral("vet-vaccine-bench-%1").arg(i));
                vaccination->vaccineName = i % 2 ? QStringLiteral("Kuduz") : QStringLiteral("Karma aşı");
                vaccination->appliedAt = LocalDateTime(2025, 1, 1, 10).addDays(3 * i);
                // The due dates run from 1 January to 25 October 2026.
                vaccination->nextDueAt = vaccination->appliedAt.addDays(365);
                store.veterinaryVaccinations.push_back(vaccination);
                auto vital = std::make_shared<VeterinaryVitalRecord>();
                ofThePet(*vital, QStringLiteral("vet-vital-bench-%1").arg(i));
                vital->recordedAt = vaccination->appliedAt;
                // Dividing by 10.0 keeps the tenths that an integer division would drop. For i =
                // 37 the record has 38.7 °C, 97 beats, 25 breaths and 13.7 kg.
                vital->temperatureC = 38.0 + (i % 10) / 10.0;
                vital->heartRateBpm = 90 + i % 30;
                vital->respiratoryRateBpm = 20 + i % 8;
                vital->weightKg = 12.0 + (i % 20) / 10.0;
                store.veterinaryVitalRecords.push_back(vital);
            }
            for (int i = 0; i < kExtraStays; ++i) {
                auto surgery = std::make_shared<VeterinarySurgeryRecord>();
                ofThePet(*surgery, QStringLiteral("vet-surgery-bench-%1").arg(i));
                surgery->operationName = QStringLiteral("Kitle eksizyonu %1").arg(i);
                // Half planned and half done, stays half still admitted: each page's first filter lists some.
                const bool open = i % 2 == 0;
                surgery->scheduledAt = LocalDateTime(2025, 1, 1, 11).addDays(7 * i);
                // The date and the status follow the same flag and must agree: an open surgery has
                // no performed date, just as an open stay has no discharge date. For i = 1 the
                // surgery is planned and done on 8 January 2025 and the stay ends on 10 January.
                if (!open) surgery->performedAt = surgery->scheduledAt;
                surgery->status = open ? VeterinarySurgeryStatus::planned : VeterinarySurgeryStatus::completed;
                store.veterinarySurgeryRecords.push_back(surgery);
                auto stay = std::make_shared<VeterinaryHospitalization>();
                ofThePet(*stay, QStringLiteral("vet-hosp-bench-%1").arg(i));
                stay->admittedAt = surgery->scheduledAt;
                if (!open) stay->dischargedAt = surgery->scheduledAt.addDays(2);
                stay->status =
                    open ? VeterinaryHospitalizationStatus::admitted : VeterinaryHospitalizationStatus::discharged;
                stay->admissionReason = QStringLiteral("Operasyon sonrası gözlem");
                store.veterinaryHospitalizations.push_back(stay);
            }
            // The added records carry the owner's branch, which need not be the branch the pet was
            // examined in, so the store is moved there. This comes last because the count above
            // needs the branch that was current before.
            store.currentBranchId = owner->branchId;
        },
        [] {
            generated = nullptr;
            // Gives up the share in the customer here instead of holding it until the globals are
            // destroyed.
            owner.reset();
        });
}
