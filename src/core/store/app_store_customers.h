#pragma once

// Customers, their pets, guest identities and the figures of the customer views.

#include <memory>
#include <vector>

#include "core/records/appointment.h"
#include "core/records/customer.h"
#include "core/records/finance.h"
#include "core/records/record_edit.h"
#include "core/store/store_face.h"

// ---- Guest identities
// "<prefix>::<name>::<phone>::<micros now>" with name and phone trimmed and percent-encoded.
QString _buildAnonymousCustomerId(const QString &prefix, const QString &name, const QString &phone);
QString buildAnonymousWalkInCustomerId(const QString &name, const QString &phone);
QString buildAnonymousAppointmentCustomerId(const QString &name, const QString &phone);

// ---- Customers
// What the customer card writes; texts as typed (the store trims them).
struct CustomerDetails {
    QString name;
    QString phone;
    QString email;
    QString address;
    QString source;
    CustomerGroup group = CustomerGroup::standard;
    std::optional<LocalDateTime> birthDate;
    std::optional<QString> preferredStaffId;
    QString preferences;
    QString allergies;
    QString colorFormula;
    QString hairType;
    QString hairCondition;
    QString porosity;
    QString naturalLevel;
    QString greyPercentage;
    QString notes;
    bool marketingConsent = false;
    bool whatsAppConsent = false;
    bool reminderEnabled = true;
    QStringList tags;
    std::optional<OrderedTextMap> sectorData;  // none keeps the stored one
};

// A customer of the current branch, appended to the list. Nothing is checked: the dialogs refuse a blank
// name or phone before calling.
std::shared_ptr<Customer> addCustomer(AppStore &store, const QString &name, const QString &phone, CustomerGroup group,
                                      const QString &source, const QString &email = {}, const QString &notes = {});
// The operations below refuse only a customer that is no longer listed, except where said.
// With `edit` (the customer as the card opened it), only what the card changed is put onto the customer as it
// stands; a field another desk changed meanwhile refuses with kEditConflictText until the user agreed to replace it.
std::optional<QString> updateCustomerDetails(AppStore &store, Customer &customer, const CustomerDetails &details,
                                             OpenedRecord<Customer> *edit = nullptr);
std::optional<QString> archiveCustomer(AppStore &store, Customer &customer);
std::optional<QString> restoreCustomer(AppStore &store, Customer &customer);
// Refused while an appointment, ticket, loyalty transaction, reminder log or clinical record names the customer.
std::optional<QString> deleteCustomerPermanently(AppStore &store, Customer &customer);
inline const QString kCustomerHasHistory =
    QStringLiteral("Bu müşterinin geçmiş işlemleri bulunduğu için kalıcı olarak silinemez. Arşive alın.");
// A blank note is ignored (no change, no announcement).
std::optional<QString> addCustomerNote(AppStore &store, Customer &customer, const QString &text, bool isStaffAlert);
QString clientPhotoCategoryLabel(ClientPhotoCategory category);
std::optional<QString> addCustomerPhoto(AppStore &store, Customer &customer, const QByteArray &bytes,
                                        const QString &label, ClientPhotoCategory category);
// Announces even when the photo is gone already.
std::optional<QString> removeCustomerPhoto(AppStore &store, Customer &customer, const QString &photoId);
// None removes the service's own price.
std::optional<QString> setCustomerCustomPrice(AppStore &store, Customer &customer, const QString &serviceId,
                                              std::optional<double> price);

// ---- Pets (linked profiles); these need canManageCustomerProfileSector.
inline const QString kNoCustomerCardRight = QStringLiteral("Müşteri kartını düzenleme yetkiniz yok.");
inline const QString kLinkedProfileMissing = QStringLiteral("Bağlı profil bulunamadı.");
inline const QString kLinkedProfileNameMissing = QStringLiteral("Profil adını girin.");
std::optional<QString> addCustomerLinkedProfile(AppStore &store, Customer &customer, const OrderedTextMap &fields,
                                                const QString &name, const QString &notes);
// With `edit` (the pet as its editor opened it), as updateCustomerDetails.
std::optional<QString> updateCustomerLinkedProfile(AppStore &store, Customer &customer, const OrderedTextMap &fields,
                                                   const QString &name, const QString &notes, const QString &profileId,
                                                   OpenedRecord<CustomerLinkedProfile> *edit = nullptr);
std::optional<QString> setCustomerLinkedProfileArchived(AppStore &store, bool archived, Customer &customer,
                                                        const QString &profileId);
// The customer's pets, archived ones included, by lower-cased name.
std::vector<CustomerLinkedProfile> customerLinkedProfiles(const Customer &customer);
std::optional<QString> setCustomerProfileSector(AppStore &store, CustomerProfileSector sector);

// ---- Lists and figures (every branch; an id no record names gives 0, none or an empty list)
// The branch's customers in list order; empty for a branch the signed-in user may not open.
RecordList<Customer> customersForBranch(const StoreFace &store, const std::optional<QString> &branchId = std::nullopt,
                                        bool includeArchived = true);
// Newest start first.
RecordList<Appointment> appointmentsForCustomer(const StoreFace &store, const QString &customerId);
int customerVisitCount(const StoreFace &store, const QString &customerId);
int customerNoShowCount(const StoreFace &store, const QString &customerId);
std::optional<LocalDateTime> customerLastVisit(const StoreFace &store, const QString &customerId);
double customerLifetimeValue(const StoreFace &store, const QString &customerId);
// Whether the customers' figures (visits, spending, balance) count the whole business's records. A cloud
// login of limited rights receives only what it may read: no tickets without a tickets right, and only the
// records of its branches and its own appointments unless it manages the staff.
bool customerFiguresCoverTheBusiness(const StoreFace &store);
// The first ticket, not cancelled, that names the appointment itself or on a line.
std::shared_ptr<SalesTicket> ticketForAppointment(const StoreFace &store, const QString &appointmentId);
// The customer's tickets that are not cancelled, newest first; none for a guest id.
RecordList<SalesTicket> ticketsForCustomer(const StoreFace &store, const QString &customerId);
// What the customer still owes (negative: a credit); 0 for a guest id.
double customerAccountBalance(const StoreFace &store, const QString &customerId);
