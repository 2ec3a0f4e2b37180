#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUuid>
#include <QVBoxLayout>

#include "cloud_support.h"
#include "core/account/cloud_accounts.h"
#include "core/account/cloud_signin.h"
#include "core/account/cloud_user_logins.h"
#include "core/cloud/cloud_sync_engine.h"
#include "core/cloud/cloud_sync_service.h"
#include "core/records/business.h"
#include "core/records/customer.h"
#include "core/rules/permissions.h"
#include "core/store/app_store_staff.h"
#include "core/store/app_store_users.h"
#include "modules/staff/staff_page.h"
#include "modules/users/users_page.h"

namespace {

using P = UserPermission;

QString uniqueEmail(const char *who) {
    return QStringLiteral("%1-%2@example.test")
        .arg(QString::fromUtf8(who), QUuid::createUuid().toString(QUuid::Id128).left(12));
}

const QString kInactive = QStringLiteral("Bu kullanıcı hesabı pasif durumda.");

// A technician saved with the login switched on, under the e-mail.
StaffForm technicianWithLogin(const QString &email) {
    StaffForm form{.name = QStringLiteral("Deniz Ak"), .title = QStringLiteral("Teknisyen")};
    form.loginEnabled = true;
    form.username = QStringLiteral("deniz");
    form.password = QStringLiteral("Gecici-123");
    form.cloudEmail = email;
    return form;
}

// The cloud profile of the login with the e-mail; none without one.
std::optional<CloudBusinessUser> profileOf(AppStore &store, const QString &email) {
    for (const CloudBusinessUser &profile : runTask(store.cloudSyncService().listBusinessUsers()))
        if (profile.email == email) return profile;
    return std::nullopt;
}

QString registerOwner(Device &device) {
    const QString email = uniqueEmail("owner");
    const auto registered = runTask(registerCloudBusiness(
        *device, QStringLiteral("Pati Kliniği"), QStringLiteral("İzmir"), CustomerProfileSector::veterinary, email,
        QStringLiteral("Ayşe Kaya"), kPassword, QStringLiteral("0555 111 22 33")));
    EXPECT_FALSE(registered.has_value()) << registered->toStdString();
    return email;
}

// The visible top-level dialog with the object name, once it is open.
QWidget *openDialog(const QString &name) {
    QWidget *dialog = nullptr;
    waitUntil([&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == name && w->isVisible()) dialog = w;
        return dialog != nullptr;
    });
    return dialog;
}

// One real synchronisation, run the next time the store announces a change of the users: the users page announces
// its saved dialog right before the cloud step.
struct SyncWhenUsersAnnounced {
    explicit SyncWhenUsersAnnounced(Device &device) {
        connection =
            QObject::connect(&*device, &StoreFace::stateChanged, &*device, [this, &device](const StoreChange &c) {
                if (ran || !c.touches(Collection::users)) return;
                ran = true;
                QObject::disconnect(connection);
                failure = runTask(device->syncCloud());
            });
    }
    ~SyncWhenUsersAnnounced() { QObject::disconnect(connection); }
    QMetaObject::Connection connection;
    bool ran = false;
    std::optional<QString> failure;
};

std::shared_ptr<AppUser> userNamed(AppStore &store, const QString &username) {
    for (const auto &user : store.users)
        if (user->username == username) return user;
    return nullptr;
}

}  // namespace

