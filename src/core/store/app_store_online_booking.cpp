/*
 * Talks to the cloud service about the online booking settings and turns booking requests fetched
 * from it into appointments. The settings calls are coroutines that check connection and right
 * before their cloud call, then hand a failure back as a text or as a thrown CloudStateError. The
 * import is synchronous: it parses JSON rows, follows the status of requests the store already
 * holds and builds appointments, with customers where needed, for new ones. Its helpers write into
 * the store directly and collect what they touched in one StoreChange, which
 * importOnlineBookingRows announces at the end.
 */
#include "core/store/app_store_online_booking.h"

#include <QDebug>
#include <QHash>
#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/cloud/cloud_sync_service.h"
#include "core/cloud/supabase_client.h"
#include "core/platform/app_error.h"
#include "core/records/appointment.h"
#include "core/records/business.h"
#include "core/records/customer.h"
#include "core/rules/appointment_schedule.h"
#include "core/store/app_store.h"
#include "core/store/app_store_appointments.h"
#include "core/store/app_store_tickets.h"

namespace {
const QString kNoRight = QStringLiteral("Online randevu ayarlarını yönetme yetkiniz yok.");
}

// Ends without an exception when the refresh fails: the failure is carried out of the handler as a
// pointer and at most written to the debug log. A failure that endedByClose recognises is not
// logged either.
QCoro::Task<> AppStore::_refreshBookingGuardQuietly() {
    if (!cloudConnected()) co_return;
    // Being a local of the coroutine, the guard lives in its frame and so stays held across the
    // suspension below until the coroutine ends.
    const OperationGuard guard(this);
    std::exception_ptr failure;
    try {
        co_await cloudSyncService_->refreshBookingGuardStatus();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && !endedByClose(failure))
        qDebug().noquote() << QStringLiteral("Online randevu durum kontrolü atlandı: ") + describeException(failure);
}

// Both refusals are thrown, so the caller meets them when it awaits the task. What
// fetchBookingConfig throws passes through unchanged, and its text is returned without being
// parsed.
QCoro::Task<std::string> fetchOnlineBookingConfig(AppStore &store) {
    if (!store.cloudConnected())
        throw CloudStateError(QStringLiteral("Online randevu ayarları için bulut bağlantısı gereklidir."));
    if (!store.canViewOnlineBookingSettings()) throw CloudStateError(kNoRight);
    const AppStore::OperationGuard guard(&store);
    co_return co_await store.cloudSyncService().fetchBookingConfig();
}

// The four texts are taken by value so that they live in the coroutine's frame; references to a
// caller's temporaries could dangle after a suspension. The store is held by reference and must
// outlive the task. An empty result means the save went through.
QCoro::Task<std::optional<QString>> saveOnlineBookingConfig(AppStore &store, std::string hours, std::string profile,
                                                            std::string serviceRules, std::string staffRules) {
    if (!store.cloudConnected()) co_return QStringLiteral("Online randevu ayarları için internet bağlantısı gerekir.");
    if (!store.canManageOnlineBookingSettings()) co_return kNoRight;
    const AppStore::OperationGuard guard(&store);
    std::exception_ptr failure;
    try {
        // The texts are moved away here, so nothing after this call may read them again.
        co_await store.cloudSyncService().saveBookingConfig(std::move(hours), std::move(profile),
                                                            std::move(serviceRules), std::move(staffRules));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) co_return friendlyCloudError(failure);
    co_return std::nullopt;
}

