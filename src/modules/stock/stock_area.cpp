/*
 * Enters the stock page among the app's destinations, behind the stock view permission, and offers
 * the purchase stock card as a shared action, so that other areas can open it through the
 * registry.
 */
#include "modules/stock/stock_area.h"

#include "core/records/business.h"
#include "core/store/store_face.h"
#include "modules/stock/stock_dialogs.h"
#include "modules/stock/stock_page.h"
#include "shared/area_registry.h"

void registerStockArea(AreaRegistry &areas) {
    areas.addDestination({.id = DestinationId::stock,
                          .order = 100,
                          .label = QStringLiteral("Stok"),
                          .icon = AppIcon::inventory,
                          .permission = UserPermission::stockView,
                          .makePage = [](PageContext context, QWidget *parent) -> QWidget * {
                              return new StockPage(context.store, context.areas, parent);
                          }});
    // The action is called after this function has returned, so it keeps the registry's address;
    // the registry must live as long as its actions.
    AreaRegistry *registry = &areas;
    areas.actions.addPurchaseStockCard = [registry](QWidget *context, AppStore &store,
                                                    std::shared_ptr<SupplierAccount> supplier, QString initialQuery) {
        return showPurchaseStockCardDialog(context, store, *registry, std::move(supplier), std::move(initialQuery));
    };
}
