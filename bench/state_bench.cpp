// Throughput of the state document: writing its text, reading it back into records, and one whole
// save (text, database row and mirror file). Run: build/state_bench

#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "core/persistence/local_data_service.h"
#include "core/persistence/record_json.h"
#include "core/platform/platform.h"

namespace {

// A record of the size and shape of a typical business record: texts with Turkish letters,
// amounts, flags, dates, a tax spec and a nested list.
struct BenchLine {
    QString id;
    QString name;
    double quantity = 0;
    double unitPrice = 0;
    TaxSpec taxSpec;

    template <class V>
    void visit(V &v) {
        v("id", id, rule::Id{"ticket-line"});
        v("name", name, rule::Text{});
        v("quantity", quantity, rule::Real{});
        v("unitPrice", unitPrice, rule::Real{});
        v("taxSpec", taxSpec, rule::Default{});
    }
};

struct BenchRecord {
    QString id, businessId, branchId, customerId, petProfileId, staffId;
    QString complaint, findings, diagnosis, treatment, notes, createdByName;
    std::optional<QString> createdByUserId;
    int durationMinutes = 0;
    double amount = 0, discount = 0;
    bool isArchived = false;
    std::optional<LocalDateTime> controlDate;
    LocalDateTime createdAt, updatedAt;
    QStringList tags;
    std::vector<BenchLine> lines;

