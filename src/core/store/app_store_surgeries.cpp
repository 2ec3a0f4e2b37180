/*
 * Keeps veterinary surgery records in step with the stock and sales tickets that their used items
 * touch. Adding, updating and archiving go to the shared clinical record functions, and
 * SurgeryKind supplies the surgery's own checks and the write. The write compares the used items
 * before and after: the net difference per stock card becomes stock movements, and each changed
 * item has its ticket line taken off and, if still wanted, built anew. That step does not check
 * balances or ticket state itself, so the item validation has to pass first. A ticket line is tied
 * to its item only by a source type and a source id made of the surgery id and the item id, and
 * every later lookup depends on these two.
 */
#include "core/store/app_store_surgeries.h"

#include <algorithm>
#include <cmath>

#include "core/records/business.h"
#include "core/rules/formatters.h"
#include "core/rules/surgery_rules.h"
#include "core/store/app_store_clinical.h"
#include "core/store/app_store_hospitalizations.h"
#include "core/store/app_store_stock.h"
#include "core/store/ticket_steps.h"

namespace {

// Written on each ticket line made from a used item and compared when lines are looked up. With
// another value, lines already on tickets would no longer be found, so an edit would add a second
// line instead of replacing the first.
const QString kUsedItemSource = QStringLiteral("veterinarySurgeryUsedItem");

// Takes a copy, so the form's own list keeps its order.
template <class Entry>
std::vector<Entry> oldestFirst(std::vector<Entry> entries) {
    // The stable sort leaves entries with the same recordedAt in the order they were entered.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry &a, const Entry &b) { return a.recordedAt < b.recordedAt; });
    return entries;
}

// True when at least one line of the ticket came from a used item of this surgery.
bool belongsToSurgery(const SalesTicket &ticket, const QString &surgeryId) {
    const QString id = surgeryId.trimmed();
    // A blank id would leave only ":" as the prefix, which identifies no surgery.
    if (id.isEmpty()) return false;
    // The colon ends the surgery id. Without it, surgery "s1" would also match a line of "s10",
    // such as "s10:a".
    const QString prefix = id + QLatin1Char(':');
    return std::any_of(ticket.lines.begin(), ticket.lines.end(), [&prefix](const TicketLine &line) {
        return line.sourceType == kUsedItemSource && line.sourceId.startsWith(prefix);
    });
}

// Lines may be added or removed only while the ticket is open, has no payment and has not had its
// stock applied. The validation uses the same test before a linked line is changed.
bool takesLines(const SalesTicket &ticket) {
    return ticket.status == TicketStatus::open && ticket.payments.empty() && !ticket.stockApplied;
}

// Picks the first ticket in list order that has the surgery's customer and branch, still takes
// lines and already carries a line of this surgery. An open ticket of the same customer without
// such a line is not used. Returns null when none fits, and applyItemIntegrations then opens a new
// one.
std::shared_ptr<SalesTicket> editableTicket(const StoreFace &store, const VeterinarySurgeryRecord &surgery) {
    for (const auto &ticket : store.salesTickets)
        if (ticket->businessId == AppStore::kBusinessId && ticket->customerId == surgery.customerId &&
            ticket->branchId == surgery.branchId && takesLines(*ticket) && belongsToSurgery(*ticket, surgery.id))
            return ticket;
    return nullptr;
}

// Builds the ticket line from the item as given and the surgery as it stands at the call, so the
// order of writing the record and calling this decides which operator and operation the line
// names.
TicketLine usedItemLine(AppStore &store, const VeterinarySurgeryRecord &surgery,
                        const VeterinarySurgeryUsedItem &item) {
    // An item without a stock card is sold as a service: it refers to its own source id, costs 0
    // and takes its tax from the form. With a card, the reference, cost and sale tax come from the
    // card, while name, quantity and price still come from the item.
    const auto stockItem = _veterinarySurgeryStockItemOrNull(store, item.stockItemId);
    const QString sourceId = _veterinarySurgeryUsedItemSourceId(surgery.id, item.id);
    const QString operation = surgery.operationName.trimmed();
    TicketLine line;
    line.id = store.nextId("ticket-line");
    line.type = stockItem ? TicketLineType::product : TicketLineType::service;
    line.referenceId = stockItem ? stockItem->id : sourceId;
    line.name = item.name;
    line.quantity = item.ticketQuantity;
    line.unitPrice = item.ticketUnitPrice;
    line.costPrice = stockItem ? stockItem->unitCost : 0.0;
    line.taxSpec = stockItem ? stockItem->saleTaxSpec : item.ticketTaxSpec;
    // A blank operator leaves the line's staff unset rather than storing an empty id.
    if (!surgery.staffId.trimmed().isEmpty()) line.staffId = surgery.staffId;
    line.sourceType = kUsedItemSource;
    line.sourceId = sourceId;
    line.sourceLabel = QStringLiteral("Operasyon/Cerrahi • ") + _veterinarySurgeryPatientName(store, surgery) +
                       QStringLiteral(" • ") + (operation.isEmpty() ? QStringLiteral("Operasyon") : operation);
    // Stock for used items is moved from the surgery by applyItemIntegrations, so the line is
    // marked to keep the ticket from taking the same pieces again.
    line.stockHandledExternally = true;
    return line;
}

// Moves the net stock change and the ticket lines of the items that changed; announces nothing.
void applyItemIntegrations(AppStore &store, ticketsteps::Changes &changes,
                           const std::vector<VeterinarySurgeryUsedItem> &current,
                           const std::vector<VeterinarySurgeryUsedItem> &earlier,
                           const VeterinarySurgeryRecord &surgery) {
    // One timestamp serves the movements and the tickets of a single save.
    const LocalDateTime now = LocalDateTime::now();
    const QString reasonHead = QStringLiteral("Operasyon/Cerrahi • ") + surgery.id;
    // Stock is settled per card, not per item. A change of -3 becomes a stockOut of 3, and a
    // change of +2 a stockIn of 2, because the sign picks the type and the movement carries the
    // absolute quantity.
    for (const auto &[stockItemId, change] : surgeryStockChanges(earlier, current)) {
        // Differences below the tolerance are rounding left over from decimal quantities and get
        // no movement.
        if (std::abs(change) < kSurgeryQuantityTolerance) continue;
        const auto item = _veterinarySurgeryStockItemOrNull(store, stockItemId);
        if (!item) continue;
        const bool giveBack = change > 0;
        ticketsteps::moveStock(
            store, changes, *item, surgery.branchId,
            giveBack ? StockMovementType::stockIn : StockMovementType::stockOut, std::abs(change),
            reasonHead + (giveBack ? QStringLiteral(" • düzeltme iadesi") : QStringLiteral(" • kullanım")), now);
    }

    // Tickets are settled per item, pairing its earlier and current version by id. A new item has
    // no earlier version and a removed one has no current version.
    for (const auto &version : usedItemVersions(earlier, current)) {
        if (version.unchanged()) continue;
        // A changed item loses its old line first, even when it stays on a ticket; the new line is
        // built from scratch further down. Untouched items were skipped above and keep their line
        // as it is.
        if (const auto linked = _veterinarySurgeryLinkedTicketLine(store, surgery.id, version.id)) {
            const auto &[ticket, index] = *linked;
            ticket->lines.erase(ticket->lines.begin() + std::ptrdiff_t(index));
            ticket->updatedAt = now;
            // Noted before the ticket may be dropped below, so the change also covers a ticket
            // that disappears.
            changes.add(Collection::salesTickets, ticket->id);
            // A ticket emptied this way is dropped from the store, unless it belongs to an
            // appointment or has notes, since it then still holds something besides the surgery's
            // lines. The linked pair owns its own pointer, so the ticket stays valid during the
            // erase.
            if (ticket->lines.empty() && takesLines(*ticket) && !ticket->appointmentId &&
                ticket->notes.trimmed().isEmpty())
                std::erase(store.salesTickets, ticket);
        }
        // Ends here for an item that was removed or is no longer to be charged; taking off the old
        // line was all it needed.
        if (!version.current || !version.current->addToTicket) continue;
        // Looked up again for each item. When the first item opens a ticket, the line added to it
        // makes the second item find that same ticket.
        auto ticket = editableTicket(store, surgery);
        if (!ticket) {
            ticket = std::make_shared<SalesTicket>();
            ticket->id = store.nextId("ticket");
            ticket->businessId = AppStore::kBusinessId;
            ticket->branchId = surgery.branchId;
            ticket->customerId = surgery.customerId;
            ticket->createdAt = ticket->updatedAt = now;
            ticket->createdByUserId = ticketsteps::signedInUserId(store);
            // New tickets go to the front of the list, where editableTicket meets them first.
            store.salesTickets.insert(store.salesTickets.begin(), ticket);
        }
        ticket->lines.push_back(usedItemLine(store, surgery, *version.current));
        ticket->updatedAt = now;
        changes.add(Collection::salesTickets, ticket->id);
    }
}

// The surgery's side of the shared clinical record functions, with static members only: rights,
// texts, checks and the write. Nothing is kept between calls.
struct SurgeryKind {
    using Record = VeterinarySurgeryRecord;
    using Form = SurgeryForm;
    static constexpr Collection collection = Collection::veterinarySurgeryRecords;
    static constexpr UserPermission permission = UserPermission::appointmentsManage;
    static constexpr std::string_view idPrefix = "vet-surgery";
    // Its used items move stock and tickets: an edit is not merged field by field.
    static constexpr bool writesOtherRecords = true;
    static constexpr ClinicalTexts texts{
        .addRight = "Operasyon kaydı oluşturma yetkiniz yok.",
        .updateRight = "Operasyon kaydını düzenleme yetkiniz yok.",
        .archiveRight = "Operasyon kaydını arşivleme yetkiniz yok.",
        .notFound = "Operasyon kaydı bulunamadı.",
        .mismatch = "Operasyon kaydı seçili mağaza/hasta ile eşleşmiyor.",
        .notOfBranch = "Bu operasyon kaydı seçili mağazaya ait değil.",
        .staffOnAdd = "Bu personel için operasyon kaydı oluşturma yetkiniz yok.",
        .staffOnUpdate = "Bu personel için operasyon kaydı düzenleme yetkiniz yok.",
    };

