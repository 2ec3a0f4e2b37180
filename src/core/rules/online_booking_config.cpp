/*
 * Translates online booking settings between a JSON answer and OnlineBookingValues, and prepares
 * them for saving. load fills the values, replacing missing or unusable fields with defaults, and
 * the payload functions turn the same values back into JSON text for the profile, hours, service
 * rules and staff rules. Per-service and per-staff settings are held in maps keyed by record id,
 * and opening hours by weekday 1 to 7. saveRefusal checks the values against the current services
 * and staff, while the remaining helpers build slugs and links and check logo files.
 */
#include "core/rules/online_booking_config.h"

#include <QRegularExpression>
#include <QStringList>
#include <cmath>
#include <nlohmann/json.hpp>

#include "core/records/business.h"
#include "core/rules/text_folding.h"

namespace {

using json = nlohmann::ordered_json;

// A missing key, null or value of another type becomes an empty object, so lookups on the result
// simply find nothing and take their defaults.
json mapOf(const json &object, const char *key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_object() ? *it : json::object();
}

// Elements that are not objects are dropped, so the loops in load can look up keys in each one
// without checking its type.
std::vector<json> listOf(const json &object, const char *key) {
    std::vector<json> out;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_array()) return out;
    for (const json &element : *it)
        if (element.is_object()) out.push_back(element);
    return out;
}

// A string as it is, another value in its JSON form, the empty text when missing or null.
QString textForm(const json &object, const char *key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return {};
    if (it->is_string()) return QString::fromStdString(it->get<std::string>());
    return QString::fromStdString(it->dump());
}

// An integer as it is, another number cut toward zero, a text parsed; the fallback otherwise.
long long intOf(const json &object, const char *key, long long fallback) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return fallback;
    if (it->is_number_integer()) return it->get<long long>();
    if (it->is_number_float()) {
        const double value = it->get<double>();
        return std::isfinite(value) ? static_cast<long long>(std::trunc(value)) : fallback;
    }
    // Text must be a whole number after trimming: " 45 " gives 45, while "45.5" gives the
    // fallback. A boolean is dumped as "true" or "false", fails to parse and also gives the
    // fallback.
    bool ok = false;
    const long long parsed =
        (it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString::fromStdString(it->dump()))
            .trimmed()
            .toLongLong(&ok);
    return ok ? parsed : fallback;
}

// Matches only a real JSON boolean; a missing key, null or the string "true" matches neither
// value. Callers choose the default through this: testing for true makes absence mean off, and
// negating a test for false makes absence mean on.
bool isBoolean(const json &object, const char *key, bool value) {
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>() == value;
}

}  // namespace

// Gives all seven days an entry, closed but with 09:00 to 19:00 filled in. load resets the week to
// the same values.
OnlineBookingValues::OnlineBookingValues() {
    for (int day = 1; day <= 7; ++day) {
        dayOpen[day] = false;
        opensAt[day] = {9, 0};
        closesAt[day] = {19, 0};
    }
}

namespace onlinebooking {

// Parts after the minutes are ignored, so "08:30:00" gives 8:30. A part that is not a number takes
// its own default, so "x:15" gives 9:15, and numbers out of range are clamped, so "25:75" gives
// 23:59. Text without a colon gives 9:00.
BookingTimeOfDay parseTime(const QString &text) {
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() < 2) return {9, 0};
    bool hourOk = false;
    bool minuteOk = false;
    int hour = parts[0].trimmed().toInt(&hourOk);
    int minute = parts[1].trimmed().toInt(&minuteOk);
    if (!hourOk) hour = 9;
    if (!minuteOk) minute = 0;
    return {std::clamp(hour, 0, 23), std::clamp(minute, 0, 59)};
}

// Both parts are padded to two digits, so 9 and 5 give "09:05", a form that parseTime reads back.
QString timeValue(const BookingTimeOfDay &time) {
    return QStringLiteral("%1:%2").arg(time.hour, 2, 10, QLatin1Char('0')).arg(time.minute, 2, 10, QLatin1Char('0'));
}

