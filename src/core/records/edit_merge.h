#pragma once

// Puts an editor's changes onto a record as it stands now, field by field over the record's field list: the
// record may have taken another desk's change since the editor opened it. Three versions meet: the record as
// the editor opened it (base), as the editor would leave it (mine) and as it stands now (current). A field mine
// left as it was keeps the current value; one only mine changed takes mine; one both changed to different
// values is a conflict, which takes mine only once the user agreed to replace the other desk's value.
// A text map merges per entry key, and a list of records with ids per entry id (an entry as a whole); fields
// that depend on one another are merged as one group. "updatedAt" is a stamp: it follows mine, never a conflict.

#include <QString>
#include <QStringList>
#include <algorithm>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/records/field_rules.h"

namespace editmerge {

// The name a conflict is told by: the field's key, "key/entry" for an entry of a text map or a list.
using FieldNames = QStringList;

struct Context {
    const FieldNames &agreed;  // conflicts whose value the user agreed to replace with mine
    FieldNames conflicts;      // conflicts not agreed to: their current value stays
    bool changed = false;      // mine changed anything

    // Whether the conflict under `name` takes mine; a conflict not agreed is noted.
    bool takeMine(const QString &name) {
        if (agreed.contains(name)) return true;
        conflicts.append(name);
        return false;
    }
};

struct Field {
    std::string_view key;
    void *member = nullptr;
    bool (*same)(const void *, const void *) = nullptr;
    void (*merge)(const void *base, const void *mine, void *current, const QString &name, Context &) = nullptr;
    void (*assign)(void *to, const void *from) = nullptr;
};

template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

struct Lister;
template <class M>
concept Visitable = requires(M &m, Lister &l) {
    m.visit(l);
};

template <class M>
bool sameValue(const M &a, const M &b);

template <class M>
void mergeField(const void *base, const void *mine, void *current, const QString &name, Context &ctx);

// Lists a record's fields in stored order: their keys and members.
struct Lister {
    std::vector<Field> fields;
    template <class M, class Rule>
    void operator()(const char *key, M &member, const Rule &) {
        fields.push_back({key, &member,
                          [](const void *a, const void *b) {
                              return sameValue(*static_cast<const M *>(a), *static_cast<const M *>(b));
                          },
                          &mergeField<M>,
                          [](void *to, const void *from) { *static_cast<M *>(to) = *static_cast<const M *>(from); }});
    }
};

template <class R>
std::vector<Field> fieldsOf(R &record) {
    Lister lister;
    record.visit(lister);
    return std::move(lister.fields);
}

template <class M>
bool sameValue(const M &a, const M &b) {
    if constexpr (Visitable<M>) {
        // The field lists need records they may write to; they are only read.
        auto fa = fieldsOf(const_cast<M &>(a));
        auto fb = fieldsOf(const_cast<M &>(b));
        for (std::size_t i = 0; i < fa.size(); ++i)
            if (!fa[i].same(fa[i].member, fb[i].member)) return false;
        return true;
    } else if constexpr (IsVector<M>::value) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!sameValue(a[i], b[i])) return false;
        return true;
    } else if constexpr (IsOptional<M>::value) {
        if (a.has_value() != b.has_value()) return false;
        return !a || sameValue(*a, *b);
    } else {
        return a == b;
    }
}

// The plain rule for a value taken as a whole.
template <class M>
void mergeWhole(const M &base, const M &mine, M &current, const QString &name, Context &ctx) {
    if (sameValue(mine, base)) return;
    ctx.changed = true;
    if (sameValue(current, mine)) return;
    if (sameValue(current, base) || name == QLatin1String("updatedAt") || ctx.takeMine(name)) current = mine;
}

inline std::optional<QString> entryOf(const OrderedTextMap &map, const QString &key) {
    for (const auto &[k, v] : map)
        if (k == key) return v;
    return std::nullopt;
}

// A text map per entry key; the current order stays, entries new in mine come at the end.
inline void mergeTextMap(const OrderedTextMap &base, const OrderedTextMap &mine, OrderedTextMap &current,
                         const QString &name, Context &ctx) {
    QStringList keys;
    for (const auto *map : {&base, &mine})
        for (const auto &entry : *map)
            if (!keys.contains(entry.first)) keys.append(entry.first);
    for (const QString &key : keys) {
        const auto b = entryOf(base, key);
        const auto m = entryOf(mine, key);
        if (m == b) continue;
        ctx.changed = true;
        const auto c = entryOf(current, key);
        if (c == m) continue;
        if (c != b && !ctx.takeMine(name + QLatin1Char('/') + key)) continue;
        auto at = std::find_if(current.begin(), current.end(), [&key](const auto &e) { return e.first == key; });
        if (!m)
            current.erase(at);
        else if (at != current.end())
            at->second = *m;
        else
            current.emplace_back(key, *m);
    }
}

template <class T>
concept HasId = requires(const T &t) {
    { t.id } -> std::convertible_to<QString>;
};

template <class T>
bool idsUnique(const std::vector<T> &list) {
    QStringList ids;
    for (const T &entry : list) {
        if (entry.id.isEmpty() || ids.contains(entry.id)) return false;
        ids.append(entry.id);
    }
    return true;
}

template <class T>
const T *entryById(const std::vector<T> &list, const QString &id) {
    for (const T &entry : list)
        if (entry.id == id) return &entry;
    return nullptr;
}