    static RecordList<Record> &list(AppStore &store) { return store.veterinarySurgeryRecords; }
    // The operator follows the same staff rule as hospitalizations.
    static QString staffIdOf(const StoreFace &store, const Form &form) {
        return _effectiveVeterinaryHospitalizationStaffId(store, form.staffId);
    }

    // Completed and a performed date go together: a completed surgery needs the date, and a
    // surgery in another status must not have one.
    static std::optional<QString> fieldRefusal(const StoreFace &, const Customer &, const CustomerLinkedProfile &,
                                               const Form &form, const Record *) {
        if (form.operationName.trimmed().isEmpty()) return QStringLiteral("Operasyon / işlem adını girin.");
        const bool completed = form.status == VeterinarySurgeryStatus::completed;
        if (completed && !form.performedAt)
            return QStringLiteral("Tamamlanan operasyon için gerçekleşme tarihini girin.");
        if (!completed && form.performedAt)
            return QStringLiteral("Gerçekleşme tarihi yalnız tamamlanan operasyonda kullanılabilir.");
        return std::nullopt;
    }

    // Gives the discharge date that will be saved. A date in the form wins, even with the clear
    // flag set; without one, the flag empties the date and otherwise the existing date stays. A
    // new record simply takes what the form has.
    static std::optional<LocalDateTime> dischargedAt(const Form &form, const Record *existing) {
        if (!existing || form.recoveryDischargedAt) return form.recoveryDischargedAt;
        return form.clearRecoveryDischargedAt ? std::nullopt : existing->recoveryDischargedAt;
    }
    // Same rule as for the discharge date.
    static std::optional<LocalDateTime> followUpAt(const Form &form, const Record *existing) {
        if (!existing || form.followUpAt) return form.followUpAt;
        return form.clearFollowUpAt ? std::nullopt : existing->followUpAt;
    }

