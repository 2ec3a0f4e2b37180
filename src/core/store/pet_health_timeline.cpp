/*
 * Turns a pet's clinical records into a dated health history and a short list of reminders.
 * petClinicalLists first gathers the records by kind; both builders then work from those lists and
 * don't query the store for records. For the history, an overload per record type writes its
 * entries through a shared sink, and the result is sorted newest first. The reminders come from
 * open examination controls, the latest preventive care of each track and planned surgeries. Both
 * depend on the same follow-up search, so a control that was followed up shows as settled in one
 * and is absent from the other.
 */
#include "core/store/pet_health_timeline.h"

#include <QHash>
#include <algorithm>

#include "core/records/business.h"
#include "core/rules/formatters.h"
#include "core/rules/permissions.h"
#include "core/rules/text_folding.h"
#include "core/rules/veterinary_labels.h"
#include "core/store/app_store_agenda.h"
#include "core/store/app_store_branches.h"
#include "core/store/app_store_hospitalizations.h"
#include "core/store/app_store_veterinary.h"
#include "core/store/app_store_vitals.h"

namespace {

// Blank parts vanish together with their separator: "A", " " and "B" give "A • B". Parts that stay
// are not trimmed, so callers trim them beforehand.
QString joinParts(const QStringList &parts) {
    QStringList kept;
    for (const QString &part : parts)
        if (!part.trimmed().isEmpty()) kept << part;
    return kept.join(QStringLiteral(" • "));
}

// The order of the texts is their priority. The chosen text comes back trimmed, the fallback as
// given.
QString firstNonBlank(std::initializer_list<QString> texts, const QString &fallback) {
    for (const QString &text : texts)
        if (!text.trimmed().isEmpty()) return text.trimmed();
    return fallback;
}

// A reading is shown when it has a value, so a recorded 0 still appears while a missing one leaves
// no trace. Empty notes are dropped by joinParts.
QString vitalSummary(const VeterinaryVitalRecord &vital) {
    QStringList parts;
    if (vital.weightKg) parts << QStringLiteral("Kilo ") + formatDecimal(*vital.weightKg, 2) + QStringLiteral(" kg");
    if (vital.temperatureC)
        parts << QStringLiteral("Ateş ") + formatDecimal(*vital.temperatureC, 1) + QStringLiteral(" °C");
    if (vital.heartRateBpm)
        parts << QStringLiteral("Nabız ") + QString::number(*vital.heartRateBpm) + QStringLiteral(" /dk");
    if (vital.respiratoryRateBpm)
        parts << QStringLiteral("Solunum ") + QString::number(*vital.respiratoryRateBpm) + QStringLiteral(" /dk");
    parts << vital.notes.trimmed();
    return joinParts(parts);
}

// Both signs must agree: a stay still marked admitted but with a discharge time counts as ended.
bool ongoingStay(const VeterinaryHospitalization &stay) {
    return stay.status == VeterinaryHospitalizationStatus::admitted && !stay.dischargedAt;
}

// The earliest active examination of the list that follows up the examination (the first listed among equals).
const VeterinaryExamination *followUpOf(const RecordList<VeterinaryExamination> &examinations, const QString &id) {
    // Null means that no follow-up exists. The result points into the given list and is valid as
    // long as that list keeps the record.
    const VeterinaryExamination *found = nullptr;
    for (const auto &exam : examinations) {
        if (exam->isArchived || exam->followUpSourceType != QLatin1String("examination") ||
            exam->followUpSourceId != id)
            continue;
        if (!found || exam->examinedAt < found->examinedAt) found = exam.get();
    }
    return found;
}

HealthReminderIcon careIcon(VeterinaryPreventiveCareType type) {
    switch (type) {
        case VeterinaryPreventiveCareType::vaccine:
            return HealthReminderIcon::vaccine;
        case VeterinaryPreventiveCareType::internalParasite:
            return HealthReminderIcon::liquidMedicine;
        case VeterinaryPreventiveCareType::externalParasite:
            return HealthReminderIcon::pestControl;
        case VeterinaryPreventiveCareType::other:
            break;
    }
    // Reached by the other type, and by a value outside the enum.
    return HealthReminderIcon::healthShield;
}

// A kind's list on the pet's history: its records in the customer's branch.
template <class T>
RecordList<T> petHistoryList(const StoreFace &store, const Customer &customer, const CustomerLinkedProfile &pet) {
    return clinicalRecordsForBranch<T>(store, customer.branchId, {customer.id, pet.id, false});
}
// The manual readings and those of the stays' care entries, only while the pet's branch is the selected one.
template <>
RecordList<VeterinaryVitalRecord> petHistoryList<VeterinaryVitalRecord>(const StoreFace &store,
                                                                        const Customer &customer,
                                                                        const CustomerLinkedProfile &pet) {
    // The remaining kinds are read from the customer's own branch whichever is selected, so a pet
    // of another branch can have a history without vital readings.
    if (customer.branchId != store.currentBranchId) return {};
    return veterinaryVitalHistoryForPet(store, customer, pet);
}

}  // namespace