// Overwrites the single fields and the whole week, but only adds to or updates the service and
// staff maps: an id that the answer does not name keeps the entry it already had.
void load(OnlineBookingValues &values, const std::string &answer,
          const std::vector<std::shared_ptr<BusinessBranch>> &branches) {
    // With exceptions turned off, malformed text yields a discarded value, which is not an object.
    // It is then handled like an empty answer, and every field read below gets its default.
    json parsed = json::parse(answer, nullptr, false);
    if (!parsed.is_object()) parsed = json::object();
    const json profile = mapOf(parsed, "profile");
    const json business = mapOf(parsed, "business");
    values.enabled = isBoolean(profile, "enabled", true);
    values.publicUrl = textForm(parsed, "publicUrl");
    values.publicLogoUrl = textForm(profile, "public_logo_url");
    const QString branchId = textForm(profile, "branch_record_id").trimmed();
    const bool activeBranch =
        std::any_of(branches.begin(), branches.end(), [&](const auto &b) { return b->id == branchId && b->isActive; });
    // A branch that is unknown or no longer active is replaced by the fixed main branch id, which
    // is not itself looked up in the list.
    values.branchRecordId = activeBranch ? branchId : QStringLiteral("branch-main");
    values.slug = textForm(profile, "slug");
    values.description = textForm(profile, "public_description");
    values.phone = textForm(business, "contact_phone");
    values.address = textForm(profile, "public_address");
    values.shortcutName = textForm(profile, "shortcut_name");
    // Only the exact text "auto" turns on automatic approval; anything else, including a missing
    // value, means manual.
    values.approvalMode =
        textForm(profile, "approval_mode") == QLatin1String("auto") ? QStringLiteral("auto") : QStringLiteral("manual");
    // textForm returns empty text for a missing key, for null and for an empty string alike. The
    // separate lookup gives "show" to the first two only and keeps an empty string as it came.
    const auto visibility = profile.find("default_price_visibility");
    values.defaultPriceVisibility = visibility == profile.end() || visibility->is_null()
                                        ? QStringLiteral("show")
                                        : textForm(profile, "default_price_visibility");
    values.slotIntervalMinutes = intOf(profile, "slot_interval_minutes", 30);
    values.minLeadMinutes = intOf(profile, "min_lead_minutes", 60);
    values.maxAdvanceDays = intOf(profile, "max_advance_days", 60);
    values.customerCancelLeadMinutes = intOf(profile, "customer_cancel_lead_minutes", 120);
    // These three settings are on unless the answer holds an explicit false; the three after them
    // are off unless it holds an explicit true.
    values.allowAnyStaff = !isBoolean(profile, "allow_any_staff", false);
    values.showHours = !isBoolean(profile, "show_hours", false);
    values.shortcutEnabled = !isBoolean(profile, "shortcut_enabled", false);
    values.allowCustomerCancel = isBoolean(profile, "allow_customer_cancel", true);
    values.showPhone = isBoolean(profile, "show_phone", true);
    values.showAddress = isBoolean(profile, "show_address", true);

    // The answer's hours list only opens days, so each day is closed first; otherwise a day
    // missing from it would stay open from earlier values.
    for (int day = 1; day <= 7; ++day) {
        values.dayOpen[day] = false;
        values.opensAt[day] = {9, 0};
        values.closesAt[day] = {19, 0};
    }
    for (const json &hour : listOf(parsed, "hours")) {
        // A missing weekday reads as 0 and is skipped by the range check. If a weekday occurs
        // twice, the later entry wins.
        const long long day = intOf(hour, "weekday", 0);
        if (day < 1 || day > 7) continue;
        values.dayOpen[int(day)] = true;
        values.opensAt[int(day)] = parseTime(textForm(hour, "opens_at"));
        values.closesAt[int(day)] = parseTime(textForm(hour, "closes_at"));
    }
    for (const json &rule : listOf(parsed, "serviceRules")) {
        const QString id = textForm(rule, "service_record_id");
        if (id.isEmpty()) continue;
        values.serviceOnline[id] = isBoolean(rule, "online_enabled", true);
        const auto price = rule.find("price_visibility");
        // "inherit" stands for a rule with no price setting of its own, and serviceRulesPayload
        // sends the same word for services without an entry.
        values.servicePriceVisibility[id] =
            price == rule.end() || price->is_null() ? QStringLiteral("inherit") : textForm(rule, "price_visibility");
        values.serviceBufferBefore[id] = intOf(rule, "buffer_before_minutes", 0);
        values.serviceBufferAfter[id] = intOf(rule, "buffer_after_minutes", 0);
    }
    for (const json &rule : listOf(parsed, "staffRules")) {
        const QString id = textForm(rule, "staff_record_id");
        if (!id.isEmpty()) values.staffOnline[id] = isBoolean(rule, "online_enabled", true);
    }
}

