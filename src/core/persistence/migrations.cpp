/*
 * Upgrades a loaded store in memory: it corrects ticket dates, splits visits off partly paid
 * tickets, fills in cash categories, adds permissions to users and divides customers by branch.
 * The functions share nothing but the StoreState they edit in place. The larger passes first build
 * lookups or candidate lists from the store and then rewrite records through them, so a lookup
 * describes the data as it stood when it was built. Steps given a schema version test it before
 * changing anything, while the surgery date repair has no such gate and relies on its own
 * conditions to leave repaired tickets alone.
 */
#include "core/persistence/migrations.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <utility>
#include <vector>

#include "core/persistence/store_state.h"
#include "core/records/appointment.h"
#include "core/records/business.h"
#include "core/records/customer.h"
#include "core/records/finance.h"
#include "core/records/stock.h"
#include "core/records/veterinary_clinical.h"
#include "core/records/veterinary_diagnostics.h"
#include "core/records/veterinary_surgery.h"
#include "core/rules/permissions.h"
#include "core/rules/text_folding.h"

namespace {

const QString kSurgeryUsedItemSource = QStringLiteral("veterinarySurgeryUsedItem");
const QString kMainBranchId = QStringLiteral("branch-main");
// Role names are compared as exact stored text, so changing one of these strings silently stops
// the permission step from recognising users who hold that role.
const QString kOwnerRole = QStringLiteral("İşletme sahibi");
const QString kManagerRole = QStringLiteral("Yönetici");
const QString kReceptionRole = QStringLiteral("Resepsiyon");
const QString kStaffRole = QStringLiteral("Personel");

constexpr std::int64_t kOneSecondMicros = 1'000'000;
// Payments are compared with what stays behind to within a cent.
constexpr double kMoneyTolerance = 0.009;

// One matching line is enough, whatever else the ticket bills. An empty prefix accepts a used-item
// line of any surgery, because every string starts with the empty one.
bool isSurgeryTicketOf(const SalesTicket &ticket, const QString &linePrefix) {
    return std::any_of(ticket.lines.begin(), ticket.lines.end(), [&](const TicketLine &line) {
        return line.sourceType == kSurgeryUsedItemSource && line.sourceId.startsWith(linePrefix);
    });
}

// The first record of each id, as every lookup by id finds it.
template <class T>
QHash<QString, T *> firstById(const RecordList<T> &list) {
    // The map holds plain pointers and owns nothing: they last only as long as the list's records
    // do. The check before inserting matters because QHash::insert would replace an earlier record
    // with a later duplicate.
    QHash<QString, T *> byId;
    byId.reserve(static_cast<qsizetype>(list.size()));
    for (const auto &record : list)
        if (!byId.contains(record->id)) byId.insert(record->id, record.get());
    return byId;
}

// Zero padding gives each day one fixed spelling, such as 2024-03-05, so two times fall on the
// same day exactly when their keys are equal.
QString dayKey(const LocalDateTime &time) {
    return QStringLiteral("%1-%2-%3")
        .arg(time.year(), 4, 10, QLatin1Char('0'))
        .arg(time.month(), 2, 10, QLatin1Char('0'))
        .arg(time.day(), 2, 10, QLatin1Char('0'));
}

// Keywords must be written in lower case, since they are searched for in a description that has
// already been lower-cased.
struct ExpenseKeywords {
    QString categoryId;
    QStringList keywords;
};

// Tried in this order; the first group with a keyword in the description wins.
const std::vector<ExpenseKeywords> &expenseKeywords() {
    // Order decides when a description holds words of several groups: "personel yemek" reaches
    // "yemek" in the meals group before "personel" in the staff group, so it becomes
    // expense_meals.
    static const std::vector<ExpenseKeywords> groups{
        {QStringLiteral("expense_rent"), {QStringLiteral("kira")}},
        {QStringLiteral("expense_utilities"),
         {QStringLiteral("elektrik"), QStringLiteral("su fatur"), QStringLiteral("doğalgaz"),
          QStringLiteral("dogalgaz"), QStringLiteral("internet"), QStringLiteral("telefon fatur")}},
        {QStringLiteral("expense_cleaning"), {QStringLiteral("temizlik")}},
        {QStringLiteral("expense_meals"),
         {QStringLiteral("yemek"), QStringLiteral("ikram"), QStringLiteral("çay"), QStringLiteral("kahve")}},
        {QStringLiteral("expense_marketing"),
         {QStringLiteral("reklam"), QStringLiteral("instagram"), QStringLiteral("google ads"),
          QStringLiteral("tanıtım"), QStringLiteral("tanitim")}},
        {QStringLiteral("expense_maintenance"),
         {QStringLiteral("bakım"), QStringLiteral("bakim"), QStringLiteral("tamir"), QStringLiteral("servis ücreti"),
          QStringLiteral("servis ucreti")}},
        {QStringLiteral("expense_tax"),
         {QStringLiteral("vergi"), QStringLiteral("harç"), QStringLiteral("harc"), QStringLiteral("stopaj")}},
        {QStringLiteral("expense_staff"),
         {QStringLiteral("maaş"), QStringLiteral("maas"), QStringLiteral("personel"), QStringLiteral("eleman"),
          QStringLiteral("avans"), QStringLiteral("ücret ödemesi"), QStringLiteral("ucret odemesi")}},
    };
    return groups;
}

// Goes from the most specific evidence to the least: supplier name, purchase words, keyword
// groups, then the old category. A description such as "toptancı yemek" is therefore a supplier
// purchase and not a meal.
QString expenseCategoryId(const CashEntry &entry, const QStringList &supplierNames) {
    static const QStringList purchaseWords{QStringLiteral("toptancı"), QStringLiteral("toptanci"),
                                           QStringLiteral("tedarik")};
    static const QString purchase = QStringLiteral("expense_supplier_purchase");
    const QString description = simpleLower(entry.description);
    // A supplier name counts only at the start of the description, while the words below may stand
    // anywhere in it. The names must arrive lower-cased and not blank, as a blank one would match
    // every entry.
    for (const QString &name : supplierNames)
        if (description.startsWith(name)) return purchase;
    for (const QString &word : purchaseWords)
        if (description.contains(word)) return purchase;
    for (const ExpenseKeywords &group : expenseKeywords())
        for (const QString &word : group.keywords)
            if (description.contains(word)) return group.categoryId;
    return cashCategoryIdForLegacy(entry.category);
}

void grant(AppUser &user, std::initializer_list<UserPermission> permissions) {
    for (UserPermission p : permissions) user.permissions.insert(p);
}

}  // namespace

