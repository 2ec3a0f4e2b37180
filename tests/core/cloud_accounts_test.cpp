/*
 * Checks how cloud accounts are connected, created and registered, from the metadata sent at
 * sign-up to the state left in the local AppStore, and also how cloud users, announcements,
 * release getters and error wording behave. The account operations run to their end through
 * runTask and answer with a text, so refusals are compared word for word. The refusal cases use a
 * store with empty or merely plausible settings and expect the answer before any state moves. The
 * last case performs real sign-ups against a small loopback HTTP server that records each complete
 * request. Wherever a store is used, a TestEnvironment is declared before it and so outlives it.
 */
#include "core/account/cloud_accounts.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <nlohmann/json.hpp>

#include "core/account/cloud_user_logins.h"
#include "core/cloud/cloud_sync_engine.h"
#include "core/cloud/cloud_sync_service.h"
#include "core/cloud/supabase_client.h"
#include "core/records/business.h"
#include "core/records/customer.h"
#include "core/rules/permissions.h"
#include "core/store/app_store.h"
#include "core/store/app_store_announcements.h"
#include "core/store/app_store_users.h"
#include "support/test_environment.h"

namespace {

// Settings that count as configured; nothing here reaches the address.
CloudConfig configured() { return CloudConfig{QStringLiteral("http://127.0.0.1:9"), QStringLiteral("key"), {}, {}}; }

// The parameter type is deduced, so the pointer holds the exception with its concrete type. A
// fixed std::exception parameter would slice off the status, code and message that the wording is
// chosen by.
std::exception_ptr errorOf(auto exception) { return std::make_exception_ptr(exception); }

// A backend whose sign-up always answers as one with e-mail confirmation on: the user without a session.
class ConfirmingBackend {
public:
    // The handlers capture this, so the object must stay where it is; the QTcpServer member
    // already makes the class impossible to copy or move. The server lives on the test's thread
    // and answers only while that thread's event loop turns.
    ConfirmingBackend() {
        // No port is given, so the system picks a free one and config() reads it back. Test runs
        // side by side therefore do not collide.
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            // One newConnection signal may stand for several waiting connections, so the queue is
            // emptied until it returns null.
            while (QTcpSocket *socket = server_.nextPendingConnection())
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
        });
    }
    // Needs the listening port, which exists once the constructor has run; a store can therefore
    // be built from it straight away.
    CloudConfig config() const {
        return CloudConfig{
            QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()), QStringLiteral("key"), {}, {}};
    }
    // Paths and bodies are filled together, one entry for each complete request, so the same index
    // in both lists belongs to the same request.
    QStringList paths;
    QList<QByteArray> bodies;

private:
    // Runs for every readyRead, and TCP may deliver a request in pieces. The bytes are gathered
    // per socket, and the method returns without answering until both the headers and the
    // announced body are there.
    void read(QTcpSocket *socket) {
        QByteArray &buffer = buffers_[socket];
        buffer += socket->readAll();
        // The blank line ends the headers. Until it has arrived the length of the body is unknown,
        // so the bytes stay in the buffer for the next call.
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) return;
        // Header names are case-insensitive, so the search runs on a lower-cased copy. The buffer
        // itself keeps its case for the path and the body.
        const QByteArray head = buffer.left(end).toLower();
        const qsizetype at = head.indexOf("content-length:");
        // 15 is the length of "content-length:". For "content-length: 120" the slice is " 120",
        // which trims to 120. A request without the header counts as having no body.
        const int length = at < 0 ? 0 : head.mid(at + 15, head.indexOf("\r\n", at) - at - 15).trimmed().toInt();
        // The 4 covers the blank line's "\r\n\r\n". With 200 bytes of headers and a length of 50,
        // the request is complete at 254 bytes.
        if (buffer.size() < end + 4 + length) return;
        // Takes the text between the first two spaces. In "POST /auth/v1/signup HTTP/1.1" the
        // first space is at 4, so searching from 5 finds the one after the path. A query string
        // stays part of the path.
        paths << QString::fromUtf8(buffer.left(buffer.indexOf(' ', 5)).mid(buffer.indexOf(' ') + 1));
        bodies << buffer.mid(end + 4, length);
        // Must come after the path and body are copied out, because buffer refers to the entry
        // removed here.
        buffers_.remove(socket);
        // The user object stands at the top level with no access token beside it, which is what
        // makes the sign-up one without a session.
        const QByteArray body = R"({"id":"u-1","email":"x@y.z","user_metadata":{}})";
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\n\r\n" + body);
        // Closes after the pending bytes are written, so the answer still goes out whole.
        socket->disconnectFromHost();
    }
    QTcpServer server_;
    // Unfinished requests by connection, so that two sockets sending at once do not mix their
    // bytes.
    QHash<QTcpSocket *, QByteArray> buffers_;
};

}  // namespace

