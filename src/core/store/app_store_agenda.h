#pragma once

// The clinic's agenda and its open follow-ups, computed from the records on every call (nothing stored).

#include <QHash>
#include <QSet>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/rules/veterinary_agenda_item.h"
#include "core/rules/veterinary_reminder_item.h"
#include "core/store/store_face.h"

// The preventive track of a vaccination: one per pet for each parasite side, and one per product name (trimmed,
// lower-cased) for vaccines and other care. The key is written into one buffer (valid until the next call), and
// each product name is folded once per object.
class PreventiveTrackKeys {
public:
    const QString &of(const VeterinaryVaccination &vaccination);

private:
    const QString &folded(const QString &name);

    QString key_;
    QHash<QString, QString> folded_;
};

struct AgendaRequest {
    std::optional<QString> branchId{};  // none: the current branch
    int horizonDays = 90;
    // Leaves out the items before this day and the appointments: the same items a caller would keep after
    // filtering, without building the rest (the appointments page shows one range).
    std::optional<LocalDateTime> notBefore{};
    bool withAppointments = true;
};

// The branch's agenda up to today + horizonDays (no lower bound), overdue first, then by date and time,
// unresolved first, then by customer name in character order. `now` is the clock; tests pass their own.
std::vector<VeterinaryAgendaItem> buildVeterinaryAgendaItems(const StoreFace &store, const AgendaRequest &request = {},
                                                             const LocalDateTime &now = LocalDateTime::now());
// The kept agenda is made in two steps. The records alone decide which items there are, with their kind, status,
// date and source (candidates, kept until those records change); the customers then decide which of them stay and
// under whose name (entries, made again from the candidates whenever the customers change).
struct VeterinaryAgendaCandidate {
    VeterinaryAgendaKind kind = VeterinaryAgendaKind::appointment;
    VeterinaryAgendaWorkStatus workStatus = VeterinaryAgendaWorkStatus::waiting;
    bool openFollowUp = false;  // its owner must also belong to the branch and its pet be active
    std::uint32_t owner = 0;    // the customer's place in VeterinaryAgendaOwnerIds
    std::uint32_t found = 0;    // the builder's order: among equal times and marks the earlier found first
    LocalDateTime date;
    // The Appointment, VeterinaryExamination (control), VeterinaryVaccination (repeat) or VeterinarySurgeryRecord.
    const void *source = nullptr;

    bool isResolved() const { return veterinaryAgendaStatusResolved(workStatus); }
};
// Candidates with what keeps the records they point at alive.
struct VeterinaryAgendaCandidates {
    std::vector<VeterinaryAgendaCandidate> list;
    std::vector<std::shared_ptr<const void>> keep;
};

// The customers of the places of VeterinaryAgendaOwnerIds.
struct VeterinaryAgendaOwners {
    std::vector<std::shared_ptr<const Customer>> customers;  // null: none
    std::vector<const Customer *> active;                    // the same, null also when archived
};

// The customer ids candidates name, each given a place once.
class VeterinaryAgendaOwnerIds {
public:
    std::uint32_t placeOf(const QString &customerId);
    // The place already given to the id, if any: a read only, so many threads may ask at once.
    std::optional<std::uint32_t> placeFound(const QString &customerId) const;
    // Gives each listed customer's id its place, so that the walks that follow find most of theirs.
    void placeAll(const RecordList<Customer> &customers);
    std::size_t size() const { return ids_.size(); }
    // The customer of each place as the store answers now; a guest id answers its transient customer.
    VeterinaryAgendaOwners resolve(const StoreFace &store) const;

private:
    QHash<QString, std::uint32_t> places_;
    std::vector<QString> ids_;
};

// The branch's candidates over every day, unsorted, in three parts: the appointments', the examinations' (controls
// and the controls after surgery, which examinations close) and the vaccinations' (repeats); the parts not asked
// for are left empty. The parts, and the appointments in pieces, are found on the worker threads while the caller
// waits.
struct VeterinaryAgendaCandidateParts {
    VeterinaryAgendaCandidates appointments;
    VeterinaryAgendaCandidates examinations;
    VeterinaryAgendaCandidates vaccinations;
};
VeterinaryAgendaCandidateParts buildVeterinaryAgendaCandidates(const StoreFace &store, const QString &branchId,
                                                               bool appointments, bool examinations, bool vaccinations,
                                                               VeterinaryAgendaOwnerIds &owners);
