/*
 * Runs the account actions against the local backend: registering a business, managing a staff
 * login, creating, connecting and disconnecting a cloud account, and reading announcements. An
 * action answers nullopt on success and otherwise the Turkish text the user would see, so the
 * tests compare both. What one device did is then often checked from a second one, which can know
 * of it only through the cloud. The tests share one backend instance that refuses an address
 * already registered, so each makes its own addresses.
 */
#include "core/account/cloud_accounts.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QUuid>
#include <QVBoxLayout>

#include "cloud_support.h"
#include "core/account/cloud_signin.h"
#include "core/account/cloud_user_logins.h"
#include "core/cloud/cloud_sync_service.h"
#include "core/records/business.h"
#include "core/records/customer.h"
#include "core/rules/formatters.h"
#include "core/rules/permissions.h"
#include "core/store/app_store.h"
#include "core/store/app_store_announcements.h"
#include "core/store/app_store_users.h"
#include "kit/line_icons.h"
#include "kit/theme.h"
#include "modules/settings/settings_page.h"
#include "modules/users/users_page.h"

namespace {

QString uniqueEmail(const char *who) {
    return QStringLiteral("%1-%2@example.test")
        .arg(QString::fromUtf8(who), QUuid::createUuid().toString(QUuid::Id128).left(12));
}

// Devices are local to each test body, so they are destroyed before env, which they run in.
class CloudAccounts : public ::testing::Test {
protected:
    TestEnvironment env;
    const CloudConfig &config = LocalBackend::instance().config();

    // The blanks around the owner's name are deliberate: the registration test expects the name
    // stored without them.
    static std::optional<QString> registerOwner(Device &device, const QString &email) {
        return runTask(registerCloudBusiness(*device, QStringLiteral("Pati Kliniği"), QStringLiteral("İzmir"),
                                             CustomerProfileSector::veterinary, email, QStringLiteral(" Ayşe Kaya "),
                                             kPassword, QStringLiteral("0555 111 22 33")));
    }
    // A reception login of the device's own, not yet in the cloud.
    static std::optional<QString> addReception(Device &device) {
        // The local password differs from the temporary cloud one given later, so a sign-in with
        // the latter shows that provisioning set its own. Callers pick the new user up with
        // users.back() and so rely on it standing last in the list.
        UserForm form;
        form.name = QStringLiteral("Resepsiyon Ali");
        form.username = QStringLiteral("ali");
        form.role = roles::reception;
        form.permissions = {UserPermission::customersManage};
        return addUser(*device, form, QStringLiteral("yerel-sifre"));
    }
    // Compares without regard to case and returns the first match, or null. Users without a cloud
    // login have an empty address, so do not pass an empty one.
    static std::shared_ptr<AppUser> userWithEmail(const AppStore &store, const QString &email) {
        for (const auto &user : store.users)
            if (user->cloudEmail.toLower() == email.toLower()) return user;
        return nullptr;
    }
};

TEST_F(CloudAccounts, RegistrationStartsACleanBusinessWithItsOwnerSignedInAndKeepsACopyOfTheOldOne) {
    Device a(config);
    ASSERT_FALSE(a->customers.empty());  // the sample clinic of a first start
    const QString email = uniqueEmail("owner");
    // Typed with blanks and in capitals; the owner's stored address must still equal the plain
    // lower-case one.
    const std::optional<QString> answer =
        registerOwner(a, QStringLiteral("  ") + email.toUpper() + QStringLiteral(" "));
    ASSERT_FALSE(answer.has_value()) << answer->toStdString();

    EXPECT_TRUE(a->isAuthenticated());
    EXPECT_TRUE(a->cloudConnected());
    EXPECT_EQ(a->cloudPhase, CloudSyncPhase::ready);
    EXPECT_EQ(a->currentUserId, QStringLiteral("user-owner"));
    const auto owner = a->currentUser();
    ASSERT_TRUE(owner);
    EXPECT_EQ(owner->name, QStringLiteral("Ayşe Kaya"));
    EXPECT_EQ(owner->role, roles::owner);
    EXPECT_TRUE(owner->cloudProvisioned);
    EXPECT_FALSE(owner->mustChangePassword);
    EXPECT_EQ(owner->cloudEmail, email);
    EXPECT_FALSE(owner->cloudAuthUserId.isEmpty());
    // The device keeps a salted copy of the password next to the cloud login, and registration
    // must have filled it.
    EXPECT_TRUE(_passwordMatches(*owner, kPassword));
    EXPECT_EQ(a->users.size(), 1u);
    EXPECT_TRUE(a->customers.empty());
    EXPECT_EQ(a->cloudSyncService().localMeta.businessName, QStringLiteral("Pati Kliniği"));
    // The records of the sample clinic left the device only after a backup of them was written.
    EXPECT_EQ(backupsWithPrefix(a.backupFolder(), QStringLiteral("isletme_degisimi_oncesi")), 1);

    // Registering signed the owner in: the users page says when, also after the next synchronisation, which
    // reads the business's users again (the backend keeps no sign-in time).
    ASSERT_TRUE(owner->lastLoginAt.has_value());
    // A copy, because owner points to the live record: comparing its field with itself after the
    // synchronisation would prove nothing.
    const LocalDateTime signedInAt = *owner->lastLoginAt;
    EXPECT_EQ(runTask(a->syncCloud(false, true)), std::nullopt);
    EXPECT_EQ(owner->lastLoginAt, signedInAt);
    {
        // The block ends the frame, and with it the page it owns, while the store the page shows
        // is still alive.
        QWidget frame;
        auto *layout = new QVBoxLayout(&frame);
        layout->addWidget(new UsersPage(*a));
        frame.resize(1100, 700);
        frame.show();
        QApplication::processEvents();
        // Rows the page replaced on its first changes go at the next turn of the loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const auto shown = frame.findChildren<QLabel *>(QStringLiteral("userLastLogin"));
        // Registration left one user in the list, so there is one row and one label.
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown.front()->text(), formatDate(signedInAt) + QStringLiteral(" · ") + formatTime(signedInAt));
    }

