/*
 * Models surgeries and hospital stays with the entries nested in them, and gives the key, fallback
 * and read rule of their fields. A visitor walks a record through visit in a fixed order, and that
 * order matters: some rules are built on the spot from members read a few steps earlier, such as
 * the fallback time for a list of entries or the fallback status of a stay. Nested entries answer
 * keepAfterRead to say whether they stay in their list. The record's afterRead belongs after the
 * whole visit, because it settles times against the status and sorts the finished lists.
 */
#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "core/records/field_rules.h"
#include "core/records/local_date_time.h"
#include "core/records/tax.h"
#include "core/records/veterinary_clinical.h"

// The status governs performedAt: after a read just a completed surgery has one, so planned and
// cancelled surgeries are listed by their scheduled time.
enum class VeterinarySurgeryStatus { planned, completed, cancelled };
// Each name stands at the position of its enumerator, so a value added to one list belongs at the
// same place in the other.
VORLA_ENUM_NAMES(VeterinarySurgeryStatus, "planned", "completed", "cancelled");

enum class VeterinarySurgeryType { softTissue, orthopedic, dental, reproductive, ophthalmic, emergency, other };
VORLA_ENUM_NAMES(VeterinarySurgeryType, "softTissue", "orthopedic", "dental", "reproductive", "ophthalmic", "emergency",
                 "other");

// Here none is a recorded choice, not the fallback: a surgery without a readable type reads as
// general.
enum class VeterinaryAnesthesiaType { none, sedation, local, general, other };
VORLA_ENUM_NAMES(VeterinaryAnesthesiaType, "none", "sedation", "local", "general", "other");

// Recovery has its own status beside that of the surgery. afterRead derives neither this nor
// recoveryDischargedAt from the other.
enum class VeterinarySurgeryRecoveryStatus { notStarted, recovering, stable, readyForDischarge, discharged };
VORLA_ENUM_NAMES(VeterinarySurgeryRecoveryStatus, "notStarted", "recovering", "stable", "readyForDischarge",
                 "discharged");

enum class VeterinarySurgeryRecoveryConsciousness { sedated, drowsy, responsive, alert };
VORLA_ENUM_NAMES(VeterinarySurgeryRecoveryConsciousness, "sedated", "drowsy", "responsive", "alert");

enum class VeterinarySurgeryUsedItemType { medication, consumable, implant, other };
VORLA_ENUM_NAMES(VeterinarySurgeryUsedItemType, "medication", "consumable", "implant", "other");

// When a stay has no readable status, the fallback is picked from the presence of a discharge
// time, so a stay with one still reads as discharged.
enum class VeterinaryHospitalizationStatus { admitted, discharged };
VORLA_ENUM_NAMES(VeterinaryHospitalizationStatus, "admitted", "discharged");

enum class VeterinaryHospitalizationCareType { clinicalNote, treatment, medication, feeding, other };
VORLA_ENUM_NAMES(VeterinaryHospitalizationCareType, "clinicalNote", "treatment", "medication", "feeding", "other");

// One set of readings taken under anesthesia. A single reading or a non-blank note is enough to
// keep it; a time and an author alone are not.
struct VeterinaryAnesthesiaMonitoringEntry {
    QString id;
    LocalDateTime recordedAt;
    // For the readings, none means not measured and is distinct from 0, which counts as a value in
    // hasClinicalValue.
    std::optional<int> heartRateBpm;
    std::optional<int> respiratoryRateBpm;
    std::optional<int> spo2Percent;
    std::optional<double> temperatureC;
    std::optional<int> systolicBloodPressure;  // mmHg
    std::optional<int> diastolicBloodPressure;
    std::optional<int> meanArterialPressure;
    std::optional<int> etco2MmHg;
    QString notes;
    std::optional<QString> createdByUserId;
    QString createdByName;

    bool hasClinicalValue() const;
    bool keepAfterRead() const { return hasClinicalValue(); }

