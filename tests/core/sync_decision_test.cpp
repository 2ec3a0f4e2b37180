/*
 * Checks how one record is settled from three views of it: the local copy, the remote copy and the
 * last known state. Two tables feed rows of facts to decideRecordSync and compare the action and,
 * for a push, the version it carries. The same rows go through needsUpdateTimes, so that its
 * answer stays in step with the decision. In the first table the three sides decide; in the second
 * a forced direction replaces that comparison.
 */
#include "core/rules/sync_decision.h"

#include <gtest/gtest.h>

namespace {

using A = SyncAction;

// Shorthand for the three sides: "abc" a checksum, v a version, x deleted, t an update time.
struct Side {
    const char *checksum = nullptr;  // null: absent
    std::int64_t version = 0;
    bool deleted = false;
    // Unset means unknown. Where both sides changed and one of the times is unset, the rows expect
    // a conflict instead of a winner.
    std::optional<std::int64_t> time = std::nullopt;
};

// Flattens three sides into the facts. The version and deletion mark of the local side and the
// time of the known side are not copied, so setting them in a row has no effect. The 0 and false
// in {"c", 0, false, 20} only fill the places before the time.
RecordSyncFacts facts(Side local, Side remote, Side known, bool listed = true, bool mayWrite = true) {
    RecordSyncFacts f;
    f.localPresent = local.checksum != nullptr;
    // An absent local side still gets a text, and a different one from the other two sides.
    // Absence therefore has to be read from localPresent; comparing checksums alone would see a
    // change where nothing exists.
    f.localChecksum = QString::fromLatin1(local.checksum ? local.checksum : "empty");
    f.localUpdatedAt = local.time;
    f.remotePresent = remote.checksum != nullptr;
    f.remoteChecksum = QString::fromLatin1(remote.checksum ? remote.checksum : "");
    f.remoteVersion = remote.version;
    f.remoteDeleted = remote.deleted;
    f.remoteUpdatedAt = remote.time;
    f.knownPresent = known.checksum != nullptr;
    f.knownChecksum = QString::fromLatin1(known.checksum ? known.checksum : "");
    f.knownVersion = known.version;
    f.knownDeleted = known.deleted;
    f.listedAtLastRun = listed;
    f.mayWrite = mayWrite;
    return f;
}

const Side none{};

// Takes the facts by value so that it can wrap a row in the table. Its row has local time 30
// against remote 20 and still expects take, without a look at the times.
RecordSyncFacts addedOnly(RecordSyncFacts f) {
    f.addedOnly = true;
    return f;
}

struct Case {
    const char *name;
    RecordSyncFacts facts;
    SyncDecision expected;
    bool comparesTimes = false;
};

TEST(SyncDecision, ThreeWayComparison) {
    // A side counts as changed when it differs from the known one. In "changed here", a2 differs
    // from the known a while the remote is still a at version 3, so the local record is pushed
    // with 3. The pushed version is the remote one, not the known one: 4 where the remote has
    // moved on from 3, and 0 where there is no remote record. Without write permission a push
    // turns into take, or into keep if there is nothing remote to take.
    const std::vector<Case> cases = {
        {"nothing anywhere", facts(none, none, none), {A::keep}},
        {"unchanged", facts({"a"}, {"a", 3}, {"a", 3}), {A::keep}},
        {"new here", facts({"a"}, none, none), {A::pushLocal, 0}},
        {"new here, not writable", facts({"a"}, none, none, true, false), {A::keep}},
        {"new there", facts(none, {"b", 1}, none), {A::take}},
        {"deleted there, never here", facts(none, {"b", 2, true}, none), {A::take}},
        {"changed here", facts({"a2"}, {"a", 3}, {"a", 3}), {A::pushLocal, 3}},
        {"changed here, not writable: the remote one comes back",
         facts({"a2"}, {"a", 3}, {"a", 3}, true, false),
         {A::take}},
        {"changed there", facts({"a"}, {"b", 4}, {"a", 3}), {A::take}},
        {"version moved there with the same content", facts({"a"}, {"a", 4}, {"a", 3}), {A::take}},
        {"gone there without a deletion mark", facts({"a"}, none, {"a", 3}), {A::keep}},
        {"deleted here", facts(none, {"a", 3}, {"a", 3}), {A::pushDeletion, 3}},
        {"deleted here, not writable", facts(none, {"a", 3}, {"a", 3}, true, false), {A::take}},
        {"missing here but never listed: a new remote record", facts(none, {"a", 3}, {"a", 3}, false), {A::take}},
        {"deleted on both sides", facts(none, {"a", 4, true}, {"a", 3}), {A::adoptRemote}},
        {"same change on both sides", facts({"c"}, {"c", 4}, {"a", 3}), {A::adoptRemote}},
        {"restored here after a known deletion", facts({"a"}, {"a", 3, true}, {"a", 3, true}), {A::pushLocal, 3}},
        {"both changed, later here",
         facts({"c", 0, false, 20}, {"d", 4, false, 10}, {"a", 3}),
         {A::pushLocal, 4},
         true},
        {"both changed, later here, not writable",
         facts({"c", 0, false, 20}, {"d", 4, false, 10}, {"a", 3}, true, false),
         {A::take},
         true},
        {"both changed, later there", facts({"c", 0, false, 10}, {"d", 4, false, 20}, {"a", 3}), {A::take}, true},
        {"both changed at the same time",
         facts({"c", 0, false, 10}, {"d", 4, false, 10}, {"a", 3}),
         {A::conflict},
         true},
        {"both changed, no local time", facts({"c"}, {"d", 4, false, 10}, {"a", 3}), {A::conflict}, true},
        {"both changed, no remote time", facts({"c", 0, false, 10}, {"d", 4}, {"a", 3}), {A::conflict}, true},
        // An edit against a deletion: the edited record stands, whichever time is later.
        {"changed here, deleted there",
         facts({"c", 0, false, 10}, {"a", 4, true, 20}, {"a", 3}),
         {A::pushLocal, 4},
         true},
        {"changed here, deleted there, not writable",
         facts({"c", 0, false, 10}, {"a", 4, true, 20}, {"a", 3}, true, false),
         {A::take},
         true},
        {"deleted here, changed there", facts(none, {"d", 4, false, 20}, {"a", 3}), {A::take}},
        {"an added-only record booked on both sides",
         addedOnly(facts({"c", 0, false, 30}, {"d", 4, false, 20}, none)),
         {A::take}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(decideRecordSync(c.facts), c.expected) << c.name;
        // Times matter when a record present here and its remote counterpart both changed in
        // different ways. The same change on both sides, or a local deletion, is settled without
        // them.
        EXPECT_EQ(needsUpdateTimes(c.facts), c.comparesTimes) << c.name;
    }
}

TEST(SyncDecision, ForcedDirections) {
    // Sets one of the two directions and clears the other, so a row cannot ask for both.
    auto forced = [](RecordSyncFacts f, bool download) {
        f.forceDownload = download;
        f.forceUpload = !download;
        return f;
    };
    // The listed flag separates two rows that are otherwise alike: with nothing here and version 7
    // there, an upload deletes the remote record if it was listed at the last run, and takes it if
    // it was not.
    const std::vector<Case> cases = {
        {"download: the remote record wins", forced(facts({"a2"}, {"a", 3}, {"a", 3}), true), {A::take}},
        {"download: nothing there", forced(facts({"a"}, none, {"a", 3}), true), {A::forget}},
        {"upload: the local record wins over the remote version",
         forced(facts({"a2", 0, false, 1}, {"b", 7, false, 9}, {"a", 3}), false),
         {A::pushLocal, 7}},
        {"upload: new here", forced(facts({"a"}, none, none), false), {A::pushLocal, 0}},
        {"upload: not writable", forced(facts({"a"}, {"b", 7}, {"a", 3}, true, false), false), {A::keep}},
        {"upload: only there", forced(facts(none, {"b", 7}, {"a", 3}, false), false), {A::take}},
        {"upload: deleted here", forced(facts(none, {"b", 7}, {"a", 3}), false), {A::pushDeletion, 7}},
        {"upload: nowhere", forced(facts(none, none, {"a", 3}), false), {A::forget}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(decideRecordSync(c.facts), c.expected) << c.name;
        // A forced direction makes times irrelevant, even in the row with times 1 and 9 where both
        // sides changed.
        EXPECT_FALSE(needsUpdateTimes(c.facts)) << c.name;
    }
}

}  // namespace