TEST(CloudAccounts, SignUpMetadataKeepsItsKeyOrderAndAlwaysNamesTheVeterinarySector) {
    const std::string text =
        CloudSyncService::signUpMetadata(QStringLiteral("  Pati Klinik "), QStringLiteral("  "),
                                         QStringLiteral(" Ayse.K@Example.com "), QStringLiteral(" 0555 "), QString());
    // ordered_json keeps the keys as they stand in the text. Plain nlohmann::json sorts them by
    // name, and the order check below would then say nothing about the order sent.
    const auto metadata = nlohmann::ordered_json::parse(text);
    std::vector<std::string> keys;
    for (const auto &[key, value] : metadata.items()) keys.push_back(key);
    EXPECT_EQ(keys,
              (std::vector<std::string>{"vorla_self_registration", "registration_product_code", "business_name",
                                        "owner_name", "phone", "city", "customer_profile_sector", "display_name"}));
    // The flag is the text "true", not a JSON boolean; the two do not compare equal.
    EXPECT_EQ(metadata["vorla_self_registration"], "true");
    EXPECT_EQ(metadata["business_name"], "Pati Klinik");
    // A blank owner name gives the e-mail's lower-cased local part.
    EXPECT_EQ(metadata["owner_name"], "ayse.k");
    EXPECT_EQ(metadata["display_name"], "ayse.k");
    EXPECT_EQ(metadata["phone"], "0555");
    // A null city still gives its key, with an empty text as the value.
    EXPECT_EQ(metadata["city"], "");
    EXPECT_EQ(metadata["customer_profile_sector"], "veterinary");
    EXPECT_EQ(CloudSyncService::ownerDisplayName(QStringLiteral(" Ayşe Kaya "), QStringLiteral("x@y.z")),
              QStringLiteral("Ayşe Kaya"));
}

TEST(CloudAccounts, AnnouncementsAreReadWithTheirFallbacks) {
    TestEnvironment env;
    // Of the seven entries three survive: a1, a2 and the numeric 7. An empty id, a missing id, a
    // bare string and null are each skipped without spoiling the rest of the list.
    const auto list = CloudSyncService::decodeAnnouncements(R"([
        {"id":"a1","message":"Bakım","published_at":"not a time"},
        {"id":"a2","title":"Yeni","severity":"warning","show_on_login":true,"published_at":"2026-03-01T08:30:00"},
        {"id":"","title":"İdsiz"},
        {"title":"Yine idsiz"},
        {"id":7,"show_on_login":"true"},
        "metin", null
    ])");
    // An assertion rather than an expectation, since the lines below index into the list.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].id, QStringLiteral("a1"));
    EXPECT_EQ(list[0].title, QStringLiteral("Duyuru"));
    EXPECT_EQ(list[0].severity, QStringLiteral("info"));
    EXPECT_FALSE(list[0].showOnLogin);
    // An unreadable time is the time of reading (the test clock).
    EXPECT_EQ(list[0].publishedAt, LocalDateTime::now());
    EXPECT_EQ(list[1].severity, QStringLiteral("warning"));
    EXPECT_TRUE(list[1].showOnLogin);
    EXPECT_EQ(list[1].publishedAt, *LocalDateTime::parse(QStringLiteral("2026-03-01T08:30:00")));
    // A numeric id is accepted and turned into text.
    EXPECT_EQ(list[2].id, QStringLiteral("7"));
    EXPECT_FALSE(list[2].showOnLogin);  // only the boolean true counts
    // Valid JSON that is not an array gives an empty list, even when the object looks like a
    // single announcement.
    EXPECT_TRUE(CloudSyncService::decodeAnnouncements(R"({"id":"a"})").empty());
    EXPECT_TRUE(CloudSyncService::decodeAnnouncements("null").empty());
}

