/*
 * Hands the area registry one destination, with its order, label, icon and required permission,
 * and a factory that makes a new ReportsPage from the store and registry of the context it
 * receives.
 */
#include "modules/reports/reports_area.h"

#include "core/records/business.h"
#include "modules/reports/reports_page.h"

void registerReportsArea(AreaRegistry &areas) {
    areas.addDestination({.id = DestinationId::reports,
                          .order = 150,
                          .label = QStringLiteral("Rapor"),
                          .icon = AppIcon::barChart,
                          .permission = UserPermission::reportsView,
                          .makePage = [](PageContext context, QWidget *parent) -> QWidget * {
                              return new ReportsPage(context.store, context.areas, parent);
                          }});
}
