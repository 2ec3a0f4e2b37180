#include "core/store/veterinary_agenda_index.h"

#include <algorithm>

#include "core/records/appointment.h"
#include "core/store/app_store.h"
#include "core/store/app_store_agenda.h"

namespace {

// Beyond this many named appointments one build of the part costs less than replacing each.
constexpr qsizetype kNamedLimit = 64;

bool before(const VeterinaryAgendaItem &a, const VeterinaryAgendaItem &b) {
    if (a.date != b.date) return a.date < b.date;
    if (a.isResolved() != b.isResolved()) return !a.isResolved();
    return a.customerName < b.customerName;
}

bool pointerBefore(const VeterinaryAgendaIndex::ItemPointer &a, const VeterinaryAgendaIndex::ItemPointer &b) {
    return before(*a, *b);
}

std::vector<VeterinaryAgendaIndex::ItemPointer> sorted(std::vector<VeterinaryAgendaItem> items) {
    std::vector<VeterinaryAgendaIndex::ItemPointer> part;
    part.reserve(items.size());
    for (VeterinaryAgendaItem &item : items)
        part.push_back(std::make_shared<const VeterinaryAgendaItem>(std::move(item)));
    std::stable_sort(part.begin(), part.end(), pointerBefore);
    return part;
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
    // The named appointments' items leave their places; those still on the agenda come back where they now sort.
    std::vector<const Appointment *> current;
    for (const auto &appointment : store_.appointments)
        if (namedAppointments_.contains(appointment->id)) current.push_back(appointment.get());
    std::erase_if(appointments_,
                  [this](const ItemPointer &item) { return namedAppointments_.contains(item->sourceId); });
    namedAppointments_.clear();
    for (VeterinaryAgendaItem &item : veterinaryAppointmentAgendaItems(store_, branchId_, current)) {
        auto made = std::make_shared<const VeterinaryAgendaItem>(std::move(item));
        appointments_.insert(std::upper_bound(appointments_.begin(), appointments_.end(), made, pointerBefore),
                             std::move(made));
    }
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
    clinical_ = sorted(buildVeterinaryAgendaPart(store_, branchId_, false));
    clinicalStale_ = false;
}

void VeterinaryAgendaIndex::updateNamedCustomers() {
    // Both parts are current but for the named customers: their items leave and come back as a walk over their
    // records alone makes them.
    for (const bool appointments : {true, false}) {
        if (appointments ? appointmentsStale_ : clinicalStale_) continue;  // built whole when asked for
        std::vector<ItemPointer> &part = appointments ? appointments_ : clinical_;
        std::erase_if(part, [this](const ItemPointer &item) { return namedCustomers_.contains(item->customerId); });
        for (VeterinaryAgendaItem &item :
             buildVeterinaryAgendaPart(store_, branchId_, appointments, &namedCustomers_)) {
            auto made = std::make_shared<const VeterinaryAgendaItem>(std::move(item));
            part.insert(std::upper_bound(part.begin(), part.end(), made, pointerBefore), std::move(made));
        }
    }
    namedCustomers_.clear();
}

std::shared_ptr<const VeterinaryAgendaIndex::Snapshot> VeterinaryAgendaIndex::snapshot() {
    checkBuiltOver();
    if (snapshot_) return snapshot_;
    if (appointmentsStale_) {
        appointments_ = sorted(buildVeterinaryAgendaPart(store_, branchId_, true));
        appointmentsStale_ = false;
        namedAppointments_.clear();
    } else if (!namedAppointments_.isEmpty()) {
        updateNamedAppointments();
    }
    ensureClinical();
    if (!namedCustomers_.isEmpty()) updateNamedCustomers();
    auto made = std::make_shared<Snapshot>();
    made->branchId = branchId_;
    made->byDate.reserve(appointments_.size() + clinical_.size());
    std::merge(appointments_.begin(), appointments_.end(), clinical_.begin(), clinical_.end(),
               std::back_inserter(made->byDate), pointerBefore);
    snapshot_ = std::move(made);
    return snapshot_;
}

std::vector<VeterinaryAgendaItem> VeterinaryAgendaIndex::clinicalBetween(const LocalDateTime &from,
                                                                         const LocalDateTime &until) {
    checkBuiltOver();
    ensureClinical();
    if (!namedCustomers_.isEmpty()) updateNamedCustomers();
    std::vector<VeterinaryAgendaItem> items;
    const auto first = std::partition_point(clinical_.begin(), clinical_.end(),
                                            [&from](const ItemPointer &item) { return item->date < from; });
    for (auto it = first; it != clinical_.end() && (*it)->date < until; ++it) items.push_back(**it);
    return items;
}

std::vector<const VeterinaryAgendaItem *> VeterinaryAgendaIndex::agendaOrder(const Snapshot &of,
                                                                             const LocalDateTime &today,
                                                                             const LocalDateTime &until) {
    // The snapshot runs by date: the overdue ones keep that order ahead of the rest.
    std::vector<const VeterinaryAgendaItem *> ordered;
    ordered.reserve(of.byDate.size());
    std::vector<const VeterinaryAgendaItem *> later;
    later.reserve(of.byDate.size());
    for (const ItemPointer &item : of.byDate) {
        if (!(item->date < until)) break;
        (item->isOverdueAt(today) ? ordered : later).push_back(item.get());
    }
    ordered.insert(ordered.end(), later.begin(), later.end());
    return ordered;
}
