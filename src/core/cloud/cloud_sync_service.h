#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/cloud/cloud_config.h"
#include "core/cloud/cloud_local_meta.h"
#include "core/cloud/cloud_types.h"
#include "core/records/local_date_time.h"

class SupabaseClient;
class CloudMetaStore;
class SessionStore;

// One profile row of the business's users.
struct CloudBusinessUser {
    QString authUserId;
    QString appUserId;
    QString displayName;
    QString email;
    QString role = QStringLiteral("Personel");
    QStringList permissions;
    std::optional<QString> linkedStaffId;
    bool isActive = true;
    bool mustChangePassword = false;
    std::optional<LocalDateTime> lastLoginAt;
};

// The answer of an account sign-up.
struct CloudAccountCreationResult {
    bool needsEmailConfirmation = false;
    std::optional<CloudBusiness> business;  // none while the e-mail awaits confirmation
};

// One row of the backend's record table.
struct CloudRecord {
    QString entityType;
    QString recordId;
    std::int64_t version = 0;
    std::string payload = "{}";  // the record's JSON object, compact
    QString checksum;
    bool deleted = false;
    std::optional<std::int64_t> updatedAtMicros;  // the server's change time, as an instant
    std::int64_t changeSeq = 0;                   // the business's change number of the row's last write

    QString key() const { return entityType + QLatin1Char('/') + recordId; }
};

struct CloudRecordPushResult {
    bool ok = false;
    std::int64_t version = 0;
    QString checksum;
    // Not written because another write came first (the expected version was not the backend's). A record not
    // written otherwise was refused for what it holds or who sent it.
    bool conflict = false;
};

// One ship or receive of a stock transfer, handed to the backend as one call. The change lists hold change
// descriptors ({"recordId","expectedVersion","payload","checksum"} object texts).
struct CloudStockTransferStep {
    QString action;  // "ship" or "receive"
    QString transferId;
    std::int64_t expectedTransferVersion = 0;
    std::string transferPayload;
    QString transferChecksum;
    std::vector<std::string> balanceChanges;
    std::vector<std::string> movementChanges;
    std::vector<std::string> stockItemChanges;
};

struct CloudStockTransferAnswer {
    bool ok = false;  // the backend applied the whole step
    std::optional<QString> message;
};

struct CloudSnapshot {
    std::string payload;
    QString checksum;
};

// The program's one client of the business's backend: the session, the device's cloud metadata and
// the record calls. Backend failures pass through untranslated; the store words them for the user.
class CloudSyncService {
public:
    explicit CloudSyncService(CloudConfig config = CloudConfig::fromBuild());
    ~CloudSyncService();

    const CloudConfig &config() const { return config_; }
    bool isConfigured() const { return config_.isConfigured(); }

    // Folders, metadata, device identity and the backend client with its stored session.
    QCoro::Task<> initialize();
    // The first initialize has ended (either way): until then a sign-in has no client to use.
    bool initializeEnded() const { return initializeEnded_; }
    bool hasSession() const;
    QString signedInEmail() const;

    CloudLocalMeta localMeta = CloudLocalMeta::fresh();
    std::optional<CloudUserContext> userContext;

    // ---- Records changed here and in the cloud since they last agreed
    CloudAgreedTexts agreedTexts;  // read from beside the metadata by initialize
    // Queues a write of the agreed texts as they are now beside the metadata, on its worker; the caller never
    // waits. Nothing before initialize.
    void saveAgreedTexts();
    // Completes when the queued writes of the agreed texts ended; throws the last one's failure.
    QCoro::Task<> agreedTextsSaved();
    // The safety backup written before cloud records were last applied: it holds the records as they were.
    QString lastSafetyBackupPath;
    // Changes made here that a later one on another device replaced, told once by the window.
    std::optional<QString> replacementNotice;
    std::optional<QString> takeReplacementNotice() { return std::exchange(replacementNotice, {}); }

    QCoro::Task<CloudBusiness> signIn(QString email, QString password);
    QCoro::Task<CloudUserContext> signInUser(QString email, QString password);
    QCoro::Task<> signOut();
    QCoro::Task<std::optional<CloudUserContext>> currentUserContext();

