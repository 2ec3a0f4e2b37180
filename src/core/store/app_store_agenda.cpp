#include "core/store/app_store_agenda.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <numeric>

#include "core/rules/text_folding.h"
#include "core/store/app_store_branches.h"
#include "core/store/app_store_dashboard.h"
#include "core/store/app_store_veterinary.h"

namespace {

const QString kExaminationSource = QStringLiteral("examination");
const QString kSurgerySource = QStringLiteral("surgery");
const QString kPatientFallback = QStringLiteral("Hasta");

// Records by id, built once per call: the store's own lookups scan their list. The first record of an id wins,
// as it does for those lookups.
template <class T>
class ById {
public:
    explicit ById(const RecordList<T> &records) {
        byId_.reserve(qsizetype(records.size()));
        for (auto it = records.rbegin(); it != records.rend(); ++it) byId_.insert((*it)->id, it->get());
    }
    const T *find(const QString &id) const { return byId_.value(id, nullptr); }

private:
    QHash<QString, const T *> byId_;
};

// customerByIdOrNull through an index: a guest id still answers its transient customer.
class Customers {
public:
    explicit Customers(const AppStore &store) : store_(store) {
        byId_.reserve(qsizetype(store.customers.size()));
        for (auto it = store.customers.rbegin(); it != store.customers.rend(); ++it)
            if (!isAnonymousCustomerId((*it)->id)) byId_.insert((*it)->id, &*it);
    }
    std::shared_ptr<Customer> find(const QString &id) const {
        if (const auto *found = byId_.value(id, nullptr)) return *found;
        return isAnonymousCustomerId(id) ? customerByIdOrNull(store_, id) : nullptr;
    }

private:
    const AppStore &store_;
    QHash<QString, const std::shared_ptr<Customer> *> byId_;
};

// Today and the end of the horizon are local midnights, so comparing a date with them compares its day.
struct Horizon {
    LocalDateTime today;
    LocalDateTime end;
    std::optional<LocalDateTime> from;  // the first day built