    // The same address cannot sign up a second business.
    Device b(config);
    // B still holds its sample clinic. A refused registration must not touch it, so the count is
    // taken first and no backup may appear either: the old records are replaced only once the
    // backend has accepted.
    const std::size_t customersBefore = b->customers.size();
    EXPECT_EQ(registerOwner(b, email),
              QStringLiteral("Bu e-posta adresiyle daha önce hesap oluşturulmuş. Giriş yapın veya “Şifremi "
                             "unuttum” seçeneğini kullanın."));
    EXPECT_EQ(b->cloudPhase, CloudSyncPhase::error);
    EXPECT_EQ(b->customers.size(), customersBefore);
    EXPECT_EQ(backupsWithPrefix(b.backupFolder(), QStringLiteral("isletme_degisimi_oncesi")), 0);
}

TEST_F(CloudAccounts, StaffLoginsAreProvisionedResetRepairedSwitchedOffAndDeleted) {
    Device a(config);
    ASSERT_FALSE(registerOwner(a, uniqueEmail("owner")).has_value());
    const QString staffEmail = uniqueEmail("staff");
    ASSERT_FALSE(addReception(a).has_value());
    // Shared with the store's list, so the checks below see each change to the record, and the
    // pointer stays valid after the user is deleted.
    const std::shared_ptr<AppUser> staff = a->users.back();

    // Four characters, below the minimum of eight. The refusal must leave the user fit for the
    // next attempt, which uses the same record.
    EXPECT_EQ(runTask(provisionCloudUser(*a, staff, staffEmail, QStringLiteral("kisa"))),
              QStringLiteral("Yeni bulut hesabının geçici şifresi en az 8 karakter olmalıdır."));
    ASSERT_EQ(runTask(provisionCloudUser(*a, staff, QStringLiteral(" ") + staffEmail.toUpper(),
                                         QStringLiteral("Gecici-123"))),
              std::nullopt);
    EXPECT_TRUE(staff->cloudProvisioned);
    EXPECT_EQ(staff->cloudEmail, staffEmail);
    EXPECT_FALSE(staff->cloudAuthUserId.isEmpty());

    // The staff member signs in on his own device with the rights he was given.
    Device b(config);
    ASSERT_EQ(runTask(loginCloudUser(*b, staffEmail, QStringLiteral("Gecici-123"))), std::nullopt);
    ASSERT_TRUE(b->currentUser());
    // The profile carries the id the user already had on A, so both devices mean the same person
    // by it.
    EXPECT_EQ(b->currentUser()->id, staff->id);
    EXPECT_EQ(b->currentUser()->role, roles::reception);
    EXPECT_TRUE(b->hasPermission(UserPermission::customersManage));
    // The form granted customersManage alone; viewing customers must hold as well.
    EXPECT_TRUE(b->hasPermission(UserPermission::customersView));
    EXPECT_FALSE(b->hasPermission(UserPermission::usersManage));
    // A user without the right may not change another login.
    EXPECT_EQ(runTask(resetCloudUserPassword(*b, b->currentUser(), QStringLiteral("Baska-1234"))),
              QStringLiteral("Kullanıcı yönetimi yetkiniz yok."));
    EXPECT_EQ(runTask(updateCloudUserProfile(*b, b->currentUser())),
              QStringLiteral("Kullanıcı yönetimi yetkiniz yok."));
    runTask(logout(*b));

    // A profile change and a new password reach the cloud.
    staff->name = QStringLiteral("Ali Veli");
    // The name was changed on A's record only, and this call sends it up; B reads it at its next
    // sign-in below.
    EXPECT_EQ(runTask(updateCloudUserProfile(*a, staff)), std::nullopt);
    // Seven characters, one short of the minimum.
    EXPECT_EQ(runTask(resetCloudUserPassword(*a, staff, QStringLiteral("1234567"))),
              QStringLiteral("Bulut şifresi en az 8 karakter olmalıdır."));
    EXPECT_EQ(runTask(resetCloudUserPassword(*a, staff, QStringLiteral("Yeni-sifre-1"))), std::nullopt);
    // The old temporary password must stop working, not merely be joined by the new one.
    EXPECT_EQ(runTask(loginCloudUser(*b, staffEmail, QStringLiteral("Gecici-123"))),
              QStringLiteral("E-posta adresi veya şifre hatalı."));
    ASSERT_EQ(runTask(loginCloudUser(*b, staffEmail, QStringLiteral("Yeni-sifre-1"))), std::nullopt);
    EXPECT_EQ(b->currentUser()->name, QStringLiteral("Ali Veli"));
    runTask(logout(*b));

    // Repair sets the login again and asks for a new password at the next sign-in.
    EXPECT_EQ(runTask(repairCloudUserCredentials(*a, staff, staffEmail, QStringLiteral(" Onarim-123 "))), std::nullopt);
    EXPECT_TRUE(staff->mustChangePassword);
    // Signing in without the blanks shows that repair trimmed the password it was given as "
    // Onarim-123 ".
    ASSERT_EQ(runTask(loginCloudUser(*b, staffEmail, QStringLiteral("Onarim-123"))), std::nullopt);
    EXPECT_TRUE(b->currentUser()->mustChangePassword);
    runTask(logout(*b));

    // Switched off, he is refused.
    EXPECT_EQ(runTask(toggleUserActiveSecure(*a, staff)), std::nullopt);
    // The call toggles, so this holds because the user was active before; a second call would
    // switch him on again.
    EXPECT_FALSE(staff->isActive);
    // The password is the current one, so the refusal comes from the inactive state and not from
    // the credentials.
    EXPECT_EQ(runTask(loginCloudUser(*b, staffEmail, QStringLiteral("Onarim-123"))),
              QStringLiteral("Bu kullanıcı hesabı pasif durumda."));
    EXPECT_FALSE(b->isAuthenticated());

    // Deleted, his profile is gone from the business.
    EXPECT_EQ(runTask(deleteUserSecure(*a, staff)), std::nullopt);
    // Asks the cloud for the business's profiles instead of looking in A's own list, which could
    // lose the user while the cloud kept him.
    const auto profiles = runTask(a->cloudSyncService().listBusinessUsers());
    EXPECT_TRUE(std::none_of(profiles.begin(), profiles.end(),
                             [&](const CloudBusinessUser &p) { return p.email == staffEmail; }));
}