bool surgeryTicketRepairLooksAt(const SalesTicket &ticket) {
    // The empty prefix asks for used items of any surgery; which surgery a ticket belongs to is
    // settled later, in the repair loop.
    return ticket.businessId == StoreState::kBusinessId && isSurgeryTicketOf(ticket, QString());
}

void repairSurgeryTicketCreatedDates(StoreState &store) {
    // Only tickets that bill surgery items can match; most documents have none.
    std::vector<SalesTicket *> candidates;
    for (const auto &ticket : store.salesTickets)
        if (surgeryTicketRepairLooksAt(*ticket)) candidates.push_back(ticket.get());
    if (candidates.empty()) return;

    for (const auto &surgery : store.veterinarySurgeryRecords) {
        const QString trimmedId = surgery->id.trimmed();
        // With a blank id the prefix would be a bare colon, which names no surgery.
        if (trimmedId.isEmpty()) continue;
        // The colon ends the id, so surgery "s1" does not claim the lines of "s10", which start
        // with "s10:".
        const QString linePrefix = trimmedId + QLatin1Char(':');
        // The time the surgery was performed takes precedence; the scheduled time stands in when
        // none was recorded.
        const std::int64_t surgeryMicros = surgery->performedAt.value_or(surgery->scheduledAt).toEpochMicros();
        const auto withinASecond = [](const LocalDateTime &a, std::int64_t bMicros) {
            return std::llabs(a.toEpochMicros() - bMicros) <= kOneSecondMicros;
        };
        for (SalesTicket *ticket : candidates) {
            if (ticket->customerId != surgery->customerId || ticket->branchId != surgery->branchId) continue;
            if (!isSurgeryTicketOf(*ticket, linePrefix)) continue;
            if (!withinASecond(ticket->createdAt, surgeryMicros)) continue;
            // Made at a save of its surgery, the ticket's time is its own even when the surgery was then:
            // only a stamp the surgery was not saved at is the old versions' one.
            if (withinASecond(ticket->createdAt, surgery->createdAt.toEpochMicros()) ||
                withinASecond(ticket->createdAt, surgery->updatedAt.toEpochMicros()))
                continue;
            // Once repaired, a ticket has equal creation and change times and stops here, so
            // neither another matching surgery nor the next read moves it again.
            if (!(ticket->createdAt < ticket->updatedAt)) continue;
            // A ticket created 1 March 10:00 and changed 3 March 14:00 is now created 3 March
            // 14:00; one changed later on 1 March keeps its time.
            if (ticket->createdAt.dateOnly() != ticket->updatedAt.dateOnly()) ticket->createdAt = ticket->updatedAt;
        }
    }
}

