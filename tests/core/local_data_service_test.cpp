#include "core/persistence/local_data_service.h"

#include <gtest/gtest.h>
#include <simdjson.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "core/platform/app_error.h"
#include "support/test_environment.h"

namespace {

void setRowOf(LocalDataService &service, const std::string &payload) {
    runTask(service.worker().execute(
        QStringLiteral("INSERT OR REPLACE INTO app_state (id, payload, updated_at) VALUES (1, ?1, '')"),
        {SqlValue(payload)}));
}

class LocalData : public ::testing::Test {
protected:
    void SetUp() override { runTask(service.initialize()); }

    QString path(const char *name) const { return env.dataFolder() + QLatin1Char('/') + QLatin1String(name); }
    void writeFile(const char *name, const std::string &text) const {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.data(), static_cast<qint64>(text.size()));
    }
    std::string readFile(const char *name) const {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string("<missing>");
    }
    void setRow(const std::string &payload) { setRowOf(service, payload); }
    void save(const std::string &text) { runTask(service.saveState(std::make_shared<const std::string>(text))); }
    std::vector<std::string> candidates() { return runTask(service.loadStateCandidates()); }

    TestEnvironment env;
    LocalDataService service;
};

struct CutShort : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace

TEST_F(LocalData, FirstRunCreatesTheFoldersAndAnEmptyDatabase) {
    EXPECT_TRUE(QDir(env.dataFolder() + QStringLiteral("/Backups")).exists());
    EXPECT_EQ(service.databasePath(), path("veterinary.db"));
    EXPECT_TRUE(candidates().empty());
    const auto version = runTask(service.worker().query(QStringLiteral("PRAGMA user_version")));
    EXPECT_EQ(std::get<std::int64_t>(version.front().front()), 1);
    const auto pageSize = runTask(service.worker().query(QStringLiteral("PRAGMA page_size")));
    EXPECT_EQ(std::get<std::int64_t>(pageSize.front().front()), 65536);
    const auto columns =
        runTask(service.worker().query(QStringLiteral("SELECT name FROM pragma_table_info('app_state')")));
    ASSERT_EQ(columns.size(), 3u);
    EXPECT_EQ(std::get<std::string>(columns[0][0]), "id");
    EXPECT_EQ(std::get<std::string>(columns[1][0]), "payload");
    EXPECT_EQ(std::get<std::string>(columns[2][0]), "updated_at");
}

TEST_F(LocalData, CandidatesAreTheRowThenADifferentMirror) {
    struct Case {
        const char *row;     // nullptr: no row
        const char *mirror;  // nullptr: no file
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"{\"a\":1}", "{\"a\":1}", {"{\"a\":1}"}},
        {"{\"a\":1}", nullptr, {"{\"a\":1}"}},
        {" \n\t", "{\"m\":1}", {"{\"m\":1}"}},
        {nullptr, "{\"m\":1}", {"{\"m\":1}"}},
        {"{\"a\":1}", "{\"a\":2}", {"{\"a\":1}", "{\"a\":2}"}},
        {"{\"a\":1}", "  ", {"{\"a\":1}"}},
        {nullptr, nullptr, {}},
    };
    for (const Case &c : cases) {
        runTask(service.worker().execute(QStringLiteral("DELETE FROM app_state")));
        QFile::remove(path("current_state.json"));
        if (c.row) setRow(c.row);
        if (c.mirror) writeFile("current_state.json", c.mirror);
        EXPECT_EQ(candidates(), c.expected) << (c.row ? c.row : "-") << " / " << (c.mirror ? c.mirror : "-");
    }
}