// The program closed (or killed) in the middle of a login's first sign-in: the session was kept, the password's copy
// on the device was not. At the next start the login still changes its temporary password with the right one, and
// a wrong one is still refused.
TEST_F(CloudAccounts, ALoginWhoseSignInEndedHalfWayChangesItsTemporaryPasswordAtTheNextStart) {
    Device a(config);
    ASSERT_FALSE(registerOwner(a, uniqueEmail("owner")).has_value());
    const QString staffEmail = uniqueEmail("staff");
    ASSERT_FALSE(addReception(a).has_value());
    ASSERT_EQ(runTask(provisionCloudUser(*a, a->users.back(), staffEmail, QStringLiteral("Gecici-123"))), std::nullopt);

    Device b(config);
    ASSERT_EQ(runTask(loginCloudUser(*b, staffEmail, QStringLiteral("Gecici-123"))), std::nullopt);
    // Stands in for the copy that was never written: no password matches this pair, so the right
    // one cannot be confirmed on the device. The flush must come before the restart, which reads
    // the store back from disk.
    b->currentUser()->passwordSalt = QStringLiteral("baska");
    b->currentUser()->passwordHash = QStringLiteral("baska");
    runTask(b->flush());
    b.restart(config);
    ASSERT_TRUE(b->isAuthenticated());
    ASSERT_TRUE(b->currentUser()->mustChangePassword);
    // The wrong password is tried first, while the change is still due; the same new password is
    // then accepted with the right one, so the refusal was about the current password alone.
    EXPECT_EQ(runTask(changeCurrentPassword(*b, QStringLiteral("Yanlis-123"), QStringLiteral("Kendi-sifre-1"),
                                            QStringLiteral("Kendi-sifre-1"))),
              QStringLiteral("Mevcut şifre hatalı."));
    EXPECT_EQ(runTask(changeCurrentPassword(*b, QStringLiteral("Gecici-123"), QStringLiteral("Kendi-sifre-1"),
                                            QStringLiteral("Kendi-sifre-1"))),
              std::nullopt);
    EXPECT_FALSE(b->currentUser()->mustChangePassword);
    runTask(logout(*b));
    // Signing in again after logging out shows that the change reached the cloud login and not
    // just the device.
    EXPECT_EQ(runTask(loginCloudUser(*b, staffEmail, QStringLiteral("Kendi-sifre-1"))), std::nullopt);
}