    // Checks run from the assistant to anaesthesia, used items, recovery and finally stock and
    // tickets; the first refusal is returned.
    static std::optional<QString> afterStaffRefusal(const StoreFace &store, const Customer &owner,
                                                    const CustomerLinkedProfile &, const Form &form,
                                                    const Record *existing) {
        const QString assistant = form.assistantStaffId.trimmed();
        if (auto refusal = _validateClinicalStaff(
                store, assistant, QStringLiteral("Bu personel için operasyon yardımcısı seçme yetkiniz yok.")))
            return refusal;
        const QString operatorId = staffIdOf(store, form);
        // Both may be left blank, so two empty ids do not count as the same person.
        if (!operatorId.isEmpty() && assistant == operatorId)
            return QStringLiteral("Operatör hekim ile yardımcı aynı personel olamaz.");
        if (auto refusal =
                _validateVeterinaryAnesthesiaMonitoring(form.anesthesiaType, form.anesthesiaMonitoringEntries))
            return refusal;
        if (auto refusal = _validateVeterinarySurgeryUsedItems(form.usedItems)) return refusal;
        // Checks the values writeFields will store, not the raw form: kept dates are filled in
        // from the existing record and the entries are sorted. The recovery is measured against
        // the performed date, or the scheduled one while there is none.
        if (auto refusal = _validateVeterinarySurgeryRecovery(
                dischargedAt(form, existing), oldestFirst(form.recoveryEntries), followUpAt(form, existing),
                form.recoveryStatus, form.performedAt.value_or(form.scheduledAt)))
            return refusal;
        // An edit is checked against the branch and customer the record already has, not the
        // branch currently selected, because its stock and tickets belong there.
        if (existing)
            return _validateVeterinarySurgeryItemIntegrations(store, existing->branchId, existing->customerId,
                                                              form.usedItems, existing->usedItems, existing->id);
        // A new surgery has no earlier items, so no ticket line is looked up and the blank surgery
        // id is never used.
        return _validateVeterinarySurgeryItemIntegrations(store, store.currentBranchId, owner.id, form.usedItems, {},
                                                          QString());
    }

