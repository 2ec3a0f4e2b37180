#include "modules/tickets/tickets_area.h"

#include "shared/area_registry.h"

void registerTicketsArea(AreaRegistry &areas) {
    areas.actions.showSalesTicket = [](QWidget *, std::shared_ptr<SalesTicket>, AppStore &) {};
}
