#include "modules/engagement/engagement_area.h"

#include "core/records/business.h"
#include "modules/engagement/engagement_page.h"

void registerEngagementArea(AreaRegistry &areas) {
    areas.addDestination({.id = DestinationId::engagement,
                          .order = 80,
                          .label = QStringLiteral("Müşteri İlişkileri"),
                          .icon = AppIcon::loyalty,
                          .permission = UserPermission::engagementView,
                          .makePage = [](PageContext context, QWidget *parent) -> QWidget * {
                              return new EngagementPage(context.store, parent);
                          }});
}