// Returns a non-empty address or throws. Bytes and mime type are taken by value, so they stay
// valid while the upload is suspended.
QCoro::Task<QString> uploadOnlineBookingLogo(AppStore &store, QByteArray bytes, QString mimeType) {
    if (!store.cloudConnected())
        throw CloudStateError(QStringLiteral("Logo yüklemek için internet bağlantısı gerekir."));
    if (!store.canViewOnlineBookingSettings()) throw CloudStateError(kNoRight);
    const AppStore::OperationGuard guard(&store);
    QString url;
    std::exception_ptr failure;
    try {
        const QString base64 = QString::fromLatin1(bytes.toBase64());
        const std::string answer = co_await store.cloudSyncService().uploadBookingLogo(base64, mimeType);
        // With exceptions switched off, malformed JSON gives a discarded value, for which
        // is_object() is false. It therefore ends at the same empty-address check as an answer
        // without a "url" text.
        const auto object = nlohmann::json::parse(answer, nullptr, false);
        if (object.is_object() && object.contains("url") && object["url"].is_string())
            url = QString::fromStdString(object["url"].get<std::string>());
        // Thrown inside the try on purpose of one path: it is caught just below and leaves through
        // friendlyCloudError like a failed upload.
        if (url.isEmpty()) throw CloudStateError(QStringLiteral("Logo bağlantısı oluşturulamadı."));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) throw CloudStateError(friendlyCloudError(failure));
    co_return url;
}

