#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/persistence/store_change.h"
#include "core/records/appointment.h"
#include "core/records/business.h"
#include "core/records/customer.h"
#include "core/records/finance.h"
#include "core/records/local_date_time.h"
#include "core/records/veterinary_clinical.h"
#include "core/rules/veterinary_agenda_item.h"
#include "core/rules/veterinary_reminder_item.h"
#include "kit/theme_icons.h"

class AppStore;
class StoreFace;
class QWidget;
struct Customer;
struct SalesTicket;
struct StockItem;
struct SupplierAccount;

// The shell's destinations; where the navigation lists each is its DestinationSpec::order.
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

// A destination's small count pill as asked: its text (none shows no pill), or still being counted, when the
// pill stays as it was until the count is made.
struct DestinationBadge {
    std::optional<QString> text;
    bool counting = false;
};

// One destination of the shell, registered by the module of its area.
struct DestinationSpec {
    DestinationId id{};
    // Where the navigation lists it, smaller first; the areas count in tens, so a new one fits between.
    int order = 0;
    QString label{};  // shown in the navigation and as the page title
    AppIcon icon{};
    std::optional<UserPermission> permission;                           // needed to see it; none for everybody
    std::function<QWidget *(PageContext, QWidget *parent)> makePage{};  // builds the page when first shown
    std::function<AppIcon(const StoreFace &)> iconFor{};                // absent: icon
    std::function<bool(const StoreFace &)> isVisible{};                 // absent: shown
    std::function<DestinationBadge(AppStore &)> badge{};                // the small count pill, or none
    // The changes after which the badge is asked again; the badge is asked on every change when empty. A badge
    // still counting is asked again once the kept agenda is made again.
    std::vector<Collection> badgeSources{};
};

// What one area offers the others. Each is filled in by the area that owns it; an empty one does the
// least (no items, nothing opens), so a page never depends on an area that has not arrived yet.
struct AreaActions {
    // The shell: shows a destination (nothing when the user may not see it).
    std::function<void(DestinationId)> openDestination;
    // The agenda: the branch's open follow-ups within the horizon, overdue first, then by date, found in steps:
    // each call of what it gives walks a short part and answers the items once the walk has ended. The store
    // must hold still from its first call to its answer.
    using ReminderSteps = std::function<std::optional<std::vector<VeterinaryReminderItem>>()>;
    std::function<ReminderSteps(AppStore &, int horizonDays, const QString &branchId)> reminderSteps;
    // The engagement area: when the item's WhatsApp reminder was last logged, and sending one.
    std::function<std::optional<LocalDateTime>(AppStore &, const VeterinaryReminderItem &)> reminderLastSent;
    std::function<void(QWidget *context, const VeterinaryReminderItem &, AppStore &)> openReminderWhatsApp;
    // The agenda: opens the record behind an agenda item (or tells that it cannot be found).
    std::function<void(QWidget *context, const VeterinaryAgendaItem &, AppStore &)> openAgendaItemSource;
    // The examinations area: the follow-up examination of a control or a surgery (`sourceType` "examination" or
    // "surgery"), the complaint filled in; `showPrevious` opens the record followed up. True when it was saved.
    std::function<QCoro::Task<bool>(QWidget *context, AppStore &, std::shared_ptr<Customer>,
                                    const CustomerLinkedProfile &pet, QString sourceId, QString sourceType,
                                    QString complaint, std::function<void()> showPrevious)>
        openFollowUpExamination;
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
    // The customers area: "Yeni müşteri hızlı kayıt" of a new appointment; the new customer, or null.
    std::function<QCoro::Task<std::shared_ptr<Customer>>(QWidget *context, AppStore &)> addQuickCustomer;
    // The suppliers area: adds a supplier without announcing it (the caller does); the new one, or null.
    std::function<QCoro::Task<std::shared_ptr<SupplierAccount>>(QWidget *context, AppStore &)> addQuickSupplier;
    // The stock area: a card for an item of the supplier's invoice (the name, or a barcode of four or more
    // digits, from `initialQuery`); the card made, or null.
    std::function<QCoro::Task<std::shared_ptr<StockItem>>(
        QWidget *context, AppStore &, std::shared_ptr<SupplierAccount> supplier, QString initialQuery)>
        addPurchaseStockCard;
    // The engagement area: the membership and the point dialogs as the customer card opens them.
    std::function<QCoro::Task<>(QWidget *context, AppStore &, std::shared_ptr<Customer>)> showMembershipDialog;
    std::function<QCoro::Task<>(QWidget *context, AppStore &, std::shared_ptr<Customer>)> showPointsDialog;
};

// One page of a pet, drawn as a button on each pet card of the customer card.
struct PetPageSpec {
    QString key{};  // names the page: the button is "pet-<key>-<pet id>"; a later registration of a key replaces it
    QString label{};
    int order = 0;  // buttons go by order, then by registration
    // Opens the page (the card opens it only while the owner belongs to the current branch).
    std::function<void(QWidget *context, AppStore &, std::shared_ptr<Customer>, const CustomerLinkedProfile &pet)>
        open{};
};

// Opens the page of one record of a pet; registered by the area that owns the record's collection.
using RecordOpener = std::function<void(QWidget *context, AppStore &, std::shared_ptr<Customer>,
                                        const CustomerLinkedProfile &pet, const QString &recordId)>;

// The destinations and actions of every area. The shell owns one, filled by the areas' modules.
class AreaRegistry {
public:
    // Replaces an earlier registration of the same id, so a real page takes over from a stand-in.
    void addDestination(DestinationSpec spec);
    // In the navigation's order (by `order`, then by id).
    const std::vector<DestinationSpec> &destinations() const { return destinations_; }
    const DestinationSpec *destination(DestinationId id) const;

    // Replaces an earlier page of the same key (keeping its place among equal orders).
    void addPetPage(PetPageSpec spec);
    // By order, then by registration.
    const std::vector<PetPageSpec> &petPages() const { return petPages_; }

    // Each collection has its own opener: registering one never replaces another's.
    void addRecordOpener(Collection collection, RecordOpener opener);
    // False when no area opens records of that collection.
    bool openRecord(Collection collection, QWidget *context, AppStore &store, std::shared_ptr<Customer> customer,
                    const CustomerLinkedProfile &pet, const QString &recordId) const;

    AreaActions actions;

private:
    std::vector<DestinationSpec> destinations_;
    std::vector<PetPageSpec> petPages_;
    std::array<RecordOpener, kCollectionCount> recordOpeners_{};
};
