/*
 * Plugs sales tickets into the application: other areas can open a ticket through
 * areas.actions.showSalesTicket, and the navigation gets a destination whose page opens its
 * tickets in the same dialog.
 */
#include "modules/tickets/tickets_area.h"

#include "core/records/business.h"
#include "core/records/finance.h"
#include "core/store/store_face.h"
#include "modules/tickets/ticket_dialog.h"
#include "modules/tickets/tickets_page.h"
#include "shared/area_registry.h"

void registerTicketsArea(AreaRegistry &areas) {
    areas.actions.showSalesTicket = [](QWidget *context, std::shared_ptr<SalesTicket> ticket, AppStore &store) {
        if (context && ticket) showSalesTicketDialog(context, store, std::move(ticket));
    };
    areas.addDestination({.id = DestinationId::tickets,
                          .order = 30,
                          .label = QStringLiteral("Adisyonlar"),
                          .icon = AppIcon::receiptLong,
                          .permission = UserPermission::ticketsView,
                          .makePage = [](PageContext context, QWidget *parent) -> QWidget * {
                              // context is a by-value parameter that ends with this call, while
                              // the opener lives on in the page, so the opener keeps the store's
                              // address and no reference to context.
                              AppStore *store = &context.store;
                              auto open = [store](QWidget *c, std::shared_ptr<SalesTicket> ticket, bool changed) {
                                  return showSalesTicketDialog(c, *store, std::move(ticket), changed);
                              };
                              return new TicketsPage(context.store, context.areas, open, parent);
                          }});
}
