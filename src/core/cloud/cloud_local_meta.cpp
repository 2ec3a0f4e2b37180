/*
 * Turns the cloud metadata into JSON text and back. On the way in, fromJson bounds the numbers,
 * parses the text and hands each top-level member to a small reader; on the way out, toJson sizes
 * a buffer first and then writes the members in a fixed order. Broken JSON, or another kind of
 * value where an integer belongs, throws, while most other damaged parts fall back to empty. The
 * record states sit behind a shared pointer to a const map, so they are replaced whole, and the
 * change mark is dropped whenever they are replaced or could not be read.
 */
#include "core/cloud/cloud_local_meta.h"

#include <QByteArray>
#include <QSet>
#include <algorithm>
#include <stdexcept>
#include <vector>

#include "core/persistence/json_numbers.h"
#include "core/persistence/json_text_writer.h"
#include "core/persistence/json_value.h"
#include "core/platform/platform.h"

namespace {

// "The value's text": a text as it is, any other value in its text form; null counts as missing.
std::optional<QString> textOf(const JsonValue &value) {
    if (value.isNull()) return std::nullopt;
    if (value.isString()) return value.toQString();
    return jsonread::textForm(value);
}

// A number truncated to an integer, 0 for null; any other kind makes the whole file unreadable.
std::int64_t strictInt(const JsonValue &value, const char *key) {
    if (value.isNull()) return 0;
    // The throw passes through recordMetaFromJson and fromJson alike, so one record with
    // "version": "7" as text stops the whole load.
    if (!value.isNumber())
        throw std::runtime_error(std::string("Bulut bilgileri okunamadı: \"") + key + "\" alanı sayı değil.");
    return value.numberAsInt();
}

// Strictly JSON true: the number 1 and the text "true" both read as false.
bool isTrue(const JsonValue &value) { return value.isBool() && value.boolValue(); }

CloudRecordMeta recordMetaFromJson(const JsonValue &value) {
    CloudRecordMeta meta;
    // A value that is no object still yields a default entry, and recordStatesFromJson keeps its
    // key with it.
    if (!value.isObject()) return meta;
    for (auto field : value.object()) {
        const std::string_view key = field.key;
        const JsonValue v(field.value);
        if (key == "version")
            meta.version = strictInt(v, "version");
        else if (key == "checksum")
            meta.checksum = textOf(v).value_or(QString());
        else if (key == "deleted")
            meta.deleted = isTrue(v);
        else if (key == "read")
            meta.readChecksum = v.isString() ? v.toQString() : QString();
    }
    return meta;
}

// The file's size for texts in ASCII (record keys and hex checksums): the buffer is filled once, without
// growing, and no page beyond the text is touched.
std::size_t jsonSizeOf(const CloudLocalMeta &meta) {
    // Names and addresses may hold any letters, and one UTF-16 unit takes at most three bytes in
    // UTF-8, hence the factor 3: a name of 10 units and an email of 20 give 1024 + 90 = 1114. The
    // 1024 is room for the fixed members.
    std::size_t size = 1024 + static_cast<std::size_t>(meta.businessName.size() + meta.cachedEmail.size()) * 3;
    for (const QString &permission : meta.cachedPermissions) size += static_cast<std::size_t>(permission.size()) + 3;
    const CloudRecordStates &states = *meta.recordStates;
    // The 80 is for what surrounds the texts of an entry: without spaces, the quotes, field names
    // and punctuation take 56 characters and the version up to 20 more. A new field in
    // writeRecordStates needs its share here.
    for (auto it = states.cbegin(); it != states.cend(); ++it)
        size += static_cast<std::size_t>(it.key().size() + it->checksum.size() + it->readChecksum.size()) + 80;
    for (auto it = meta.setAside.cbegin(); it != meta.setAside.cend(); ++it)
        size += static_cast<std::size_t>(it.key().size() + it->checksum.size() + it->name.size() * 3) + 48;
    for (const QString &key : meta.unsentDeletions) size += static_cast<std::size_t>(key.size()) * 3 + 4;
    return size;
}

// Entries go out in the map's own order, which recordStatesFromJson counts on when it adds each
// key at the end.
void writeRecordStates(JsonTextWriter &w, const CloudRecordStates &states) {
    w.key("recordStates");
    w.beginObject();
    for (auto it = states.cbegin(); it != states.cend(); ++it) {
        w.keyText(it.key());
        w.beginObject();
        w.key("version");
        w.integer(it->version);
        w.key("checksum");
        w.string(it->checksum);
        w.key("deleted");
        w.boolean(it->deleted);
        if (!it->readChecksum.isEmpty()) {  // only where the reading changed the text
            w.key("read");
            w.string(it->readChecksum);
        }
        w.endObject();
    }
    w.endObject();
}

// The parts written only when they hold something: the file is otherwise as it always was.
void writeSetAside(JsonTextWriter &w, const CloudSetAsideRecords &setAside) {
    if (setAside.isEmpty()) return;
    w.key("setAside");
    w.beginObject();
    for (auto it = setAside.cbegin(); it != setAside.cend(); ++it) {
        w.keyText(it.key());
        w.beginObject();
        w.key("checksum");
        w.string(it->checksum);
        w.key("name");
        w.string(it->name);
        w.endObject();
    }
    w.endObject();
}

// In key order: the same metadata gives the same file.
void writeUnsentDeletions(JsonTextWriter &w, const QSet<QString> &unsentDeletions) {
    if (unsentDeletions.isEmpty()) return;
    // A QSet's order can differ from one run of the program to the next, so the keys are copied to
    // a list that can be sorted.
    QStringList keys(unsentDeletions.cbegin(), unsentDeletions.cend());
    keys.sort();
    w.key("unsentDeletions");
    w.beginArray();
    for (const QString &key : keys) w.string(key);
    w.endArray();
}

// With no mark the member is left out altogether, and fromJson then leaves the optional empty.
void writeChangeMark(JsonTextWriter &w, const std::optional<CloudChangeMark> &changeMark) {
    if (!changeMark) return;
    w.key("changeMark");
    w.beginObject();
    w.key("context");
    w.string(changeMark->context);
    w.key("mark");
    w.integer(changeMark->mark);
    w.endObject();
}

// An ordered set: no repeats, first occurrence first.
QStringList permissionsFromJson(const JsonValue &v) {
    QStringList permissions;
    if (!v.isArray()) return permissions;
    // The list keeps the order and the set answers whether a text was met before: "a", "b", "a"
    // gives "a", "b".
    QSet<QString> seen;
    for (auto element : v.array()) {
        QString permission = jsonread::textForm(JsonValue(element));
        if (!seen.contains(permission)) {
            // The set takes its copy before the text is moved into the list; the other way round
            // it would hold a moved-from string and miss later repeats.
            seen.insert(permission);
            permissions.push_back(std::move(permission));
        }
    }
    return permissions;
}

std::shared_ptr<const CloudRecordStates> recordStatesFromJson(const JsonValue &v) {
    // Gives the shared empty map, not a null pointer, because toJson dereferences the states
    // without a check.
    if (!v.isObject()) return CloudLocalMeta::emptyRecordStates();
    auto states = std::make_shared<CloudRecordStates>();
    for (auto member : v.object()) {
        const std::string_view name = member.key;
        // The file is in key order: each key goes at the end without a search.
        states->insert(states->cend(), QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())),
                       recordMetaFromJson(JsonValue(member.value)));
    }
    return states;
}

