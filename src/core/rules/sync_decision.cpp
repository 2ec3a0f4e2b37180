/*
 * Decides what happens to one record that may exist on this device, on the backend and in the
 * state both last agreed on. Small predicates compare each side with that agreed state, and
 * decideRecordSync turns their answers into an action, the first matching rule winning.
 * needsUpdateTimes is asked beforehand, so that the local change time is supplied only for a
 * possible comparison. The functions are pure and share nothing but the facts passed in.
 */
#include "core/rules/sync_decision.h"

namespace {

// Absence alone is not a deletion: without listedAtLastRun the record counts as never having
// arrived here.
bool locallyDeleted(const RecordSyncFacts &f) {
    return !f.localPresent && f.knownPresent && !f.knownDeleted && f.listedAtLastRun;
}

bool localChanged(const RecordSyncFacts &f) {
    if (!f.knownPresent) return f.localPresent;
    return locallyDeleted(f) || (f.localPresent && (f.knownDeleted || f.localChecksum != f.knownChecksum));
}

bool remoteChanged(const RecordSyncFacts &f) {
    if (!f.knownPresent) return f.remotePresent;
    return !f.remotePresent || f.remoteVersion != f.knownVersion || f.remoteChecksum != f.knownChecksum ||
           f.remoteDeleted != f.knownDeleted;
}

// Having no agreed state makes both sides count as changed, so this case has to be picked out
// before the change times are compared.
bool bookedOnBoth(const RecordSyncFacts &f) {
    return f.addedOnly && f.localPresent && f.remotePresent && !f.remoteDeleted && !f.knownPresent;
}

}  // namespace

bool recordChangedHere(const RecordSyncFacts &f) { return localChanged(f) && !bookedOnBoth(f); }

bool needsUpdateTimes(const RecordSyncFacts &f) {
    if (f.forceDownload || f.forceUpload || !f.localPresent || !localChanged(f) || !remoteChanged(f)) return false;
    if (bookedOnBoth(f)) return false;
    return !(f.remotePresent && !f.remoteDeleted && f.remoteChecksum == f.localChecksum);
}

SyncDecision decideRecordSync(const RecordSyncFacts &f) {
    using A = SyncAction;
    if (f.forceDownload) return {f.remotePresent ? A::take : A::forget};
    if (f.forceUpload) {
        if (f.localPresent)
            return f.mayWrite ? SyncDecision{A::pushLocal, f.remotePresent ? f.remoteVersion : 0}
                              : SyncDecision{A::keep};
        // This device's copy is one without the records it deleted.
        if (locallyDeleted(f) && f.remotePresent && !f.remoteDeleted && f.mayWrite)
            return {A::pushDeletion, f.remoteVersion};
        return {f.remotePresent ? A::take : A::forget};
    }

    const bool localChange = localChanged(f);
    const bool remoteChange = remoteChanged(f);
    const bool remoteLive = f.remotePresent && !f.remoteDeleted;

    // This device neither holds nor deleted the record, so it is fetched even when the remote side
    // has not changed.
    if (!f.localPresent && !locallyDeleted(f) && remoteLive) return {A::take};
    if (localChange && remoteChange) {
        // Both sides arrived at the same content, or both deleted it.
        if (f.localPresent && remoteLive && f.remoteChecksum == f.localChecksum) return {A::adoptRemote};
        if (!f.localPresent && f.remotePresent && f.remoteDeleted) return {A::adoptRemote};
        if (bookedOnBoth(f)) return {A::take};
        // An edit against a deletion: the edited record stands on both sides, so nothing typed is lost; the
        // deleting side is told by name and may delete it again.
        if (!f.localPresent && remoteLive) return {A::take};
        if (f.localPresent && f.remotePresent && f.remoteDeleted)
            return f.mayWrite ? SyncDecision{A::pushLocal, f.remoteVersion} : SyncDecision{A::take};
        if (f.localUpdatedAt && f.remoteUpdatedAt && *f.localUpdatedAt > *f.remoteUpdatedAt)
            return f.mayWrite ? SyncDecision{A::pushLocal, f.remoteVersion} : SyncDecision{A::take};
        if (f.localUpdatedAt && f.remoteUpdatedAt && *f.remoteUpdatedAt > *f.localUpdatedAt) return {A::take};
        // Reached when the change times are equal or one is missing.
        return {A::conflict};
    }
    if (localChange && f.mayWrite) {
        // The remote side is unchanged here, so the agreed version is the one it holds; 0 stands
        // for a record it has never had.
        const std::int64_t expected = f.knownPresent ? f.knownVersion : 0;
        if (f.localPresent) return {A::pushLocal, expected};
        if (f.remotePresent) return {A::pushDeletion, expected};
        return {A::keep};
    }
    // Without write permission a local change gives way to the remote record, but a record that
    // exists only here is kept.
    if (localChange || remoteChange) return {f.remotePresent ? A::take : A::keep};
    return {A::keep};
}