    // Copies the form onto the record, trimming free text and sorting the timed entries.
    // `existing` supplies the dates the form leaves out; it is null for a new record.
    static void writeFields(Record &r, const Form &form, const Record *existing) {
        r.recoveryDischargedAt = dischargedAt(form, existing);
        r.followUpAt = followUpAt(form, existing);
        r.assistantStaffId = form.assistantStaffId.trimmed();
        r.surgeryType = form.surgeryType;
        r.operationName = form.operationName.trimmed();
        r.scheduledAt = form.scheduledAt;
        r.performedAt = form.performedAt;
        r.status = form.status;
        r.preoperativeDiagnosis = form.preoperativeDiagnosis.trimmed();
        r.preoperativeAssessment = form.preoperativeAssessment.trimmed();
        r.anesthesiaType = form.anesthesiaType;
        r.anesthesiaProtocol = form.anesthesiaProtocol.trimmed();
        r.anesthesiaMonitoringEntries = oldestFirst(form.anesthesiaMonitoringEntries);
        r.usedItems = form.usedItems;
        r.recoveryStatus = form.recoveryStatus;
        r.recoveryEntries = oldestFirst(form.recoveryEntries);
        r.dischargeInstructionsGiven = form.dischargeInstructionsGiven;
        r.dischargeDietInstructions = form.dischargeDietInstructions.trimmed();
        r.dischargeActivityInstructions = form.dischargeActivityInstructions.trimmed();
        r.dischargeWoundCareInstructions = form.dischargeWoundCareInstructions.trimmed();
        r.dischargeMedicationInstructions = form.dischargeMedicationInstructions.trimmed();
        r.dischargeWarningSigns = form.dischargeWarningSigns.trimmed();
        r.patientIdentityVerified = form.patientIdentityVerified;
        r.procedureSiteVerified = form.procedureSiteVerified;
        r.fastingVerified = form.fastingVerified;
        r.ownerConsentConfirmed = form.ownerConsentConfirmed;
        r.allergyRiskReviewed = form.allergyRiskReviewed;
        r.preopTestsReviewed = form.preopTestsReviewed;
        r.ivFluidPlanReady = form.ivFluidPlanReady;
        r.equipmentSterilityReady = form.equipmentSterilityReady;
        r.safetyChecklistNotes = form.safetyChecklistNotes.trimmed();
        r.procedureSummary = form.procedureSummary.trimmed();
        r.findings = form.findings.trimmed();
        r.complications = form.complications.trimmed();
        r.postoperativePlan = form.postoperativePlan.trimmed();
        r.notes = form.notes.trimmed();
    }

