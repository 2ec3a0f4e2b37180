#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

#include "core/records/field_rules.h"
#include "core/records/local_date_time.h"

enum class CustomerGroup { standard, loyal, vip };
VORLA_ENUM_NAMES(CustomerGroup, "standard", "loyal", "vip");

// The business sector that shapes the customer card; always veterinary in this program.
enum class CustomerProfileSector { general, beauty, veterinary, dental, dietitian, psychology };
VORLA_ENUM_NAMES(CustomerProfileSector, "general", "beauty", "veterinary", "dental", "dietitian", "psychology");

enum class ClientPhotoCategory { profile, before, after, other };
VORLA_ENUM_NAMES(ClientPhotoCategory, "profile", "before", "after", "other");

// "Standart", "Devamlı", "VIP".
QString customerGroupLabel(CustomerGroup group);

// A text→number map that keeps its keys in insertion order (a customer's own service prices).
using OrderedRealMap = std::vector<std::pair<QString, double>>;

namespace customerfields {

// A set of texts: each element's text form, repeats collapse to the first.
void readTagSet(QStringList &member, const JsonValue &value, recordjson::ReadContext &ctx);
// Each value a number (0 otherwise), keys unchanged.
void readPriceMap(OrderedRealMap &member, const JsonValue &value, recordjson::ReadContext &ctx);
// Each value its text form, null as the empty text.
void readTextMap(OrderedTextMap &member, const JsonValue &value, recordjson::ReadContext &ctx);
// Base64 text; anything that does not decode gives no bytes.
void readBase64(QByteArray &member, const JsonValue &value, recordjson::ReadContext &ctx);

}  // namespace customerfields

struct CustomerNote {
    QString id;
    QString text;
    LocalDateTime createdAt;
    bool isStaffAlert = false;

    template <class V>
    void visit(V &v) {
        v("id", id, rule::Id{"note"});
        v("text", text, rule::Text{});
        v("createdAt", createdAt, rule::DateOrNow{});
        v("isStaffAlert", isStaffAlert, rule::Bool{false});
    }
};

struct ClientPhoto {
    QString id;
    QByteArray bytes;
    QString label = QStringLiteral("Fotoğraf");
    ClientPhotoCategory category = ClientPhotoCategory::other;
    LocalDateTime createdAt;

    template <class V>
    void visit(V &v) {
        v("id", id, rule::Id{"photo"});
        v("bytes", bytes, rule::Custom<QByteArray>{&customerfields::readBase64});
        v("label", label, rule::Text{"Fotoğraf"});
        v("category", category, rule::Enum<ClientPhotoCategory>{ClientPhotoCategory::other});
        v("createdAt", createdAt, rule::DateOrNow{});
    }
};

// A profile linked to a customer; for the clinic, the customer's pets (profileType "pet").
struct CustomerLinkedProfile {
    QString id;
    QString name;
    QString profileType;
    OrderedTextMap fields;  // a pet's details: name, species, breed, sex, birthDate, microchip, …
    QString notes;
    bool isArchived = false;
    LocalDateTime createdAt;
    LocalDateTime updatedAt;

    bool isPet() const { return profileType == QLatin1String("pet"); }
    // The value of a detail; an absent key counts as empty.
    QString fieldValue(const QString &key) const;

    template <class V>
    void visit(V &v) {
        v("id", id, rule::Id{"linked-profile"});
        v("name", name, rule::Text{"Bağlı profil"});
        v("profileType", profileType, rule::Text{});
        v("fields", fields, rule::Custom<OrderedTextMap>{&customerfields::readTextMap});
        v("notes", notes, rule::Text{});
        v("isArchived", isArchived, rule::Bool{false});
        v("createdAt", createdAt, rule::DateOrNow{});
        v("updatedAt", updatedAt, rule::DateOrNow{});
    }
};

