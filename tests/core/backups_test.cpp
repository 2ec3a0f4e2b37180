/*
 * Checks how a store's whole state is wrapped in a checksummed envelope, written to backup files,
 * listed, rotated, validated and restored. The fixture starts a store in a test environment, and
 * that start already leaves the daily backup of 2026-03-07 in the Backups folder, which several
 * tests read, remove or restore. Expected names and dates rest on a clock that stands at
 * 2026-03-07 09:05:59. A restore ends in one of three ways: an empty optional for success, a
 * returned message when the current data was kept, or an AppError, as for a file that does not
 * exist.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <functional>
#include <nlohmann/json.hpp>

#include "core/cloud/cloud_sync_engine.h"
#include "core/persistence/local_data_service.h"
#include "core/platform/app_error.h"
#include "core/platform/platform.h"
#include "core/records/customer.h"
#include "core/store/app_store.h"
#include "core/store/app_store_backups.h"
#include "startup_support.h"
#include "support/test_environment.h"

using namespace startup_test;

namespace {

// The answer for text that validation turns down with an empty result. kRollbackPrefix instead
// opens the answer when a step threw and the kept state was loaded again; what follows it varies
// with the cause, so the tests compare only the start of the message.
const QString kFormatRefusal = QStringLiteral("Yedek dosyasının biçim veya bütünlük kontrolü başarısız.");
const QString kRollbackPrefix = QStringLiteral("Yedek okunamadı; mevcut veriler korundu: ");

// Gives the digest in lowercase hex, the form validation compares with; the same digest in
// capitals is refused.
std::string sha256(const std::string &text) {
    return QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Sha256).toHex().toStdString();
}

// An envelope built by hand, for the cases the program never writes.
std::string handEnvelope(const nlohmann::ordered_json &payload, const nlohmann::ordered_json &checksum,
                         const char *format = "dorsa_salon_backup") {
    // Payload and checksum arrive as JSON values rather than strings, so a case can pass a number
    // or null and reach the type checks. The appVersion, createdAt and reason keys are left out;
    // the intact case below shows that validation does not need them.
    nlohmann::ordered_json e;
    e["format"] = format;
    e["backupVersion"] = 1;
    e["payload"] = payload;
    e["checksum"] = checksum;
    return e.dump();
}

// Changes one payload character and leaves the old checksum: "restored" becomes "xestored". The
// replacement is a plain letter, so the envelope still parses and only the checksum can give the
// change away. The marker has to stand in the envelope unescaped, so pass plain ASCII without
// quotes or backslashes.
std::string tamperedEnvelope(const char *marker) {
    std::string envelope = envelopeOf(markedState(marker));
    const std::size_t at = envelope.find(marker);
    envelope[at] = envelope[at] == 'x' ? 'y' : 'x';
    return envelope;
}

}  // namespace

class Backups : public ::testing::Test {
protected:
    // Runs the start to its end before each test body, which counts on the sample customers being
    // loaded: several tests edit customers.front().
    void SetUp() override { runTask(store.initialize()); }

    QString backups() const { return env.dataFolder() + QStringLiteral("/Backups"); }

    // Declared before the store, so it is built first and destroyed last; the store must not
    // outlive the environment that holds its files.
    TestEnvironment env;
    AppStore store;
};

TEST_F(Backups, EnvelopeCarriesTheStateWithItsChecksum) {
    // The ordered JSON type keeps the keys as they stand in the text; the default type would sort
    // them and the order check below would mean nothing.
    const auto envelope = nlohmann::ordered_json::parse(_createBackupEnvelope(store));
    std::vector<std::string> keys;
    for (const auto &item : envelope.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"format", "backupVersion", "appVersion", "createdAt", "reason",
                                              "checksum", "payload"}));
    EXPECT_EQ(envelope["format"], "dorsa_salon_backup");
    // Checked apart from the value, because the JSON library also counts 1.0 as equal to 1.
    EXPECT_TRUE(envelope["backupVersion"].is_number_integer());
    EXPECT_EQ(envelope["backupVersion"], 1);
    EXPECT_EQ(envelope["appVersion"], "0.19.4");
    EXPECT_EQ(envelope["createdAt"], "2026-03-07T09:05:59.123456");
    EXPECT_EQ(envelope["reason"], "manuel");
    // The payload is a JSON string holding the state document, not a nested object. The checksum
    // covers that string after unescaping, so the envelope's own escapes do not enter it.
    const std::string payload = envelope["payload"];
    EXPECT_EQ(payload, store._stateJson());
    EXPECT_EQ(envelope["checksum"], sha256(payload));
}

TEST_F(Backups, ValidationAcceptsOnlyAnIntactEnvelope) {
    const std::string state = markedState("Çağla");
    // The three answers of validation: the payload comes back, an empty optional comes back, or an
    // AppError is thrown. Restores turn the last two into different messages, so the difference
    // matters.
    enum Outcome { payload, none, fails };
    struct Case {
        const char *what;
        std::string text;
        Outcome outcome;
    };
    std::string upper = sha256(state);
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    // Where the format or a type is at fault, the checksum is still correct for the payload, so
    // the checksum cannot be the cause of the refusal. For example, the number 5 comes with the
    // digest of "5" and fails only because it is not a string.
    const Case cases[] = {
        {"intact", handEnvelope(state, sha256(state)), payload},
        {"not an object", "[1,2]", none},
        {"another format", handEnvelope(state, sha256(state), "other"), none},
        {"no format", R"({"payload":"{}","checksum":")" + sha256("{}") + "\"}", none},
        {"empty payload", handEnvelope("", sha256("")), none},
        {"no checksum", R"({"format":"dorsa_salon_backup","payload":"{}"})", none},
        {"checksum in capitals", handEnvelope(state, upper), none},
        {"payload changed", handEnvelope(markedState("Çağlb"), sha256(state)), none},
        {"a bare state document", state, none},
        {"not UTF-8 text", handEnvelope(state, sha256(state)) + "\xff", none},
        {"not JSON", "{\"format\":", fails},
        {"payload a number", handEnvelope(5, sha256("5")), fails},
        {"checksum null", handEnvelope(state, nullptr), fails},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.outcome == fails) {
            EXPECT_THROW(_validatedBackupPayload(c.text), AppError);
            continue;
        }
        const auto result = _validatedBackupPayload(c.text);
        EXPECT_EQ(result.has_value(), c.outcome == payload);
        if (result) {
            EXPECT_EQ(*result, state);
        }
    }
}

TEST_F(Backups, ListingTakesTheBackupFilesOfTheFolderNewestFirst) {
    const QString today = QStringLiteral("otomatik_yedek_2026-03-07.qzbackup");
    const QString safety = QStringLiteral("geri_yukleme_oncesi_yedek_2026-03-06_10-00-00.qzbackup");
    const QString manual = QStringLiteral("manuel_yedek_2026-03-01_10-00-00.qzbackup");
    writeBytes(backupFile(env, safety), "12345");
    writeBytes(backupFile(env, manual), "1");
    // The ages make the order today, safety, manual. Sorting by name could not give it in either
    // direction, since "geri" comes before "manuel" and "manuel" before "otomatik".
    ageFile(backupFile(env, safety), 2);
    ageFile(backupFile(env, manual), 24);
    // None of these four may be listed: another extension, the extension in capitals, a file in a
    // subfolder, and a folder whose name ends like a backup.
    writeBytes(backupFile(env, QStringLiteral("notes.txt")), "x");
    writeBytes(backupFile(env, QStringLiteral("upper.QZBACKUP")), "x");
    writeBytes(backupFile(env, QStringLiteral("sub/inner.qzbackup")), "x");
    QDir().mkpath(backupFile(env, QStringLiteral("folder.qzbackup")));

    const std::vector<BackupFileInfo> files = runTask(automaticBackups(store));
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0].fileName, today);
    EXPECT_EQ(files[1].fileName, safety);
    EXPECT_EQ(files[2].fileName, manual);
    EXPECT_EQ(files[1].path, backupFile(env, safety));
    EXPECT_EQ(files[1].sizeBytes, 5);
    EXPECT_GT(files[1].modifiedAt, files[2].modifiedAt);

    // A folder that is gone gives an empty list, not an error.
    QDir(backups()).removeRecursively();
    EXPECT_TRUE(runTask(automaticBackups(store)).empty());
}

TEST_F(Backups, RotationKeepsTheNewestFilesOfTheSamePrefixOnly) {
    // Removes the start's backup, so that today's file in the result can only come from the forced
    // backup below.
    QFile::remove(backupFile(env, QStringLiteral("otomatik_yedek_2026-03-07.qzbackup")));
    for (int day = 1; day <= 5; ++day) {
        const QString name = QStringLiteral("otomatik_yedek_2026-03-0%1.qzbackup").arg(day);
        writeBytes(backupFile(env, name), "old");
        // A lower day gets a greater age: day 1 gets 144 and day 5 gets 48, so file times agree
        // with the dates in the names.
        ageFile(backupFile(env, name), 24 * (7 - day));
    }
    for (int day = 1; day <= 2; ++day) {
        const QString name = QStringLiteral("manuel_yedek_2026-03-0%1_10-00-00.qzbackup").arg(day);
        writeBytes(backupFile(env, name), "manual");
        ageFile(backupFile(env, name), 24 * (7 - day));
    }
    writeBytes(backupFile(env, QStringLiteral("otomatik_yedek_eski.json")), "other");

    // Saving writes today's file first and then rotates. Three of the six automatic files stay,
    // the 7th, 5th and 4th; the manual files and the ".json" file with the same prefix are not
    // counted.
    runTask(updateBackupSettings(store, true, 3));
    EXPECT_EQ(fileNames(backups()), (QStringList{QStringLiteral("manuel_yedek_2026-03-01_10-00-00.qzbackup"),
                                                 QStringLiteral("manuel_yedek_2026-03-02_10-00-00.qzbackup"),
                                                 QStringLiteral("otomatik_yedek_2026-03-04.qzbackup"),
                                                 QStringLiteral("otomatik_yedek_2026-03-05.qzbackup"),
                                                 QStringLiteral("otomatik_yedek_2026-03-07.qzbackup"),
                                                 QStringLiteral("otomatik_yedek_eski.json")}));

    runTask(store._localDataService()._rotateBackups(0, QStringLiteral("otomatik")));  // keeps all
    // Keeps one manual file, the newer one of the 2nd.
    runTask(store._localDataService()._rotateBackups(1, QStringLiteral("manuel")));
    EXPECT_FALSE(QFile::exists(backupFile(env, QStringLiteral("manuel_yedek_2026-03-01_10-00-00.qzbackup"))));
    EXPECT_TRUE(QFile::exists(backupFile(env, QStringLiteral("otomatik_yedek_2026-03-04.qzbackup"))));
}

TEST_F(Backups, TheDailyBackupIsMadeOncePerDayAndTheSettingsForceIt) {
    const QString today = backupFile(env, QStringLiteral("otomatik_yedek_2026-03-07.qzbackup"));
    const std::string startBackup = readBytes(today);
    store.customers.front()->name = QStringLiteral("later");
    store.notifyViews(StoreChange::record(Collection::customers, store.customers.front()->id));
    runTask(_runAutomaticBackupIfDue(store));  // already made today
    EXPECT_EQ(readBytes(today), startBackup);

    // Saving the settings with the switch on replaces today's file with the later state.
    runTask(updateBackupSettings(store, true, 1));
    // The requested 1 was raised to 3; further down, 99 is lowered to 30.
    EXPECT_EQ(store.automaticBackupRetention, 3);
    EXPECT_EQ(fileNames(backups()), QStringList{QStringLiteral("otomatik_yedek_2026-03-07.qzbackup")});
    const auto payload = _validatedBackupPayload(readBytes(today));
    ASSERT_TRUE(payload);
    EXPECT_NE(payload->find("\"later\""), std::string::npos);
    EXPECT_EQ(storedRow(store), store._stateJson());  // the backup's date was saved at once

    // Only about nine hours before the test's clock, but on the day before: a backup is due by
    // calendar day, not after 24 hours.
    store.lastAutomaticBackupAt = LocalDateTime(2026, 3, 6, 23, 59);
    QFile::remove(today);
    runTask(_runAutomaticBackupIfDue(store));
    EXPECT_TRUE(QFile::exists(today));
    EXPECT_EQ(store.lastAutomaticBackupAt, LocalDateTime::now());
    EXPECT_EQ(store.lastBackupPath, today);

    // Switched off: nothing, not even forced.
    QFile::remove(today);
    runTask(updateBackupSettings(store, false, 99));
    EXPECT_EQ(store.automaticBackupRetention, 30);
    runTask(_runAutomaticBackupIfDue(store, true));
    EXPECT_TRUE(fileNames(backups()).isEmpty());
}

// The daily backup escapes the state a few megabytes at a time: escapes cut by a piece's end
// must come out whole.
TEST_F(Backups, ALargeStateIsEscapedWholeAcrossThePiecesOfTheBackup) {
    QString note;
    // A round is 7 UTF-16 units long at first and 12 once the counter has six digits. The changing
    // length shifts where the escapes fall, so piece ends meet them at different places. The state
    // is JSON inside a JSON string, so these characters are escaped twice.
    for (int i = 0; note.size() < 9'000'000; ++i) note += QStringLiteral("\"ş\\\n\t%1\x01").arg(i);
    store.customers.front()->name = note;
    runTask(_runAutomaticBackupIfDue(store, true));
    const auto payload = _validatedBackupPayload(readBytes(store.lastBackupPath));
    ASSERT_TRUE(payload);
    EXPECT_EQ(*payload, store._stateJson());
}

TEST_F(Backups, ARestoreReplacesTheStateKeepsASafetyBackupAndSignsOut) {
    store.signedIn = true;
    store.currentUserId = QStringLiteral("user-owner");
    const std::string before = store._stateJson();

    EXPECT_EQ(runTask(restoreBackupText(store, envelopeOf(markedState("restored")))), std::nullopt);
    EXPECT_EQ(loadedMarker(store), QStringLiteral("restored"));
    EXPECT_FALSE(store.signedIn);
    EXPECT_TRUE(store.currentUserId.isEmpty());
    // The sync engine's known keys must follow the restored state: the marker customer is in, and
    // the replaced sample customer is out.
    EXPECT_TRUE(store.cloudEngine().knownKeys().contains(QStringLiteral("customers/customer-marker")));
    EXPECT_FALSE(store.cloudEngine().knownKeys().contains(QStringLiteral("customers/customer-ayse")));
    EXPECT_EQ(storedRow(store), store._stateJson());
    const QString safety = backupFile(env, QStringLiteral("geri_yukleme_oncesi_yedek_2026-03-07_09-05-59.qzbackup"));
    // The safety backup holds the state from before the restore, so a restore can itself be
    // undone.
    EXPECT_EQ(_validatedBackupPayload(readBytes(safety)), before);
    EXPECT_TRUE(store.saveTimerActive());  // notified after loading ended

    // A ".json" file holding an envelope restores like a ".qzbackup" file; a cancelled pick changes nothing.
    const QString json = env.root() + QStringLiteral("/yedek.json");
    writeBytes(json, envelopeOf(markedState("from json")));
    EXPECT_EQ(runTask(restoreBackupFromPicker(store, json)), std::nullopt);
    EXPECT_EQ(loadedMarker(store), QStringLiteral("from json"));
    const std::string picked = store._stateJson();
    EXPECT_EQ(runTask(restoreBackupFromPicker(store, std::nullopt)), std::nullopt);
    EXPECT_EQ(store._stateJson(), picked);

    EXPECT_EQ(
        runTask(restoreAutomaticBackup(store, backupFile(env, QStringLiteral("otomatik_yedek_2026-03-07.qzbackup")))),
        std::nullopt);
    // Today's file was written at the start, before any restore, so it brings the sample back.
    EXPECT_EQ(store.customers.size(), 3u);  // the sample of the start
    EXPECT_THROW(runTask(restoreAutomaticBackup(store, backupFile(env, QStringLiteral("missing.qzbackup")))), AppError);
}

TEST_F(Backups, ARestoreThatFailsKeepsTheCurrentData) {
    struct Case {
        const char *what;
        std::string text;
        QString expected;  // exact, or the start of the message
        bool rolledBack;   // a rollback reloads the kept state, which signs out
        // Does nothing by default, so the loop can call it for every case.
        std::function<void()> setUp = [] {};
    };
    const Case cases[] = {
        {"payload changed by one character", tamperedEnvelope("restored"), kFormatRefusal, false},
        {"a bare state document", markedState("restored"), kFormatRefusal, false},
        {"not JSON", "{\"format\":\"dorsa_salon_backup\",",
         kRollbackPrefix + QStringLiteral("Yedek dosyası JSON değil"), true},
        {"payload not a text", handEnvelope(7, sha256("7")), kRollbackPrefix, true},
        {"state that does not load",
         handEnvelope(R"({"customers":[{"preferredStaffId":5}]})", sha256(R"({"customers":[{"preferredStaffId":5}]})")),
         kRollbackPrefix, true},
        {"safety backup cannot be written", envelopeOf(markedState("restored")), kRollbackPrefix, true,
         [this] {
             // This is not undone, and the Backups folder stays blocked from here on, so the case
             // has to remain the last one.
             QDir(backups()).removeRecursively();
             writeBytes(backups(), "a file where the folder belongs");
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.setUp();
        // Signs in again for each case, because a rollback in the case before has signed the user
        // out.
        store.signedIn = true;
        store.currentUserId = QStringLiteral("user-owner");
        const auto before = store._localCloudRecords();
        const std::optional<QString> answer = runTask(restoreBackupText(store, c.text));
        ASSERT_TRUE(answer.has_value());
        EXPECT_TRUE(answer->startsWith(c.expected)) << answer->toStdString();
        EXPECT_EQ(store._localCloudRecords(), before);
        EXPECT_EQ(store.signedIn, !c.rolledBack);
        if (c.rolledBack) {
            EXPECT_TRUE(store.saveTimerActive());  // loading ended
        }
    }
}

TEST_F(Backups, AFileThatIsNotUtf8TextAnswersTheFormatMessage) {
    // The bad bytes sit inside an otherwise well-formed JSON text. Malformed JSON gets the
    // rollback message in the test above, while bad encoding gets the plain refusal, through both
    // ways of reading a file.
    const std::string bad = "{\"format\":\"dorsa_salon_backup\",\"payload\":\"\xff\xfe\"}";
    const QString automatic = backupFile(env, QStringLiteral("otomatik_yedek_2026-03-01.qzbackup"));
    const QString picked = env.root() + QStringLiteral("/bozuk.qzbackup");
    writeBytes(automatic, bad);
    writeBytes(picked, bad);
    const std::string before = store._stateJson();
    EXPECT_EQ(runTask(restoreAutomaticBackup(store, automatic)), kFormatRefusal);
    EXPECT_EQ(runTask(restoreBackupFromPicker(store, picked)), kFormatRefusal);
    EXPECT_EQ(store._stateJson(), before);
}

TEST_F(Backups, AManualBackupIsWrittenWhereTheDialogPointed) {
    store.customers.front()->name = QStringLiteral("pending");
    store.notifyListeners();
    // The test does not create the "elsewhere" folder; writing the backup has to do so.
    const QString chosen = env.root() + QStringLiteral("/elsewhere/benim.qzbackup");

    EXPECT_EQ(runTask(createManualBackup(store, ManualBackupTarget::chosen(chosen))), chosen);
    EXPECT_EQ(store.lastBackupPath, chosen);
    const auto envelope = nlohmann::ordered_json::parse(readBytes(chosen));
    EXPECT_EQ(envelope["reason"], "manuel");
    EXPECT_NE(storedRow(store).find("\"pending\""), std::string::npos);  // saved before the backup

    // A cancelled dialog answers an empty path and leaves lastBackupPath alone, while a dialog
    // that failed still writes a backup, to the downloads folder.
    EXPECT_EQ(runTask(createManualBackup(store, ManualBackupTarget::cancelled())), QString());
    EXPECT_EQ(store.lastBackupPath, chosen);

    const QString fallback = platform::downloadsDirectory() +
                             QStringLiteral("/VorlaDizarovivYedekleri/dorsa_salon_yedek_2026-03-07_09-05-59.qzbackup");
    EXPECT_EQ(LocalDataService::manualBackupFileName(LocalDateTime::now()),
              QStringLiteral("dorsa_salon_yedek_2026-03-07_09-05-59.qzbackup"));
    EXPECT_EQ(runTask(createManualBackup(store, ManualBackupTarget::dialogFailed())), fallback);
    EXPECT_TRUE(_validatedBackupPayload(readBytes(fallback)).has_value());

    // A folder where the file should go: the error goes to the caller.
    const QString folder = env.root() + QStringLiteral("/klasor");
    QDir().mkpath(folder);
    EXPECT_THROW(runTask(createManualBackup(store, ManualBackupTarget::chosen(folder))), AppError);
    // The failed write has not replaced the path of the last good backup.
    EXPECT_EQ(store.lastBackupPath, fallback);
}