// The same parts, found in short steps on the calling thread, for a build that must not hold it long: a step walks
// about veterinaryAgendaPieceLength() records. The store must hold still from the first step to take(), and the
// owners live until then: after any change the caller drops the walk and starts again.
class VeterinaryAgendaCandidateWalk {
public:
    VeterinaryAgendaCandidateWalk(const StoreFace &store, QString branchId, bool appointments, bool examinations,
                                  bool vaccinations, VeterinaryAgendaOwnerIds &owners);
    ~VeterinaryAgendaCandidateWalk();
    VeterinaryAgendaCandidateWalk(const VeterinaryAgendaCandidateWalk &) = delete;
    VeterinaryAgendaCandidateWalk &operator=(const VeterinaryAgendaCandidateWalk &) = delete;

    // One step: false once the walk has ended.
    bool step();
    // The parts found, the rest walked first if any is left.
    VeterinaryAgendaCandidateParts take();

private:
    struct State;
    std::unique_ptr<State> state_;
};
// The candidates of these appointments, in their order; the agenda leaves out the cancelled ones and those of
// another branch or hidden from the user.
VeterinaryAgendaCandidates veterinaryAppointmentAgendaCandidates(
    const StoreFace &store, const QString &branchId, const std::vector<std::shared_ptr<Appointment>> &appointments,
    VeterinaryAgendaOwnerIds &owners);
// Appends the entries of the candidates whose owner is found and active (an open follow-up's also of the branch,
// with its pet active), in the candidates' order. `owners` is what resolve gave; the entries point into it and
// into the candidates. Reads only: the worker threads make the pieces of a long list at once.
void appendVeterinaryAgendaEntries(std::span<const VeterinaryAgendaCandidate> candidates,
                                   const VeterinaryAgendaOwners &owners, const QString &branchId,
                                   std::vector<VeterinaryAgendaEntry> &entries);

// Runs the tasks on the worker threads while the caller waits and takes its share; a single one runs here. The
// store's records hold still meanwhile: no store operation runs while the caller waits.
void runAgendaTasks(const std::vector<std::function<void()>> &tasks);
// How many entries or candidates a piece of a long list holds when the worker threads share it (the appointments
// walk pieces twice as long). Tests shorten it so that a small clinic is cut into pieces too.
std::size_t &veterinaryAgendaPieceLength();

// Makes the items of entries: their texts as the records, services and staff read now (the names of services and
// staff taken when it is made).
class VeterinaryAgendaItemMaker {
public:
    explicit VeterinaryAgendaItemMaker(const StoreFace &store);

    VeterinaryAgendaItem operator()(const VeterinaryAgendaEntry &entry) const {
        return make(entry.kind, entry.workStatus, entry.date, *entry.customer, entry.source, entry.openFollowUp);
    }
    // `source` as an entry holds it.
    VeterinaryAgendaItem make(VeterinaryAgendaKind kind, VeterinaryAgendaWorkStatus status, const LocalDateTime &date,
                              const Customer &customer, const void *source, bool openFollowUp) const;

private:
    QHash<QString, QString> services_;  // names by id
    QHash<QString, QString> staff_;
};

// Unresolved items of the default agenda that are overdue or due today: the navigation's badge.
int veterinaryAgendaAttentionCount(const StoreFace &store, const LocalDateTime &now = LocalDateTime::now());

// The open controls and repeats of the branch up to today + horizonDays, overdue first, then by date.
std::vector<VeterinaryReminderItem> buildVeterinaryReminderItems(const StoreFace &store, int horizonDays,
                                                                 const std::optional<QString> &branchId = {},
                                                                 const LocalDateTime &now = LocalDateTime::now());
// The same items, found in short steps on the calling thread for a build that must not hold it long. The store
// must hold still from the first step to take(): after any change the caller drops the walk and starts again.
class VeterinaryReminderWalk {
public:
    VeterinaryReminderWalk(const StoreFace &store, int horizonDays, const std::optional<QString> &branchId = {},
                           const LocalDateTime &now = LocalDateTime::now());
    ~VeterinaryReminderWalk();
    VeterinaryReminderWalk(const VeterinaryReminderWalk &) = delete;
    VeterinaryReminderWalk &operator=(const VeterinaryReminderWalk &) = delete;

    // One step: false once the walk has ended.
    bool step();
    // The items, the rest walked first if any is left.
    std::vector<VeterinaryReminderItem> take();

private:
    struct State;
    std::unique_ptr<State> state_;
};
// "veterinaryControl" or "veterinaryPreventive".
QString veterinaryReminderSourceType(const VeterinaryReminderItem &item);
std::optional<LocalDateTime> veterinaryReminderLastSent(const StoreFace &store, const VeterinaryReminderItem &item);
QString veterinaryReminderMessage(const StoreFace &store, const VeterinaryReminderItem &item);
