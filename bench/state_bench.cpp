// Throughput of the state document of a clinic of about 200,000 records in all 29 lists: writing its
// text, reading it back into a store, and one whole save (text, database row and mirror file), each
// beside its floor (the parser alone; the document written once to a flushed file).
// Run: build/state_bench (built in Release or RelWithDebInfo).

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>

#include "bench_support.h"
#include "core/persistence/local_data_service.h"
#include "core/platform/platform.h"
#include "core/platform/wait_for.h"
#include "core/records/appointment.h"
#include "core/store/app_store.h"
#include "support/state_generator.h"

namespace {

constexpr int kRecords = 200'000;

AppStore *generated = nullptr;  // made in main, before any timing

// The text as the database row and the mirror file give it to the reader: with simdjson's padding spare.
const std::string &documentText() {
    static const std::string text = [] {
        const std::string written = generated->_stateJson();
        return paddedText(written.data(), written.size());
    }();
    return text;
}

void setDocumentCounters(benchmark::State &state, std::size_t bytes) {
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
    state.counters["document_MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["records"] = static_cast<double>(storedRecordCount(*generated));
}

void BM_StateJson(benchmark::State &state) {
    std::size_t bytes = 0;
    std::string spare;  // as _persistNow hands the last saved text's memory back
    for (auto _ : state) {
        std::string text = generated->_stateJson(std::move(spare));
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
        spare = std::move(text);
    }
    setDocumentCounters(state, bytes);
}
BENCHMARK(BM_StateJson)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// As start-up reads: into an empty store.
void BM_LoadStateJson(benchmark::State &state) {
    const std::string &text = documentText();
    AppStore store;
    for (auto _ : state) {
        state.PauseTiming();
        store._clearState();
        store._resetSettingsToDefaults();
        state.ResumeTiming();
        store._loadStateJson(text);
        benchmark::DoNotOptimize(store.appointments.data());
    }
    if (storedRecordCount(store) < storedRecordCount(*generated)) state.SkipWithError("the read lost records");
    setDocumentCounters(state, text.size());
}
BENCHMARK(BM_LoadStateJson)->Unit(benchmark::kMillisecond)->MinTime(5.0);

// As a restore or a cloud update reads: into the store that holds the earlier state, which the read
// empties itself.
void BM_LoadStateJsonReplacingState(benchmark::State &state) {
    const std::string &text = documentText();
    AppStore store;
    store._loadStateJson(text);
    for (auto _ : state) {
        store._resetSettingsToDefaults();
        store._loadStateJson(text);
        benchmark::DoNotOptimize(store.appointments.data());
    }
    setDocumentCounters(state, text.size());
}
BENCHMARK(BM_LoadStateJsonReplacingState)->Unit(benchmark::kMillisecond)->MinTime(5.0);

// The steady save of a loaded store: one appointment edited and announced as its operation does, then the
// save. The first save (an empty database, every kept text made) is not timed. The UI thread's part is the
// save's own: taking the kept texts; the joining and writing are the database worker's.
void BM_PersistNow(benchmark::State &state) {
    QTemporaryDir dir;
    platform::setFolderRootForTesting(dir.path());
    AppStore &store = *generated;
    waitForTask(store._localDataService().initialize());
    waitForTask(store._persistNow(true));
    const double cpuBefore = bench::processCpuSeconds();
    const double writtenBefore = bench::bytesWritten();
    double uiSeconds = 0;
    std::size_t edit = 0;
    for (auto _ : state) {
        Appointment &appointment = *store.appointments[(edit++ * 7919) % store.appointments.size()];
        appointment.notes += QLatin1Char('.');
        store.notifyViews(StoreChange::record(Collection::appointments, appointment.id));
        const auto before = std::chrono::steady_clock::now();
        auto save = store._persistNow(true);  // runs on this thread up to the hand-over to the worker
        uiSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
        waitForTask(std::move(save));
    }
    const double cpuSeconds = bench::processCpuSeconds() - cpuBefore;
    const double written = bench::bytesWritten() - writtenBefore;
    waitForTask(store._localDataService().close());
    // _persistNow reports a failed save only in the log: the mirror tells whether it was written.
    const std::size_t bytes = generated->_stateJson().size();
    if (QFileInfo(store._localDataService().mirrorFile()).size() != static_cast<qint64>(bytes))
        state.SkipWithError("the save did not write the mirror file");
    setDocumentCounters(state, bytes);
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["ui_thread_ms"] = uiSeconds * 1e3 / iterations;
    state.counters["process_cpu_ms"] = cpuSeconds * 1e3 / iterations;
    state.counters["written_MB"] = written / 1e6 / iterations;
    state.counters["written_per_document"] = written / static_cast<double>(bytes) / iterations;
    platform::setFolderRootForTesting(QString());
}
BENCHMARK(BM_PersistNow)->Unit(benchmark::kMillisecond)->MinTime(5.0)->UseRealTime();

// The floor of a save: the document written once to a file and flushed to disk.
void BM_WriteDocumentOnce(benchmark::State &state) {
    QTemporaryDir dir;
    const std::string &text = documentText();
    const QString target = dir.filePath(QStringLiteral("document.json"));
    for (auto _ : state) LocalDataService::atomicWrite(target, text);
    setDocumentCounters(state, text.size());
}
BENCHMARK(BM_WriteDocumentOnce)->Unit(benchmark::kMillisecond)->MinTime(5.0)->UseRealTime();

// The floor of a read: the parser alone over the text.
void BM_ParseOnly(benchmark::State &state) {
    const std::string &text = documentText();
    simdjson::dom::parser parser;
    for (auto _ : state) {
        simdjson::dom::element root;
        if (parser.parse(text).get(root) != simdjson::SUCCESS) state.SkipWithError("not JSON");
        benchmark::DoNotOptimize(root);
    }
    setDocumentCounters(state, text.size());
}
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

int main(int argc, char **argv) {
    platform::tuneMemoryAllocator();  // as the program does
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    AppStore store;
    fillRealisticState(store, kRecords, true);
    generated = &store;
    documentText();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    generated = nullptr;
    return 0;
}
