// The keys listed at the last run (or at the start), when the store makes them on a worker: a large business
// would otherwise hold the window while hundreds of thousands of keys are joined and hashed; and the deletions
// made here that are still to go, which count among them.

#include <qcoro/qcorofuture.h>

#include <nlohmann/json.hpp>

#include "core/cloud/cloud_sync_engine.h"
#include "core/cloud/cloud_sync_service.h"
#include "core/persistence/collection_registry.h"
#include "core/platform/app_error.h"
#include "core/rules/record_ids.h"

void CloudSyncEngine::takeKnownRecordKeys(QFuture<KnownRecordKeys> keys) {
    const std::uint64_t generation = ++knownKeysGeneration_;
    knownKeysPending_ = keys;
    if (keys.isFinished()) {
        landKnownRecordKeys(generation, keys);
        return;
    }
    awaitKnownRecordKeys(generation, std::move(keys));
}

void CloudSyncEngine::setKnownRecordKeys(QSet<QString> keys) {
    ++knownKeysGeneration_;
    knownKeysPending_.reset();
    knownRecordKeys_ = std::move(keys);
    unsentDeletions_.clear();
    keepUnsentDeletions();
}

void CloudSyncEngine::clearConflicts() {
    conflictKeys_.clear();
    unsentDeletions_.clear();
    keepUnsentDeletions();
}

void CloudSyncEngine::keepUnsentDeletions() {
    if (cloud_.localMeta.unsentDeletions == unsentDeletions_) return;
    cloud_.keepUnsentDeletions(unsentDeletions_);
    host_->scheduleSave();
}

std::shared_ptr<const std::string> CloudSyncEngine::unsentDeletionsNote() {
    // Until the note the database holds is read, a save would write over deletions not yet known here.
    if (!storedDeletionsTaken_ || (unsentDeletions_.isEmpty() && !deletionsNoteStored_)) return nullptr;
    deletionsNoteStored_ = !unsentDeletions_.isEmpty();
    QStringList keys(unsentDeletions_.cbegin(), unsentDeletions_.cend());
    keys.sort();
    const CloudRecordStates &states = *cloud_.localMeta.recordStates;
    nlohmann::ordered_json deletions = nlohmann::ordered_json::object();
    for (const QString &key : std::as_const(keys)) {
        nlohmann::ordered_json entry = nlohmann::ordered_json::object();
        const CloudRecordMeta *base = nullptr;
        if (const auto state = states.constFind(key); state != states.cend() && !state->deleted)
            base = &*state;
        else if (const auto kept = storedDeletionStates_.constFind(key); kept != storedDeletionStates_.cend())
            base = &*kept;
        if (base) {
            entry["version"] = base->version;
            entry["checksum"] = base->checksum.toStdString();
        }
        deletions[key.toStdString()] = std::move(entry);
    }
    const QString business =
        cloud_.localMeta.businessId.isEmpty() ? storedDeletionsBusiness_ : cloud_.localMeta.businessId;
    nlohmann::ordered_json note = nlohmann::ordered_json::object();
    note["businessId"] = business.toStdString();
    note["deletions"] = std::move(deletions);
    return std::make_shared<const std::string>(note.dump());
}

void CloudSyncEngine::takeKeptUnsentDeletions(const std::string &stored) {
    storedDeletionsTaken_ = true;
    // Kept with the state, they stand whatever became of the metadata; a key not in the program's shape, or a
    // record held here again, is none.
    const nlohmann::json note = nlohmann::json::parse(stored, nullptr, false);
    const auto business = note.is_object() ? note.find("businessId") : note.end();
    const auto deletions = note.is_object() ? note.find("deletions") : note.end();
    if (business != note.end() && business->is_string() && deletions != note.end() && deletions->is_object()) {
        deletionsNoteStored_ = !deletions->empty();
        storedDeletionsBusiness_ = QString::fromStdString(business->get<std::string>());
        for (auto it = deletions->cbegin(); it != deletions->cend(); ++it) {
            const QString key = QString::fromStdString(it.key());
            const qsizetype slash = key.indexOf(QLatin1Char('/'));
            const CollectionInfo *info = slash > 0 ? collectionByKey(key.left(slash)) : nullptr;
            if (!info || !info->sharedWithCloud || !usableRecordId(QStringView(key).mid(slash + 1)) ||
                host_->holdsRecord(key))
                continue;
            unsentDeletions_.insert(key);
            const auto version = it->find("version");
            const auto checksum = it->find("checksum");
            if (it->is_object() && version != it->end() && version->is_number_integer() && checksum != it->end() &&
                checksum->is_string())
                storedDeletionStates_.insert(
                    key,
                    CloudRecordMeta{
                        version->get<std::int64_t>(), QString::fromStdString(checksum->get<std::string>()), false, {}});
        }
        takeStoredDeletionStates();
    }
    const QSet<QString> &kept = cloud_.localMeta.unsentDeletions;
    if (kept.isEmpty() && unsentDeletions_.isEmpty()) return;
    // Those noted before the metadata was read join those it kept.
    unsentDeletions_.unite(kept);
    knownRecordKeys_.unite(unsentDeletions_);
    keysNamedHere_.unite(unsentDeletions_);
    keepUnsentDeletions();
}