// Only whole entries: anything else is sent again, as after any refusal in a new session.
CloudSetAsideRecords setAsideFromJson(const JsonValue &v) {
    CloudSetAsideRecords setAside;
    if (!v.isObject()) return setAside;
    for (auto member : v.object()) {
        const JsonValue entry(member.value);
        if (!entry.isObject()) continue;
        std::optional<QString> checksum;
        QString name;
        for (auto field : entry.object()) {
            const JsonValue f(field.value);
            if (field.key == "checksum" && f.isString()) checksum = f.toQString();
            if (field.key == "name" && f.isString()) name = f.toQString();
        }
        // The checksum is what makes an entry whole; one without a name is kept with an empty
        // name.
        if (checksum && !checksum->isEmpty())
            setAside.insert(QString::fromUtf8(member.key.data(), qsizetype(member.key.size())),
                            CloudSetAside{*checksum, name});
    }
    return setAside;
}

// Only record keys: anything else is no deletion.
QSet<QString> unsentDeletionsFromJson(const JsonValue &v) {
    QSet<QString> deletions;
    if (!v.isArray()) return deletions;
    for (auto element : v.array()) {
        const JsonValue entry(element);
        if (!entry.isString()) continue;
        const QString recordKey = entry.toQString();
        const qsizetype slash = recordKey.indexOf(QLatin1Char('/'));
        // Both sides of the first slash must hold something: "a/1" has its slash at 1 and 2 < 3,
        // so it passes; "a/" fails as 2 < 2 is false, "/1" has its slash at 0, and a text with no
        // slash gives -1.
        if (slash > 0 && slash + 1 < recordKey.size()) deletions.insert(recordKey);
    }
    return deletions;
}

