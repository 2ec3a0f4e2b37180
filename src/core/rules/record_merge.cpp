#include "core/rules/record_merge.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;

// A clash the time rule cannot settle ends the merge.
struct Unsettled {};

// The change times a record carries: both sides changed them, the later one stays, and no change is lost. A ticket's
// correction time is one too: the same correction made on two desks is one change.
bool isChangeTime(std::string_view key) { return key == "updatedAt" || key == "updated_at" || key == "correctedAt"; }

// The value without the change times it carries at any depth, nor the top-level fields named.
Json withoutChangeTimes(const Json &value, const std::vector<std::string> &ignored = {}) {
    if (value.is_array()) {
        Json out = Json::array();
        for (const Json &element : value) out.push_back(withoutChangeTimes(element));
        return out;
    }
    if (!value.is_object()) return value;
    Json out = Json::object();
    for (const auto &[key, v] : value.items())
        if (!isChangeTime(key) && std::find(ignored.begin(), ignored.end(), key) == ignored.end())
            out[key] = withoutChangeTimes(v);
    return out;
}

QString entryId(const Json &entry) {
    const auto id = entry.find("id");
    return QString::fromStdString(id->get<std::string>());
}

// A list of entries keyed by id: objects, each with a text "id" of its own, no id twice.
bool isEntryList(const Json &value) {
    if (!value.is_array()) return false;
    QSet<QString> seen;
    for (const Json &entry : value) {
        if (!entry.is_object()) return false;
        const auto id = entry.find("id");
        if (id == entry.end() || !id->is_string() || id->get_ref<const std::string &>().empty()) return false;
        const QString text = entryId(entry);
        if (seen.contains(text)) return false;
        seen.insert(text);
    }
    return true;
}

class Merger {
public:
    Merger(std::optional<bool> localLater, RecordMergeResult &result) : localLater_(localLater), result_(result) {}

    // Settles two different changes of one value: the later side's stays. Values that differ only in their
    // change times hold the same change: the later time stays and nothing made here is lost.
    const Json *clash(const Json *local, const Json *remote, const QString &path) {
        if (local && remote && withoutChangeTimes(*local) == withoutChangeTimes(*remote))
            return localLater_.value_or(true) ? local : remote;
        if (!localLater_) throw Unsettled{};
        if (*localLater_) {
            result_.remoteReplaced = true;
            return local;
        }
        result_.localReplaced.append(path);
        return remote;
    }

    // The merged value of one field or entry; null when it is absent after the merge.
    std::optional<Json> value(const Json *base, const Json *local, const Json *remote, const QString &path) {
        auto same = [](const Json *a, const Json *b) { return a == b || (a && b && *a == *b); };
        if (same(local, remote)) return local ? std::optional<Json>(*local) : std::nullopt;
        if (same(local, base)) return remote ? std::optional<Json>(*remote) : std::nullopt;
        if (same(remote, base)) return local ? std::optional<Json>(*local) : std::nullopt;
        static const Json emptyList = Json::array();
        static const Json emptyObject = Json::object();
        if (local && remote) {
            if (isEntryList(*local) && isEntryList(*remote) && (!base || isEntryList(*base)))
                return list(base ? *base : emptyList, *local, *remote, path);
            if (local->is_object() && remote->is_object() && (!base || base->is_object()))
                return object(base ? *base : emptyObject, *local, *remote, path);
        }
        const Json *kept = clash(local, remote, path);
        return kept ? std::optional<Json>(*kept) : std::nullopt;
    }

    Json object(const Json &base, const Json &local, const Json &remote, const QString &path,
                const std::vector<std::string> &derived = {}) {
        Json out = Json::object();
        auto at = [](const Json &object, const std::string &key) -> const Json * {
            const auto it = object.find(key);
            return it == object.end() ? nullptr : &*it;
        };
        auto mergeKey = [&](const std::string &key) {
            const Json *l = at(local, key);
            const Json *r = at(remote, key);
            if (std::find(derived.begin(), derived.end(), key) != derived.end()) {
                if (const Json *kept = l ? l : r) out[key] = *kept;
                return;
            }
            // Both sides set it (also where the agreed state had none): the later time stays.
            const Json *b = at(base, key);
            if (isChangeTime(key) && l && r && *l != *r && (!b || (*b != *l && *b != *r))) {
                out[key] = localLater_.value_or(true) ? *l : *r;
                return;
            }
            const QString name = QString::fromStdString(key);
            const std::optional<Json> merged =
                value(at(base, key), l, r, path.isEmpty() ? name : path + QLatin1Char('.') + name);
            if (merged) out[key] = *merged;
        };
        for (const auto &[key, v] : local.items()) mergeKey(key);
        for (const auto &[key, v] : remote.items())
            if (!local.contains(key)) mergeKey(key);
        return out;
    }

    Json list(const Json &base, const Json &local, const Json &remote, const QString &path) {
        auto index = [](const Json &list) {
            QHash<QString, const Json *> byId;
            for (const Json &entry : list) byId.insert(entryId(entry), &entry);
            return byId;
        };
        const QHash<QString, const Json *> b = index(base), l = index(local), r = index(remote);
        auto merged = [&](const QString &id) {
            return value(b.value(id), l.value(id), r.value(id), path + QLatin1Char('[') + id + QLatin1Char(']'));
        };
        // The local order, with each entry only the other side holds placed after the entry before it there.
        std::vector<std::pair<QString, Json>> out;
        for (const Json &entry : local) {
            const QString id = entryId(entry);
            if (std::optional<Json> kept = merged(id)) out.emplace_back(id, std::move(*kept));
        }
        QString previous;
        for (const Json &entry : remote) {
            const QString id = entryId(entry);
            if (!l.contains(id)) {
                if (std::optional<Json> kept = merged(id)) {
                    auto after =
                        std::find_if(out.begin(), out.end(), [&](const auto &e) { return e.first == previous; });
                    out.emplace(previous.isEmpty() || after == out.end() ? out.begin() : after + 1, id,
                                std::move(*kept));
                }
            }
            previous = id;
        }
        Json array = Json::array();
        for (auto &[id, entry] : out) array.push_back(std::move(entry));
        return array;
    }

private:
    std::optional<bool> localLater_;
    RecordMergeResult &result_;
};

}  // namespace

bool sameApartFromChangeTimes(std::string_view a, std::string_view b, const std::vector<std::string> &ignoredFields) {
    const Json left = Json::parse(a, nullptr, false);
    const Json right = Json::parse(b, nullptr, false);
    if (left.is_discarded() || right.is_discarded()) return a == b;
    return withoutChangeTimes(left, ignoredFields) == withoutChangeTimes(right, ignoredFields);
}

RecordMergeResult mergeRecordChanges(const RecordMergeInput &input) {
    RecordMergeResult result;
    const Json base = Json::parse(input.base, nullptr, false);
    const Json local = Json::parse(input.local, nullptr, false);
    const Json remote = Json::parse(input.remote, nullptr, false);
    if (!base.is_object() || !local.is_object() || !remote.is_object()) return result;
    try {
        Merger merger(input.localLater, result);
        result.text = merger.object(base, local, remote, QString(), input.derivedFields).dump();
        result.merged = true;
    } catch (const Unsettled &) {
        result = RecordMergeResult{};
    }
    return result;
}
