/*
 * Creates, edits, archives and deletes the customers held in the store, and answers questions
 * about them from the appointment and ticket lists. An editing operation checks its conditions
 * first, then changes the record in place, stamps updatedAt and notifies listeners last, so they
 * see the finished state. It returns none on success and otherwise the text of the refusal. Notes,
 * photos, own prices and pets live inside the customer, so a change to one is announced as a
 * change of the customer. The reading functions take a StoreFace and work their result out anew at
 * each call.
 */
#include "core/store/app_store_customers.h"

#include <QUrl>
#include <algorithm>

#include "core/persistence/state_lists.h"
#include "core/records/appointment.h"
#include "core/records/business.h"
#include "core/records/customer.h"
#include "core/records/edit_merge.h"
#include "core/records/finance.h"
#include "core/records/veterinary_clinical.h"
#include "core/records/veterinary_diagnostics.h"
#include "core/records/veterinary_surgery.h"
#include "core/rules/customer_figures.h"
#include "core/rules/number_input.h"
#include "core/rules/permissions.h"
#include "core/rules/text_folding.h"
#include "core/store/app_store.h"
#include "core/store/app_store_branches.h"
#include "core/store/app_store_lookups.h"

namespace {

// Compares raw UTF-16 code units, so the order is the same under any locale. Letters outside ASCII
// come after z: "ç" (U+00E7, 231) sorts behind "z" (122).
bool codeOrderLess(const QString &a, const QString &b) {
    return std::lexicographical_compare(a.utf16(), a.utf16() + a.size(), b.utf16(), b.utf16() + b.size());
}

// Percent-encoding as a URI component: letters, digits and - _ . ! ~ * ' ( ) stay.
QString encodeComponent(const QString &text) {
    // The encoder turns ":" into %3A, so the "::" between the parts of a guest id cannot occur
    // inside a name or phone. " Ali Can " becomes "Ali%20Can". The result is plain ASCII, so
    // reading it as Latin-1 loses nothing.
    return QString::fromLatin1(QUrl::toPercentEncoding(text.trimmed(), QByteArrayLiteral("!*'()")));
}

// Adding and updating both go through here, so a blank source is stored as the fixed word and not
// as an empty text.
QString sourceOrUnspecified(const QString &source) {
    const QString trimmed = source.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("Belirtilmedi") : trimmed;
}

void announceCustomer(AppStore &store, const Customer &customer) {
    store.notifyListeners(StoreChange::record(Collection::customers, customer.id));
}

// Points into the customer's own list, so the result must not be kept across a change to that
// list. Null when no profile has the id.
CustomerLinkedProfile *linkedProfileOf(Customer &customer, const QString &profileId) {
    for (auto &profile : customer.linkedProfiles)
        if (profile.id == profileId) return &profile;
    return nullptr;
}

// Works for any list whose records carry a customerId; an empty list gives false.
template <class T>
bool namesCustomer(const RecordList<T> &list, const QString &customerId) {
    return std::any_of(list.begin(), list.end(), [&](const auto &record) { return record->customerId == customerId; });
}

// Clinical records name the owner and the pet; a pet's history is kept only while its owner is.
bool hasClinicalRecords(const StoreFace &store, const Customer &customer) {
    bool found = false;
    // The lists hold different record types, hence the generic lambda. Once a match is found, the
    // "found ||" spares searching the lists that are still visited.
    forEachClinicalList(
        store, [&](const ClinicalKindInfo &, const auto &list) { found = found || namesCustomer(list, customer.id); });
    return found;
}

}  // namespace

QString _buildAnonymousCustomerId(const QString &prefix, const QString &name, const QString &phone) {
    const QString sep = QStringLiteral("::");
    // The time in microseconds tells apart two guests with the same name and phone. Name "Ali Can"
    // and phone "12 34" give prefix::Ali%20Can::12%2034::<micros>.
    return prefix + sep + encodeComponent(name) + sep + encodeComponent(phone) + sep +
           QString::number(LocalDateTime::now().toEpochMicros());
}

QString buildAnonymousWalkInCustomerId(const QString &name, const QString &phone) {
    return _buildAnonymousCustomerId(QStringLiteral("__vorla_walk_in__"), name, phone);
}

QString buildAnonymousAppointmentCustomerId(const QString &name, const QString &phone) {
    return _buildAnonymousCustomerId(QStringLiteral("__vorla_walk_in_appointment__"), name, phone);
}

