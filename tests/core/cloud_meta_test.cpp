/*
 * Checks that cloud sync metadata survives the trip to JSON and back, and that the store keeps it
 * on disk through broken files, failed writes and overlapping saves. The JSON tests compare
 * written text exactly and feed the reader damaged input, to fix which faults are tolerated, which
 * throw and which give no value. The store tests share a fixture that points one store at a
 * temporary folder and replaces the machine's identity and the retry sleep with hooks. They call
 * load, save or identity settling and then read the files directly, so a result counts only once
 * it is on disk. Many expected values rest on the environment's fixed clock and random source.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <future>
#include <mutex>
#include <vector>

#include "core/cloud/cloud_local_meta.h"
#include "core/cloud/cloud_meta_store.h"
#include "core/persistence/kept_texts.h"
#include "core/platform/machine_identity.h"
#include "support/test_environment.h"

namespace {

// What the fixed random source of the test environment makes of 18 bytes.
const QString kRandomId = QStringLiteral("3t7e3t7e3t7e3t7e3t7e3t7e");
// Upper case on purpose: the id below is the one for the lower-cased text, so a derivation that
// skips the lower-casing misses it.
const QString kGuid = QStringLiteral("3F2504E0-4F89-11D3-9A0C-0305E82C3301");
const QString kGuidId = QStringLiteral("win-3831b2d59ada05ab2f41472176a50fba");

// A file that cannot be opened gives empty bytes, the same as an empty file. Tests that care
// whether the file exists must ask separately.
QByteArray fileBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the parent folders first, since QFile does not, and replaces earlier content. The bytes
// reach the disk when the file object closes at the end. A failed ASSERT leaves this helper only,
// so the calling test runs on.
void writeBytes(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// An answer of none is recorded as a failure but replaced by default metadata, so the caller never
// dereferences an empty optional. An exception from a broken document passes through to the test.
CloudLocalMeta parse(const QByteArray &json) {
    std::optional<CloudLocalMeta> meta = CloudLocalMeta::fromJson(std::string_view(json.constData(), json.size()));
    EXPECT_TRUE(meta.has_value());
    return meta.value_or(CloudLocalMeta());
}

// Gives each field that expectSameMeta compares a value of its own, so a lost or swapped field
// shows. The change mark, the records set aside and the unsent deletions stay empty; tests that
// need them add them.
CloudLocalMeta sampleMeta() {
    CloudLocalMeta meta;
    meta.deviceId = QStringLiteral("win-0123");
    meta.businessId = QStringLiteral("biz-1");
    meta.businessCode = QStringLiteral("K01");
    // The quotes must be escaped in JSON while the non-ASCII letters are written as they are.
    meta.businessName = QStringLiteral("Pati \"Şube\"");
    meta.cloudVersion = 7;
    meta.lastSyncedChecksum = QStringLiteral("abc");
    meta.lastSyncAt = LocalDateTime(2026, 3, 7, 9, 5, 59, 123, 456);
    meta.cachedAppUserId = QStringLiteral("user-1");
    meta.cachedEmail = QStringLiteral("a@b.c");
    meta.cachedRole = QStringLiteral("Yönetici");
    meta.cachedPermissions = {QStringLiteral("sales"), QStringLiteral("cash")};
    meta.cachedLinkedStaffId = QStringLiteral("staff-9");
    meta.bookingGuardEnabled = true;
    CloudRecordStates states;
    // Inserted against key order, so the sorted output expected later cannot come from insertion
    // order.
    states.insert(QStringLiteral("pets/p2"), CloudRecordMeta{2, QStringLiteral("c2"), true, {}});
    states.insert(QStringLiteral("customers/c1"), CloudRecordMeta{5, QStringLiteral("c1"), false, {}});
    meta.recordStates = std::make_shared<const CloudRecordStates>(std::move(states));
    return meta;
}

// Both record state pointers must be non-null, since the maps are compared by content and not by
// address. A new metadata field has to be added here before the round-trip tests notice its loss.
void expectSameMeta(const CloudLocalMeta &a, const CloudLocalMeta &b) {
    EXPECT_EQ(a.deviceId, b.deviceId);
    EXPECT_EQ(a.businessId, b.businessId);
    EXPECT_EQ(a.businessCode, b.businessCode);
    EXPECT_EQ(a.businessName, b.businessName);
    EXPECT_EQ(a.cloudVersion, b.cloudVersion);
    EXPECT_EQ(a.lastSyncedChecksum, b.lastSyncedChecksum);
    EXPECT_EQ(a.lastSyncAt, b.lastSyncAt);
    EXPECT_EQ(a.cachedAppUserId, b.cachedAppUserId);
    EXPECT_EQ(a.cachedEmail, b.cachedEmail);
    EXPECT_EQ(a.cachedRole, b.cachedRole);
    EXPECT_EQ(a.cachedPermissions, b.cachedPermissions);
    EXPECT_EQ(a.cachedLinkedStaffId, b.cachedLinkedStaffId);
    EXPECT_EQ(a.bookingGuardEnabled, b.bookingGuardEnabled);
    // After a read the two sides hold different map objects, so comparing the pointers themselves
    // would fail even for equal states.
    EXPECT_EQ(*a.recordStates, *b.recordStates);
}

}  // namespace

TEST(CloudLocalMetaJson, WritesEveryKeyInOrderWithStatesSortedAndReadsItBack) {
    const CloudLocalMeta meta = sampleMeta();
    const std::string json = meta.toJson();
    // The whole text is compared, so a renamed key, a changed order or extra white space fails
    // here, even if the reader would accept it.
    EXPECT_EQ(json,
              "{\"deviceId\":\"win-0123\",\"businessId\":\"biz-1\",\"businessCode\":\"K01\","
              "\"businessName\":\"Pati \\\"Şube\\\"\",\"cloudVersion\":7,\"lastSyncedChecksum\":\"abc\","
              "\"lastSyncAt\":\"2026-03-07T09:05:59.123456\",\"cachedAppUserId\":\"user-1\",\"cachedEmail\":\"a@b.c\","
              "\"cachedRole\":\"Yönetici\",\"cachedPermissions\":[\"sales\",\"cash\"],"
              "\"cachedLinkedStaffId\":\"staff-9\",\"bookingGuardEnabled\":true,\"recordStates\":{"
              "\"customers/c1\":{\"version\":5,\"checksum\":\"c1\",\"deleted\":false},"
              "\"pets/p2\":{\"version\":2,\"checksum\":\"c2\",\"deleted\":true}}}");
    const std::optional<CloudLocalMeta> back = CloudLocalMeta::fromJson(json);
    ASSERT_TRUE(back.has_value());
    expectSameMeta(*back, meta);

    // Unset fields keep their keys: the two optional ones, sync time and linked staff id, become
    // null, and the rest become an empty text, zero, false or an empty container.
    CloudLocalMeta empty;
    empty.deviceId = QStringLiteral("d");
    EXPECT_EQ(empty.toJson(),
              "{\"deviceId\":\"d\",\"businessId\":\"\",\"businessCode\":\"\",\"businessName\":\"\",\"cloudVersion\":0,"
              "\"lastSyncedChecksum\":\"\",\"lastSyncAt\":null,\"cachedAppUserId\":\"\",\"cachedEmail\":\"\","
              "\"cachedRole\":\"\",\"cachedPermissions\":[],\"cachedLinkedStaffId\":null,"
              "\"bookingGuardEnabled\":false,\"recordStates\":{}}");
}

TEST(CloudLocalMetaJson, ReadsTolerantlyWhereTheRulesAllow) {
    // Must live through the test, because the later documents without a device id draw one from
    // its fixed random source.
    TestEnvironment env;
    const CloudLocalMeta meta =
        parse(R"({"deviceId":12,"businessId":null,"cloudVersion":3.9,"lastSyncAt":"not a date",)"
              R"("cachedPermissions":["a","b","a",7],"cachedLinkedStaffId":null,"bookingGuardEnabled":"true",)"
              R"("recordStates":{"x/1":{"version":null,"deleted":1},"x/2":"broken","x/3":{"version":4,"version":5}}})");
    // A number is taken as its text here, while a null business id reads as empty.
    EXPECT_EQ(meta.deviceId, QStringLiteral("12"));
    EXPECT_EQ(meta.businessId, QString());
    // The fraction is cut off, not rounded: 3.9 gives 3.
    EXPECT_EQ(meta.cloudVersion, 3);
    EXPECT_FALSE(meta.lastSyncAt.has_value());
    // The second "a" is dropped, the number 7 becomes text, and the order of first appearance
    // stays.
    EXPECT_EQ(meta.cachedPermissions, QStringList({"a", "b", "7"}));
    EXPECT_FALSE(meta.cachedLinkedStaffId.has_value());
    // The text "true" is not the boolean, so the guard stays off.
    EXPECT_FALSE(meta.bookingGuardEnabled);
    ASSERT_EQ(meta.recordStates->size(), 3);
    // A null version counts as 0, and a deleted value of 1 is not true, so the record is not taken
    // as deleted.
    EXPECT_EQ(meta.recordStates->value("x/1"), (CloudRecordMeta{0, QString(), false, {}}));
    // An entry that is not an object keeps its key with a default state, which is why the size
    // above is 3 and not 2.
    EXPECT_EQ(meta.recordStates->value("x/2"), CloudRecordMeta());
    // When a key is repeated within an object, the later value wins.
    EXPECT_EQ(meta.recordStates->value("x/3").version, 5);

    // Missing or null device id: a new random one.
    EXPECT_EQ(parse("{}").deviceId, kRandomId);
    EXPECT_EQ(parse(R"({"deviceId":null})").deviceId, kRandomId);
    // A list in place of the states object reads as no states rather than as a broken document.
    EXPECT_EQ(parse(R"({"recordStates":[1,2]})").recordStates->size(), 0);
}

// The two outcomes must stay apart because the store acts on them differently: a document that
// throws is copied aside and replaced, while one that answers none is left as it is.
TEST(CloudLocalMetaJson, RefusesBrokenDocumentsAndAnswersNoneForOtherValues) {
    // Covers versions given as text or as a boolean, at the top and inside a state, then an
    // unclosed object, an empty text and a byte that is not valid UTF-8.
    for (const char *text : {R"({"cloudVersion":"5"})", R"({"cloudVersion":true})",
                             R"({"recordStates":{"a/1":{"version":"2"}}})", R"({"deviceId":"x")", "", "\xff"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(CloudLocalMeta::fromJson(text), std::runtime_error);
    }
    // All of these are valid JSON whose top value is not an object; even a list holding a proper
    // metadata object is not searched.
    for (const char *text : {"[]", "[{\"deviceId\":\"x\"}]", "\"text\"", "null", "42"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(CloudLocalMeta::fromJson(text).has_value());
    }
}

TEST(CloudLocalMetaJson, TwoHundredThousandStatesWriteAndReadFast) {
    CloudRecordStates states;
    // The largest product is 199999 * 7919 = 1583792081, which still fits a 32-bit int. It is
    // padded to 64 hex digits so each entry has a long checksum, and every 17th record is marked
    // deleted.
    for (int i = 0; i < 200000; ++i)
        states.insert(
            QStringLiteral("appointments/appt-%1").arg(i),
            CloudRecordMeta{i, QStringLiteral("%1").arg(i * 7919, 64, 16, QLatin1Char('0')), i % 17 == 0, {}});
    CloudLocalMeta meta;
    meta.deviceId = QStringLiteral("d");
    meta.recordStates = std::make_shared<const CloudRecordStates>(std::move(states));

    QElapsedTimer timer;
    timer.start();
    const std::string json = meta.toJson();
    // restart() returns the time so far and begins again from zero, so the read is measured
    // without the write.
    const qint64 writeMs = timer.restart();
    const std::optional<CloudLocalMeta> back = CloudLocalMeta::fromJson(json);
    const qint64 readMs = timer.elapsed();
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back->recordStates, *meta.recordStates);
    std::printf("[timing] cloud metadata with 200000 record states: %zu bytes, written in %lld ms, read in %lld ms\n",
                json.size(), static_cast<long long>(writeMs), static_cast<long long>(readMs));
    // Well under a second on an idle machine; the bound only catches a slide into quadratic work.
    EXPECT_LT(writeMs, 10000);
    EXPECT_LT(readMs, 10000);
}

// The change mark means something only beside the states it was saved with.
TEST(CloudLocalMetaJson, TheChangeMarkTravelsWithItsStatesOnly) {
    // The cases below carry no device id, so reading them draws on the environment's random
    // source.
    TestEnvironment env;
    CloudLocalMeta meta = sampleMeta();
    meta.changeMark = CloudChangeMark{QStringLiteral("d1g3st"), 42};
    const std::string json = meta.toJson();
    // The mark is written after the record states, as the last key of the document.
    EXPECT_TRUE(json.ends_with(R"("changeMark":{"context":"d1g3st","mark":42}})")) << json;
    EXPECT_EQ(parse(QByteArray::fromStdString(json)).changeMark, meta.changeMark);

    // The second case puts the mark before its states, so the reader may judge it only once the
    // whole object is read. A mark of 0 counts; a negative one does not.
    const struct {
        const char *text;
        bool kept;
    } cases[] = {
        {R"({"recordStates":{},"changeMark":{"context":"c","mark":0}})", true},
        {R"({"changeMark":{"context":"c","mark":3},"recordStates":{"x/1":{}}})", true},
        {R"({"changeMark":{"context":"c","mark":3}})", false},                      // no states beside it
        {R"({"recordStates":[],"changeMark":{"context":"c","mark":3}})", false},    // states unreadable
        {R"({"recordStates":{},"changeMark":{"context":"","mark":3}})", false},     // for nobody
        {R"({"recordStates":{},"changeMark":{"context":"c","mark":"3"}})", false},  // not a number
        {R"({"recordStates":{},"changeMark":{"context":"c","mark":-1}})", false},
        {R"({"recordStates":{},"changeMark":null})", false},
    };
    for (const auto &c : cases) EXPECT_EQ(parse(c.text).changeMark.has_value(), c.kept) << c.text;

    // States put in by anything but a run carry no mark.
    EXPECT_FALSE(meta.withRecordStates({}).changeMark.has_value());
}

// A state's own reading and the records set aside are written only where there are some, and read back; a broken
// entry is no entry (its record is sent again).
TEST(CloudLocalMetaJson, ReadingsAndRecordsSetAsideTravelWithTheStates) {
    TestEnvironment env;
    CloudLocalMeta meta = sampleMeta();
    // The sample has neither kind of entry, so its text must not contain either key.
    const std::string plain = meta.toJson();
    EXPECT_EQ(plain.find("\"read\""), std::string::npos) << plain;
    EXPECT_EQ(plain.find("setAside"), std::string::npos) << plain;

    // The metadata shares its states as a const map, so a change is made on a copy, which then
    // goes in under a new pointer.
    CloudRecordStates states = *meta.recordStates;
    states[QStringLiteral("customers/c1")].readChecksum = QStringLiteral("r1");
    meta.recordStates = std::make_shared<const CloudRecordStates>(states);
    meta.setAside.insert(QStringLiteral("veterinaryLabResults/l1"),
                         {QStringLiteral("s1"), QStringLiteral("Tahlil “Ç”")});
    const CloudLocalMeta back = parse(QByteArray::fromStdString(meta.toJson()));
    EXPECT_EQ(*back.recordStates, states);
    EXPECT_EQ(back.setAside, meta.setAside);
    // A state is held under its own checksum or its reading: c1 matches both "r1" and "c1". An
    // empty checksum does not match, and the deleted p2 does not match even its own "c2".
    EXPECT_TRUE(back.recordStates->value(QStringLiteral("customers/c1")).heldAs(QStringLiteral("r1")));
    EXPECT_TRUE(back.recordStates->value(QStringLiteral("customers/c1")).heldAs(QStringLiteral("c1")));
    EXPECT_FALSE(back.recordStates->value(QStringLiteral("customers/c1")).heldAs(QString()));
    EXPECT_FALSE(back.recordStates->value(QStringLiteral("pets/p2")).heldAs(QStringLiteral("c2")));  // deleted

    const CloudLocalMeta broken = parse(
        R"({"recordStates":{},"setAside":{"a/1":{"checksum":"s","name":"A"},"a/2":{"name":"B"},"a/3":[],"a/4":{"checksum":""}}})");
    // Only a/1 has a non-empty checksum: a/2 lacks one, a/3 is a list and a/4 has an empty one.
    EXPECT_EQ(broken.setAside.keys(), QStringList{QStringLiteral("a/1")});
}

// The deletions made here that the cloud still lacks are written only where there are some, in key order, and read
// back; a file of an earlier version has none, and an entry that is no record key is no deletion.
TEST(CloudLocalMetaJson, UnsentDeletionsTravelWithTheStates) {
    TestEnvironment env;
    CloudLocalMeta meta = sampleMeta();
    EXPECT_EQ(meta.toJson().find("unsentDeletions"), std::string::npos);
    EXPECT_TRUE(parse(QByteArray::fromStdString(meta.toJson())).unsentDeletions.isEmpty());

    // A QSet has no order of its own, so the writer has to sort; cashEntries must come out before
    // salesTickets although it is listed second.
    meta.unsentDeletions = {QStringLiteral("salesTickets/t1"), QStringLiteral("cashEntries/c1")};
    const std::string text = meta.toJson();
    EXPECT_NE(text.find(R"("unsentDeletions":["cashEntries/c1","salesTickets/t1"])"), std::string::npos) << text;
    const CloudLocalMeta back = parse(QByteArray::fromStdString(text));
    EXPECT_EQ(back.unsentDeletions, meta.unsentDeletions);
    EXPECT_EQ(*back.recordStates, *meta.recordStates);
    // Carried by every copy with other states.
    EXPECT_EQ(meta.withRecordStates({}).unsentDeletions, meta.unsentDeletions);

    const CloudLocalMeta broken =
        parse(R"({"recordStates":{},"unsentDeletions":["customers/c1",3,null,"nokey","/x","y/",{"a":"b/c"}]})");
    // A key needs text on both sides of a slash: "nokey" has no slash, "/x" and "y/" have an empty
    // side, and the number, null and object are not texts.
    EXPECT_EQ(broken.unsentDeletions, QSet<QString>{QStringLiteral("customers/c1")});
    // An object where the list belongs gives no deletions, even if its key looks like a record
    // key.
    EXPECT_TRUE(parse(R"({"recordStates":{},"unsentDeletions":{"customers/c1":true}})").unsentDeletions.isEmpty());
}

TEST(CloudLocalMetaJson, NewStatesReplaceTheOldAndStampTheSyncTime) {
    TestEnvironment env;
    const CloudLocalMeta before = sampleMeta();
    const CloudLocalMeta after = before.withRecordStates({});
    EXPECT_TRUE(after.recordStates->isEmpty());
    // The sync time comes from the environment's fixed clock, not from the sample's own
    // lastSyncAt, so the copy is stamped anew.
    EXPECT_EQ(after.lastSyncAt, LocalDateTime::fromEpochMicros(kFixedNowMicros));
    EXPECT_EQ(after.cloudVersion, before.cloudVersion);
    EXPECT_EQ(before.recordStates->size(), 2);  // the old object is untouched
    EXPECT_EQ(CloudLocalMeta::fresh().deviceId, kRandomId);
}

// Gives each test its own folder and a store whose machine gives no identity, so device ids come
// from files or the fixed random source until a test calls setMachine. Retry waits are recorded
// instead of slept, under a mutex because the store may sleep on a worker thread.
class CloudMetaStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        metaFile = QDir(env.dataFolder()).filePath("cloud_meta.json");
        identityFile = QDir(env.root()).filePath("support/VorlaVeterinaryIdentity/device_id.txt");
        store.setPaths(metaFile, identityFile);
        // Without this the real machine's id would win over the identity file and the stored id,
        // and results would differ from machine to machine.
        setMachine(QString(), QString(), QString());
        store.setSleepForTesting([this](int ms) {
            std::lock_guard lock(mutex);
            sleeps.push_back(ms);
        });
    }
    // The hooks belong to the process and not to the store, so they would reach later tests. An
    // empty function brings back the real source.
    void TearDown() override {
        platform::setMachineGuidForTesting({});
        platform::setComputerNameAndDomainForTesting({});
    }
    // The lambdas capture by value because they are called long after this function has returned.
    static void setMachine(QString guid, QString computer, QString domain) {
        platform::setMachineGuidForTesting([guid] { return guid; });
        platform::setComputerNameAndDomainForTesting([computer, domain] {
            return platform::ComputerIdentity{computer, domain};
        });
    }
    // The name the store uses for a metadata write: target path, process id and the save's number,
    // starting at 1. Tests put a folder at this path to make exactly that write fail, so the
    // pattern must match the store's.
    QString temporaryFile(int sequence) const {
        return QStringLiteral("%1.%2.%3.tmp").arg(metaFile).arg(QCoreApplication::applicationPid()).arg(sequence);
    }
    // Folders are listed too, so a blocking folder made by a test counts until it is removed.
    QStringList leftovers() const {
        return QDir(env.dataFolder()).entryList({"*.tmp"}, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    }
    // Returns a copy made under the lock, so the caller can compare it while the store may still
    // add waits.
    std::vector<int> takenSleeps() {
        std::lock_guard lock(mutex);
        return sleeps;
    }

    // Declared before the store, so it is built first and destroyed after it; the data folder
    // outlives the store that writes there.
    TestEnvironment env;
    CloudMetaStore store;
    QString metaFile;
    QString identityFile;
    std::mutex mutex;
    std::vector<int> sleeps;
};

TEST_F(CloudMetaStoreTest, MissingFileIsWrittenFromTheHeldMetadata) {
    const CloudLocalMeta current = sampleMeta();
    const CloudLocalMeta held = runTask(store.load(current));
    expectSameMeta(held, current);
    // Compared byte for byte with toJson, so the store may not add a line end or its own
    // formatting.
    EXPECT_EQ(fileBytes(metaFile).toStdString(), current.toJson());
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(CloudMetaStoreTest, FileHoldingAnArrayKeepsTheHeldMetadataAndIsNotRewritten) {
    writeBytes(metaFile, "[1,2]");
    CloudLocalMeta current = CloudLocalMeta::fresh();
    const CloudLocalMeta held = runTask(store.load(current));
    expectSameMeta(held, current);
    EXPECT_EQ(fileBytes(metaFile), QByteArray("[1,2]"));
    // The count covers every save the store starts, so zero shows that load did not even try to
    // write.
    EXPECT_EQ(store.writeSequence(), 0);

    // The identity step still saves when the machine id differs from the random one.
    setMachine(kGuid, QString(), QString());
    const CloudLocalMeta settled = runTask(store.stabilizeDeviceIdentity(held));
    EXPECT_EQ(settled.deviceId, kGuidId);
    // Here the list is written over at last: the load left it alone, but the save for the new id
    // replaces it with full metadata.
    EXPECT_EQ(parse(fileBytes(metaFile)).deviceId, kGuidId);
}

TEST_F(CloudMetaStoreTest, UnreadableFileIsKeptAsACopyAndReplacedByFreshMetadata) {
    // The version given as text is what breaks the document; everything else in it could be read.
    const QByteArray broken = R"({"deviceId":"old","businessId":"biz-1","cloudVersion":"12"})";
    writeBytes(metaFile, broken);
    CloudLocalMeta current = sampleMeta();
    const CloudLocalMeta held = runTask(store.load(current));
    // Neither the readable "old" id nor the metadata passed to load survives; the store starts
    // afresh with a random id and no business.
    EXPECT_EQ(held.deviceId, kRandomId);
    EXPECT_TRUE(held.businessId.isEmpty());
    EXPECT_TRUE(held.recordStates->isEmpty());
    expectSameMeta(parse(fileBytes(metaFile)), held);

    const QStringList copies = QDir(env.dataFolder()).entryList({"cloud_meta.json.unreadable-*"}, QDir::Files);
    // The stamp is the fixed clock's 2026-03-07 09:05:59 written as date and time digits.
    ASSERT_EQ(copies, QStringList({"cloud_meta.json.unreadable-20260307-090559"}));
    EXPECT_EQ(fileBytes(QDir(env.dataFolder()).filePath(copies.first())), broken);

    // A second broken file on the same second gets its own copy.
    writeBytes(metaFile, "{");
    runTask(store.load(current));
    // The clock stands still in the test, so the time stamp alone would give both copies the same
    // name and the first would be lost.
    EXPECT_EQ(QDir(env.dataFolder()).entryList({"cloud_meta.json.unreadable-*"}, QDir::Files).size(), 2);
}

TEST_F(CloudMetaStoreTest, AFileThatCannotBeReadNorCopiedIsNeverWrittenOver) {
    // A folder in the file's place cannot be opened, like a file the process has no right to read.
    ASSERT_TRUE(QDir().mkpath(metaFile));
    const CloudLocalMeta held = runTask(store.load(sampleMeta()));
    EXPECT_EQ(held.deviceId, kRandomId);
    // After the failed load the store holds back its writes. Both calls still finish without
    // throwing, so the caller carries on with the metadata in memory.
    runTask(store.save(held));
    runTask(store.stabilizeDeviceIdentity(held));
    EXPECT_TRUE(QFileInfo(metaFile).isDir());
    EXPECT_TRUE(leftovers().isEmpty());
    EXPECT_TRUE(QDir(env.dataFolder()).entryList({"cloud_meta.json.unreadable-*"}, QDir::AllEntries).isEmpty());
}

TEST_F(CloudMetaStoreTest, TheWrittenFileIsTheOwnersOnly) {
    runTask(store.load(sampleMeta()));
    // Qt also reports the current user's own rights, which are masked out here so that only the
    // owner, group and other bits are compared.
    EXPECT_EQ(QFileInfo(metaFile).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

#ifndef _WIN32
// The identity file names the device to the backend: the owner's only, also when an older version wrote it.
TEST_F(CloudMetaStoreTest, TheDeviceIdentityFileIsTheOwnersOnly) {
    namespace fs = std::filesystem;
    auto mode = [](const QString &path) { return fs::status(path.toStdString()).permissions() & fs::perms::all; };
    writeBytes(identityFile, "older-id");
    // Starts readable by all (0644), so the test sees the call narrow an existing file to 0600 and
    // its folder to 0700, while the id in it is kept.
    fs::permissions(identityFile.toStdString(),
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    runTask(store.stabilizeDeviceIdentity(CloudLocalMeta::fresh()));
    EXPECT_EQ(fileBytes(identityFile), QByteArray("older-id"));
    EXPECT_EQ(mode(identityFile), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(mode(QFileInfo(identityFile).absolutePath()), fs::perms::owner_all);
}
#endif

TEST_F(CloudMetaStoreTest, MissingDeviceIdIsRandomThenReplacedByTheMachineId) {
    writeBytes(metaFile, R"({"businessId":"biz-1"})");
    const CloudLocalMeta loaded = runTask(store.load(CloudLocalMeta::fresh()));
    EXPECT_EQ(loaded.deviceId, kRandomId);
    EXPECT_EQ(loaded.businessId, QStringLiteral("biz-1"));

    // Now three ids compete: the machine's, the one in the identity file and the random one just
    // loaded. The machine's must win and replace the other two on disk.
    setMachine(kGuid, QStringLiteral("PC"), QString());
    writeBytes(identityFile, "some-older-id");
    const CloudLocalMeta settled = runTask(store.stabilizeDeviceIdentity(loaded));
    EXPECT_EQ(settled.deviceId, kGuidId);
    EXPECT_EQ(settled.businessId, QStringLiteral("biz-1"));
    EXPECT_EQ(parse(fileBytes(metaFile)).deviceId, kGuidId);
    EXPECT_EQ(fileBytes(identityFile), kGuidId.toUtf8());

    // Same machine at the next start: nothing to save, the identity file is written again.
    QFile::remove(identityFile);
    // An unchanged count proves that no save took place; comparing file contents could not, since
    // a rewrite would give the same bytes.
    const std::int64_t saves = store.writeSequence();
    runTask(store.stabilizeDeviceIdentity(settled));
    EXPECT_EQ(store.writeSequence(), saves);
    EXPECT_EQ(fileBytes(identityFile), kGuidId.toUtf8());
}

TEST_F(CloudMetaStoreTest, WithoutAMachineIdTheIdentityFileThenTheStoredIdThenARandomOneIsUsed) {
    // The spaces and line end must be trimmed away, and the file is written back without them.
    writeBytes(identityFile, "  kept-id \r\n");
    CloudLocalMeta meta = CloudLocalMeta::fresh();
    meta.deviceId = QStringLiteral("stored-id");
    meta = runTask(store.stabilizeDeviceIdentity(meta));
    EXPECT_EQ(meta.deviceId, QStringLiteral("kept-id"));
    EXPECT_EQ(parse(fileBytes(metaFile)).deviceId, QStringLiteral("kept-id"));
    EXPECT_EQ(fileBytes(identityFile), QByteArray("kept-id"));

    // Each call writes the identity file again, so it has to go before the next source in line can
    // be reached.
    QFile::remove(identityFile);
    meta.deviceId = QStringLiteral(" stored-id ");
    EXPECT_EQ(runTask(store.stabilizeDeviceIdentity(meta)).deviceId, QStringLiteral("stored-id"));

    QFile::remove(identityFile);
    // An id of spaces only counts as missing, which leaves the random one as the last resort.
    meta.deviceId = QStringLiteral("  ");
    EXPECT_EQ(runTask(store.stabilizeDeviceIdentity(meta)).deviceId, kRandomId);
    EXPECT_EQ(fileBytes(identityFile), kRandomId.toUtf8());
}

TEST_F(CloudMetaStoreTest, QuickSavesEndWithTheSecondPayloadEvenWhenTheFirstWriteFails) {
    QDir().mkpath(temporaryFile(1));  // the first write cannot create its temporary file
    CloudLocalMeta first = sampleMeta();
    CloudLocalMeta second = sampleMeta();
    second.businessName = QStringLiteral("second");
    // QCoro tasks start running when called, so both saves have taken their number and payload
    // before either is waited for.
    auto firstSave = store.save(first);
    auto secondSave = store.save(second);
    first.businessName = QStringLiteral("changed after the call");  // does not reach the file
    // The failure belongs to the first save alone; the second still runs and its caller sees no
    // error.
    EXPECT_THROW(runTask(std::move(firstSave)), std::exception);
    runTask(std::move(secondSave));
    EXPECT_EQ(fileBytes(metaFile).toStdString(), second.toJson());
    // A failed save uses up its number too, so the second one writes to temporary file 2, which is
    // not blocked.
    EXPECT_EQ(store.writeSequence(), 2);
    EXPECT_FALSE(QFile::exists(temporaryFile(2)));

    // Without the failure, the later call still wins.
    QDir().rmdir(temporaryFile(1));
    // Save b is called last and must win, whatever the order in which the two writes would finish.
    auto a = store.save(first);
    auto b = store.save(sampleMeta());
    runTask(std::move(a));
    runTask(std::move(b));
    EXPECT_EQ(fileBytes(metaFile).toStdString(), sampleMeta().toJson());
}

// The record states a run keeps are written behind it: the file ends with the newest metadata of all saves, in
// their order, whether or not anyone waits; a failed background write is told once.
TEST_F(CloudMetaStoreTest, BackgroundSavesEndWithTheNewestAndTellAFailureOnce) {
    auto named = [](const char *name) {
        CloudLocalMeta meta = sampleMeta();
        meta.businessName = QString::fromLatin1(name);
        return meta;
    };
    QDir().mkpath(temporaryFile(1));  // the first write cannot create its temporary file
    store.saveInBackground(named("first"));
    // Waiting for the queue does not throw when a background write failed; takeBackgroundFailure
    // is the way to learn of it, and asking clears it.
    runTask(store.flushWrites());
    EXPECT_FALSE(QFile::exists(metaFile));
    EXPECT_TRUE(store.takeBackgroundFailure());
    EXPECT_FALSE(store.takeBackgroundFailure());
    // The number 1 is already used, so this folder blocks nothing more, but leftovers() would
    // count it in the cases below.
    QDir().rmdir(temporaryFile(1));

    struct Case {
        std::vector<std::pair<const char *, bool>> saves;  // name, awaited
        const char *last;
    };
    const std::vector<Case> cases = {
        {{{"a", false}, {"b", false}}, "b"},
        {{{"c", false}, {"d", true}}, "d"},
        {{{"e", true}, {"f", false}}, "f"},
        {{{"g", false}, {"h", true}, {"i", false}}, "i"},
    };
    for (const Case &c : cases) {
        // The awaited tasks are kept and finished only after all saves of the case are called.
        // Waiting at once would let each write end before the next began and hide a wrong order.
        std::vector<QCoro::Task<>> awaited;
        for (const auto &[name, wait] : c.saves) {
            if (wait)
                awaited.push_back(store.save(named(name)));
            else
                store.saveInBackground(named(name));
        }
        for (auto &task : awaited) runTask(std::move(task));
        runTask(store.flushWrites());
        EXPECT_EQ(parse(fileBytes(metaFile)).businessName, QString::fromLatin1(c.last)) << c.last;
        EXPECT_FALSE(store.takeBackgroundFailure()) << c.last;
        EXPECT_TRUE(leftovers().isEmpty()) << c.last;
    }
}

TEST_F(CloudMetaStoreTest, ABlockedRenameIsRetriedWithGrowingWaitsThenWrittenDirectly) {
    struct Case {
        // The number of renames refused in a row before one is let through, with the waits in
        // milliseconds expected for it. Each wait is 80 times the attempt's number: three failures
        // give 80, 160 and 240.
        int failures;
        std::vector<int> waits;
    };
    const std::vector<Case> cases = {
        {0, {}},
        {3, {80, 160, 240}},
        {6, {80, 160, 240, 320, 400, 480}},
        {100, {80, 160, 240, 320, 400, 480}},
    };
    // The target must exist from the start, because the hook reports a missing target as a
    // failure.
    writeBytes(metaFile, "{}");
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.failures);
        {
            std::lock_guard lock(mutex);
            sleeps.clear();
        }
        // Shared pointers, because the store keeps the hook beyond this round of the loop.
        auto renames = std::make_shared<std::atomic<int>>(0);
        auto targetMissing = std::make_shared<std::atomic<bool>>(false);
        store.setRenameForTesting(
            [renames, targetMissing, c](const QString &from, const QString &to) -> std::error_code {
                // The old file stays in place until the new one replaces it.
                if (!QFile::exists(to)) targetMissing->store(true);
                // fetch_add returns the count before this call: with 3 failures, calls 0, 1 and 2
                // are refused and the fourth renames.
                if (renames->fetch_add(1) < c.failures) return std::make_error_code(std::errc::permission_denied);
                std::error_code error;
                std::filesystem::rename(from.toStdString(), to.toStdString(), error);
                return error;
            });
        CloudLocalMeta meta = sampleMeta();
        // A new version each round makes the expected text differ from the file of the round
        // before, so a write that never happened cannot pass.
        meta.cloudVersion = ++round;
        runTask(store.save(meta));
        EXPECT_EQ(takenSleeps(), c.waits);
        // One more try than there were failures, up to six: 0 gives 1, 3 gives 4, and both 6 and
        // 100 give 6. After the sixth refusal and its wait the content is written straight into
        // the target.
        EXPECT_EQ(renames->load(), std::min(c.failures + 1, 6));
        EXPECT_FALSE(targetMissing->load());
        EXPECT_EQ(fileBytes(metaFile).toStdString(), meta.toJson());
        EXPECT_TRUE(leftovers().isEmpty());
    }
}

// The agreed texts live in a file of their own beside the metadata: written when they change (the metadata file is
// not touched), read back whole, and a text that is not what its checksum says is dropped.
TEST_F(CloudMetaStoreTest, AgreedTextsAreWrittenBesideTheMetadataAndReadBack) {
    // Loading first puts the metadata file on disk, so comparing its bytes before and after means
    // something.
    runTask(store.load(sampleMeta()));
    const QByteArray metaBefore = fileBytes(metaFile);
    // Pairs a text with its true checksum, as the reader demands; an entry where the two differ is
    // dropped on load.
    auto agreed = [](const std::string &text) {
        return CloudAgreedText{std::make_shared<const std::string>(text), recordChecksum(text)};
    };
    CloudAgreedTexts texts;
    texts.insert(QStringLiteral("customers/c1"), agreed(R"({"id":"c1","name":"Ayşe \"Hanım\"\n"})"));
    texts.insert(QStringLiteral("veterinaryHospitalizations/h1"), agreed(R"({"id":"h1","carePlan":"Serum"})"));
    store.saveAgreedTexts(texts);
    texts.remove(QStringLiteral("customers/c1"));  // the call took the texts as they were
    runTask(store.agreedTextsSaved());
    EXPECT_EQ(store.agreedFile(), QDir(env.dataFolder()).filePath("cloud_agreed.json"));
    EXPECT_EQ(fileBytes(metaFile), metaBefore);

    const CloudAgreedTexts read = runTask(store.loadAgreedTexts());
    ASSERT_EQ(read.size(), 2);
    const CloudAgreedText &customer = read.value(QStringLiteral("customers/c1"));
    EXPECT_EQ(*customer.text, R"({"id":"c1","name":"Ayşe \"Hanım\"\n"})");
    EXPECT_EQ(customer.checksum, recordChecksum(*customer.text));

    // A text changed on disk no longer matches its checksum.
    QByteArray bytes = fileBytes(store.agreedFile());
    // One letter is swapped within a value, so the file stays valid JSON and only the checksum can
    // reveal the change. Just that entry is lost; the other is still read.
    bytes.replace("Serum", "Serun");
    writeBytes(store.agreedFile(), bytes);
    EXPECT_EQ(runTask(store.loadAgreedTexts()).keys(), QStringList{QStringLiteral("customers/c1")});
    // A file that is no JSON at all gives no texts instead of an exception.
    writeBytes(store.agreedFile(), "{broken");
    EXPECT_TRUE(runTask(store.loadAgreedTexts()).isEmpty());
}

// A run waits for its agreed texts, never for the record states' write queued before them, which takes the
// business's size to encode and write.
TEST_F(CloudMetaStoreTest, AgreedTextsAreSavedWhileTheMetadataWriteIsStillGoing) {
    runTask(store.load(sampleMeta()));
    auto release = std::make_shared<std::promise<void>>();
    // A shared_future can be copied along with the lambda that captures it, which a plain future
    // cannot.
    std::shared_future<void> released = release->get_future().share();
    // The hook sees the renames of both files and holds back just the one onto the metadata file,
    // so the agreed texts pass at once.
    store.setRenameForTesting([released, held = metaFile](const QString &from, const QString &to) -> std::error_code {
        // The metadata write holds its worker until the test lets it go (bounded: were the agreed texts queued
        // behind it, the test would fail rather than hang).
        if (QFileInfo(to) == QFileInfo(held)) released.wait_for(std::chrono::seconds(20));
        std::error_code error;
        std::filesystem::rename(from.toStdString(), to.toStdString(), error);
        return error;
    });
    CloudLocalMeta meta = sampleMeta();
    // A version the loaded file does not have, so the later comparison can tell whether this write
    // has landed.
    meta.cloudVersion = 4242;
    store.saveInBackground(meta);
    CloudAgreedTexts texts;
    const std::string text = R"({"id":"c1","name":"Ayşe"})";
    texts.insert(QStringLiteral("customers/c1"),
                 CloudAgreedText{std::make_shared<const std::string>(text), recordChecksum(text)});
    store.saveAgreedTexts(texts);
    runTask(store.agreedTextsSaved());
    EXPECT_EQ(runTask(store.loadAgreedTexts()).keys(), QStringList{QStringLiteral("customers/c1")});
    EXPECT_NE(fileBytes(metaFile).toStdString(), meta.toJson()) << "the metadata write is still held";
    // Must come before the flush, which would otherwise wait until the hook's 20 seconds run out.
    release->set_value();
    runTask(store.flushWrites());
    EXPECT_EQ(fileBytes(metaFile).toStdString(), meta.toJson());
}

// A failed write is told to whoever waits for it; the next write of the newest texts mends the file.
TEST_F(CloudMetaStoreTest, AFailedAgreedTextWriteIsToldAndTheNextOneMendsIt) {
    runTask(store.load(sampleMeta()));
    // The agreed texts number their temporary files separately from the metadata, starting at 0,
    // so this folder blocks their first write.
    const QString blocked =
        QStringLiteral("%1.%2.0.tmp").arg(store.agreedFile()).arg(QCoreApplication::applicationPid());
    QDir().mkpath(blocked);
    const std::string text = R"({"id":"c1"})";
    CloudAgreedTexts texts;
    texts.insert(QStringLiteral("customers/c1"), {std::make_shared<const std::string>(text), recordChecksum(text)});
    store.saveAgreedTexts(texts);
    // Unlike flushWrites, waiting for the agreed texts throws the error of the failed write.
    EXPECT_THROW(runTask(store.agreedTextsSaved()), std::exception);
    QDir().rmdir(blocked);
    // The same texts are saved again unchanged, so the store must not skip them as already written
    // after a failure.
    store.saveAgreedTexts(texts);
    runTask(store.agreedTextsSaved());
    EXPECT_EQ(runTask(store.loadAgreedTexts()).size(), 1);
}

TEST(MachineDeviceId, FollowsTheGuidThenTheComputerNameRule) {
    EXPECT_EQ(CloudMetaStore::deviceIdFromMachineGuid(QStringLiteral("3f2504e0-4f89-11d3-9a0c-0305e82c3301")), kGuidId);
    EXPECT_EQ(CloudMetaStore::deviceIdFromMachineGuid(kGuid), kGuidId);  // lower-cased first
    // Prefix, domain, bar, computer name; trimmed and lower-cased without a locale ("İ" → "i").
    EXPECT_EQ(CloudMetaStore::deviceIdFromComputer(QStringLiteral(" WorkGroup "), QStringLiteral(" İSTANBUL-PC ")),
              QStringLiteral("win-eb0170b311ebfea09906d0476749e61e"));
    // The same computer without a domain gets another id, so the domain is part of what is hashed
    // and is not skipped when empty.
    EXPECT_EQ(CloudMetaStore::deviceIdFromComputer(QString(), QStringLiteral("istanbul-pc")),
              QStringLiteral("win-4b685071e74aca030e0fda171a0422e0"));
    // A blank computer name gives no id even with a domain, since the domain alone does not tell
    // machines apart.
    EXPECT_EQ(CloudMetaStore::deviceIdFromComputer(QStringLiteral("dom"), QStringLiteral("  ")), QString());

    // A GUID of white space counts as none, so the id must come from the computer and domain
    // names. ComputerIdentity takes the computer first, the reverse of deviceIdFromComputer, and
    // the result equals the padded spelling above.
    platform::setMachineGuidForTesting([] { return QStringLiteral(" \t"); });
    platform::setComputerNameAndDomainForTesting([] {
        return platform::ComputerIdentity{QStringLiteral("İSTANBUL-PC"), QStringLiteral("WORKGROUP")};
    });
    EXPECT_EQ(CloudMetaStore::machineDeviceId(), QStringLiteral("win-eb0170b311ebfea09906d0476749e61e"));
    // The computer names are still set, so this shows that a usable GUID goes before them.
    platform::setMachineGuidForTesting([] { return kGuid; });
    EXPECT_EQ(CloudMetaStore::machineDeviceId(), kGuidId);
    platform::setMachineGuidForTesting({});
    platform::setComputerNameAndDomainForTesting({});

    // The real source on this machine: stable from call to call, and of the machine-derived form.
    const QString real = CloudMetaStore::machineDeviceId();
    EXPECT_EQ(real, CloudMetaStore::machineDeviceId());
    // A machine that offers neither a GUID nor a computer name gives an empty id, which is
    // allowed; any other answer must have the prefix and 32 hex digits.
    if (!real.isEmpty()) {
        EXPECT_TRUE(QRegularExpression("^win-[0-9a-f]{32}$").match(real).hasMatch()) << real.toStdString();
    }
}