    template <class V>
    void visit(V &v) {
        v("id", id, rule::Id{"vet-anesthesia-monitor"});
        // Within a surgery, TimedEntries supplies the record's own time for a missing one, so an
        // old entry is not stamped with the moment of reading.
        v("recordedAt", recordedAt, rule::DateOrNow{});
        // An absent or null reading stays none, but a value that is not a number becomes 0, and
        // that 0 is enough to keep the entry.
        v("heartRateBpm", heartRateBpm, vetfields::intReading);
        v("respiratoryRateBpm", respiratoryRateBpm, vetfields::intReading);
        v("spo2Percent", spo2Percent, vetfields::intReading);
        v("temperatureC", temperatureC, vetfields::realReading);
        v("systolicBloodPressure", systolicBloodPressure, vetfields::intReading);
        v("diastolicBloodPressure", diastolicBloodPressure, vetfields::intReading);
        v("meanArterialPressure", meanArterialPressure, vetfields::intReading);
        v("etco2MmHg", etco2MmHg, vetfields::intReading);
        v("notes", notes, rule::Text{});
        v("createdByUserId", createdByUserId, vetfields::userId);
        v("createdByName", createdByName, rule::Text{});
    }
};

// Something used in a surgery, seen from three sides: the clinical amount, the amount in stock
// units and the amount on the ticket. Only the clinical side decides whether the item is kept: it
// needs a name, a unit and a quantity above 0.
struct VeterinarySurgeryUsedItem {
    QString id;
    VeterinarySurgeryUsedItemType type = VeterinarySurgeryUsedItemType::other;
    QString name;
    double quantity = 0.0;  // clinical quantity, in unit
    QString unit;
    QString administrationRoute;
    QString lotSerial;
    QString notes;
    QString stockItemId;         // empty for none
    double stockQuantity = 0.0;  // in the stock item's own unit
    // Both this and addToTicket start false and read as false when absent, so an item that lacks
    // the flags asks for neither a stock deduction nor a ticket line.
    bool deductFromStock = false;
    bool addToTicket = false;
    // Read from its own key and never derived from quantity or stockQuantity, so 2.5 ml used can
    // stand on the ticket as 1.
    double ticketQuantity = 0.0;
    double ticketUnitPrice = 0.0;
    TaxSpec ticketTaxSpec;  // used only when the item names no existing stock item
    std::optional<QString> createdByUserId;
    QString createdByName;

    bool hasContent() const;
    // "2,5 ml", "10 adet", "0,125": three decimals with the trailing zeros dropped, then the unit.
    QString quantityText() const;
    bool keepAfterRead() const { return hasContent(); }

    template <class V>
    void visit(V &v) {
        v("id", id, rule::Id{"vet-surgery-item"});
        v("type", type, rule::Enum<VeterinarySurgeryUsedItemType>{VeterinarySurgeryUsedItemType::other});
        // Trimming happens on read, and a value that is not text becomes empty, which makes
        // hasContent drop the item.
        v("name", name, vetfields::trimmedText);
        // The fallback of 0 fails the test for a quantity above 0, so an item without a readable
        // quantity is dropped rather than kept with a guess.
        v("quantity", quantity, rule::Real{0.0});
        v("unit", unit, vetfields::trimmedText);
        v("administrationRoute", administrationRoute, vetfields::trimmedText);
        v("lotSerial", lotSerial, vetfields::trimmedText);
        v("notes", notes, vetfields::trimmedText);
        v("stockItemId", stockItemId, vetfields::trimmedText);
        // A fallback of 0 here does not cost the item its place, as hasContent looks at the
        // clinical quantity alone.
        v("stockQuantity", stockQuantity, rule::Real{0.0});
        v("deductFromStock", deductFromStock, rule::Bool{false});
        v("addToTicket", addToTicket, rule::Bool{false});
        v("ticketQuantity", ticketQuantity, rule::Real{0.0});
        v("ticketUnitPrice", ticketUnitPrice, rule::Real{0.0});
        v("ticketTaxSpec", ticketTaxSpec, rule::Default{});
        v("createdByUserId", createdByUserId, vetfields::userId);
        v("createdByName", createdByName, rule::Text{});
    }
};

// One observation after surgery. It is kept for a pain score, another reading or a non-blank note.
struct VeterinarySurgeryRecoveryEntry {
    QString id;
    LocalDateTime recordedAt;
    VeterinarySurgeryRecoveryConsciousness consciousness = VeterinarySurgeryRecoveryConsciousness::drowsy;
    // A score of 0 is a reading and keeps the entry; none means that pain was not scored.
    std::optional<int> painScore;  // 0 … 10
    std::optional<double> temperatureC;
    std::optional<int> heartRateBpm;
    std::optional<int> respiratoryRateBpm;
    QString notes;
    std::optional<QString> createdByUserId;
    QString createdByName;

