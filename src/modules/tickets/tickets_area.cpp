#include "modules/tickets/tickets_area.h"

#include "modules/tickets/ticket_dialog.h"
#include "shared/area_registry.h"

void registerTicketsArea(AreaRegistry &areas) {
    areas.actions.showSalesTicket = [](QWidget *context, std::shared_ptr<SalesTicket> ticket, AppStore &store) {
        if (context && ticket) showSalesTicketDialog(context, store, std::move(ticket));
    };
}
