// The keys listed at the last run (or at the start), when the store makes them on a worker: a large business
// would otherwise hold the window while hundreds of thousands of keys are joined and hashed.

#include <qcoro/qcorofuture.h>

#include "core/cloud/cloud_sync_engine.h"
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
        if (const KnownRecordKeys landed = keys.result()) knownRecordKeys_ = std::move(*landed);
    } catch (...) {
        logFailure("Bulut kayıt anahtarları okunamadı: ", std::current_exception());
    }
}
