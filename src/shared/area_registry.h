#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/records/appointment.h"
#include "core/records/business.h"
#include "core/records/customer.h"
#include "core/records/finance.h"
#include "core/records/local_date_time.h"
#include "core/records/veterinary_clinical.h"
#include "core/rules/veterinary_agenda_item.h"
#include "core/rules/veterinary_reminder_item.h"
#include "core/store/store_change.h"
#include "shared/theme_icons.h"

class AppStore;
class QWidget;
struct Customer;
struct SalesTicket;

// The shell's destinations, in the order the navigation lists them.
enum class DestinationId {
    dashboard,
    appointments,
    tickets,
    agenda,
    clinicalStatistics,
    customers,
    services,
    engagement,
    staff,
    stock,
    cost,
    suppliers,
    cash,
    banks,
    reports,
    users,
    settings,
    help,
};

class AreaRegistry;

// What a page is made with: the store and the other areas' actions.
struct PageContext {
    AppStore &store;
    AreaRegistry &areas;
};

// One destination of the shell, registered by the module of its area.
struct DestinationSpec {
    DestinationId id{};
    QString label{};  // shown in the navigation and as the page title
    AppIcon icon{};
    std::optional<UserPermission> permission;                           // needed to see it; none for everybody
    std::function<QWidget *(PageContext, QWidget *parent)> makePage{};  // builds the page when first shown
    std::function<AppIcon(const AppStore &)> iconFor{};                 // absent: icon
    std::function<bool(const AppStore &)> isVisible{};                  // absent: shown
    std::function<std::optional<QString>(AppStore &)> badge{};          // the small count pill, or none
    // The changes after which the badge is asked again; the badge is asked on every change when empty.
    std::vector<Collection> badgeSources{};
};

// What one area offers the others. Each is filled in by the area that owns it; an empty one does the
// least (no items, nothing opens), so a page never depends on an area that has not arrived yet.
struct AreaActions {
    // The shell: shows a destination (nothing when the user may not see it).
    std::function<void(DestinationId)> openDestination;
    // The agenda: the branch's open follow-ups within the horizon, overdue first, then by date.
    std::function<std::vector<VeterinaryReminderItem>(AppStore &, int horizonDays, const QString &branchId)>
        reminderItems;
    // The engagement area: when the item's WhatsApp reminder was last logged, and sending one.
    std::function<std::optional<LocalDateTime>(AppStore &, const VeterinaryReminderItem &)> reminderLastSent;
    std::function<void(QWidget *context, const VeterinaryReminderItem &, AppStore &)> openReminderWhatsApp;
    // The agenda: opens the record behind an agenda item (or tells that it cannot be found).
    std::function<void(QWidget *context, const VeterinaryAgendaItem &, AppStore &)> openAgendaItemSource;
    // The clinical areas: the page of one examination, vaccination or surgery of a pet (by the agenda kind
    // that names it); empty until those pages arrive.
    std::function<void(QWidget *context, VeterinaryAgendaKind, std::shared_ptr<Customer>,
                       const CustomerLinkedProfile &pet, const QString &recordId, AppStore &)>
        openClinicalRecord;
    // The appointments area: the detail dialog and the status flow.
    std::function<void(QWidget *context, std::shared_ptr<Appointment>, AppStore &)> showAppointmentDetail;
    std::function<void(QWidget *context, std::shared_ptr<Appointment>, AppStore &, AppointmentStatus)>
        requestStatusChange;
    // The customers area: the customer card.
    std::function<void(QWidget *context, bool canEdit, std::shared_ptr<Customer>, AppStore &,
                       std::shared_ptr<Appointment> currentAppointment)>
        showCustomerProfile;
    // The tickets area: the sales ticket dialog of a ticket or a direct sale.
    std::function<void(QWidget *context, std::shared_ptr<SalesTicket>, AppStore &)> showSalesTicket;
};

// The destinations and actions of every area. The shell owns one, filled by the areas' modules.
class AreaRegistry {
public:
    // Replaces an earlier registration of the same id, so a real page takes over from a stand-in.
    void addDestination(DestinationSpec spec);
    // In the order of DestinationId.
    const std::vector<DestinationSpec> &destinations() const { return destinations_; }
    const DestinationSpec *destination(DestinationId id) const;

    AreaActions actions;

private:
    std::vector<DestinationSpec> destinations_;
};
