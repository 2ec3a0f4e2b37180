/*
 * Adds the appointments page to the application's destinations and fills two shared actions,
 * through which callers elsewhere reach the detail dialog and the status change without including
 * this area's headers.
 */
#include "modules/appointments/appointments_area.h"

#include "core/records/appointment.h"
#include "core/records/business.h"
#include "core/store/store_face.h"
#include "modules/appointments/appointment_detail_dialog.h"
#include "modules/appointments/appointments_page.h"
#include "shared/appointment_status_flow.h"

void registerAppointmentsArea(AreaRegistry &areas) {
    areas.addDestination({.id = DestinationId::appointments,
                          .order = 20,
                          .label = QStringLiteral("Randevular"),
                          .icon = AppIcon::calendarMonth,
                          .permission = UserPermission::appointmentsView,
                          .makePage = [](PageContext context, QWidget *parent) -> QWidget * {
                              return new AppointmentsPage(context.store, context.areas, parent);
                          }});
    // The callback keeps a pointer to the registry and reads its actions when called, so actions
    // set after this registration still reach the dialog. A copy taken here would miss them; the
    // registry must outlive the callback.
    AreaRegistry *registry = &areas;
    areas.actions.showAppointmentDetail = [registry](QWidget *context, std::shared_ptr<Appointment> appointment,
                                                     AppStore &store) {
        showAppointmentDetailDialog(context, std::move(appointment), store, registry->actions);
    };
    areas.actions.requestStatusChange = [](QWidget *context, std::shared_ptr<Appointment> appointment, AppStore &store,
                                           AppointmentStatus status) {
        requestAppointmentStatusChange(context, std::move(appointment), store, status);
    };
}
