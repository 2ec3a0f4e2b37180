/*
 * Defines the plain value records around appointments: the booking with its costing lines,
 * membership plans, loyalty point movements and the log of reminders. Each record lists its stored
 * fields in a visit() template, which hands a visitor the key, the member and the rule for reading
 * it. The edit merge walks that same list to compare and copy members, so a member left out of
 * visit() is missed there. A visitor may fill members as it goes, and ReminderLog relies on this:
 * its later rules use a member visited earlier.
 */
#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "core/records/field_rules.h"
#include "core/records/local_date_time.h"

// A new status needs its name in the list below, in the same position, and a case in
// appointmentStatusLabel(), which otherwise answers an empty text for it.
enum class AppointmentStatus { pending, confirmed, arrived, completed, cancelled, noShow };
VORLA_ENUM_NAMES(AppointmentStatus, "pending", "confirmed", "arrived", "completed", "cancelled", "noShow");

enum class LoyaltyTransactionType { earn, redeem, adjustment };
VORLA_ENUM_NAMES(LoyaltyTransactionType, "earn", "redeem", "adjustment");

// "Bekliyor", "Onaylandı", "Geldi", "Tamamlandı", "İptal", "Gelmedi".
QString appointmentStatusLabel(AppointmentStatus status);

namespace appointmentfields {

// A text whose fallback is another text of the same record, read before it.
struct TextOr {
    // Not owned: it points at a member of the record being visited, so that record must stay in
    // place until read() is done.
    const QString *fallback;
    void read(QString &member, const JsonValue &value, recordjson::ReadContext &ctx) const;
};

}  // namespace appointmentfields

// One material of an appointment's costing.
struct AppointmentCostLine {
    QString stockItemId;
    // Name, unit and cost are held beside the item's id, so a line can be shown without a lookup,
    // and a later change to the stock item does not alter it by itself.
    QString stockItemName;
    QString unitLabel;
    double quantity = 0;
    double unitCost = 0;

    template <class V>
    void visit(V &v) {
        v("stockItemId", stockItemId, rule::Text{});
        v("stockItemName", stockItemName, rule::Text{});
        v("unitLabel", unitLabel, rule::Text{});
        v("quantity", quantity, rule::Real{0.0});
        v("unitCost", unitCost, rule::Real{0.0});
    }
};

// In an edit merge each field stands alone unless the caller groups it with others. If one desk
// changes price and another changes priceSource, both changes are kept, and the price ends up
// beside a source it was not set with; passing the two keys as a group prevents that.
struct Appointment {
    QString id;
    QString businessId = QStringLiteral("vudi-vevev");
    QString branchId = QStringLiteral("branch-main");
    QString customerId;
    QString serviceId;
    QString staffId;
    LocalDateTime startAt;
    int durationMinutes = 30;
    double price = 0;
    QString priceSource = QStringLiteral("Standart fiyat");
    AppointmentStatus status = AppointmentStatus::pending;
    QString notes;
    std::optional<LocalDateTime> reminderSentAt;
    bool loyaltyAwarded = false;
    bool costCalculated = false;
    // grossProfit() subtracts this stored total and does not add up costLines, so changed lines
    // reach the profit only once this is set again. A price of 500 with 120 here and 80 of labour
    // leaves 300.
    double materialCost = 0;
    double laborCost = 0;
    QString costWarning;
    std::vector<AppointmentCostLine> costLines;
    std::optional<QString> createdByUserId;
    QString createdByName;
    LocalDateTime createdAt;
    LocalDateTime updatedAt;

    // Price less material and labour cost, unrounded.
    double grossProfit() const { return price - (materialCost + laborCost); }

    // Make every call unconditionally and in a fixed order: the merge pairs the fields of two or
    // three records by position, so a call skipped for one of them would compare unrelated
    // members.
    template <class V>
    void visit(V &v) {
        v("id", id, rule::Id{"appointment"});
        v("businessId", businessId, rule::Text{"vudi-vevev"});
        v("branchId", branchId, rule::Text{"branch-main"});
        v("customerId", customerId, rule::Text{});
        v("serviceId", serviceId, rule::Text{});
        v("staffId", staffId, rule::Text{});
        v("startAt", startAt, rule::DateOrNow{});
        v("durationMinutes", durationMinutes, rule::Int{30});
        v("price", price, rule::Real{0.0});
        v("priceSource", priceSource, rule::Text{"Standart fiyat"});
        v("status", status, rule::Enum<AppointmentStatus>{AppointmentStatus::pending});
        v("notes", notes, rule::Text{});
        v("reminderSentAt", reminderSentAt, rule::Date{});
        v("loyaltyAwarded", loyaltyAwarded, rule::Bool{false});
        v("costCalculated", costCalculated, rule::Bool{false});
        v("materialCost", materialCost, rule::Real{0.0});
        v("laborCost", laborCost, rule::Real{0.0});
        v("costWarning", costWarning, rule::Text{});
        // A cost line has no id member, so the merge takes this list as one value. If two desks
        // each change a different line, the whole list is a single conflict named "costLines".
        v("costLines", costLines, rule::Default{});
        v("createdByUserId", createdByUserId, rule::TextForm{});
        v("createdByName", createdByName, rule::Text{});
        v("createdAt", createdAt, rule::DateOrNow{});
        // The merge knows this stamp by its exact key and lets the editor's value win without a
        // conflict; under another key it would be merged like any other field.
        v("updatedAt", updatedAt, rule::DateOrNow{});
    }
};