TEST(CloudAccounts, AccountOperationsRefuseBeforeAnythingChanges) {
    TestEnvironment env;
    AppStore unconfigured(CloudConfig{});
    const QString missing = QStringLiteral("Bulut bağlantı bilgileri uygulamaya eklenmemiş.");
    EXPECT_EQ(runTask(connectCloudAccount(unconfigured, QStringLiteral("a@b.c"), QStringLiteral("12345678"))), missing);
    EXPECT_EQ(runTask(createCloudAccount(unconfigured, QStringLiteral("Klinik"), QStringLiteral("a@b.c"),
                                         QStringLiteral("12345678"))),
              missing);
    // The password reset words missing settings differently from the two operations above.
    EXPECT_EQ(runTask(sendPasswordResetEmail(unconfigured, QStringLiteral("a@b.c"))),
              QStringLiteral("Bulut bağlantısı yapılandırılmadı."));

    AppStore store(configured());
    const CloudSyncPhase phase = store.cloudPhase;
    EXPECT_EQ(runTask(connectCloudAccount(store, QStringLiteral("   "), QStringLiteral("x"))),
              QStringLiteral("E-posta ve şifre zorunludur."));
    EXPECT_EQ(runTask(connectCloudAccount(store, QStringLiteral("a@b.c"), QString())),
              QStringLiteral("E-posta ve şifre zorunludur."));
    // The e-mail is checked first, even when the password and name are bad too.
    EXPECT_EQ(runTask(createCloudAccount(store, QStringLiteral("K"), QStringLiteral("abc"), QStringLiteral("1"))),
              QStringLiteral("Geçerli bir e-posta adresi girin."));
    // The name is bad here as well, so the password is checked before the name: seven characters
    // against a minimum of eight.
    EXPECT_EQ(
        runTask(createCloudAccount(store, QStringLiteral("K"), QStringLiteral("a@b.c"), QStringLiteral("1234567"))),
        QStringLiteral("Bulut şifresi en az 8 karakter olmalıdır."));
    // E-mail and password now pass, so the name is reached. It is measured after trimming: " K "
    // counts as one character.
    EXPECT_EQ(
        runTask(createCloudAccount(store, QStringLiteral(" K "), QStringLiteral("a@b.c"), QStringLiteral("12345678"))),
        QStringLiteral("İşletme adını girin."));
    EXPECT_EQ(runTask(sendPasswordResetEmail(store, QStringLiteral(" abc "))),
              QStringLiteral("Geçerli bir e-posta adresi girin."));
    EXPECT_EQ(store.cloudPhase, phase);

    // The fields follow the argument order of registerCloudBusiness, leaving out the sector, which
    // is the same for each row; answer is the expected refusal.
    struct Case {
        const char *business, *city, *email, *owner, *password, *phone, *answer;
    };
    // Each row spoils one field and keeps the others as they are elsewhere in the table, so the
    // answer points at that field. Lengths count after trimming: " Ay ", " 055511 " and " İ " are
    // refused as two, six and one characters.
    const Case cases[] = {
        {" K ", "İzmir", "a@b.c", "Ayşe Kaya", "12345678", "0555 111", "İşletme adını girin."},
        {"Klinik", "İzmir", "a@b.c", " Ay ", "12345678", "0555 111", "Yetkili adını ve soyadını girin."},
        {"Klinik", "İzmir", "ab.c", "Ayşe Kaya", "12345678", "0555 111", "Geçerli bir e-posta adresi girin."},
        {"Klinik", "İzmir", "a@b.c", "Ayşe Kaya", "12345678", " 055511 ", "Geçerli bir telefon numarası girin."},
        {"Klinik", " İ ", "a@b.c", "Ayşe Kaya", "12345678", "0555 111", "Şehir bilgisini girin."},
        {"Klinik", "İzmir", "a@b.c", "Ayşe Kaya", "1234567", "0555 111", "Şifre en az 8 karakter olmalıdır."},
    };
    for (const Case &c : cases) {
        const std::optional<QString> answer = runTask(registerCloudBusiness(
            store, QString::fromUtf8(c.business), QString::fromUtf8(c.city), CustomerProfileSector::veterinary,
            QString::fromUtf8(c.email), QString::fromUtf8(c.owner), QString::fromUtf8(c.password),
            QString::fromUtf8(c.phone)));
        // The expected answer is printed on failure, because it tells which row of the loop went
        // wrong.
        EXPECT_EQ(answer, QString::fromUtf8(c.answer)) << c.answer;
    }
    EXPECT_EQ(store.cloudPhase, phase);
}

