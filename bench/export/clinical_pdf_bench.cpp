// The health history of one pet with 500 clinical records of every kind: building the document and rendering it
// as a PDF with the clinical layout (the font loaded once beforehand, as in a running program).
// Run: QT_QPA_PLATFORM=offscreen build/clinical_pdf_bench (built in Release or RelWithDebInfo).

#include <benchmark/benchmark.h>

#include <QApplication>

#include "core/access_support.h"
#include "core/platform/platform.h"
#include "core/records/customer.h"
#include "core/store/app_store.h"
#include "core/store/app_store_branches.h"
#include "shared/export_service.h"
#include "support/clinical_samples.h"
#include "support/test_environment.h"

namespace {

constexpr int kRecords = 500;
// A fixed moment instead of the clock's, so both benchmarks pass the same arguments to
// historyRecords on whatever day they run.
const LocalDateTime kLatest(2026, 3, 6, 10, 0);

// Holds one owner with one pet, and two staff members assigned to the branch "branch-main".
struct Clinic {
    AppStore store;
    std::shared_ptr<Customer> owner = std::make_shared<Customer>();
    QString vetId = QStringLiteral("staff-vet");
    QString nurseId = QStringLiteral("staff-nurse");

    Clinic() {
        _ensureBranchFoundation(store);
        accesstest::addStaff(store, vetId, {QStringLiteral("branch-main")})->name = QStringLiteral("Dr. Deniz Yılmaz");
        accesstest::addStaff(store, nurseId, {QStringLiteral("branch-main")})->name = QStringLiteral("Gülşen Çınar");
        owner->id = QStringLiteral("customer-ayse");
        owner->name = QStringLiteral("Ayşe Kaya");
        CustomerLinkedProfile pet;
        pet.id = QStringLiteral("pet-pamuk");
        pet.name = QStringLiteral("Pamuk");
        pet.profileType = QStringLiteral("pet");
        // patient() takes the front of this list, which would be undefined on an empty one, so the
        // pet has to be added here.
        owner->linkedProfiles.push_back(pet);
        store.customers.push_back(owner);
    }
    clinicalsamples::Patient patient() const { return {store, *owner, owner->linkedProfiles.front(), vetId, nurseId}; }
};

// A pointer, because a global object would be constructed before main has made the QApplication
// and the test environment.
Clinic *clinic = nullptr;  // made in main, before any timing

ExportDocumentData history() {
    const clinicalsamples::Patient p = clinic->patient();
    return veterinaryHealthHistoryDocument(clinicalsamples::historyRecords(p, kRecords, kLatest), p.owner, p.pet,
                                           p.store);
}

void BM_HealthHistoryDocument(benchmark::State &state) {
    const clinicalsamples::Patient p = clinic->patient();
    // Made once outside the loop, so the time covers building the document, and freeing it at each
    // turn's end, but not generating the records.
    const VeterinaryHealthHistoryRecords records = clinicalsamples::historyRecords(p, kRecords, kLatest);
    for (auto _ : state) {
        ExportDocumentData document = veterinaryHealthHistoryDocument(records, p.owner, p.pet, p.store);
        benchmark::DoNotOptimize(document);
    }
}
BENCHMARK(BM_HealthHistoryDocument)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_HealthHistoryPdf(benchmark::State &state) {
    const ExportDocumentData document = history();
    // Declared outside the loop so that the last PDF is still there for the counters below.
    QByteArray pdf;
    for (auto _ : state) pdf = runTask(ExportService::_buildPdf(document));
    state.counters["rows"] = double(document.sections.front().rows.size());
    // Counts pages by their MediaBox entries, which works as long as each page writes its own as
    // uncompressed text.
    state.counters["pages"] = double(pdf.count("/MediaBox"));
    state.counters["bytes"] = double(pdf.size());
}
BENCHMARK(BM_HealthHistoryPdf)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    TestEnvironment environment;
    // Declared after the application and the environment, so it is destroyed before them.
    Clinic made;
    clinic = &made;
    runTask(ExportService::_loadSystemFont());
    // QApplication has already taken its own options out of argv; the benchmark library now reads
    // those left.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    clinic = nullptr;
    return 0;
}
