#pragma once

// What the synchronisation engine needs of the store that holds the records: their lists and kept texts, the
// login's rights over them, putting taken records in, the session and the status the window shows. The
// store implements it (store/store_cloud_host.h); the engine reaches the store through nothing else.

#include <qcoro/qcorotask.h>

#include <QSet>
#include <QString>
#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/cloud/cloud_types.h"
#include "core/persistence/kept_cloud_lists.h"
#include "core/persistence/kept_texts.h"
#include "core/persistence/records_in_place.h"
#include "core/persistence/state_apart.h"
#include "core/persistence/store_change.h"

struct AppUser;
struct CloudRecord;
struct StoreState;

// What changed here since the last synchronisation run, from the store's change batches: whole collections,
// single record keys ("collection/id") and the shared settings.
struct CloudLocalChanges {
    std::bitset<kCollectionCount> collections;
    QSet<QString> keys;
    bool settings = false;
    bool isEmpty() const { return collections.none() && keys.isEmpty() && !settings; }
    void note(const StoreChange &change);
};

// Shared records keyed "collection/id", each with its JSON text as the state document holds it.
using CloudRecordMap = std::vector<std::pair<QString, std::string>>;

class CloudSyncHost {
public:
    virtual ~CloudSyncHost() = default;

    // ---- The records: the file steps walk the lab and imaging lists, the known keys read the shared lists' ids
    virtual const StoreState &records() const = 0;

    // ---- Kept texts of the shared records ("collection/id" keys, the settings first, in the cloud order)
    // The texts as kept now, none made (the agreed texts are kept from them before a change drops them).
    virtual const KeptTexts &keptTexts() const = 0;
    virtual std::shared_ptr<const KeptList> keptTextsOf(Collection collection) = 0;
    // The kept text of one record; null when the collection lists no record with that id.
    virtual KeptRecordPtr keptRecord(Collection collection, const QString &id) = 0;
    // Completes when the texts being taken in the background are in and those missing are made, a slice at a
    // time between the window's events (a comparison of every record's text would otherwise make them all at
    // once while the window waits).
    virtual QCoro::Task<> keptTextsReady() = 0;
    // The state cut into the shared records (cloud_records.cpp): the collections the login may read (all of them
    // without a context or for the owner), each with every record that has an id, the settings first.
    KeptCloudRecords keptCloudRecords();
    CloudRecordMap localCloudRecords();
    // Null when this device holds no record under the key (or may not share it).
    KeptRecordPtr keptCloudRecord(const QString &key);
    // Whether the state lists a record under the key, whatever the login may read; no text is made for it.
    bool holdsRecord(const QString &key) const;
    // The shared records among the given changes (those of changed collections, the named keys, the settings),
    // in the cloud record order.
    KeptCloudRecords keptCloudRecordsOf(const CloudLocalChanges &changes);
    // The same in two steps: what to take, found here (the named records, whole collections' kept texts), and the
    // records put together from it, on any thread (a whole business's keys after a reload).
    struct KeptRecordsPlan {
        struct Part {
            QString prefix;                                        // "collection/"
            std::shared_ptr<const KeptList> whole;                 // every record of the collection, or
            std::vector<std::pair<QString, KeptRecordPtr>> named;  // those named (id, text), in id order, or
            std::optional<QStringList> only;                       // with `whole`: the many named, found there
        };
        // Past this many named records of one collection, they are found in its texts where they are put together.
        static constexpr qsizetype kNamedFoundHere = 2000;
        std::optional<KeptRecordPtr> settings;
        std::vector<Part> parts;  // in the cloud record order
        KeptCloudRecords records() const;
    };
    KeptRecordsPlan keptCloudRecordsPlan(const CloudLocalChanges &changes);
    // The changes' named ids by collection, as the plan groups them (on any thread).
    static QHash<QString, QStringList> idsByCollection(const CloudLocalChanges &changes);
    KeptRecordsPlan keptCloudRecordsPlan(const CloudLocalChanges &changes, QHash<QString, QStringList> ids);
    CloudRecordMap localCloudRecordsOf(const CloudLocalChanges &changes);
    // The keys of localCloudRecords without building the records.
    QSet<QString> localCloudRecordKeys() const;
    // Every shared record, as lists whose keys a worker makes (KeptCloudLists::records()).
    KeptCloudLists keptCloudLists();
    // A record changed in place (its file key or upload flag): its kept text is made again when asked.
    virtual void dropKeptTexts(const StoreChange &change) = 0;

