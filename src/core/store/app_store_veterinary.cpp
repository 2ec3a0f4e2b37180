/*
 * Carries out the visit status changes of agenda follow-ups, the logging and lookup of clinical
 * WhatsApp reminders, and the access checks that the branch lists rely on. Changes follow one
 * path: check the right, find or build the record, alter the store's lists in memory, then notify
 * listeners with the collection and id of that record. Operations that can be refused answer a
 * Turkish text, or nothing on success. The reminder functions meet in the store's reminder logs,
 * where one writes the entries that the other searches.
 */
#include "core/store/app_store_veterinary.h"

#include <algorithm>

#include "core/records/appointment.h"
#include "core/records/business.h"
#include "core/records/customer.h"
#include "core/records/veterinary_clinical.h"
#include "core/records/veterinary_surgery.h"
#include "core/rules/formatters.h"
#include "core/store/app_store.h"
#include "core/store/app_store_branches.h"
#include "core/store/ticket_steps.h"

namespace {

// The record of the list with the id, when it is an active one of the current branch.
template <class T>
std::shared_ptr<T> activeOfCurrentBranch(const StoreFace &store, const RecordList<T> &records, const QString &id) {
    for (const auto &record : records) {
        // The first record with the id decides: if it is archived or of another branch, the answer
        // is null and the search does not go on.
        if (record->id != id) continue;
        if (record->businessId != AppStore::kBusinessId || record->branchId != store.currentBranchId ||
            record->isArchived)
            return nullptr;
        return record;
    }
    return nullptr;
}

// Changes the listed record in place through its shared pointer. Not found, archived and wrong
// branch all give the same refusal, so the caller cannot tell them apart. Setting the status it
// already has still renews updatedAt and notifies.
template <class T>
std::optional<QString> setVisitStatus(AppStore &store, const RecordList<T> &records, Collection collection,
                                      const QString &id, VeterinaryAgendaVisitStatus status, std::string_view refusal) {
    const auto record = activeOfCurrentBranch(store, records, id);
    if (!record) return QString::fromUtf8(refusal.data(), qsizetype(refusal.size()));
    record->agendaVisitStatus = status;
    record->updatedAt = LocalDateTime::now();
    store.notifyListeners(StoreChange::record(collection, record->id));
    return std::nullopt;
}

}  // namespace

// The early return leaves `all` at its default of true.
ClinicalStaffScope::ClinicalStaffScope(const StoreFace &store) {
    if (!store.isAuthenticated() || store.hasPermission(UserPermission::appointmentsAllStaff)) return;
    // Cleared before the user is looked up, so a missing user or one without a linked member ends
    // with no staffId and admits nothing, instead of everything.
    all = false;
    if (const auto user = store.currentUser()) staffId = user->linkedStaffId;
}

// With nobody signed in every branch is open; the branch check is reached only for a signed-in
// user.
bool clinicalBranchOpenToUser(const StoreFace &store, const QString &branchId) {
    return !store.isAuthenticated() || branchAvailableToCurrentUser(store, branchId);
}

// Finds the clinical kind whose agenda source text equals the trimmed type, then sets the status
// in that kind's list. An unknown type and an unknown id get different refusals.
std::optional<QString> updateVeterinaryAgendaVisitStatus(AppStore &store, const QString &sourceId,
                                                         const QString &sourceType,
                                                         VeterinaryAgendaVisitStatus status) {
    if (!store.hasPermission(UserPermission::appointmentsManage))
        return QStringLiteral("Ajanda ziyaret durumunu değiştirme yetkiniz yok.");
    const QString id = sourceId.trimmed();
    const QString type = sourceType.trimmed();
    if (id.isEmpty()) return QStringLiteral("Ajanda kaydı bulunamadı.");
    std::optional<QString> result;
    // Kept apart from `result`, because an empty result means success and could not show that no
    // kind matched.
    bool known = false;
    forEachClinicalList(store, [&](const ClinicalKindInfo &kind, const auto &records) {
        // Drops, at compile time, the kinds whose records have no visit status, for which
        // setVisitStatus would not compile. The expression is never evaluated, so front() does no
        // harm on an empty list.
        if constexpr (requires { records.front()->agendaVisitStatus; }) {
            // The lambda's return only ends the turn of one kind, so `known` makes the kinds after
            // a match do nothing.
            if (known || !kind.agendaFollowUps() || type != kind.agendaSourceText()) return;
            known = true;
            result = setVisitStatus(store, records, kind.collection, id, status, kind.agendaSourceMissing);
        }
    });
    if (known) return result;
    return QStringLiteral("Ajanda kaynak türü geçersiz.");
}

