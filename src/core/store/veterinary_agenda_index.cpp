#include "core/store/veterinary_agenda_index.h"

#include <algorithm>
#include <cstdint>

#include "core/records/appointment.h"
#include "core/records/customer.h"
#include "core/records/veterinary_clinical.h"
#include "core/records/veterinary_surgery.h"
#include "core/store/app_store.h"
#include "core/store/app_store_agenda.h"

namespace {

// Beyond this many named appointments one build of the part costs less than replacing each.
constexpr qsizetype kNamedLimit = 64;

bool before(const VeterinaryAgendaEntry &a, const VeterinaryAgendaEntry &b) {
    if (a.date != b.date) return a.date < b.date;
    if (a.isResolved() != b.isResolved()) return !a.isResolved();
    return a.customer->name < b.customer->name;
}

bool pointerBefore(const VeterinaryAgendaEntry *a, const VeterinaryAgendaEntry *b) { return before(*a, *b); }

// Sorts places, not the entries, then moves each entry once.
std::shared_ptr<VeterinaryAgendaIndex::Entries> sortedPart(VeterinaryAgendaIndex::Entries part) {
    std::vector<std::uint32_t> order(part.size());
    for (std::uint32_t at = 0; at < order.size(); ++at) order[at] = at;
    std::stable_sort(order.begin(), order.end(),
                     [&part](std::uint32_t a, std::uint32_t b) { return before(part[a], part[b]); });
    auto sorted = std::make_shared<VeterinaryAgendaIndex::Entries>();
    sorted->reserve(part.size());
    for (const std::uint32_t at : order) sorted->push_back(std::move(part[at]));
    return sorted;
}

// The part to change: a copy when a snapshot still holds it.
VeterinaryAgendaIndex::Entries &writable(std::shared_ptr<VeterinaryAgendaIndex::Entries> &part) {
    if (part.use_count() > 1) part = std::make_shared<VeterinaryAgendaIndex::Entries>(*part);
    return *part;
}

// Puts each new entry where it sorts.
void insertSorted(VeterinaryAgendaIndex::Entries &part, VeterinaryAgendaIndex::Entries made) {
    for (VeterinaryAgendaEntry &entry : made)
        part.insert(std::upper_bound(part.begin(), part.end(), entry, before), std::move(entry));
}

// The id an entry's item names its customer by.
const QString &customerIdOf(const VeterinaryAgendaEntry &entry) {
    if (entry.kind == VeterinaryAgendaKind::appointment)
        return static_cast<const Appointment *>(entry.source.get())->customerId;
    if (entry.openFollowUp) return entry.customer->id;
    switch (entry.kind) {
        case VeterinaryAgendaKind::control:
            return static_cast<const VeterinaryExamination *>(entry.source.get())->customerId;
        case VeterinaryAgendaKind::preventive:
            return static_cast<const VeterinaryVaccination *>(entry.source.get())->customerId;
        case VeterinaryAgendaKind::surgeryControl:
        case VeterinaryAgendaKind::appointment:
            break;
    }
    return static_cast<const VeterinarySurgeryRecord *>(entry.source.get())->customerId;
}

}  // namespace

VeterinaryAgendaIndex::VeterinaryAgendaIndex(AppStore &store) : QObject(&store), store_(store) {
    setObjectName(QStringLiteral("veterinaryAgendaIndex"));
    connect(&store_, &AppStore::stateChanged, this, &VeterinaryAgendaIndex::take);
    connect(&store_, &AppStore::sessionChanged, this, &VeterinaryAgendaIndex::dropAll);
}

VeterinaryAgendaIndex &VeterinaryAgendaIndex::of(AppStore &store) {
    if (auto *kept = store.findChild<VeterinaryAgendaIndex *>(QString(), Qt::FindDirectChildrenOnly)) return *kept;
    return *new VeterinaryAgendaIndex(store);
}

void VeterinaryAgendaIndex::dropAll() {
    appointmentsStale_ = true;
    clinicalStale_ = true;
    namedAppointments_.clear();
    namedCustomers_.clear();
    snapshot_.reset();
}

