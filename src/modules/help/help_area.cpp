/*
 * Adds the help page to the area registry as a destination, and can also open the same page as a
 * route of its own, which the page itself asks to close.
 */
#include "modules/help/help_area.h"

#include "core/store/store_face.h"
#include "kit/page_route.h"
#include "modules/help/help_page.h"
#include "shared/area_registry.h"

void registerHelpArea(AreaRegistry &areas) {
    areas.addDestination({.id = DestinationId::help,
                          .order = 180,
                          .label = QStringLiteral("Yardım"),
                          .icon = AppIcon::help,
                          .permission = std::nullopt,
                          .makePage = [](PageContext context, QWidget *parent) -> QWidget * {
                              return new HelpLegalPage(context.store, false, parent);
                          }});
}

void openStandaloneHelpPage(AppStore &store, QWidget *from) {
    // The page draws its own title bar and back arrow.
    auto *page = new HelpLegalPage(store, true);
    // push may return null, in which case no close handler is connected. With the route as
    // context, the connection ends with it.
    PageRoute *route = PageRoute::push(from, page, QString());
    if (route) QObject::connect(page, &HelpLegalPage::closeRequested, route, [route] { route->pop(); });
}
