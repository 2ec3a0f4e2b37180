#pragma once

// Surgeries of a pet: planning, editing (the post-operative recovery and discharge go through the same
// update), archiving and restoring; and what the used drugs and materials do on a save: the branch stock
// follows the net change per stock item, and billed items are lines of the surgery's open sales ticket.

#include <QString>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/records/customer.h"
#include "core/records/finance.h"
#include "core/records/local_date_time.h"
#include "core/records/record_edit.h"
#include "core/records/stock.h"
#include "core/records/veterinary_surgery.h"
#include "core/store/store_face.h"

struct SurgeryForm {
    QString staffId{};  // the operator; blank: none, or the signed-in "Personel" user's own staff member
    QString assistantStaffId{};
    VeterinarySurgeryType surgeryType = VeterinarySurgeryType::softTissue;
    QString operationName{};
    LocalDateTime scheduledAt{};
    std::optional<LocalDateTime> performedAt{};
    VeterinarySurgeryStatus status = VeterinarySurgeryStatus::planned;
    QString preoperativeDiagnosis{};
    QString preoperativeAssessment{};
    VeterinaryAnesthesiaType anesthesiaType = VeterinaryAnesthesiaType::general;
    QString anesthesiaProtocol{};
    std::vector<VeterinaryAnesthesiaMonitoringEntry> anesthesiaMonitoringEntries{};
    std::vector<VeterinarySurgeryUsedItem> usedItems{};
    VeterinarySurgeryRecoveryStatus recoveryStatus = VeterinarySurgeryRecoveryStatus::notStarted;
    std::vector<VeterinarySurgeryRecoveryEntry> recoveryEntries{};
    // On an update, none keeps the stored time unless its clear flag is set.
    std::optional<LocalDateTime> recoveryDischargedAt{};
    std::optional<LocalDateTime> followUpAt{};
    bool clearRecoveryDischargedAt = false;
    bool clearFollowUpAt = false;
    bool dischargeInstructionsGiven = false;
    QString dischargeDietInstructions{};
    QString dischargeActivityInstructions{};
    QString dischargeWoundCareInstructions{};
    QString dischargeMedicationInstructions{};
    QString dischargeWarningSigns{};
    bool patientIdentityVerified = false;
    bool procedureSiteVerified = false;
    bool fastingVerified = false;
    bool ownerConsentConfirmed = false;
    bool allergyRiskReviewed = false;
    bool preopTestsReviewed = false;
    bool ivFluidPlanReady = false;
    bool equipmentSterilityReady = false;
    QString safetyChecklistNotes{};
    QString procedureSummary{};
    QString findings{};
    QString complications{};
    QString postoperativePlan{};
    QString notes{};

    // The form of a stored surgery, every field as it stands (nothing cleared).
    static SurgeryForm of(const VeterinarySurgeryRecord &surgery);
};

std::optional<QString> addVeterinarySurgeryRecord(AppStore &store, const Customer &owner,
                                                  const CustomerLinkedProfile &pet, const SurgeryForm &form);
std::optional<QString> updateVeterinarySurgeryRecord(AppStore &store, VeterinarySurgeryRecord &surgery,
                                                     const Customer &owner, const CustomerLinkedProfile &pet,
                                                     const SurgeryForm &form,
                                                     OpenedRecord<VeterinarySurgeryRecord> *edit = nullptr);
// A planned surgery cannot be archived; tickets and stock stay as they are either way.
std::optional<QString> setVeterinarySurgeryArchived(AppStore &store, VeterinarySurgeryRecord &surgery, bool archived);

// The surgery's open ticket that still takes lines (no payments, stock not applied), or null.
std::shared_ptr<SalesTicket> veterinarySurgeryEditableTicketFor(const StoreFace &store,
                                                                const VeterinarySurgeryRecord &surgery);

QString _veterinarySurgeryUsedItemSourceId(const QString &surgeryId, const QString &itemId);
// The ticket and the index of the line billed for the item. A line on a cancelled or deleted ticket is
// detached: it is not found, so the item can change and its stock follows.
std::optional<std::pair<std::shared_ptr<SalesTicket>, std::size_t>> _veterinarySurgeryLinkedTicketLine(
    const StoreFace &store, const QString &surgeryId, const QString &itemId);
std::shared_ptr<StockItem> _veterinarySurgeryStockItemOrNull(const StoreFace &store, const QString &stockItemId);
// The pet's trimmed name, else "Hasta".
QString _veterinarySurgeryPatientName(const StoreFace &store, const VeterinarySurgeryRecord &surgery);
// Refuses what the used items cannot do to tickets and stock; only items that are new or changed for billing
// and stock are checked against stock cards and rights, so an unchanged item never blocks a later save.
std::optional<QString> _validateVeterinarySurgeryItemIntegrations(const StoreFace &store, const QString &branchId,
                                                                  const QString &customerId,
                                                                  const std::vector<VeterinarySurgeryUsedItem> &current,
                                                                  const std::vector<VeterinarySurgeryUsedItem> &earlier,
                                                                  const QString &surgeryId);