// The phone is read by load from the business object as contact_phone but written here as
// business_phone. The enabled flag and the public URL are not part of this payload. Text is
// converted to UTF-8, which dump requires.
std::string profilePayload(const OnlineBookingValues &v) {
    json p = json::object();
    p["slug"] = v.slug.toStdString();
    p["branch_record_id"] = v.branchRecordId.toStdString();
    p["approval_mode"] = v.approvalMode.toStdString();
    p["slot_interval_minutes"] = v.slotIntervalMinutes;
    p["min_lead_minutes"] = v.minLeadMinutes;
    p["max_advance_days"] = v.maxAdvanceDays;
    p["allow_any_staff"] = v.allowAnyStaff;
    p["allow_customer_cancel"] = v.allowCustomerCancel;
    p["customer_cancel_lead_minutes"] = v.customerCancelLeadMinutes;
    p["default_price_visibility"] = v.defaultPriceVisibility.toStdString();
    p["public_description"] = v.description.toStdString();
    p["public_logo_url"] = v.publicLogoUrl.toStdString();
    p["business_phone"] = v.phone.toStdString();
    p["public_address"] = v.address.toStdString();
    p["show_phone"] = v.showPhone;
    p["show_address"] = v.showAddress;
    p["show_hours"] = v.showHours;
    p["shortcut_enabled"] = v.shortcutEnabled;
    p["shortcut_name"] = v.shortcutName.toStdString();
    return p.dump();
}

std::string hoursPayload(const OnlineBookingValues &v) {
    json hours = json::array();
    for (int day = 1; day <= 7; ++day) {
        // Closed days are left out rather than marked, which matches load, where a day without an
        // entry is closed.
        if (!v.dayOpen.value(day)) continue;
        json h = json::object();
        h["weekday"] = day;
        h["opens_at"] = timeValue(v.opensAt.value(day)).toStdString();
        h["closes_at"] = timeValue(v.closesAt.value(day, {19, 0})).toStdString();
        h["sort_order"] = 0;
        hours.push_back(std::move(h));
    }
    return hours.dump();
}

// Walks the given services rather than the maps, so every active service gets a rule, and map
// entries for inactive or unlisted ones are not sent. A service without an entry goes out as
// offline, with inherited price visibility and no buffers.
std::string serviceRulesPayload(const OnlineBookingValues &v,
                                const std::vector<std::shared_ptr<ServiceItem>> &services) {
    json rules = json::array();
    for (const auto &service : services) {
        if (!service->isActive) continue;
        json r = json::object();
        r["service_record_id"] = service->id.toStdString();
        r["online_enabled"] = v.serviceOnline.value(service->id, false);
        r["public_name"] = nullptr;
        r["price_visibility"] = v.servicePriceVisibility.value(service->id, QStringLiteral("inherit")).toStdString();
        r["buffer_before_minutes"] = v.serviceBufferBefore.value(service->id, 0);
        r["buffer_after_minutes"] = v.serviceBufferAfter.value(service->id, 0);
        rules.push_back(std::move(r));
    }
    return rules.dump();
}

std::string staffRulesPayload(const OnlineBookingValues &v, const std::vector<std::shared_ptr<StaffMember>> &staff) {
    json rules = json::array();
    for (std::size_t i = 0; i < staff.size(); ++i) {
        const auto &member = staff[i];
        if (!member->isActive) continue;
        json r = json::object();
        r["staff_record_id"] = member->id.toStdString();
        r["online_enabled"] = v.staffOnline.value(member->id, false);
        r["public_name"] = nullptr;
        // The position is counted in the full list, inactive members included, so numbers can have
        // gaps: with the second of three members inactive, the others get 0 and 2.
        r["sort_order"] = static_cast<long long>(i);
        r["schedule_mode"] = "inherit";
        rules.push_back(std::move(r));
    }
    return rules.dump();
}

