#include "core/store/veterinary_agenda_index.h"

#include <QThreadPool>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "core/platform/platform.h"
#include "core/records/appointment.h"
#include "core/records/customer.h"
#include "core/store/app_store.h"
#include "core/store/app_store_agenda.h"

namespace {

// Beyond this many named appointments one build of the part costs less than replacing each.
constexpr qsizetype kNamedLimit = 64;
// The named changes after which the appointments' part is found again rather than changed.
constexpr std::size_t kKeptLimit = 256;
// The ids beyond twice the customers that the owners' places may name before they start afresh.
constexpr std::size_t kSpareIds = 1024;

using Candidates = VeterinaryAgendaIndex::Candidates;

bool before(const VeterinaryAgendaEntry &a, const VeterinaryAgendaEntry &b) {
    if (a.date != b.date) return a.date < b.date;
    if (a.isResolved() != b.isResolved()) return !a.isResolved();
    return a.customer->name < b.customer->name;
}

bool pointerBefore(const VeterinaryAgendaEntry *a, const VeterinaryAgendaEntry *b) { return before(*a, *b); }

// What the records alone decide of the order: the date and time, then unresolved first.
bool candidateBefore(const VeterinaryAgendaCandidate &a, const VeterinaryAgendaCandidate &b) {
    if (a.date != b.date) return a.date < b.date;
    return !a.isResolved() && b.isResolved();
}
// The same, then as the builder found them.
bool foundBefore(const VeterinaryAgendaCandidate &a, const VeterinaryAgendaCandidate &b) {
    if (candidateBefore(a, b)) return true;
    return !candidateBefore(b, a) && a.found < b.found;
}

// The date and the resolved mark packed in the candidates' order, when the year fits.
constexpr int kYearBits = 17;
bool packs(const LocalDateTime &date) { return date.year() >= 0 && date.year() < (1 << kYearBits); }
std::uint64_t packed(const VeterinaryAgendaCandidate &candidate) {
    const LocalDateTime &d = candidate.date;
    std::uint64_t key = std::uint64_t(d.year());
    key = (key << 4) | std::uint64_t(d.month());
    key = (key << 5) | std::uint64_t(d.day());
    key = (key << 5) | std::uint64_t(d.hour());
    key = (key << 6) | std::uint64_t(d.minute());
    key = (key << 6) | std::uint64_t(d.second());
    key = (key << 20) | std::uint64_t(d.millisecond() * 1000 + d.microsecond());
    return (key << 1) | std::uint64_t(candidate.isResolved());
}

struct SortKey {
    std::uint64_t packed;
    std::uint32_t found;
    std::uint32_t at;
};

// Whether a key goes before another: by the packed date when every candidate's packs, else by the candidates.
struct SortKeyBefore {
    const std::vector<VeterinaryAgendaCandidate> *part;
    bool allPack;
    bool operator()(const SortKey &a, const SortKey &b) const {
        if (allPack) return a.packed != b.packed ? a.packed < b.packed : a.found < b.found;
        return foundBefore((*part)[a.at], (*part)[b.at]);
    }
};

// Sorts keys, not the candidates, then moves each candidate once; among equals the found order stays.
std::shared_ptr<Candidates> sortedCandidates(Candidates found) {
    auto &part = found.list;
    const bool allPack =
        std::all_of(part.begin(), part.end(), [](const VeterinaryAgendaCandidate &c) { return packs(c.date); });
    std::vector<SortKey> keys(part.size());
    for (std::uint32_t at = 0; at < keys.size(); ++at) keys[at] = {allPack ? packed(part[at]) : 0, part[at].found, at};
    std::sort(keys.begin(), keys.end(), SortKeyBefore{&part, allPack});
    auto sorted = std::make_shared<Candidates>();
    sorted->list.reserve(part.size());
    for (const SortKey &key : keys) sorted->list.push_back(part[key.at]);
    sorted->keep = std::move(found.keep);
    return sorted;
}

// The same sort a share of the candidates a step, for the steps of keeping ready: the keys a piece a step, each
// piece's run of keys sorted, the runs merged two by two a round a step, the candidates moved a piece a step.
class SortInSteps {
public:
    explicit SortInSteps(Candidates found) : found_(std::move(found)) {}