TEST_F(LocalData, SaveWritesRowAndMirrorAndReplacesALeftoverTemporaryFile) {
    writeFile("current_state.json.tmp", "{\"half\":");
    EXPECT_TRUE(candidates().empty());  // the leftover is nobody's candidate
    save("{\"v\":1}");
    EXPECT_EQ(candidates(), std::vector<std::string>{"{\"v\":1}"});
    EXPECT_EQ(readFile("current_state.json"), "{\"v\":1}");
    EXPECT_FALSE(QFile::exists(path("current_state.json.tmp")));
    const auto updated = runTask(service.worker().query(QStringLiteral("SELECT updated_at FROM app_state")));
    EXPECT_EQ(std::get<std::string>(updated.front().front()), "2026-03-07T09:05:59.123456");
}

TEST_F(LocalData, ASaveCutShortLeavesAStateThatLoads) {
    save("{\"v\":1}");
    using Stage = LocalDataService::SaveStage;
    struct Case {
        Stage stage;
        std::string row, mirror;
    };
    const Case cases[] = {
        {Stage::beforeCommit, "{\"v\":1}", "{\"v\":1}"},         // rolled back: nothing changed
        {Stage::afterCommit, "{\"v\":2}", "{\"v\":1}"},          // the row is new, the mirror old
        {Stage::duringTemporaryFile, "{\"v\":2}", "{\"v\":1}"},  // half a temporary file, mirror intact
        {Stage::beforeRename, "{\"v\":2}", "{\"v\":1}"},
    };
    for (const Case &c : cases) {
        save("{\"v\":1}");
        service.setFaultHookForTesting([&](Stage stage) {
            if (stage == c.stage) throw CutShort("cut");
        });
        EXPECT_THROW(save("{\"v\":2}"), CutShort);
        service.setFaultHookForTesting({});
        const auto found = candidates();
        ASSERT_FALSE(found.empty());
        EXPECT_EQ(found.front(), c.row) << static_cast<int>(c.stage);
        EXPECT_EQ(readFile("current_state.json"), c.mirror) << static_cast<int>(c.stage);
        // The next save writes both again.
        save("{\"v\":3}");
        EXPECT_EQ(candidates(), std::vector<std::string>{"{\"v\":3}"});
        EXPECT_FALSE(QFile::exists(path("current_state.json.tmp")));
    }
}