struct Customer {
    QString id;
    QString businessId = QStringLiteral("vudi-vevev");
    QString branchId = QStringLiteral("branch-main");
    QString name;
    QString phone;
    QString email;
    QString address;
    QString source;
    std::optional<QString> preferredStaffId;
    std::optional<LocalDateTime> birthDate;
    CustomerGroup group = CustomerGroup::standard;
    QString notes;
    QString preferences;
    QString allergies;
    // The hair consultation of the beauty card: not shown here, kept all the same.
    QString colorFormula;
    QString hairType;
    QString hairCondition;
    QString porosity;
    QString naturalLevel;
    QString greyPercentage;
    bool marketingConsent = false;
    bool whatsAppConsent = false;
    bool reminderEnabled = true;
    bool isArchived = false;
    std::optional<LocalDateTime> archivedAt;
    int loyaltyPoints = 0;
    QString membershipName;
    std::optional<QString> membershipPlanId;
    std::optional<LocalDateTime> membershipStartedAt;
    std::optional<LocalDateTime> membershipValidUntil;
    QStringList tags;  // a set: each tag once, in the order first added
    std::vector<CustomerNote> timelineNotes;
    std::vector<ClientPhoto> photos;
    OrderedRealMap customPrices;  // service id → the customer's own price
    OrderedTextMap sectorData;
    std::vector<CustomerLinkedProfile> linkedProfiles;
    LocalDateTime createdAt;
    LocalDateTime updatedAt;

    // The linked profile with this id, or null.
    const CustomerLinkedProfile *linkedProfile(const QString &profileId) const;
    // Whether a linked profile of type "pet" has this id (the clinical records name pets so).
    bool hasPet(const QString &petProfileId) const;

    template <class V>
    void visit(V &v) {
        v("id", id, rule::Id{"customer"});
        v("businessId", businessId, rule::Text{"vudi-vevev"});
        v("branchId", branchId, rule::Text{"branch-main"});
        v("name", name, rule::Text{"İsimsiz müşteri"});
        v("phone", phone, rule::Text{});
        v("email", email, rule::Text{});
        v("address", address, rule::Text{});
        v("source", source, rule::Text{"Belirtilmedi"});
        v("preferredStaffId", preferredStaffId, rule::CastText{});
        v("birthDate", birthDate, rule::Date{});
        v("group", group, rule::Enum<CustomerGroup>{CustomerGroup::standard});
        v("notes", notes, rule::Text{});
        v("preferences", preferences, rule::Text{});
        v("allergies", allergies, rule::Text{});
        v("colorFormula", colorFormula, rule::Text{});
        v("hairType", hairType, rule::Text{});
        v("hairCondition", hairCondition, rule::Text{});
        v("porosity", porosity, rule::Text{});
        v("naturalLevel", naturalLevel, rule::Text{});
        v("greyPercentage", greyPercentage, rule::Text{});
        v("marketingConsent", marketingConsent, rule::Bool{false});
        v("whatsAppConsent", whatsAppConsent, rule::Bool{false});
        v("reminderEnabled", reminderEnabled, rule::Bool{true});
        v("isArchived", isArchived, rule::Bool{false});
        v("archivedAt", archivedAt, rule::Date{});
        v("loyaltyPoints", loyaltyPoints, rule::Int{0});
        v("membershipName", membershipName, rule::Text{});
        v("membershipPlanId", membershipPlanId, rule::CastText{});
        v("membershipStartedAt", membershipStartedAt, rule::Date{});
        v("membershipValidUntil", membershipValidUntil, rule::Date{});
        v("tags", tags, rule::Custom<QStringList>{&customerfields::readTagSet});
        v("timelineNotes", timelineNotes, rule::Default{});
        v("photos", photos, rule::Default{});
        v("customPrices", customPrices, rule::Custom<OrderedRealMap>{&customerfields::readPriceMap});
        v("sectorData", sectorData, rule::Custom<OrderedTextMap>{&customerfields::readTextMap});
        v("linkedProfiles", linkedProfiles, rule::Default{});
        v("createdAt", createdAt, rule::DateOrNow{});
        v("updatedAt", updatedAt, rule::DateOrNow{});
    }
};