    // One step: the sorted candidates after the last, else null.
    std::shared_ptr<Candidates> step() {
        const auto &part = found_.list;
        const std::size_t size = part.size();
        const std::size_t piece = std::max<std::size_t>(1, veterinaryAgendaPieceLength());
        if (stage_ == Stage::keys) {
            if (keys_.empty()) {
                allPack_ = std::all_of(part.begin(), part.end(),
                                       [](const VeterinaryAgendaCandidate &c) { return packs(c.date); });
                keys_.reserve(size);
            }
            const std::size_t last = std::min(size, keys_.size() + piece);
            for (auto at = std::uint32_t(keys_.size()); at < last; ++at)
                keys_.push_back({allPack_ ? packed(part[at]) : 0, part[at].found, at});
            if (keys_.size() == size) stage_ = Stage::runs;
            return nullptr;
        }
        const SortKeyBefore less{&part, allPack_};
        if (stage_ == Stage::runs) {
            const std::size_t first = std::min(size, next_);
            const std::size_t last = std::min(size, first + piece);
            std::sort(keys_.begin() + std::ptrdiff_t(first), keys_.begin() + std::ptrdiff_t(last), less);
            next_ = last;
            if (next_ >= size) {
                stage_ = Stage::merges;
                width_ = piece;
            }
            return nullptr;
        }
        if (stage_ == Stage::merges) {
            if (width_ < size) {
                for (std::size_t first = 0; first + width_ < size; first += 2 * width_) {
                    const auto begin = keys_.begin() + std::ptrdiff_t(first);
                    std::inplace_merge(begin, begin + std::ptrdiff_t(width_),
                                       keys_.begin() + std::ptrdiff_t(std::min(size, first + 2 * width_)), less);
                }
                width_ *= 2;
                return nullptr;
            }
            stage_ = Stage::moves;
            sorted_ = std::make_shared<Candidates>();
            sorted_->list.reserve(size);
        }
        const std::size_t last = std::min(size, sorted_->list.size() + piece);
        for (std::size_t at = sorted_->list.size(); at < last; ++at) sorted_->list.push_back(part[keys_[at].at]);
        if (sorted_->list.size() < size) return nullptr;
        sorted_->keep = std::move(found_.keep);
        return std::move(sorted_);
    }

private:
    enum class Stage { keys, runs, merges, moves };
    Candidates found_;
    std::vector<SortKey> keys_;
    bool allPack_ = true;
    Stage stage_ = Stage::keys;
    std::size_t next_ = 0;
    std::size_t width_ = 0;
    std::shared_ptr<Candidates> sorted_;
};

// Both sorted parts in one, as one walk would have found them.
std::shared_ptr<Candidates> merged(const Candidates &a, const Candidates &b) {
    auto both = std::make_shared<Candidates>();
    both->list.reserve(a.list.size() + b.list.size());
    std::merge(a.list.begin(), a.list.end(), b.list.begin(), b.list.end(), std::back_inserter(both->list), foundBefore);
    both->keep = a.keep;
    both->keep.insert(both->keep.end(), b.keep.begin(), b.keep.end());
    return both;
}

// The part to change: a copy when a made part still holds it.
Candidates &writable(std::shared_ptr<Candidates> &part) {
    if (part.use_count() > 1) part = std::make_shared<Candidates>(*part);
    return *part;
}

// Cuts [0, size) into pieces of about veterinaryAgendaPieceLength(), moving each cut forward while `together(at - 1,
// at)`: the starts of the pieces, then `size`.
template <class Together>
std::vector<std::size_t> piecesOf(std::size_t size, const Together &together) {
    const std::size_t piece = std::max<std::size_t>(1, veterinaryAgendaPieceLength());
    std::vector<std::size_t> cuts{0};
    while (cuts.back() < size) {
        std::size_t at = std::min(size, cuts.back() + piece);
        while (at < size && together(at - 1, at)) ++at;
        cuts.push_back(at);
    }
    return cuts;
}

// Runs `work(piece, first, last)` over the pieces on the worker threads.
template <class Work>
void forEachPiece(const std::vector<std::size_t> &cuts, const Work &work) {
    std::vector<std::function<void()>> tasks;
    for (std::size_t k = 0; k + 1 < cuts.size(); ++k)
        tasks.push_back([&work, k, first = cuts[k], last = cuts[k + 1]] { work(k, first, last); });
    runAgendaTasks(tasks);
}

// The entries of sorted candidates, in the full order: among equal times and marks by the owner's name. A long
// list is made in pieces that end where the time or the mark changes, so each piece sorts its own ties.
std::vector<std::size_t> entryPiecesOf(const Candidates &candidates) {
    const auto &list = candidates.list;
    return piecesOf(list.size(), [&list](std::size_t a, std::size_t b) { return !candidateBefore(list[a], list[b]); });
}

// The entries of the candidates from `first` up to before `last`, a piece of entryPiecesOf.
void makePiece(const Candidates &candidates, const VeterinaryAgendaIndex::Owners &owners, const QString &branchId,
               std::size_t first, std::size_t last, VeterinaryAgendaIndex::Entries &entries) {
    appendVeterinaryAgendaEntries(std::span(candidates.list).subspan(first, last - first), owners, branchId, entries);
    for (auto from = entries.begin(); from != entries.end();) {
        auto to = from + 1;
        while (to != entries.end() && to->date == from->date && to->isResolved() == from->isResolved()) ++to;
        if (to - from > 1) std::stable_sort(from, to, before);
        from = to;
    }
}

// The part of the made pieces, in their order.
std::shared_ptr<const VeterinaryAgendaIndex::Part> assembledPart(
    std::vector<VeterinaryAgendaIndex::Entries> pieces, std::shared_ptr<const Candidates> candidates,
    std::shared_ptr<const VeterinaryAgendaIndex::Owners> owners) {
    auto part = std::make_shared<VeterinaryAgendaIndex::Part>();
    if (pieces.size() == 1) {
        part->entries = std::move(pieces.front());
    } else {
        std::size_t size = 0;
        for (const auto &piece : pieces) size += piece.size();
        part->entries.reserve(size);
        for (const auto &piece : pieces) part->entries.insert(part->entries.end(), piece.begin(), piece.end());
    }
    part->candidates = std::move(candidates);
    part->owners = std::move(owners);
    return part;
}

std::shared_ptr<const VeterinaryAgendaIndex::Part> madePart(std::shared_ptr<const Candidates> candidates,
                                                            std::shared_ptr<const VeterinaryAgendaIndex::Owners> owners,
                                                            const QString &branchId) {
    const auto cuts = entryPiecesOf(*candidates);
    std::vector<VeterinaryAgendaIndex::Entries> pieces(cuts.size() - 1);
    forEachPiece(cuts, [&](std::size_t piece, std::size_t first, std::size_t last) {
        makePiece(*candidates, *owners, branchId, first, last, pieces[piece]);
    });
    return assembledPart(std::move(pieces), std::move(candidates), std::move(owners));
}

// The part with a named change's entries taken out and put in where they sort: what madePart would make of the
// changed candidates, whose added ones follow those of the same time and mark.
std::shared_ptr<const VeterinaryAgendaIndex::Part> changedPart(const VeterinaryAgendaIndex::Part &was,
                                                               const auto &change,
                                                               std::shared_ptr<const Candidates> candidates,
                                                               const QString &branchId) {
    auto part = std::make_shared<VeterinaryAgendaIndex::Part>();
    auto &entries = part->entries;
    entries.reserve(was.entries.size() + change.added.size());
    for (const VeterinaryAgendaEntry &entry : was.entries)
        if (!change.gone.contains(entry.source)) entries.push_back(entry);
    VeterinaryAgendaIndex::Entries added;
    appendVeterinaryAgendaEntries(change.added, *was.owners, branchId, added);
    for (const VeterinaryAgendaEntry &entry : added)
        entries.insert(std::upper_bound(entries.begin(), entries.end(), entry, before), entry);
    part->candidates = std::move(candidates);
    part->owners = was.owners;
    return part;
}

}  // namespace