struct MembershipPlan {
    QString id;
    QString businessId = QStringLiteral("vudi-vevev");
    QString name;
    int durationDays = 30;
    double price = 0;
    double discountPercent = 0;
    int bonusPoints = 0;
    QString description;
    bool isActive = true;

    template <class V>
    void visit(V &v) {
        v("id", id, rule::Id{"membership"});
        v("businessId", businessId, rule::Text{"vudi-vevev"});
        // The fallback differs from the member's initial value: a plan built in code has an empty
        // name until one is set.
        v("name", name, rule::Text{"Üyelik"});
        v("durationDays", durationDays, rule::Int{30});
        v("price", price, rule::Real{0.0});
        v("discountPercent", discountPercent, rule::Real{0.0});
        v("bonusPoints", bonusPoints, rule::Int{0});
        v("description", description, rule::Text{});
        v("isActive", isActive, rule::Bool{true});
    }
};

struct LoyaltyTransaction {
    QString id;
    QString businessId = QStringLiteral("vudi-vevev");
    QString customerId;
    int points = 0;  // signed: negative for a redemption or a deduction
    QString description;
    LocalDateTime createdAt;
    // Kept separately from the sign of points, so code that fills a transaction has to set both to
    // agree.
    LoyaltyTransactionType type = LoyaltyTransactionType::adjustment;
    std::optional<QString> appointmentId;
    std::optional<QString> createdByUserId;

    template <class V>
    void visit(V &v) {
        v("id", id, rule::Id{"loyalty"});
        v("businessId", businessId, rule::Text{"vudi-vevev"});
        v("customerId", customerId, rule::Text{});
        v("points", points, rule::Int{0});
        v("description", description, rule::Text{});
        v("createdAt", createdAt, rule::DateOrNow{});
        v("type", type, rule::Enum<LoyaltyTransactionType>{LoyaltyTransactionType::adjustment});
        v("appointmentId", appointmentId, rule::CastText{});
        v("createdByUserId", createdByUserId, rule::CastText{});
    }
};

struct ReminderLog {
    QString id;
    QString businessId = QStringLiteral("vudi-vevev");
    QString appointmentId;  // empty for reminders of other sources
    QString customerId;
    QString message;
    LocalDateTime sentAt;
    std::optional<QString> sentByUserId;
    QString sourceType;  // "appointment", "veterinaryControl", "veterinaryPreventive" (or "other" when read)
    QString sourceId;
    QString branchId = QStringLiteral("branch-main");
    QString petProfileId;
    QString channel = QStringLiteral("whatsapp");
    std::optional<LocalDateTime> scheduledAt;

    template <class V>
    void visit(V &v) {
        v("id", id, rule::Id{"reminder"});
        v("businessId", businessId, rule::Text{"vudi-vevev"});
        v("appointmentId", appointmentId, rule::Text{});
        v("customerId", customerId, rule::Text{});
        v("message", message, rule::Text{});
        v("sentAt", sentAt, rule::DateOrNow{});
        v("sentByUserId", sentByUserId, rule::CastText{});
        // Older entries knew only appointments: the source follows the appointment id read above.
        v("sourceType", sourceType, rule::Text{appointmentId.isEmpty() ? "other" : "appointment"});
        // appointmentId must stay above this line, since its value serves as the fallback here.
        // For an entry with appointmentId "a-7" and no source fields, the fallbacks are
        // "appointment" for the type and "a-7" for the id.
        v("sourceId", sourceId, appointmentfields::TextOr{&appointmentId});
        v("branchId", branchId, rule::Text{"branch-main"});
        v("petProfileId", petProfileId, rule::Text{});
        v("channel", channel, rule::Text{"whatsapp"});
        v("scheduledAt", scheduledAt, rule::Date{});
    }
};
