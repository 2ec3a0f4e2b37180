// The synchronisation run: a three-way comparison of every record key between this device, the backend and the
// last synchronised state, with the deletion guard, the apply, the attachment files and the booking requests.
// The run, its timers and what the store hands the engine are here; each step is a function of its own in the
// files beside this one (cloud_engine_steps.h), and a run's working sets travel between them in a CloudSyncRun.

#include "core/cloud/cloud_sync_engine.h"

#include <qcoro/qcorotimer.h>

#include <QCryptographicHash>
#include <QDebug>
#include <nlohmann/json.hpp>

#include "core/cloud/cloud_engine_steps.h"
#include "core/cloud/cloud_merge.h"
#include "core/cloud/cloud_record_names.h"
#include "core/cloud/cloud_sync_service.h"
#include "core/cloud/supabase_client.h"
#include "core/persistence/collection_registry.h"
#include "core/platform/app_error.h"

using namespace enginesteps;

namespace {

// What a run the program's close ended answers its caller.
const QString kEndedByCloseText = QStringLiteral("Program kapandığı için bulut eşitlemesi yarıda kaldı.");

std::string quotedText(const QString &text) { return nlohmann::json(text.toStdString()).dump(); }

// Who the run works for: a change of any of these changes what a comparison reads and may write. Kept
// in the cloud metadata beside the change mark, as a digest.
QString contextFingerprint(const CloudUserContext &context, const QString &businessId) {
    const QString text =
        QStringList{businessId, context.appUserId, context.role, context.linkedStaffId.value_or(QString()),
                    context.permissions.join(QLatin1Char(','))}
            .join(QChar(0x1f));
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// The first few names, then how many more.
QString namedRecords(const QStringList &all) { return firstNamed(all, QStringLiteral("kayıt")); }

// The status text's sentence on the refused records; empty without any.
QString refusedRecordsText(const QMap<QString, CloudSyncEngine::Refusals::Refusal> &refused) {
    if (refused.isEmpty()) return {};
    QStringList names;
    for (const auto &refusal : refused) names.append(refusal.name);
    const QString list = namedRecords(names);
    const QString after = refused.size() == 1
                              ? QStringLiteral("Kayıt cihazda duruyor; düzeltilip kaydedildiğinde yeniden gönderilir.")
                              : QStringLiteral(
                                    "Kayıtlar cihazda duruyor; düzeltilip kaydedildiklerinde yeniden "
                                    "gönderilir.");
    return QStringLiteral("Sunucunun kabul etmediği %1 kayıt buluta gönderilmedi: %2. %3")
        .arg(QString::number(refused.size()), list, after);
}

// The notice of records the run newly set aside; told once.
QString setAsideNoticeText(const QStringList &names) {
    return QStringLiteral(
               "Sunucunun kabul etmediği %1 kayıt eşitlemenin dışında bırakıldı: %2. Kayıt bu cihazda olduğu gibi "
               "duruyor; burada ya da bulutta değiştiğinde yeniden gönderilir. Diğer kayıtlar otomatik olarak "
               "eşitlenmeye devam ediyor.")
        .arg(QString::number(names.size()), namedRecords(names));
}

// The status text's sentence on the cloud's records this device could not read (a number past the bound); empty
// without any.
QString unreadableRecordsText(const QMap<QString, QString> &unreadable) {
    if (unreadable.isEmpty()) return {};
    return QStringLiteral(
               "Buluttaki %1 kayıt okunamadığı için alınmadı: %2. Kayıttaki bir sayı izin verilen sınırın "
               "dışında; kayıt düzeltildiğinde yeniden alınır.")
        .arg(QString::number(unreadable.size()), namedRecords(unreadable.values()));
}

// The status text's sentence on the cloud's stock transfers whose status this device does not know; empty without
// any.
QString unknownTransferStatusText(const QMap<QString, QString> &unknown) {
    if (unknown.isEmpty()) return {};
    return QStringLiteral(
               "Buluttaki %1 stok transferinin durumu tanınmadığı için alınmadı: %2. Bu cihaz transferi "
               "değiştirmez ve buluta yazmaz.")
        .arg(QString::number(unknown.size()), namedRecords(unknown.values()));
}

// The status text's sentence on the cloud's records whose identity does not hold (cloudRowIdentityHolds), named by
// what this device holds once the run's records are in (a new device's stock items, customers and pets); empty
// without any.
QString misidentifiedRecordsText(const QMap<QString, std::string> &misidentified, const StoreState &state) {
    if (misidentified.isEmpty()) return {};
    QStringList names;
    for (auto it = misidentified.cbegin(); it != misidentified.cend(); ++it)
        names.append(cloudRecordName(it.key(), *it, &state));
    return QStringLiteral(
               "Buluttaki %1 kaydın kimlik bilgisi geçersiz ya da başka bir kayda ait olduğu için alınmadı: %2. Bu "
               "cihazdaki kayıtlar olduğu gibi duruyor; bu cihaz o kayıtları değiştirmez ve buluta yazmaz.")
        .arg(QString::number(misidentified.size()), namedRecords(names));
}

// The status text's sentences on what the run left: refused, unreadable and replaced records.
QString leftRecordsText(CloudSyncRun &run, const QMap<QString, CloudSyncEngine::Refusals::Refusal> &refusals) {
    QString refused = refusedRecordsText(refusals);
    for (const QString &unread :
         {misidentifiedRecordsText(run.misidentifiedNow, run.host.records()), unreadableRecordsText(run.unreadableNow),
          unknownTransferStatusText(run.unknownStatusNow)})
        if (!unread.isEmpty()) refused = refused.isEmpty() ? unread : refused + QLatin1Char(' ') + unread;
    // Changes made here that the cloud's record replaced are told in every case, and once more by the window.
    CloudReplacements replacements;
    using Why = CloudSyncRun::LostHere::Why;
    replacements.changedHereDeletedElsewhere = run.ticketsChangedHere;
    for (const CloudSyncRun::LostHere &lost : run.lostHere) {
        switch (lost.why) {
            case Why::laterChange:
                replacements.byLaterChange.append(lost.name);
                break;
            case Why::notWritable:
                replacements.notWritable.append(lost.name);
                break;
            case Why::deletionUndone:
                replacements.deletionUndoneHere.append(lost.name);
                break;
            case Why::keptOverDeletion:
                replacements.keptOverDeletion.append(lost.name);
                break;
            case Why::cameBack:
                replacements.cameBack.append(lost.name);
                break;
            case Why::ticketDeleted:
                replacements.changedHereDeletedElsewhere.append(lost.name);
                break;
        }
    }
    replacements.deletedHereChangedElsewhere = run.ticketsDeletedHere;
    if (const QString replaced = cloudReplacementText(replacements, run.cloud.lastSafetyBackupPath);
        !replaced.isEmpty()) {
        run.cloud.replacementNotice = replaced;
        refused = refused.isEmpty() ? replaced : refused + QLatin1Char(' ') + replaced;
    }
    return refused;
}

}  // namespace

// ---- The engine, its timers and what the store hands it

CloudSyncEngine::CloudSyncEngine(std::unique_ptr<CloudSyncHost> host, CloudSyncService &cloud)
    : host_(std::move(host)), cloud_(cloud) {
    syncTimer_.setSingleShot(true);
    syncTimer_.setInterval(3000);
    QObject::connect(&syncTimer_, &QTimer::timeout, &syncTimer_, [this] {
        if (holds_ == 0) sync();
    });
    pollTimer_.setInterval(3000);
    QObject::connect(&pollTimer_, &QTimer::timeout, &pollTimer_, [this] {
        if (!host_->connected()) {
            if (waitingForConnection_ && !resuming_ && !cloud_.isClosed() && cloud_.hasSession()) resumeSession();
            return;
        }
        waitingForConnection_ = false;  // signed in again meanwhile
        if (!syncInProgress_ && holds_ == 0 && host_->phase() != CloudSyncPhase::conflict) sync();
    });
}

void CloudSyncEngine::setTimerIntervals(int syncMs, int pollMs) {
    syncTimer_.setInterval(syncMs);
    syncIntervalMs_ = syncMs;
    pollTimer_.setInterval(pollMs);
}

void CloudSyncEngine::takeChange(const StoreChange &change, ChangeOrigin origin) {
    attachmentRecordsToVisit_.note(change);
    // After a reload or cloud records put in, the store has just made every text again from the records as they
    // are: none is dropped and nothing is a change made here.
    if (origin != ChangeOrigin::local) return;
    // The agreed texts are kept while the texts the change names still stand; the change is noted once they are
    // dropped, so a record it deleted no longer reads as held.
    if (!applyingRecords_ &&
        keepCloudAgreedTexts(cloud_.agreedTexts, host_->keptTexts(), *cloud_.localMeta.recordStates, change))
        cloud_.saveAgreedTexts();
    host_->dropKeptTexts(change);
    if (!applyingRecords_) noteLocalChange(change);
}

void CloudSyncEngine::noteLocalChange(const StoreChange &change) {
    localChanges_.note(change);
    if (changedWhileApplying_) changedWhileApplying_->note(change);
    if (changedDuringRun_) changedDuringRun_->note(change);
    CloudLocalChanges named;
    named.note(change);
    keysNamedHere_.unite(named.keys);
    noteDeletions(named.keys);
}

void CloudSyncEngine::noteDeletions(const QSet<QString> &keys) {
    const CloudRecordStates &states = *cloud_.localMeta.recordStates;
    bool changed = false;
    for (const QString &key : keys) {
        const CollectionInfo *info = collectionByKey(key.left(key.indexOf(QLatin1Char('/'))));
        if (!info || !info->sharedWithCloud) continue;
        // Only a record the cloud may hold: one known at the last run (or still being listed at the start), one
        // with a live state, or one noted already. A record made here and never sent needs nothing.
        const auto state = states.constFind(key);
        const bool mayMatter = unsentDeletions_.contains(key) || knownRecordKeys_.contains(key) || knownKeysPending_ ||
                               (state != states.cend() && !state->deleted);
        if (!mayMatter) continue;
        if (host_->holdsRecord(key)) {
            if (unsentDeletions_.remove(key)) changed = true;
        } else if (!unsentDeletions_.contains(key)) {
            unsentDeletions_.insert(key);
            changed = true;
        }
    }
    if (changed) keepUnsentDeletions();
}

void CloudSyncEngine::scheduleAfterChange(const StoreChange &change) {
    if (!host_->connected() || applyingRecords_ || suppressSync_) return;
    // Only a shared record, or shared settings unlike the agreed ones, has anything to send: a sign-in's own
    // changes (its users, the settings read again) say "Gönderim bekliyor" for nothing.
    bool shared = false;
    for (std::size_t i = 0; i < change.collections.size() && !shared; ++i)
        shared = change.collections.test(i) && collectionInfo(Collection(i)).sharedWithCloud;
    if (!shared && !(change.settings && !recordMatchesLocal(QStringLiteral("settings/settings")))) return;
    host_->markChangesPending();
    syncTimer_.start(syncIntervalMs_);
}

bool CloudSyncEngine::changesLeftWaiting() const {
    if (!changedDuringRun_) return false;
    const CloudLocalChanges &changes = *changedDuringRun_;
    for (std::size_t c = 0; c < kCollectionCount; ++c)
        if (changes.collections.test(c) && collectionInfo(Collection(c)).sharedWithCloud) return true;
    QSet<QString> keys = changes.keys;
    if (changes.settings) keys.insert(QStringLiteral("settings/settings"));
    // Each as this device holds it now against the state the cloud and this device agree on; one set aside as it
    // stands waits for nothing.
    const CloudRecordStates &states = *cloud_.localMeta.recordStates;
    for (const QString &key : std::as_const(keys)) {
        const KeptRecordPtr local = host_->keptCloudRecord(key);
        const auto state = states.constFind(key);
        const bool agreed =
            local ? state != states.cend() && state->heldAs(local->checksum) : state == states.cend() || state->deleted;
        const auto refusal = refusals_.records.constFind(key);
        const bool setAside = local && refusal != refusals_.records.cend() && refusal->checksum == local->checksum;
        if (!agreed && !setAside) return true;
    }
    return false;
}

void CloudSyncEngine::stopTimers() {
    syncTimer_.stop();
    pollTimer_.stop();
}

void CloudSyncEngine::startPolling() {
    pollTimer_.stop();
    if (cloud_.isClosed()) return;
    pollTimer_.start();
}

void CloudSyncEngine::releaseHold() {
    if (--holds_ > 0) return;
    // A change held back meanwhile goes up at the usual pace.
    if (host_->changesPending() && host_->connected() && !syncTimer_.isActive()) syncTimer_.start(syncIntervalMs_);
}

void CloudLocalChanges::note(const StoreChange &change) {
    if (change.settings) settings = true;
    for (std::size_t c = 0; c < kCollectionCount; ++c) {
        if (!change.collections.test(c)) continue;
        const QStringList *ids = change.idsOf(Collection(c));
        if (!ids) {
            collections.set(c);
            continue;
        }
        const QString prefix = collectionInfo(Collection(c)).keyText() + QLatin1Char('/');
        for (const QString &id : *ids) keys.insert(prefix + id);
    }
}

// ---- The run

namespace enginesteps {

// A step after the records that failed is named in the status text; the run goes on.
void skipStep(CloudSyncRun &run, const char *logPrefix, const QString &step) {
    // The close ends the run instead.
    if (endedByClose(std::current_exception())) throw;
    logFailure(logPrefix, std::current_exception());
    const QString named = QStringLiteral("%1 (%2)").arg(step, friendlyCloudError(std::current_exception()));
    if (!run.skippedSteps.contains(named)) run.skippedSteps << named;
}

}  // namespace enginesteps

// The verified context of the login, the refusals and files of this business and rights, and the files' keys.
QCoro::Task<> CloudSyncEngine::beginRun(CloudSyncRun &run) {
    CloudSyncHost &host = run.host;
    std::optional<CloudUserContext> context = co_await run.cloud.currentUserContext();
    if (!context) throw CloudStateError(QStringLiteral("Ridudizud oturumu doğrulanamadı."));
    if (contextForTesting_) contextForTesting_(*context);
    host.setUserContext(context);
    run.context = *context;
    run.clockCorrection = run.cloud.changeTimeCorrectionMicros();
    // The metadata made anew for the verified business holds none of the deletions kept beside the state.
    takeStoredDeletionStates();
    // Those set aside before a restart stay set aside.
    if (refusals_.businessId != run.cloud.localMeta.businessId)
        refusals_ = Refusals{run.cloud.localMeta.businessId, run.cloud.localMeta.setAside};
    run.fingerprint = contextFingerprint(*context, run.cloud.localMeta.businessId);
    if (attachmentRecordsToVisit_.context != run.fingerprint) {
        attachmentRecordsToVisit_.all = true;
        attachmentRecordsToVisit_.context = run.fingerprint;
    }
    try {
        run.labFilesChanged = co_await prepareAttachmentObjectKeys();
    } catch (...) {
        skipStep(run, "Bulut dosya anahtarları hazırlanamadı: ", QStringLiteral("tahlil ve görüntüleme dosyaları"));
    }
}

// The end of a run that exchanged its records: the status it ends in; answers whether it ended ready.
bool CloudSyncEngine::finishRun(CloudSyncRun &run) {
    CloudSyncHost &host = run.host;
    QString skipped =
        run.skippedSteps.isEmpty()
            ? QString()
            : QStringLiteral(" Tamamlanamayan adım: %1.").arg(run.skippedSteps.join(QStringLiteral("; ")));
    if (run.unsentOutOfSight > 0)
        skipped += QStringLiteral(" Erişiminiz dışında kalan %1 kayıttaki değişiklik buluta gönderilmedi.")
                       .arg(run.unsentOutOfSight);
    const QString refused = leftRecordsText(run, refusals_.records);
    if (!run.setAsideNow.isEmpty()) setAsideNotice_ = setAsideNoticeText(run.setAsideNow);
    if (!conflictKeys_.isEmpty()) {
        host.setStatus(CloudSyncPhase::conflict,
                       QStringLiteral("%1 kayıtta aynı anda değişiklik yapıldı. Farklı kayıtlar eşitlendi; "
                                      "çakışan kayıtların üzerine yazılmadı. Otomatik eşitleme çözüm "
                                      "seçilene kadar durduruldu. Ayarlar > Bulut bölümünden Buluttan indir "
                                      "veya Bu cihazı yükle seçeneğini kullanın.")
                               .arg(conflictKeys_.size()) +
                           (refused.isEmpty() ? QString() : QLatin1Char(' ') + refused) + skipped);
        return false;
    }
    localChangesKnown_ = true;
    const bool filesChanged = run.labFilesChanged || run.imagingFilesChanged;
    const QString unsent = attachmentUploadProblems_.isEmpty()
                               ? QString()
                               : QStringLiteral(
                                     "Kayıtlar güncel; %1 tahlil/görüntüleme dosyası bozuk, değişmiş veya geçersiz "
                                     "olduğu için buluta gönderilemedi (ayrıntı kaydın dosyalar bölümünde).")
                                     .arg(attachmentUploadProblems_.size());
    host.setStatus(CloudSyncPhase::ready,
                   (!refused.isEmpty()  ? refused + QStringLiteral(" Diğer kayıtlar eşitlendi.")
                    : !unsent.isEmpty() ? unsent
                    : filesChanged      ? QStringLiteral("Kayıtlar güncel; veteriner dosyalarının bulut durumu "
                                                              "son kez doğrulanıyor.")
                                        : cloudAllCurrentText()) +
                       skipped);
    return true;
}

// The run's steps from the verified context to the status: answers whether the run ended ready.
QCoro::Task<bool> CloudSyncEngine::runSteps(CloudSyncRun &run) {
    CloudSyncHost &host = run.host;
    co_await beginRun(run);
    co_await decideComparison(run);
    // The keys listed at the start, made on a worker, are in before the deletion guard counts them.
    co_await knownRecordKeysReady();
    co_await fetchAndLineUp(run);
    if (co_await deletionGuardBlocks(run)) {
        co_await host.writeSafetyBackup(QString::fromUtf8("sync_silme_guvenlik_bloku"));
        conflictKeys_.append(run.pending);
        host.setStatus(CloudSyncPhase::conflict,
                       QStringLiteral("Güvenlik koruması aynı anda %1 bulut kaydının silinmesini engelledi. "
                                      "Buluttaki kayıtlar korunmuştur. Uygulamayı yeniden açın; sorun "
                                      "sürerse Buluttaki kopyayı indir seçeneğini kullanın.")
                           .arg(run.pending.size()));
        co_return false;
    }
    co_await exchangeRecords(run);
    co_await followDeletedTickets(run);
    co_await applyDownloads(run);
    co_await syncFilesAndBookings(run);
    co_await saveAgreedStates(run);
    co_await refreshUsers();
    // Records a download kept here are still to go up, as are changes made here after the run took its own;
    // those set aside wait for nothing.
    run.changedMeanwhile = changesLeftWaiting() || !run.overtaken.isEmpty();
    overtaken_ = std::move(run.overtaken);
    host.setChangesPending(run.imported > 0 || run.labFilesChanged || run.imagingFilesChanged ||
                           (run.forced() && !run.leftForNextRun.isEmpty()) || run.changedMeanwhile);
    host.setLastSyncAt(run.cloud.localMeta.lastSyncAt);
    co_await host.refreshAnnouncements();
    // Sent or settled: only what was named since this run began is kept for the next guard, with the deletions
    // made here that are still to go.
    keysNamedHere_.subtract(run.namedHere);
    keysNamedHere_.unite(unsentDeletions_);
    co_return finishRun(run);
}

QCoro::Task<std::optional<QString>> CloudSyncEngine::sync(bool forceDownload, bool forceUpload) {
    const std::shared_ptr<void> operation = host_->holdOperation();
    if (cloud_.isClosed()) co_return kEndedByCloseText;
    if (!host_->configured()) co_return QStringLiteral("Bulut bağlantısı yapılandırılmadı.");
    if (!host_->connected()) co_return QStringLiteral("Bulut hesabı bağlı değil.");
    if (syncInProgress_) co_return std::nullopt;
    if (forceDownload) forceUpload = false;
    syncInProgress_ = true;
    conflictKeys_.clear();
    host_->setStatus(CloudSyncPhase::syncing, QStringLiteral("Kayıtlar sürüm bazında karşılaştırılıyor…"));

    std::exception_ptr failure;
    try {
        CloudSyncRun run(*this, *host_, cloud_, forceDownload, forceUpload);
        const bool ready = co_await runSteps(run);
        syncInProgress_ = false;
        changedDuringRun_.reset();
        // The timer a change started while the run went on found it busy: the next run starts at the usual pace.
        if (run.changedMeanwhile && host_->connected() && !suppressSync_ && !syncTimer_.isActive())
            syncTimer_.start(syncIntervalMs_);
        if (!ready) co_return host_->statusText();
        if (run.labFilesChanged || run.imagingFilesChanged) {
            // The files' cloud state is looked at once more soon.
            syncTimer_.stop();
            syncTimer_.start(600);
        }
        co_return std::nullopt;
    } catch (...) {
        failure = std::current_exception();
    }
    changedDuringRun_.reset();
    if (endedByClose(failure)) {
        // The program's close ended the run: nothing failed, the session stays, and what was not sent goes up at the
        // next start, which compares the records again.
        syncInProgress_ = false;
        co_return kEndedByCloseText;
    }
    try {
        failRun(failure);
    } catch (...) {
        syncInProgress_ = false;
        throw;
    }
    syncInProgress_ = false;
    co_return host_->statusText();
}

void CloudSyncEngine::failRun(std::exception_ptr failure) {
    qDebug().noquote() << QStringLiteral("Bulut senkronizasyon hatası: ") + describeException(failure);
    cloud_.userContext.reset();
    host_->setUserContext(std::nullopt);
    host_->setSignedInUser(std::nullopt);
    host_->enforceVeterinaryState();
    waitForConnection(failure);
    host_->setStatus(CloudSyncPhase::error, friendlyCloudError(failure));
}

void CloudSyncEngine::waitForConnection(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const CloudNetworkError &) {
        if (!cloud_.hasSession() || cloud_.isClosed()) return;
        // Told before the status: the login page reads both when the status changes.
        waitingForConnection_ = true;
        if (!pollTimer_.isActive()) pollTimer_.start();
    } catch (...) {
    }
}

