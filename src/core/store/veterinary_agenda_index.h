#pragma once

// The current branch's agenda over every day, kept between views and indexed by date, so that opening the agenda
// or a day of the appointments costs the rows shown, not the whole agenda.

#include <QObject>
#include <QSet>
#include <memory>
#include <vector>

#include "core/persistence/store_change.h"
#include "core/rules/veterinary_agenda_item.h"

class AppStore;
class VeterinaryAgendaItemMaker;

// Follows the store's changes: an appointment a change names is replaced alone, and so are the items of a customer
// a change names; a change of the appointments as a whole, of their services or staff builds the appointments'
// part again; a change of the examinations, vaccinations or surgeries builds the follow-ups' part again; the
// customers as a whole, the users, the branches, the settings, the session or the current branch build both.
// Nothing is built before a view asks.
class VeterinaryAgendaIndex : public QObject {
    Q_OBJECT

public:
    using Entries = std::vector<VeterinaryAgendaEntry>;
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
        std::shared_ptr<const Entries> appointments_;  // what `byDate` points into
        std::shared_ptr<const Entries> clinical_;
        mutable std::vector<std::unique_ptr<const VeterinaryAgendaItem>> made_;
        mutable std::unique_ptr<const VeterinaryAgendaItemMaker> make_;
    };

    // The store's index, made at the first call as a child of the store.
    static VeterinaryAgendaIndex &of(AppStore &store);

    std::shared_ptr<const Snapshot> snapshot();
    // The clinical follow-ups (no appointments) from the day `from` up to before `until`, by date.
    std::vector<VeterinaryAgendaItem> clinicalBetween(const LocalDateTime &from, const LocalDateTime &until);
    // The agenda in the agenda's order (overdue first, then by date) up to before `until`: places in `of.byDate`.
    static std::vector<std::size_t> agendaOrder(const Snapshot &of, const LocalDateTime &today,
                                                const LocalDateTime &until);

private:
    explicit VeterinaryAgendaIndex(AppStore &store);
    void take(const StoreChange &change);
    void dropAll();
    void updateNamedAppointments();
    void updateNamedCustomers();
    void checkBuiltOver();
    void ensureClinical();
    // What the index was built over: a change of it made without an announcement (the branch, the user, the
    // number of records) builds everything again.
    QString fingerprint() const;

    AppStore &store_;
    QString branchId_;
    QString builtOver_;  // never empty once built
    // Each part in the snapshot's order, shared with the snapshots made of it: changed in place only when none is.
    std::shared_ptr<Entries> appointments_ = std::make_shared<Entries>();
    std::shared_ptr<Entries> clinical_ = std::make_shared<Entries>();
    bool appointmentsStale_ = true;
    bool clinicalStale_ = true;
    QSet<QString> namedAppointments_;  // changed since the last snapshot, the part otherwise current
    QSet<QString> namedCustomers_;     // the same for both parts
    std::shared_ptr<const Snapshot> snapshot_;
};