TEST_F(LocalData, ASaveUnlessStoredWritesOnlyWhatDiffers) {
    using Stage = LocalDataService::SaveStage;
    std::vector<Stage> stages;
    auto saveUnlessStored = [&](const std::string &text) {
        stages.clear();
        service.setFaultHookForTesting([&](Stage stage) { stages.push_back(stage); });
        runTask(service.saveState(std::make_shared<const std::string>(text), LocalDataService::Write::unlessStored));
        service.setFaultHookForTesting({});
    };
    const std::string big(3'000'000, 'x');  // longer than one piece of the comparison
    struct Case {
        const char *what;
        std::string row;
        const char *mirror;  // nullptr: no file
        std::string text;
        bool rowWritten, mirrorWritten;
    };
    const std::string doc = R"({"schemaVersion":24,"sequence":100,"settings":{}})";
    const std::string docAhead = R"({"schemaVersion":24,"sequence":1150,"settings":{}})";
    const Case cases[] = {
        {"row and mirror hold it", "{\"v\":1}", "{\"v\":1}", "{\"v\":1}", false, false},
        {"the sequence number moved on", doc, doc.c_str(), docAhead, false, false},
        {"the mirror is missing", "{\"v\":1}", nullptr, "{\"v\":1}", true, true},
        {"the mirror is older", doc, R"({"schemaVersion":24,"sequence":100,"settings":{"a":1}})", docAhead, true, true},
        {"the row differs", "{\"v\":0}", "{\"v\":1}", "{\"v\":1}", true, true},
        {"a large text the same", big, big.c_str(), big, false, false},
        {"a large text differing at its end", big, big.c_str(), big.substr(1) + "y", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        setRow(c.row);
        QFile::remove(path("current_state.json"));
        if (c.mirror) writeFile("current_state.json", c.mirror);
        writeFile("current_state.json.tmp", "{\"half\":");
        saveUnlessStored(c.text);
        const bool committed = std::find(stages.begin(), stages.end(), Stage::afterCommit) != stages.end();
        const bool mirrorWritten = std::find(stages.begin(), stages.end(), Stage::beforeRename) != stages.end();
        EXPECT_EQ(committed, c.rowWritten);
        EXPECT_EQ(mirrorWritten, c.mirrorWritten);
        // Row and mirror agree: the text, or the stored one when nothing but its number differed.
        const std::string stored = c.rowWritten ? c.text : c.row;
        EXPECT_EQ(candidates(), std::vector<std::string>{stored});
        EXPECT_EQ(readFile("current_state.json"), stored);
        EXPECT_FALSE(QFile::exists(path("current_state.json.tmp")));
    }
}

// The backup made from the row reads it again in pieces; the start of the document in memory stands
// for the row's start through its "sequence" number only when the two agree up to the number.
TEST_F(LocalData, ABackupFromTheRowTakesTheNumberOfTheDocumentInMemory) {
    const std::string big(9'000'000, 'x');  // more than two pieces
    const std::string row = R"({"schemaVersion":24,"sequence":100,"a":")" + big + "\"}";
    struct Case {
        const char *what;
        std::string documentStart;
        std::string payload;
    };
    const Case cases[] = {
        {"the number moved on", R"({"schemaVersion":24,"sequence":1150,"a":"xx)",
         R"({"schemaVersion":24,"sequence":1150,"a":")" + big + "\"}"},
        {"the same number", row.substr(0, 96), row},
        {"another start", R"({"schemaVersion":25,"sequence":1150,"a":"xx)", row},
        {"no start", "", row},
    };
    setRow(row);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Both passes over the payload see it whole.
        auto write = [](const LocalDataService::ByteSource &payload, const LocalDataService::ByteSink &sink) {
            std::string first;
            payload([&first](std::string_view piece) { first.append(piece); });
            sink(first);
            payload(sink);
        };
        const QString written =
            runTask(service.createAutomaticBackupFromRow(write, c.documentStart, 3, QStringLiteral("otomatik")));
        QFile file(written);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll().toStdString(), c.payload + c.payload);
    }
    runTask(service.worker().execute(QStringLiteral("DELETE FROM app_state")));
    auto write = [](const LocalDataService::ByteSource &payload, const LocalDataService::ByteSink &sink) {
        payload(sink);
    };
    EXPECT_THROW(runTask(service.createAutomaticBackupFromRow(write, row.substr(0, 96), 3, QStringLiteral("otomatik"))),
                 AppError);
}

namespace {

// A document in rows as the store hands it over: a row is unchanged since an earlier document when that
// one has the row's key with the same version.
struct VersionedRows final : StateRows {
    struct Row {
        std::int64_t key;
        std::string text;
        int version;
    };
    std::vector<Row> rows;