    // The consciousness alone does not count.
    bool hasClinicalValue() const;
    bool keepAfterRead() const { return hasClinicalValue(); }

    template <class V>
    void visit(V &v) {
        v("id", id, rule::Id{"vet-surgery-recovery"});
        v("recordedAt", recordedAt, rule::DateOrNow{});
        // A missing level reads as drowsy, so the member holds a value even when nobody recorded
        // one. That is why it cannot serve as proof of content.
        v("consciousness", consciousness,
          rule::Enum<VeterinarySurgeryRecoveryConsciousness>{VeterinarySurgeryRecoveryConsciousness::drowsy});
        v("painScore", painScore, vetfields::intReading);
        v("temperatureC", temperatureC, vetfields::realReading);
        v("heartRateBpm", heartRateBpm, vetfields::intReading);
        v("respiratoryRateBpm", respiratoryRateBpm, vetfields::intReading);
        v("notes", notes, rule::Text{});
        v("createdByUserId", createdByUserId, vetfields::userId);
        v("createdByName", createdByName, rule::Text{});
    }
};

// A surgery from planning to discharge, in one record. Its nested lists take fallback times from
// the record while it is read, and afterRead then makes performedAt agree with the status.
struct VeterinarySurgeryRecord : VeterinaryClinicalRecord {
    // The time its lists sort by, latest first.
    const LocalDateTime &listedAt() const { return performedAt ? *performedAt : scheduledAt; }
    QString assistantStaffId;  // staffId is the operating surgeon
    VeterinarySurgeryType surgeryType = VeterinarySurgeryType::softTissue;
    QString operationName = QStringLiteral("Operasyon");
    // The base time of the record: it stands in for a missing performance time in listedAt, in the
    // fallbacks of both timed lists and in afterRead.
    LocalDateTime scheduledAt;
    // Code that sets status to completed in memory must set this too, or listedAt keeps returning
    // the scheduled time.
    std::optional<LocalDateTime> performedAt;  // only for a completed surgery
    VeterinarySurgeryStatus status = VeterinarySurgeryStatus::planned;
    QString preoperativeDiagnosis;
    QString preoperativeAssessment;
    VeterinaryAnesthesiaType anesthesiaType = VeterinaryAnesthesiaType::general;
    QString anesthesiaProtocol;
    std::vector<VeterinaryAnesthesiaMonitoringEntry> anesthesiaMonitoringEntries;  // oldest first
    std::vector<VeterinarySurgeryUsedItem> usedItems;
    VeterinarySurgeryRecoveryStatus recoveryStatus = VeterinarySurgeryRecoveryStatus::notStarted;
    std::vector<VeterinarySurgeryRecoveryEntry> recoveryEntries;  // oldest first
    std::optional<LocalDateTime> recoveryDischargedAt;
    std::optional<LocalDateTime> followUpAt;
    bool dischargeInstructionsGiven = false;
    QString dischargeDietInstructions;
    QString dischargeActivityInstructions;
    QString dischargeWoundCareInstructions;
    QString dischargeMedicationInstructions;
    QString dischargeWarningSigns;
    // This flag and the seven after it form the safety checklist. A further flag needs a line in
    // visit and a place in the array of safetyChecklistCompletedCount, or it is not read or not
    // counted.
    bool patientIdentityVerified = false;
    bool procedureSiteVerified = false;
    bool fastingVerified = false;
    bool ownerConsentConfirmed = false;
    bool allergyRiskReviewed = false;
    bool preopTestsReviewed = false;
    bool ivFluidPlanReady = false;
    bool equipmentSterilityReady = false;
    QString safetyChecklistNotes;
    QString procedureSummary;
    QString findings;
    QString complications;
    QString postoperativePlan;
    QString notes;
    VeterinaryAgendaVisitStatus agendaVisitStatus = VeterinaryAgendaVisitStatus::waiting;

    // Gives 0 to 8, counted afresh from the flags at each call, so there is no stored total to
    // keep in step.
    int safetyChecklistCompletedCount() const;
    // Settles performedAt with the status and puts the entries in time order.
    void afterRead(recordjson::ReadContext &ctx);

