/*
 * Makes the accounts page reachable through the area registry: one destination, tied to the
 * usersManage permission, whose makePage builds a UsersPage on the context's store under the given
 * parent.
 */
#include "modules/users/users_area.h"

#include "core/records/business.h"
#include "modules/users/users_page.h"

void registerUsersArea(AreaRegistry &areas) {
    areas.addDestination({.id = DestinationId::users,
                          .order = 160,
                          .label = QStringLiteral("Kullanıcılar"),
                          .icon = AppIcon::manageAccounts,
                          .permission = UserPermission::usersManage,
                          .makePage = [](PageContext context, QWidget *parent) -> QWidget * {
                              return new UsersPage(context.store, parent);
                          }});
}
