// The records' own reading rules (rule::Custom and the rule types of record headers), declared beside the
// fields that use them and defined here, where JSON is read.

#include <QStringList>
#include <algorithm>
#include <climits>

#include "core/persistence/record_json.h"
#include "core/records/appointment.h"
#include "core/records/business.h"
#include "core/records/customer.h"
#include "core/records/veterinary_clinical.h"
#include "core/records/veterinary_diagnostics.h"
#include "core/records/veterinary_surgery.h"

namespace appointmentfields {

void TextOr::read(QString &member, const JsonValue &value, recordjson::ReadContext &ctx) const {
    member = value.isString() ? ctx.text(value) : *fallback;
}

}  // namespace appointmentfields

namespace businessfields {

void readBranchIds(QStringList &member, const JsonValue &value, recordjson::ReadContext &) {
    member.clear();
    if (value.isArray())
        for (auto element : value.array()) member.append(jsonread::textForm(JsonValue(element)));
    if (member.isEmpty()) member.append(QStringLiteral("branch-main"));
}

void readPermissions(UserPermissionSet &member, const JsonValue &value, recordjson::ReadContext &) {
    member.clear();
    if (!value.isArray()) return;
    for (auto element : value.array()) {
        const JsonValue entry(element);
        // Only a text can equal a name; the text form of anything else never does.
        if (!entry.isString()) continue;
        if (const auto permission = enumFromName<UserPermission>(entry.stringView())) member.insert(*permission);
    }
}

}  // namespace businessfields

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

namespace vetfields {

void readOptionalUserId(std::optional<QString> &member, const JsonValue &value, recordjson::ReadContext &ctx) {
    if (value.isNull())
        member.reset();
    else
        member = recordjson::textForm(value, ctx);
}

void readRealReading(std::optional<double> &member, const JsonValue &value, recordjson::ReadContext &) {
    if (value.isNull())
        member.reset();
    else
        member = value.isNumber() ? value.numberAsDouble() : 0.0;
}

void readIntReading(std::optional<int> &member, const JsonValue &value, recordjson::ReadContext &ctx) {
    if (value.isNull()) {
        member.reset();
        return;
    }
    const std::int64_t n = value.isNumber() ? value.numberAsInt() : 0;
    member = static_cast<int>(std::clamp<std::int64_t>(n, INT_MIN, INT_MAX));
    if (*member != n) ctx.noteCutNumber();
}

void readTrimmedText(QString &member, const JsonValue &value, recordjson::ReadContext &) {
    member = value.isString() ? value.toQString().trimmed() : QString();
}

void readOptionalNumber(std::optional<double> &member, const JsonValue &value, recordjson::ReadContext &) {
    if (value.isNumber())
        member = value.numberAsDouble();
    else
        member.reset();
}

template <class Entry>
void TimedEntries<Entry>::read(std::vector<Entry> &entries, const JsonValue &value,
                               recordjson::ReadContext &ctx) const {
    entries.clear();
    if (!value.isArray()) return;
    for (auto element : value.array()) {
        const JsonValue stored(element);
        Entry entry{};
        recordjson::readRecord(entry, stored, ctx);
        if (!recordjson::keptAfterRead(entry)) continue;
        recordjson::ObjectFields fields(stored, ctx);
        if (!jsonread::dateValue(fields.get("recordedAt"))) entry.recordedAt = fallback;
        entries.push_back(std::move(entry));
    }
}

template struct TimedEntries<VeterinaryAnesthesiaMonitoringEntry>;
template struct TimedEntries<VeterinarySurgeryRecoveryEntry>;
template struct TimedEntries<VeterinaryHospitalizationCareEntry>;

}  // namespace vetfields