std::optional<LocalDateTime> lastReminderSentAtForSource(const StoreFace &store, const LocalDateTime &date,
                                                         const QString &sourceId, const QString &sourceType) {
    // Both sides are cut to the day: a reminder for a due time of 14:00 is found when asked with
    // 09:00 of the same day, but not with the day before.
    const LocalDateTime day = date.dateOnly();
    std::optional<LocalDateTime> latest;
    for (const auto &log : store.reminderLogs) {
        if (log->sourceType != sourceType || log->sourceId != sourceId) continue;
        if (log->channel != QLatin1String("whatsapp") || !log->scheduledAt) continue;
        if (log->scheduledAt->dateOnly() != day) continue;
        // Compares the sending times instead of trusting the list order; of sendings at 10:00 and
        // 16:00 for one due day, 16:00 is answered.
        if (!latest || *latest < log->sentAt) latest = log->sentAt;
    }
    return latest;
}

// Only records the sending; no message goes out from here. Both refusals come before the entry is
// built, so a refused call leaves the log untouched.
std::optional<QString> markVeterinaryReminderSent(AppStore &store, const QString &branchId, const QString &customerId,
                                                  const QString &message, const QString &petProfileId,
                                                  const LocalDateTime &scheduledAt, const QString &sourceId,
                                                  const QString &sourceType) {
    if (!store.hasPermission(UserPermission::appointmentsManage))
        return QStringLiteral("Hatırlatma kaydetme yetkiniz yok.");
    if (!clinicalBranchOpenToUser(store, branchId)) return QStringLiteral("Bu mağazaya erişim yetkiniz yok.");
    auto log = std::make_shared<ReminderLog>();
    log->id = store.nextId("reminder");
    log->businessId = AppStore::kBusinessId;
    log->customerId = customerId;
    log->message = message;
    log->sentAt = LocalDateTime::now();
    log->sentByUserId = ticketsteps::signedInUserId(store);
    log->sourceType = sourceType;
    log->sourceId = sourceId;
    log->branchId = branchId;
    log->petProfileId = petProfileId;
    // lastReminderSentAtForSource matches this exact text, and also skips entries without
    // scheduledAt; a change here must be made there too.
    log->channel = QStringLiteral("whatsapp");
    log->scheduledAt = scheduledAt;
    // Copied out first, because the pointer is moved into the list and `log` is empty by the time
    // of the notification.
    const QString id = log->id;
    store.reminderLogs.insert(store.reminderLogs.begin(), std::move(log));
    store.notifyListeners(StoreChange::record(Collection::reminderLogs, id));
    return std::nullopt;
}

// For customer Ayşe, pet Boncuk and title "Kontrol" the text starts "Merhaba Ayşe, Boncuk için
// Kontrol tarihi ", followed by the formatted due date and a full stop.
QString buildVeterinaryReminderMessage(const Customer &customer, const QString &detail, const LocalDateTime &dueDate,
                                       const CustomerLinkedProfile &pet, const QString &title) {
    QString message = QStringLiteral("Merhaba ") + customer.name + QStringLiteral(", ") + pet.name +
                      QStringLiteral(" için ") + title + QStringLiteral(" tarihi ") + formatDate(dueDate) +
                      QLatin1Char('.');
    const QString note = detail.trimmed();
    // A blank detail adds nothing, not even its leading space, so the closing sentence follows the
    // date directly.
    if (!note.isEmpty()) message += QLatin1Char(' ') + note;
    return message + QStringLiteral(" Randevu ve bilgi için bizimle iletişime geçebilirsiniz.");
}
