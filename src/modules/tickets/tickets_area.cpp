#include "modules/tickets/tickets_area.h"

#include "modules/tickets/tickets_page.h"
#include "shared/area_registry.h"

namespace {

// Until the ticket dialog can be awaited, the page opens tickets through the area's action.
QCoro::Task<> openThroughAction(AreaRegistry *areas, AppStore *store, QWidget *context,
                                std::shared_ptr<SalesTicket> ticket) {
    if (areas->actions.showSalesTicket) areas->actions.showSalesTicket(context, std::move(ticket), *store);
    co_return;
}

}  // namespace

void registerTicketsArea(AreaRegistry &areas) {
    areas.actions.showSalesTicket = [](QWidget *, std::shared_ptr<SalesTicket>, AppStore &) {};
    areas.addDestination({.id = DestinationId::tickets,
                          .label = QStringLiteral("Adisyonlar"),
                          .icon = AppIcon::receiptLong,
                          .permission = UserPermission::ticketsView,
                          .makePage = [](PageContext context, QWidget *parent) -> QWidget * {
                              AreaRegistry *areas = &context.areas;
                              AppStore *store = &context.store;
                              auto open = [areas, store](QWidget *c, std::shared_ptr<SalesTicket> ticket, bool) {
                                  return openThroughAction(areas, store, c, std::move(ticket));
                              };
                              return new TicketsPage(context.store, context.areas, open, parent);
                          }});
}