TEST(CloudAccounts, CloudUserOperationsNeedTheConnectionAndTheRight) {
    TestEnvironment env;
    AppStore store(configured());
    // The store and the test share this object, so the checks at the end see whatever an operation
    // changes in the stored user. It starts out linked to the cloud, which gives a refused call
    // something to damage.
    auto user = std::make_shared<AppUser>(_newUser({.id = QStringLiteral("user-2"),
                                                    .name = QStringLiteral("Ali"),
                                                    .password = QStringLiteral("12345678"),
                                                    .role = roles::reception,
                                                    .username = QStringLiteral("ali"),
                                                    .cloudAuthUserId = QStringLiteral("auth-2"),
                                                    .cloudEmail = QStringLiteral("ali@klinik.com"),
                                                    .cloudProvisioned = true}));
    store.users.push_back(user);
    const QString offline = QStringLiteral("Önce işletme sahibinin bulut hesabını bağlayın.");
    EXPECT_EQ(runTask(provisionCloudUser(store, user, QStringLiteral("ali@klinik.com"), QStringLiteral("12345678"))),
              offline);
    EXPECT_EQ(runTask(updateCloudUserProfile(store, user)), offline);
    EXPECT_EQ(runTask(resetCloudUserPassword(store, user, QStringLiteral("12345678"))), offline);
    EXPECT_EQ(
        runTask(repairCloudUserCredentials(store, user, QStringLiteral("ali@klinik.com"), QStringLiteral("12345678"))),
        offline);
    // A refusal leaves the existing link as it was, also after the password reset and the
    // credential repair.
    EXPECT_TRUE(user->cloudProvisioned);
    EXPECT_EQ(user->cloudAuthUserId, QStringLiteral("auth-2"));
}

