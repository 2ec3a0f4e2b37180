// Throughput of the state document of a generated clinic in all 29 lists: writing its text, reading it back
// into a store (as the start-up reads and as a reload reads), and the steady save after one edit, each beside
// its floor (the parser alone; the document written once to a flushed file). Times are wall-clock times: the
// reload reads on the worker threads, whose CPU time the main thread's clock would leave out.
// Run: build/state_bench [--records=50k|200k|400k] (default 200k; built in Release or RelWithDebInfo).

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

int records = 200'000;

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

// The parser alone over the text, in this process and with its buffers warm: what a read into records is
// set beside.
double parseMilliseconds(const std::string &text) {
    static double best = 0;
    if (best > 0) return best;
    simdjson::dom::parser parser;
    for (int run = 0; run < 4; ++run) {
        const auto before = std::chrono::steady_clock::now();
        simdjson::dom::element root;
        if (parser.parse(text).get(root) != simdjson::SUCCESS) return 0;
        benchmark::DoNotOptimize(root);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count();
        if (run > 0 && (best == 0 || ms < best)) best = ms;  // the first run warms the buffers
    }
    return best;
}

// The read's speed as a share of the parser's (100 % reads records as fast as the parser reads JSON), both over
// the document named in the output's context: startup_bench sets its reads beside the parser over another one
// (by default the optional fields unset), in a fresh process, so its share is not this one.
void setShareOfParser(benchmark::State &state, double readSeconds) {
    const double readMs = readSeconds * 1e3 / static_cast<double>(state.iterations());
    state.counters["percent_of_parser"] = readMs > 0 ? 100.0 * parseMilliseconds(documentText()) / readMs : 0;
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
BENCHMARK(BM_StateJson)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

// As start-up reads: into an empty store, the text handed over (padded, as the file's read gives it) and freed
// once read.
void BM_LoadStateJson(benchmark::State &state) {
    const std::string &text = documentText();
    AppStore store;
    double readSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        store._clearState();
        store._resetSettingsToDefaults();
        std::string handed = paddedText(text.data(), text.size());  // as the file's read gives it
        state.ResumeTiming();
        const auto before = std::chrono::steady_clock::now();
        store._loadStateJson(std::move(handed));
        readSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
        benchmark::DoNotOptimize(store.appointments.data());
    }
    if (storedRecordCount(store) < storedRecordCount(*generated)) state.SkipWithError("the read lost records");
    setDocumentCounters(state, text.size());
    setShareOfParser(state, readSeconds);
    state.SetLabel("start-up path: into an empty store, the text handed over; the document named above");
}
BENCHMARK(BM_LoadStateJson)->Unit(benchmark::kMillisecond)->MinTime(5.0)->UseRealTime();

// As a restore or a cloud update reads: into the store that holds the earlier state, which the read
// empties itself.
void BM_LoadStateJsonReplacingState(benchmark::State &state) {
    const std::string &text = documentText();
    AppStore store;
    store._loadStateJson(text);
    double readSeconds = 0;
    for (auto _ : state) {
        const auto before = std::chrono::steady_clock::now();
        store._resetSettingsToDefaults();
        store._loadStateJson(text);
        readSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
        benchmark::DoNotOptimize(store.appointments.data());
    }
    setDocumentCounters(state, text.size());
    setShareOfParser(state, readSeconds);
    state.SetLabel("reload path: into the store holding the state, the text kept; the document named above");
}
BENCHMARK(BM_LoadStateJsonReplacingState)->Unit(benchmark::kMillisecond)->MinTime(5.0)->UseRealTime();

// The steady save of a loaded store: one appointment edited and announced as its operation does, then the
// save. The first save (an empty database, every kept text made) is not timed. The UI thread's part is the
// save's own: taking the kept texts; the joining and writing are the database worker's. A fixed count of
// saves: at a whole document written per save, a time limit would give only a couple.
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
BENCHMARK(BM_PersistNow)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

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
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

}  // namespace

int main(int argc, char **argv) {
    platform::tuneMemoryAllocator();  // as the program does
    records = bench::takeRecordCount(argc, argv, records);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::AddCustomContext("records", std::to_string(records));
    AppStore store;
    fillRealisticState(store, records, true);
    generated = &store;
    const std::string &text = documentText();
    // Which document every figure reads, and what percent_of_parser sets the reads beside.
    benchmark::AddCustomContext(
        "document", std::to_string(records) + " generated records, every optional field set, " +
                        std::to_string(text.size() / 1000000) +
                        " MB as the save writes it (startup_bench reads its own, the optional fields unset unless "
                        "--every-optional)");
    benchmark::AddCustomContext("percent_of_parser",
                                "the warm DOM parser's time over this document in this process, over the read's "
                                "(start-up path: BM_LoadStateJson; reload path: BM_LoadStateJsonReplacingState)");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    generated = nullptr;
    return 0;
}
