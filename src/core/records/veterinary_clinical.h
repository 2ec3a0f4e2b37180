#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "core/records/field_rules.h"
#include "core/records/local_date_time.h"

// The visit status of the follow-up a record puts on the clinic agenda.
enum class VeterinaryAgendaVisitStatus { waiting, arrived, noShow };
VORLA_ENUM_NAMES(VeterinaryAgendaVisitStatus, "waiting", "arrived", "noShow");

enum class VeterinaryPreventiveCareType { vaccine, internalParasite, externalParasite, other };
VORLA_ENUM_NAMES(VeterinaryPreventiveCareType, "vaccine", "internalParasite", "externalParasite", "other");

// hospitalization records are made on the fly from care entries of a stay and never stored.
enum class VeterinaryVitalSource { manual, hospitalization };
VORLA_ENUM_NAMES(VeterinaryVitalSource, "manual", "hospitalization");

// The kind of an agenda row; never stored.
enum class VeterinaryAgendaKind { appointment, preventive, control, surgeryControl };

namespace vetfields {

// A user id: null stays none, any other value is taken as its text (older documents hold numbers).
void readOptionalUserId(std::optional<QString> &member, const JsonValue &value, recordjson::ReadContext &ctx);
// A clinical reading: none only when absent or null; any other value is a number, or 0 when it is not one.
void readRealReading(std::optional<double> &member, const JsonValue &value, recordjson::ReadContext &ctx);
void readIntReading(std::optional<int> &member, const JsonValue &value, recordjson::ReadContext &ctx);
// Stored text, trimmed; anything else is empty.
void readTrimmedText(QString &member, const JsonValue &value, recordjson::ReadContext &ctx);

inline constexpr rule::Custom<std::optional<QString>> userId{&readOptionalUserId};
inline constexpr rule::Custom<std::optional<double>> realReading{&readRealReading};
inline constexpr rule::Custom<std::optional<int>> intReading{&readIntReading};
inline constexpr rule::Custom<QString> trimmedText{&readTrimmedText};

// A list of entries whose missing or unreadable "recordedAt" takes a time of the record that holds
// them; entries whose keep test fails are dropped.
template <class Entry>
struct TimedEntries {
    LocalDateTime fallback;
    void read(std::vector<Entry> &entries, const JsonValue &value, recordjson::ReadContext &ctx) const;
};

}  // namespace vetfields

// The fields every clinical record starts and ends with.
struct VeterinaryClinicalRecord {
    QString id;
    QString businessId = QStringLiteral("vudi-vevev");
    QString branchId;
    QString customerId;
    QString petProfileId;
    QString staffId;

    bool isArchived = false;
    std::optional<QString> createdByUserId;
    QString createdByName;
    LocalDateTime createdAt;
    LocalDateTime updatedAt;

protected:
    template <class V>
    void visitLeading(V &v, const char *idPrefix) {
        v("id", id, rule::Id{idPrefix});
        v("businessId", businessId, rule::Text{"vudi-vevev"});
        v("branchId", branchId, rule::Text{"branch-main"});
        v("customerId", customerId, rule::Text{});
        v("petProfileId", petProfileId, rule::Text{});
        v("staffId", staffId, rule::Text{});
    }
    template <class V>
    void visitTrailing(V &v) {
        v("isArchived", isArchived, rule::Bool{false});
        v("createdByUserId", createdByUserId, vetfields::userId);
        v("createdByName", createdByName, rule::Text{});
        v("createdAt", createdAt, rule::DateOrNow{});
        v("updatedAt", updatedAt, rule::DateOrNow{});
    }
};

struct VeterinaryExamination : VeterinaryClinicalRecord {
    // The time its lists sort by, latest first.
    const LocalDateTime &listedAt() const { return examinedAt; }
    LocalDateTime examinedAt;
    QString complaint;
    QString anamnesis;
    QString findings;
    QString diagnosisCategory;
    QString diagnosis;
    QString treatment;
    QString prescription;  // a free-text note; structured prescriptions are VeterinaryPrescription
    QString notes;
    std::optional<LocalDateTime> controlAt;
    QString followUpSourceType;  // "examination" or "surgery" when this is the control visit of one
    QString followUpSourceId;
    VeterinaryAgendaVisitStatus agendaVisitStatus = VeterinaryAgendaVisitStatus::waiting;

    template <class V>
    void visit(V &v) {
        visitLeading(v, "vet-exam");
        v("examinedAt", examinedAt, rule::DateOrNow{});
        v("complaint", complaint, rule::Text{});
        v("anamnesis", anamnesis, rule::Text{});
        v("findings", findings, rule::Text{});
        v("diagnosisCategory", diagnosisCategory, rule::Text{});
        v("diagnosis", diagnosis, rule::Text{});
        v("treatment", treatment, rule::Text{});
        v("prescription", prescription, rule::Text{});
        v("notes", notes, rule::Text{});
        v("controlAt", controlAt, rule::Date{});
        v("followUpSourceType", followUpSourceType, rule::Text{});
        v("followUpSourceId", followUpSourceId, rule::Text{});
        v("agendaVisitStatus", agendaVisitStatus,
          rule::Enum<VeterinaryAgendaVisitStatus>{VeterinaryAgendaVisitStatus::waiting});
        visitTrailing(v);
    }
};