QCoro::Task<> CloudSyncEngine::resumeSession() {
    const std::shared_ptr<void> operation = host_->holdOperation();
    resuming_ = true;
    // A failure of this try waits again.
    waitingForConnection_ = false;
    std::exception_ptr failure;
    try {
        co_await takeUpSession();
    } catch (...) {
        failure = std::current_exception();
    }
    resuming_ = false;
    if (!failure || endedByClose(failure)) co_return;
    waitForConnection(failure);
    host_->setStatus(CloudSyncPhase::error, friendlyCloudError(failure));
}

// ---- Start-up and critical changes

QCoro::Task<> CloudSyncEngine::initializeAfterLocal() {
    CloudSyncHost &host = *host_;
    const std::shared_ptr<void> operation = host.holdOperation();
    CloudSyncService &cloud = cloud_;
    std::exception_ptr failure;
    try {
        localChangesKnown_ = false;  // a new session reads its changes from the kept checksums first
        co_await cloud.initialize();
        const std::string storedDeletions = co_await host.storedUnsentDeletions();
        takeKeptUnsentDeletions(storedDeletions);
        if (!cloud.isConfigured()) {
            host.setStatus(CloudSyncPhase::unavailable,
                           QStringLiteral("Supabase URL ve yayınlanabilir anahtar henüz derlemeye eklenmedi."));
            co_return;
        }
        if (!cloud.hasSession()) {
            host.setStatus(CloudSyncPhase::disconnected,
                           QStringLiteral("Ayarlar bölümünden ücretsiz bulut hesabınızı bağlayın."));
            co_return;
        }
        co_await takeUpSession();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure || endedByClose(failure)) co_return;
    qDebug().noquote() << QStringLiteral("Bulut başlangıç hatası: ") + describeException(failure);
    if (host.configured() && host.connected())
        startPolling();
    else
        waitForConnection(failure);
    host.setStatus(CloudSyncPhase::error, friendlyCloudError(failure));
}