    Horizon(const LocalDateTime &now, int horizonDays, const std::optional<LocalDateTime> &notBefore = {})
        : today(now.dateOnly()), end(today.addDays(horizonDays + 1)) {
        if (notBefore) from = notBefore->dateOnly();
    }
    bool within(const LocalDateTime &date) const { return date < today || date < end; }
    bool built(const LocalDateTime &date) const { return within(date) && !(from && date < *from); }
};

const CustomerLinkedProfile *petFor(const Customer &customer, const QString &petProfileId) {
    for (const auto &profile : customer.linkedProfiles)
        if (profile.id == petProfileId && profile.isPet() && !profile.isArchived) return &profile;
    return nullptr;
}

QString patientName(const Customer &customer, const QString &petProfileId) {
    const auto *pet = petFor(customer, petProfileId);
    const QString name = pet ? pet->name.trimmed() : QString();
    return name.isEmpty() ? kPatientFallback : name;
}

// One track per pet for each parasite side, and per product name for vaccines and other care.
QString preventiveTrackKey(const VeterinaryVaccination &vaccination) {
    QString key = vaccination.customerId + QLatin1Char(':') + vaccination.petProfileId + QLatin1Char(':') +
                  QLatin1String(enumName(vaccination.careType));
    if (vaccination.careType == VeterinaryPreventiveCareType::vaccine ||
        vaccination.careType == VeterinaryPreventiveCareType::other)
        key += QLatin1Char(':') + simpleLower(vaccination.vaccineName.trimmed());
    return key;
}

QString preventiveTitle(VeterinaryPreventiveCareType type) {
    switch (type) {
        case VeterinaryPreventiveCareType::vaccine:
            return QStringLiteral("Aşı tekrarı");
        case VeterinaryPreventiveCareType::internalParasite:
            return QStringLiteral("İç parazit uygulaması");
        case VeterinaryPreventiveCareType::externalParasite:
            return QStringLiteral("Dış parazit uygulaması");
        case VeterinaryPreventiveCareType::other:
            return QStringLiteral("Koruyucu uygulama");
    }
    return {};
}

VeterinaryReminderIcon preventiveIcon(VeterinaryPreventiveCareType type) {
    switch (type) {
        case VeterinaryPreventiveCareType::vaccine:
            return VeterinaryReminderIcon::vaccine;
        case VeterinaryPreventiveCareType::internalParasite:
            return VeterinaryReminderIcon::liquidMedicine;
        case VeterinaryPreventiveCareType::externalParasite:
            return VeterinaryReminderIcon::pestControl;
        case VeterinaryPreventiveCareType::other:
            return VeterinaryReminderIcon::healthShield;
    }
    return VeterinaryReminderIcon::healthShield;
}

const QString &controlTitle() {
    static const QString title = QStringLiteral("Kontrol randevusu");
    return title;
}

QString controlDetail(const VeterinaryExamination &examination) {
    const QString diagnosis = examination.diagnosis.trimmed();
    return diagnosis.isEmpty() ? QStringLiteral("Planlanan veteriner kontrolü") : diagnosis;
}

VeterinaryAgendaWorkStatus storedVisitStatus(VeterinaryAgendaVisitStatus status) {
    switch (status) {
        case VeterinaryAgendaVisitStatus::waiting:
            return VeterinaryAgendaWorkStatus::waiting;
        case VeterinaryAgendaVisitStatus::arrived:
            return VeterinaryAgendaWorkStatus::arrived;
        case VeterinaryAgendaVisitStatus::noShow:
            return VeterinaryAgendaWorkStatus::noShow;
    }
    return VeterinaryAgendaWorkStatus::waiting;
}

VeterinaryAgendaWorkStatus appointmentWorkStatus(AppointmentStatus status) {
    switch (status) {
        case AppointmentStatus::arrived:
            return VeterinaryAgendaWorkStatus::arrived;
        case AppointmentStatus::completed:
            return VeterinaryAgendaWorkStatus::completed;
        case AppointmentStatus::noShow:
            return VeterinaryAgendaWorkStatus::noShow;
        default:
            return VeterinaryAgendaWorkStatus::waiting;
    }
}

// A control or a repeat followed up by a later record: done, or done with a date of its own.
VeterinaryAgendaWorkStatus followedUpStatus(bool nextDateGiven) {
    return nextDateGiven ? VeterinaryAgendaWorkStatus::nextDateGiven : VeterinaryAgendaWorkStatus::completed;
}

// The branch's clinical records both builders read, each list once.
struct ClinicalRecords {
    RecordList<VeterinaryExamination> examinations;  // archived ones included
    RecordList<VeterinaryVaccination> vaccinations;  // active ones

