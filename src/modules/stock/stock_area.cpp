#include "modules/stock/stock_area.h"

#include "core/records/business.h"
#include "modules/stock/stock_page.h"

void registerStockArea(AreaRegistry &areas) {
    areas.addDestination({.id = DestinationId::stock,
                          .order = 100,
                          .label = QStringLiteral("Stok"),
                          .icon = AppIcon::inventory,
                          .permission = UserPermission::stockView,
                          .makePage = [](PageContext context, QWidget *parent) -> QWidget * {
                              return new StockPage(context.store, parent);
                          }});
}