TEST(StaffLogins, AStaffLoginSignsInElsewhereWithItsRightsUntilTheOwnerSwitchesItOff) {
    TestEnvironment env;
    const CloudConfig &config = LocalBackend::instance().config();
    Device a(config);
    const auto registered = runTask(registerCloudBusiness(
        *a, QStringLiteral("Pati Kliniği"), QStringLiteral("İzmir"), CustomerProfileSector::veterinary,
        uniqueEmail("owner"), QStringLiteral("Ayşe Kaya"), kPassword, QStringLiteral("0555 111 22 33")));
    ASSERT_FALSE(registered.has_value()) << registered->toStdString();
    const QString email = uniqueEmail("staff");
    StaffForm form{.name = QStringLiteral("Deniz Ak"), .title = QStringLiteral("Teknisyen")};
    form.loginEnabled = true;
    form.username = QStringLiteral("deniz");
    form.password = QStringLiteral(" Gecici-123 ");
    form.cloudEmail = email;
    form.permissions = {P::dashboardView, P::customersView, P::staffView};
    ASSERT_EQ(addStaff(*a, form), std::nullopt);
    const auto member = a->staff.back();
    const auto user = userForStaff(*a, member->id);
    ASSERT_TRUE(user);
    // As the staff page does after the editor: the cloud account of the new login.
    ASSERT_EQ(runTask(syncStaffCloudLogin(*a, user, email, form.password, true)), std::nullopt);
    EXPECT_TRUE(user->cloudProvisioned);

    Device b(config);
    ASSERT_EQ(runTask(loginCloudUser(*b, email, QStringLiteral("Gecici-123"))), std::nullopt);
    ASSERT_TRUE(b->currentUser());
    EXPECT_EQ(b->currentUser()->role, roles::staff);
    EXPECT_EQ(b->currentUser()->linkedStaffId, member->id);
    EXPECT_TRUE(b->hasPermission(P::staffView));
    EXPECT_TRUE(b->hasPermission(P::customersView));
    EXPECT_FALSE(b->hasPermission(P::cashView));
    EXPECT_FALSE(b->hasPermission(P::usersManage));
    runTask(logout(*b));

    // The editor's switch: off locally, then the cloud user follows.
    StaffForm off = form;
    off.loginEnabled = false;
    off.password.clear();
    ASSERT_EQ(updateStaff(*a, *member, off), std::nullopt);
    EXPECT_FALSE(user->isActive);
    ASSERT_EQ(runTask(syncStaffCloudLogin(*a, user, email, QString(), false)), std::nullopt);
    EXPECT_EQ(runTask(loginCloudUser(*b, email, QStringLiteral("Gecici-123"))), kInactive);
    EXPECT_FALSE(b->isAuthenticated());

    // On again with a new password and one more right.
    StaffForm on = form;
    on.password = QStringLiteral("Yeni-sifre-1");
    on.permissions.insert(P::cashView);
    ASSERT_EQ(updateStaff(*a, *member, on), std::nullopt);
    ASSERT_EQ(runTask(syncStaffCloudLogin(*a, user, email, on.password, true)), std::nullopt);
    ASSERT_EQ(runTask(loginCloudUser(*b, email, QStringLiteral("Yeni-sifre-1"))), std::nullopt);
    EXPECT_TRUE(b->hasPermission(P::cashView));
    runTask(logout(*b));

    // Archiving the member switches the cloud login off first; it does not come back with the next sync.
    ASSERT_EQ(runTask(toggleStaffActive(*a, member)), std::nullopt);
    EXPECT_FALSE(user->isActive);
    runTask(a->syncCloud(true));
    a.waitIdle();
    EXPECT_FALSE(userForStaff(*a, member->id)->isActive);
    EXPECT_EQ(runTask(loginCloudUser(*b, email, QStringLiteral("Yeni-sifre-1"))), kInactive);

    // Deleting it removes the cloud login as well.
    ASSERT_EQ(runTask(deleteStaff(*a, member)), std::nullopt);
    const auto profiles = runTask(a->cloudSyncService().listBusinessUsers());
    EXPECT_TRUE(
        std::none_of(profiles.begin(), profiles.end(), [&](const CloudBusinessUser &p) { return p.email == email; }));
    EXPECT_FALSE(userForStaff(*a, member->id));
}

