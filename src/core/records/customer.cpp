#include "core/records/customer.h"

#include "core/persistence/json_value.h"

QString customerGroupLabel(CustomerGroup group) {
    switch (group) {
        case CustomerGroup::loyal:
            return QStringLiteral("Devamlı");
        case CustomerGroup::vip:
            return QStringLiteral("VIP");
        case CustomerGroup::standard:
            break;
    }
    return QStringLiteral("Standart");
}

QString CustomerLinkedProfile::fieldValue(const QString &key) const {
    for (const auto &[k, value] : fields)
        if (k == key) return value;
    return QString();
}

const CustomerLinkedProfile *Customer::linkedProfile(const QString &profileId) const {
    for (const CustomerLinkedProfile &profile : linkedProfiles)
        if (profile.id == profileId) return &profile;
    return nullptr;
}

bool Customer::hasPet(const QString &petProfileId) const {
    for (const CustomerLinkedProfile &profile : linkedProfiles)
        if (profile.id == petProfileId && profile.isPet()) return true;
    return false;
}

namespace customerfields {
namespace {

QString keyText(std::string_view key) { return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())); }

// A repeated key keeps its first place and takes the last value, as a decoded map would.
template <class Map, class T>
void putEntry(Map &map, QString key, T value) {
    for (auto &entry : map) {
        if (entry.first == key) {
            entry.second = std::move(value);
            return;
        }
    }
    map.emplace_back(std::move(key), std::move(value));
}

}  // namespace

void readTagSet(QStringList &member, const JsonValue &value, recordjson::ReadContext &) {
    member.clear();
    if (!value.isArray()) return;
    for (auto element : value.array()) {
        QString tag = jsonread::textForm(JsonValue(element));
        if (!member.contains(tag)) member.append(std::move(tag));
    }
}

void readPriceMap(OrderedRealMap &member, const JsonValue &value, recordjson::ReadContext &) {
    member.clear();
    if (!value.isObject()) return;
    for (auto field : value.object())
        putEntry(member, keyText(field.key), jsonread::doubleValue(JsonValue(field.value), 0.0));
}

void readTextMap(OrderedTextMap &member, const JsonValue &value, recordjson::ReadContext &) {
    member.clear();
    if (!value.isObject()) return;
    for (auto field : value.object()) {
        const JsonValue entry(field.value);
        putEntry(member, keyText(field.key), entry.isNull() ? QString() : jsonread::textForm(entry));
    }
}

void readBase64(QByteArray &member, const JsonValue &value, recordjson::ReadContext &) {
    member.clear();
    if (!value.isString()) return;
    const std::string_view text = value.stringView();
    auto decoded = QByteArray::fromBase64Encoding(QByteArray(text.data(), static_cast<qsizetype>(text.size())),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (decoded) member = std::move(decoded.decoded);
}

}  // namespace customerfields