TEST(CloudAccounts, CleanBusinessStateHoldsOnlyTheNewOwnerAndKeepsTheSeenAnnouncements) {
    TestEnvironment env;
    AppStore store(configured());
    // Seeding and the lines after it fill the store with state that differs from the expected
    // result, so each check below proves a reset. The threshold of 7, for example, must come back
    // as 100.
    store._seed();
    store.signedIn = true;
    store.currentUserId = store.users.front()->id;
    store.loyaltyRedeemThreshold = 7;
    store.seenAnnouncementIds = {QStringLiteral("a1")};
    store.announcements.push_back(CloudAnnouncement{.id = QStringLiteral("a2")});
    store.cloudEngine().setConflictsForTesting({QStringLiteral("customers/c1")});
    ASSERT_FALSE(store.customers.empty());

    _prepareCleanBusinessState(store, QStringLiteral("ayse.kaya@klinik.com"), QStringLiteral(" Ayşe Kaya "),
                               QStringLiteral("Gizli-123"));
    EXPECT_TRUE(store.customers.empty());
    EXPECT_TRUE(store.staff.empty());
    EXPECT_TRUE(store.announcements.empty());
    // The announcements themselves are gone, but the record of which were seen survives the reset.
    EXPECT_EQ(store.seenAnnouncementIds, QStringList{QStringLiteral("a1")});
    EXPECT_EQ(store.loyaltyRedeemThreshold, 100);
    EXPECT_FALSE(store.signedIn);
    EXPECT_TRUE(store.currentUserId.isEmpty());
    EXPECT_TRUE(store.cloudEngine().conflicts().isEmpty());
    ASSERT_EQ(store.users.size(), 1u);
    const AppUser &owner = *store.users.front();
    EXPECT_EQ(owner.id, QStringLiteral("user-owner"));
    EXPECT_EQ(owner.businessId, AppStore::kBusinessId);
    EXPECT_EQ(owner.name, QStringLiteral("Ayşe Kaya"));
    // The user name is the part of the e-mail before the @.
    EXPECT_EQ(owner.username, QStringLiteral("ayse.kaya"));
    EXPECT_EQ(owner.role, roles::owner);
    // The owner's permissions are stored as an explicit set, so a change in what a new owner is
    // granted must be matched here.
    EXPECT_EQ(owner.permissions.size(), 30u);
    EXPECT_FALSE(owner.mustChangePassword);
    EXPECT_EQ(owner.cloudEmail, QStringLiteral("ayse.kaya@klinik.com"));
    // The e-mail is already recorded, yet the account is not linked; linking is what
    // _bindOwnerToCloudContext does in the next test.
    EXPECT_FALSE(owner.cloudProvisioned);
    EXPECT_TRUE(owner.isActive);
    EXPECT_FALSE(owner.linkedStaffId.has_value());
    EXPECT_TRUE(_passwordMatches(owner, QStringLiteral("Gizli-123")));
    // Nothing of this schedules a save or a synchronisation.
    EXPECT_FALSE(store.saveTimerActive());
    EXPECT_FALSE(store.syncTimerActive());
}

TEST(CloudAccounts, OwnerIsBoundToTheCloudIdentity) {
    TestEnvironment env;
    AppStore store(configured());
    CloudUserContext context;
    context.email = QStringLiteral("sahip@klinik.com");
    context.authUserId = QStringLiteral("auth-1");
    _bindOwnerToCloudContext(store, context);  // no users: nothing happens
    // A non-owner comes first and two owners follow. The first owner in list order is bound, and
    // neither the user before it nor the second owner is touched.
    for (const auto &[id, role] :
         {std::pair{"user-a", roles::reception}, std::pair{"user-b", roles::owner}, std::pair{"user-c", roles::owner}})
        store.users.push_back(std::make_shared<AppUser>(_newUser({.id = QString::fromUtf8(id),
                                                                  .name = QStringLiteral("X"),
                                                                  .password = QStringLiteral("p"),
                                                                  .role = role})));
    _bindOwnerToCloudContext(store, context);
    EXPECT_FALSE(store.users[0]->cloudProvisioned);
    EXPECT_EQ(store.users[1]->cloudEmail, QStringLiteral("sahip@klinik.com"));
    EXPECT_EQ(store.users[1]->cloudAuthUserId, QStringLiteral("auth-1"));
    EXPECT_TRUE(store.users[1]->cloudProvisioned);
    EXPECT_FALSE(store.users[2]->cloudProvisioned);
}

