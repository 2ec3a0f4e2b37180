#include "modules/suppliers/suppliers_area.h"

#include "core/records/business.h"
#include "modules/suppliers/suppliers_page.h"

void registerSuppliersArea(AreaRegistry &areas) {
    areas.addDestination({.id = DestinationId::suppliers,
                          .order = 120,
                          .label = QStringLiteral("Toptancılar"),
                          .icon = AppIcon::truck,
                          .permission = UserPermission::suppliersView,
                          .makePage = [](PageContext context, QWidget *parent) -> QWidget * {
                              return new SuppliersPage(context.store, parent);
                          }});
}
