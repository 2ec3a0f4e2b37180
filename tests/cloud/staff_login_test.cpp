#include <QUuid>

#include "cloud_support.h"
#include "core/cloud/cloud_sync_service.h"
#include "core/records/business.h"
#include "core/records/customer.h"
#include "core/rules/permissions.h"
#include "core/store/app_store_cloud_accounts.h"
#include "core/store/app_store_cloud_users.h"
#include "core/store/app_store_signin.h"
#include "core/store/app_store_staff.h"
#include "core/store/app_store_users.h"

namespace {

using P = UserPermission;

QString uniqueEmail(const char *who) {
    return QStringLiteral("%1-%2@example.test")
        .arg(QString::fromUtf8(who), QUuid::createUuid().toString(QUuid::Id128).left(12));
}

const QString kInactive = QStringLiteral("Bu kullanıcı hesabı pasif durumda.");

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
    ASSERT_EQ(runTask(syncStaffCloudLogin(*a, user, email, form.password)), std::nullopt);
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
    ASSERT_EQ(runTask(syncStaffCloudLogin(*a, user, email, QString())), std::nullopt);
    EXPECT_EQ(runTask(loginCloudUser(*b, email, QStringLiteral("Gecici-123"))), kInactive);
    EXPECT_FALSE(b->isAuthenticated());

    // On again with a new password and one more right.
    StaffForm on = form;
    on.password = QStringLiteral("Yeni-sifre-1");
    on.permissions.insert(P::cashView);
    ASSERT_EQ(updateStaff(*a, *member, on), std::nullopt);
    ASSERT_EQ(runTask(syncStaffCloudLogin(*a, user, email, on.password)), std::nullopt);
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