std::shared_ptr<Customer> addCustomer(AppStore &store, const QString &name, const QString &phone, CustomerGroup group,
                                      const QString &source, const QString &email, const QString &notes) {
    auto customer = std::make_shared<Customer>();
    customer->id = store.nextId("customer");
    // Read once, so createdAt and updatedAt of a new customer are equal.
    const LocalDateTime now = LocalDateTime::now();
    customer->businessId = AppStore::kBusinessId;
    customer->branchId = store.currentBranchId;
    customer->name = name.trimmed();
    customer->phone = phone.trimmed();
    customer->email = email.trimmed();
    customer->notes = notes.trimmed();
    customer->source = sourceOrUnspecified(source);
    customer->group = group;
    customer->createdAt = now;
    customer->updatedAt = now;
    // The list and the caller share this one record. It is listed before the announcement so that
    // a listener looking it up finds it.
    store.customers.push_back(customer);
    announceCustomer(store, *customer);
    return customer;
}

std::optional<QString> updateCustomerDetails(AppStore &store, Customer &customer, const CustomerDetails &details,
                                             OpenedRecord<Customer> *edit) {
    // A caller may still hold a customer that has left the list. Writing to it would change a
    // record the store no longer shows, so it is refused here, as in the other editing operations.
    if (!AppStore::isListed(store.customers, customer)) return AppStore::kRecordNoLongerListed;
    // Sets the card's fields on whichever customer it is handed. It is passed to putEdit instead
    // of being run here, because with an opened record the changes must first be compared with the
    // customer as it stands.
    const auto write = [&details](Customer &written) {
        written.name = details.name.trimmed();
        written.phone = details.phone.trimmed();
        written.email = details.email.trimmed();
        written.address = details.address.trimmed();
        written.source = sourceOrUnspecified(details.source);
        written.group = details.group;
        written.birthDate = details.birthDate;
        written.preferredStaffId = details.preferredStaffId;
        written.preferences = details.preferences.trimmed();
        written.allergies = details.allergies.trimmed();
        written.colorFormula = details.colorFormula.trimmed();
        written.hairType = details.hairType.trimmed();
        written.hairCondition = details.hairCondition.trimmed();
        written.porosity = details.porosity.trimmed();
        written.naturalLevel = details.naturalLevel.trimmed();
        written.greyPercentage = details.greyPercentage.trimmed();
        written.notes = details.notes.trimmed();
        written.marketingConsent = details.marketingConsent;
        written.whatsAppConsent = details.whatsAppConsent;
        written.reminderEnabled = details.reminderEnabled;
        written.updatedAt = LocalDateTime::now();
        written.tags = cleanTagSet(details.tags);
        // A given map replaces the stored one as a whole; entries are not merged one by one.
        if (details.sectorData) written.sectorData = cleanFieldMap(*details.sectorData);
    };
    // A refusal leaves before the announcement, so listeners hear only of an edit that was
    // accepted.
    if (auto refusal = putEdit(customer, edit, write)) return refusal;
    announceCustomer(store, customer);
    return std::nullopt;
}

// The customer stays in the list, and records naming it still find it. Archiving an archived
// customer again moves archivedAt to the present.
std::optional<QString> archiveCustomer(AppStore &store, Customer &customer) {
    if (!AppStore::isListed(store.customers, customer)) return AppStore::kRecordNoLongerListed;
    const LocalDateTime now = LocalDateTime::now();
    customer.isArchived = true;
    customer.archivedAt = now;
    customer.updatedAt = now;
    announceCustomer(store, customer);
    return std::nullopt;
}

std::optional<QString> restoreCustomer(AppStore &store, Customer &customer) {
    if (!AppStore::isListed(store.customers, customer)) return AppStore::kRecordNoLongerListed;
    customer.isArchived = false;
    // Cleared together with the flag, so a customer in use carries no archive date.
    customer.archivedAt.reset();
    customer.updatedAt = LocalDateTime::now();
    announceCustomer(store, customer);
    return std::nullopt;
}

std::optional<QString> deleteCustomerPermanently(AppStore &store, Customer &customer) {
    if (!AppStore::isListed(store.customers, customer)) return AppStore::kRecordNoLongerListed;
    // These records refer to the customer by id alone, so deleting it would leave them naming
    // nobody. One match in any list is enough to refuse; archiving remains possible.
    if (namesCustomer(store.appointments, customer.id) || namesCustomer(store.salesTickets, customer.id) ||
        namesCustomer(store.loyaltyTransactions, customer.id) || namesCustomer(store.reminderLogs, customer.id) ||
        hasClinicalRecords(store, customer))
        return kCustomerHasHistory;
    // Copied before the erase: if the list holds the last reference, the customer is destroyed
    // there and its id can no longer be read.
    const QString id = customer.id;
    // Matches by address, not by id, so exactly the record passed in is removed. The lambda does
    // not read the customer's contents, which may be gone by then.
    std::erase_if(store.customers, [&customer](const auto &listed) { return listed.get() == &customer; });
    store.notifyListeners(StoreChange::record(Collection::customers, id));
    return std::nullopt;
}

