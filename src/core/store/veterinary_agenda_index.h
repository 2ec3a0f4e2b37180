#pragma once

// The current branch's agenda over every day, kept between views and indexed by date, so that opening the agenda
// or a day of the appointments costs the rows shown, not the whole agenda.

#include <QObject>
#include <QSet>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/persistence/store_change.h"
#include "core/rules/veterinary_agenda_item.h"

class VeterinaryAgendaOwnerIds;

class AppStore;
class VeterinaryAgendaItemMaker;
struct VeterinaryAgendaCandidate;
struct VeterinaryAgendaCandidates;
struct VeterinaryAgendaCandidateParts;
struct VeterinaryAgendaOwners;

// Follows the store's changes in two steps. The records decide the candidates: an appointment a change names is
// replaced alone; a change of the appointments as a whole, of their services or staff finds the appointments'
// candidates again; a change of the examinations or surgeries finds the controls' again, one of the vaccinations
// the repeats'. The customers decide which candidates stay and their order among equal times: any change of them
// makes the entries again from the kept candidates. The users, the branches, the settings, the session or the
// current branch find every part again, over the owners kept (the session's change resolves them again too).
// Nothing is built before a view asks, unless keepReady() was called; the long steps run on the worker threads
// while the caller waits.
class VeterinaryAgendaIndex : public QObject {
    Q_OBJECT

public:
    using Entries = std::vector<VeterinaryAgendaEntry>;
    using Candidates = VeterinaryAgendaCandidates;
    using Owners = VeterinaryAgendaOwners;
    // One part's entries with what they point into: its candidates (the records) and the owners.
    struct Part {
        std::shared_ptr<const Candidates> candidates;
        std::shared_ptr<const Owners> owners;
        Entries entries;
    };

    // The entries by date and time, then unresolved first, then by the customer's name in character order; among
    // equals the appointments first. A snapshot never changes: a later change makes a new one. Its items are made
    // at the first ask, from the store as it is then, and kept; it must not outlive the store.
    class Snapshot {
    public:
        Snapshot();
        ~Snapshot();
        Snapshot(const Snapshot &) = delete;
        Snapshot &operator=(const Snapshot &) = delete;

        QString branchId;
        std::vector<const VeterinaryAgendaEntry *> byDate;

        // The item of the entry at this place of `byDate`.
        const VeterinaryAgendaItem &item(std::size_t place) const;

    private:
        friend class VeterinaryAgendaIndex;
        const AppStore *store_ = nullptr;
        std::shared_ptr<const Part> appointments_;  // what `byDate` points into
        std::shared_ptr<const Part> clinical_;
        mutable std::vector<std::unique_ptr<const VeterinaryAgendaItem>> made_;
        mutable std::unique_ptr<const VeterinaryAgendaItemMaker> make_;
    };

    // The store's index, made at the first call as a child of the store.
    static VeterinaryAgendaIndex &of(AppStore &store);
    ~VeterinaryAgendaIndex() override;

    // The index builds itself, and makes its snapshot, in steps between the event loop's turns, now and after each
    // whole drop (a sign-in, another branch): a view's first ask then finds it made. A single edit is brought at
    // the next ask, as without this. A step holds the calling thread for a short share at most: a share of the
    // walks' records, one part's sort, the owners, a piece of a part's entries, the snapshot. A change between
    // steps is seen: the walk starts again, a part is made again over its new candidates.
    void keepReady();
    // Up to date with its snapshot made: nothing is left for a view's ask to build.
    bool isReady();