void repairMixedPartialTicketVisits(StoreState &store, std::int64_t schemaVersion) {
    if (schemaVersion >= 14) return;
    const auto appointmentsById = firstById(store.appointments);
    const QString splitNote = QStringLiteral("Önceki kısmi tahsilatlı adisyondan yeni ziyaret olarak ayrıldı.");
    // Appending to the store's list inside the loop could reallocate it and invalidate the
    // iterators in use.
    RecordList<SalesTicket> created;  // appended once every ticket is examined

    for (const auto &ticket : store.salesTickets) {
        // Requiring a payment also guarantees that front() below has an element to read.
        if (ticket->status != TicketStatus::open || ticket->payments.empty()) continue;
        LocalDateTime firstPaidAt = ticket->payments.front().paidAt;
        // The earliest payment is searched for, so the payments need not be in time order.
        for (const TicketPayment &payment : ticket->payments) firstPaidAt = std::min(firstPaidAt, payment.paidAt);

        struct VisitGroup {
            QString day;
            std::vector<std::size_t> lines;            // indexes into the ticket's lines as read
            const Appointment *appointment = nullptr;  // of the group's first line
        };
        std::vector<VisitGroup> groups;
        // Groups keep indexes into this copy, because the ticket's own lines are rebuilt each time
        // a group leaves and their positions shift.
        const std::vector<TicketLine> original = ticket->lines;
        for (std::size_t i = 0; i < original.size(); ++i) {
            const std::optional<QString> &appointmentId = original[i].appointmentId;
            // Lines without a known appointment cannot be dated to a visit, so they stay on the
            // ticket.
            if (!appointmentId || appointmentId->isEmpty()) continue;
            const Appointment *appointment = appointmentsById.value(*appointmentId);
            if (!appointment) continue;
            // Either sign is enough. With a first payment on 3 May at 12:00, an appointment
            // entered at 15:00 that day is later, and so is one entered on 1 May for 5 May.
            const bool laterVisit =
                firstPaidAt < appointment->createdAt || firstPaidAt.dateOnly() < appointment->startAt.dateOnly();
            if (!laterVisit) continue;
            const QString day = dayKey(appointment->startAt);
            auto group = std::find_if(groups.begin(), groups.end(), [&](const VisitGroup &g) { return g.day == day; });
            // Insertion may move the groups in memory, so the iterator it returns replaces the old
            // one. Lines of other appointments on the same day join this group, but the new ticket
            // takes its branch, id and times from the first.
            if (group == groups.end()) group = groups.insert(groups.end(), VisitGroup{day, {}, appointment});
            group->lines.push_back(i);
        }
        if (groups.empty()) continue;

        std::vector<bool> moved(original.size(), false);
        for (const VisitGroup &group : groups) {
            double groupGross = 0.0;
            for (std::size_t i : group.lines) groupGross += original[i].grossTotal();
            // The subtotal is read afresh for each group, so groups already moved out no longer
            // count, and the whole discount stays with the old ticket. A subtotal of 800, a group
            // of 300 and a discount of 50 leave 450: with 450 paid the group moves, with 600 paid
            // it stays.
            const double staysBehind = std::max(0.0, ticket->grossSubtotal() - groupGross - ticket->discountAmount);
            // A group that cannot leave is passed over and the next is still tried, since a
            // smaller one may fit.
            if (staysBehind + kMoneyTolerance < ticket->paidAmount()) continue;

            auto visit = std::make_shared<SalesTicket>();
            visit->id = store.nextId("ticket");
            visit->businessId = ticket->businessId;
            visit->branchId = group.appointment->branchId;
            visit->customerId = ticket->customerId;
            visit->appointmentId = group.appointment->id;
            visit->origin = TicketOrigin::ticket;
            visit->status = TicketStatus::open;
            visit->paymentMethod = QStringLiteral("Nakit");
            visit->discountAmount = 0.0;
            visit->notes = splitNote;
            // The new ticket is dated by its visit and not by the moment of the upgrade.
            visit->createdAt = group.appointment->startAt;
            visit->updatedAt = group.appointment->startAt;
            visit->createdByUserId = group.appointment->createdByUserId;
            visit->stockApplied = false;
            for (std::size_t i : group.lines) {
                visit->lines.push_back(original[i]);
                moved[i] = true;
            }
            created.push_back(std::move(visit));

            // Rebuilding from the copy leaves out the lines of every group moved so far and keeps
            // the rest in their original order.
            ticket->lines.clear();
            for (std::size_t i = 0; i < original.size(); ++i)
                if (!moved[i]) ticket->lines.push_back(original[i]);
            ticket->updatedAt = LocalDateTime::now();
        }
    }
    store.salesTickets.insert(store.salesTickets.end(), std::make_move_iterator(created.begin()),
                              std::make_move_iterator(created.end()));
}