std::optional<QString> addCustomerNote(AppStore &store, Customer &customer, const QString &text, bool isStaffAlert) {
    if (!AppStore::isListed(store.customers, customer)) return AppStore::kRecordNoLongerListed;
    const QString trimmed = text.trimmed();
    // Returns none, just as for a stored note, so the caller cannot tell the two apart by the
    // result.
    if (trimmed.isEmpty()) return std::nullopt;
    const LocalDateTime now = LocalDateTime::now();
    CustomerNote note;
    note.id = store.nextId("note");
    note.text = trimmed;
    note.createdAt = now;
    note.isStaffAlert = isStaffAlert;
    // Put at the front, which keeps the newest note first without sorting.
    customer.timelineNotes.insert(customer.timelineNotes.begin(), std::move(note));
    customer.updatedAt = now;
    announceCustomer(store, customer);
    return std::nullopt;
}

QString clientPhotoCategoryLabel(ClientPhotoCategory category) {
    switch (category) {
        case ClientPhotoCategory::profile:
            return QStringLiteral("Müşteri fotoğrafı");
        case ClientPhotoCategory::before:
            return QStringLiteral("İşlem öncesi");
        case ClientPhotoCategory::after:
            return QStringLiteral("İşlem sonrası");
        case ClientPhotoCategory::other:
            // Leaves the switch for the shared text below, which also serves a value outside the
            // listed ones. Without a default label, compilers can warn when a new category is not
            // handled.
            break;
    }
    return QStringLiteral("Diğer");
}

std::optional<QString> addCustomerPhoto(AppStore &store, Customer &customer, const QByteArray &bytes,
                                        const QString &label, ClientPhotoCategory category) {
    if (!AppStore::isListed(store.customers, customer)) return AppStore::kRecordNoLongerListed;
    const LocalDateTime now = LocalDateTime::now();
    ClientPhoto photo;
    photo.id = store.nextId("photo");
    photo.bytes = bytes;
    // A blank label takes the category's text: "  " with the category before is stored as "İşlem
    // öncesi".
    photo.label = label.trimmed().isEmpty() ? clientPhotoCategoryLabel(category) : label.trimmed();
    photo.category = category;
    photo.createdAt = now;
    // Newest photo first, as with the notes.
    customer.photos.insert(customer.photos.begin(), std::move(photo));
    customer.updatedAt = now;
    announceCustomer(store, customer);
    return std::nullopt;
}

std::optional<QString> removeCustomerPhoto(AppStore &store, Customer &customer, const QString &photoId) {
    if (!AppStore::isListed(store.customers, customer)) return AppStore::kRecordNoLongerListed;
    std::erase_if(customer.photos, [&photoId](const ClientPhoto &photo) { return photo.id == photoId; });
    customer.updatedAt = LocalDateTime::now();
    announceCustomer(store, customer);
    return std::nullopt;
}

std::optional<QString> setCustomerCustomPrice(AppStore &store, Customer &customer, const QString &serviceId,
                                              std::optional<double> price) {
    if (!AppStore::isListed(store.customers, customer)) return AppStore::kRecordNoLongerListed;
    // Checked before the list is touched, so a refused amount leaves the old price in force.
    // Removing a price needs no such check.
    if (price)
        if (auto refusal = amountRefusal(*price)) return refusal;
    // Looking for an existing entry first keeps one price per service. With s1 at 100 stored, 120
    // for s1 replaces it, 80 for s2 is appended, and none for s1 erases it.
    auto entry = std::find_if(customer.customPrices.begin(), customer.customPrices.end(),
                              [&serviceId](const auto &e) { return e.first == serviceId; });
    if (!price) {
        // Removing a price that was not set leaves the list alone, yet the customer is still
        // stamped and announced below.
        if (entry != customer.customPrices.end()) customer.customPrices.erase(entry);
    } else if (entry != customer.customPrices.end()) {
        entry->second = *price;
    } else {
        customer.customPrices.emplace_back(serviceId, *price);
    }
    customer.updatedAt = LocalDateTime::now();
    announceCustomer(store, customer);
    return std::nullopt;
}

