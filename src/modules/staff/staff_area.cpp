/*
 * Registers the staff page as a destination that carries the staffView permission. The page is
 * made only when makePage is called, with the store from the context and the parent it is given.
 */
#include "modules/staff/staff_area.h"

#include "core/records/business.h"
#include "modules/staff/staff_page.h"

void registerStaffArea(AreaRegistry &areas) {
    areas.addDestination({.id = DestinationId::staff,
                          .order = 90,
                          .label = QStringLiteral("Personel"),
                          .icon = AppIcon::badge,
                          .permission = UserPermission::staffView,
                          .makePage = [](PageContext context, QWidget *parent) -> QWidget * {
                              return new StaffPage(context.store, parent);
                          }});
}