    std::size_t rowCount() const override { return rows.size(); }
    std::int64_t rowKey(std::size_t row) const override { return rows[row].key; }
    void appendRow(std::size_t row, std::string &out) const override { out += rows[row].text; }
    bool rowUnchangedSince(std::size_t row, const StateRows &earlier) const override {
        for (const Row &was : static_cast<const VersionedRows &>(earlier).rows)
            if (was.key == rows[row].key) return was.version == rows[row].version;
        return false;
    }
    std::string joined() const {
        std::string text;
        for (const Row &row : rows) text += row.text;
        return text;
    }
    // Row i made again: another text of about the same length.
    void change(std::size_t i, std::size_t length) {
        ++rows[i].version;
        rows[i].text = std::string(length, char('a' + rows[i].version % 26));
    }
};

// 24 rows of about 300 KB, as a large clinic's runs of records.
VersionedRows largeDocument() {
    VersionedRows document;
    for (int i = 0; i < 24; ++i)
        document.rows.push_back({std::int64_t(i) << 32, std::string(300'000 + i * 1000, 'a'), 0});
    return document;
}

}  // namespace

#ifdef __linux__
// A save must not journal and zero the replaced rows' pages besides writing the new ones (SQLite's secure
// delete does, which wrote the document four times per save). A save in rows writes the changed row and the
// mirror; a whole text (rare: a start that repaired what it read) also journals the old row whose pages it
// takes, so that the file keeps its size.
TEST_F(LocalData, ASaveWritesTheRowsThatChangedAndTheMirror) {
    auto bytesWritten = [] {
        QFile io(QStringLiteral("/proc/self/io"));
        if (!io.open(QIODevice::ReadOnly)) return -1.0;
        for (const QByteArray &line : io.readAll().split('\n'))
            if (line.startsWith("wchar:")) return line.mid(6).trimmed().toDouble();
        return -1.0;
    };
    if (bytesWritten() < 0) GTEST_SKIP() << "no /proc/self/io";
    const std::size_t size = 8'000'000;
    for (char fill : {'a', 'b', 'c'}) {
        const double before = bytesWritten();
        save(std::string(size, fill));
        if (fill != 'a') {
            EXPECT_LT(bytesWritten() - before, 3.2 * static_cast<double>(size)) << fill;
        }
    }
    VersionedRows document = largeDocument();
    runTask(service.saveState(std::make_shared<const VersionedRows>(document)));
    const double documentSize = double(document.joined().size());
    for (std::size_t row : {3u, 9u}) {
        document.change(row, 300'000);
        const double before = bytesWritten();
        runTask(service.saveState(std::make_shared<const VersionedRows>(document)));
        EXPECT_LT(bytesWritten() - before, 1.2 * documentSize) << row;
    }
}
#endif

TEST_F(LocalData, ASaveInRowsWritesOnlyWhatChangedAndTheFileKeepsTheDocumentsSize) {
    auto saveRows = [&](const VersionedRows &rows) {
        runTask(service.saveState(std::make_shared<const VersionedRows>(rows)));
    };
    auto changes = [&] {
        const auto rows = runTask(service.worker().query(QStringLiteral("SELECT total_changes()")));
        return std::get<std::int64_t>(rows.front().front());
    };
    auto keys = [&] {
        std::vector<std::int64_t> stored;
        for (const SqlRow &row :
             runTask(service.worker().query(QStringLiteral("SELECT id FROM app_state ORDER BY id"))))
            stored.push_back(std::get<std::int64_t>(row.front()));
        return stored;
    };
    auto fileSize = [&] { return double(QFileInfo(service.databasePath()).size()); };
    VersionedRows document = largeDocument();
    const double documentSize = double(document.joined().size());
    // A database of the earlier layout holds the document whole in row 1: the first save replaces it.
    setRow(document.joined());
    document.change(3, 301'000);
    saveRows(document);
    EXPECT_EQ(candidates(), std::vector<std::string>{document.joined()});
    EXPECT_EQ(readFile("current_state.json"), document.joined());
    std::vector<std::int64_t> expectedKeys;
    for (const auto &row : document.rows) expectedKeys.push_back(row.key);
    EXPECT_EQ(keys(), expectedKeys);
    // One row changed, one row written; rows the document no longer has go.
    for (int save = 0; save < 30; ++save) {
        document.change(std::size_t(save * 7) % document.rows.size(), 300'000 + std::size_t(save % 5) * 20'000);
        const std::int64_t before = changes();
        saveRows(document);
        EXPECT_EQ(changes() - before, 1) << save;
    }
    // Every row made again with the same text (as after a reload): nothing is written.
    for (auto &row : document.rows) ++row.version;
    const std::int64_t beforeReload = changes();
    saveRows(document);
    EXPECT_EQ(changes(), beforeReload);
    document.rows.pop_back();
    document.rows.back().version++;
    saveRows(document);
    EXPECT_EQ(candidates(), std::vector<std::string>{document.joined()});
    EXPECT_EQ(keys().size(), document.rows.size());
    // The pages freed by one save serve the next: the file stays near the document's size.
    EXPECT_LT(fileSize(), 1.3 * documentSize);
    // After a restart the last document written is not known: rows that hold their text stay.
    runTask(service.close());
    LocalDataService again;
    runTask(again.initialize());
    document.change(0, 300'000);
    const auto changesOf = [&again] {
        return std::get<std::int64_t>(
            runTask(again.worker().query(QStringLiteral("SELECT total_changes()"))).front().front());
    };
    const std::int64_t before = changesOf();
    runTask(again.saveState(std::make_shared<const VersionedRows>(document)));
    EXPECT_EQ(changesOf() - before, 1);
    EXPECT_EQ(*runTask(again.loadRowCandidate()), document.joined());
}

TEST_F(LocalData, ASaveInRowsCutShortLeavesAStateThatLoads) {
    using Stage = LocalDataService::SaveStage;
    auto saveRows = [&](const VersionedRows &rows) {
        runTask(service.saveState(std::make_shared<const VersionedRows>(rows)));
    };
    const struct {
        Stage stage;
        bool committed;
    } cases[] = {
        {Stage::beforeCommit, false},
        {Stage::afterCommit, true},
        {Stage::duringTemporaryFile, true},
        {Stage::beforeRename, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.stage));
        VersionedRows document;
        for (int i = 0; i < 4; ++i) document.rows.push_back({i, "{" + std::to_string(i) + "}", 0});
        saveRows(document);
        const std::string old = document.joined();
        document.change(2, 3);
        service.setFaultHookForTesting([&](Stage stage) {
            if (stage == c.stage) throw CutShort("cut");
        });
        EXPECT_THROW(saveRows(document), CutShort);
        service.setFaultHookForTesting({});
        const auto found = candidates();
        ASSERT_FALSE(found.empty());
        EXPECT_EQ(found.front(), c.committed ? document.joined() : old);
        EXPECT_EQ(readFile("current_state.json"), old);
        // The next save of the same document writes what the cut one left unwritten.
        saveRows(document);
        EXPECT_EQ(candidates(), std::vector<std::string>{document.joined()});
        EXPECT_FALSE(QFile::exists(path("current_state.json.tmp")));
    }
}

TEST(LocalDataClosed, SavingBeforeInitializeOrAfterCloseFailsAndWritesNothing) {
    TestEnvironment env;
    LocalDataService service;
    auto expectRefused = [&] {
        try {
            runTask(service.saveState(std::make_shared<const std::string>("{}")));
            ADD_FAILURE() << "saved";
        } catch (const AppError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Yerel veritabanı başlatılmadı."));
        }
    };
    expectRefused();
    EXPECT_FALSE(QFile::exists(env.dataFolder() + QStringLiteral("/current_state.json")));
    runTask(service.initialize());
    runTask(service.close());
    expectRefused();
    EXPECT_FALSE(QFile::exists(env.dataFolder() + QStringLiteral("/current_state.json")));
    EXPECT_TRUE(runTask(service.loadStateCandidates()).empty());
}

TEST_F(LocalData, AnUnreadableMirrorIsNoCandidateWhileTheRowLoads) {
    ASSERT_TRUE(QDir().mkpath(path("current_state.json")));  // a folder where the file should be
    EXPECT_THROW(candidates(), AppError);                    // nothing else to start from
    EXPECT_THROW(runTask(service.loadMirrorCandidate(nullptr)), AppError);
    setRow("{\"v\":1}");
    EXPECT_EQ(candidates(), std::vector<std::string>{"{\"v\":1}"});
    const auto row = std::make_shared<const std::string>("{\"v\":1}");
    EXPECT_EQ(runTask(service.loadMirrorCandidate(row)), nullptr);
}

TEST_F(LocalData, TheCandidatesOneAtATime) {
    auto text = [](const std::shared_ptr<std::string> &candidate) {
        return candidate ? *candidate : std::string("<none>");
    };
    EXPECT_EQ(text(runTask(service.loadRowCandidate())), "<none>");
    setRow(" \n");
    EXPECT_EQ(text(runTask(service.loadRowCandidate())), "<none>");
    setRow("{\"v\":1}");
    const auto row = runTask(service.loadRowCandidate());
    EXPECT_EQ(text(row), "{\"v\":1}");
    EXPECT_GE(row->capacity(), row->size() + simdjson::SIMDJSON_PADDING);  // read in place by the parser
    writeFile("current_state.json", "{\"v\":1}");
    EXPECT_EQ(text(runTask(service.loadMirrorCandidate(row))), "<none>");  // the same text is no second candidate
    writeFile("current_state.json", "{\"v\":2}");
    EXPECT_EQ(text(runTask(service.loadMirrorCandidate(row))), "{\"v\":2}");
    EXPECT_EQ(text(runTask(service.loadMirrorCandidate(nullptr))), "{\"v\":2}");
}

// The start-up's opening and read of the row run on the worker while the caller's thread makes the window:
// neither waits for that thread's event loop, and each answer is taken once.
TEST_F(LocalData, TheStartUpsRowIsReadWithoutWaitingForTheCallersThread) {
    setRow("{\"v\":1}");
    runTask(service.close());
    LocalDataService starting;
    starting.beginOpeningAndReadingRow();
    starting.beginOpeningAndReadingRow();  // queued once
    // No event loop turns until the worker has done both: a job queued after them finds the rows read.
    QFuture<bool> after = starting.worker().post([](SqliteConnection &c) { return c.isOpen(); });
    after.waitForFinished();
    EXPECT_TRUE(after.result());
    setRowOf(starting, "{\"v\":2}");  // the answer is the row as it was read at the start
    runTask(starting.initialize());
    const auto first = runTask(starting.loadRowCandidate());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(*first, "{\"v\":1}");
    const auto again = runTask(starting.loadRowCandidate());  // read anew
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(*again, "{\"v\":2}");
    runTask(starting.close());
}

// A database that does not open gives no row, and the read begun early is not taken later.
TEST(LocalDataClosed, AStartUpReadOfADatabaseThatDoesNotOpenGivesNoRow) {
    TestEnvironment env;
    QDir().mkpath(env.dataFolder() + QStringLiteral("/veterinary.db"));  // a folder where the database belongs
    LocalDataService service;
    service.beginOpeningAndReadingRow();
    EXPECT_THROW(runTask(service.initialize()), std::exception);
    EXPECT_EQ(runTask(service.loadRowCandidate()), nullptr);
}

#ifndef _WIN32
TEST_F(LocalData, TheDataFolderAndItsFilesAreTheOwnersOnly) {
    auto mode = [](const QString &p) {
        struct stat info {};
        EXPECT_EQ(::stat(QFile::encodeName(p).constData(), &info), 0) << p.toStdString();
        return info.st_mode & 0777;
    };
    // A folder and a temporary file left readable by an earlier version are tightened too.
    QFile::setPermissions(env.dataFolder(), QFile::Permissions::fromInt(0x7755));
    writeFile("current_state.json.tmp", "old");
    QFile::setPermissions(path("current_state.json.tmp"), QFile::Permissions::fromInt(0x6644));
    LocalDataService reopened;
    runTask(reopened.initialize());
    runTask(reopened.saveState(std::make_shared<const std::string>("{}")));
    const QString backup = runTask(reopened.createAutomaticBackup(std::make_shared<const std::string>("{}"), 3));

    EXPECT_EQ(mode(env.dataFolder()), 0700u);
    EXPECT_EQ(mode(reopened.backupDirectory()), 0700u);
    for (const QString &file : {reopened.databasePath(), reopened.mirrorFile(), backup})
        EXPECT_EQ(mode(file), 0600u) << file.toStdString();
    runTask(reopened.close());
}
#endif
