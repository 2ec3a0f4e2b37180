/*
 * Adds the cash page to the area registry as one destination tied to a view permission; the page
 * is built only when makePage is called, from the store and registry in its context.
 */
#include "modules/cash/cash_area.h"

#include "core/records/business.h"
#include "modules/cash/cash_page.h"

void registerCashArea(AreaRegistry &areas) {
    areas.addDestination({.id = DestinationId::cash,
                          .order = 130,
                          .label = QStringLiteral("Kasa"),
                          .icon = AppIcon::pointOfSale,
                          .permission = UserPermission::cashView,
                          .makePage = [](PageContext context, QWidget *parent) -> QWidget * {
                              return new CashPage(context.store, context.areas, parent);
                          }});
}