    ClinicalRecords(const AppStore &store, const QString &branchId)
        : examinations(veterinaryExaminationsForBranch(store, branchId, {.includeArchived = true})),
          vaccinations(veterinaryVaccinationsForBranch(store, branchId)) {}
};

std::vector<VeterinaryReminderItem> reminderItems(const QString &branchId, const Horizon &horizon,
                                                  const ClinicalRecords &records, const Customers &customers) {
    QSet<QString> followedUp;
    for (const auto &examination : records.examinations)
        if (examination->followUpSourceType == kExaminationSource && !examination->followUpSourceId.trimmed().isEmpty())
            followedUp.insert(examination->followUpSourceId);

    // The owner and the pet of a record, when both are active and the owner belongs to the branch.
    const auto patientOf = [&](const VeterinaryClinicalRecord &record)
        -> std::optional<std::pair<std::shared_ptr<Customer>, const CustomerLinkedProfile *>> {
        auto customer = customers.find(record.customerId);
        if (!customer || customer->branchId != branchId || customer->isArchived) return std::nullopt;
        const auto *pet = petFor(*customer, record.petProfileId);
        if (!pet) return std::nullopt;
        return std::pair{std::move(customer), pet};
    };

    std::vector<VeterinaryReminderItem> items;
    for (const auto &examination : records.examinations) {
        if (examination->isArchived || !examination->controlAt || followedUp.contains(examination->id)) continue;
        if (!horizon.built(*examination->controlAt)) continue;
        auto patient = patientOf(*examination);
        if (!patient) continue;
        items.push_back({.kind = VeterinaryReminderKind::control,
                         .sourceId = examination->id,
                         .branchId = examination->branchId,
                         .customer = std::move(patient->first),
                         .petProfile = *patient->second,
                         .date = *examination->controlAt,
                         .title = controlTitle(),
                         .detail = controlDetail(*examination),
                         .icon = VeterinaryReminderIcon::repeatCalendar,
                         .overdue = *examination->controlAt < horizon.today});
    }

    // The latest application of each track, tracks in the order first met; among equal times the first listed.
    QHash<QString, qsizetype> trackIndex;
    std::vector<const VeterinaryVaccination *> latest;
    for (const auto &vaccination : records.vaccinations) {
        const QString key = preventiveTrackKey(*vaccination);
        const auto it = trackIndex.constFind(key);
        if (it == trackIndex.cend()) {
            trackIndex.insert(key, qsizetype(latest.size()));
            latest.push_back(vaccination.get());
        } else if (latest[std::size_t(*it)]->appliedAt < vaccination->appliedAt) {
            latest[std::size_t(*it)] = vaccination.get();
        }
    }
    for (const auto *vaccination : latest) {
        if (!vaccination->nextDueAt || !horizon.built(*vaccination->nextDueAt)) continue;
        auto patient = patientOf(*vaccination);
        if (!patient) continue;
        items.push_back({.kind = VeterinaryReminderKind::preventive,
                         .sourceId = vaccination->id,
                         .branchId = vaccination->branchId,
                         .customer = std::move(patient->first),
                         .petProfile = *patient->second,
                         .date = *vaccination->nextDueAt,
                         .title = preventiveTitle(vaccination->careType),
                         .detail = vaccination->vaccineName,
                         .icon = preventiveIcon(vaccination->careType),
                         .overdue = *vaccination->nextDueAt < horizon.today});
    }

    std::stable_sort(items.begin(), items.end(), [](const auto &a, const auto &b) {
        if (a.overdue != b.overdue) return a.overdue;
        return a.date < b.date;
    });
    return items;
}

// The next application of a track after each vaccination: the track's active vaccinations, latest first.
class NextApplications {
public:
    explicit NextApplications(const RecordList<VeterinaryVaccination> &vaccinations) {
        for (const auto &vaccination : vaccinations)
            tracks_[preventiveTrackKey(*vaccination)].push_back(vaccination.get());
    }

    // Among the others with a strictly later application, the earliest; the first listed among equal times.
    const VeterinaryVaccination *after(const VeterinaryVaccination &vaccination) const {
        const auto track = tracks_.constFind(preventiveTrackKey(vaccination));
        if (track == tracks_.cend()) return nullptr;
        const auto &list = *track;
        // The later applications lead the list.
        auto last = std::partition_point(list.begin(), list.end(), [&](const VeterinaryVaccination *other) {
            return vaccination.appliedAt < other->appliedAt;
        });
        while (last != list.begin() && (*(last - 1))->id == vaccination.id) --last;
        if (last == list.begin()) return nullptr;
        const LocalDateTime earliest = (*(last - 1))->appliedAt;
        auto first = std::partition_point(
            list.begin(), last, [&](const VeterinaryVaccination *other) { return earliest < other->appliedAt; });
        for (; first != last; ++first)
            if ((*first)->id != vaccination.id) return *first;
        return nullptr;
    }

private:
    QHash<QString, std::vector<const VeterinaryVaccination *>> tracks_;
};

}  // namespace

