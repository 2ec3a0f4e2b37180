/*
 * Turns the ids that other records carry into customers, services and staff members. Stored
 * records are found by a linear search and handed out as the store's own shared objects. Guest ids
 * take another path: their prefix is recognised, the name and phone packed into the id are
 * unescaped, and a fresh customer is built without touching the store. The throwing lookups are
 * thin layers over the ones that answer null, so both follow the same matching rules.
 */
#include "core/store/app_store_lookups.h"

#include <QStringDecoder>

#include "core/platform/app_error.h"
#include "core/records/business.h"
#include "core/records/customer.h"
#include "core/store/app_store.h"

namespace {

// The two prefixes part after "walk_in_", where one goes on with an underscore and the other with
// a letter. Neither is the start of the other, so an id can match only one of them.
const QString kWalkInPrefix = QStringLiteral("__vorla_walk_in__");
const QString kAppointmentGuestPrefix = QStringLiteral("__vorla_walk_in_appointment__");
const QString kSeparator = QStringLiteral("::");

// Matches the bare prefix or the prefix followed by "::". A prefix that runs straight on into
// other characters is an ordinary id.
bool isPrefixId(const QString &id, const QString &prefix) {
    const QString trimmed = id.trimmed();
    return trimmed == prefix || trimmed.startsWith(prefix + kSeparator);
}

// The value of one hex digit in either case, or -1, which the caller must test before calculating
// with it.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Percent-escapes as UTF-8 ("+" stays a "+"); none for a malformed escape or bytes that are not UTF-8.
std::optional<QString> decodeComponent(const QString &part) {
    const QByteArray in = part.toUtf8();
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            out.append(in[i]);
            continue;
        }
        // Both digits must still be there: "%4" is refused, while "%41" gives 4 * 16 + 1 = 65, the
        // letter A.
        if (i + 2 >= in.size()) return std::nullopt;
        const int high = hexDigit(in[i + 1]);
        const int low = hexDigit(in[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        // Bytes are collected first and decoded together at the end, because one character may
        // span several escapes: "%C3%A7" is the single letter ç.
        out.append(static_cast<char>(high * 16 + low));
        i += 2;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder's result is lazy; turning it into a QString is what runs the decoding. The error
    // flag can therefore be asked only after this line.
    QString text = decoder.decode(out);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

// The guest is not put into the store, and each call builds a new one, so changes made to it are
// not seen by the next lookup of the same id.
std::shared_ptr<Customer> transientGuest(const QString &id, const QStringList &identity, const char *fallbackName,
                                         const char *source) {
    auto guest = std::make_shared<Customer>();
    const LocalDateTime now = LocalDateTime::now();
    guest->id = id;
    guest->businessId = AppStore::kBusinessId;
    guest->group = CustomerGroup::standard;
    guest->name = identity.value(0).isEmpty() ? QString::fromUtf8(fallbackName) : identity.value(0);
    guest->phone = identity.value(1);
    guest->source = QString::fromUtf8(source);
    guest->createdAt = now;
    guest->updatedAt = now;
    return guest;
}

// Compares ids exactly, without trimming, and answers the first match. The pointer is the store's
// own, so a change made through it changes the stored record.
template <class T>
std::shared_ptr<T> findById(const RecordList<T> &list, const QString &id) {
    for (const auto &record : list)
        if (record->id == id) return record;
    return nullptr;
}

}  // namespace

bool isAnonymousWalkInCustomerId(const QString &id) { return isPrefixId(id, kWalkInPrefix); }

bool isAnonymousAppointmentCustomerId(const QString &id) { return isPrefixId(id, kAppointmentGuestPrefix); }

bool isAnonymousCustomerId(const QString &id) {
    return id.trimmed().isEmpty() || isAnonymousWalkInCustomerId(id) || isAnonymousAppointmentCustomerId(id);
}

// The layout is prefix::name::phone, with name and phone percent-escaped. After the prefix,
// "::A%20B::12" gives "A B" and "12"; parts after the third are ignored.
QStringList _anonymousIdentity(const QString &id, const QString &prefix) {
    const QStringList none{QString(), QString()};
    if (!id.startsWith(prefix + kSeparator)) return none;
    const QStringList parts = id.split(kSeparator);
    if (parts.size() < 3) return none;
    const auto name = decodeComponent(parts[1]);
    const auto phone = decodeComponent(parts[2]);
    // All or nothing: if either part cannot be decoded, the other is dropped too.
    if (!name || !phone) return none;
    return {name->trimmed(), phone->trimmed()};
}

std::shared_ptr<Customer> customerByIdOrNull(const StoreFace &store, const QString &id) {
    // Has to come before the general test below, which is true for appointment guests as well and
    // would give them the walk-in name and source.
    if (isAnonymousAppointmentCustomerId(id))
        return transientGuest(id, _anonymousIdentity(id, kAppointmentGuestPrefix), "Misafir / Hızlı randevu",
                              "Hızlı randevu");
    if (isAnonymousCustomerId(id)) {
        // A blank id is replaced by the bare walk-in prefix, so the guest's own id is recognised
        // as a walk-in when it is looked up again.
        const QString guestId = id.trimmed().isEmpty() ? kWalkInPrefix : id;
        return transientGuest(guestId, _anonymousIdentity(id, kWalkInPrefix), "Misafir / Hızlı satış", "Hızlı adisyon");
    }
    return findById(store.customers, id);
}

std::shared_ptr<Customer> customerById(const StoreFace &store, const QString &id) {
    if (auto customer = customerByIdOrNull(store, id)) return customer;
    throw AppError(QStringLiteral("Müşteri bulunamadı."));
}

std::shared_ptr<ServiceItem> serviceByIdOrNull(const StoreFace &store, const QString &id) {
    return findById(store.services, id);
}

std::shared_ptr<ServiceItem> serviceById(const StoreFace &store, const QString &id) {
    if (auto service = serviceByIdOrNull(store, id)) return service;
    throw AppError(QStringLiteral("Hizmet bulunamadı."));
}

std::shared_ptr<StaffMember> staffByIdOrNull(const StoreFace &store, const QString &id) {
    return findById(store.staff, id);
}

QString staffNameOr(const StoreFace &store, const QString &id, const QString &fallback) {
    // A blank id skips the search. A member who is found but has an empty name still answers that
    // empty name, not the fallback.
    const auto member = id.trimmed().isEmpty() ? nullptr : staffByIdOrNull(store, id);
    return member ? member->name : fallback;
}

std::shared_ptr<StaffMember> staffById(const StoreFace &store, const QString &id) {
    if (auto member = staffByIdOrNull(store, id)) return member;
    throw AppError(QStringLiteral("Personel bulunamadı."));
}