// Gives a text when the switch was not made and nothing when it was. Switching on runs in a fixed
// order: synchronise, check for a conflict, collect the future appointments, send them. Switching
// off needs none of these steps.
QCoro::Task<std::optional<QString>> setOnlineBookingEnabled(AppStore &store, bool enabled) {
    if (!store.cloudConnected())
        co_return QStringLiteral("Online randevu durumunu değiştirmek için internet bağlantısı gerekir.");
    if (!store.canViewOnlineBookingSettings()) co_return kNoRight;
    const AppStore::OperationGuard guard(&store);
    // Kept apart from failure: a refusal is a finished text, while a failure still has to be
    // translated by friendlyCloudError.
    std::optional<QString> refusal;
    std::exception_ptr failure;
    try {
        CloudSyncService &cloud = store.cloudSyncService();
        if (enabled) {
            // Must come before the walk over the appointments, so that the list sent is the one
            // the store holds after synchronising. If it throws, the switch is not reached.
            co_await store.syncCloud();
            // The phase is read only after the sync, because the sync itself may have found the
            // conflict. In that case neither the list nor the switch is sent.
            if (store.cloudPhase == CloudSyncPhase::conflict) {
                refusal = QStringLiteral("Bulut senkronizasyon çakışmasını çözmeden online randevu açılamaz.");
            } else {
                // One reading of the clock serves the whole walk, so all appointments are measured
                // against the same moment.
                const LocalDateTime now = LocalDateTime::now();
                // The array is put together by hand from ready entry texts. Two entries a and b
                // give "[a,b]", and no match gives "[]", which is still a valid array.
                std::string entries = "[";
                for (const auto &appointment : store.appointments) {
                    // The comparison is strict: an appointment that starts exactly now, or is
                    // already under way, is left out.
                    if (!(appointment->startAt > now) || !appointmentrules::isActiveStatus(appointment->status))
                        continue;
                    // A size of 1 means only the opening bracket is there, so the comma goes in
                    // from the second entry on.
                    if (entries.size() > 1) entries += ',';
                    entries += CloudSyncService::bookingBootstrapEntry(
                        appointment->id, appointment->serviceId, appointment->staffId, appointment->branchId,
                        appointment->startAt, appointment->durationMinutes);
                }
                entries += ']';
                co_await cloud.enableBookingWithBootstrap(std::move(entries));
            }
        } else {
            co_await cloud.disableBooking();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // A failure and a refusal both return before the notification, so the views are told only of a
    // switch that was made.
    if (failure) co_return friendlyCloudError(failure);
    if (refusal) co_return refusal;
    // The switch is no record: the views learn of it, nothing is saved or synchronised.
    store.notifyViews(StoreChange::ofSettings());
    co_return std::nullopt;
}

namespace {

using ojson = nlohmann::json;

// A value's text, trimmed; none for a missing or null value.
std::optional<QString> textField(const ojson &row, const char *key, bool trim = true) {
    const auto it = row.find(key);
    if (it == row.end() || it->is_null()) return std::nullopt;
    // Values that are not strings are written as JSON text, so a number 45 and a string "45" both
    // read as "45". That lets duration_minutes arrive in either form.
    const QString text =
        it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString::fromStdString(it->dump());
    return trim ? text.trimmed() : text;
}

// Matches the exact lower-case words. Any other text gives none, which leaves an existing
// appointment alone but does not stop a new request, which then starts as pending.
std::optional<AppointmentStatus> requestStatus(const QString &text) {
    if (text == QLatin1String("pending")) return AppointmentStatus::pending;
    if (text == QLatin1String("confirmed")) return AppointmentStatus::confirmed;
    if (text == QLatin1String("cancelled")) return AppointmentStatus::cancelled;
    return std::nullopt;
}

// The last ten digits: "+90 532 …" and "0532…" meet.
QString phoneKey(const QString &phone) {
    // Only ASCII digits count. "+90 532 000 00 00" gives 905320000000, twelve digits, and "0532
    // 000 00 00" gives 05320000000, eleven; both are cut to 5320000000. Numbers of ten digits or
    // fewer stay whole, and a text without digits gives an empty key.
    QString digits;
    for (QChar c : phone)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits.append(c);
    return digits.size() > 10 ? digits.right(10) : digits;
}

// Looks by id, then phone, then email, and answers null when none fits. The caller must pass the
// phone already reduced by phoneKey and the email trimmed and in lower case, since only the stored
// side is normalised here.
std::shared_ptr<Customer> matchingCustomer(const StoreFace &store, const QString &id, const QString &branchId,
                                           const QString &phone, const QString &email) {
    // An id another device already gave keeps its customer, whatever branch it lies in now: a second
    // record under the same id would split the customer on every device.
    for (const auto &customer : store.customers)
        if (customer->id == id) return customer;
    std::shared_ptr<Customer> byEmail;
    for (const auto &customer : store.customers) {
        // Unlike the id, phone and email count only within the request's branch.
        if (customer->branchId != branchId) continue;
        // A phone match returns at once and so wins over an email match met earlier in the walk.
        // The empty check keeps a request without a phone from matching customers without one.
        if (!phone.isEmpty() && phoneKey(customer->phone) == phone) return customer;
        // Only remembered, not returned, because a later customer may still match by phone. The
        // first email match is kept.
        if (!byEmail && !email.isEmpty() && customer->email.trimmed().toLower() == email) byEmail = customer;
    }
    return byEmail;
}

// A linear walk that answers the first record with the id, or null; callers must test the result.
template <class T>
std::shared_ptr<T> withId(const RecordList<T> &list, const QString &id) {
    for (const auto &record : list)
        if (record->id == id) return record;
    return nullptr;
}

// A request already in the store follows its status; a request taken back or unchanged changes nothing.
bool followRequestStatus(Appointment &existing, const ojson &row, std::optional<AppointmentStatus> status) {
    if (!status || *status == existing.status) return false;
    existing.status = *status;
    // The server's time of the change is preferred, and the clock is used when updated_at gives no
    // time. Status and updatedAt are the only fields taken over; a different start or note in the
    // row is not.
    const std::optional<LocalDateTime> changedAt =
        LocalDateTime::parse(textField(row, "updated_at").value_or(QString()));
    existing.updatedAt = changedAt ? *changedAt : LocalDateTime::now();
    return true;
}

// The branch a request names (the main one when it names none), if it is an active one.
std::optional<QString> requestBranch(const StoreFace &store, const ojson &row) {
    QString branchId = textField(row, "branch_record_id").value_or(QString());
    if (branchId.isEmpty()) branchId = QStringLiteral("branch-main");
    // The main branch is accepted without a lookup; any other id must belong to an active branch
    // of the store.
    if (branchId != QLatin1String("branch-main")) {
        const bool usable = std::any_of(store.branches.begin(), store.branches.end(),
                                        [&](const auto &branch) { return branch->id == branchId && branch->isActive; });
        if (!usable) {
            qDebug().noquote() << QStringLiteral("Online randevu içeri alınamadı: mağaza bulunamadı: ") + branchId;
            return std::nullopt;
        }
    }
    return branchId;
}

// The customer a request is for, one of the store's or a new one added from the request's fields.
std::shared_ptr<Customer> requestCustomer(AppStore &store, const ojson &row, const QString &customerId,
                                          const QString &branchId, const LocalDateTime &now, StoreChange &change) {
    // In lower case for the comparison only; a new customer gets the address below as the request
    // spells it.
    const QString email = textField(row, "email").value_or(QString()).toLower();
    std::shared_ptr<Customer> customer = matchingCustomer(
        store, customerId, branchId, phoneKey(textField(row, "phone_e164", false).value_or(QString())), email);
    // A matched customer is returned untouched: the request's name, phone, email and consent are
    // not copied onto the record.
    if (customer) return customer;
    customer = std::make_shared<Customer>();
    // The request's own id is kept, so a later request with the same customer id finds this record
    // in the first walk of matchingCustomer.
    customer->id = customerId;
    customer->name = textField(row, "customer_name").value_or(QStringLiteral("Online müşteri"));
    customer->phone = textField(row, "phone_e164").value_or(QString());
    customer->source = QStringLiteral("Online randevu");
    customer->branchId = branchId;
    customer->email = textField(row, "email").value_or(QString());
    const auto consent = row.find("marketing_consent");
    // Only a JSON true counts as consent. A missing field, null, 1 or the text "true" leaves it
    // off.
    customer->marketingConsent = consent != row.end() && consent->is_boolean() && consent->get<bool>();
    customer->createdAt = now;
    customer->updatedAt = now;
    store.customers.push_back(customer);
    // Noted for the batch but not announced here; importOnlineBookingRows does that once for all
    // rows.
    change.merge(StoreChange::record(Collection::customers, customerId));
    return customer;
}

// A new request becomes an appointment when its branch, service, staff member and time are usable here.
bool importNewRequest(AppStore &store, const ojson &row, const QString &appointmentId, StoreChange &change) {
    // Every check that can refuse the row comes before requestCustomer, the first step that may
    // write. A refused row therefore leaves no customer behind, and a false result means the store
    // is unchanged.
    const std::optional<QString> branch = requestBranch(store, row);
    if (!branch) return false;
    const QString &branchId = *branch;
    const QString serviceId = textField(row, "service_record_id", false).value_or(QString());
    const QString staffId = textField(row, "staff_record_id", false).value_or(QString());
    const std::shared_ptr<ServiceItem> service = withId(store.services, serviceId);
    const std::shared_ptr<StaffMember> member = withId(store.staff, staffId);
    // The null tests must stay in front, as the later terms dereference member. The staff member
    // must be active, work in the branch and offer the service.
    if (!service || !member || !member->isActive || !member->branchIds.contains(branchId) ||
        !member->serviceIds.contains(serviceId)) {
        qDebug().noquote() << QStringLiteral("Online randevu içeri alınamadı: hizmet/personel bulunamadı.");
        return false;
    }
    const std::optional<LocalDateTime> start = LocalDateTime::parse(textField(row, "starts_at").value_or(QString()));
    if (!start) return false;
    // A duration that is missing or not a whole number falls back to the service's: "45" is taken
    // as 45, while "45.5" fails to convert.
    bool durationRead = false;
    int duration = textField(row, "duration_minutes").value_or(QString()).toInt(&durationRead);
    if (!durationRead) duration = service->durationMinutes;
    // Accepted rows are appended to the store at once, so at this point it already holds those
    // from earlier in the same batch.
    if (appointmentConflict(store, staffId, *start, duration)) {
        qDebug().noquote() << QStringLiteral("Online randevu yerel çakışma nedeniyle atlandı: ") + appointmentId;
        return false;
    }
    const QString customerId = textField(row, "customer_record_id").value_or(QString());
    if (customerId.isEmpty()) return false;

    const LocalDateTime now = LocalDateTime::now();
    const std::shared_ptr<Customer> customer = requestCustomer(store, row, customerId, branchId, now, change);
    // Needs the resolved customer, so it follows requestCustomer. The price comes from the store's
    // own calculation, not from the row.
    const PriceResult price = calculatePrice(store, *customer, *service);
    auto appointment = std::make_shared<Appointment>();
    appointment->id = appointmentId;
    // Taken from the record, not from the row: a customer matched by phone or email can have
    // another id than the request names.
    appointment->customerId = customer->id;
    appointment->serviceId = serviceId;
    appointment->staffId = staffId;
    appointment->startAt = *start;
    appointment->durationMinutes = duration;
    appointment->price = price.price;
    appointment->priceSource = price.label;
    appointment->branchId = branchId;
    // Anything but "confirmed", a missing status included, starts as pending. Cancelled requests
    // do not get this far, as the import loop drops them first.
    appointment->status = textField(row, "status", false) == QLatin1String("confirmed") ? AppointmentStatus::confirmed
                                                                                        : AppointmentStatus::pending;
    appointment->notes = textField(row, "customer_note").value_or(QString());
    appointment->createdByName = QStringLiteral("Online randevu");
    appointment->createdAt = now;
    appointment->updatedAt = now;
    store.appointments.push_back(appointment);
    change.merge(StoreChange::record(Collection::appointments, appointmentId));
    return true;
}

}  // namespace

// Safe to call again with the same rows: a known id only follows its status, and an equal status
// counts as no change.
int importOnlineBookingRows(AppStore &store, const std::vector<std::string> &rows) {
    int count = 0;
    StoreChange change = StoreChange::of({});
    // Every poll reads the day's requests again: each is found among the appointments by an index made once,
    // not by a walk of them all (the first of an id, as a walk finds it).
    QHash<QString, std::shared_ptr<Appointment>> appointmentsById;
    if (!rows.empty()) {
        appointmentsById.reserve(qsizetype(store.appointments.size()));
        for (const auto &appointment : store.appointments)
            if (!appointmentsById.contains(appointment->id)) appointmentsById.insert(appointment->id, appointment);
    }
    for (const std::string &text : rows) {
        // A text that is not valid JSON gives a discarded value instead of an exception, so one
        // bad row is skipped and the rest still go in.
        const ojson row = ojson::parse(text, nullptr, false);
        if (!row.is_object()) continue;
        const QString appointmentId = textField(row, "appointment_record_id").value_or(QString());
        if (appointmentId.isEmpty()) continue;
        const std::optional<AppointmentStatus> status =
            requestStatus(textField(row, "status", false).value_or(QString()));
        // For an unknown id, value() answers a null pointer, which sends the row on to the import
        // of new requests.
        if (const std::shared_ptr<Appointment> existing = appointmentsById.value(appointmentId)) {
            if (followRequestStatus(*existing, row, status)) {
                change.merge(StoreChange::record(Collection::appointments, appointmentId));
                ++count;
            }
            continue;
        }
        // A request cancelled before it was ever taken in gets no appointment.
        if (status == AppointmentStatus::cancelled) continue;
        if (importNewRequest(store, row, appointmentId, change)) {
            ++count;
            // The new appointment is the last element because importNewRequest appends it.
            // Indexing it makes a second row with the same id in this batch follow its status
            // instead of adding a duplicate.
            if (!appointmentsById.contains(appointmentId))
                appointmentsById.insert(appointmentId, store.appointments.back());
        }
    }
    // The sort waits until the loop is over, since the loop relies on back() being the newest
    // entry. Being stable, it keeps the order of equal start times. A new customer comes only with
    // a new appointment, so a count of 0 means there is nothing to announce.
    if (count > 0) {
        std::stable_sort(store.appointments.begin(), store.appointments.end(),
                         [](const auto &a, const auto &b) { return a->startAt < b->startAt; });
        store.notifyListeners(change);
    }
    return count;
}