QCoro::Task<> CloudSyncEngine::takeUpSession() {
    CloudSyncHost &host = *host_;
    CloudSyncService &cloud = cloud_;
    const QString stale =
        QStringLiteral("Kayıtlı oturum artık aktif bir kullanıcıya bağlı değil. Yeniden giriş yapın.");
    const std::optional<CloudUserContext> context = co_await cloud.currentUserContext();
    if (!context) {
        host.setSignedInUser(std::nullopt);
        host.setUserContext(std::nullopt);
        co_await cloud.signOut();
        host.setStatus(CloudSyncPhase::disconnected, stale);
        co_return;
    }
    host.setUserContext(context);
    co_await refreshUsers();
    const std::optional<QString> userId = host.activeLocalUser(context->appUserId, context->email);
    if (!userId) {
        co_await cloud.signOut();
        host.setUserContext(std::nullopt);
        host.setSignedInUser(std::nullopt);
        host.setStatus(CloudSyncPhase::disconnected, stale);
        co_return;
    }
    host.setSignedInUser(*userId);
    host.keepCurrentBranchAccessible();
    host.setLastSyncAt(cloud.localMeta.lastSyncAt);
    host.setChangesPending(true);
    host.setStatus(CloudSyncPhase::ready, QStringLiteral("Bulut hesabı ve sunucu yetkileri doğrulandı."));
    co_await sync();
    co_await host.refreshBookingGuard();
    co_await host.refreshAnnouncements();
    startPolling();
}

