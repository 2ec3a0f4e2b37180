#pragma once

#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/records/local_date_time.h"

// The last known server state of one synchronised record.
struct CloudRecordMeta {
    std::int64_t version = 0;
    QString checksum;
    bool deleted = false;
    // The checksum of this device's own text of that version, where reading the cloud's text changed it (an
    // entry given an id, a field put in its own form): holding it is no change made here. Empty otherwise.
    QString readChecksum;

    // Whether this device's record with the checksum is the agreed state as it was read here.
    bool heldAs(const QString &localChecksum) const {
        return !deleted && (localChecksum == checksum || (!readChecksum.isEmpty() && localChecksum == readChecksum));
    }
    bool operator==(const CloudRecordMeta &) const = default;
};

// Keyed by record key: collection name, "/", record id. Kept in key order, so a save writes them as
// they are, without sorting 200k keys each time.
using CloudRecordStates = QMap<QString, CloudRecordMeta>;

// The text of a record as both sides last agreed on it, kept from this device's first change of it after that,
// for the merge of a change made on both sides. The text is shared with the store's kept texts where it came
// from them: keeping it copies nothing.
struct CloudAgreedText {
    std::shared_ptr<const std::string> text;
    QString checksum;
};
// By record key. Kept in "cloud_agreed.json" beside the metadata, so an edit made before a restart is merged.
using CloudAgreedTexts = QHash<QString, CloudAgreedText>;

// A record whose content the backend refused (not a clash of versions): set aside, named once, and not sent
// again until it changes here or in the cloud; the other records go on synchronising.
struct CloudSetAside {
    QString checksum;  // of the content refused
    QString name;      // for the user (cloudRecordName)

    bool operator==(const CloudSetAside &) const = default;
};
// By record key.
using CloudSetAsideRecords = QMap<QString, CloudSetAside>;

// The business's change mark a clean run read every row up to, and for whom (a digest of the business,
// the login and its rights): with the record states saved beside it, the next run, in this session or
// the next, reads only the rows changed after it.
struct CloudChangeMark {
    QString context;
    std::int64_t mark = 0;

    bool operator==(const CloudChangeMark &) const = default;
};

// What this device knows of its cloud connection; kept in "cloud_meta.json". A metadata object is
// replaced, never changed in place, so the record states (up to a few hundred thousand) are shared
// between copies and never null.
struct CloudLocalMeta {
    QString deviceId;
    QString businessId;
    QString businessCode;
    QString businessName;
    std::int64_t cloudVersion = 0;
    QString lastSyncedChecksum;
    std::optional<LocalDateTime> lastSyncAt;
    QString cachedAppUserId;
    QString cachedEmail;
    QString cachedRole;
    QStringList cachedPermissions;  // an ordered set: no repeats, first occurrence first
    std::optional<QString> cachedLinkedStaffId;
    bool bookingGuardEnabled = false;
    std::shared_ptr<const CloudRecordStates> recordStates = emptyRecordStates();
    // Only ever set together with the record states it belongs to.
    std::optional<CloudChangeMark> changeMark;
    // Kept over restarts, so a record the backend refused does not stop anything after one.
    CloudSetAsideRecords setAside;
    // The record keys this device's own operations deleted while the cloud still holds the records: kept over
    // restarts, so such a deletion still goes up after one (the records held here no longer name it).
    QSet<QString> unsentDeletions;

    static const std::shared_ptr<const CloudRecordStates> &emptyRecordStates();

    // 18 bytes from the secure random source as base64url without padding: 24 characters.
    static QString _newDeviceId();
    // A new random device id and nothing else.
    static CloudLocalMeta fresh();

    // A copy holding exactly the given states, stamped with the current local time.
    CloudLocalMeta withRecordStates(CloudRecordStates states) const;

    // Compact JSON with the keys in their stored order; record states in key order (as kept) so that
    // the same metadata always gives the same file.
    std::string toJson() const;
    // None when the text is JSON but not an object. Throws std::runtime_error on broken JSON and
    // on a "cloudVersion" or "version" that is neither a number nor null.
    static std::optional<CloudLocalMeta> fromJson(std::string_view text);
};