    template <class V>
    void visit(V &v) {
        visitLeading(v, "vet-surgery");
        v("assistantStaffId", assistantStaffId, rule::Text{});
        v("surgeryType", surgeryType, rule::Enum<VeterinarySurgeryType>{VeterinarySurgeryType::softTissue});
        v("operationName", operationName, rule::Text{"Operasyon"});
        // Must be read before the two timed lists, whose fallback times are worked out when the
        // visit reaches them. Moved below them, it would still hold its initial value there.
        v("scheduledAt", scheduledAt, rule::DateOrNow{});
        // Read as stored; afterRead keeps it only for a completed surgery.
        v("performedAt", performedAt, rule::Date{});
        // Must also come before recoveryEntries, whose fallback depends on it. For a cancelled
        // surgery scheduled at 09:00 with a stored performance time of 10:00, a monitoring entry
        // without a time gets 10:00 and a recovery entry without one gets 09:00.
        v("status", status, rule::Enum<VeterinarySurgeryStatus>{VeterinarySurgeryStatus::planned});
        v("preoperativeDiagnosis", preoperativeDiagnosis, rule::Text{});
        v("preoperativeAssessment", preoperativeAssessment, rule::Text{});
        v("anesthesiaType", anesthesiaType, rule::Enum<VeterinaryAnesthesiaType>{VeterinaryAnesthesiaType::general});
        v("anesthesiaProtocol", anesthesiaProtocol, rule::Text{});
        // Monitoring without a time took place at the stored performance time, whatever the status.
        v("anesthesiaMonitoringEntries", anesthesiaMonitoringEntries,
          vetfields::TimedEntries<VeterinaryAnesthesiaMonitoringEntry>{performedAt.value_or(scheduledAt)});
        // These items carry no time of their own, so they need no fallback from the record, and
        // afterRead leaves them in the order they were read.
        v("usedItems", usedItems, rule::Default{});
        v("recoveryStatus", recoveryStatus,
          rule::Enum<VeterinarySurgeryRecoveryStatus>{VeterinarySurgeryRecoveryStatus::notStarted});
        // Recovery without a time follows the performance time only of a completed surgery.
        v("recoveryEntries", recoveryEntries,
          vetfields::TimedEntries<VeterinarySurgeryRecoveryEntry>{
              status == VeterinarySurgeryStatus::completed ? performedAt.value_or(scheduledAt) : scheduledAt});
        v("recoveryDischargedAt", recoveryDischargedAt, rule::Date{});
        v("followUpAt", followUpAt, rule::Date{});
        v("dischargeInstructionsGiven", dischargeInstructionsGiven, rule::Bool{false});
        v("dischargeDietInstructions", dischargeDietInstructions, rule::Text{});
        v("dischargeActivityInstructions", dischargeActivityInstructions, rule::Text{});
        v("dischargeWoundCareInstructions", dischargeWoundCareInstructions, rule::Text{});
        v("dischargeMedicationInstructions", dischargeMedicationInstructions, rule::Text{});
        v("dischargeWarningSigns", dischargeWarningSigns, rule::Text{});
        v("patientIdentityVerified", patientIdentityVerified, rule::Bool{false});
        v("procedureSiteVerified", procedureSiteVerified, rule::Bool{false});
        v("fastingVerified", fastingVerified, rule::Bool{false});
        v("ownerConsentConfirmed", ownerConsentConfirmed, rule::Bool{false});
        v("allergyRiskReviewed", allergyRiskReviewed, rule::Bool{false});
        v("preopTestsReviewed", preopTestsReviewed, rule::Bool{false});
        v("ivFluidPlanReady", ivFluidPlanReady, rule::Bool{false});
        v("equipmentSterilityReady", equipmentSterilityReady, rule::Bool{false});
        v("safetyChecklistNotes", safetyChecklistNotes, rule::Text{});
        v("procedureSummary", procedureSummary, rule::Text{});
        v("findings", findings, rule::Text{});
        v("complications", complications, rule::Text{});
        v("postoperativePlan", postoperativePlan, rule::Text{});
        v("notes", notes, rule::Text{});
        v("agendaVisitStatus", agendaVisitStatus,
          rule::Enum<VeterinaryAgendaVisitStatus>{VeterinaryAgendaVisitStatus::waiting});
        visitTrailing(v);
    }
};

