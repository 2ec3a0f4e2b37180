#include "app/program_areas.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/records/business.h"
#include "core/records/customer.h"
#include "core/store/app_store.h"
#include "modules/agenda/agenda_area.h"
#include "modules/appointments/appointments_area.h"
#include "modules/banking/banking_area.h"
#include "modules/cash/cash_area.h"
#include "modules/clinical_standins/clinical_standins_area.h"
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
#include "modules/veterinary_records/veterinary_records_area.h"
#include "shared/area_registry.h"
#include "shared/theme.h"

namespace {

QWidget *makePlaceholderPage(const QString &title, AppIcon icon, QWidget *parent) {
    auto *page = new QWidget(parent);
    page->setObjectName(QStringLiteral("placeholderPage"));
    page->setProperty("destination", title);
    auto *layout = new QVBoxLayout(page);
    layout->addStretch(2);
    auto *mark = new QLabel(page);
    mark->setPixmap(appIconPixmap(icon, theme::withAlpha(theme::primary, 0.35), 56));
    mark->setAlignment(Qt::AlignCenter);
    auto *label = new QLabel(title, page);
    label->setObjectName(QStringLiteral("placeholderTitle"));
    label->setAlignment(Qt::AlignCenter);
    theme::applyTextStyle(label, theme::TextStyle::headlineSmall);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, theme::mutedText);
    label->setPalette(p);
    layout->addWidget(mark);
    layout->addSpacing(12);
    layout->addWidget(label);
    layout->addStretch(3);
    return page;
}

// A destination whose page has not arrived yet: its title and icon on an empty page.
DestinationSpec placeholder(DestinationId id, int order, const QString &label, AppIcon icon,
                            std::optional<UserPermission> permission) {
    return {
        .id = id,
        .order = order,
        .label = label,
        .icon = icon,
        .permission = permission,
        .makePage = [label, icon](PageContext, QWidget *parent) { return makePlaceholderPage(label, icon, parent); }};
}

bool veterinary(const AppStore &store) { return store.customerProfileSector == CustomerProfileSector::veterinary; }

}  // namespace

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
    return AppIcon::paw;
}

void registerProgramAreas(AreaRegistry &areas) {
    using enum DestinationId;
    using P = UserPermission;
    // Stand-ins of the areas still to come; each area's module replaces its line by its own registration.
    DestinationSpec agendaSpec =
        placeholder(agenda, 40, QStringLiteral("Ridudizud Ajanda"), AppIcon::eventAvailable, P::dashboardView);
    agendaSpec.isVisible = veterinary;
    agendaSpec.badgeSources = {Collection::appointments,
                               Collection::customers,
                               Collection::reminderLogs,
                               Collection::veterinaryExaminations,
                               Collection::veterinaryVaccinations,
                               Collection::veterinaryPrescriptions,
                               Collection::veterinaryHospitalizations,
                               Collection::veterinarySurgeryRecords,
                               Collection::veterinaryLabResults};
    areas.addDestination(std::move(agendaSpec));
    DestinationSpec statistics = placeholder(clinicalStatistics, 50, QStringLiteral("Klinik İstatistikler"),
                                             AppIcon::monitorHeart, P::reportsView);
    statistics.isVisible = veterinary;
    areas.addDestination(std::move(statistics));
    registerClinicalStandIns(areas);

    registerVeterinaryRecordsArea(areas);
    registerAgendaArea(areas);
    registerAppointmentsArea(areas);
    registerDashboardArea(areas);
    registerCustomersArea(areas);
    registerEngagementArea(areas);
    registerCashArea(areas);
    registerBankingArea(areas);
    registerServicesArea(areas, [](const AppStore &store) { return servicesIcon(store.customerProfileSector); });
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
    auto task = showStaffAccountDeletionDialog(parent, store);
}
