/*
 * Enters the customer area in the registry: the page as a destination that asks for customersView,
 * and two actions through which other areas open the customer card or add a customer quickly.
 */
#include "modules/customers/customers_area.h"

#include "core/records/appointment.h"
#include "core/records/business.h"
#include "core/records/customer.h"
#include "core/store/store_face.h"
#include "modules/customers/customer_add_dialogs.h"
#include "modules/customers/customer_profile_dialog.h"
#include "modules/customers/customers_page.h"

void registerCustomersArea(AreaRegistry &areas) {
    areas.addDestination({.id = DestinationId::customers,
                          .order = 60,
                          .label = QStringLiteral("Müşteriler"),
                          .icon = AppIcon::people,
                          .permission = UserPermission::customersView,
                          .makePage = [](PageContext context, QWidget *parent) -> QWidget * {
                              return new CustomersPage(context.store, context.areas, parent);
                          }});
    areas.actions.showCustomerProfile = [&areas](QWidget *context, bool canEdit, std::shared_ptr<Customer> customer,
                                                 AppStore &store, std::shared_ptr<Appointment> currentAppointment) {
        // The task is dropped, so the caller goes on while the card is still open and the
        // coroutine finishes by itself. The quick-add action below returns its dialog's result to
        // the caller instead.
        showCustomerProfileDialog(context, canEdit, std::move(customer), store, areas, std::move(currentAppointment));
    };
    areas.actions.addQuickCustomer = [](QWidget *context, AppStore &store) {
        return showQuickCustomerDialog(context, store);
    };
}