// Counts against the branch chosen in the values, so changing that branch can change the result
// even when no staff member was edited.
int eligibleOnlineStaffCount(const OnlineBookingValues &v, const std::vector<std::shared_ptr<StaffMember>> &staff,
                             const QString &serviceId) {
    int count = 0;
    for (const auto &member : staff)
        if (member->isActive && member->branchIds.contains(v.branchRecordId) &&
            v.staffOnline.value(member->id, false) && member->serviceIds.contains(serviceId))
            ++count;
    return count;
}

// Returns the first reason not to save, the phone check coming before the staff check; no value
// means that neither applies.
std::optional<QString> saveRefusal(const OnlineBookingValues &v,
                                   const std::vector<std::shared_ptr<ServiceItem>> &services,
                                   const std::vector<std::shared_ptr<StaffMember>> &staff) {
    if (v.showPhone && v.phone.trimmed().isEmpty())
        return QStringLiteral("Telefonu müşteriye göstermek için işletme telefonunu girin.");
    // Collects active services offered online that no eligible staff member can perform. Services
    // closed to online booking need no staff and are passed over.
    QStringList names;
    for (const auto &service : services)
        if (service->isActive && v.serviceOnline.value(service->id, false) &&
            eligibleOnlineStaffCount(v, staff, service->id) == 0)
            names << service->name;
    if (names.isEmpty()) return std::nullopt;
    // At most five names are shown; with seven such services, the last two are not mentioned.
    return QStringLiteral("Şu hizmetler için uygun online personel yok: ") +
           names.mid(0, 5).join(QStringLiteral(", ")) +
           QStringLiteral(". Personel kartında bu hizmetleri personele atayın veya hizmeti online randevuya kapatın.");
}

// The steps build on each other: "köpek & kedi!" becomes "kopek & kedi!", then "kopek-kedi-", and
// finally "kopek-kedi".
QString slugify(const QString &text) {
    static const QRegularExpression kOther(QStringLiteral("[^a-z0-9]+"));
    static const QRegularExpression kEnds(QStringLiteral("^-+|-+$"));
    QString slug = simpleLower(text);
    // Folding has to come before other characters are replaced; otherwise "köpek" would turn into
    // "k-pek" instead of "kopek".
    static const std::pair<char16_t, char16_t> kFold[] = {{u'ç', u'c'}, {u'ğ', u'g'}, {u'ı', u'i'},
                                                          {u'ö', u'o'}, {u'ş', u's'}, {u'ü', u'u'}};
    for (const auto &[from, to] : kFold) slug.replace(QChar(from), QChar(to));
    slug.replace(kOther, QStringLiteral("-"));
    slug.remove(kEnds);
    // Text without a single usable letter or digit leaves nothing after the hyphens are removed,
    // so a fixed slug is used.
    if (slug.isEmpty()) return QStringLiteral("isletme");
    return slug.left(64);
}

// Expects a host without a scheme, since the scheme is put in front here. Trailing slashes are
// dropped so that exactly one separates host and slug, and a blank host gives an empty link.
QString bookingLink(const QString &bookingHost, const QString &slug) {
    QString host = bookingHost.trimmed();
    while (host.endsWith(QLatin1Char('/'))) host.chop(1);
    if (host.isEmpty()) return {};
    return QStringLiteral("https://") + host + QLatin1Char('/') + slug;
}

// Returns either a MIME type or a refusal text. Size is checked first, so an oversized file gets
// the size message whatever its type; exactly 2097152 bytes (2 × 1024 × 1024) is still accepted.
LogoCheck checkLogo(const QString &fileName, qint64 sizeBytes) {
    if (sizeBytes > 2097152) return {{}, QStringLiteral("Logo dosyası en fazla 2 MB olabilir.")};
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // The type is judged from the file name alone, by what follows the last dot and without regard
    // to case: "logo.v2.PNG" gives "png". A name without a dot is compared whole.
    const QString extension = (dot < 0 ? fileName : fileName.mid(dot + 1)).toLower();
    if (extension == QLatin1String("png")) return {QStringLiteral("image/png"), std::nullopt};
    if (extension == QLatin1String("jpg") || extension == QLatin1String("jpeg"))
        return {QStringLiteral("image/jpeg"), std::nullopt};
    if (extension == QLatin1String("webp")) return {QStringLiteral("image/webp"), std::nullopt};
    return {{}, QStringLiteral("Logo PNG, JPG veya WEBP olmalıdır.")};
}

}  // namespace onlinebooking
