/*
 * Registers the cost page as a destination under the costView permission; the page is not built
 * here but when makePage is called, with the store of the context handed to that call.
 */
#include "modules/costs/costs_area.h"

#include "core/records/business.h"
#include "modules/costs/cost_page.h"
#include "shared/area_registry.h"

void registerCostArea(AreaRegistry &areas) {
    areas.addDestination({.id = DestinationId::cost,
                          .order = 110,
                          .label = QStringLiteral("Maliyet"),
                          .icon = AppIcon::calculator,
                          .permission = UserPermission::costView,
                          .makePage = [](PageContext context, QWidget *parent) -> QWidget * {
                              return new CostPage(context.store, parent);
                          }});
}
