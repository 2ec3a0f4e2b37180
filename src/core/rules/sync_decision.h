#pragma once

#include <QString>
#include <cstdint>
#include <optional>

// What one synchronisation run knows of one record key: this device's record, the backend's and the
// state both agreed on at the last run.
struct RecordSyncFacts {
    bool localPresent = false;
    QString localChecksum;                       // of the local record ("{}" when absent)
    std::optional<std::int64_t> localUpdatedAt;  // read only when needsUpdateTimes() says so

    bool remotePresent = false;
    QString remoteChecksum;
    std::int64_t remoteVersion = 0;
    bool remoteDeleted = false;
    std::optional<std::int64_t> remoteUpdatedAt;

    bool knownPresent = false;
    QString knownChecksum;
    std::int64_t knownVersion = 0;
    bool knownDeleted = false;
    bool listedAtLastRun = false;  // among this device's record keys after the last run

    // A record only ever added, never changed (a stock movement, a loyalty transaction): held on both sides under one
    // id that neither side agreed on, it is one effect that both booked (a ticket deleted on both), and the cloud's
    // copy stands without a word.
    bool addedOnly = false;

    bool mayWrite = false;  // the cloud user may write the record (not read under forceDownload)
    bool forceDownload = false;
    bool forceUpload = false;
};

enum class SyncAction {
    keep,          // nothing to do
    take,          // apply the remote record (or its deletion) here
    pushLocal,     // upload the local record
    pushDeletion,  // upload the remote record marked deleted
    adoptRemote,   // both sides already agree: remember the remote state as known
    forget,        // neither side has it: drop the known state
    conflict,      // changed on both sides without a later one to prefer
};

struct SyncDecision {
    SyncAction action = SyncAction::keep;
    std::int64_t expectedVersion = 0;  // the version a push expects the backend to hold

    bool operator==(const SyncDecision &) const = default;
};

// Whether the decision compares the change times (both sides changed, differently); the local time
// costs a parse of the record, so it is read only then.
bool needsUpdateTimes(const RecordSyncFacts &facts);
// Whether this device changed the record (or deleted it) since the state both sides agreed on.
bool recordChangedHere(const RecordSyncFacts &facts);
SyncDecision decideRecordSync(const RecordSyncFacts &facts);