// The candidates being found by the steps: walked, then each stale part sorted in steps of its own.
struct VeterinaryAgendaIndex::Found {
    std::unique_ptr<VeterinaryAgendaCandidateWalk> walk;  // null once walked
    VeterinaryAgendaCandidateParts parts;
    std::unique_ptr<SortInSteps> sorting[3];
    std::shared_ptr<Candidates> sorted[3];
    bool appointments = false;
    std::uint64_t changes = 0;  // what changes_ was at the start: any change since starts it again
};

// A part's entries being made by the steps, a piece a step, over these candidates and owners.
struct VeterinaryAgendaIndex::Making {
    std::shared_ptr<const Candidates> candidates;
    std::shared_ptr<const Owners> owners;
    std::vector<std::size_t> cuts;
    std::vector<Entries> pieces;
    std::size_t next = 0;
};

VeterinaryAgendaIndex::VeterinaryAgendaIndex(AppStore &store)
    : QObject(&store), store_(store), ownerIds_(std::make_unique<VeterinaryAgendaOwnerIds>()) {
    setObjectName(QStringLiteral("veterinaryAgendaIndex"));
    connect(&store_, &AppStore::stateChanged, this, &VeterinaryAgendaIndex::take);
    connect(&store_, &AppStore::sessionChanged, this, &VeterinaryAgendaIndex::dropAll);
}

