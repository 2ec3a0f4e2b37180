#pragma once

// Records changed on this device and in the cloud since they last agreed: the agreed texts kept for the
// merge, the merge itself with the stock quantities that follow the movements, and the notice of changes made
// here that a later change replaced.

#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cloud/cloud_local_meta.h"
#include "core/cloud/cloud_sync_service.h"
#include "core/persistence/kept_texts.h"

// Before a change drops the kept texts it names, keeps those of shared records still as agreed with the cloud
// (their checksum is the agreed state's) where none is kept yet. A change of every collection (a reload, a
// restore) keeps nothing: it is no edit of records. Answers whether it kept any.
bool keepCloudAgreedTexts(CloudAgreedTexts &agreed, const KeptTexts &kept, const CloudRecordStates &states,
                          const StoreChange &change);
// Texts whose record is no longer at the state they were agreed at go; answers whether any went.
bool pruneCloudAgreedTexts(CloudAgreedTexts &agreed, const CloudRecordStates &states);

// What the stock movements this device has not sent yet add to the quantities: by branch balance
// ("<branch id>/<item id>") and by item (all branches together).
struct StockMovementEffects {
    QHash<QString, double> byBalance;
    QHash<QString, double> byItem;
};
StockMovementEffects stockMovementEffects(const std::vector<std::string_view> &movements);

struct CloudMergeInput {
    QString key;                             // "collection/id"
    std::optional<std::string_view> agreed;  // the record as both sides last agreed on it, where kept
    std::string_view local;
    std::string_view remote;
    // Whether this device's change is the later one; none when the times are equal or unknown.
    std::optional<bool> localLater;
    const StockMovementEffects *stock = nullptr;  // for branch balances and stock items
};

struct CloudMerge {
    std::string text;  // the record both sides are to hold, as this program writes it
    QString checksum;
    bool localReplaced = false;  // a change made here gave way to one written to the cloud later
    // The record holds nothing the cloud's lacks (change times and derived quantities aside): taking the cloud's
    // instead loses nothing made here.
    bool sameAsRemote = false;
    // The cloud's record stands as it is (a ticket deleted there): it is taken, whatever its text reads as here.
    bool remoteWhole = false;
};

// Whether a ticket's text holds a deletion time (a deleted ticket stays listed, cancelled).
bool ticketTextDeleted(std::string_view text);

// The record made of a change here and one in the cloud. Fields and entries (care entries, ticket lines and
// payments, measurements, attachments, …) are merged against the agreed text; only two changes of one field
// or entry are settled by the time rule. Without the agreed text the later record stands whole. A branch
// balance or item holds the cloud's quantity plus what this device's unsent movements add to it. A ticket
// deleted on one side stands as that side deleted it, whatever the other changed. None when the time rule
// cannot settle a clash or the merged record does not read.
std::optional<CloudMerge> mergeCloudChange(const CloudMergeInput &input);

// What a run replaced, by the names of the records.
struct CloudReplacements {
    QStringList byLaterChange;  // changes here a change written to the cloud after them replaced
    QStringList notWritable;    // changes here this login may not make
    // Tickets changed here (corrected, paid) and deleted on another device: the change gave way, with its money.
    QStringList changedHereDeletedElsewhere;
    // Tickets deleted here and changed on another device: that change gave way.
    QStringList deletedHereChangedElsewhere;
    // Records deleted here and changed on another device: the changed record stands on both.
    QStringList deletionUndoneHere;
    // Records changed here and deleted on another device: this change stands on both, and the record with it.
    QStringList keptOverDeletion;
    // Records deleted that came back from another device that changed them.
    QStringList cameBack;
};
// The sentences on the records whose change here or on another device gave way, naming the backup that holds what
// this device had; empty without any.
QString cloudReplacementText(const CloudReplacements &replaced, const QString &backupPath);