    // The order of the two steps differs between a new record and an edit, and it decides what the
    // ticket lines say.
    static void write(AppStore &store, Record &record, const Form &form, bool isNew, StoreChange &change) {
        ticketsteps::Changes moved;
        if (isNew) {
            // A new line names the surgery as saved now.
            writeFields(record, form, nullptr);
            record.agendaVisitStatus = VeterinaryAgendaVisitStatus::waiting;
            applyItemIntegrations(store, moved, form.usedItems, {}, record);
        } else {
            // A new line names the operator and operation the surgery held before this edit.
            const auto earlier = record.usedItems;
            applyItemIntegrations(store, moved, form.usedItems, earlier, record);
            // A copy, so the kept dates are read from the state before the edit while the record
            // is being overwritten.
            const Record before = record;
            writeFields(record, form, &before);
        }
        // Passes the touched stock and tickets on with the surgery's own change, so they go out
        // together.
        change.merge(moved.change);
    }

    // Only archiving is held back, and only while planned; bringing a record back is not refused
    // here.
    static std::optional<QString> archiveRefusal(const Record &surgery, bool archived) {
        if (archived && surgery.status == VeterinarySurgeryStatus::planned)
            return QStringLiteral("Planlı operasyon arşivlenemez. Önce tamamlayın veya iptal edin.");
        return std::nullopt;
    }
};
// Stops the build when a member the shared functions need is missing or has the wrong shape.
static_assert(ClinicalKind<SurgeryKind>);

}  // namespace

// Fills a form with the record's values for editing. Both clear flags start as false, so merely
// emptying the discharge or follow-up date keeps the old one on save; the matching flag must be
// set to remove it.
SurgeryForm SurgeryForm::of(const VeterinarySurgeryRecord &s) {
    return {
        .staffId = s.staffId,
        .assistantStaffId = s.assistantStaffId,
        .surgeryType = s.surgeryType,
        .operationName = s.operationName,
        .scheduledAt = s.scheduledAt,
        .performedAt = s.performedAt,
        .status = s.status,
        .preoperativeDiagnosis = s.preoperativeDiagnosis,
        .preoperativeAssessment = s.preoperativeAssessment,
        .anesthesiaType = s.anesthesiaType,
        .anesthesiaProtocol = s.anesthesiaProtocol,
        .anesthesiaMonitoringEntries = s.anesthesiaMonitoringEntries,
        .usedItems = s.usedItems,
        .recoveryStatus = s.recoveryStatus,
        .recoveryEntries = s.recoveryEntries,
        .recoveryDischargedAt = s.recoveryDischargedAt,
        .followUpAt = s.followUpAt,
        .clearRecoveryDischargedAt = false,
        .clearFollowUpAt = false,
        .dischargeInstructionsGiven = s.dischargeInstructionsGiven,
        .dischargeDietInstructions = s.dischargeDietInstructions,
        .dischargeActivityInstructions = s.dischargeActivityInstructions,
        .dischargeWoundCareInstructions = s.dischargeWoundCareInstructions,
        .dischargeMedicationInstructions = s.dischargeMedicationInstructions,
        .dischargeWarningSigns = s.dischargeWarningSigns,
        .patientIdentityVerified = s.patientIdentityVerified,
        .procedureSiteVerified = s.procedureSiteVerified,
        .fastingVerified = s.fastingVerified,
        .ownerConsentConfirmed = s.ownerConsentConfirmed,
        .allergyRiskReviewed = s.allergyRiskReviewed,
        .preopTestsReviewed = s.preopTestsReviewed,
        .ivFluidPlanReady = s.ivFluidPlanReady,
        .equipmentSterilityReady = s.equipmentSterilityReady,
        .safetyChecklistNotes = s.safetyChecklistNotes,
        .procedureSummary = s.procedureSummary,
        .findings = s.findings,
        .complications = s.complications,
        .postoperativePlan = s.postoperativePlan,
        .notes = s.notes,
    };
}