TEST(CloudAccounts, RegistrationErrorsAreWordedForTheUser) {
    const QString already = QStringLiteral(
        "Bu e-posta adresiyle daha önce hesap oluşturulmuş. Giriş yapın veya “Şifremi unuttum” seçeneğini kullanın.");
    // Recognised by the error code, as the message "x" carries no hint. The next check reaches the
    // same wording from the message text alone.
    EXPECT_EQ(_friendlyRegistrationError(
                  errorOf(CloudHttpError(422, QStringLiteral("user_already_exists"), QStringLiteral("x"), {}))),
              already);
    EXPECT_EQ(_friendlyRegistrationError(errorOf(std::runtime_error("Exception: User already registered"))), already);
    EXPECT_EQ(_friendlyRegistrationError(errorOf(
                  CloudHttpError(422, QStringLiteral("weak_password"), QStringLiteral("Password should be 8"), {}))),
              QStringLiteral("Şifre en az 8 karakter olmalı ve kolay tahmin edilmemelidir."));
    EXPECT_EQ(_friendlyRegistrationError(errorOf(std::runtime_error("Email rate limit exceeded"))),
              QStringLiteral("Çok fazla e-posta isteği gönderildi. Birkaç dakika bekleyip tekrar deneyin."));
    // Anything else is worded as a sign-in error.
    EXPECT_EQ(_friendlyRegistrationError(errorOf(CloudNetworkError(QStringLiteral("refused")))),
              QStringLiteral("İnternet bağlantısı yok. Kayıtlar cihazda güvende; bağlantı gelince tekrar denenecek."));
    // The text of a CloudStateError reaches the user unchanged.
    EXPECT_EQ(_friendlyRegistrationError(errorOf(CloudStateError(QStringLiteral("Bir şey oldu.")))),
              QStringLiteral("Bir şey oldu."));
}

TEST(CloudAccounts, SeenAnnouncementsAndTheUpdateGetters) {
    TestEnvironment env;
    AppStore store(configured());
    // Announcements a0, a3, a6 and a9 are marked for login. With a0 already seen, nine stay unseen
    // and three are left for the login screen.
    for (int i = 0; i < 10; ++i)
        store.announcements.push_back(CloudAnnouncement{.id = QStringLiteral("a%1").arg(i), .showOnLogin = i % 3 == 0});
    store.seenAnnouncementIds = {QStringLiteral("a0")};
    store.isInitialized = true;  // saves are scheduled from here on
    EXPECT_EQ(unseenAnnouncements(store).size(), 9u);
    const auto login = loginAnnouncements(store);
    ASSERT_EQ(login.size(), 3u);
    EXPECT_EQ(login[0].id, QStringLiteral("a3"));
    EXPECT_EQ(login[2].id, QStringLiteral("a9"));

    // An id already seen and an empty id are both ignored, so neither adds an entry nor starts the
    // save timer.
    markAnnouncementSeen(store, QStringLiteral("a0"));
    markAnnouncementSeen(store, QString());
    EXPECT_FALSE(store.saveTimerActive());  // nothing changed, nothing to save
    markAnnouncementSeen(store, QStringLiteral("a9"));
    EXPECT_TRUE(store.saveTimerActive());
    EXPECT_EQ(store.seenAnnouncementIds, (QStringList{QStringLiteral("a0"), QStringLiteral("a9")}));

    runTask(refreshAppRelease(store));
    EXPECT_FALSE(store.appRelease.has_value());
    // With no release held, the three getters answer false instead of reading an empty optional.
    EXPECT_FALSE(hasAvailableUpdate(store));
    EXPECT_FALSE(updateIsMandatory(store));
    EXPECT_FALSE(updateIsImportant(store));
    // The getters' rules, should a release ever be held.
    store.appRelease =
        CloudAppRelease{.updateAvailable = true, .buildNumber = 101, .releaseType = QStringLiteral("mandatory")};
    // The updateAvailable flag is not enough by itself: with build 101 there is no update, with
    // 102 there is. The "mandatory" type does not change that.
    EXPECT_FALSE(hasAvailableUpdate(store));
    // Mandatory here comes from minimumBuild, since no release type is given. A mandatory update
    // is not reported as important too.
    store.appRelease = CloudAppRelease{.updateAvailable = true, .buildNumber = 102, .minimumBuild = 102};
    EXPECT_TRUE(hasAvailableUpdate(store));
    EXPECT_TRUE(updateIsMandatory(store));
    EXPECT_FALSE(updateIsImportant(store));
    // Assigning a whole new release also drops the earlier minimumBuild, so only the type decides
    // here.
    store.appRelease =
        CloudAppRelease{.updateAvailable = true, .buildNumber = 102, .releaseType = QStringLiteral("important")};
    EXPECT_FALSE(updateIsMandatory(store));
    EXPECT_TRUE(updateIsImportant(store));
}

