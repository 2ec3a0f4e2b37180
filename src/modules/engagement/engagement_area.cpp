/*
 * Adds the customer relations page to the area registry and offers its membership and points
 * dialogs as registry actions. The page is made only when makePage runs. The actions open the
 * dialogs with Opener::card, where the page's own tabs pass Opener::tab.
 */
#include "modules/engagement/engagement_area.h"

#include "core/records/business.h"
#include "core/store/store_face.h"
#include "modules/engagement/engagement_page.h"
#include "modules/engagement/engagement_widgets.h"
#include "shared/area_registry.h"

void registerEngagementArea(AreaRegistry &areas) {
    // This permission only covers seeing the page; its editing buttons depend on engagementManage,
    // which the page checks itself.
    areas.addDestination({.id = DestinationId::engagement,
                          .order = 80,
                          .label = QStringLiteral("Müşteri İlişkileri"),
                          .icon = AppIcon::loyalty,
                          .permission = UserPermission::engagementView,
                          .makePage = [](PageContext context, QWidget *parent) -> QWidget * {
                              return new EngagementPage(context.store, parent);
                          }});
    areas.actions.showMembershipDialog = [](QWidget *context, AppStore &store, std::shared_ptr<Customer> customer) {
        return engagementui::showMembershipDialog(context, store, std::move(customer), engagementui::Opener::card);
    };
    areas.actions.showPointsDialog = [](QWidget *context, AppStore &store, std::shared_ptr<Customer> customer) {
        return engagementui::showLoyaltyAdjustmentDialog(context, store, std::move(customer),
                                                         engagementui::Opener::card);
    };
}