void VeterinaryAgendaIndex::take(const StoreChange &change) {
    if (change.currentBranch || change.settings || change.touchesAny({Collection::branches, Collection::users}))
        return dropAll();
    // A customer's items change with their name, pets, branch or archive flag: those customers' items are made
    // again, a sale's change of points builds nothing else.
    if (change.touches(Collection::customers)) {
        const QStringList *named = change.idsOf(Collection::customers);
        if (named) namedCustomers_.unite(QSet<QString>(named->begin(), named->end()));
        if (!named || namedCustomers_.size() > kNamedLimit) return dropAll();
        snapshot_.reset();
    }
    if (change.touchesAny({Collection::veterinaryExaminations, Collection::veterinaryVaccinations,
                           Collection::veterinarySurgeryRecords})) {
        clinicalStale_ = true;
        snapshot_.reset();
    }
    if (change.touchesAny({Collection::services, Collection::staff})) {
        appointmentsStale_ = true;
        namedAppointments_.clear();
        snapshot_.reset();
    }
    if (!change.touches(Collection::appointments) || appointmentsStale_) return;
    snapshot_.reset();
    const QStringList *named = change.idsOf(Collection::appointments);
    if (named) namedAppointments_.unite(QSet<QString>(named->begin(), named->end()));
    if (!named || namedAppointments_.size() > kNamedLimit) {
        appointmentsStale_ = true;
        namedAppointments_.clear();
    }
}

QString VeterinaryAgendaIndex::fingerprint() const {
    const std::size_t sizes[] = {store_.appointments.size(),
                                 store_.customers.size(),
                                 store_.services.size(),
                                 store_.staff.size(),
                                 store_.users.size(),
                                 store_.branches.size(),
                                 store_.veterinaryExaminations.size(),
                                 store_.veterinaryVaccinations.size(),
                                 store_.veterinarySurgeryRecords.size()};
    QString print =
        store_.currentBranchId + QLatin1Char('|') + store_.currentUserId + QLatin1Char(store_.signedIn ? '+' : '-');
    for (const std::size_t size : sizes) print += QLatin1Char('|') + QString::number(size);
    return print;
}

void VeterinaryAgendaIndex::updateNamedAppointments() {
    // The named appointments' entries leave their places; those still on the agenda come back where they now sort.
    std::vector<std::shared_ptr<Appointment>> current;
    for (const auto &appointment : store_.appointments)
        if (namedAppointments_.contains(appointment->id)) current.push_back(appointment);
    Entries &part = writable(appointments_);
    std::erase_if(part, [this](const VeterinaryAgendaEntry &entry) {
        return namedAppointments_.contains(static_cast<const Appointment *>(entry.source.get())->id);
    });
    namedAppointments_.clear();
    insertSorted(part, veterinaryAppointmentAgendaEntries(store_, branchId_, current));
}

void VeterinaryAgendaIndex::checkBuiltOver() {
    QString print = fingerprint();
    if (print == builtOver_) return;
    dropAll();
    builtOver_ = std::move(print);
    branchId_ = store_.currentBranchId;
}

void VeterinaryAgendaIndex::ensureClinical() {
    if (!clinicalStale_) return;
    clinical_ = sortedPart(std::move(buildVeterinaryAgendaEntries(store_, branchId_, false, true).followUps));
    clinicalStale_ = false;
}

void VeterinaryAgendaIndex::updateNamedCustomers() {
    // Both parts are current but for the named customers: their items leave and come back as a walk over their
    // records alone makes them.
    for (const bool appointments : {true, false}) {
        if (appointments ? appointmentsStale_ : clinicalStale_) continue;  // built whole when asked for
        Entries &part = writable(appointments ? appointments_ : clinical_);
        std::erase_if(
            part, [this](const VeterinaryAgendaEntry &entry) { return namedCustomers_.contains(customerIdOf(entry)); });
        auto made = buildVeterinaryAgendaEntries(store_, branchId_, appointments, !appointments, &namedCustomers_);
        insertSorted(part, std::move(appointments ? made.appointments : made.followUps));
    }
    namedCustomers_.clear();
}