// Anything but a whole mark is no mark: the next run then compares every record.
std::optional<CloudChangeMark> changeMarkFromJson(const JsonValue &v) {
    if (!v.isObject()) return std::nullopt;
    std::optional<QString> context;
    std::optional<std::int64_t> mark;
    for (auto member : v.object()) {
        const JsonValue m(member.value);
        if (member.key == "context" && m.isString()) context = m.toQString();
        if (member.key == "mark" && m.isNumber()) mark = m.numberAsInt();
    }
    // Zero is a valid mark; a negative one, or an empty context, voids the pair.
    if (context && !context->isEmpty() && mark && *mark >= 0) return CloudChangeMark{*context, *mark};
    return std::nullopt;
}

}  // namespace

// Built once, at the first call, and shared by all who ask; it can be handed out freely because
// the map is const.
const std::shared_ptr<const CloudRecordStates> &CloudLocalMeta::emptyRecordStates() {
    static const std::shared_ptr<const CloudRecordStates> empty = std::make_shared<const CloudRecordStates>();
    return empty;
}

QString CloudLocalMeta::_newDeviceId() {
    // 18 bytes are 144 random bits, and as 18 divides by 3 they become exactly 24 Base64
    // characters with no padding. The URL alphabet avoids "/" and "+".
    QByteArray bytes(18, '\0');
    for (char &b : bytes) b = static_cast<char>(platform::secureRandomBelow(256));
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

CloudLocalMeta CloudLocalMeta::fresh() {
    CloudLocalMeta meta;
    meta.deviceId = _newDeviceId();
    return meta;
}

// Leaves this object and its map as they are: whoever still holds the old pointer goes on reading
// the old states. The copy keeps the set-aside records and unsent deletions, but not the change
// mark, which spoke of the replaced states.
CloudLocalMeta CloudLocalMeta::withRecordStates(CloudRecordStates states) const {
    CloudLocalMeta copy = *this;
    copy.recordStates = std::make_shared<const CloudRecordStates>(std::move(states));
    copy.changeMark.reset();
    copy.lastSyncAt = LocalDateTime::now();
    return copy;
}

std::string CloudLocalMeta::toJson() const {
    JsonTextWriter w(jsonSizeOf(*this));
    w.beginObject();
    w.key("deviceId");
    w.string(deviceId);
    w.key("businessId");
    w.string(businessId);
    w.key("businessCode");
    w.string(businessCode);
    w.key("businessName");
    w.string(businessName);
    w.key("cloudVersion");
    w.integer(cloudVersion);
    w.key("lastSyncedChecksum");
    w.string(lastSyncedChecksum);
    w.key("lastSyncAt");
    if (lastSyncAt)
        w.dateTime(*lastSyncAt);
    else
        w.null();
    w.key("cachedAppUserId");
    w.string(cachedAppUserId);
    w.key("cachedEmail");
    w.string(cachedEmail);
    w.key("cachedRole");
    w.string(cachedRole);
    w.key("cachedPermissions");
    w.beginArray();
    for (const QString &permission : cachedPermissions) w.string(permission);
    w.endArray();
    w.key("cachedLinkedStaffId");
    // Null and an empty text are kept apart: null reads back as no value, "" as a value that is
    // empty.
    if (cachedLinkedStaffId)
        w.string(*cachedLinkedStaffId);
    else
        w.null();
    w.key("bookingGuardEnabled");
    w.boolean(bookingGuardEnabled);
    // The pointer must not be null here, nor in jsonSizeOf, which has already read through it.
    writeRecordStates(w, *recordStates);
    writeSetAside(w, setAside);
    writeUnsentDeletions(w, unsentDeletions);
    writeChangeMark(w, changeMark);
    w.endObject();
    return w.take();
}

std::optional<CloudLocalMeta> CloudLocalMeta::fromJson(std::string_view text) {
    // The parser owns the parsed tree, and the elements only point into it, so it has to outlive
    // the loop below.
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    // Its numbers are read as every other: one past the bound reads as null.
    const std::optional<std::string> bounded = jsonnumbers::refuseUnboundedNumbers(text, nullptr, "null");
    // The view now points into the bounded copy, which therefore lives at function scope until
    // parsing is done.
    if (bounded) text = *bounded;
    if (const auto error = parser.parse(text.data(), text.size()).get(root))
        throw std::runtime_error("Bulut bilgileri dosyası JSON değil.");
    // Valid JSON of another kind, such as a list, gives no metadata instead of an exception, so
    // callers have two outcomes to handle besides success.
    if (!root.is_object()) return std::nullopt;

    // Every field is taken from the last member of its name, as a JSON decoder into a map would.
    CloudLocalMeta meta;
    bool hasDeviceId = false;
    bool statesRead = false;
    // The kind was checked above, so the unchecked access holds.
    const simdjson::dom::object top = root.get_object().value_unsafe();
    for (auto field : top) {
        const std::string_view key = field.key;
        const JsonValue v(field.value);
        if (key == "deviceId") {
            const auto id = textOf(v);
            // The last member decides: an id followed by a second "deviceId" of null counts as
            // none. An empty text counts as an id.
            hasDeviceId = id.has_value();
            if (id) meta.deviceId = *id;
        } else if (key == "businessId") {
            meta.businessId = textOf(v).value_or(QString());
        } else if (key == "businessCode") {
            meta.businessCode = textOf(v).value_or(QString());
        } else if (key == "businessName") {
            meta.businessName = textOf(v).value_or(QString());
        } else if (key == "cloudVersion") {
            meta.cloudVersion = strictInt(v, "cloudVersion");
        } else if (key == "lastSyncedChecksum") {
            meta.lastSyncedChecksum = textOf(v).value_or(QString());
        } else if (key == "lastSyncAt") {
            meta.lastSyncAt = jsonread::dateValue(v);
        } else if (key == "cachedAppUserId") {
            meta.cachedAppUserId = textOf(v).value_or(QString());
        } else if (key == "cachedEmail") {
            meta.cachedEmail = textOf(v).value_or(QString());
        } else if (key == "cachedRole") {
            meta.cachedRole = textOf(v).value_or(QString());
        } else if (key == "cachedPermissions") {
            meta.cachedPermissions = permissionsFromJson(v);
        } else if (key == "cachedLinkedStaffId") {
            meta.cachedLinkedStaffId = textOf(v);
        } else if (key == "bookingGuardEnabled") {
            meta.bookingGuardEnabled = isTrue(v);
        } else if (key == "recordStates") {
            // Remembered apart from the map, since an empty object and an unreadable value both
            // end as an empty map, but only the first lets the mark stand.
            statesRead = v.isObject();
            meta.recordStates = recordStatesFromJson(v);
        } else if (key == "setAside") {
            meta.setAside = setAsideFromJson(v);
        } else if (key == "unsentDeletions") {
            meta.unsentDeletions = unsentDeletionsFromJson(v);
        } else if (key == "changeMark") {
            meta.changeMark = changeMarkFromJson(v);
        }
    }
    // Done after the loop, when all members are seen. The new id is random, so it lasts only if
    // the caller saves the result; loading the same text again gives another.
    if (!hasDeviceId) meta.deviceId = _newDeviceId();
    // A mark says what the states hold: without them it means nothing.
    if (!statesRead) meta.changeMark.reset();
    return meta;
}