// The labels and the key are all read from the kind's entry, so the texts are kept in one place.
// The history and the pet page have separate labels for the same kind.
QString healthEventTypeLabel(HealthEventType type) { return clinicalKind(type).historyLabelText(); }

QString healthEventSummaryLabel(HealthEventType type) { return clinicalKind(type).petPageLabelText(); }

QString healthEventTypeKey(HealthEventType type) { return clinicalKind(type).historyKeyText(); }

PetClinicalLists petClinicalLists(const StoreFace &store, const Customer &customer, const CustomerLinkedProfile &pet) {
    PetClinicalLists lists;
    // The record type is worked out from the pointer type the list holds, and it picks the
    // matching petHistoryList. The vital readings' specialisation has to be declared before this
    // use.
    lists.forEach([&](const ClinicalKindInfo &, auto &list) {
        using Record = typename std::remove_cvref_t<decltype(list)>::value_type::element_type;
        list = petHistoryList<Record>(store, customer, pet);
    });
    return lists;
}

QString HealthEvent::searchLine() const {
    // Lower-cased as a whole, so a search text must be folded with simpleLower too before it is
    // compared. The spaces keep the words of neighbouring fields from running together. The status
    // label is included, the badge's is not.
    return simpleLower(title + QLatin1Char(' ') + detail + QLatin1Char(' ') + staffName + QLatin1Char(' ') +
                       (status ? status->label : QString()) + QLatin1Char(' ') + healthEventTypeLabel(type));
}

std::optional<HealthStatus> examinationTimelineStatus(const RecordList<VeterinaryExamination> &examinations,
                                                      const VeterinaryExamination &examination,
                                                      const LocalDateTime &today) {
    // No control date means no status at all, whatever the visit state says.
    if (!examination.controlAt) return std::nullopt;
    const LocalDateTime &control = *examination.controlAt;
    // A follow-up examination outranks the visit state and the date: a missed control that was
    // made up for later shows as done. The label differs when the follow-up has set a further
    // control date itself.
    if (const VeterinaryExamination *followUp = followUpOf(examinations, examination.id)) {
        return HealthStatus{
            followUp->controlAt ? QStringLiteral("SONRAKİ TARİH VERİLDİ") : QStringLiteral("TAMAMLANDI"),
            HealthStatusTone::positive, control};
    }
    // A recorded visit state decides before the date does, so a pet that arrived is not shown as
    // overdue later on.
    switch (examination.agendaVisitStatus) {
        case VeterinaryAgendaVisitStatus::noShow:
            return HealthStatus{QStringLiteral("GELMEDİ"), HealthStatusTone::negative, control};
        case VeterinaryAgendaVisitStatus::arrived:
            return HealthStatus{QStringLiteral("GELDİ"), HealthStatusTone::info, control};
        case VeterinaryAgendaVisitStatus::waiting:
            break;
    }
    // Today must be a date at midnight. A control at 14:30 on 10.03 is reduced to 10.03 and still
    // waits on that day; on 11.03 it is overdue. A today with a time of day would make it late on
    // the day itself.
    if (control.dateOnly() < today)
        return HealthStatus{QStringLiteral("GECİKMİŞ"), HealthStatusTone::negative, control};
    return HealthStatus{QStringLiteral("BEKLİYOR"), HealthStatusTone::neutral, control};
}

QString vitalStaffName(const StoreState &state, const VeterinaryVitalRecord &record, const StaffNames &staffName) {
    const QString staff = staffName(record.staffId);
    const QString creator = record.createdByName.trimmed();
    // The compared text is the one staffName gives when it has no name to offer; if that wording
    // changes, this test must change with it, or the creator's name is no longer used.
    if (staff != QLatin1String("Belirtilmedi") || creator.isEmpty()) return staff;
    const QString creatorId = record.createdByUserId.value_or(QString());
    // The owner's own name is not put forward as staff: such a reading keeps the "not specified"
    // text. An empty creator id matches no user, so the creator's name is then shown.
    const bool byOwner = std::any_of(state.users.begin(), state.users.end(), [&creatorId](const auto &user) {
        return !creatorId.isEmpty() && user->id == creatorId && user->role == roles::owner;
    });
    return byOwner ? staff : creator;
}