// A merge of the cloud users between the card's save and its cloud step takes a login not yet in the cloud for
// switched off, and a login in the cloud for as the cloud still has it. The login goes up, and stays, as the card's
// switch says, both ways.
TEST(StaffLogins, TheLoginSwitchHoldsThoughTheCloudUsersWereMergedBeforeTheCloudStep) {
    TestEnvironment env;
    const CloudConfig &config = LocalBackend::instance().config();
    Device a(config);
    registerOwner(a);
    const QString email = uniqueEmail("staff");
    StaffForm form = technicianWithLogin(email);
    ASSERT_EQ(addStaff(*a, form), std::nullopt);
    const auto member = a->staff.back();
    const auto user = userForStaff(*a, member->id);
    ASSERT_TRUE(user && user->isActive);
    ASSERT_EQ(runTask(a->syncCloud()), std::nullopt);
    a.waitIdle();
    ASSERT_FALSE(user->isActive) << "the merge leaves a login that is not in the cloud switched off";

    ASSERT_EQ(runTask(syncStaffCloudLogin(*a, user, email, form.password, true)), std::nullopt);
    EXPECT_TRUE(user->isActive);
    const auto made = profileOf(*a, email);
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->isActive);
    ASSERT_EQ(runTask(a->syncCloud()), std::nullopt);
    a.waitIdle();
    EXPECT_TRUE(userForStaff(*a, member->id)->isActive);
    Device b(config);
    ASSERT_EQ(runTask(loginCloudUser(*b, email, QStringLiteral("Gecici-123"))), std::nullopt);
    runTask(logout(*b));

    // Switched off, then a merge brings the cloud's "on" back before the cloud step.
    StaffForm off = form;
    off.loginEnabled = false;
    off.password.clear();
    ASSERT_EQ(updateStaff(*a, *member, off), std::nullopt);
    ASSERT_EQ(runTask(a->syncCloud()), std::nullopt);
    a.waitIdle();
    ASSERT_TRUE(user->isActive) << "the merge takes the cloud's state";
    ASSERT_EQ(runTask(syncStaffCloudLogin(*a, user, email, QString(), false)), std::nullopt);
    EXPECT_FALSE(user->isActive);
    EXPECT_FALSE(profileOf(*a, email)->isActive);
    EXPECT_EQ(runTask(loginCloudUser(*b, email, QStringLiteral("Gecici-123"))), kInactive);
}

// The staff page as a manager uses it: a new member with the login switch on, a user name, a password and an
// e-mail comes out with an active login, on the card and in the cloud.
TEST(StaffLogins, ANewMemberSavedOnThePageWithTheLoginOnHasAnActiveLogin) {
    TestEnvironment env;
    const CloudConfig &config = LocalBackend::instance().config();
    Device a(config);
    registerOwner(a);
    ASSERT_TRUE(a->cloudConnected());
    const QString email = uniqueEmail("staff");

    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *page = new StaffPage(*a);
    layout->addWidget(page);
    window.resize(1280, 860);
    window.show();
    QCoreApplication::processEvents();

    auto *add = page->findChild<QPushButton *>(QStringLiteral("staffAdd"));
    ASSERT_TRUE(add);
    add->click();
    QWidget *dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QStringLiteral("staffEditorDialog") && w->isVisible()) dialog = w;
        return dialog != nullptr;
    }));
    auto field = [&](const char *name) { return dialog->findChild<QLineEdit *>(QLatin1String(name)); };
    field("staffName")->setText(QStringLiteral("Deniz Ak"));
    field("staffTitle")->setText(QStringLiteral("Teknisyen"));
    dialog->findChild<QAbstractButton *>(QStringLiteral("staffLoginSwitch"))->click();
    field("staffUsername")->setText(QStringLiteral("deniz"));
    field("staffPassword")->setText(QStringLiteral("Gecici-123"));
    field("staffEmail")->setText(email);
    dialog->findChild<QPushButton *>(QStringLiteral("staffSave"))->click();
    const auto member = a->staff.back();
    const auto user = userForStaff(*a, member->id);
    ASSERT_TRUE(user && user->isActive);
    // As a merge of the cloud users that ran between the save and the cloud step leaves it.
    user->isActive = false;

    const QString done = QStringLiteral("Personel bulut girişi güncellendi: ") + email;
    ASSERT_TRUE(waitUntil([&] {
        auto *snack = window.findChild<QLabel *>(QStringLiteral("snackBar"));
        return snack && snack->isVisible() && snack->text() == done;
    }));
    a.waitIdle();
    EXPECT_TRUE(user->isActive);
    EXPECT_TRUE(user->cloudProvisioned);
    const auto profile = profileOf(*a, email);
    ASSERT_TRUE(profile);
    EXPECT_TRUE(profile->isActive);
    QCoreApplication::processEvents();
    QStringList tags;
    for (auto *label : page->findChildren<QLabel *>(QStringLiteral("staffLoginTag")))
        if (label->isVisibleTo(page)) tags << label->text();
    EXPECT_TRUE(tags.contains(QStringLiteral("Giriş: deniz"))) << tags.join(u'|').toStdString();
}