std::optional<QString> addVeterinarySurgeryRecord(AppStore &store, const Customer &owner,
                                                  const CustomerLinkedProfile &pet, const SurgeryForm &form) {
    return addClinicalRecord<SurgeryKind>(store, owner, pet, form);
}

// `surgery` must still hold its old used items at the call, since the stock and ticket differences
// are worked out from them.
std::optional<QString> updateVeterinarySurgeryRecord(AppStore &store, VeterinarySurgeryRecord &surgery,
                                                     const Customer &owner, const CustomerLinkedProfile &pet,
                                                     const SurgeryForm &form,
                                                     OpenedRecord<VeterinarySurgeryRecord> *edit) {
    return updateClinicalRecord<SurgeryKind>(store, surgery, owner, pet, form, edit);
}

std::optional<QString> setVeterinarySurgeryArchived(AppStore &store, VeterinarySurgeryRecord &surgery, bool archived) {
    return setClinicalRecordArchived<SurgeryKind>(store, surgery, archived);
}

// Lets callers outside find the ticket that further items of this surgery would join; null for a
// record of another business or when a new ticket would be opened.
std::shared_ptr<SalesTicket> veterinarySurgeryEditableTicketFor(const StoreFace &store,
                                                                const VeterinarySurgeryRecord &surgery) {
    if (surgery.businessId != AppStore::kBusinessId) return nullptr;
    return editableTicket(store, surgery);
}

// Surgery "s1" and item "i2" give "s1:i2". belongsToSurgery relies on the id coming first and on
// the colon, so both places must change together.
QString _veterinarySurgeryUsedItemSourceId(const QString &surgeryId, const QString &itemId) {
    return surgeryId + QLatin1Char(':') + itemId;
}

// Finds the item's line by its exact source id, passing over cancelled and deleted tickets. Paid
// or closed tickets are still returned, which lets the validation refuse the edit instead of
// missing the line. The index holds only until the ticket's lines change.
std::optional<std::pair<std::shared_ptr<SalesTicket>, std::size_t>> _veterinarySurgeryLinkedTicketLine(
    const StoreFace &store, const QString &surgeryId, const QString &itemId) {
    const QString sourceId = _veterinarySurgeryUsedItemSourceId(surgeryId, itemId);
    for (const auto &ticket : store.salesTickets) {
        if (ticket->status == TicketStatus::cancelled || ticket->deletedAt) continue;
        for (std::size_t i = 0; i < ticket->lines.size(); ++i)
            if (ticket->lines[i].sourceType == kUsedItemSource && ticket->lines[i].sourceId == sourceId)
                return std::pair{ticket, i};
    }
    return std::nullopt;
}

// Null for a blank id as well as for an unknown one; callers that must tell them apart check the
// id themselves. Passive cards are returned too.
std::shared_ptr<StockItem> _veterinarySurgeryStockItemOrNull(const StoreFace &store, const QString &stockItemId) {
    const QString id = stockItemId.trimmed();
    if (id.isEmpty()) return nullptr;
    for (const auto &item : store.stockItems)
        if (item->id == id && item->businessId == AppStore::kBusinessId) return item;
    return nullptr;
}

// Falls back to "Hasta" when the owner, the profile or its name is missing, so the ticket label
// never has a gap.
QString _veterinarySurgeryPatientName(const StoreFace &store, const VeterinarySurgeryRecord &surgery) {
    const auto owner = std::find_if(store.customers.begin(), store.customers.end(),
                                    [&surgery](const auto &c) { return c->id == surgery.customerId; });
    if (owner != store.customers.end())
        for (const auto &profile : (*owner)->linkedProfiles)
            if (profile.id == surgery.petProfileId) {
                const QString name = profile.name.trimmed();
                if (!name.isEmpty()) return name;
            }
    return QStringLiteral("Hasta");
}