void migrateCashCategoryIds(StoreState &store, std::int64_t schemaVersion) {
    if (schemaVersion >= 16) return;
    QStringList supplierNames;  // trimmed and lower-cased; blank names never match
    for (const auto &supplier : store.suppliers) {
        const QString name = supplier->name.trimmed();
        if (!name.isEmpty()) supplierNames.append(simpleLower(name));
    }
    // The id is assigned for every entry, replacing whatever it held. Supplier names and keywords
    // play no part for income.
    for (const auto &entry : store.cashEntries)
        entry->categoryId = entry->type == CashType::income ? cashCategoryIdForLegacy(entry->category)
                                                            : expenseCategoryId(*entry, supplierNames);
}

// The gates are independent and add up: a version 4 document passes through all three blocks, a
// version 13 one only through the closed-ticket block. Permissions are only added here, never
// taken away.
void addLegacyUserPermissions(StoreState &store, std::int64_t schemaVersion) {
    if (schemaVersion < 5) {
        for (const auto &user : store.users) {
            if (user->role == kOwnerRole || user->role == kManagerRole)
                grant(*user, {UserPermission::suppliersView, UserPermission::suppliersManage});
            else if (user->role == kReceptionRole)
                grant(*user, {UserPermission::suppliersView});
        }
    }
    if (schemaVersion < 15) {
        for (const auto &user : store.users)
            if (user->role == kManagerRole)
                grant(*user, {UserPermission::ticketsClosedEdit, UserPermission::ticketsClosedDelete});
    }
    if (schemaVersion < 12) {
        // The test is for any role text other than staff, so roles not named in this code qualify
        // too, provided the user may already see appointments.
        for (const auto &user : store.users)
            if (user->role != kStaffRole && permissionGranted(user->permissions, UserPermission::appointmentsView))
                grant(*user, {UserPermission::appointmentsAllStaff});
    }
}

Customer branchCopy(const Customer &customer, const QString &branchId, const QString &copyId) {
    Customer copy = customer;
    copy.id = copyId;
    copy.branchId = branchId;
    // Points and membership stay with the original customer; carrying them over would give the
    // same balance once per branch.
    copy.loyaltyPoints = 0;
    copy.membershipName.clear();
    copy.membershipPlanId.reset();
    copy.membershipStartedAt.reset();
    copy.membershipValidUntil.reset();
    return copy;
}