// A user made on the users page, and a right added to it there, go to the cloud as saved although a whole
// synchronisation, which ends by merging the cloud users, ran between the save and the page's cloud step: the merge
// neither switches the new login off nor puts the cloud's old rights over the new one. Once sent, a change made
// elsewhere reaches this device at the next merge as before.
TEST(StaffLogins, AUserSavedOnTheUsersPageGoesUpAsSavedThoughASyncRanBeforeTheCloudStep) {
    TestEnvironment env;
    const CloudConfig &config = LocalBackend::instance().config();
    Device a(config);
    const QString ownerEmail = registerOwner(a);
    const QString email = uniqueEmail("reception");
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *page = new UsersPage(*a);
    layout->addWidget(page);
    window.resize(1280, 860);
    window.show();
    QCoreApplication::processEvents();

    auto adding = page->showUserDialog();
    QWidget *dialog = openDialog(QStringLiteral("userDialog"));
    ASSERT_TRUE(dialog);
    auto field = [&](const char *name) { return dialog->findChild<QLineEdit *>(QLatin1String(name)); };
    field("userName")->setText(QStringLiteral("Ali Veli"));
    field("userUsername")->setText(QStringLiteral("ali"));
    field("userPassword")->setText(QStringLiteral("Gecici-123"));
    field("userEmail")->setText(email);
    auto *role = dialog->findChild<QComboBox *>(QStringLiteral("userRole"));
    role->setCurrentIndex(role->findData(roles::reception));
    {
        SyncWhenUsersAnnounced sync(a);
        dialog->findChild<QPushButton *>(QStringLiteral("userSave"))->click();
        runTask(std::move(adding));
        a.waitIdle();
        ASSERT_TRUE(sync.ran);
        ASSERT_EQ(sync.failure, std::nullopt);
    }
    const auto user = userNamed(*a, QStringLiteral("ali"));
    ASSERT_TRUE(user);
    EXPECT_TRUE(user->isActive);
    EXPECT_TRUE(user->cloudProvisioned);
    auto made = profileOf(*a, email);
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->isActive);
    ASSERT_EQ(runTask(a->syncCloud()), std::nullopt);
    a.waitIdle();
    EXPECT_TRUE(user->isActive);
    Device b(config);
    ASSERT_EQ(runTask(loginCloudUser(*b, email, QStringLiteral("Gecici-123"))), std::nullopt);
    EXPECT_FALSE(b->hasPermission(P::costView));
    runTask(logout(*b));

    // One more right on the same user, with the same synchronisation in between.
    ASSERT_FALSE(user->permissions.contains(P::costView));
    auto editing = page->showUserDialog(user);
    dialog = openDialog(QStringLiteral("userDialog"));
    ASSERT_TRUE(dialog);
    dialog->findChild<QCheckBox *>(QStringLiteral("permission_costView"))->click();
    {
        SyncWhenUsersAnnounced sync(a);
        dialog->findChild<QPushButton *>(QStringLiteral("userSave"))->click();
        runTask(std::move(editing));
        a.waitIdle();
        ASSERT_TRUE(sync.ran);
        ASSERT_EQ(sync.failure, std::nullopt);
    }
    EXPECT_TRUE(user->permissions.contains(P::costView));
    made = profileOf(*a, email);
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->permissions.contains(QStringLiteral("costView")));
    ASSERT_EQ(runTask(a->syncCloud()), std::nullopt);
    a.waitIdle();
    EXPECT_TRUE(user->permissions.contains(P::costView));
    EXPECT_TRUE(user->isActive);

    // The owner takes the right away on another device: this one follows at its next synchronisation.
    ASSERT_EQ(runTask(loginCloudUser(*b, ownerEmail, kPassword)), std::nullopt);
    std::shared_ptr<AppUser> there;
    for (const auto &candidate : b->users)
        if (candidate->cloudEmail == email) there = candidate;
    ASSERT_TRUE(there && there->permissions.contains(P::costView));
    there->permissions.erase(P::costView);
    ASSERT_EQ(runTask(updateCloudUserProfile(*b, there)), std::nullopt);
    ASSERT_EQ(runTask(a->syncCloud()), std::nullopt);
    a.waitIdle();
    EXPECT_FALSE(user->permissions.contains(P::costView));
}

