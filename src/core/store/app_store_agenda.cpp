#include "core/store/app_store_agenda.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <coroutine>
#include <deque>
#include <exception>
#include <type_traits>

#include "core/platform/pieces.h"
#include "core/platform/platform.h"
#include "core/records/appointment.h"
#include "core/records/business.h"
#include "core/records/customer.h"
#include "core/records/veterinary_clinical.h"
#include "core/records/veterinary_surgery.h"
#include "core/rules/text_folding.h"
#include "core/store/app_store.h"
#include "core/store/app_store_branches.h"
#include "core/store/app_store_lookups.h"
#include "core/store/app_store_veterinary.h"

namespace {

const QString kExaminationSource = QStringLiteral("examination");
const QString kSurgerySource = QStringLiteral("surgery");
const QString kPatientFallback = QStringLiteral("Hasta");

// A walk that stops at its pauses: each resume() runs it up to the next one. Driven to its end at once by the
// callers that wait for it, in steps by the kept agenda's ahead-of-time build.
class WalkSteps {
public:
    struct promise_type {
        std::exception_ptr failure;
        WalkSteps get_return_object() { return WalkSteps(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        std::suspend_always yield_value(int) noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { failure = std::current_exception(); }
    };

    WalkSteps(WalkSteps &&other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    WalkSteps &operator=(WalkSteps &&other) noexcept {
        if (this != &other) {
            if (handle_) handle_.destroy();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    ~WalkSteps() {
        if (handle_) handle_.destroy();
    }

    // Runs up to the next pause: false once the walk has ended.
    bool resume() {
        if (!handle_ || handle_.done()) return false;
        handle_.resume();
        if (handle_.promise().failure) std::rethrow_exception(std::exchange(handle_.promise().failure, {}));
        return !handle_.done();
    }
    void finish() {
        while (resume()) {
        }
    }

private:
    explicit WalkSteps(std::coroutine_handle<promise_type> handle) : handle_(handle) {}
    std::coroutine_handle<promise_type> handle_;
};

// Counts the records a stepped walk has gone through since its last pause: due once a step's share is reached.
// A walk without one (null) never pauses.
class Pacer {
public:
    explicit Pacer(std::size_t share) : share_(std::max<std::size_t>(1, share)) {}
    bool due(std::size_t records = 1) {
        done_ += records;
        if (done_ < share_) return false;
        done_ = 0;
        return true;
    }

private:
    std::size_t share_;
    std::size_t done_ = 0;
};
bool due(Pacer *pacer, std::size_t records = 1) { return pacer && pacer->due(records); }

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

// Guest ids are blank or begin with "__" once trimmed: a cheap test before the exact one.
bool guestId(const QString &id) {
    return (id.isEmpty() || id.front().isSpace() || id.startsWith(QLatin1String("__"))) && isAnonymousCustomerId(id);
}

// customerByIdOrNull through an index: a guest id still answers its transient customer.
class Customers {
public:
    // With `indexed` false nothing is looked up: the walk leaves the owners for later.
    explicit Customers(const StoreFace &store, bool indexed = true) : store_(store) {
        if (indexed) index(nullptr).finish();
    }
    // Indexes the customers, pausing as the pacer says.
    WalkSteps index(Pacer *pacer) {
        byId_.reserve(qsizetype(store_.customers.size()));
        for (auto it = store_.customers.rbegin(); it != store_.customers.rend(); ++it) {
            if (!guestId((*it)->id)) byId_.insert((*it)->id, &*it);
            if (due(pacer)) co_yield 0;
        }
    }
    // Null when not found. The store's own pointer, or a transient guest kept for the call, so a lookup copies no
    // shared pointer.
    const std::shared_ptr<Customer> *find(const QString &id) const {
        if (const auto *found = byId_.value(id, nullptr)) return found;
        if (!isAnonymousCustomerId(id)) return nullptr;
        auto guest = customerByIdOrNull(store_, id);
        if (!guest) return nullptr;
        return &guests_.emplace_back(std::move(guest));
    }

private:
    const StoreFace &store_;
    QHash<QString, const std::shared_ptr<Customer> *> byId_;
    mutable std::deque<std::shared_ptr<Customer>> guests_;
};

// Today and the end of the horizon are local midnights, so comparing a date with them compares its day.
struct Horizon {
    LocalDateTime today;
    LocalDateTime end;
    std::optional<LocalDateTime> from;  // the first day built
    bool bounded = true;

    Horizon(const LocalDateTime &now, int horizonDays, const std::optional<LocalDateTime> &notBefore = {})
        : today(now.dateOnly()), end(today.addDays(horizonDays + 1)) {
        if (notBefore) from = notBefore->dateOnly();
    }
    // Every day: the kept agenda holds all and each view cuts its own days.
    static Horizon unbounded() {
        Horizon horizon(LocalDateTime(), 0);
        horizon.bounded = false;
        return horizon;
    }
    bool within(const LocalDateTime &date) const { return !bounded || date < today || date < end; }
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
    std::vector<std::size_t> trackOf;                // of each vaccination: tracks numbered as first met
    std::size_t trackCount = 0;
    // The follow-up of a record is its earliest follow-up examination: the list runs latest first.
    QHash<QString, const VeterinaryExamination *> examinationFollowUps;
    QHash<QString, const VeterinaryExamination *> surgeryFollowUps;

    ClinicalRecords() = default;
    // Without `examinations` or `vaccinations` that list is left empty, and so is all that comes of it.
    ClinicalRecords(const StoreFace &store, const QString &branchId, bool withExaminations = true,
                    bool withVaccinations = true) {
        fill(store, branchId, withExaminations, withVaccinations, nullptr).finish();
    }
    WalkSteps fill(const StoreFace &store, const QString &branchId, bool withExaminations, bool withVaccinations,
                   Pacer *pacer) {
        if (withExaminations) {
            examinations = clinicalRecordsForBranch<VeterinaryExamination>(store, branchId, {.includeArchived = true});
            if (due(pacer, store.veterinaryExaminations.size())) co_yield 0;
        }
        if (withVaccinations) {
            vaccinations = clinicalRecordsForBranch<VeterinaryVaccination>(store, branchId);
            if (due(pacer, store.veterinaryVaccinations.size())) co_yield 0;
        }
        PreventiveTrackKeys keys;
        QHash<QString, std::size_t> tracks;
        tracks.reserve(qsizetype(vaccinations.size()));
        trackOf.reserve(vaccinations.size());
        for (const auto &vaccination : vaccinations) {
            const QString &key = keys.of(*vaccination);
            auto it = tracks.constFind(key);
            if (it == tracks.cend()) it = tracks.insert(key, trackCount++);
            trackOf.push_back(*it);
            if (due(pacer)) co_yield 0;
        }
        for (const auto &examination : examinations) {
            if (due(pacer)) co_yield 0;
            if (examination->followUpSourceId.trimmed().isEmpty()) continue;
            if (examination->followUpSourceType == kExaminationSource)
                examinationFollowUps.insert(examination->followUpSourceId, examination.get());
            else if (examination->followUpSourceType == kSurgerySource)
                surgeryFollowUps.insert(examination->followUpSourceId, examination.get());
        }
    }
};

// An open control or repeat, before it becomes a reminder or an agenda item.
struct OpenFollowUp {
    const VeterinaryExamination *examination = nullptr;  // a control
    const VeterinaryVaccination *vaccination = nullptr;  // a repeat
    const std::shared_ptr<VeterinaryExamination> *examinationOwner = nullptr;
    const std::shared_ptr<VeterinaryVaccination> *vaccinationOwner = nullptr;
    const Customer *customer = nullptr;
    const std::shared_ptr<Customer> *sharedCustomer = nullptr;
    const CustomerLinkedProfile *pet = nullptr;
    LocalDateTime date{};
    bool overdue = false;

    const VeterinaryClinicalRecord &record() const {
        return examination ? static_cast<const VeterinaryClinicalRecord &>(*examination) : *vaccination;
    }
    QString title() const { return examination ? controlTitle() : preventiveTitle(vaccination->careType); }
    QString detail() const { return examination ? controlDetail(*examination) : vaccination->vaccineName; }
};

// The open controls and repeats in the records' order. `admit` is asked before the owner is looked up: what it
// refuses is left out. With `deferOwners` the owner is not looked up (`customer` stays null): the caller checks it.
// A coroutine: its arguments must outlive its end.
template <bool deferOwners = false, class Admit, class Emit>
WalkSteps forEachOpenFollowUp(const QString &branchId, const Horizon &horizon, const ClinicalRecords &records,
                              const Customers &customers, const Admit &admit, const Emit &emit,
                              Pacer *pacer = nullptr) {
    // Kept when the owner and the pet are active and the owner belongs to the branch.
    const auto add = [&](OpenFollowUp item) {
        if (!admit(item)) return;
        item.overdue = item.date < horizon.today;
        if constexpr (deferOwners) return emit(std::move(item));
        item.sharedCustomer = customers.find(item.record().customerId);
        if (!item.sharedCustomer) return;
        item.customer = item.sharedCustomer->get();
        if (item.customer->branchId != branchId || item.customer->isArchived) return;
        item.pet = petFor(*item.customer, item.record().petProfileId);
        if (!item.pet) return;
        emit(std::move(item));
    };

    for (const auto &examination : records.examinations) {
        if (due(pacer)) co_yield 0;
        if (examination->isArchived || !examination->controlAt ||
            records.examinationFollowUps.contains(examination->id))
            continue;
        if (horizon.built(*examination->controlAt))
            add({.examination = examination.get(), .examinationOwner = &examination, .date = *examination->controlAt});
    }

    // The latest application of each track, tracks in the order first met; among equal times the first listed.
    std::vector<const std::shared_ptr<VeterinaryVaccination> *> latest(records.trackCount, nullptr);
    for (std::size_t i = 0; i < records.vaccinations.size(); ++i) {
        const auto &vaccination = records.vaccinations[i];
        const std::shared_ptr<VeterinaryVaccination> *&track = latest[records.trackOf[i]];
        if (!track || (*track)->appliedAt < vaccination->appliedAt) track = &vaccination;
    }
    if (due(pacer, records.vaccinations.size())) co_yield 0;
    for (const auto *vaccination : latest) {
        if (due(pacer)) co_yield 0;
        if ((*vaccination)->nextDueAt && horizon.built(*(*vaccination)->nextDueAt))
            add({.vaccination = vaccination->get(),
                 .vaccinationOwner = vaccination,
                 .date = *(*vaccination)->nextDueAt});
    }
}

// The open follow-ups found into `open`, then put in order: overdue first, then by date. A coroutine: its arguments
// must outlive its end.
WalkSteps collectOpenFollowUps(const QString &branchId, const Horizon &horizon, const ClinicalRecords &records,
                               const Customers &customers, std::vector<OpenFollowUp> &open, Pacer *pacer = nullptr) {
    open.reserve(records.examinations.size() + records.vaccinations.size());
    const auto admitAll = [](const OpenFollowUp &) { return true; };
    const auto keep = [&open](OpenFollowUp item) { open.push_back(std::move(item)); };
    for (WalkSteps walk = forEachOpenFollowUp(branchId, horizon, records, customers, admitAll, keep, pacer);
         walk.resume();)
        co_yield 0;
    std::stable_sort(open.begin(), open.end(), [](const OpenFollowUp &a, const OpenFollowUp &b) {
        if (a.overdue != b.overdue) return a.overdue;
        return a.date < b.date;
    });
}

std::vector<OpenFollowUp> openFollowUps(const QString &branchId, const Horizon &horizon, const ClinicalRecords &records,
                                        const Customers &customers) {
    std::vector<OpenFollowUp> open;
    collectOpenFollowUps(branchId, horizon, records, customers, open).finish();
    return open;
}

// The next application of a track after each vaccination: the track's active vaccinations, latest first.
class NextApplications {
public:
    explicit NextApplications(const ClinicalRecords &records) : tracks_(records.trackCount), trackOf_(records.trackOf) {
        for (std::size_t i = 0; i < records.vaccinations.size(); ++i)
            tracks_[records.trackOf[i]].push_back(records.vaccinations[i].get());
    }

    // For the vaccination at this place of the records: among the others with a strictly later application, the
    // earliest; the first listed among equal times.
    const VeterinaryVaccination *after(std::size_t place, const VeterinaryVaccination &vaccination) const {
        const auto &list = tracks_[trackOf_[place]];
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
    std::vector<std::vector<const VeterinaryVaccination *>> tracks_;  // latest first
    const std::vector<std::size_t> &trackOf_;
};

// The examinations' part holds the controls and the controls after surgery (closed by examinations), the
// vaccinations' the repeats.
enum class AgendaPart { appointments = 1, examinations = 2, vaccinations = 4, clinical = 6, both = 7 };
bool includes(AgendaPart parts, AgendaPart part) { return (int(parts) & int(part)) != 0; }

// One item the walk found: what its entry holds, and with it its texts are made now or later.
struct Found {
    VeterinaryAgendaKind kind;
    VeterinaryAgendaWorkStatus status;
    LocalDateTime date;
    const std::shared_ptr<Customer> *customer;  // null when the sink looks the owner up later
    const QString &customerId;
    const void *source;
    bool openFollowUp = false;
};

// The list's sink: every item found, made in full.
struct AgendaItems {
    static constexpr bool defersOwners = false;
    explicit AgendaItems(const StoreFace &store) : make(store) {}

    std::vector<VeterinaryAgendaItem> items;
    VeterinaryAgendaItemMaker make;

    void reserveAppointments(std::size_t size) { items.reserve(items.size() + size); }
    void reserveClinical(std::size_t examinations, std::size_t vaccinations) {
        items.reserve(items.size() + examinations + vaccinations);
    }
    static bool takesStatus(VeterinaryAgendaWorkStatus) { return true; }
    static bool takes(VeterinaryAgendaWorkStatus, const LocalDateTime &) { return true; }
    template <class Record>
    void add(const Found &found, const std::shared_ptr<Record> &) {
        items.push_back(
            make.make(found.kind, found.status, found.date, **found.customer, found.source, found.openFollowUp));
    }
};

// The kept agenda's sink: every item found as a candidate, its owner left for later, in three parts: the
// appointments', the examinations' and the vaccinations'.
// The owners' places are only read during the walk, so that walks may run at once; an id without one is noted
// and placed afterwards by `place`, on the caller's thread.
struct AgendaCandidates {
    static constexpr bool defersOwners = true;
    // `firstFound` numbers the first candidate: a piece of the appointments starts at its place in the list.
    explicit AgendaCandidates(const VeterinaryAgendaOwnerIds &ids, std::uint32_t firstFound = 0)
        : owners(ids), found(firstFound) {}

    const VeterinaryAgendaOwnerIds &owners;
    VeterinaryAgendaCandidateParts parts;
    // The appointments one by one; the clinical records as the walk's lists, kept whole at its end.
    std::shared_ptr<RecordList<Appointment>> appointmentRecords = std::make_shared<RecordList<Appointment>>();
    std::uint32_t found = 0;
    struct Unplaced {
        VeterinaryAgendaKind kind;
        std::size_t at;     // in its part
        const QString *id;  // the source record's, kept alive with it
    };
    std::vector<Unplaced> unplaced;

    void place(VeterinaryAgendaOwnerIds &ids) {
        for (const Unplaced &candidate : unplaced)
            partOf(candidate.kind)[candidate.at].owner = ids.placeOf(*candidate.id);
        unplaced.clear();
    }

    std::vector<VeterinaryAgendaCandidate> &partOf(VeterinaryAgendaKind kind) {
        if (kind == VeterinaryAgendaKind::appointment) return parts.appointments.list;
        return kind == VeterinaryAgendaKind::preventive ? parts.vaccinations.list : parts.examinations.list;
    }
    void reserveAppointments(std::size_t size) {
        parts.appointments.list.reserve(parts.appointments.list.size() + size);
    }
    void reserveClinical(std::size_t examinations, std::size_t vaccinations) {
        if (examinations > 0) parts.examinations.list.reserve(parts.examinations.list.size() + examinations);
        if (vaccinations > 0) parts.vaccinations.list.reserve(parts.vaccinations.list.size() + vaccinations);
    }
    static bool takesStatus(VeterinaryAgendaWorkStatus) { return true; }
    static bool takes(VeterinaryAgendaWorkStatus, const LocalDateTime &) { return true; }
    template <class Record>
    void add(const Found &item, const std::shared_ptr<Record> &source) {
        if constexpr (std::is_same_v<Record, Appointment>) appointmentRecords->push_back(source);
        auto &part = partOf(item.kind);
        const std::optional<std::uint32_t> owner = owners.placeFound(item.customerId);
        if (!owner) unplaced.push_back({item.kind, part.size(), &item.customerId});
        part.push_back({.kind = item.kind,
                        .workStatus = item.status,
                        .openFollowUp = item.openFollowUp,
                        .owner = owner.value_or(0),
                        .found = step(item),
                        .date = item.date,
                        .source = item.source});
    }
    void keep(RecordList<VeterinaryExamination> examinations, RecordList<VeterinaryVaccination> vaccinations,
              RecordList<VeterinarySurgeryRecord> surgeries) {
        if (!examinations.empty() || !surgeries.empty())
            parts.examinations.keep.push_back(
                std::make_shared<
                    const std::pair<RecordList<VeterinaryExamination>, RecordList<VeterinarySurgeryRecord>>>(
                    std::move(examinations), std::move(surgeries)));
        if (!vaccinations.empty())
            parts.vaccinations.keep.push_back(
                std::make_shared<const RecordList<VeterinaryVaccination>>(std::move(vaccinations)));
    }

private:
    // The walk finds the open controls, the open repeats, the followed-up controls, the followed-up repeats and
    // the controls after surgery in turn: the step and the order within it give the walk's order across parts
    // found by different walks.
    std::uint32_t step(const Found &item) {
        std::uint32_t group = 0;
        switch (item.kind) {
            case VeterinaryAgendaKind::appointment:
                break;
            case VeterinaryAgendaKind::control:
                group = item.openFollowUp ? 0 : 2;
                break;
            case VeterinaryAgendaKind::preventive:
                group = item.openFollowUp ? 1 : 3;
                break;
            case VeterinaryAgendaKind::surgeryControl:
                group = 4;
                break;
        }
        return (group << 28) | (found++ & 0x0FFFFFFFu);
    }
};

// The badge's sink: counts the unresolved items that are overdue or due today, and makes none.
class AttentionCount {
public:
    static constexpr bool defersOwners = false;
    explicit AttentionCount(const LocalDateTime &today) : today_(today) {}

    void reserveAppointments(std::size_t) {}
    void reserveClinical(std::size_t, std::size_t) {}
    bool takesStatus(VeterinaryAgendaWorkStatus status) const { return !probe(status, today_).isResolved(); }
    bool takes(VeterinaryAgendaWorkStatus status, const LocalDateTime &date) const {
        const auto item = probe(status, date);
        return !item.isResolved() && (item.isOverdueAt(today_) || item.isTodayAt(today_));
    }
    template <class Record>
    void add(const Found &, const std::shared_ptr<Record> &) {
        ++count;
    }

    int count = 0;

private:
    // An item without texts, so the count asks the item's own tests.
    static VeterinaryAgendaEntry probe(VeterinaryAgendaWorkStatus status, const LocalDateTime &date) {
        VeterinaryAgendaEntry item;
        item.workStatus = status;
        item.date = date;
        return item;
    }

    LocalDateTime today_;
};

// Finds the agenda's items and hands them to the sink unsorted. The sink is asked with an item's status and date
// before its owner is looked up and its texts are made; steps whose statuses it takes none of are skipped.
// An appointment's item, when the sink takes it and its owner is found and active. `visible` answers for one
// appointment: the walk passes an index by staff member, a single appointment the store's lookup.
template <class Sink, class Visible>
void addAppointment(const QString &branchId, const Horizon &horizon, const std::shared_ptr<Appointment> &appointment,
                    const Customers &customers, const Visible &visible, Sink &sink) {
    if (appointment->status == AppointmentStatus::cancelled) return;
    const auto status = appointmentWorkStatus(appointment->status);
    if (!horizon.built(appointment->startAt) || !sink.takes(status, appointment->startAt)) return;
    if (appointment->branchId != branchId || !visible(*appointment)) return;
    const std::shared_ptr<Customer> *found = nullptr;
    if constexpr (!Sink::defersOwners) {
        found = customers.find(appointment->customerId);
        if (!found || (*found)->isArchived) return;
    }
    sink.add(Found{VeterinaryAgendaKind::appointment, status, appointment->startAt, found, appointment->customerId,
                   appointment.get()},
             appointment);
}

// The appointments from `first` up to before `last` of the store's list.
template <class Sink>
void walkAppointments(const StoreFace &store, const QString &branchId, const Horizon &horizon,
                      const Customers &customers, std::size_t first, std::size_t last, Sink &sink) {
    sink.reserveAppointments(last - first);
    // Of one branch, an appointment is visible or not by its staff member alone.
    QHash<QString, bool> visibleByStaff;
    const auto visible = [&](const Appointment &appointment) {
        const auto known = visibleByStaff.constFind(appointment.staffId);
        if (known != visibleByStaff.cend()) return *known;
        return *visibleByStaff.insert(appointment.staffId, appointmentVisibleToCurrentUser(store, appointment));
    };
    for (std::size_t at = first; at < last; ++at)
        addAppointment(branchId, horizon, store.appointments[at], customers, visible, sink);
}

// A clinical record's item, when the sink takes it and its owner is found and active.
template <class Sink, class Record>
void addClinical(Sink &sink, const Customers &customers, VeterinaryAgendaKind kind,
                 const std::shared_ptr<Record> &record, const LocalDateTime &date, VeterinaryAgendaWorkStatus status) {
    if (!sink.takes(status, date)) return;
    const std::shared_ptr<Customer> *found = nullptr;
    if constexpr (!Sink::defersOwners) {
        found = customers.find(record->customerId);
        if (!found || (*found)->isArchived) return;
    }
    sink.add(Found{kind, status, date, found, record->customerId, record.get()}, record);
}

// The follow-ups still open, each at the visit status its examination or vaccination keeps.
template <class Sink>
WalkSteps walkOpenFollowUps(const QString &branchId, const Horizon &horizon, const ClinicalRecords &records,
                            const Customers &customers, Sink &sink, Pacer *pacer) {
    const ById<VeterinaryExamination> examinationsById(records.examinations);
    const ById<VeterinaryVaccination> vaccinationsById(records.vaccinations);
    if (due(pacer, records.examinations.size() + records.vaccinations.size())) co_yield 0;
    const auto openStatus = [&](const OpenFollowUp &open) {
        std::optional<VeterinaryAgendaVisitStatus> stored;
        if (open.vaccination) {
            if (const auto *vaccination = vaccinationsById.find(open.vaccination->id))
                stored = vaccination->agendaVisitStatus;
        } else if (const auto *examination = examinationsById.find(open.examination->id)) {
            stored = examination->agendaVisitStatus;
        }
        return storedVisitStatus(stored.value_or(VeterinaryAgendaVisitStatus::waiting));
    };
    const auto admitOpen = [&](const OpenFollowUp &open) { return sink.takes(openStatus(open), open.date); };
    const auto addOpen = [&](const OpenFollowUp &open) {
        const QString &customerId = open.record().customerId;
        if (open.examination)
            sink.add(Found{VeterinaryAgendaKind::control, openStatus(open), open.date, open.sharedCustomer, customerId,
                           open.examination, true},
                     *open.examinationOwner);
        else
            sink.add(Found{VeterinaryAgendaKind::preventive, openStatus(open), open.date, open.sharedCustomer,
                           customerId, open.vaccination, true},
                     *open.vaccinationOwner);
    };
    for (WalkSteps opens =
             forEachOpenFollowUp<Sink::defersOwners>(branchId, horizon, records, customers, admitOpen, addOpen, pacer);
         opens.resume();)
        co_yield 0;
}

// The controls and next doses already followed up.
template <class Sink>
WalkSteps walkFollowedUp(const Horizon &horizon, const ClinicalRecords &records, const Customers &customers, Sink &sink,
                         Pacer *pacer) {
    for (const auto &examination : records.examinations) {
        if (due(pacer)) co_yield 0;
        if (examination->isArchived || !examination->controlAt) continue;
        const auto *followUp = records.examinationFollowUps.value(examination->id, nullptr);
        if (!followUp || !horizon.built(*examination->controlAt)) continue;
        addClinical(sink, customers, VeterinaryAgendaKind::control, examination, *examination->controlAt,
                    followedUpStatus(followUp->controlAt.has_value()));
    }

    const NextApplications nextApplications(records);
    for (std::size_t i = 0; i < records.vaccinations.size(); ++i) {
        if (due(pacer)) co_yield 0;
        const auto &vaccination = records.vaccinations[i];
        if (!vaccination->nextDueAt || !horizon.built(*vaccination->nextDueAt)) continue;
        const auto *next = nextApplications.after(i, *vaccination);
        if (!next) continue;  // still open: the reminders gave it
        addClinical(sink, customers, VeterinaryAgendaKind::preventive, vaccination, *vaccination->nextDueAt,
                    followedUpStatus(next->nextDueAt.has_value()));
    }
}

// The controls after the completed surgeries.
template <class Sink>
WalkSteps walkSurgeryControls(const RecordList<VeterinarySurgeryRecord> &surgeries, const Horizon &horizon,
                              const ClinicalRecords &records, const Customers &customers, Sink &sink, Pacer *pacer) {
    for (const auto &surgery : surgeries) {
        if (due(pacer)) co_yield 0;
        if (!surgery->followUpAt || surgery->status != VeterinarySurgeryStatus::completed || surgery->isArchived)
            continue;
        if (!horizon.built(*surgery->followUpAt)) continue;
        const auto *followUp = records.surgeryFollowUps.value(surgery->id, nullptr);
        addClinical(sink, customers, VeterinaryAgendaKind::surgeryControl, surgery, *surgery->followUpAt,
                    followUp ? followedUpStatus(followUp->controlAt.has_value())
                             : storedVisitStatus(surgery->agendaVisitStatus));
    }
}

// A coroutine that pauses on `pacer` (never without one): its arguments must outlive its end.
template <class Sink>
WalkSteps walkAgenda(const StoreFace &store, const QString &branchId, const Horizon &horizon, AgendaPart parts,
                     Sink &sink, Pacer *pacer = nullptr) {
    const Customers customers(store, !Sink::defersOwners);
    if (includes(parts, AgendaPart::appointments))
        walkAppointments(store, branchId, horizon, customers, 0, store.appointments.size(), sink);
    if (!includes(parts, AgendaPart::clinical)) co_return;

    ClinicalRecords records;
    for (WalkSteps filling = records.fill(store, branchId, includes(parts, AgendaPart::examinations),
                                          includes(parts, AgendaPart::vaccinations), pacer);
         filling.resume();)
        co_yield 0;
    // At most: two items per examination and per vaccination, the surgeries.
    const std::size_t surgeryCount =
        includes(parts, AgendaPart::examinations) ? store.veterinarySurgeryRecords.size() : 0;
    sink.reserveClinical(2 * records.examinations.size() + surgeryCount, 2 * records.vaccinations.size());
    const bool followedUpTaken = sink.takesStatus(followedUpStatus(false)) || sink.takesStatus(followedUpStatus(true));

    for (WalkSteps opens = walkOpenFollowUps(branchId, horizon, records, customers, sink, pacer); opens.resume();)
        co_yield 0;
    if (followedUpTaken)
        for (WalkSteps followed = walkFollowedUp(horizon, records, customers, sink, pacer); followed.resume();)
            co_yield 0;

    // The controls after surgery are closed by examinations: they go with the examinations' part.
    RecordList<VeterinarySurgeryRecord> surgeries;
    if (includes(parts, AgendaPart::examinations))
        surgeries = clinicalRecordsForBranch<VeterinarySurgeryRecord>(store, branchId);
    if (due(pacer, store.veterinarySurgeryRecords.size())) co_yield 0;
    for (WalkSteps controls = walkSurgeryControls(surgeries, horizon, records, customers, sink, pacer);
         controls.resume();)
        co_yield 0;
    // The candidates point into these lists.
    if constexpr (Sink::defersOwners)
        sink.keep(std::move(records.examinations), std::move(records.vaccinations), std::move(surgeries));
}

VeterinaryAgendaCandidateParts combinedCandidates(std::deque<AgendaCandidates> &appointmentSinks,
                                                  std::deque<AgendaCandidates> &clinicalSinks,
                                                  VeterinaryAgendaOwnerIds &owners);

}  // namespace

std::vector<VeterinaryAgendaItem> buildVeterinaryAgendaItems(const StoreFace &store, const AgendaRequest &request,
                                                             const LocalDateTime &now) {
    const Horizon horizon(now, request.horizonDays, request.notBefore);
    AgendaItems sink(store);
    walkAgenda(store, request.branchId.value_or(store.currentBranchId), horizon,
               request.withAppointments ? AgendaPart::both : AgendaPart::clinical, sink)
        .finish();
    auto &items = sink.items;

    // Overdue first, then by date and time, unresolved first, then by the customer's name as code units. The keys
    // are sorted, then the items put in their order in place.
    struct Key {
        bool overdue;
        bool resolved;
        const LocalDateTime *date;
        const QString *name;
        std::size_t index;
    };
    std::vector<Key> keys;
    keys.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i)
        keys.push_back(
            {items[i].isOverdueAt(horizon.today), items[i].isResolved(), &items[i].date, &items[i].customerName, i});
    std::stable_sort(keys.begin(), keys.end(), [](const Key &a, const Key &b) {
        if (a.overdue != b.overdue) return a.overdue;
        if (*a.date != *b.date) return *a.date < *b.date;
        if (a.resolved != b.resolved) return !a.resolved;
        return *a.name < *b.name;
    });
    std::vector<bool> placed(items.size());
    for (std::size_t start = 0; start < items.size(); ++start) {
        if (placed[start]) continue;
        VeterinaryAgendaItem held = std::move(items[start]);
        std::size_t at = start;
        for (std::size_t from = keys[at].index; from != start; from = keys[at].index) {
            items[at] = std::move(items[from]);
            placed[at] = true;
            at = from;
        }
        items[at] = std::move(held);
        placed[at] = true;
    }
    return std::move(items);
}

VeterinaryAgendaCandidateParts buildVeterinaryAgendaCandidates(const StoreFace &store, const QString &branchId,
                                                               bool appointments, bool examinations, bool vaccinations,
                                                               VeterinaryAgendaOwnerIds &owners) {
    if (owners.size() == 0) owners.placeAll(store.customers);
    const Customers customers(store, false);
    const Horizon horizon = Horizon::unbounded();
    // Each walk has its own sink; the appointments' pieces keep the list's order in their numbers.
    std::deque<AgendaCandidates> appointmentSinks;
    std::deque<AgendaCandidates> clinicalSinks;
    std::vector<std::function<void()>> tasks;
    const std::size_t count = appointments ? store.appointments.size() : 0;
    const std::size_t piece = 2 * std::max<std::size_t>(1, veterinaryAgendaPieceLength());
    // The clinical walks are the longest: they are handed out first.
    for (const auto &[asked, part] :
         {std::pair{vaccinations, AgendaPart::vaccinations}, std::pair{examinations, AgendaPart::examinations}}) {
        if (!asked) continue;
        AgendaCandidates &sink = clinicalSinks.emplace_back(owners);
        tasks.push_back([&, part] { walkAgenda(store, branchId, horizon, part, sink).finish(); });
    }
    for (std::size_t first = 0; first < count; first += piece) {
        AgendaCandidates &sink = appointmentSinks.emplace_back(owners, std::uint32_t(first));
        const std::size_t last = std::min(count, first + piece);
        tasks.push_back([&, first, last] { walkAppointments(store, branchId, horizon, customers, first, last, sink); });
    }
    runAgendaTasks(tasks);
    return combinedCandidates(appointmentSinks, clinicalSinks, owners);
}

namespace {

// The walks' candidates in their parts, each id without a place given one, in the walks' order.
VeterinaryAgendaCandidateParts combinedCandidates(std::deque<AgendaCandidates> &appointmentSinks,
                                                  std::deque<AgendaCandidates> &clinicalSinks,
                                                  VeterinaryAgendaOwnerIds &owners) {
    VeterinaryAgendaCandidateParts parts;
    std::size_t found = 0;
    for (const AgendaCandidates &sink : appointmentSinks) found += sink.parts.appointments.list.size();
    parts.appointments.list.reserve(found);
    for (AgendaCandidates &sink : appointmentSinks) {
        sink.place(owners);
        auto &list = sink.parts.appointments.list;
        parts.appointments.list.insert(parts.appointments.list.end(), list.begin(), list.end());
        if (!sink.appointmentRecords->empty()) parts.appointments.keep.push_back(std::move(sink.appointmentRecords));
    }
    for (AgendaCandidates &sink : clinicalSinks) {
        sink.place(owners);
        if (!sink.parts.examinations.list.empty() || !sink.parts.examinations.keep.empty())
            parts.examinations = std::move(sink.parts.examinations);
        if (!sink.parts.vaccinations.list.empty() || !sink.parts.vaccinations.keep.empty())
            parts.vaccinations = std::move(sink.parts.vaccinations);
    }
    return parts;
}

}  // namespace

struct VeterinaryAgendaCandidateWalk::State {
    State(const StoreFace &store, QString branchId, bool appointments, bool examinations, bool vaccinations,
          VeterinaryAgendaOwnerIds &owners)
        : store(store),
          branchId(std::move(branchId)),
          appointments(appointments),
          examinations(examinations),
          vaccinations(vaccinations),
          owners(owners) {}

    const StoreFace &store;
    const QString branchId;
    const bool appointments;
    const bool examinations;
    const bool vaccinations;
    VeterinaryAgendaOwnerIds &owners;
    const Horizon horizon = Horizon::unbounded();
    // A clinical record costs a few times an appointment (its track's key, the follow-ups' lookups).
    Pacer pacer{veterinaryAgendaPieceLength() / 4};
    std::deque<AgendaCandidates> appointmentSinks;
    std::deque<AgendaCandidates> clinicalSinks;
    WalkSteps walk = walkInSteps(*this);  // last: it goes first, before what it points into

    // The same walks as buildVeterinaryAgendaCandidates, one after the other: the appointments a piece a step.
    static WalkSteps walkInSteps(State &state) {
        const StoreFace &store = state.store;
        if (state.owners.size() == 0) {
            state.owners.placeAll(store.customers);
            co_yield 0;
        }
        const Customers customers(store, false);
        const std::size_t piece = std::max<std::size_t>(1, veterinaryAgendaPieceLength());
        for (std::size_t first = 0; state.appointments && first < store.appointments.size(); first += piece) {
            AgendaCandidates &sink = state.appointmentSinks.emplace_back(state.owners, std::uint32_t(first));
            const std::size_t last = std::min(store.appointments.size(), first + piece);
            walkAppointments(store, state.branchId, state.horizon, customers, first, last, sink);
            co_yield 0;
        }
        for (const auto &[asked, part] : {std::pair{state.vaccinations, AgendaPart::vaccinations},
                                          std::pair{state.examinations, AgendaPart::examinations}}) {
            if (!asked) continue;
            AgendaCandidates &sink = state.clinicalSinks.emplace_back(state.owners);
            for (WalkSteps walk = walkAgenda(store, state.branchId, state.horizon, part, sink, &state.pacer);
                 walk.resume();)
                co_yield 0;
            co_yield 0;
        }
    }
};

VeterinaryAgendaCandidateWalk::VeterinaryAgendaCandidateWalk(const StoreFace &store, QString branchId,
                                                             bool appointments, bool examinations, bool vaccinations,
                                                             VeterinaryAgendaOwnerIds &owners)
    : state_(std::make_unique<State>(store, std::move(branchId), appointments, examinations, vaccinations, owners)) {}

VeterinaryAgendaCandidateWalk::~VeterinaryAgendaCandidateWalk() = default;

bool VeterinaryAgendaCandidateWalk::step() { return state_->walk.resume(); }

VeterinaryAgendaCandidateParts VeterinaryAgendaCandidateWalk::take() {
    state_->walk.finish();
    return combinedCandidates(state_->appointmentSinks, state_->clinicalSinks, state_->owners);
}

VeterinaryAgendaCandidates veterinaryAppointmentAgendaCandidates(
    const StoreFace &store, const QString &branchId, const std::vector<std::shared_ptr<Appointment>> &appointments,
    VeterinaryAgendaOwnerIds &owners) {
    AgendaCandidates sink(owners);
    const auto visible = [&store](const Appointment &a) { return appointmentVisibleToCurrentUser(store, a); };
    const Customers customers(store, false);
    for (const auto &appointment : appointments)
        addAppointment(branchId, Horizon::unbounded(), appointment, customers, visible, sink);
    sink.place(owners);
    sink.parts.appointments.keep.push_back(std::move(sink.appointmentRecords));
    return std::move(sink.parts.appointments);
}

std::optional<std::uint32_t> VeterinaryAgendaOwnerIds::placeFound(const QString &customerId) const {
    const auto found = places_.constFind(customerId);
    if (found == places_.cend()) return std::nullopt;
    return *found;
}

void VeterinaryAgendaOwnerIds::placeAll(const RecordList<Customer> &customers) {
    places_.reserve(places_.size() + qsizetype(customers.size()));
    ids_.reserve(ids_.size() + customers.size());
    for (const auto &customer : customers) placeOf(customer->id);
}

std::size_t &veterinaryAgendaPieceLength() {
    static std::size_t length = 16384;
    return length;
}

void runAgendaTasks(const std::vector<std::function<void()>> &tasks) {
    platform::runPieces(tasks.size(), [&tasks](std::size_t k) { tasks[k](); });
}

std::uint32_t VeterinaryAgendaOwnerIds::placeOf(const QString &customerId) {
    const auto found = places_.constFind(customerId);
    if (found != places_.cend()) return *found;
    const auto place = std::uint32_t(ids_.size());
    places_.insert(customerId, place);
    ids_.push_back(customerId);
    return place;
}

VeterinaryAgendaOwners VeterinaryAgendaOwnerIds::resolve(const StoreFace &store) const {
    // The first customer of an id wins, as it does for the store's lookups.
    VeterinaryAgendaOwners owners{std::vector<std::shared_ptr<const Customer>>(ids_.size()),
                                  std::vector<const Customer *>(ids_.size())};
    auto &customers = owners.customers;
    // placeAll gave the customers their places in the list's order: a customer is first looked for where the
    // one before it was found, then by its id (after an insertion, say), and the walk goes on from there.
    const RecordList<Customer> &list = store.customers;
    std::size_t shift = 0;  // place minus position
    for (std::size_t at = 0; at < list.size(); ++at) {
        const QString &id = list[at]->id;
        if (guestId(id)) continue;
        std::size_t place = at + shift;
        if (place >= ids_.size() || ids_[place] != id) {
            const auto found = places_.constFind(id);
            if (found == places_.cend()) continue;
            place = *found;
            shift = place - at;
        }
        if (!customers[place]) customers[place] = list[at];
    }
    for (std::size_t place = 0; place < ids_.size(); ++place) {
        if (!customers[place] && isAnonymousCustomerId(ids_[place]))
            customers[place] = customerByIdOrNull(store, ids_[place]);
        if (customers[place] && !customers[place]->isArchived) owners.active[place] = customers[place].get();
    }
    return owners;
}

void appendVeterinaryAgendaEntries(std::span<const VeterinaryAgendaCandidate> candidates,
                                   const VeterinaryAgendaOwners &owners, const QString &branchId,
                                   std::vector<VeterinaryAgendaEntry> &entries) {
    entries.reserve(entries.size() + candidates.size());
    for (const VeterinaryAgendaCandidate &candidate : candidates) {
        // A dense list of the active ones: most candidates are settled without reading their customer.
        const Customer *customer = owners.active[candidate.owner];
        if (!customer) continue;
        if (candidate.openFollowUp) {
            const auto &record = candidate.kind == VeterinaryAgendaKind::control
                                     ? static_cast<const VeterinaryClinicalRecord &>(
                                           *static_cast<const VeterinaryExamination *>(candidate.source))
                                     : *static_cast<const VeterinaryVaccination *>(candidate.source);
            if (customer->branchId != branchId || !petFor(*customer, record.petProfileId)) continue;
        }
        entries.push_back({.kind = candidate.kind,
                           .workStatus = candidate.workStatus,
                           .openFollowUp = candidate.openFollowUp,
                           .date = candidate.date,
                           .customer = customer,
                           .source = candidate.source});
    }
}

VeterinaryAgendaItemMaker::VeterinaryAgendaItemMaker(const StoreFace &store) {
    // The first record of an id wins, as it does for the store's lookups.
    services_.reserve(qsizetype(store.services.size()));
    for (auto it = store.services.rbegin(); it != store.services.rend(); ++it) services_.insert((*it)->id, (*it)->name);
    staff_.reserve(qsizetype(store.staff.size()));
    for (auto it = store.staff.rbegin(); it != store.staff.rend(); ++it) staff_.insert((*it)->id, (*it)->name);
}

VeterinaryAgendaItem VeterinaryAgendaItemMaker::make(VeterinaryAgendaKind kind, VeterinaryAgendaWorkStatus status,
                                                     const LocalDateTime &date, const Customer &customer,
                                                     const void *source, bool openFollowUp) const {
    if (kind == VeterinaryAgendaKind::appointment) {
        const auto &appointment = *static_cast<const Appointment *>(source);
        const auto service = services_.constFind(appointment.serviceId);
        const QString member = appointment.staffId.trimmed().isEmpty() ? QString() : staff_.value(appointment.staffId);
        return {.kind = kind,
                .sourceId = appointment.id,
                .branchId = appointment.branchId,
                .customerId = appointment.customerId,
                .petProfileId = {},
                .date = date,
                .customerName = customer.name,
                .patientName = QStringLiteral("Randevu"),
                .title = service != services_.cend() ? *service : QStringLiteral("Randevu"),
                .detail = member.isEmpty() ? appointment.notes : member,
                .workStatus = status};
    }
    const VeterinaryClinicalRecord *record = nullptr;
    QString title;
    QString detail;
    switch (kind) {
        case VeterinaryAgendaKind::control: {
            const auto *examination = static_cast<const VeterinaryExamination *>(source);
            record = examination;
            title = controlTitle();
            detail = controlDetail(*examination);
            break;
        }
        case VeterinaryAgendaKind::preventive: {
            const auto *vaccination = static_cast<const VeterinaryVaccination *>(source);
            record = vaccination;
            title = preventiveTitle(vaccination->careType);
            detail = vaccination->vaccineName;
            break;
        }
        case VeterinaryAgendaKind::surgeryControl:
        case VeterinaryAgendaKind::appointment: {
            const auto *surgery = static_cast<const VeterinarySurgeryRecord *>(source);
            record = surgery;
            title = QStringLiteral("Operasyon sonrası kontrol");
            const QString operation = surgery->operationName.trimmed();
            detail = operation.isEmpty() ? QStringLiteral("Cerrahi kontrol") : operation;
            break;
        }
    }
    // An open control or repeat names its owner and pet as found; a followed-up one its record's.
    const CustomerLinkedProfile *pet = openFollowUp ? petFor(customer, record->petProfileId) : nullptr;
    return {.kind = kind,
            .sourceId = record->id,
            .branchId = record->branchId,
            .customerId = pet ? customer.id : record->customerId,
            .petProfileId = pet ? pet->id : record->petProfileId,
            .date = date,
            .customerName = customer.name,
            .patientName = pet ? pet->name : patientName(customer, record->petProfileId),
            .title = std::move(title),
            .detail = std::move(detail),
            .workStatus = status};
}

int veterinaryAgendaAttentionCount(const StoreFace &store, const LocalDateTime &now) {
    // Only items up to today count, and the horizon drops each item by its own day alone.
    AttentionCount sink(now.dateOnly());
    walkAgenda(store, store.currentBranchId, Horizon(now, 0), AgendaPart::both, sink).finish();
    return sink.count;
}

namespace {

VeterinaryReminderItem reminderItemOf(const OpenFollowUp &item) {
    const VeterinaryClinicalRecord &record = item.record();
    return {
        .kind = item.examination ? VeterinaryReminderKind::control : VeterinaryReminderKind::preventive,
        .sourceId = record.id,
        .branchId = record.branchId,
        .customer = *item.sharedCustomer,
        .petProfile = *item.pet,
        .date = item.date,
        .title = item.title(),
        .detail = item.detail(),
        .icon = item.examination ? VeterinaryReminderIcon::repeatCalendar : preventiveIcon(item.vaccination->careType),
        .overdue = item.overdue};
}

}  // namespace

std::vector<VeterinaryReminderItem> buildVeterinaryReminderItems(const StoreFace &store, int horizonDays,
                                                                 const std::optional<QString> &branchId,
                                                                 const LocalDateTime &now) {
    const QString branch = branchId.value_or(store.currentBranchId);
    const auto open =
        openFollowUps(branch, Horizon(now, horizonDays), ClinicalRecords(store, branch), Customers(store));
    std::vector<VeterinaryReminderItem> items;
    items.reserve(open.size());
    for (const auto &item : open) items.push_back(reminderItemOf(item));
    return items;
}

struct VeterinaryReminderWalk::State {
    State(const StoreFace &store, int horizonDays, const std::optional<QString> &branchId, const LocalDateTime &now)
        : store(store), branch(branchId.value_or(store.currentBranchId)), horizon(now, horizonDays) {}

    const StoreFace &store;
    const QString branch;
    const Horizon horizon;
    // A clinical record costs a few times an appointment (its track's key, the follow-ups' lookups).
    Pacer pacer{veterinaryAgendaPieceLength() / 4};
    ClinicalRecords records;
    Customers customers{store, false};
    std::vector<OpenFollowUp> open;
    std::vector<VeterinaryReminderItem> items;
    WalkSteps walk = walkInSteps(*this);  // last: it goes first, before what it points into

    // The walks of buildVeterinaryReminderItems, pausing as the pacer says.
    static WalkSteps walkInSteps(State &state) {
        for (WalkSteps filling = state.records.fill(state.store, state.branch, true, true, &state.pacer);
             filling.resume();)
            co_yield 0;
        for (WalkSteps indexing = state.customers.index(&state.pacer); indexing.resume();) co_yield 0;
        for (WalkSteps collecting = collectOpenFollowUps(state.branch, state.horizon, state.records, state.customers,
                                                         state.open, &state.pacer);
             collecting.resume();)
            co_yield 0;
        co_yield 0;
        state.items.reserve(state.open.size());
        for (const auto &item : state.open) {
            state.items.push_back(reminderItemOf(item));
            if (due(&state.pacer)) co_yield 0;
        }
    }
};

VeterinaryReminderWalk::VeterinaryReminderWalk(const StoreFace &store, int horizonDays,
                                               const std::optional<QString> &branchId, const LocalDateTime &now)
    : state_(std::make_unique<State>(store, horizonDays, branchId, now)) {}

VeterinaryReminderWalk::~VeterinaryReminderWalk() = default;

bool VeterinaryReminderWalk::step() { return state_->walk.resume(); }

std::vector<VeterinaryReminderItem> VeterinaryReminderWalk::take() {
    state_->walk.finish();
    return std::move(state_->items);
}

QString veterinaryReminderSourceType(const VeterinaryReminderItem &item) {
    return item.kind == VeterinaryReminderKind::control ? kReminderSourceControl : kReminderSourcePreventive;
}

std::optional<LocalDateTime> veterinaryReminderLastSent(const StoreFace &store, const VeterinaryReminderItem &item) {
    return lastReminderSentAtForSource(store, item.date, item.sourceId, veterinaryReminderSourceType(item));
}

QString veterinaryReminderMessage(const StoreFace &, const VeterinaryReminderItem &item) {
    const QString detail = item.detail.trimmed();
    const QString note = detail.isEmpty() ? QString() : item.title + QStringLiteral(": ") + detail + QLatin1Char('.');
    return buildVeterinaryReminderMessage(*item.customer, note, item.date, item.petProfile, item.title);
}

const QString &PreventiveTrackKeys::of(const VeterinaryVaccination &vaccination) {
    const bool named = vaccination.careType == VeterinaryPreventiveCareType::vaccine ||
                       vaccination.careType == VeterinaryPreventiveCareType::other;
    const std::string_view type = enumName(vaccination.careType);
    key_.resize(0);  // keeps the buffer, unlike clear()
    key_.append(vaccination.customerId).append(QLatin1Char(':')).append(vaccination.petProfileId);
    key_.append(QLatin1Char(':')).append(QLatin1String(type.data(), qsizetype(type.size())));
    if (named) key_.append(QLatin1Char(':')).append(folded(vaccination.vaccineName));
    return key_;
}

const QString &PreventiveTrackKeys::folded(const QString &name) {
    auto it = folded_.constFind(name);
    if (it == folded_.cend()) it = folded_.insert(name, simpleLower(name.trimmed()));
    return *it;
}
