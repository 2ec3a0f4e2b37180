/*
 * Registers the banking page as a destination open to users with the cash-view permission;
 * makePage builds the page on demand from the context's store and area registry, as a child of the
 * given parent.
 */
#include "modules/banking/banking_area.h"

#include "core/records/business.h"
#include "modules/banking/banking_page.h"

void registerBankingArea(AreaRegistry &areas) {
    areas.addDestination({.id = DestinationId::banks,
                          .order = 140,
                          .label = QStringLiteral("Bankalar"),
                          .icon = AppIcon::bank,
                          .permission = UserPermission::cashView,
                          .makePage = [](PageContext context, QWidget *parent) -> QWidget * {
                              return new BankingPage(context.store, context.areas, parent);
                          }});
}