// One line in the care log of a stay. The note carries the entry, and the readings are extras that
// can be turned into vital records of the hospitalization source.
struct VeterinaryHospitalizationCareEntry {
    QString id;
    LocalDateTime recordedAt;
    QString staffId;  // empty for none
    VeterinaryHospitalizationCareType type = VeterinaryHospitalizationCareType::clinicalNote;
    QString note;
    std::optional<double> temperatureC;
    std::optional<int> heartRateBpm;
    std::optional<int> respiratoryRateBpm;
    std::optional<double> weightKg;
    std::optional<QString> createdByUserId;
    QString createdByName;
    // Separate from recordedAt, the time the care refers to. The fallback from the stay covers
    // recordedAt, while a missing creation time takes the moment of reading.
    LocalDateTime createdAt;

    // An entry without text is dropped even when it holds readings.
    bool keepAfterRead() const { return !note.trimmed().isEmpty(); }

    template <class V>
    void visit(V &v) {
        v("id", id, rule::Id{"vet-hosp-care"});
        v("recordedAt", recordedAt, rule::DateOrNow{});
        v("staffId", staffId, rule::Text{});
        v("type", type, rule::Enum<VeterinaryHospitalizationCareType>{VeterinaryHospitalizationCareType::clinicalNote});
        // Read without the trimming rule, so blanks around the text may remain; keepAfterRead
        // trims just for its test, and a note of blanks alone drops the entry.
        v("note", note, rule::Text{});
        v("temperatureC", temperatureC, vetfields::realReading);
        v("heartRateBpm", heartRateBpm, vetfields::intReading);
        v("respiratoryRateBpm", respiratoryRateBpm, vetfields::intReading);
        v("weightKg", weightKg, vetfields::realReading);
        v("createdByUserId", createdByUserId, vetfields::userId);
        v("createdByName", createdByName, rule::Text{});
        v("createdAt", createdAt, rule::DateOrNow{});
    }
};

// A hospital stay with its care log. Status and discharge time are tied both ways: a missing
// status is inferred from the time during the visit, and afterRead then adds or clears the time to
// match the status.
struct VeterinaryHospitalization : VeterinaryClinicalRecord {
    // The time its lists sort by, latest first.
    const LocalDateTime &listedAt() const { return admittedAt; }
    // Also the fallback for care entries without a time and for a discharge without one.
    LocalDateTime admittedAt;
    std::optional<LocalDateTime> dischargedAt;  // none while admitted
    VeterinaryHospitalizationStatus status = VeterinaryHospitalizationStatus::admitted;
    QString ward;
    QString cageNumber;
    QString admissionReason;
    QString diagnosis;
    QString carePlan;
    QString dietPlan;
    QString dischargeSummary;
    QString notes;
    std::vector<VeterinaryHospitalizationCareEntry> careEntries;  // newest first

    // A discharged stay has a discharge time, an admitted one none; the care log newest first.
    void afterRead(recordjson::ReadContext &ctx);

    template <class V>
    void visit(V &v) {
        visitLeading(v, "vet-hosp");
        v("admittedAt", admittedAt, rule::DateOrNow{});
        // Must be read before status, whose fallback looks at whether this holds a time.
        v("dischargedAt", dischargedAt, rule::Date{});
        // A readable stored status wins over the time: "admitted" with a discharge time stays
        // admitted, and afterRead clears the time. With no status, the same time makes the stay
        // discharged.
        v("status", status,
          rule::Enum<VeterinaryHospitalizationStatus>{dischargedAt ? VeterinaryHospitalizationStatus::discharged
                                                                   : VeterinaryHospitalizationStatus::admitted});
        v("ward", ward, rule::Text{});
        v("cageNumber", cageNumber, rule::Text{});
        v("admissionReason", admissionReason, rule::Text{});
        v("diagnosis", diagnosis, rule::Text{});
        v("carePlan", carePlan, rule::Text{});
        v("dietPlan", dietPlan, rule::Text{});
        v("dischargeSummary", dischargeSummary, rule::Text{});
        v("notes", notes, rule::Text{});
        // Needs admittedAt already read. For an admission at 08:00, an entry without a time
        // becomes 08:00 and sorts below one from 12:00, since this log runs newest first, unlike
        // the lists of a surgery.
        v("careEntries", careEntries, vetfields::TimedEntries<VeterinaryHospitalizationCareEntry>{admittedAt});
        visitTrailing(v);
    }
};
