#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <bitset>
#include <cstdint>
#include <initializer_list>

#include "core/persistence/collections.h"

// Where an announced change comes from: an operation here, a state read again whole (its kept texts made afresh
// from it), or records put in from the cloud. Only a local change is one for the cloud to receive.
enum class ChangeOrigin { local, reload, cloud };

// One batch of what a store operation changed: which collections (with the ids of the records changed in
// each, where the operation names them), whether the settings changed, whether the current branch moved,
// and whether the announcements were loaded again. Views refresh only when a batch touches what they show;
// the kept record texts and the synchronisation drop and compare only what a batch names.
struct StoreChange {
    std::bitset<kCollectionCount> collections;
    bool settings = false;
    bool currentBranch = false;
    bool announcements = false;
    // For views: every named id when each collection touched names its ids; empty means "not said".
    QStringList ids;

    static StoreChange of(std::initializer_list<Collection> list) {
        StoreChange change;
        for (Collection c : list) change.collections.set(std::size_t(c));
        return change;
    }
    static StoreChange record(Collection c, const QString &id) {
        StoreChange change = of({c});
        if (!id.isEmpty()) {
            change.named_.set(std::size_t(c));
            change.idsIn_[std::size_t(c)].append(id);
            change.ids.append(id);
        }
        return change;
    }
    // Everything: a reload, a restore, a switch of business.
    static StoreChange everything() {
        StoreChange change;
        change.collections.set();
        change.settings = true;
        change.currentBranch = true;
        change.announcements = true;
        return change;
    }
    static StoreChange ofAnnouncements() {
        StoreChange change;
        change.announcements = true;
        return change;
    }
    static StoreChange ofSettings() {
        StoreChange change;
        change.settings = true;
        return change;
    }
    static StoreChange ofCurrentBranch() {
        StoreChange change;
        change.currentBranch = true;
        return change;
    }

    bool touches(Collection c) const { return collections.test(std::size_t(c)); }
    bool touchesAny(std::initializer_list<Collection> list) const {
        for (Collection c : list)
            if (touches(c)) return true;
        return false;
    }
    // The ids changed in the collection; null when the collection changed as a whole (or not at all).
    const QStringList *idsOf(Collection c) const {
        return touches(c) && named_.test(std::size_t(c)) ? &idsIn_[std::size_t(c)] : nullptr;
    }
    // Whether the collection changed as a whole, without its records named.
    bool wholeCollection(Collection c) const { return touches(c) && !named_.test(std::size_t(c)); }
    bool names(Collection c, const QString &id) const {
        const QStringList *named = idsOf(c);
        return named && named->contains(id);
    }
    bool isEmpty() const { return collections.none() && !settings && !currentBranch && !announcements; }
    StoreChange &merge(const StoreChange &other) {
        if (isEmpty()) return *this = other;
        for (std::size_t c = 0; c < kCollectionCount; ++c) {
            if (!other.collections.test(c)) continue;
            if (!collections.test(c)) {
                named_[c] = other.named_[c];
                idsIn_[c] = other.idsIn_[c];
            } else if (named_[c] && other.named_[c]) {
                for (const QString &id : other.idsIn_[c])
                    if (!idsIn_[c].contains(id)) idsIn_[c].append(id);
            } else {
                named_.reset(c);
                idsIn_[c].clear();
            }
        }
        collections |= other.collections;
        settings = settings || other.settings;
        currentBranch = currentBranch || other.currentBranch;
        announcements = announcements || other.announcements;
        // The views' list stays meaningful only while every collection of the batch names its ids.
        ids.clear();
        if (collections.any() && named_ == collections)
            for (std::size_t c = 0; c < kCollectionCount; ++c) ids += idsIn_[c];
        return *this;
    }

private:
    std::bitset<kCollectionCount> named_;  // collections whose changed records are all named
    std::array<QStringList, kCollectionCount> idsIn_;
};