// Works in three stages: collect the branches each customer id is used in, give each customer a
// home and its copies, then redirect the records. The clinical walk runs twice, first to read
// branches and again to rewrite ids, so it must reach the same records both times.
void bindCustomersToBranches(StoreState &store, std::int64_t schemaVersion,
                             const ClinicalRecordWalk &forEachClinicalRecord) {
    if (schemaVersion >= 23) return;
    QSet<QString> knownBranches;
    for (const auto &branch : store.branches) knownBranches.insert(branch->id);

    // Each customer id's branches in the order met: appointments first, then tickets, then the
    // clinical records. A clinical record was read only with its owner in its branch, known or not,
    // and the next read keeps it only if an owner stays there.
    QHash<QString, QStringList> branchesByCustomer;
    auto meet = [&](const QString &customerId, const QString &branchId) {
        QStringList &branches = branchesByCustomer[customerId];
        if (!branches.contains(branchId)) branches.append(branchId);
    };
    for (const auto &appointment : store.appointments)
        if (knownBranches.contains(appointment->branchId)) meet(appointment->customerId, appointment->branchId);
    for (const auto &ticket : store.salesTickets)
        if (knownBranches.contains(ticket->branchId)) meet(ticket->customerId, ticket->branchId);
    forEachClinicalRecord([&](VeterinaryClinicalRecord &record) { meet(record.customerId, record.branchId); });

    // A copy is not made where a customer read already has its id. Customers that share an id each get
    // their own copy, as they each had their own pets: a record kept with one of them stays kept.
    QSet<QString> readIds;
    // Taken before any copy is appended, so it holds only ids that came with the document; two
    // customers sharing an id therefore do not block each other's copies.
    for (const auto &customer : store.customers) readIds.insert(customer->id);
    QHash<std::pair<QString, QString>, QString> idForBranch;  // (customer id, branch id) → the customer there
    QSet<QString> splitCustomers;

    const std::size_t readCount = store.customers.size();  // the copies appended here are not visited
    for (std::size_t i = 0; i < readCount; ++i) {
        // The pointer is held by value because appending copies below can reallocate the list,
        // which would leave a reference into it dangling.
        const std::shared_ptr<Customer> customer = store.customers[i];
        QStringList branches = branchesByCustomer.value(customer->id);
        if (branches.size() <= 1) {
            // A customer met in no branch goes to the main one, and one met in a single branch is
            // bound there, with no copy needed.
            customer->branchId = branches.isEmpty() ? kMainBranchId : branches.front();
            continue;
        }
        // Sorting makes the home branch and the order of copies independent of the order in which
        // records were met.
        std::sort(branches.begin(), branches.end());
        const QString home = branches.contains(kMainBranchId) ? kMainBranchId : branches.front();
        customer->branchId = home;
        splitCustomers.insert(customer->id);
        idForBranch.insert({customer->id, home}, customer->id);
        for (const QString &branchId : branches) {
            if (branchId == home) continue;
            // The id is built only from the customer and the branch, so it is predictable:
            // customer "c7" in branch "b2" becomes "c7__branch__b2".
            const QString copyId = customer->id + QStringLiteral("__branch__") + branchId;
            // Recorded before the check for an existing customer, so records of that branch are
            // redirected even when no new copy is made.
            idForBranch.insert({customer->id, branchId}, copyId);
            if (readIds.contains(copyId)) continue;
            store.customers.push_back(std::make_shared<Customer>(branchCopy(*customer, branchId, copyId)));
        }
    }
    if (splitCustomers.isEmpty()) return;

    // A pair not in the map leaves the id as it is, which covers customers that were not split and
    // branches they were not met in.
    auto moveTo = [&](QString &customerId, const QString &branchId) {
        const auto it = idForBranch.constFind({customerId, branchId});
        if (it != idForBranch.constEnd()) customerId = *it;
    };
    for (const auto &appointment : store.appointments) moveTo(appointment->customerId, appointment->branchId);
    for (const auto &ticket : store.salesTickets) moveTo(ticket->customerId, ticket->branchId);
    forEachClinicalRecord([&](VeterinaryClinicalRecord &record) { moveTo(record.customerId, record.branchId); });

    // Loyalty and reminders follow the branch of the appointment they name.
    QHash<QString, QString> appointmentBranch;
    // If appointments share an id, the first one decides the branch.
    for (const auto &appointment : store.appointments)
        if (!appointmentBranch.contains(appointment->id))
            appointmentBranch.insert(appointment->id, appointment->branchId);
    auto follow = [&](QString &customerId, const QString &appointmentId) {
        if (appointmentId.isEmpty() || !splitCustomers.contains(customerId)) return;
        const auto branch = appointmentBranch.constFind(appointmentId);
        if (branch != appointmentBranch.constEnd()) moveTo(customerId, *branch);
    };
    // A transaction that names no appointment gives no branch to follow, so it keeps its id and
    // stays with the customer in the home branch.
    for (const auto &transaction : store.loyaltyTransactions)
        if (transaction->appointmentId) follow(transaction->customerId, *transaction->appointmentId);
    for (const auto &log : store.reminderLogs) follow(log->customerId, log->appointmentId);
}