std::optional<QString> addCustomerLinkedProfile(AppStore &store, Customer &customer, const OrderedTextMap &fields,
                                                const QString &name, const QString &notes) {
    // The right is checked first, so a user without it gets that refusal whatever else is wrong
    // with the call.
    if (!store.canManageCustomerProfileSector()) return kNoCustomerCardRight;
    if (!AppStore::isListed(store.customers, customer)) return AppStore::kRecordNoLongerListed;
    if (name.trimmed().isEmpty()) return kLinkedProfileNameMissing;
    const LocalDateTime now = LocalDateTime::now();
    CustomerLinkedProfile profile;
    // Drawn after the checks, so a refused call takes no id from the store.
    profile.id = store.nextId("linked-profile");
    profile.name = name.trimmed();
    // customerLinkedProfiles returns only profiles for which isPet holds, so the type is set here
    // and not left to the caller.
    profile.profileType = QStringLiteral("pet");
    profile.fields = cleanFieldMap(fields);
    profile.notes = notes.trimmed();
    profile.createdAt = now;
    profile.updatedAt = now;
    customer.linkedProfiles.push_back(std::move(profile));
    customer.updatedAt = now;
    announceCustomer(store, customer);
    return std::nullopt;
}

std::optional<QString> updateCustomerLinkedProfile(AppStore &store, Customer &customer, const OrderedTextMap &fields,
                                                   const QString &name, const QString &notes, const QString &profileId,
                                                   OpenedRecord<CustomerLinkedProfile> *edit) {
    if (!store.canManageCustomerProfileSector()) return kNoCustomerCardRight;
    if (!AppStore::isListed(store.customers, customer)) return AppStore::kRecordNoLongerListed;
    CustomerLinkedProfile *profile = linkedProfileOf(customer, profileId);
    if (!profile) return kLinkedProfileMissing;
    if (name.trimmed().isEmpty()) return kLinkedProfileNameMissing;
    // Shared by the pet and its owner below, so both carry the same time of change.
    const LocalDateTime now = LocalDateTime::now();
    const auto write = [&](CustomerLinkedProfile &written) {
        written.name = name.trimmed();
        written.notes = notes.trimmed();
        written.fields = cleanFieldMap(fields);
        written.updatedAt = now;
    };
    // The pet is compared and written on its own. Its owner is stamped only after the edit is
    // accepted, so a refusal leaves both as they were.
    if (auto refusal = putEdit(*profile, edit, write)) return refusal;
    customer.updatedAt = now;
    announceCustomer(store, customer);
    return std::nullopt;
}

// Serves both directions: true archives the pet and false brings it back. The pet keeps its place
// in the customer's list either way.
std::optional<QString> setCustomerLinkedProfileArchived(AppStore &store, bool archived, Customer &customer,
                                                        const QString &profileId) {
    if (!store.canManageCustomerProfileSector()) return kNoCustomerCardRight;
    if (!AppStore::isListed(store.customers, customer)) return AppStore::kRecordNoLongerListed;
    CustomerLinkedProfile *profile = linkedProfileOf(customer, profileId);
    if (!profile) return kLinkedProfileMissing;
    const LocalDateTime now = LocalDateTime::now();
    profile->isArchived = archived;
    profile->updatedAt = now;
    customer.updatedAt = now;
    announceCustomer(store, customer);
    return std::nullopt;
}

// Returns copies, so changing one does not reach the customer; edits go through
// updateCustomerLinkedProfile with the pet's id.
std::vector<CustomerLinkedProfile> customerLinkedProfiles(const Customer &customer) {
    std::vector<CustomerLinkedProfile> pets;
    for (const auto &profile : customer.linkedProfiles)
        if (profile.isPet()) pets.push_back(profile);
    // Both names are lowered before comparing, so case does not split the list. Pets with equal
    // names keep their stored order.
    std::stable_sort(pets.begin(), pets.end(), [](const auto &a, const auto &b) {
        return codeOrderLess(simpleLower(a.name), simpleLower(b.name));
    });
    return pets;
}

std::optional<QString> setCustomerProfileSector(AppStore &store, CustomerProfileSector sector) {
    // Tested before the right, so any other sector is refused with this text even for a user who
    // may edit the card.
    if (sector != CustomerProfileSector::veterinary)
        return QStringLiteral("Ridudizud sürümünde işletme türü değiştirilemez.");
    if (!store.canManageCustomerProfileSector())
        return QStringLiteral("Müşteri kartı profilini değiştirme yetkiniz yok.");
    store.customerProfileSector = sector;
    // Choosing the sector also marks it as confirmed, even when the value itself was already set.
    store.customerProfileSectorConfirmed = true;
    store.notifyListeners(StoreChange::ofSettings());
    return std::nullopt;
}