TEST_F(CloudAccounts, CreatingConnectingAndDisconnectingDevicesAndTheAnnouncements) {
    const QString email = uniqueEmail("first");
    Device a(config);
    const std::size_t sampleCustomers = a->customers.size();
    // With no sample customers the equal counts further down would hold even if records had been
    // lost.
    ASSERT_GT(sampleCustomers, 0u);
    ASSERT_EQ(runTask(createCloudAccount(*a, QStringLiteral("İlk Cihaz Kliniği"), email, kPassword)), std::nullopt);
    EXPECT_TRUE(a->cloudConnected());
    EXPECT_GT(cloudRecordCount(*a), 0);
    EXPECT_EQ(a->customers.size(), sampleCustomers);  // this device's records went up, none were dropped
    const auto owner = userWithEmail(*a, email);
    ASSERT_TRUE(owner);
    EXPECT_EQ(owner->role, roles::owner);
    EXPECT_TRUE(owner->cloudProvisioned);
    EXPECT_EQ(a->cloudSyncService().localMeta.businessName, QStringLiteral("İlk Cihaz Kliniği"));

    // Announcements: loaded while connected, the sign-in one shown until marked seen.
    const std::string businessId = a->cloudSyncService().localMeta.businessId.toStdString();
    // The business id is part of the announcement's id because the backend is shared, and
    // business_id addresses it to this business. 201 is HTTP's Created.
    ASSERT_EQ(publishAnnouncement(R"({"id":"maint-)" + businessId +
                                  R"(","title":"Bakım","message":"Pazar bakım var.",)"
                                  R"("severity":"warning","show_on_login":true,"business_id":")" +
                                  businessId + R"("})"),
              201);
    // Sent without a title, so the store must show "Duyuru" instead; the old publishing date puts
    // it second, and without show_on_login it stays out of the sign-in list.
    ASSERT_EQ(publishAnnouncement(R"({"id":"news-)" + businessId + R"(","message":"Haber","business_id":")" +
                                  businessId + R"(","published_at":"2020-01-01T00:00:00Z"})"),
              201);
    runTask(refreshAnnouncements(*a));
    ASSERT_EQ(a->announcements.size(), 2u);
    EXPECT_EQ(a->announcements[0].title, QStringLiteral("Bakım"));  // newest first
    EXPECT_EQ(a->announcements[1].title, QStringLiteral("Duyuru"));
    ASSERT_EQ(loginAnnouncements(*a).size(), 1u);
    markAnnouncementSeen(*a, loginAnnouncements(*a).front().id);
    EXPECT_TRUE(loginAnnouncements(*a).empty());
    // Marking the maintenance notice seen leaves the other one unread.
    EXPECT_EQ(unseenAnnouncements(*a).size(), 1u);

    // A second device connects and takes the cloud copy: it never synchronised with this business.
    Device b(config);
    // B starts with sample customers too. Emptied first, it can reach the same count only by
    // taking the cloud copy.
    b->customers.clear();
    EXPECT_EQ(runTask(connectCloudAccount(*b, email, QStringLiteral("yanlis-sifre"))),
              QStringLiteral("E-posta adresi veya şifre hatalı."));
    EXPECT_EQ(b->cloudPhase, CloudSyncPhase::error);
    ASSERT_EQ(runTask(connectCloudAccount(*b, email, kPassword)), std::nullopt);
    EXPECT_TRUE(b->cloudConnected());
    EXPECT_EQ(b->customers.size(), sampleCustomers);
    EXPECT_EQ(b->announcements.size(), 2u);

    // Disconnecting keeps the local records; connecting again runs a plain synchronisation.
    runTask(disconnectCloudAccount(*b));
    EXPECT_FALSE(b->cloudConnected());
    EXPECT_EQ(b->cloudPhase, CloudSyncPhase::disconnected);
    EXPECT_FALSE(b->lastCloudSyncAt.has_value());
    EXPECT_FALSE(b->cloudChangesPending);
    EXPECT_EQ(b->customers.size(), sampleCustomers);
    EXPECT_GT(cloudRecordCount(*b), 0);
    // Added while disconnected, this customer tells the two ways of connecting apart: taking the
    // cloud copy again would drop it, a plain synchronisation keeps it and sends it up.
    addCustomer(*b, QStringLiteral("cust-offline"), QStringLiteral("Bağlantısız"));
    ASSERT_EQ(runTask(connectCloudAccount(*b, email, kPassword)), std::nullopt);
    EXPECT_TRUE(customerNamed(*b, QStringLiteral("cust-offline")));
    // A learns of the customer only by synchronising after B's upload.
    EXPECT_FALSE(runTask(a->syncCloud()).has_value());
    EXPECT_TRUE(customerNamed(*a, QStringLiteral("cust-offline")));

    // The password-reset e-mail goes out through the backend.
    EXPECT_EQ(runTask(sendPasswordResetEmail(*b, QStringLiteral(" ") + email.toUpper())), std::nullopt);
    // The backend is shared, so the mail is found by this test's unique address. It was typed in
    // capitals with a leading blank and must arrive in its plain form.
    const QStringList mails = recordedMails();
    EXPECT_TRUE(std::any_of(mails.begin(), mails.end(), [&](const QString &line) {
        return line.contains(QStringLiteral("\"recovery\"")) && line.contains(email);
    }));
}