bool CloudSyncEngine::recordMatchesLocal(const QString &key) {
    const CloudRecordStates &states = *cloud_.localMeta.recordStates;
    const auto state = states.constFind(key);
    if (state == states.cend() || state->deleted) return false;
    const KeptRecordPtr local = host_->keptCloudRecord(key);
    return local && state->heldAs(local->checksum);
}

std::string CloudSyncEngine::changeDescriptor(const QString &key,
                                              const std::vector<std::pair<QString, std::string>> &records) const {
    for (const auto &[recordKey, text] : records) {
        if (recordKey != key) continue;
        const CloudRecordStates &states = *cloud_.localMeta.recordStates;
        const auto state = states.constFind(key);
        const std::int64_t expected = state == states.cend() ? 0 : state->version;
        return "{\"recordId\":" + quotedText(idOf(key)) + ",\"expectedVersion\":" + std::to_string(expected) +
               ",\"payload\":" + text + ",\"checksum\":\"" + recordChecksum(text).toStdString() + "\"}";
    }
    throw CloudStateError(QStringLiteral("Bulut kayıt içeriği hazırlanamadı: ") + key);
}

QCoro::Task<std::optional<QString>> CloudSyncEngine::syncCriticalChange(std::optional<QString> expectedKey) {
    const std::shared_ptr<void> operation = host_->holdOperation();
    if (!host_->connected()) co_return std::nullopt;
    syncTimer_.stop();
    for (int i = 0; i < 50 && syncInProgress_; ++i) co_await QCoro::sleepFor(std::chrono::milliseconds(100));
    if (syncInProgress_) co_return QStringLiteral("Bulut senkronizasyonu halen devam ediyor. Lütfen tekrar deneyin.");
    std::optional<QString> answer;
    if (host_->changesPending()) answer = co_await sync();
    if (expectedKey && recordMatchesLocal(*expectedKey)) co_return std::nullopt;
    // Written in the cloud by another device since the run read it: this change did not go up as it is, and a run
    // that settled it now could put the other device's record in its place.
    const bool overtaken = expectedKey && overtaken_.contains(*expectedKey);
    if (!answer && !overtaken && host_->changesPending() && !syncInProgress_) {
        answer = co_await sync();
        if (expectedKey && recordMatchesLocal(*expectedKey)) co_return std::nullopt;
    }
    if (!expectedKey) co_return answer;
    if (answer) co_return answer;
    co_return QStringLiteral(
        "Kritik kayıt bulutta doğrulanamadı. İşlem geri alındı; lütfen bağlantıyı kontrol edip tekrar deneyin.");
}