    // ---- The login's rights (every collection and record while no context is held; cloud_scope.cpp)
    virtual const std::optional<CloudUserContext> &userContext() const = 0;
    bool entityAllowed(const QString &collection, bool write = false) const;
    bool recordAllowed(const QString &collection, const std::string *record, bool write = false) const;

    // ---- Putting records in and keeping them (the flows are the engine's: cloud_apply.cpp)
    virtual QCoro::Task<QString> writeSafetyBackup(QString prefix) = 0;
    // While set, a whole state or records are being put in: changes are neither saved nor synchronised.
    virtual void setLoading(bool loading) = 0;
    // The whole document as the state stands: what a failed reload rolls back to.
    virtual std::string stateText() const = 0;
    // Replaces the whole state by the document, the settings first reset to their defaults; throws as the reader.
    virtual void reloadFromDocument(const std::string &document) = 0;
    // Puts the records in where they stand (records_in_place.h); none when the reader must read them whole.
    virtual std::optional<RecordsPut> putRecordsInPlace(const std::vector<RecordToPut> &records) = 0;
    // Tells a state built apart from one that changed meanwhile: a change made here or a kept text dropped since
    // the mark was taken makes another mark.
    struct StateMark {
        std::uint64_t generation = 0;
        std::array<std::uint64_t, kCollectionCount> drops{};
        bool operator==(const StateMark &) const = default;
    };
    virtual StateMark stateMark() const = 0;
    // The current document as its kept texts hold it, in parts joined on any thread.
    virtual KeptDocument keptDocument() = 0;
    // Moves a state built apart from the listed records in (state_apart.h), with its texts, the sequence kept
    // past any id drawn meanwhile; nobody is signed in afterwards.
    virtual void moveInApart(StateApart &apart, const ListedState &listed) = 0;
    // The local user signed in with a verified cloud access; none when nobody is.
    virtual std::optional<QString> signedInUser() const = 0;
    // After a reload: the session of the user noted before it stays only while that user is still active and the
    // cloud access verified.
    virtual void keepSignedInUser(const std::optional<QString> &userId) = 0;
    virtual QCoro::Task<> persistNow(bool force) = 0;
    // A save soon, as after a change (what the engine keeps beside the state changed).
    virtual void scheduleSave() = 0;
    // The deletions still to go as the database kept them beside the state (the engine's note; empty for none).
    virtual QCoro::Task<std::string> storedUnsentDeletions() = 0;
    // Announces a change and schedules the save (and a run, unless the engine suppresses it).
    virtual void notifyListeners(const StoreChange &change) = 0;
    // Announces a change to the views only, with where it comes from.
    virtual void notifyViews(const StoreChange &change, ChangeOrigin origin) = 0;
    // Held while a run or a start-up is under way: the store is not destroyed under it.
    virtual std::shared_ptr<void> holdOperation() = 0;

    // ---- The session
    virtual bool configured() const = 0;
    // A backend session, a business and a user context.
    virtual bool connected() const = 0;
    virtual bool authenticated() const = 0;
    virtual void setUserContext(std::optional<CloudUserContext> context) = 0;
    // The local user signed in, or nobody.
    virtual void setSignedInUser(std::optional<QString> userId) = 0;
    // The id of the active local user of the cloud identity; none when no active user has it.
    virtual std::optional<QString> activeLocalUser(const QString &appUserId, const QString &email) const = 0;
    // The veterinary state brought in line with a session that ended.
    virtual void enforceVeterinaryState() = 0;
    // Keeps the current branch among the login's; answers whether it moved (nothing is announced).
    virtual bool keepCurrentBranchAccessible() = 0;
    // The local users, for the merge of the cloud users (the engine's refreshUsers); and a new record id.
    virtual std::vector<std::shared_ptr<AppUser>> &users() = 0;
    virtual QString nextId(std::string_view prefix) = 0;
    virtual QCoro::Task<> refreshBookingGuard() = 0;
    virtual QCoro::Task<> refreshAnnouncements() = 0;
    // Puts the online booking requests read from the backend in; answers how many came in.
    virtual int importBookingRequests(const std::vector<std::string> &rows) = 0;

    // ---- The status the window shows
    virtual CloudSyncPhase phase() const = 0;
    virtual QString statusText() const = 0;
    virtual void setStatus(CloudSyncPhase phase, const QString &message) = 0;
    virtual bool changesPending() const = 0;
    // Sets the flag without telling the views (a status follows).
    virtual void setChangesPending(bool pending) = 0;
    // Sets the flag; tells the views when it was not set.
    virtual void markChangesPending() = 0;
    virtual void setLastSyncAt(std::optional<LocalDateTime> at) = 0;

private:
    mutable std::shared_ptr<void> recordParser_;  // reused from one record test to the next
};
