#pragma once

// One pet's clinical history as one list newest first, its open follow-ups and the counts per kind. Computed
// from the records on every call; nothing is stored.

#include <QString>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "core/persistence/state_lists.h"
#include "core/records/customer.h"
#include "core/records/local_date_time.h"
#include "core/records/veterinary_clinical.h"
#include "core/records/veterinary_diagnostics.h"
#include "core/records/veterinary_surgery.h"
#include "core/store/store_face.h"

// A history entry's kind is its clinical kind's collection; the summary boxes follow the table's `historyOrder`.
using HealthEventType = Collection;

// "Muayene", "Aşı / Parazit", "Tahlil", …: the label of a card and of the search.
QString healthEventTypeLabel(HealthEventType type);
// The same on a summary box ("Aşı/Parazit" without blanks): the kind's pet page label.
QString healthEventSummaryLabel(HealthEventType type);
// "examination", "vaccination", …: the summary box is "health-summary-" + this.
QString healthEventTypeKey(HealthEventType type);

enum class HealthStatusTone { neutral, info, positive, negative };
struct HealthStatus {
    QString label;  // upper case
    HealthStatusTone tone = HealthStatusTone::neutral;
    std::optional<LocalDateTime> date;  // the control date of an examination's status
    std::string_view icon{};            // a badge's icon by name (shared/clinical_kind_icons.h), none when empty
};

// The records of one pet the signed-in user may see, newest first, archived ones left out, one list per kind;
// the vitals are the manual ones and those of the stays' care entries.
using PetClinicalLists = ClinicalRecordLists;

// Read in the customer's branch. The vitals only while that branch is the selected one.
PetClinicalLists petClinicalLists(const StoreFace &store, const Customer &customer, const CustomerLinkedProfile &pet);

struct HealthEvent {
    HealthEventType type = Collection::veterinaryExaminations;
    LocalDateTime date;
    QString title;
    QString detail;
    QString staffName;
    std::optional<HealthStatus> status;  // examinations with a control date
    std::optional<HealthStatus> badge;   // the state of a stay or a surgery
    QString recordId;                    // the vital record's stay for vitals of care entries

    // Title, detail, staff, status and kind label, lower-cased.
    QString searchLine() const;
};

// Staff names by id; "Belirtilmedi" for none.
using StaffNames = std::function<QString(const QString &staffId)>;
std::vector<HealthEvent> buildHealthEvents(const StoreState &state, const PetClinicalLists &lists,
                                           const StaffNames &staffName, const LocalDateTime &today);

// The clinician a vital record names, on the timeline and in the printed history alike: its staff member (a
// care entry's, else its stay's); without one, or when the member is gone, the user who entered it, unless that
// user is the business owner, who is not a clinician. "Belirtilmedi" when nobody is left.
QString vitalStaffName(const StoreState &state, const VeterinaryVitalRecord &record, const StaffNames &staffName);

enum class HealthReminderIcon { control, vaccine, liquidMedicine, pestControl, healthShield, surgery };
struct HealthReminder {
    LocalDateTime date;
    QString title;
    QString detail;
    HealthReminderIcon icon = HealthReminderIcon::control;
    bool isOverdue = false;
};

// Open controls, due repeats and planned operations, overdue first, then by date; at most seven.
std::vector<HealthReminder> buildHealthReminders(const PetClinicalLists &lists, const LocalDateTime &today);

// The state of an examination's control, none without a control date.
std::optional<HealthStatus> examinationTimelineStatus(const RecordList<VeterinaryExamination> &examinations,
                                                      const VeterinaryExamination &examination,
                                                      const LocalDateTime &today);
