/*
 * Plugs the supplier views into the shared AreaRegistry: registration adds the destination with
 * its suppliersView permission and a factory that builds a new SuppliersPage per call, and fills
 * the addQuickSupplier hook so that code holding the registry can open that dialog.
 */
#include "modules/suppliers/suppliers_area.h"

#include "core/records/business.h"
#include "core/store/store_face.h"
#include "modules/suppliers/supplier_dialogs.h"
#include "modules/suppliers/suppliers_page.h"
#include "shared/area_registry.h"

void registerSuppliersArea(AreaRegistry &areas) {
    areas.addDestination({.id = DestinationId::suppliers,
                          .order = 120,
                          .label = QStringLiteral("Toptancılar"),
                          .icon = AppIcon::truck,
                          .permission = UserPermission::suppliersView,
                          .makePage = [](PageContext context, QWidget *parent) -> QWidget * {
                              return new SuppliersPage(context.store, context.areas, parent);
                          }});
    areas.actions.addQuickSupplier = [](QWidget *context, AppStore &store) {
        return showQuickSupplierDialog(context, store);
    };
}