std::shared_ptr<const VeterinaryAgendaIndex::Snapshot> VeterinaryAgendaIndex::snapshot() {
    checkBuiltOver();
    if (snapshot_) return snapshot_;
    if (appointmentsStale_) {
        // Both parts stale (a session's first opening) are found in one walk.
        auto made = buildVeterinaryAgendaEntries(store_, branchId_, true, clinicalStale_);
        appointments_ = sortedPart(std::move(made.appointments));
        if (clinicalStale_) {
            clinical_ = sortedPart(std::move(made.followUps));
            clinicalStale_ = false;
        }
        appointmentsStale_ = false;
        namedAppointments_.clear();
    } else if (!namedAppointments_.isEmpty()) {
        updateNamedAppointments();
    }
    ensureClinical();
    if (!namedCustomers_.isEmpty()) updateNamedCustomers();
    auto made = std::make_shared<Snapshot>();
    made->branchId = branchId_;
    made->store_ = &store_;
    made->appointments_ = appointments_;
    made->clinical_ = clinical_;
    const auto pointers = [](const Entries &part) {
        std::vector<const VeterinaryAgendaEntry *> all;
        all.reserve(part.size());
        for (const VeterinaryAgendaEntry &entry : part) all.push_back(&entry);
        return all;
    };
    const auto appointments = pointers(*appointments_);
    const auto clinical = pointers(*clinical_);
    made->byDate.reserve(appointments.size() + clinical.size());
    std::merge(appointments.begin(), appointments.end(), clinical.begin(), clinical.end(),
               std::back_inserter(made->byDate), pointerBefore);
    made->made_.resize(made->byDate.size());
    snapshot_ = std::move(made);
    return snapshot_;
}

std::vector<VeterinaryAgendaItem> VeterinaryAgendaIndex::clinicalBetween(const LocalDateTime &from,
                                                                         const LocalDateTime &until) {
    checkBuiltOver();
    ensureClinical();
    if (!namedCustomers_.isEmpty()) updateNamedCustomers();
    std::vector<VeterinaryAgendaItem> items;
    const auto first = std::partition_point(clinical_->begin(), clinical_->end(),
                                            [&from](const VeterinaryAgendaEntry &entry) { return entry.date < from; });
    const auto last = std::partition_point(first, clinical_->end(),
                                           [&until](const VeterinaryAgendaEntry &entry) { return entry.date < until; });
    if (first == last) return items;
    const VeterinaryAgendaItemMaker make(store_);
    items.reserve(std::size_t(last - first));
    for (auto it = first; it != last; ++it) items.push_back(make(*it));
    return items;
}

std::vector<std::size_t> VeterinaryAgendaIndex::agendaOrder(const Snapshot &of, const LocalDateTime &today,
                                                            const LocalDateTime &until) {
    // The snapshot runs by date: the overdue ones keep that order ahead of the rest.
    std::vector<std::size_t> ordered;
    ordered.reserve(of.byDate.size());
    std::vector<std::size_t> later;
    later.reserve(of.byDate.size());
    for (std::size_t place = 0; place < of.byDate.size(); ++place) {
        const VeterinaryAgendaEntry &entry = *of.byDate[place];
        if (!(entry.date < until)) break;
        (entry.isOverdueAt(today) ? ordered : later).push_back(place);
    }
    ordered.insert(ordered.end(), later.begin(), later.end());
    return ordered;
}

VeterinaryAgendaIndex::Snapshot::Snapshot() = default;
VeterinaryAgendaIndex::Snapshot::~Snapshot() = default;

const VeterinaryAgendaItem &VeterinaryAgendaIndex::Snapshot::item(std::size_t place) const {
    std::unique_ptr<const VeterinaryAgendaItem> &made = made_[place];
    if (!made) {
        if (!make_) make_ = std::make_unique<const VeterinaryAgendaItemMaker>(*store_);
        made = std::make_unique<const VeterinaryAgendaItem>((*make_)(*byDate[place]));
    }
    return *made;
}
