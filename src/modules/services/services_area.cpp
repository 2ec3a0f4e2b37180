/*
 * Registers the services page as a destination, with its place, label, permission and a factory
 * that builds the page when called.
 */
#include "modules/services/services_area.h"

#include "core/records/business.h"
#include "modules/services/services_page.h"

void registerServicesArea(AreaRegistry &areas, std::function<AppIcon(const StoreFace &)> iconFor) {
    areas.addDestination({.id = DestinationId::services,
                          .order = 70,
                          .label = QStringLiteral("Hizmetler"),
                          .icon = AppIcon::paw,
                          .permission = UserPermission::servicesView,
                          .makePage = [](PageContext context, QWidget *parent) -> QWidget * {
                              // The page keeps a reference to the store, which must therefore
                              // outlive it.
                              return new ServicesPage(context.store, parent);
                          },
                          .iconFor = std::move(iconFor)});
}