// A list of records with ids per entry, each entry as a whole: an entry mine added goes in at its place in
// mine, one mine removed goes, one mine changed replaces the current one.
template <class T>
void mergeEntries(const std::vector<T> &base, const std::vector<T> &mine, std::vector<T> &current, const QString &name,
                  Context &ctx) {
    if (!idsUnique(base) || !idsUnique(mine) || !idsUnique(current)) return mergeWhole(base, mine, current, name, ctx);
    auto same = [](const T *a, const T *b) { return a == b || (a && b && sameValue(*a, *b)); };
    QStringList ids;
    for (const auto *list : {&base, &mine})
        for (const T &entry : *list)
            if (!ids.contains(entry.id)) ids.append(entry.id);
    for (const QString &id : ids) {
        const T *b = entryById(base, id);
        const T *m = entryById(mine, id);
        if (same(m, b)) continue;
        ctx.changed = true;
        const T *c = entryById(current, id);
        if (same(c, m)) continue;
        if (!same(c, b) && !ctx.takeMine(name + QLatin1Char('/') + id)) continue;
        if (!m) {
            std::erase_if(current, [&id](const T &e) { return e.id == id; });
        } else if (c) {
            *std::find_if(current.begin(), current.end(), [&id](const T &e) { return e.id == id; }) = *m;
        } else {
            const auto place = std::size_t(m - mine.data());
            current.insert(current.begin() + std::ptrdiff_t(std::min(place, current.size())), *m);
        }
    }
}

template <class M>
void mergeField(const void *base, const void *mine, void *current, const QString &name, Context &ctx) {
    const M &b = *static_cast<const M *>(base);
    const M &m = *static_cast<const M *>(mine);
    M &c = *static_cast<M *>(current);
    if constexpr (std::is_same_v<M, OrderedTextMap>) {
        mergeTextMap(b, m, c, name, ctx);
    } else if constexpr (IsVector<M>::value) {
        using T = typename M::value_type;
        if constexpr (Visitable<T> && HasId<T>)
            mergeEntries(b, m, c, name, ctx);
        else
            mergeWhole(b, m, c, name, ctx);
    } else {
        mergeWhole(b, m, c, name, ctx);
    }
}

inline QString nameOf(const Field &field) { return QString::fromUtf8(field.key.data(), qsizetype(field.key.size())); }

// Keys merged together, as one field told by the first of them.
using FieldGroups = std::vector<std::vector<std::string_view>>;

struct Outcome {
    FieldNames conflicts;  // not agreed to: their current value stayed
    bool changed = false;  // mine changed anything
};

// Puts onto `current` what `mine` changed from `base`.
template <class R>
Outcome merge(const R &base, const R &mine, R &current, const FieldNames &agreed = {}, const FieldGroups &groups = {}) {
    auto fb = fieldsOf(const_cast<R &>(base));
    auto fm = fieldsOf(const_cast<R &>(mine));
    auto fc = fieldsOf(current);
    Context ctx{agreed, {}, false};
    std::vector<bool> grouped(fb.size(), false);
    auto indexOf = [&fb](std::string_view key) {
        for (std::size_t i = 0; i < fb.size(); ++i)
            if (fb[i].key == key) return i;
        return fb.size();
    };
    for (const auto &group : groups) {
        std::vector<std::size_t> at;
        for (std::string_view key : group)
            if (const std::size_t i = indexOf(key); i < fb.size()) at.push_back(i);
        if (at.empty()) continue;
        auto all = [&at](auto &&test) { return std::all_of(at.begin(), at.end(), test); };
        for (std::size_t i : at) grouped[i] = true;
        if (all([&](std::size_t i) { return fm[i].same(fm[i].member, fb[i].member); })) continue;
        ctx.changed = true;
        if (all([&](std::size_t i) { return fc[i].same(fc[i].member, fm[i].member); })) continue;
        const bool currentAsBase = all([&](std::size_t i) { return fc[i].same(fc[i].member, fb[i].member); });
        if (!currentAsBase && !ctx.takeMine(nameOf(fb[at.front()]))) continue;
        for (std::size_t i : at) fc[i].assign(fc[i].member, fm[i].member);
    }
    for (std::size_t i = 0; i < fb.size(); ++i) {
        if (grouped[i]) continue;
        fb[i].merge(fb[i].member, fm[i].member, fc[i].member, nameOf(fb[i]), ctx);
    }
    return {std::move(ctx.conflicts), ctx.changed};
}

}  // namespace editmerge

#include "core/records/record_edit.h"

// Writes an editor's form onto the record as it stands: `write` writes it onto the record as it was opened, and
// what that changed is merged onto `current`. While a field another desk changed meanwhile is not agreed to,
// nothing changes: `edit->conflicts` names those fields and kEditConflictText is answered. Without `edit` the form
// is written onto `current` itself.
template <class R, class Write>
std::optional<QString> putEdit(R &current, OpenedRecord<R> *edit, Write &&write,
                               const editmerge::FieldGroups &groups = {}) {
    if (!edit) {
        write(current);
        return std::nullopt;
    }
    R mine = edit->opened;
    write(mine);
    R merged = current;
    editmerge::Outcome outcome = editmerge::merge(edit->opened, mine, merged, edit->agreed, groups);
    edit->conflicts = std::move(outcome.conflicts);
    if (!edit->conflicts.isEmpty()) return kEditConflictText;
    current = std::move(merged);
    return std::nullopt;
}