std::vector<VeterinaryAgendaItem> buildVeterinaryAgendaItems(const AppStore &store, const AgendaRequest &request,
                                                             const LocalDateTime &now) {
    const QString branchId = request.branchId.value_or(store.currentBranchId);
    const Horizon horizon(now, request.horizonDays, request.notBefore);
    const ClinicalRecords records(store, branchId);
    const Customers customers(store);
    std::vector<VeterinaryAgendaItem> items;

    // The follow-up of a record is its earliest follow-up examination: the list runs latest first.
    QHash<QString, const VeterinaryExamination *> examinationFollowUps;
    QHash<QString, const VeterinaryExamination *> surgeryFollowUps;
    for (const auto &examination : records.examinations) {
        if (examination->followUpSourceId.trimmed().isEmpty()) continue;
        if (examination->followUpSourceType == kExaminationSource)
            examinationFollowUps.insert(examination->followUpSourceId, examination.get());
        else if (examination->followUpSourceType == kSurgerySource)
            surgeryFollowUps.insert(examination->followUpSourceId, examination.get());
    }

    if (request.withAppointments) {
        const ById<StaffMember> staff(store.staff);
        const ById<ServiceItem> services(store.services);
        for (const auto &appointment : store.appointments) {
            if (appointment->branchId != branchId || appointment->status == AppointmentStatus::cancelled) continue;
            if (!horizon.built(appointment->startAt) || !appointmentVisibleToCurrentUser(store, *appointment)) continue;
            const auto customer = customers.find(appointment->customerId);
            if (!customer || customer->isArchived) continue;
            const auto *service = services.find(appointment->serviceId);
            const auto *member = appointment->staffId.trimmed().isEmpty() ? nullptr : staff.find(appointment->staffId);
            const QString staffName = member ? member->name : QString();
            items.push_back({.kind = VeterinaryAgendaKind::appointment,
                             .sourceId = appointment->id,
                             .branchId = appointment->branchId,
                             .customerId = appointment->customerId,
                             .petProfileId = {},
                             .date = appointment->startAt,
                             .customerName = customer->name,
                             .patientName = QStringLiteral("Randevu"),
                             .title = service ? service->name : QStringLiteral("Randevu"),
                             .detail = staffName.isEmpty() ? appointment->notes : staffName,
                             .workStatus = appointmentWorkStatus(appointment->status)});
        }
    }

    const ById<VeterinaryExamination> examinationsById(records.examinations);
    const ById<VeterinaryVaccination> vaccinationsById(records.vaccinations);
    for (const auto &reminder : reminderItems(branchId, horizon, records, customers)) {
        const bool preventive = reminder.kind == VeterinaryReminderKind::preventive;
        std::optional<VeterinaryAgendaVisitStatus> stored;
        if (preventive) {
            if (const auto *vaccination = vaccinationsById.find(reminder.sourceId))
                stored = vaccination->agendaVisitStatus;
        } else if (const auto *examination = examinationsById.find(reminder.sourceId)) {
            stored = examination->agendaVisitStatus;
        }
        items.push_back({.kind = preventive ? VeterinaryAgendaKind::preventive : VeterinaryAgendaKind::control,
                         .sourceId = reminder.sourceId,
                         .branchId = reminder.branchId,
                         .customerId = reminder.customer->id,
                         .petProfileId = reminder.petProfile.id,
                         .date = reminder.date,
                         .customerName = reminder.customer->name,
                         .patientName = reminder.petProfile.name,
                         .title = reminder.title,
                         .detail = reminder.detail,
                         .workStatus = storedVisitStatus(stored.value_or(VeterinaryAgendaVisitStatus::waiting))});
    }

    // A clinical record's item, when its owner is found and active.
    const auto addClinical = [&](VeterinaryAgendaKind kind, const VeterinaryClinicalRecord &record,
                                 const LocalDateTime &date, const QString &title, const QString &detail,
                                 VeterinaryAgendaWorkStatus status) {
        const auto customer = customers.find(record.customerId);
        if (!customer || customer->isArchived) return;
        items.push_back({.kind = kind,
                         .sourceId = record.id,
                         .branchId = record.branchId,
                         .customerId = record.customerId,
                         .petProfileId = record.petProfileId,
                         .date = date,
                         .customerName = customer->name,
                         .patientName = patientName(*customer, record.petProfileId),
                         .title = title,
                         .detail = detail,
                         .workStatus = status});
    };

    for (const auto &examination : records.examinations) {
        if (examination->isArchived || !examination->controlAt) continue;
        const auto *followUp = examinationFollowUps.value(examination->id, nullptr);
        if (!followUp || !horizon.built(*examination->controlAt)) continue;
        addClinical(VeterinaryAgendaKind::control, *examination, *examination->controlAt, controlTitle(),
                    controlDetail(*examination), followedUpStatus(followUp->controlAt.has_value()));
    }

    const NextApplications nextApplications(records.vaccinations);
    for (const auto &vaccination : records.vaccinations) {
        if (!vaccination->nextDueAt || !horizon.built(*vaccination->nextDueAt)) continue;
        const auto *next = nextApplications.after(*vaccination);
        if (!next) continue;  // still open: the reminders gave it
        addClinical(VeterinaryAgendaKind::preventive, *vaccination, *vaccination->nextDueAt,
                    preventiveTitle(vaccination->careType), vaccination->vaccineName,
                    followedUpStatus(next->nextDueAt.has_value()));
    }

    for (const auto &surgery : veterinarySurgeryRecordsForBranch(store, branchId)) {
        if (!surgery->followUpAt || surgery->status != VeterinarySurgeryStatus::completed || surgery->isArchived)
            continue;
        if (!horizon.built(*surgery->followUpAt)) continue;
        const QString operation = surgery->operationName.trimmed();
        const auto *followUp = surgeryFollowUps.value(surgery->id, nullptr);
        addClinical(VeterinaryAgendaKind::surgeryControl, *surgery, *surgery->followUpAt,
                    QStringLiteral("Operasyon sonrası kontrol"),
                    operation.isEmpty() ? QStringLiteral("Cerrahi kontrol") : operation,
                    followUp ? followedUpStatus(followUp->controlAt.has_value())
                             : storedVisitStatus(surgery->agendaVisitStatus));
    }

    // Overdue first, then by date and time, unresolved first, then by the customer's name as code units.
    std::vector<char> overdue(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) overdue[i] = items[i].isOverdueAt(horizon.today);
    std::vector<std::size_t> order(items.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (overdue[a] != overdue[b]) return overdue[a] > overdue[b];
        const auto &x = items[a];
        const auto &y = items[b];
        if (x.date != y.date) return x.date < y.date;
        if (x.isResolved() != y.isResolved()) return !x.isResolved();
        return x.customerName < y.customerName;
    });
    std::vector<VeterinaryAgendaItem> sorted;
    sorted.reserve(items.size());
    for (const std::size_t i : order) sorted.push_back(std::move(items[i]));
    return sorted;
}

