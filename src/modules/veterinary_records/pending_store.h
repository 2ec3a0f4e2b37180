/*
 * Inline functions in the shape of store operations for examination tickets and prescriptions.
 * None of them writes to the store. The ticket lookup answers null, and the functions that add,
 * update or archive answer a text, which a caller that reads an engaged optional as a refusal will
 * take as one. The branch list returns the store's whole prescription list by value and uses none
 * of its other arguments.
 */
#pragma once
// TEMPORARY until the store operations land.
#include <QString>
#include <memory>
#include <optional>

#include "core/records/veterinary_clinical.h"
#include "core/store/app_store.h"
struct SalesTicket;
struct ServiceItem;
struct Customer;
struct CustomerLinkedProfile;
inline std::shared_ptr<SalesTicket> veterinaryExaminationTicketFor(const AppStore &, const VeterinaryExamination &) {
    return nullptr;
}
inline std::optional<QString> addVeterinaryExaminationToTicket(AppStore &, const Customer &,
                                                               const VeterinaryExamination &,
                                                               const CustomerLinkedProfile &, const ServiceItem &) {
    return QStringLiteral("x");
}
inline RecordList<VeterinaryPrescription> veterinaryPrescriptionsForBranch(const AppStore &store, const QString &,
                                                                           const QString &, const QString &,
                                                                           bool = false) {
    return store.veterinaryPrescriptions;
}
// Input of both the add and the update function. Each member has an initialiser, so a caller may
// name just the fields it has. The medicine lines are held by value.
struct PrescriptionForm {
    QString staffId{};
    LocalDateTime prescribedAt{};
    QString examinationId{};
    QString diagnosis{};
    std::vector<VeterinaryPrescriptionItem> items{};
    QString notes{};
};
inline std::optional<QString> addVeterinaryPrescription(AppStore &, const Customer &, const CustomerLinkedProfile &,
                                                        const PrescriptionForm &) {
    return QStringLiteral("x");
}
inline std::optional<QString> updateVeterinaryPrescription(AppStore &, VeterinaryPrescription &, const Customer &,
                                                           const CustomerLinkedProfile &, const PrescriptionForm &) {
    return QStringLiteral("x");
}
inline std::optional<QString> setVeterinaryPrescriptionArchived(AppStore &, VeterinaryPrescription &, bool) {
    return QStringLiteral("x");
}
