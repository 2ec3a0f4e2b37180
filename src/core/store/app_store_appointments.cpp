/*
 * Books appointments and changes their start, staff member or status, first against the rules of
 * the local store and then, where a slot is at stake, against the server. The local functions
 * check, write, keep store.appointments sorted and notify. The coroutines run the checks, reserve
 * or release the slot on the server, and then call those same local functions, which check again
 * because the store may have changed during the wait. Adds and moves are then pushed at once and
 * undone when the push fails. An empty optional means success; otherwise it holds the text of the
 * refusal.
 */
#include "core/store/app_store_appointments.h"

#include <algorithm>
#include <functional>

#include "core/cloud/cloud_sync_engine.h"
#include "core/cloud/cloud_sync_service.h"
#include "core/cloud/supabase_client.h"
#include "core/records/appointment.h"
#include "core/records/business.h"
#include "core/records/finance.h"
#include "core/store/app_store.h"
#include "core/store/app_store_branches.h"
#include "core/store/app_store_customers.h"
#include "core/store/app_store_lookups.h"
#include "core/store/ticket_steps.h"

namespace {

using appointmentrules::isActiveStatus;

// Gives no id when nobody is signed in or the signed-in user cannot be found, so the appointment
// is then stored without a creator.
std::optional<QString> creatorId(const StoreFace &store) {
    if (!store.isAuthenticated()) return std::nullopt;
    const auto user = store.currentUser();
    if (!user) return std::nullopt;
    return user->id;
}

// Keeps store.appointments in order of start. It has to run after each insertion or change of
// startAt, before listeners are notified. The sort is stable, so appointments with the same start
// keep their relative order.
void sortByStart(AppStore &store) {
    std::stable_sort(store.appointments.begin(), store.appointments.end(),
                     [](const auto &a, const auto &b) { return a->startAt < b->startAt; });
}

// True only for a real departure: completed to completed is false, so saving the same status again
// does not need the extra permission.
bool leavesCompleted(AppointmentStatus from, AppointmentStatus to) {
    return from == AppointmentStatus::completed && to != AppointmentStatus::completed;
}

// The checks an add repeats before and after the server's reservation, but the customer's branch.
std::optional<QString> checkBooking(const StoreFace &store, const AppointmentForm &form) {
    // The checks run from the permission to the clash, and the first that fails gives the text.
    // Service and member must both be found before the later lines dereference them.
    if (!store.hasPermission(UserPermission::appointmentsManage)) return QStringLiteral("Randevu ekleme yetkiniz yok.");
    const auto service = serviceByIdOrNull(store, form.serviceId);
    const auto member = staffByIdOrNull(store, form.staffId);
    if (!service) return QStringLiteral("Seçilen hizmet bulunamadı.");
    if (!member) return QStringLiteral("Seçilen personel bulunamadı.");
    if (!member->isActive) return QStringLiteral("Seçilen personel aktif değil.");
    if (!staffAvailableToCurrentUser(store, *member))
        return QStringLiteral("Bu personel için randevu oluşturma yetkiniz yok.");
    if (!member->serviceIds.contains(service->id)) return QStringLiteral("Seçilen hizmet bu personele atanmamış.");
    // No appointment exists yet, so the length comes from the service and there is no own id to
    // ignore.
    return appointmentConflict(store, member->id, form.startAt, service->durationMinutes);
}

// Checks whether staffId can take over an existing appointment. The caller tests the right to edit
// the appointment itself; this tests the new member: found, active, available to the user and
// assigned to the service.
std::optional<QString> checkStaffChange(const StoreFace &store, const Appointment &appointment,
                                        const QString &staffId) {
    const auto member = staffByIdOrNull(store, staffId);
    if (!member) return QStringLiteral("Seçilen personel bulunamadı.");
    if (!member->isActive) return QStringLiteral("Seçilen personel aktif değil.");
    if (!staffAvailableToCurrentUser(store, *member))
        return QStringLiteral("Bu personeli randevuya atama yetkiniz yok.");
    if (!member->serviceIds.contains(appointment.serviceId))
        return QStringLiteral("Seçilen hizmet bu personele atanmamış.");
    // Only an appointment that can still be rescheduled is tested for a clash; with another status
    // the staff member can change even if the time is taken. The length is the appointment's own,
    // not the service's present one, and its own id is left out so that it cannot clash with
    // itself.
    if (appointmentrules::canReschedule(appointment.status))
        return appointmentConflict(store, staffId, appointment.startAt, appointment.durationMinutes, appointment.id);
    return std::nullopt;
}

// Two conditions together: the general permission to manage appointments and the visibility of
// this particular one to the current user.
bool mayEdit(const StoreFace &store, const Appointment &appointment) {
    return store.hasPermission(UserPermission::appointmentsManage) &&
           appointmentVisibleToCurrentUser(store, appointment);
}

// Uses the enum value as an index into the name table, so the names must stand in the order of the
// enum's values. The result is sent to the server as the status.
QString statusName(AppointmentStatus status) {
    return QString::fromLatin1(EnumNames<AppointmentStatus>::names[static_cast<std::size_t>(status)]);
}

// ---- The server's slot guard

struct Reservation {
    // The text of the refusal. With no error and reserved false the change may go on, but there is
    // nothing on the server to undo.
    std::optional<QString> error;
    bool reserved = false;  // the server holds it: undo it when the change is undone
};

// A copy of the values that make up a slot, independent of the record. A move can therefore keep
// the old slot while the appointment already carries the new one, and the copy stays valid across
// the waits of a coroutine.
struct SlotRequest {
    QString appointmentId;
    QString branchId;
    int durationMinutes = 0;
    QString serviceId;
    QString staffId;
    LocalDateTime startAt;
};

SlotRequest slotOf(const Appointment &appointment) {
    return {appointment.id,        appointment.branchId, appointment.durationMinutes,
            appointment.serviceId, appointment.staffId,  appointment.startAt};
}

// Read from the sync service at each call and not kept, so a check after a wait sees the switch as
// it stands then.
bool guardSwitchOn(AppStore &store) { return store.cloudSyncService().localMeta.bookingGuardEnabled; }

// Without a connection, or when the server cannot be reached, the change goes on unguarded unless
// online booking is on: then a slot that cannot be verified is refused.
QCoro::Task<Reservation> reserveSlot(AppStore &store, SlotRequest slot) {
    Reservation result;
    if (!store.cloudConnected()) {
        if (guardSwitchOn(store)) result.error = appointmentrules::kOfflineGuardText;
        co_return result;
    }
    std::exception_ptr failure;
    bool unreachable = false;
    try {
        const CloudSyncService::BookingSlotAnswer answer = co_await store.cloudSyncService().reserveManualBooking(
            slot.appointmentId, slot.branchId, slot.durationMinutes, slot.serviceId, slot.staffId, slot.startAt);
        // An accepted answer counts as a reservation only if it also says active; when that field
        // is missing, reserved stays false and the caller will not try to undo anything.
        if (!answer.ok)
            result.error = appointmentrules::bookingGuardReason(answer.reason);
        else
            result.reserved = answer.active.value_or(false);
    } catch (const CloudNetworkError &) {
        // Kept apart from the other failures because being unreachable refuses the change only
        // while the switch is on, whereas other errors refuse it in either case.
        unreachable = true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (unreachable && guardSwitchOn(store)) result.error = appointmentrules::kOfflineGuardText;
    if (failure) result.error = friendlyCloudError(failure);
    co_return result;
}

// Undoing a reservation: its failures change nothing of the answer the caller gives.
QCoro::Task<> releaseQuietly(AppStore &store, QString appointmentId) {
    try {
        co_await store.cloudSyncService().releaseManualBooking(appointmentId);
    } catch (...) {
    }
}

// Sends the old slot again under the same appointment id, to bring the server's reservation back
// after a move that did not hold. The answer is not looked at, since the caller already has its
// refusal to return.
QCoro::Task<> reserveQuietly(AppStore &store, SlotRequest slot) {
    try {
        co_await store.cloudSyncService().reserveManualBooking(slot.appointmentId, slot.branchId, slot.durationMinutes,
                                                               slot.serviceId, slot.staffId, slot.startAt);
    } catch (...) {
    }
}

// A release or status report of the status flow: a refusal gives its text; an unreachable server
// refuses only when `alwaysGuarded` or online booking is on.
QCoro::Task<std::optional<QString>> askServer(AppStore &store, bool release, QString appointmentId, QString status,
                                              bool alwaysGuarded) {
    // Without a connection no request is tried: the result is the offline text if guarding is
    // demanded by the caller or the switch, and otherwise empty, which lets the status change go
    // on.
    if (!store.cloudConnected()) {
        if (alwaysGuarded || guardSwitchOn(store)) co_return appointmentrules::kOfflineGuardText;
        co_return std::nullopt;
    }
    std::optional<QString> error;
    std::exception_ptr failure;
    bool unreachable = false;
    try {
        CloudSyncService &cloud = store.cloudSyncService();
        // One call for two requests: `release` chooses between them, and `status` is used only for
        // the report, so a caller that releases can pass it empty.
        const CloudSyncService::BookingSlotAnswer answer =
            release ? co_await cloud.releaseManualBooking(appointmentId)
                    : co_await cloud.syncBookingAppointmentStatus(appointmentId, status);
        if (!answer.ok) error = appointmentrules::bookingGuardReason(answer.reason);
    } catch (const CloudNetworkError &) {
        unreachable = true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (unreachable && (alwaysGuarded || guardSwitchOn(store))) error = appointmentrules::kOfflineGuardText;
    if (failure) error = friendlyCloudError(failure);
    co_return error;
}

// Names the one record to push: for the id "a1" the key is "appointments/a1".
QString criticalKey(const QString &appointmentId) { return QStringLiteral("appointments/") + appointmentId; }

// Gives an appointment its new slot (a start or a staff member): reserved on the server first when
// `guarded`, changed here, pushed at once; a failed push puts the old slot back on both sides.
using SlotChange = std::function<std::optional<QString>(AppStore &, Appointment &, const SlotRequest &)>;
// The parameters except the store are taken by value because the coroutine needs them after its
// waits; the shared pointer keeps the record alive even if a synchronisation drops it from the
// list. `apply` is called with the target and, after a failed push, with the old slot, so it must
// take what it changes from the slot it is given.
QCoro::Task<std::optional<QString>> moveGuarded(AppStore &store, std::shared_ptr<Appointment> appointment,
                                                SlotRequest target, bool guarded, SlotChange apply) {
    // Has to be copied before apply() runs, because afterwards the record no longer holds the old
    // start or staff member.
    const SlotRequest before = slotOf(*appointment);
    Reservation reservation;
    if (guarded) {
        reservation = co_await reserveSlot(store, target);
        if (reservation.error) co_return reservation.error;
    }
    // The local change repeats every check: a synchronisation may have brought a clash meanwhile.
    if (auto refusal = apply(store, *appointment, target)) {
        // The local store was not changed here, so only the server needs its old slot back, and
        // only if the reservation was really made.
        if (reservation.reserved) co_await reserveQuietly(store, before);
        co_return refusal;
    }
    // Offline the change stays in the local store and counts as success; there is no push whose
    // failure could undo it.
    if (!store.cloudConnected()) co_return std::nullopt;
    const std::optional<QString> pushed = co_await store.cloudEngine().syncCriticalChange(criticalKey(appointment->id));
    if (!pushed) co_return std::nullopt;
    // Goes back through the same local function, so a staff change also rewrites the ticket lines
    // and commissions, and the list is sorted again after a change of start.
    apply(store, *appointment, before);
    if (reservation.reserved) co_await reserveQuietly(store, before);
    // Tries to push the restored slot as well. Its result is dropped: the caller gets the text of
    // the first push, which is why the change was undone.
    co_await store.cloudEngine().syncCriticalChange(criticalKey(appointment->id));
    co_return pushed;
}

}  // namespace

// ---- Lookups

std::optional<QString> appointmentConflict(const StoreFace &store, const QString &staffId, const LocalDateTime &start,
                                           int durationMinutes, const QString &ignoreAppointmentId) {
    // Looks at every listed appointment of the staff member, whatever its branch, and skips those
    // whose status is not active. Each is compared with its own stored length. An empty
    // ignoreAppointmentId leaves nothing out, as a new booking needs.
    for (const auto &other : store.appointments) {
        if (other->staffId != staffId || !isActiveStatus(other->status)) continue;
        if (!ignoreAppointmentId.isEmpty() && other->id == ignoreAppointmentId) continue;
        if (appointmentrules::overlaps(start, durationMinutes, other->startAt, other->durationMinutes))
            return appointmentrules::kClashText;
    }
    return std::nullopt;
}

bool slotIsAvailable(const StoreFace &store, int durationMinutes, const QString &staffId, const LocalDateTime &start) {
    return !appointmentConflict(store, staffId, start, durationMinutes);
}

// Tries the name stored with the appointment, then the user with the stored id, whose username
// stands in for a blank name. With no id the result is empty; with an id that no listed user has,
// it is "Eski kullanıcı".
QString appointmentCreatorName(const StoreFace &store, const Appointment &appointment) {
    const QString stored = appointment.createdByName.trimmed();
    if (!stored.isEmpty()) return stored;
    const QString userId = appointment.createdByUserId.value_or(QString()).trimmed();
    if (userId.isEmpty()) return {};
    for (const auto &user : store.users)
        if (user->id == userId) return user->name.trimmed().isEmpty() ? user->username : user->name;
    return QStringLiteral("Eski kullanıcı");
}

// ---- Local changes

std::optional<QString> addAppointment(AppStore &store, const QString &id, const AppointmentForm &form) {
    // checkBooking tests this too, but only after the customer has been looked up. Testing it here
    // gives a user without the permission that answer first.
    if (!store.hasPermission(UserPermission::appointmentsManage)) return QStringLiteral("Randevu ekleme yetkiniz yok.");
    const auto customer = customerByIdOrNull(store, form.customerId);
    if (!customer) return QStringLiteral("Seçilen müşteri bulunamadı.");
    // An anonymous customer id is exempt from the branch check; any other customer must belong to
    // the current branch, which the new appointment is given below.
    if (!isAnonymousCustomerId(form.customerId) && customer->branchId != store.currentBranchId)
        return QStringLiteral("Seçilen müşteri bu mağazaya ait değil.");
    if (auto refusal = checkBooking(store, form)) return refusal;
    const auto service = serviceById(store, form.serviceId);
    const PriceResult price = calculatePrice(store, *customer, *service);
    const LocalDateTime now = LocalDateTime::now();
    auto appointment = std::make_shared<Appointment>();
    appointment->id = id;
    appointment->businessId = AppStore::kBusinessId;
    appointment->branchId = store.currentBranchId;
    appointment->customerId = customer->id;
    appointment->serviceId = service->id;
    appointment->staffId = form.staffId;
    appointment->startAt = form.startAt;
    // Length and price are written into the appointment, so later clash checks use the length it
    // was booked with, even if the service's own length is changed afterwards.
    appointment->durationMinutes = service->durationMinutes;
    appointment->price = price.price;
    appointment->priceSource = price.label;
    appointment->status = form.status;
    appointment->notes = form.notes.trimmed();
    appointment->createdByUserId = creatorId(store);
    // The name is stored beside the id so that appointmentCreatorName can still show it once the
    // user is no longer listed.
    if (store.isAuthenticated()) {
        if (const auto user = store.currentUser())
            appointment->createdByName = user->name.trimmed().isEmpty() ? user->username : user->name.trimmed();
    }
    appointment->createdAt = now;
    appointment->updatedAt = now;
    // The pointer is moved into the list and is empty from here on, so the notification uses `id`.
    store.appointments.push_back(std::move(appointment));
    sortByStart(store);
    store.notifyListeners(StoreChange::record(Collection::appointments, id));
    return std::nullopt;
}

std::optional<QString> updateAppointmentSchedule(AppStore &store, Appointment &appointment,
                                                 const LocalDateTime &startAt) {
    if (!AppStore::isListed(store.appointments, appointment)) return AppStore::kRecordNoLongerListed;
    if (!mayEdit(store, appointment)) return kAppointmentEditRefused;
    // An unchanged start is a success without a trace: no new updatedAt, no notification, and no
    // refusal even for a status that cannot be rescheduled.
    if (startAt == appointment.startAt) return std::nullopt;
    if (!appointmentrules::canReschedule(appointment.status))
        return QStringLiteral("Tamamlanmış, iptal veya gelmedi durumundaki randevunun tarihi değiştirilemez.");
    if (auto clash =
            appointmentConflict(store, appointment.staffId, startAt, appointment.durationMinutes, appointment.id))
        return clash;
    appointment.startAt = startAt;
    appointment.updatedAt = LocalDateTime::now();
    sortByStart(store);
    store.notifyListeners(StoreChange::record(Collection::appointments, appointment.id));
    return std::nullopt;
}

// Changes the staff member and carries the change into sales: service lines made from this
// appointment get the new member, and the commissions booked for those lines are taken out and
// written again where the ticket is paid. All checks come before the first write, so a refusal
// leaves everything as it was.
std::optional<QString> updateAppointmentStaff(AppStore &store, Appointment &appointment, const QString &staffId) {
    if (!AppStore::isListed(store.appointments, appointment)) return AppStore::kRecordNoLongerListed;
    // Like every other change: an appointment the user may not see is not his to give away.
    if (!mayEdit(store, appointment)) return kAppointmentEditRefused;
    if (staffId == appointment.staffId) return std::nullopt;
    if (auto refusal = checkStaffChange(store, appointment, staffId)) return refusal;

    const LocalDateTime now = LocalDateTime::now();
    AppStore::ChangeBatch batch(store);
    appointment.staffId = staffId;
    appointment.updatedAt = now;
    QSet<QString> changedLines;
    std::vector<std::shared_ptr<SalesTicket>> changedTickets;
    for (const auto &ticket : store.salesTickets) {
        bool changed = false;
        for (TicketLine &line : ticket->lines) {
            // Other lines of the same ticket, such as products or services of another appointment,
            // keep their staff member.
            if (line.type != TicketLineType::service || line.appointmentId != appointment.id) continue;
            line.staffId = staffId;
            changedLines.insert(line.id);
            changed = true;
        }
        // A ticket is listed once however many of its lines changed, so its commissions are
        // generated once.
        if (!changed) continue;
        ticket->updatedAt = now;
        changedTickets.push_back(ticket);
    }
    store.notifyListeners(StoreChange::record(Collection::appointments, appointment.id));
    if (changedLines.isEmpty()) return std::nullopt;

    ticketsteps::Changes ledger;
    // A line's commission written again for its new staff member keeps its id.
    ticketsteps::Rebooking removed;
    // Removes only commission entries tied to a changed line. Each is noted in the ledger changes
    // and kept in `removed`, so that generateTicketCommissions can give the new entry the old id.
    // If line L1 had entry C1 for the former member, C1 leaves the list here and is handed on
    // below.
    std::erase_if(store.staffLedgerEntries, [&changedLines, &ledger, &removed](const auto &entry) {
        const bool replaced = entry->type == StaffLedgerType::commission && entry->ticketLineId &&
                              changedLines.contains(*entry->ticketLineId);
        if (replaced) {
            ledger.add(Collection::staffLedgerEntries, entry->id);
            removed.commissions.push_back(entry);
        }
        return replaced;
    });
    for (const auto &ticket : changedTickets) {
        // Only a paid ticket that is not deleted gets commissions again; for other tickets the
        // entries removed above stay removed.
        if (ticket->status == TicketStatus::paid && !ticket->deletedAt)
            ticketsteps::generateTicketCommissions(store, ledger, *ticket, &removed);
        store.notifyListeners(StoreChange::record(Collection::salesTickets, ticket->id));
    }
    // Comes after the loop because generateTicketCommissions is given the same collection of
    // changes.
    ledger.announce(store);
    return std::nullopt;
}

// Refuses silently: a missing record, a missing right or a protected completed status leaves the
// appointment as it is and gives no text. updateAppointmentStatusSafely makes these checks first
// in order to name the reason.
void updateAppointmentStatus(AppStore &store, Appointment &appointment, AppointmentStatus status) {
    if (!AppStore::isListed(store.appointments, appointment) || !mayEdit(store, appointment)) return;
    if (leavesCompleted(appointment.status, status) && !store.canChangeCompletedAppointments()) return;
    appointment.status = status;
    appointment.updatedAt = LocalDateTime::now();
    store.notifyListeners(StoreChange::record(Collection::appointments, appointment.id));
}

// ---- Server-guarded changes

bool _appointmentNeedsBookingGuard(const Appointment &appointment, const LocalDateTime &now) {
    // Both conditions must hold, and the start must be strictly later than `now`: an appointment
    // starting exactly at `now` needs no guard.
    return isActiveStatus(appointment.status) && appointment.startAt > now;
}

QCoro::Task<std::optional<QString>> addAppointmentSafely(AppStore &store, AppointmentForm form) {
    const AppStore::OperationGuard guard(&store);
    if (auto refusal = checkBooking(store, form)) co_return refusal;
    // The id is made before the reservation because the server's slot, the local record and the
    // push must all carry the same one.
    const QString id = store.nextId("appointment");
    Reservation reservation;
    // A form whose status is not active takes no slot, so nothing is reserved and `reservation`
    // stays empty for the steps below.
    if (isActiveStatus(form.status)) {
        const auto service = serviceById(store, form.serviceId);
        SlotRequest slot{id,           store.currentBranchId, service->durationMinutes, form.serviceId,
                         form.staffId, form.startAt};
        reservation = co_await reserveSlot(store, std::move(slot));
        if (reservation.error) co_return reservation.error;
    }
    // The local add repeats every check: a synchronisation may have brought a clash meanwhile.
    if (auto refusal = addAppointment(store, id, form)) {
        if (reservation.reserved) co_await releaseQuietly(store, id);
        co_return refusal;
    }
    if (!store.cloudConnected()) co_return std::nullopt;
    const std::optional<QString> pushed = co_await store.cloudEngine().syncCriticalChange(criticalKey(id));
    if (!pushed) co_return std::nullopt;
    // Searches by id and not by a kept position, since the list may have changed during the push.
    // If the appointment has already gone there is nothing to announce, but the server's slot is
    // still released.
    const auto removed = std::erase_if(store.appointments, [&id](const auto &a) { return a->id == id; });
    if (removed > 0) store.notifyListeners(StoreChange::record(Collection::appointments, id));
    if (reservation.reserved) co_await releaseQuietly(store, id);
    co_return pushed;
}

QCoro::Task<std::optional<QString>> updateAppointmentScheduleSafely(AppStore &store,
                                                                    std::shared_ptr<Appointment> appointment,
                                                                    LocalDateTime startAt) {
    // `appointment` must not be null. The checks of the local function are made here as well, so
    // that a change refused locally never reaches the server.
    const AppStore::OperationGuard guard(&store);
    if (!AppStore::isListed(store.appointments, *appointment)) co_return AppStore::kRecordNoLongerListed;
    if (!mayEdit(store, *appointment)) co_return kAppointmentEditRefused;
    if (startAt == appointment->startAt) co_return std::nullopt;
    if (!appointmentrules::canReschedule(appointment->status))
        co_return QStringLiteral("Tamamlanmış, iptal veya gelmedi durumundaki randevunun tarihi değiştirilemez.");
    if (auto clash =
            appointmentConflict(store, appointment->staffId, startAt, appointment->durationMinutes, appointment->id))
        co_return clash;

    const SlotRequest before = slotOf(*appointment);
    const LocalDateTime now = LocalDateTime::now();
    // A past appointment moved into the future must hold its new slot too; one moved out of the
    // future gives its old slot back by moving the server's reservation.
    const bool guarded = isActiveStatus(appointment->status) && (startAt > now || before.startAt > now);
    SlotRequest target = before;
    target.startAt = startAt;
    // Takes only the start from the slot, so the same function serves for the move and for its
    // undoing. It captures nothing and gets the store and record as arguments.
    SlotChange apply = [](AppStore &s, Appointment &a, const SlotRequest &slot) {
        return updateAppointmentSchedule(s, a, slot.startAt);
    };
    co_return co_await moveGuarded(store, std::move(appointment), std::move(target), guarded, std::move(apply));
}

QCoro::Task<std::optional<QString>> updateAppointmentStaffSafely(AppStore &store,
                                                                 std::shared_ptr<Appointment> appointment,
                                                                 QString staffId) {
    const AppStore::OperationGuard guard(&store);
    if (!AppStore::isListed(store.appointments, *appointment)) co_return AppStore::kRecordNoLongerListed;
    if (!mayEdit(store, *appointment)) co_return kAppointmentEditRefused;
    if (staffId == appointment->staffId) co_return std::nullopt;
    if (auto refusal = checkStaffChange(store, *appointment, staffId)) co_return refusal;

    // A staff change leaves the start alone, so one test of the present appointment is enough,
    // unlike a move in time, where the old and the new start both count.
    const bool guarded = _appointmentNeedsBookingGuard(*appointment, LocalDateTime::now());
    SlotRequest target = slotOf(*appointment);
    target.staffId = staffId;
    SlotChange apply = [](AppStore &s, Appointment &a, const SlotRequest &slot) {
        return updateAppointmentStaff(s, a, slot.staffId);
    };
    co_return co_await moveGuarded(store, std::move(appointment), std::move(target), guarded, std::move(apply));
}

// Asks the server for what the status step requires and writes the status locally only when none
// of the requests was refused. Unlike an add or a move, it does not push the record itself.
QCoro::Task<std::optional<QString>> updateAppointmentStatusSafely(AppStore &store,
                                                                  std::shared_ptr<Appointment> appointment,
                                                                  AppointmentStatus status) {
    const AppStore::OperationGuard guard(&store);
    if (!AppStore::isListed(store.appointments, *appointment)) co_return AppStore::kRecordNoLongerListed;
    if (!mayEdit(store, *appointment)) co_return kAppointmentEditRefused;
    if (status == appointment->status) co_return std::nullopt;
    if (leavesCompleted(appointment->status, status) && !store.canChangeCompletedAppointments())
        co_return QStringLiteral("Tamamlanmış randevunun durumunu değiştirme yetkiniz yok.");

    // The step is worked out once, before any wait, from the old and new status, whether the start
    // is still ahead, and whether the id is that of an online booking.
    const appointmentrules::StatusStep step =
        appointmentrules::statusStep(appointment->status, status, appointment->startAt > LocalDateTime::now(),
                                     appointmentrules::isOnlineBookingId(appointment->id));
    // The slot must be won back before the appointment becomes active again, since another booking
    // may have taken it meanwhile.
    if (step.reactivates) {
        const Reservation reservation = co_await reserveSlot(store, slotOf(*appointment));
        if (reservation.error) co_return reservation.error;
    }
    if (step.deactivates) {
        const std::optional<QString> refusal = co_await askServer(store, true, appointment->id, {}, false);
        if (refusal) co_return refusal;
    }
    if (step.reportsOnline) {
        const std::optional<QString> refusal =
            co_await askServer(store, false, appointment->id, statusName(status), true);
        // The report is sent with alwaysGuarded set, so an online booking keeps its status while
        // the server cannot be reached, even with the switch off.
        if (refusal) co_return refusal;
    }
    // Repeated because a synchronisation during the waits may have removed the record;
    // updateAppointmentStatus would then do nothing and the caller would take it for success.
    if (!AppStore::isListed(store.appointments, *appointment)) co_return AppStore::kRecordNoLongerListed;
    updateAppointmentStatus(store, *appointment, status);
    co_return std::nullopt;
}