namespace {

// What a kind's entries are made with; `add` appends one to the history.
struct HealthEventSink {
    // The sink holds references to the caller's objects, so it must not outlive the build that
    // made it.
    const StoreState &state;
    const StaffNames &staffName;
    const LocalDateTime &today;
    std::vector<HealthEvent> &events;

    HealthEvent &add(HealthEventType type, const LocalDateTime &date, QString title, QString detail, QString staff,
                     const QString &id) {
        // The values are given by position and must follow the field order of HealthEvent. Status
        // and badge start empty; the overloads that have one set it on the returned entry.
        events.push_back({type, date, std::move(title), std::move(detail), std::move(staff), {}, {}, id});
        // The reference is good until the next add, which may move the vector's contents.
        return events.back();
    }
};

// Each kind's entries on the history, one overload per record.
void addHealthEvents(const RecordList<VeterinaryExamination> &examinations, HealthEventSink &sink) {
    for (const auto &exam : examinations) {
        const QString complaint = exam->complaint.trimmed();
        const QString treatment = exam->treatment.trimmed();
        // The diagnosis is the preferred title, then the complaint. The complaint stays in the
        // detail either way, so it can appear twice when there is no diagnosis.
        HealthEvent &event =
            sink.add(Collection::veterinaryExaminations, exam->examinedAt,
                     firstNonBlank({exam->diagnosis, exam->complaint}, QStringLiteral("Muayene")),
                     joinParts({complaint, treatment.isEmpty() ? QString() : QStringLiteral("Tedavi: ") + treatment}),
                     sink.staffName(exam->staffId), exam->id);
        // Takes the whole list, since the follow-up is another examination in it.
        event.status = examinationTimelineStatus(examinations, *exam, sink.today);
    }
}

void addHealthEvents(const RecordList<VeterinaryVaccination> &vaccinations, HealthEventSink &sink) {
    for (const auto &v : vaccinations) {
        // The prefix is added only to a lot number that exists; a bare "Lot: " is not blank and
        // would pass joinParts.
        const QString lot = v->lotNumber.trimmed();
        sink.add(
            Collection::veterinaryVaccinations, v->appliedAt, v->vaccineName,
            joinParts({preventiveCareTypeLabel(v->careType), lot.isEmpty() ? QString() : QStringLiteral("Lot: ") + lot,
                       v->nextDueAt ? QStringLiteral("Tekrar: ") + formatDate(*v->nextDueAt) : QString()}),
            sink.staffName(v->staffId), v->id);
    }
}

void addHealthEvents(const RecordList<VeterinaryLabResult> &labResults, HealthEventSink &sink) {
    for (const auto &lab : labResults) {
        // Either a result date or a result text is enough, so a result entered without a date does
        // not show as pending.
        const bool resulted = lab->resultAt.has_value() || !lab->resultText.trimmed().isEmpty();
        sink.add(Collection::veterinaryLabResults, lab->requestedAt, lab->testName,
                 joinParts({lab->sampleType.trimmed(),
                            resulted ? QStringLiteral("Sonuçlandı") : QStringLiteral("Sonuç bekliyor"),
                            lab->laboratoryName.trimmed()}),
                 sink.staffName(lab->staffId), lab->id);
    }
}

void addHealthEvents(const RecordList<VeterinaryImagingRecord> &imagingRecords, HealthEventSink &sink) {
    for (const auto &imaging : imagingRecords) {
        // The number of files is mentioned when there is one at least; otherwise the part is empty
        // and joinParts drops it. The entry is dated by the study once performed and by the
        // request until then, so it may change place in the history.
        const int files = int(imaging->attachments.size());
        sink.add(Collection::veterinaryImagingRecords,
                 imaging->performedAt ? *imaging->performedAt : imaging->requestedAt,
                 imagingTypeLabel(imaging->imagingType) + QStringLiteral(" • ") + imaging->studyName,
                 joinParts({imaging->bodyRegion.trimmed(), imaging->impression.trimmed(),
                            files > 0 ? QString::number(files) + QStringLiteral(" görüntüleme dosyası") : QString()}),
                 sink.staffName(imaging->staffId), imaging->id);
    }
}

void addHealthEvents(const RecordList<VeterinaryPrescription> &prescriptions, HealthEventSink &sink) {
    for (const auto &rx : prescriptions) {
        QStringList medicines;
        // At most four medicines are named, while the title used without a diagnosis gives the
        // full count: six items read "6 ilaçlık reçete" above four names.
        for (std::size_t i = 0; i < rx->items.size() && i < 4; ++i) medicines << rx->items[i].medicineName;
        sink.add(Collection::veterinaryPrescriptions, rx->prescribedAt,
                 firstNonBlank({rx->diagnosis}, QString::number(rx->items.size()) + QStringLiteral(" ilaçlık reçete")),
                 medicines.join(QStringLiteral(", ")), sink.staffName(rx->staffId), rx->id);
    }
}

void addHealthEvents(const RecordList<VeterinaryHospitalization> &hospitalizations, HealthEventSink &sink) {
    for (const auto &stay : hospitalizations) {
        // Worked out once, so that the detail text and the badge can't disagree.
        const bool ongoing = ongoingStay(*stay);
        const QString ward = stay->ward.trimmed();
        const QString cage = stay->cageNumber.trimmed();
        HealthEvent &event =
            sink.add(Collection::veterinaryHospitalizations, stay->admittedAt,
                     firstNonBlank({stay->admissionReason}, QStringLiteral("Hospitalizasyon")),
                     joinParts({ongoing ? QStringLiteral("Yatıyor") : QStringLiteral("Taburcu"), ward,
                                hospitalizationCageText(cage),
                                QString::number(stay->careEntries.size()) + QStringLiteral(" takip notu")}),
                     sink.staffName(stay->staffId), stay->id);
        // The badge has no date and carries an icon name as its last value, which the surgery
        // badges leave at its default.
        event.badge =
            ongoing ? HealthStatus{QStringLiteral("YATIYOR"), HealthStatusTone::info, std::nullopt, "homeWork"}
                    : HealthStatus{QStringLiteral("TABURCU"), HealthStatusTone::positive, std::nullopt, "checkCircle"};
    }
}

void addHealthEvents(const RecordList<VeterinarySurgeryRecord> &surgeries, HealthEventSink &sink) {
    for (const auto &surgery : surgeries) {
        // A performed surgery is placed at the time it was done, any other at its scheduled time.
        // A planned one may therefore lie in the future and stand at the top of the history.
        HealthEvent &event = sink.add(
            Collection::veterinarySurgeryRecords, surgery->performedAt ? *surgery->performedAt : surgery->scheduledAt,
            firstNonBlank({surgery->operationName}, QStringLiteral("Operasyon / Cerrahi")),
            joinParts({surgeryStatusLabel(surgery->status), surgeryTypeLabel(surgery->surgeryType),
                       anesthesiaTypeLabel(surgery->anesthesiaType), surgery->preoperativeDiagnosis.trimmed(),
                       surgery->procedureSummary.trimmed()}),
            sink.staffName(surgery->staffId), surgery->id);
        // There is no default case, so a status added later gets no badge until it is handled
        // here.
        switch (surgery->status) {
            case VeterinarySurgeryStatus::planned:
                event.badge = HealthStatus{QStringLiteral("PLANLI"), HealthStatusTone::info, std::nullopt};
                break;
            case VeterinarySurgeryStatus::completed:
                event.badge = HealthStatus{QStringLiteral("TAMAMLANDI"), HealthStatusTone::positive, std::nullopt};
                break;
            case VeterinarySurgeryStatus::cancelled:
                event.badge = HealthStatus{QStringLiteral("İPTAL"), HealthStatusTone::negative, std::nullopt};
                break;
        }
    }
}

void addHealthEvents(const RecordList<VeterinaryVitalRecord> &vitals, HealthEventSink &sink) {
    for (const auto &vital : vitals) {
        // Readings can come without a staff member, hence the fallback to the creator's name,
        // which the other kinds don't use.
        const QString staff = vitalStaffName(sink.state, *vital, sink.staffName);
        // A reading taken during a stay carries the id of its source record and not its own.
        // Several such entries can share one id, so it must not be used as a unique key of the
        // history.
        sink.add(Collection::veterinaryVitalRecords, vital->recordedAt,
                 vital->source == VeterinaryVitalSource::hospitalization ? QStringLiteral("Yatış takibi")
                                                                         : QStringLiteral("Manuel ölçüm"),
                 vitalSummary(*vital), staff,
                 vital->source == VeterinaryVitalSource::hospitalization ? vital->sourceRecordId : vital->id);
    }
}

}  // namespace