// Decides whether applyItemIntegrations may run on the same items, without changing anything. It
// goes through the current items, then the ticket lines that would be taken off, then the stock
// needed, and returns the first refusal.
std::optional<QString> _validateVeterinarySurgeryItemIntegrations(const StoreFace &store, const QString &branchId,
                                                                  const QString &customerId,
                                                                  const std::vector<VeterinarySurgeryUsedItem> &current,
                                                                  const std::vector<VeterinarySurgeryUsedItem> &earlier,
                                                                  const QString &surgeryId) {
    const auto versions = usedItemVersions(earlier, current);
    for (const auto &item : current) {
        // Items that did not change are not checked again. Otherwise a card made passive later, or
        // a user without the stock or ticket right, would block an edit to unrelated fields.
        const auto unchanged = std::any_of(earlier.begin(), earlier.end(), [&item](const auto &before) {
            return before.id == item.id && _veterinarySurgeryIntegrationEqual(before, item);
        });
        if (unchanged) continue;
        const auto stockItem = _veterinarySurgeryStockItemOrNull(store, item.stockItemId);
        // A blank card id is allowed and means an item without a card; only an id that finds
        // nothing is refused.
        if (!item.stockItemId.trimmed().isEmpty() && !stockItem)
            return item.name + QStringLiteral(": eşleştirilen stok kartı bulunamadı.");
        if (stockItem && (item.deductFromStock || item.addToTicket) && !stockItem->isActive)
            return stockItem->name + QStringLiteral(": pasif stok kartı kullanılamaz.");
        if (item.deductFromStock && !store.hasPermission(UserPermission::stockManage))
            return QStringLiteral("Stoktan düşüm için stok yönetme yetkiniz yok.");
        if (item.addToTicket && !store.hasPermission(UserPermission::ticketsManage))
            return QStringLiteral("Adisyona ekleme için adisyon yönetme yetkiniz yok.");
    }
    for (const auto &version : versions) {
        // Only an item that was on a ticket and is now changed or removed has a line to take off.
        if (!version.earlier || !version.earlier->addToTicket || version.unchanged()) continue;
        const auto linked = _veterinarySurgeryLinkedTicketLine(store, surgeryId, version.id);
        // The line may be gone already, for instance with a cancelled ticket. There is then
        // nothing to protect, and saving only adds the new line.
        if (!linked) continue;
        const SalesTicket &ticket = *linked->first;
        if (ticket.customerId != customerId || ticket.branchId != branchId)
            return QStringLiteral("Operasyon adisyon bağlantısı seçili müşteri/mağaza ile eşleşmiyor.");
        // Once payment or stock has been booked on the ticket, taking a line off would no longer
        // agree with it.
        if (!takesLines(ticket))
            return version.earlier->name +
                   QStringLiteral(
                       ": bağlı adisyonda finansal işlem başlamış. Önce adisyon düzeltme akışını tamamlayın.");
    }
    // Works with the net change per card, so pieces given back by one item cover those taken by
    // another on the same card.
    for (const auto &[stockItemId, change] : surgeryStockChanges(earlier, current)) {
        // Returns and rounding differences need no cover.
        if (change >= -kSurgeryQuantityTolerance) continue;
        const auto stockItem = _veterinarySurgeryStockItemOrNull(store, stockItemId);
        if (!stockItem) return QStringLiteral("Stok kartı bulunamadı.");
        // A branch without a balance for the card counts as having 0.
        const auto balance = branchStockBalance(store, stockItem->id, branchId);
        const double available = balance ? balance->quantity : 0.0;
        // With 2.5 in the branch and a change of -3 the result is -0.5, so the save is refused and
        // the text shows 2.5 available and 3 needed. The needed figure is the extra quantity of
        // this edit, since what was deducted earlier has already left the balance.
        if (available + change < -kSurgeryQuantityTolerance)
            return stockItem->name + QStringLiteral(": bu mağazada yeterli stok yok. Mevcut ") +
                   trimmedDecimal(available, 3) + QStringLiteral(", gerekli ") + trimmedDecimal(-change, 3) +
                   QLatin1Char('.');
    }
    return std::nullopt;
}
