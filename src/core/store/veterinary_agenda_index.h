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

// Follows the store's changes: an appointment a change names is replaced alone, and so are the items of a customer
// a change names; a change of the appointments as a whole, of their services or staff builds the appointments'
// part again; a change of the examinations, vaccinations or surgeries builds the follow-ups' part again; the
// customers as a whole, the users, the branches, the settings, the session or the current branch build both.
// Nothing is built before a view asks.
class VeterinaryAgendaIndex : public QObject {
    Q_OBJECT

public:
    using ItemPointer = std::shared_ptr<const VeterinaryAgendaItem>;
    // By date and time, then unresolved first, then by the customer's name in character order; among equals the
    // appointments first. A snapshot never changes: a later change makes a new one.
    struct Snapshot {
        QString branchId;
        std::vector<ItemPointer> byDate;
    };

    // The store's index, made at the first call as a child of the store.
    static VeterinaryAgendaIndex &of(AppStore &store);

    std::shared_ptr<const Snapshot> snapshot();
    // The clinical follow-ups (no appointments) from the day `from` up to before `until`, by date.
    std::vector<VeterinaryAgendaItem> clinicalBetween(const LocalDateTime &from, const LocalDateTime &until);
    // The agenda in the agenda's order (overdue first, then by date) up to before `until`: pointers into `of`.
    static std::vector<const VeterinaryAgendaItem *> agendaOrder(const Snapshot &of, const LocalDateTime &today,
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
    QString builtOver_;                      // never empty once built
    std::vector<ItemPointer> appointments_;  // each part in the snapshot's order
    std::vector<ItemPointer> clinical_;
    bool appointmentsStale_ = true;
    bool clinicalStale_ = true;
    QSet<QString> namedAppointments_;  // changed since the last snapshot, the part otherwise current
    QSet<QString> namedCustomers_;     // the same for both parts
    std::shared_ptr<const Snapshot> snapshot_;
};
