// The keys listed at the last run (or at the start), when the store makes them on a worker: a large business
// would otherwise hold the window while hundreds of thousands of keys are joined and hashed; and the deletions
// made here that are still to go, which count among them.

#include <qcoro/qcorofuture.h>

#include "core/cloud/cloud_sync_engine.h"
#include "core/cloud/cloud_sync_service.h"
#include "core/platform/app_error.h"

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
    cloud_.keepUnsentDeletions(unsentDeletions_);
}

void CloudSyncEngine::clearConflicts() {
    conflictKeys_.clear();
    unsentDeletions_.clear();
    cloud_.keepUnsentDeletions(unsentDeletions_);
}

void CloudSyncEngine::takeKeptUnsentDeletions() {
    const QSet<QString> &kept = cloud_.localMeta.unsentDeletions;
    if (kept.isEmpty() && unsentDeletions_.isEmpty()) return;
    // Those noted before the metadata was read join those it kept.
    unsentDeletions_.unite(kept);
    knownRecordKeys_.unite(unsentDeletions_);
    keysNamedHere_.unite(unsentDeletions_);
    cloud_.keepUnsentDeletions(unsentDeletions_);
}

void CloudSyncEngine::pruneUnsentDeletions() {
    const CloudRecordStates &states = *cloud_.localMeta.recordStates;
    unsentDeletions_.removeIf([&](const QString &key) {
        const auto state = states.constFind(key);
        return state == states.cend() || state->deleted || host_->holdsRecord(key);
    });
    cloud_.keepUnsentDeletions(unsentDeletions_);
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