int veterinaryAgendaAttentionCount(const AppStore &store, const LocalDateTime &now) {
    const LocalDateTime today = now.dateOnly();
    const auto items = buildVeterinaryAgendaItems(store, {}, now);
    return int(std::count_if(items.begin(), items.end(), [&today](const VeterinaryAgendaItem &item) {
        return !item.isResolved() && (item.isOverdueAt(today) || item.isTodayAt(today));
    }));
}

std::vector<VeterinaryReminderItem> buildVeterinaryReminderItems(const AppStore &store, int horizonDays,
                                                                 const std::optional<QString> &branchId,
                                                                 const LocalDateTime &now) {
    const QString branch = branchId.value_or(store.currentBranchId);
    return reminderItems(branch, Horizon(now, horizonDays), ClinicalRecords(store, branch), Customers(store));
}

QString veterinaryReminderSourceType(const VeterinaryReminderItem &item) {
    return item.kind == VeterinaryReminderKind::control ? kReminderSourceControl : kReminderSourcePreventive;
}

std::optional<LocalDateTime> veterinaryReminderLastSent(const AppStore &store, const VeterinaryReminderItem &item) {
    return lastReminderSentAtForSource(store, item.date, item.sourceId, veterinaryReminderSourceType(item));
}

QString veterinaryReminderMessage(const AppStore &, const VeterinaryReminderItem &item) {
    const QString detail = item.detail.trimmed();
    const QString note = detail.isEmpty() ? QString() : item.title + QStringLiteral(": ") + detail + QLatin1Char('.');
    return buildVeterinaryReminderMessage(*item.customer, note, item.date, item.petProfile, item.title);
}