RecordList<Customer> customersForBranch(const StoreFace &store, const std::optional<QString> &branchId,
                                        bool includeArchived) {
    // No branch given means the one the store currently works in.
    const QString branch = branchId.value_or(store.currentBranchId);
    // The branch check applies to a signed-in user; without a sign-in the customers of the
    // requested branch are listed unchecked.
    if (store.isAuthenticated() && !branchAvailableToCurrentUser(store, branch)) return {};
    RecordList<Customer> list;
    for (const auto &customer : store.customers)
        if (customer->branchId == branch && (includeArchived || !customer->isArchived)) list.push_back(customer);
    return list;
}

RecordList<Appointment> appointmentsForCustomer(const StoreFace &store, const QString &customerId) {
    RecordList<Appointment> list;
    for (const auto &appointment : store.appointments)
        if (appointment->customerId == customerId) list.push_back(appointment);
    // The operands are swapped to put the latest start first. Appointments with the same start
    // keep their list order.
    std::stable_sort(list.begin(), list.end(), [](const auto &a, const auto &b) { return b->startAt < a->startAt; });
    return list;
}

int customerVisitCount(const StoreFace &store, const QString &customerId) {
    // The ticket list is left empty, so the count rests on the appointments alone; the no-show
    // count and last visit below do the same.
    return customerFigures(customerId, store.appointments, {}).visits;
}

int customerNoShowCount(const StoreFace &store, const QString &customerId) {
    return customerFigures(customerId, store.appointments, {}).noShows;
}

std::optional<LocalDateTime> customerLastVisit(const StoreFace &store, const QString &customerId) {
    return customerFigures(customerId, store.appointments, {}).lastVisit;
}

double customerLifetimeValue(const StoreFace &store, const QString &customerId) {
    // Passes both lists, unlike the three figures above, because spending also draws on the
    // tickets.
    return customerFigures(customerId, store.appointments, store.salesTickets).lifetimeValue;
}

// Without a cloud context the answer is yes at once. With one, an owner passes by role, and anyone
// else needs all three rights: ticketsView and appointmentsView without staffManage still give
// false.
bool customerFiguresCoverTheBusiness(const StoreFace &store) {
    // The signed-in user's role and rights are those of his cloud context.
    if (!store._cloudUserContext) return true;
    const auto user = store.currentUser();
    // A cloud context without a current user has no rights to judge by, so the figures are not
    // claimed to be complete.
    if (!user) return false;
    if (user->role == roles::owner) return true;
    return store.hasPermission(UserPermission::staffManage) && store.hasPermission(UserPermission::ticketsView) &&
           store.hasPermission(UserPermission::appointmentsView);
}

// The order of the ticket list decides: an earlier ticket naming the appointment on a line wins
// over a later one naming it directly. Null when none does.
std::shared_ptr<SalesTicket> ticketForAppointment(const StoreFace &store, const QString &appointmentId) {
    for (const auto &ticket : store.salesTickets) {
        // Skipped before any comparison, so a cancelled ticket does not hide a later valid one for
        // the same appointment.
        if (ticket->status == TicketStatus::cancelled) continue;
        if (ticket->appointmentId == appointmentId) return ticket;
        for (const auto &line : ticket->lines)
            if (line.appointmentId == appointmentId) return ticket;
    }
    return nullptr;
}

RecordList<SalesTicket> ticketsForCustomer(const StoreFace &store, const QString &customerId) {
    // Answers before the search, so a ticket that does carry the guest id is not listed either.
    if (isAnonymousCustomerId(customerId)) return {};
    RecordList<SalesTicket> list;
    for (const auto &ticket : store.salesTickets)
        if (ticket->customerId == customerId && ticket->status != TicketStatus::cancelled) list.push_back(ticket);
    // Newest first by creation; tickets created at the same moment keep their list order.
    std::stable_sort(list.begin(), list.end(),
                     [](const auto &a, const auto &b) { return b->createdAt < a->createdAt; });
    return list;
}

double customerAccountBalance(const StoreFace &store, const QString &customerId) {
    if (isAnonymousCustomerId(customerId)) return 0;
    // The appointments are left empty here, so the balance comes from the tickets alone.
    return customerFigures(customerId, {}, store.salesTickets).balance;
}