    // ---- Records
    QCoro::Task<std::vector<CloudRecord>> fetchRecords();
    // The rows written after the business's change mark `mark`.
    QCoro::Task<std::vector<CloudRecord>> fetchRecordsChangedSince(std::int64_t mark);
    // The rows of the given record keys ("collection/id") that exist.
    QCoro::Task<std::vector<CloudRecord>> fetchRecordsByKeys(QStringList keys);
    // The number of the business's last committed record write (0 before any): one small call.
    QCoro::Task<std::int64_t> fetchChangeMark();
    // Record rows decoded from the backend's answers so far.
    std::int64_t recordRowsFetched() const { return recordRowsFetched_; }
    // What moves this device's change times back onto the backend's clock, where this device's runs a minute or more
    // ahead of it (an answer tells whole seconds, and the way takes its own time); 0 otherwise.
    std::int64_t changeTimeCorrectionMicros() const;
    // The rows of a read in pages joined, each record once: a row read again in a later page (rewritten meanwhile)
    // stands for it with its later change.
    static std::vector<CloudRecord> joinRecordPages(std::vector<std::vector<CloudRecord>> pages);
    // The rows a table read asks for at a time (row_pages.h).
    void setRowsPerPageForTesting(int rows) { rowsPerPage_ = rows; }
    QCoro::Task<CloudRecordPushResult> pushRecord(QString checksum, bool deleted, QString entityType,
                                                  std::int64_t expectedVersion, std::string payload, QString recordId);
    QCoro::Task<std::optional<CloudSnapshot>> fetchSnapshot();
    // "apply_stock_transfer_transition_v2"; a failed call throws.
    QCoro::Task<CloudStockTransferAnswer> applyStockTransferTransition(CloudStockTransferStep step);
    // The states and the change mark they were compared up to (none: the next run compares every record).
    QCoro::Task<> saveRecordStates(std::shared_ptr<const CloudRecordStates> states,
                                   std::optional<CloudChangeMark> mark = std::nullopt);
    // The same, held at once and written behind the caller, who never waits for the disk: a synchronisation's
    // states. A failure of the write is handed out once by takeRecordStatesWriteFailure. Nothing is lost by a
    // write that did not happen: the file keeps the states and mark of an earlier run, from which the next
    // session compares again what changed since.
    void keepRecordStates(std::shared_ptr<CloudRecordStates> states, std::optional<CloudChangeMark> mark);
    // The states held, when this service made them and nothing else holds them (no write still encoding them):
    // changed in place, then kept with keepRecordStates(nullptr, …). Null otherwise.
    CloudRecordStates *recordStatesToChangeInPlace();
    std::exception_ptr takeRecordStatesWriteFailure();
    // The deletions made here that the cloud still lacks, held at once and, once the metadata is read and names a
    // business, written behind the caller as the states are (a failure is handed out the same way).
    void keepUnsentDeletions(const QSet<QString> &keys);
    // The states given for keys the record states lack, put in (not written: the next run's states are).
    void keepMissingRecordStates(const CloudRecordStates &states);

    // ---- Users
    QCoro::Task<std::vector<CloudBusinessUser>> listBusinessUsers();
    // Calls "manage-business-user" with "businessId" and the payload's members (a JSON object text);
    // answers the answer object's JSON text.
    QCoro::Task<std::string> manageBusinessUser(std::string payloadObject);
    // An edge function called with "businessId" and the payload's members; answers the answer object's
    // JSON text, or throws CloudHttpError with the server's "message" or the failure text (%1: status).
    QCoro::Task<std::string> _invokeBusinessFunction(QString name, std::string payloadObject, QString failureText);
    // Whether `password` is the signed-in login's own, as the backend answers. The device's copy of it is missing
    // when a sign-in ended half-way. A wrong password is false; no answer throws.
    QCoro::Task<bool> confirmCurrentPassword(QString password);
    QCoro::Task<> updateCurrentPassword(QString newPassword);
    // Asks the backend to e-mail a recovery link that opens the password-reset page.
    QCoro::Task<> sendPasswordResetEmail(QString email);