void CloudSyncEngine::takeStoredDeletionStates() {
    if (storedDeletionStates_.isEmpty()) return;
    const QString &business = cloud_.localMeta.businessId;
    if (!business.isEmpty() && business != storedDeletionsBusiness_) {
        // Another business's deletions: none of this one's records.
        for (auto it = storedDeletionStates_.cbegin(); it != storedDeletionStates_.cend(); ++it)
            unsentDeletions_.remove(it.key());
        storedDeletionStates_.clear();
        keepUnsentDeletions();
        return;
    }
    // What the metadata lost of them (removed, damaged, or made anew for the business it no longer named), the run
    // reads from here.
    cloud_.keepMissingRecordStates(storedDeletionStates_);
    if (!business.isEmpty()) keepUnsentDeletions();
}

void CloudSyncEngine::pruneUnsentDeletions() {
    const CloudRecordStates &states = *cloud_.localMeta.recordStates;
    unsentDeletions_.removeIf([&](const QString &key) {
        const auto state = states.constFind(key);
        return state == states.cend() || state->deleted || host_->holdsRecord(key);
    });
    storedDeletionStates_.removeIf([&](const auto &entry) { return !unsentDeletions_.contains(entry.key()); });
    keepUnsentDeletions();
    // A deletion still to go (left in conflict, refused) stays known: the next run finds it again, never the
    // cloud's record as one this device never held.
    knownRecordKeys_.unite(unsentDeletions_);
}

QCoro::Task<> CloudSyncEngine::knownRecordKeysReady() {
    if (!knownKeysPending_) co_return;
    const std::uint64_t generation = knownKeysGeneration_;
    const QFuture<KnownRecordKeys> keys = *knownKeysPending_;
    try {
        co_await QFuture<void>(keys);
    } catch (...) {
        // Told where the keys land.
    }
    landKnownRecordKeys(generation, keys);
}

QCoro::Task<> CloudSyncEngine::awaitKnownRecordKeys(std::uint64_t generation, QFuture<KnownRecordKeys> keys) {
    // The store stays until the keys are in: they are no work of the window's, but the engine's to take.
    const std::shared_ptr<void> operation = host_->holdOperation();
    try {
        co_await QFuture<void>(keys);
    } catch (...) {
    }
    landKnownRecordKeys(generation, keys);
}

void CloudSyncEngine::landKnownRecordKeys(std::uint64_t generation, const QFuture<KnownRecordKeys> &keys) {
    // Replaced meanwhile, or already taken by another waiter.
    if (generation != knownKeysGeneration_ || !knownKeysPending_) return;
    knownKeysPending_.reset();
    try {
        // Moved out, not copied: a copy shared with the future would be copied whole at the next insert. Only
        // this landing reads the set. (The future's own takeResult() is not used: it resets the future, and a
        // second waiter woken by its end would then wait for ever.)
        if (const KnownRecordKeys landed = keys.result()) {
            knownRecordKeys_ = std::move(*landed);
            // The records deleted here before the listing (kept over a restart) are known too.
            knownRecordKeys_.unite(unsentDeletions_);
        }
    } catch (...) {
        logFailure("Bulut kayıt anahtarları okunamadı: ", std::current_exception());
    }
}