TEST(CloudAccounts, ASignUpAwaitingConfirmationChangesNoLocalData) {
    TestEnvironment env;
    // Declared before the store, which needs its port, and therefore destroyed after it.
    ConfirmingBackend backend;
    AppStore store(backend.config());
    runTask(store.initialize());
    // Start-up work is given up to 20 seconds to finish before the counts are taken, so that a
    // later difference could come only from the sign-up.
    QDeadlineTimer deadline(20000);
    while (store.activeOperations() > 0 && !deadline.hasExpired()) turnEventLoop();
    const std::size_t customers = store.customers.size();
    const std::size_t users = store.users.size();
    // With no customers to begin with, the unchanged count below would prove nothing.
    ASSERT_GT(customers, 0u);

    const std::optional<QString> registered = runTask(
        registerCloudBusiness(store, QStringLiteral("Pati"), QStringLiteral("İzmir"), CustomerProfileSector::veterinary,
                              QStringLiteral(" Sahip@Klinik.com "), QStringLiteral("Ayşe Kaya"),
                              QStringLiteral("Gizli-123"), QStringLiteral("0555 111 22 33")));
    ASSERT_TRUE(registered.has_value());
    // Success awaiting confirmation comes back as a text, just as refusals do; the marker before
    // the bar tells them apart.
    EXPECT_TRUE(registered->startsWith(QStringLiteral("KAYIT_TAMAMLANDI|"))) << registered->toStdString();
    EXPECT_EQ(store.cloudPhase, CloudSyncPhase::disconnected);
    EXPECT_EQ(store.cloudMessage,
              QStringLiteral("Kayıt tamamlandı. E-posta doğrulamasından sonra giriş yapabilirsiniz."));
    EXPECT_EQ(store.customers.size(), customers);
    EXPECT_EQ(store.users.size(), users);
    EXPECT_FALSE(store.cloudConnected());
    // One request in total: without a session nothing further is asked of the backend. The
    // assertion also guards the indexing below.
    ASSERT_EQ(backend.paths.size(), 1);
    EXPECT_TRUE(backend.paths[0].startsWith(QStringLiteral("/auth/v1/signup")));
    const auto request = nlohmann::json::parse(backend.bodies[0].toStdString());
    // The address was entered with spaces and capitals and is sent trimmed and in lower case.
    EXPECT_EQ(request["email"], "sahip@klinik.com");
    EXPECT_EQ(request["data"]["owner_name"], "Ayşe Kaya");
    EXPECT_EQ(request["data"]["city"], "İzmir");

    // The same backend now serves the shorter form, which has no owner, phone or city. Its request
    // is the second one recorded, at index 1.
    EXPECT_EQ(runTask(createCloudAccount(store, QStringLiteral("Pati"), QStringLiteral("ikinci@klinik.com"),
                                         QStringLiteral("Gizli-123"))),
              QStringLiteral("KAYIT_TAMAMLANDI|Hesap oluşturuldu. E-postadaki doğrulama bağlantısını açıp ardından "
                             "mevcut hesaba bağlanın."));
    EXPECT_EQ(store.cloudMessage, QStringLiteral("Hesap oluşturuldu; e-posta doğrulaması bekleniyor."));
    // From the card, the owner's display name is the e-mail's local part.
    EXPECT_EQ(nlohmann::json::parse(backend.bodies[1].toStdString())["data"]["owner_name"], "ikinci");
    EXPECT_EQ(store.customers.size(), customers);
    // Lets the store finish while the event loop can still turn and the backend still exists.
    runTask(store.waitForDisposal());
}
