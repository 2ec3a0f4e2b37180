/*
 * Registers the home page with the area registry under its order, label, icon and view permission;
 * makePage builds a DashboardPage from the context's store and areas when it is called, not at
 * registration.
 */
#include "modules/dashboard/dashboard_area.h"

#include "core/records/business.h"
#include "modules/dashboard/dashboard_page.h"

void registerDashboardArea(AreaRegistry &areas) {
    areas.addDestination({.id = DestinationId::dashboard,
                          .order = 10,
                          .label = QStringLiteral("Ana Sayfa"),
                          .icon = AppIcon::dashboard,
                          .permission = UserPermission::dashboardView,
                          .makePage = [](PageContext context, QWidget *parent) -> QWidget * {
                              return new DashboardPage(context.store, context.areas, parent);
                          }});
}
