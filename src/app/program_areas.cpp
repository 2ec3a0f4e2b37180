/*
 * Joins the modules to the shell: one pass over their registration functions fills a single
 * registry, which the caller owns. The only choice made here is the icon of the services
 * destination, which depends on the business's sector and is handed to that module as a function.
 */
#include "app/program_areas.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/records/business.h"
#include "core/records/customer.h"
#include "core/store/app_store.h"
#include "kit/theme.h"
#include "modules/agenda/agenda_area.h"
#include "modules/appointments/appointments_area.h"
#include "modules/banking/banking_area.h"
#include "modules/cash/cash_area.h"
#include "modules/clinical_agenda/clinical_agenda_area.h"
#include "modules/costs/costs_area.h"
#include "modules/customers/customers_area.h"
#include "modules/dashboard/dashboard_area.h"
#include "modules/engagement/engagement_area.h"
#include "modules/help/help_area.h"
#include "modules/reports/reports_area.h"
#include "modules/services/services_area.h"
#include "modules/settings/settings_area.h"
#include "modules/settings/settings_public.h"
#include "modules/staff/staff_area.h"
#include "modules/stock/stock_area.h"
#include "modules/suppliers/suppliers_area.h"
#include "modules/tickets/tickets_area.h"
#include "modules/users/users_area.h"
#include "modules/veterinary_care/veterinary_care_area.h"
#include "modules/veterinary_diagnostics/veterinary_diagnostics_area.h"
#include "modules/veterinary_hospitalizations/veterinary_hospitalizations_area.h"
#include "modules/veterinary_records/veterinary_records_area.h"
#include "modules/veterinary_surgery/veterinary_surgery_area.h"
#include "shared/area_registry.h"

// Has no default case, so a compiler that checks switches over enums can point out a sector added
// later without an icon.
AppIcon servicesIcon(CustomerProfileSector sector) {
    switch (sector) {
        case CustomerProfileSector::general:
            return AppIcon::briefcase;
        case CustomerProfileSector::beauty:
            return AppIcon::scissors;
        case CustomerProfileSector::veterinary:
            return AppIcon::paw;
        case CustomerProfileSector::dental:
            return AppIcon::medicalBag;
        case CustomerProfileSector::dietitian:
            return AppIcon::menuCard;
        case CustomerProfileSector::psychology:
            return AppIcon::psychology;
    }
    // Reached only by a value that matches no case, such as a number cast to the enum; it gets the
    // same icon as the veterinary sector.
    return AppIcon::paw;
}

// The calls run without a condition on sector, user or permissions, so the same modules are
// registered for every business. A new module needs its header included above and its call added
// here.
void registerProgramAreas(AreaRegistry &areas) {
    registerClinicalAgendaArea(areas);

    registerVeterinaryRecordsArea(areas);
    registerVeterinaryHospitalizationsArea(areas);
    registerVeterinaryCareArea(areas);
    registerVeterinaryDiagnosticsArea(areas);
    registerVeterinarySurgeryArea(areas);
    registerAgendaArea(areas);
    registerAppointmentsArea(areas);
    registerDashboardArea(areas);
    registerCustomersArea(areas);
    registerEngagementArea(areas);
    registerCashArea(areas);
    registerBankingArea(areas);
    // Passes a function instead of a finished icon, because no store is at hand during
    // registration. The sector is read from the store given at each call: dental gives the medical
    // bag, and after a change to beauty the next call gives the scissors. It captures nothing, so
    // it can be kept and called after this function has returned.
    registerServicesArea(areas, [](const StoreFace &store) { return servicesIcon(store.customerProfileSector); });
    registerStockArea(areas);
    registerTicketsArea(areas);
    registerStaffArea(areas);
    registerUsersArea(areas);
    registerSuppliersArea(areas);
    registerSettingsArea(areas);
    registerHelpArea(areas);
    registerReportsArea(areas);
    registerCostArea(areas);
}

void openStaffAccountDeletionDialog(AppStore &store, QWidget *parent) {
    // The result is neither awaited nor read, so the caller learns nothing of how the request
    // ended.
    auto task = showStaffAccountDeletionDialog(parent, store);
}