struct VeterinaryVaccination : VeterinaryClinicalRecord {
    // The time its lists sort by, latest first.
    const LocalDateTime &listedAt() const { return appliedAt; }
    VeterinaryPreventiveCareType careType = VeterinaryPreventiveCareType::vaccine;
    QString vaccineName = QStringLiteral("Aşı");
    LocalDateTime appliedAt;
    std::optional<LocalDateTime> nextDueAt;
    int repeatIntervalDays = 0;  // 0: no fixed interval
    QString lotNumber;
    QString manufacturer;
    QString notes;
    VeterinaryAgendaVisitStatus agendaVisitStatus = VeterinaryAgendaVisitStatus::waiting;

    template <class V>
    void visit(V &v) {
        visitLeading(v, "vet-vaccine");
        v("careType", careType, rule::Enum<VeterinaryPreventiveCareType>{VeterinaryPreventiveCareType::vaccine});
        v("vaccineName", vaccineName, rule::Text{"Aşı"});
        v("appliedAt", appliedAt, rule::DateOrNow{});
        v("nextDueAt", nextDueAt, rule::Date{});
        v("repeatIntervalDays", repeatIntervalDays, rule::Int{0});
        v("lotNumber", lotNumber, rule::Text{});
        v("manufacturer", manufacturer, rule::Text{});
        v("notes", notes, rule::Text{});
        v("agendaVisitStatus", agendaVisitStatus,
          rule::Enum<VeterinaryAgendaVisitStatus>{VeterinaryAgendaVisitStatus::waiting});
        visitTrailing(v);
    }
};

struct VeterinaryPrescriptionItem {
    QString id;
    QString medicineName;
    QString dose;
    QString frequency;
    QString duration;
    QString route;
    QString instructions;

    template <class V>
    void visit(V &v) {
        v("id", id, rule::Id{"vet-rx-item"});
        v("medicineName", medicineName, rule::Text{});
        v("dose", dose, rule::Text{});
        v("frequency", frequency, rule::Text{});
        v("duration", duration, rule::Text{});
        v("route", route, rule::Text{});
        v("instructions", instructions, rule::Text{});
    }
};

struct VeterinaryPrescription : VeterinaryClinicalRecord {
    // The time its lists sort by, latest first.
    const LocalDateTime &listedAt() const { return prescribedAt; }
    QString examinationId;  // empty for a prescription on its own
    LocalDateTime prescribedAt;
    QString diagnosis;
    std::vector<VeterinaryPrescriptionItem> items;
    QString notes;

    // The printable number, e.g. "RX-2024-0101-345-009F3C", built from the pieces of the id.
    QString clinicPrescriptionNumber() const;

    template <class V>
    void visit(V &v) {
        visitLeading(v, "vet-rx");
        v("examinationId", examinationId, rule::Text{});
        v("prescribedAt", prescribedAt, rule::DateOrNow{});
        v("diagnosis", diagnosis, rule::Text{});
        v("items", items, rule::Default{});
        v("notes", notes, rule::Text{});
        visitTrailing(v);
    }
};

struct VeterinaryVitalRecord : VeterinaryClinicalRecord {
    // The time its lists sort by, latest first.
    const LocalDateTime &listedAt() const { return recordedAt; }
    LocalDateTime recordedAt;
    std::optional<double> temperatureC;
    std::optional<int> heartRateBpm;
    std::optional<int> respiratoryRateBpm;
    std::optional<double> weightKg;
    QString notes;
    VeterinaryVitalSource source = VeterinaryVitalSource::manual;
    QString sourceRecordId;  // the stay's id for a hospitalization record

    // Notes alone do not count.
    bool hasVitals() const {
        return temperatureC.has_value() || heartRateBpm.has_value() || respiratoryRateBpm.has_value() ||
               weightKg.has_value();
    }
    // Records derived from hospital stays are never kept; neither are records without a reading.
    bool keepAfterRead() const { return source == VeterinaryVitalSource::manual && hasVitals(); }

    template <class V>
    void visit(V &v) {
        visitLeading(v, "vet-vital");
        v("recordedAt", recordedAt, rule::DateOrNow{});
        v("temperatureC", temperatureC, vetfields::realReading);
        v("heartRateBpm", heartRateBpm, vetfields::intReading);
        v("respiratoryRateBpm", respiratoryRateBpm, vetfields::intReading);
        v("weightKg", weightKg, vetfields::realReading);
        v("notes", notes, rule::Text{});
        v("source", source, rule::Enum<VeterinaryVitalSource>{VeterinaryVitalSource::manual});
        v("sourceRecordId", sourceRecordId, rule::Text{});
        visitTrailing(v);
    }
};