    template <class V>
    void visit(V &v) {
        v("id", id, rule::Id{"vet-exam"});
        v("businessId", businessId, rule::Text{"vudi-vevev"});
        v("branchId", branchId, rule::Text{"branch-main"});
        v("customerId", customerId, rule::Text{});
        v("petProfileId", petProfileId, rule::Text{});
        v("staffId", staffId, rule::Text{});
        v("complaint", complaint, rule::Text{});
        v("findings", findings, rule::Text{});
        v("diagnosis", diagnosis, rule::Text{});
        v("treatment", treatment, rule::Text{});
        v("notes", notes, rule::Text{});
        v("durationMinutes", durationMinutes, rule::Int{30});
        v("amount", amount, rule::Real{});
        v("discount", discount, rule::Real{});
        v("isArchived", isArchived, rule::Bool{});
        v("controlDate", controlDate, rule::Date{});
        v("tags", tags, rule::TextForm{});
        v("lines", lines, rule::Default{});
        v("createdByUserId", createdByUserId, rule::CastText{});
        v("createdByName", createdByName, rule::Text{});
        v("createdAt", createdAt, rule::DateOrNow{});
        v("updatedAt", updatedAt, rule::DateOrNow{});
    }
};

std::vector<BenchRecord> makeRecords(int count) {
    std::vector<BenchRecord> records(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        BenchRecord &r = records[static_cast<std::size_t>(i)];
        const QString n = QString::number(i);
        r.id = QStringLiteral("vet-exam-1772874359123456-%1-abcde").arg(i);
        r.businessId = QStringLiteral("vudi-vevev");
        r.branchId = QStringLiteral("branch-main");
        r.customerId = QStringLiteral("customer-1772874359123456-%1-1f2e3").arg(i / 4);
        r.petProfileId = QStringLiteral("linked-profile-1772874359123456-%1-77aa").arg(i / 2);
        r.staffId = QStringLiteral("staff-1772874359123456-12-9c0d");
        r.complaint = QStringLiteral("İştahsızlık ve halsizlik, iki gündür kusma şikâyeti ") + n;
        r.findings = QStringLiteral("Ateş 39,4 °C, hafif dehidrasyon, karın palpasyonunda hassasiyet.");
        r.diagnosis = QStringLiteral("Akut gastroenterit");
        r.treatment = QStringLiteral("Sıvı tedavisi, antiemetik; 3 gün diyet mama önerildi.");
        r.notes = i % 3 ? QString() : QStringLiteral("Sahibi kontrol için arayacak. Aşı kartı güncellendi.");
        r.createdByUserId = QStringLiteral("user-owner");
        r.createdByName = QStringLiteral("Dr. Ayşe Yılmaz");
        r.durationMinutes = 30;
        r.amount = 1250.75 + i % 100;
        r.discount = i % 7 ? 0.0 : 50.0;
        r.controlDate = LocalDateTime(2026, 3, 7 + i % 20, 10, 30);
        r.createdAt = LocalDateTime(2026, 3, 7, 9, 5, 59, 123, i % 1000);
        r.updatedAt = r.createdAt;
        r.tags = {QStringLiteral("kedi"), QStringLiteral("kontrol")};
        r.lines = {BenchLine{QStringLiteral("ticket-line-1772874359123456-%1-1").arg(i), QStringLiteral("Muayene"), 1,
                             750, TaxSpec(20, TaxPriceMode::inclusive, TaxTreatment::taxable)},
                   BenchLine{QStringLiteral("ticket-line-1772874359123456-%1-2").arg(i),
                             QStringLiteral("Antiemetik enjeksiyon"), 2, 250.375, kDefaultTaxSpec}};
    }
    return records;
}

constexpr int kRecords = 200'000;

const std::vector<BenchRecord> &records() {
    static const std::vector<BenchRecord> r = makeRecords(kRecords);
    return r;
}

std::size_t lastSize = 1 << 20;

std::string writeDocument(const std::vector<BenchRecord> &list, std::string buffer = {}) {
    // As the store does: the last document's buffer, with room for its size and a little more.
    JsonTextWriter w(std::move(buffer), lastSize + lastSize / 8);
    w.beginObject();
    w.key("veterinaryExaminations");
    w.beginArray();
    for (const BenchRecord &r : list) recordjson::writeRecord(w, r);
    w.endArray();
    w.endObject();
    lastSize = w.text().size();
    return w.take();
}

const std::string &documentText() {
    static const std::string text = [] {
        const std::string written = writeDocument(records());
        return paddedText(written.data(), written.size());  // as the database and mirror reads give it
    }();
    return text;
}

QString fallbackId(const char *prefix, std::int64_t sequence) {
    return QString::fromLatin1(prefix) + QString::number(sequence);
}

void BM_WriteDocument(benchmark::State &state) {
    std::size_t bytes = 0;
    std::string spare;
    for (auto _ : state) {
        std::string text = writeDocument(records(), std::move(spare));
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
        spare = std::move(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
    state.counters["document_MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_WriteDocument)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ReadDocument(benchmark::State &state) {
    const std::string &text = documentText();
    simdjson::dom::parser parser;
    for (auto _ : state) {
        std::int64_t sequence = 100;
        recordjson::ReadContext ctx(sequence, fallbackId, LocalDateTime(2026, 3, 7));
        simdjson::dom::element root = parser.parse(text).value();
        std::vector<std::shared_ptr<BenchRecord>> list;
        list.reserve(kRecords);
        simdjson::dom::array array = root["veterinaryExaminations"].get_array().value();
        for (auto element : array) {
            auto record = std::make_shared<BenchRecord>();
            recordjson::readRecord(*record, JsonValue(element), ctx);
            list.push_back(std::move(record));
        }
        benchmark::DoNotOptimize(list.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(text.size()) * state.iterations());
}
BENCHMARK(BM_ReadDocument)->Unit(benchmark::kMillisecond)->MinTime(5.0);

void BM_WholeSave(benchmark::State &state) {
    QTemporaryDir dir;
    platform::setFolderRootForTesting(dir.path());
    LocalDataService service;
    QCoro::waitFor(service.initialize());
    std::size_t bytes = 0;
    std::string spare;
    for (auto _ : state) {
        auto text = std::make_shared<std::string>(writeDocument(records(), std::move(spare)));
        bytes = text->size();
        QCoro::waitFor(service.saveState(text));
        spare = std::move(*text);
    }
    QCoro::waitFor(service.close());
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
}
BENCHMARK(BM_WholeSave)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char **argv) {
    platform::tuneMemoryAllocator();  // as the program does
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    documentText();  // the generated state is made before any timing
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
