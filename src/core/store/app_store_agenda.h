#pragma once

// The clinic's agenda and its open follow-ups, computed from the records on every call (nothing stored).

#include <QHash>
#include <QSet>
#include <optional>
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
std::vector<VeterinaryAgendaItem> buildVeterinaryAgendaItems(const AppStore &store, const AgendaRequest &request = {},
                                                             const LocalDateTime &now = LocalDateTime::now());
// The branch's agenda over every day as entries, unsorted, in two parts: the appointments' and the clinical
// follow-ups' (the kept agenda builds each part again only when its records change); the parts not asked for are
// left empty; with `customers`, only their items.
struct VeterinaryAgendaEntryParts {
    std::vector<VeterinaryAgendaEntry> appointments;
    std::vector<VeterinaryAgendaEntry> followUps;
};
VeterinaryAgendaEntryParts buildVeterinaryAgendaEntries(const AppStore &store, const QString &branchId,
                                                        bool appointments, bool followUps,
                                                        const QSet<QString> *customers = nullptr);
// The entries of these appointments, in their order; the agenda leaves out the cancelled ones, those of another
// branch or hidden from the user and those whose owner is archived or unknown.
std::vector<VeterinaryAgendaEntry> veterinaryAppointmentAgendaEntries(
    const AppStore &store, const QString &branchId, const std::vector<std::shared_ptr<Appointment>> &appointments);

// Makes the items of entries: their texts as the records, services and staff read now (the names of services and
// staff taken when it is made).
class VeterinaryAgendaItemMaker {
public:
    explicit VeterinaryAgendaItemMaker(const AppStore &store);

    VeterinaryAgendaItem operator()(const VeterinaryAgendaEntry &entry) const {
        return make(entry.kind, entry.workStatus, entry.date, *entry.customer, entry.source.get(), entry.openFollowUp);
    }
    // `source` as an entry holds it.
    VeterinaryAgendaItem make(VeterinaryAgendaKind kind, VeterinaryAgendaWorkStatus status, const LocalDateTime &date,
                              const Customer &customer, const void *source, bool openFollowUp) const;

private:
    QHash<QString, QString> services_;  // names by id
    QHash<QString, QString> staff_;
};

// Unresolved items of the default agenda that are overdue or due today: the navigation's badge.
int veterinaryAgendaAttentionCount(const AppStore &store, const LocalDateTime &now = LocalDateTime::now());

// The open controls and repeats of the branch up to today + horizonDays, overdue first, then by date.
std::vector<VeterinaryReminderItem> buildVeterinaryReminderItems(const AppStore &store, int horizonDays,
                                                                 const std::optional<QString> &branchId = {},
                                                                 const LocalDateTime &now = LocalDateTime::now());
// "veterinaryControl" or "veterinaryPreventive".
QString veterinaryReminderSourceType(const VeterinaryReminderItem &item);
std::optional<LocalDateTime> veterinaryReminderLastSent(const AppStore &store, const VeterinaryReminderItem &item);
QString veterinaryReminderMessage(const AppStore &store, const VeterinaryReminderItem &item);