    // ---- Online booking ("vorla-booking-admin"; the booking calls are in cloud_sync_service_booking.cpp)
    // The answer object's JSON text of an action; a refusal (status outside 2xx) throws CloudHttpError
    // with the server's "message", or "Online randevu işlemi tamamlanamadı (<status>).".
    QCoro::Task<std::string> manageBooking(std::string payloadObject);
    // "status": stores and answers whether online booking (and so the slot guard) is on.
    QCoro::Task<bool> refreshBookingGuardStatus();
    QCoro::Task<std::string> fetchBookingConfig();
    // `hours`, `serviceRules` and `staffRules` are JSON array texts, `profile` an object text.
    QCoro::Task<std::string> saveBookingConfig(std::string hours, std::string profile, std::string serviceRules,
                                               std::string staffRules);
    QCoro::Task<std::string> uploadBookingLogo(QString base64Text, QString mimeType);
    // "enable" with the bootstrap entries (a JSON array text); stores the answer's "enabled".
    QCoro::Task<std::string> enableBookingWithBootstrap(std::string appointments);
    QCoro::Task<std::string> disableBooking();
    // A slot answer: "ok", the refusal code ("unknown" when the server names none) and "active" when
    // the answer holds a boolean there.
    struct BookingSlotAnswer {
        bool ok = false;
        QString reason;
        std::optional<bool> active;
    };
    // "reserve" (the start is sent in UTC); stores "active" when the answer has it.
    QCoro::Task<BookingSlotAnswer> reserveManualBooking(QString appointmentId, QString branchId, int durationMinutes,
                                                        QString serviceId, QString staffId, LocalDateTime startAt);
    QCoro::Task<BookingSlotAnswer> releaseManualBooking(QString appointmentId);
    QCoro::Task<BookingSlotAnswer> syncBookingAppointmentStatus(QString appointmentId, QString appointmentStatus);
    // The bootstrap entry of one appointment (keys in the server's order), for enableBookingWithBootstrap.
    static std::string bookingBootstrapEntry(const QString &appointmentId, const QString &serviceId,
                                             const QString &staffId, const QString &branchId,
                                             const LocalDateTime &startAt, int durationMinutes);
    static QString utcIso(const LocalDateTime &time);

    // The recent online requests (a start from 24 hours ago on, newest first) that name an appointment and carry
    // a status the import knows; each a JSON object text.
    QCoro::Task<std::vector<std::string>> fetchOnlineBookingRequests();

    // ---- Attachment files (in cloud_sync_service_storage.cpp)
    // Replaces any object under the key; "Bulut işletme bilgisi bulunamadı." without a cloud business.
    QCoro::Task<> uploadStorageObject(QString bucket, QByteArray bytes, QString contentType, QString objectKey);
    QCoro::Task<QByteArray> downloadStorageObject(QString bucket, QString objectKey);
    QCoro::Task<> deleteStorageObject(QString bucket, QString objectKey);

    // ---- Accounts
    // Signs up a new business owner; the business is made at once when the backend gives a session,
    // else by the first sign-in after the e-mail is confirmed (from the metadata kept with the user).
    QCoro::Task<CloudAccountCreationResult> createAccount(QString businessName, QString city, QString email,
                                                          QString ownerName, QString password, QString phone,
                                                          QString customerProfileSector = QStringLiteral("general"));
    // The owner's display name: the trimmed name, else the e-mail's local part.
    static QString ownerDisplayName(const QString &ownerName, const QString &email);
    // The user metadata of a sign-up (JSON object text, keys in their fixed order).
    static std::string signUpMetadata(const QString &businessName, const QString &ownerName, const QString &email,
                                      const QString &phone, const QString &city);

    // ---- Announcements
    QCoro::Task<std::vector<CloudAnnouncement>> listAnnouncements();
    // The announcements of a "current_announcements" answer; elements without an id are dropped.
    static std::vector<CloudAnnouncement> decodeAnnouncements(const std::string &answer);

    // ---- Metadata
    QCoro::Task<> _saveMeta();
    // Completes once every queued metadata write has ended.
    QCoro::Task<> flushMetaWrites();

    // The backend client; null before initialize or without backend settings.
    SupabaseClient *_client() const;
    // Ends the client's requests and refuses later ones (SupabaseClient::close), also of a client still being made:
    // the program's close.
    void close();
    bool isClosed() const { return closed_; }
    SupabaseClient &_requireClient() const;
    // Decodes the record table's answer (runs on any thread).
    static std::vector<CloudRecord> decodeRecords(const std::string &answer);

private:
    QCoro::Task<> _setContext(CloudUserContext context);
    QCoro::Task<std::vector<CloudRecord>> _selectRecords(std::vector<std::pair<QString, QString>> filters);
    // Every row of a table read (its columns holding "created_at" and the unique, never null `keyColumn`), as
    // object texts, newest first.
    QCoro::Task<std::vector<std::string>> _selectRowsNewestFirst(QString table, QString columns,
                                                                 std::vector<std::pair<QString, QString>> filters,
                                                                 QString keyColumn);

    CloudConfig config_;
    std::unique_ptr<CloudMetaStore> metaStore_;
    std::unique_ptr<SupabaseClient> client_;
    QString metaFile_;
    // The record states held in localMeta when this service made them (keepRecordStates): only these may change
    // in place, and only while nothing else holds them.
    std::shared_ptr<CloudRecordStates> ownStates_;
    bool initializeEnded_ = false;
    bool closed_ = false;
    SupabaseClient *startingClient_ = nullptr;  // made by initialize, restoring its session
    std::int64_t recordRowsFetched_ = 0;
    int rowsPerPage_;
};