VeterinaryAgendaIndex::~VeterinaryAgendaIndex() = default;

VeterinaryAgendaIndex &VeterinaryAgendaIndex::of(AppStore &store) {
    if (auto *kept = store.findChild<VeterinaryAgendaIndex *>(QString(), Qt::FindDirectChildrenOnly)) return *kept;
    return *new VeterinaryAgendaIndex(store);
}

void VeterinaryAgendaIndex::dropParts() {
    ++changes_;
    // A whole drop (a sign-in, another branch) is built ahead again; a single edit is brought when a view asks,
    // so that no edit pays for a walk of the whole clinic while nothing shows the agenda. Signed out, nothing
    // shows it before the next sign-in, which drops it again.
    keepReady_ = keepAsked_ && store_.isAuthenticated();
    queueStep();
    appointmentsStale_ = true;
    examinationsStale_ = true;
    vaccinationsStale_ = true;
    namedAppointments_.clear();
    snapshot_.reset();
    making_.reset();
}

void VeterinaryAgendaIndex::dropAll() {
    dropParts();
    ownersStale_ = true;
    freshOwnerIds_ = true;
}

void VeterinaryAgendaIndex::take(const StoreChange &change) {
    ++changes_;
    queueStep();
    // The owners' places and customers do not depend on the branch, the user or the settings: they stay unless
    // the customers changed.
    if (change.currentBranch || change.settings || change.touchesAny({Collection::branches, Collection::users})) {
        dropParts();
        if (change.touches(Collection::customers)) ownersStale_ = true;
        return;
    }
    // A customer's name, pets, branch or archive flag decide which candidates stay: the entries are made again
    // from the kept candidates, whichever customers changed.
    if (change.touches(Collection::customers)) {
        ownersStale_ = true;
        snapshot_.reset();
    }
    if (change.touchesAny({Collection::veterinaryExaminations, Collection::veterinarySurgeryRecords})) {
        examinationsStale_ = true;
        snapshot_.reset();
    }
    if (change.touches(Collection::veterinaryVaccinations)) {
        vaccinationsStale_ = true;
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
    // The records replaced since the part was found stay alive with it: after many changes it is found again.
    const bool keepsMany = appointmentCandidates_ && appointmentCandidates_->keep.size() > kKeptLimit;
    if (!named || namedAppointments_.size() > kNamedLimit || keepsMany) {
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

VeterinaryAgendaIndex::NamedChange VeterinaryAgendaIndex::updateNamedAppointments() {
    // The named appointments' candidates leave their places; those still on the agenda come back where they now
    // sort. Both lists are long and the names few: each is looked through in pieces on the worker threads.
    const auto named = [this](const Appointment &appointment) { return namedAppointments_.contains(appointment.id); };
    const RecordList<Appointment> &all = store_.appointments;
    const auto apart = [](std::size_t, std::size_t) { return false; };
    const auto storeCuts = piecesOf(all.size(), apart);
    std::vector<std::vector<std::shared_ptr<Appointment>>> namedPieces(storeCuts.size() - 1);
    forEachPiece(storeCuts, [&](std::size_t piece, std::size_t first, std::size_t last) {
        for (std::size_t at = first; at < last; ++at)
            if (named(*all[at])) namedPieces[piece].push_back(all[at]);
    });
    std::vector<std::shared_ptr<Appointment>> current;
    for (auto &piece : namedPieces) current.insert(current.end(), piece.begin(), piece.end());

    Candidates &part = writable(appointmentCandidates_);
    std::vector<char> leaves(part.list.size());
    forEachPiece(piecesOf(part.list.size(), apart), [&](std::size_t, std::size_t first, std::size_t last) {
        for (std::size_t at = first; at < last; ++at)
            leaves[at] = named(*static_cast<const Appointment *>(part.list[at].source));
    });
    NamedChange change;
    std::size_t kept = 0;
    for (std::size_t at = 0; at < part.list.size(); ++at) {
        if (leaves[at])
            change.gone.insert(part.list[at].source);
        else
            part.list[kept++] = part.list[at];
    }
    part.list.resize(kept);
    namedAppointments_.clear();
    Candidates found = veterinaryAppointmentAgendaCandidates(store_, branchId_, current, *ownerIds_);
    for (const VeterinaryAgendaCandidate &candidate : found.list)
        part.list.insert(std::upper_bound(part.list.begin(), part.list.end(), candidate, candidateBefore), candidate);
    // The replaced ones stay alive with the rest until the part is found again.
    part.keep.insert(part.keep.end(), found.keep.begin(), found.keep.end());
    change.added = std::move(found.list);
    return change;
}

void VeterinaryAgendaIndex::checkBuiltOver() {
    QString print = fingerprint();
    if (print == builtOver_) return;
    dropParts();
    if (store_.customers.size() != builtOverCustomers_) ownersStale_ = true;
    builtOver_ = std::move(print);
    builtOverCustomers_ = store_.customers.size();
    branchId_ = store_.currentBranchId;
}

void VeterinaryAgendaIndex::startOwnerIdsAfreshIfDue(bool findAppointments) {
    const bool manyIds = ownerIds_->size() > 2 * store_.customers.size() + kSpareIds;
    if (findAppointments && examinationsStale_ && vaccinationsStale_ && (freshOwnerIds_ || manyIds)) {
        freshOwnerIds_ = false;
        replaced_.push_back(std::shared_ptr<const void>(std::move(ownerIds_)));
        ownerIds_ = std::make_unique<VeterinaryAgendaOwnerIds>();
        ownersStale_ = true;
    }
}

void VeterinaryAgendaIndex::takeFound(VeterinaryAgendaCandidateParts found, bool appointments) {
    std::shared_ptr<Candidates> sorted[3];
    std::vector<std::function<void()>> sorts;
    const bool stale[3] = {appointments, examinationsStale_, vaccinationsStale_};
    Candidates *parts[3] = {&found.appointments, &found.examinations, &found.vaccinations};
    for (int k = 0; k < 3; ++k)
        if (stale[k]) sorts.push_back([&sorted, &parts, k] { sorted[k] = sortedCandidates(std::move(*parts[k])); });
    runAgendaTasks(sorts);
    takeSorted(sorted, appointments);
}

void VeterinaryAgendaIndex::takeSorted(std::shared_ptr<Candidates> (&sorted)[3], bool appointments) {
    const auto replace = [this](auto &kept, auto made) {
        replaced_.push_back(std::move(kept));
        kept = std::move(made);
    };
    const bool findClinical = examinationsStale_ || vaccinationsStale_;
    if (appointments) {
        replace(appointmentCandidates_, std::move(sorted[0]));
        appointmentsStale_ = false;
        namedAppointments_.clear();
    }
    if (examinationsStale_) replace(examinationCandidates_, std::move(sorted[1]));
    if (vaccinationsStale_) replace(vaccinationCandidates_, std::move(sorted[2]));
    if (findClinical) replace(clinicalCandidates_, merged(*examinationCandidates_, *vaccinationCandidates_));
    examinationsStale_ = vaccinationsStale_ = false;
}

void VeterinaryAgendaIndex::freeReplaced() {
    std::erase(replaced_, nullptr);
    if (replaced_.empty()) return;
    platform::workers().start([replaced = std::move(replaced_)]() mutable { replaced.clear(); });
    replaced_.clear();
}

void VeterinaryAgendaIndex::bring(bool appointments) {
    found_.reset();
    making_.reset();
    const bool findAppointments = appointments && appointmentsStale_;
    const bool findClinical = examinationsStale_ || vaccinationsStale_;
    bool appointmentsMoved = findAppointments;
    bool clinicalMoved = findClinical;
    const auto replace = [this](auto &kept, auto made) {
        replaced_.push_back(std::move(kept));
        kept = std::move(made);
    };
    startOwnerIdsAfreshIfDue(findAppointments);
    // The stale parts (all three at a session's first opening) are found at once, then sorted at once.
    if (findAppointments || findClinical)
        takeFound(buildVeterinaryAgendaCandidates(store_, branchId_, findAppointments, examinationsStale_,
                                                  vaccinationsStale_, *ownerIds_),
                  findAppointments);
    std::optional<NamedChange> named;
    const std::shared_ptr<const Candidates> namedFrom = appointmentCandidates_;
    if (appointments && !namedAppointments_.isEmpty()) {
        named = updateNamedAppointments();
        appointmentsMoved = true;
    }
    if (ownersStale_ || !owners_ || owners_->customers.size() != ownerIds_->size()) {
        replace(owners_, std::make_shared<const Owners>(ownerIds_->resolve(store_)));
        ownersStale_ = false;
        appointmentsMoved = clinicalMoved = true;
    }
    // A part made over other owners or candidates is made again; one that only a named change moved is changed
    // as its candidates were.
    const auto current = [this](const std::shared_ptr<const Part> &part, const std::shared_ptr<Candidates> &of) {
        return part && part->owners == owners_ && part->candidates == of;
    };
    if (named && appointments_ && appointments_->owners == owners_ && appointments_->candidates == namedFrom)
        replace(appointments_, changedPart(*appointments_, *named, appointmentCandidates_, branchId_));
    else if (appointments && (appointmentsMoved || !current(appointments_, appointmentCandidates_)))
        replace(appointments_, madePart(appointmentCandidates_, owners_, branchId_));
    if (clinicalMoved || !current(clinical_, clinicalCandidates_))
        replace(clinical_, madePart(clinicalCandidates_, owners_, branchId_));
    freeReplaced();
}

void VeterinaryAgendaIndex::keepReady() {
    keepAsked_ = keepReady_ = true;
    queueStep();
}

bool VeterinaryAgendaIndex::isReady() {
    checkBuiltOver();
    return snapshot_ != nullptr;
}

void VeterinaryAgendaIndex::queueStep() {
    if (!keepReady_ || stepQueued_) return;
    stepQueued_ = true;
    // Posted: the events already waiting (a click, a paint) go first, and each step has a turn of its own.
    QMetaObject::invokeMethod(
        this,
        [this] {
            stepQueued_ = false;
            if (step())
                queueStep();
            else
                keepReady_ = false;
            freeReplaced();
        },
        Qt::QueuedConnection);
}

bool VeterinaryAgendaIndex::step() {
    checkBuiltOver();
    const auto replace = [this](auto &kept, auto made) {
        replaced_.push_back(std::move(kept));
        kept = std::move(made);
    };
    // The walks a share of the records a step, then each stale part's sort in steps of its own; a change
    // meanwhile starts the walk again.
    if (appointmentsStale_ || examinationsStale_ || vaccinationsStale_) {
        if (!found_ || found_->changes != changes_) {
            found_.reset();
            startOwnerIdsAfreshIfDue(appointmentsStale_);
            auto found = std::make_unique<Found>();
            found->appointments = appointmentsStale_;
            found->changes = changes_;
            found->walk = std::make_unique<VeterinaryAgendaCandidateWalk>(
                store_, branchId_, appointmentsStale_, examinationsStale_, vaccinationsStale_, *ownerIds_);
            found_ = std::move(found);
        }
        Found &found = *found_;
        if (found.walk) {
            if (found.walk->step()) return true;
            found.parts = found.walk->take();
            found.walk.reset();
            return true;
        }
        const bool stale[3] = {found.appointments, examinationsStale_, vaccinationsStale_};
        Candidates *parts[3] = {&found.parts.appointments, &found.parts.examinations, &found.parts.vaccinations};
        for (int k = 0; k < 3; ++k)
            if (stale[k] && !found.sorted[k]) {
                if (!found.sorting[k]) found.sorting[k] = std::make_unique<SortInSteps>(std::move(*parts[k]));
                if ((found.sorted[k] = found.sorting[k]->step())) found.sorting[k].reset();
                return true;
            }
        const std::unique_ptr<Found> taken = std::move(found_);
        takeSorted(taken->sorted, taken->appointments);
        return true;
    }
    if (ownersStale_ || !owners_ || owners_->customers.size() != ownerIds_->size()) {
        replace(owners_, std::make_shared<const Owners>(ownerIds_->resolve(store_)));
        ownersStale_ = false;
        return true;
    }
    if (!namedAppointments_.isEmpty()) {
        const std::shared_ptr<const Candidates> namedFrom = appointmentCandidates_;
        const NamedChange named = updateNamedAppointments();
        if (appointments_ && appointments_->owners == owners_ && appointments_->candidates == namedFrom)
            replace(appointments_, changedPart(*appointments_, named, appointmentCandidates_, branchId_));
        return true;
    }
    const auto current = [this](const std::shared_ptr<const Part> &part, const std::shared_ptr<Candidates> &of) {
        return part && part->owners == owners_ && part->candidates == of;
    };
    if (!current(appointments_, appointmentCandidates_)) {
        makeInSteps(appointments_, appointmentCandidates_);
        return true;
    }
    if (!current(clinical_, clinicalCandidates_)) {
        makeInSteps(clinical_, clinicalCandidates_);
        return true;
    }
    if (!snapshot_) makeSnapshot();  // the last step: nothing is left to build
    return false;
}

void VeterinaryAgendaIndex::makeInSteps(std::shared_ptr<const Part> &part, const std::shared_ptr<Candidates> &of) {
    if (!making_ || making_->candidates != of || making_->owners != owners_) {
        if (making_) replaced_.push_back(std::shared_ptr<const void>(std::move(making_)));
        making_ = std::make_unique<Making>();
        making_->candidates = of;
        making_->owners = owners_;
        making_->cuts = entryPiecesOf(*of);
        making_->pieces.resize(making_->cuts.size() - 1);
    }
    Making &making = *making_;
    if (making.next < making.pieces.size()) {
        const std::size_t at = making.next++;
        makePiece(*making.candidates, *making.owners, branchId_, making.cuts[at], making.cuts[at + 1],
                  making.pieces[at]);
        return;
    }
    replaced_.push_back(std::move(part));
    part = assembledPart(std::move(making.pieces), std::move(making.candidates), std::move(making.owners));
    making_.reset();
}

std::shared_ptr<const VeterinaryAgendaIndex::Snapshot> VeterinaryAgendaIndex::snapshot() {
    checkBuiltOver();
    if (snapshot_) return snapshot_;
    bring(true);
    makeSnapshot();
    return snapshot_;
}

void VeterinaryAgendaIndex::makeSnapshot() {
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
    const auto appointments = pointers(appointments_->entries);
    const auto clinical = pointers(clinical_->entries);
    made->byDate.reserve(appointments.size() + clinical.size());
    std::merge(appointments.begin(), appointments.end(), clinical.begin(), clinical.end(),
               std::back_inserter(made->byDate), pointerBefore);
    made->made_.resize(made->byDate.size());
    snapshot_ = std::move(made);
    Q_EMIT snapshotMade();
}

int VeterinaryAgendaIndex::attentionCount(const LocalDateTime &now) {
    const LocalDateTime today = now.dateOnly();
    const LocalDateTime tomorrow = today.addDays(1);
    int count = 0;
    const std::shared_ptr<const Snapshot> read = snapshot();
    for (const VeterinaryAgendaEntry *entry : read->byDate) {
        if (!(entry->date < tomorrow)) break;
        if (!entry->isResolved() && (entry->isOverdueAt(today) || entry->isTodayAt(today))) ++count;
    }
    return count;
}

std::vector<VeterinaryAgendaItem> VeterinaryAgendaIndex::clinicalBetween(const LocalDateTime &from,
                                                                         const LocalDateTime &until) {
    checkBuiltOver();
    bring(false);
    const Entries &entries = clinical_->entries;
    std::vector<VeterinaryAgendaItem> items;
    const auto first = std::partition_point(entries.begin(), entries.end(),
                                            [&from](const VeterinaryAgendaEntry &entry) { return entry.date < from; });
    const auto last = std::partition_point(first, entries.end(),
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