    std::shared_ptr<const Snapshot> snapshot();
    // What the agenda's badge counts: the unresolved entries due up to the day of `now`. Read from the snapshot
    // as it is: ask only when ready.
    int attentionCount(const LocalDateTime &now);
    // The clinical follow-ups (no appointments) from the day `from` up to before `until`, by date.
    std::vector<VeterinaryAgendaItem> clinicalBetween(const LocalDateTime &from, const LocalDateTime &until);
    // The agenda in the agenda's order (overdue first, then by date) up to before `until`: places in `of.byDate`.
    static std::vector<std::size_t> agendaOrder(const Snapshot &of, const LocalDateTime &today,
                                                const LocalDateTime &until);

Q_SIGNALS:
    // A new snapshot was made: what is read of the agenda may have changed.
    void snapshotMade();

private:
    explicit VeterinaryAgendaIndex(AppStore &store);
    void take(const StoreChange &change);
    // Every part found again; dropAll also resolves the owners again, from fresh places.
    void dropParts();
    void dropAll();
    // What a named change did to the appointments' candidates: the sources that left and the candidates added.
    struct NamedChange {
        QSet<const void *> gone;
        std::vector<VeterinaryAgendaCandidate> added;
    };
    NamedChange updateNamedAppointments();
    void checkBuiltOver();
    // The next step of keeping ready, when one is due and none is queued.
    void queueStep();
    // One step of bringing the index and its snapshot up to date: false when nothing is left after it.
    bool step();
    // The owners' places start afresh when all three parts are found at once after a new session, or once they
    // name many more ids than there are customers.
    void startOwnerIdsAfreshIfDue(bool findAppointments);
    // The found candidates sorted and taken as the stale parts'.
    void takeFound(VeterinaryAgendaCandidateParts found, bool appointments);
    // The sorted candidates (appointments, examinations, vaccinations) taken as the stale parts'.
    void takeSorted(std::shared_ptr<Candidates> (&sorted)[3], bool appointments);
    // A step of making the part's entries over these candidates and the current owners: a piece, or at the end
    // the part itself.
    void makeInSteps(std::shared_ptr<const Part> &part, const std::shared_ptr<Candidates> &of);
    void makeSnapshot();
    // What is replaced is freed on a worker: a whole part's records and customers cost their number to let go.
    void freeReplaced();
    // Brings the clinical part, and with `appointments` the appointments' part, up to date.
    void bring(bool appointments);
    // What the index was built over: a change of it made without an announcement (the branch, the user, the
    // number of records) builds everything again.
    QString fingerprint() const;

    AppStore &store_;
    QString branchId_;
    QString builtOver_;  // never empty once built
    std::size_t builtOverCustomers_ = 0;
    std::unique_ptr<VeterinaryAgendaOwnerIds> ownerIds_;
    // Each part's candidates in the snapshot's order, shared with the parts made of them: changed in place only
    // when none is.
    std::shared_ptr<Candidates> appointmentCandidates_;
    std::shared_ptr<const Candidates> examinationCandidates_;  // controls and controls after surgery
    std::shared_ptr<const Candidates> vaccinationCandidates_;  // repeats
    std::shared_ptr<Candidates> clinicalCandidates_;           // both, merged
    std::shared_ptr<const Owners> owners_;                     // as resolved for ownerIds_
    std::shared_ptr<const Part> appointments_;
    std::shared_ptr<const Part> clinical_;
    bool appointmentsStale_ = true;  // the candidates
    bool examinationsStale_ = true;
    bool vaccinationsStale_ = true;
    bool ownersStale_ = true;
    bool freshOwnerIds_ = true;        // the places start afresh at the next whole find
    QSet<QString> namedAppointments_;  // changed since the last snapshot, the part otherwise current
    std::shared_ptr<const Snapshot> snapshot_;
    // Keeping ready: the candidates found by the last step with the changes they were found over, sorted by the
    // next one unless a change came meanwhile.
    bool keepAsked_ = false;
    bool keepReady_ = false;
    bool stepQueued_ = false;
    std::uint64_t changes_ = 0;
    struct Found;
    std::unique_ptr<Found> found_;
    struct Making;
    std::unique_ptr<Making> making_;
    std::vector<std::shared_ptr<const void>> replaced_;
};