std::vector<HealthEvent> buildHealthEvents(const StoreState &state, const PetClinicalLists &lists,
                                           const StaffNames &staffName, const LocalDateTime &today) {
    std::vector<HealthEvent> events;
    HealthEventSink sink{state, staffName, today, events};
    // The overload is chosen by the list's type, so a kind added to PetClinicalLists does not
    // compile until it has its own addHealthEvents.
    lists.forEachInHistoryOrder([&sink](const ClinicalKindInfo &, const auto &list) { addHealthEvents(list, sink); });
    // The comparison is reversed to put the newest first. Being stable, the sort leaves entries of
    // the same moment in the order of the kinds and of their lists.
    std::stable_sort(events.begin(), events.end(),
                     [](const HealthEvent &a, const HealthEvent &b) { return b.date < a.date; });
    return events;
}

std::vector<HealthReminder> buildHealthReminders(const PetClinicalLists &lists, const LocalDateTime &today) {
    std::vector<HealthReminder> reminders;
    // The same day-based test as in examinationTimelineStatus: something due today is not late
    // yet, whatever its hour.
    const auto overdue = [&today](const LocalDateTime &date) { return date.dateOnly() < today; };
    for (const auto &exam : lists.of<VeterinaryExamination>()) {
        // A missed control is left out here, although the history still shows it with its own
        // status.
        if (!exam->controlAt || exam->agendaVisitStatus == VeterinaryAgendaVisitStatus::noShow) continue;
        // Once a follow-up exists the control is settled. If that follow-up has a control date of
        // its own, it brings its own reminder in this loop.
        if (followUpOf(lists.of<VeterinaryExamination>(), exam->id)) continue;
        const bool late = overdue(*exam->controlAt);
        reminders.push_back({*exam->controlAt, late ? QStringLiteral("Kontrol gecikti") : QStringLiteral("Kontrol"),
                             firstNonBlank({exam->diagnosis}, QStringLiteral("Planlanan muayene kontrolü")),
                             HealthReminderIcon::control, late});
    }
    // One vaccination per track, in the order the tracks were first met; trackIndex gives a
    // track's position here. Older doses must not remind: after a dose due 01.03.2026 and a later
    // one due 20.02.2027, only the second date counts.
    std::vector<const VeterinaryVaccination *> latest;
    QHash<QString, std::size_t> trackIndex;
    PreventiveTrackKeys keys;
    for (const auto &v : lists.of<VeterinaryVaccination>()) {
        const QString &key = keys.of(*v);
        const auto it = trackIndex.constFind(key);
        if (it == trackIndex.constEnd()) {
            trackIndex.insert(key, latest.size());
            latest.push_back(v.get());
        } else if (latest[*it]->appliedAt < v->appliedAt) {
            latest[*it] = v.get();
        }
    }
    // The due date is checked after the latest dose is chosen. A latest dose without one ends the
    // track's reminders, even if an older dose had a date.
    for (const VeterinaryVaccination *v : latest) {
        if (!v->nextDueAt) continue;
        const bool late = overdue(*v->nextDueAt);
        const QString care = preventiveCareTypeLabel(v->careType);
        reminders.push_back({*v->nextDueAt, care + (late ? QStringLiteral(" gecikti") : QStringLiteral(" tekrarı")),
                             v->vaccineName, careIcon(v->careType), late});
    }
    for (const auto &surgery : lists.of<VeterinarySurgeryRecord>()) {
        // Completed and cancelled surgeries need no reminder.
        if (surgery->status != VeterinarySurgeryStatus::planned) continue;
        const bool late = overdue(surgery->scheduledAt);
        reminders.push_back(
            {surgery->scheduledAt,
             late ? QStringLiteral("Planlanan operasyon gecikti") : QStringLiteral("Planlanan operasyon"),
             firstNonBlank({surgery->operationName}, surgeryTypeLabel(surgery->surgeryType)),
             HealthReminderIcon::surgery, late});
    }
    // Overdue reminders come first, and within both groups the earliest date leads, so the longest
    // overdue is at the very top.
    std::stable_sort(reminders.begin(), reminders.end(), [](const HealthReminder &a, const HealthReminder &b) {
        if (a.isOverdue != b.isOverdue) return a.isOverdue;
        return a.date < b.date;
    });
    // Cut after sorting, so the least pressing ones go: with 3 overdue and 6 coming up, the 3 and
    // the nearest 4 remain.
    if (reminders.size() > 7) reminders.resize(7);
    return reminders;
}