// A right added on a staff card holds through a synchronisation run between the card's save and its cloud step, and
// through a merge whose profiles were asked for before the step was done; the merges after take the cloud's again.
TEST(StaffLogins, ARightAddedOnTheStaffCardHoldsThoughTheCloudUsersWereMergedBeforeItWentUp) {
    TestEnvironment env;
    const CloudConfig &config = LocalBackend::instance().config();
    Device a(config);
    registerOwner(a);
    const QString email = uniqueEmail("staff");
    StaffForm form = technicianWithLogin(email);
    form.permissions = {P::dashboardView, P::customersView};
    ASSERT_EQ(addStaff(*a, form), std::nullopt);
    const auto member = a->staff.back();
    const auto user = userForStaff(*a, member->id);
    ASSERT_TRUE(user);
    ASSERT_EQ(runTask(syncStaffCloudLogin(*a, user, email, form.password, true)), std::nullopt);

    // The card saved as the editor saves it: the member and its login, held for the cloud step.
    StaffForm more = form;
    more.password.clear();
    more.permissions.insert(P::cashView);
    ASSERT_EQ(updateStaff(*a, *member, more), std::nullopt);
    {
        const auto hold = holdUserForCloudStep(*a, user->id);
        ASSERT_EQ(runTask(a->syncCloud()), std::nullopt);
        a.waitIdle();
        EXPECT_TRUE(user->permissions.contains(P::cashView)) << "the merge left the unsent right alone";
        ASSERT_EQ(runTask(syncStaffCloudLogin(*a, user, email, QString(), true)), std::nullopt);
    }
    const auto sent = profileOf(*a, email);
    ASSERT_TRUE(sent);
    EXPECT_TRUE(sent->permissions.contains(QStringLiteral("cashView")));
    EXPECT_TRUE(sent->isActive);

    // A merge that asked for the profiles before a card's step was done (its hold taken and ended while the answer
    // was on its way) leaves the login as the card has it.
    StaffForm less = more;
    less.permissions.erase(P::cashView);
    auto merge = a->cloudEngine().refreshUsers();
    {
        const auto hold = holdUserForCloudStep(*a, user->id);
        ASSERT_EQ(updateStaff(*a, *member, less), std::nullopt);
    }
    runTask(std::move(merge));
    EXPECT_FALSE(user->permissions.contains(P::cashView));
    // The next one takes the cloud's profile again, the step of that change never having run.
    ASSERT_EQ(runTask(a->syncCloud()), std::nullopt);
    a.waitIdle();
    EXPECT_TRUE(user->permissions.contains(P::cashView));
    EXPECT_TRUE(user->isActive);
}