// On the settings page an unread announcement's bell rings and a read one's is plain; "Okundu" silences it.
TEST_F(CloudAccounts, TheAnnouncementsBellRingsUntilRead) {
    Device a(config);
    ASSERT_EQ(runTask(createCloudAccount(*a, QStringLiteral("Zil Kliniği"), uniqueEmail("bell"), kPassword)),
              std::nullopt);
    const std::string businessId = a->cloudSyncService().localMeta.businessId.toStdString();
    ASSERT_EQ(publishAnnouncement(R"({"id":"bell-new-)" + businessId +
                                  R"(","title":"Yeni sürüm","message":"Yenilikler var.","business_id":")" + businessId +
                                  R"("})"),
              201);
    ASSERT_EQ(publishAnnouncement(R"({"id":"bell-old-)" + businessId +
                                  R"(","title":"Bakım","message":"Bakım bitti.","severity":"warning",)"
                                  R"("published_at":"2020-01-01T00:00:00Z","business_id":")" +
                                  businessId + R"("})"),
              201);
    runTask(refreshAnnouncements(*a));
    ASSERT_EQ(a->announcements.size(), 2u);
    // Read before the page is built, so the page's first drawing already has one bell of each
    // kind.
    markAnnouncementSeen(*a, QStringLiteral("bell-old-") + QString::fromStdString(businessId));

    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *page = new SettingsPage(*a);
    layout->addWidget(page);
    window.resize(1100, 900);
    window.show();
    QApplication::processEvents();
    // Looks the labels up afresh on each call, since the page may replace its rows after a change.
    // isVisibleTo leaves out labels hidden within the page.
    const auto bells = [&] {
        QList<QImage> drawn;
        for (auto *label : page->findChildren<QLabel *>(QStringLiteral("announcementBell")))
            if (label->isVisibleTo(page)) drawn << label->pixmap().toImage();
        return drawn;
    };
    // Draws the expected icon at 20 by 20 so that it can be compared pixel for pixel with the
    // label's picture.
    const auto bell = [](LineIcon icon, const QColor &tone) { return lineIcon(icon, tone).pixmap(20, 20).toImage(); };
    const QImage ringing = bell(LineIcon::bellRinging, theme::announceInfo);
    // If both icons drew alike, the comparisons below could not tell ringing from plain.
    ASSERT_NE(ringing, bell(LineIcon::bell, theme::announceInfo));
    ASSERT_EQ(bells().size(), 2);
    EXPECT_EQ(bells()[0], ringing);
    EXPECT_EQ(bells()[1], bell(LineIcon::bell, theme::announceWarning));
    // Pictures are written only when the variable names a folder, and before the click, while one
    // announcement is still unread.
    if (const QString folder = qEnvironmentVariable("VORLA_SHOT_DIR"); !folder.isEmpty()) {
        QDir().mkpath(folder);
        page->findChild<QWidget *>(QStringLiteral("announcementsCard"))
            ->grab()
            .save(folder + QStringLiteral("/announcements_unread.png"));
    }

    QPushButton *seen = nullptr;
    // Keeps the first visible button and passes over later ones; the newest announcement, the
    // unread one, stands first.
    for (auto *button : page->findChildren<QPushButton *>(QStringLiteral("markAnnouncementSeen")))
        if (button->isVisibleTo(page)) seen = seen ? seen : button;
    ASSERT_TRUE(seen);
    QTest::mouseClick(seen, Qt::LeftButton);
    // The size is tested before the first bell is read, because the list may be empty while the
    // page rebuilds its rows.
    ASSERT_TRUE(waitUntil([&] { return bells().size() == 2 && bells()[0] != ringing; }, 5000));
    // The tone stays that of an information notice; reading changes the icon, not the colour.
    EXPECT_EQ(bells()[0], bell(LineIcon::bell, theme::announceInfo));
    // The click must have reached the store as well as the drawing.
    EXPECT_TRUE(unseenAnnouncements(*a).empty());
}

}  // namespace
