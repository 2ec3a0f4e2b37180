/*
 * Wraps the store's state document in a JSON envelope that carries its SHA-256 checksum, and turns
 * such envelopes back into state. The backup writers here all end in writeEnvelope, which pulls
 * the payload from a source instead of holding it; the automatic ones pass the database service a
 * callback that captures values, not the store. A restore validates the text, writes a safety
 * backup of the present state, and only then replaces and saves the state. If that fails, the text
 * of the old state, taken at the start, is loaded again.
 */
#include "core/store/app_store_backups.h"

#include <simdjson.h>

#include <QCryptographicHash>
#include <QDebug>

#include "core/cloud/cloud_sync_engine.h"
#include "core/persistence/json_text_writer.h"
#include "core/persistence/local_data_service.h"
#include "core/platform/app_error.h"
#include "core/store/app_store.h"

namespace {

const char *const kBackupFormat = "dorsa_salon_backup";
const QString kFormatRefusal = QStringLiteral("Yedek dosyasının biçim veya bütünlük kontrolü başarısız.");

// Gives lowercase hex, as writeEnvelope does for its checksum; the two are later compared as exact
// texts.
std::string sha256Hex(std::string_view bytes) {
    return QCryptographicHash::hash(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                    QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

// The whole text as a source, a few megabytes at a time.
LocalDataService::ByteSource piecesOf(std::string_view text) {
    // Captures only the view, so the text behind it must outlive every call of the source. Each
    // call starts again at the first byte.
    return [text](const LocalDataService::ByteSink &sink) {
        constexpr std::size_t kPiece = std::size_t{4} << 20;
        // substr clips the last piece: a text of 10 MiB arrives as 4, 4 and 2 MiB. An empty text
        // never calls the sink.
        for (std::size_t at = 0; at < text.size(); at += kPiece) sink(text.substr(at, kPiece));
    };
}

// Plain values only: the automatic backup writes it on the database's worker thread. The state is
// hashed in one pass over it and escaped piece by piece in a second, so its escaped copy is never held
// whole; only ASCII is escaped, so a piece may end anywhere.
void writeEnvelope(const LocalDataService::ByteSource &payload, const std::string &reason, const std::string &createdAt,
                   const LocalDataService::ByteSink &sink) {
    // The checksum stands before the payload in the envelope, so a full pass must finish before
    // the head can be written. The source is therefore called twice and has to deliver the same
    // bytes both times.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    payload([&hash](std::string_view piece) {
        hash.addData(QByteArrayView(piece.data(), static_cast<qsizetype>(piece.size())));
    });
    JsonTextWriter w(512);
    w.beginObject();
    w.key("format");
    w.asciiString(kBackupFormat);
    w.key("backupVersion");
    w.integer(1);
    w.key("appVersion");
    w.utf8Text(VORLA_APP_VERSION);
    w.key("createdAt");
    w.utf8Text(createdAt);
    w.key("reason");
    w.utf8Text(reason);
    w.key("checksum");
    // Taken over the unescaped bytes, because those are what the JSON parser hands back when the
    // envelope is read.
    w.asciiString(hash.result().toHex().toStdString());
    w.key("payload");
    // The payload's opening quote is written by hand, since its text goes straight to the sink and
    // not through the writer. The closing quote and brace follow in the last call of the sink.
    w.raw("\"");
    sink(w.text());
    std::string escaped;
    payload([&escaped, &sink](std::string_view piece) {
        // The buffer is reused for each piece, so a sink must be done with the view it was given
        // before it returns.
        escaped.clear();
        JsonTextWriter::appendEscapedUtf8(escaped, piece);
        sink(escaped);
    });
    sink("\"}");
}

std::string envelopeFor(const std::string &payload, const QString &prefix) {
    std::string envelope;
    // An eighth on top leaves room for escapes and 512 bytes for the head: a payload of 8,000
    // bytes reserves 9,512. It is only an estimate; append grows the text when more is needed.
    envelope.reserve(payload.size() + payload.size() / 8 + 512);
    writeEnvelope(piecesOf(payload), prefix.toStdString(), LocalDateTime::now().toIsoString(),
                  [&envelope](std::string_view piece) { envelope.append(piece); });
    return envelope;
}

// A text member of the envelope: absent counts as empty; anything but a text makes the file unreadable.
std::string_view envelopeText(simdjson::dom::object envelope, const char *key) {
    simdjson::dom::element value;
    if (envelope.at_key(key).get(value) != simdjson::SUCCESS) return {};
    std::string_view text;
    if (value.get_string().get(text) != simdjson::SUCCESS)
        throw AppError(QStringLiteral("Yedek dosyasındaki \"%1\" bir metin değil.").arg(QLatin1String(key)));
    // The view points into the parser's own memory and is valid only while that parser lives and
    // parses nothing else.
    return text;
}

}  // namespace

std::string _createBackupEnvelope(const AppStore &store, const QString &prefix) {
    return envelopeFor(store._stateJson(), prefix);
}

std::optional<std::string> _validatedBackupPayload(const std::string &text) {
    // A file that is not UTF-8 text is no backup of this program.
    if (!simdjson::validate_utf8(text.data(), text.size())) return std::nullopt;
    // Owns the strings that the views below refer to, so it must stay alive until the payload has
    // been copied out at the end.
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (const auto error = parser.parse(text).get(root))
        throw AppError(
            QStringLiteral("Yedek dosyası JSON değil: %1").arg(QLatin1String(simdjson::error_message(error))));
    simdjson::dom::object envelope;
    if (root.get_object().get(envelope) != simdjson::SUCCESS) return std::nullopt;
    simdjson::dom::element format;
    std::string_view formatText;
    if (envelope.at_key("format").get(format) != simdjson::SUCCESS ||
        format.get_string().get(formatText) != simdjson::SUCCESS || formatText != kBackupFormat)
        return std::nullopt;
    const std::string_view payload = envelopeText(envelope, "payload");
    const std::string_view checksum = envelopeText(envelope, "checksum");
    if (payload.empty()) return std::nullopt;
    // An absent checksum arrives as the empty text, which can't equal 64 hex digits, so such a
    // file is refused too.
    if (checksum != sha256Hex(payload)) return std::nullopt;
    return paddedText(payload.data(), payload.size());
}

QCoro::Task<QString> _writeKeptStateBackup(AppStore &store, QString prefix) {
    // The texts kept for the save, taken as they are: the worker joins, hashes and escapes them.
    co_await store._keptTextsMade();
    // A snapshot shared with the callback, which keeps it alive until the worker is done, even
    // though the store may change meanwhile.
    auto document = std::make_shared<const KeptDocument>(store._keptDocument());
    auto write = [document, reason = prefix.toStdString(),
                  createdAt = LocalDateTime::now().toIsoString()](const LocalDataService::ByteSink &sink) {
        // Joins the rows into larger pieces. The buffer belongs to the call, so the second pass of
        // writeEnvelope starts again at the first row with nothing left over.
        const LocalDataService::ByteSource rows = [&document](const LocalDataService::ByteSink &piece) {
            constexpr std::size_t kPiece = std::size_t{4} << 20;
            std::string buffer;
            for (std::size_t row = 0; row < document->rowCount(); ++row) {
                document->appendRow(row, buffer);
                // A piece goes out once it has reached 4 MiB, so it can exceed that by part of a
                // row: two rows of 3 MiB leave as one piece of 6 MiB.
                if (buffer.size() < kPiece) continue;
                piece(buffer);
                buffer.clear();
            }
            // The rows after the last full piece; without this the end of the document would be
            // missing.
            if (!buffer.empty()) piece(buffer);
        };
        writeEnvelope(rows, reason, createdAt, sink);
    };
    co_return co_await store._localDataService().createAutomaticBackup(std::move(write), store.automaticBackupRetention,
                                                                       prefix);
}

// Stops at once when automatic backups are switched off, even when forced. Otherwise it writes the
// envelope from the stored row or from the state's text, then records the time and path.
QCoro::Task<> _runAutomaticBackupIfDue(AppStore &store, bool force, std::optional<std::string> rowDocumentStart) {
    if (!store.automaticBackupEnabled) co_return;
    const LocalDateTime now = LocalDateTime::now();
    // Calendar days are compared, not elapsed hours: after a backup at 23:50, one at 00:10 is due
    // again, while a second on the same day is not.
    const bool due = force || !store.lastAutomaticBackupAt || store.lastAutomaticBackupAt->dateOnly() != now.dateOnly();
    if (!due) co_return;
    LocalDataService &local = store._localDataService();
    const std::string createdAt = now.toIsoString();
    QString path;
    // Hashing and escaping the state run on the worker, after the saves posted before.
    if (rowDocumentStart) {
        // The payload is a parameter here: the service supplies it from the row, so the callback
        // carries nothing but the time.
        auto write = [createdAt](const LocalDataService::ByteSource &payload, const LocalDataService::ByteSink &sink) {
            writeEnvelope(payload, "otomatik", createdAt, sink);
        };
        path = co_await local.createAutomaticBackupFromRow(std::move(write), std::move(*rowDocumentStart),
                                                           store.automaticBackupRetention, QStringLiteral("otomatik"));
    } else {
        // Released before the save below makes the next text.
        auto stateText = std::make_shared<const std::string>(store._stateJson());
        auto write = [stateText, createdAt](const LocalDataService::ByteSink &sink) {
            writeEnvelope(piecesOf(*stateText), "otomatik", createdAt, sink);
        };
        // From here on the callback holds the last reference, so the text goes away with the
        // callback and not with this coroutine.
        stateText.reset();
        path = co_await local.createAutomaticBackup(std::move(write), store.automaticBackupRetention,
                                                    QStringLiteral("otomatik"));
    }
    // Set only after the backup succeeded: if writing throws, the old date stays and the next call
    // is due again.
    store.lastAutomaticBackupAt = now;
    store.lastBackupPath = path;
    co_await store._persistNow(true);  // the two settings are stored at once
}

QCoro::Task<std::vector<BackupFileInfo>> automaticBackups(AppStore &store) {
    co_return co_await store._localDataService().listAutomaticBackups();
}

QCoro::Task<std::optional<QString>> restoreBackupText(AppStore &store, std::string text) {
    // The state as it is now, for a rollback and for the safety backup.
    const std::string kept = store._stateJson();
    // Holds the error beyond its handler, so that the rollback can run first and the message can
    // still describe it at the end.
    std::exception_ptr failure;
    try {
        std::optional<std::string> payload = _validatedBackupPayload(text);
        // The file's text is done with: a large backup is not held twice while its state is read.
        std::string().swap(text);
        // Nothing has been changed yet, so this leaves without the rollback.
        if (!payload) co_return kFormatRefusal;
        {
            // Written before the state is touched: if this backup fails, the restore goes no
            // further.
            auto safety = std::make_shared<const std::string>(envelopeFor(kept, QStringLiteral("geri_yukleme_oncesi")));
            co_await store._localDataService().createAutomaticBackup(safety, store.automaticBackupRetention,
                                                                     QStringLiteral("geri_yukleme_oncesi"));
        }
        store._setLoading(true);
        store._resetSettingsToDefaults();
        store._loadStateJson(std::move(*payload));
        // Must follow the load, because the keys are gathered from the records the store holds
        // now.
        store.cloudEngine().setKnownRecordKeys(store._localCloudRecordKeys());
        // The session named a user of the replaced state, so the restored one starts with nobody
        // signed in.
        store.signedIn = false;
        store.currentUserId.clear();
        store._setLoading(false);
        // A failing save still throws into the handler, so the old state comes back before the
        // notification below is reached.
        co_await store._persistNow();
        store.notifyListeners();
        co_return std::nullopt;
    } catch (...) {
        failure = std::current_exception();
    }
    // Has its own handler so that an error during the rollback is only logged, and the caller
    // still gets the first failure.
    try {
        store._resetSettingsToDefaults();
        store._loadStateJson(paddedText(kept.data(), kept.size()));
    } catch (...) {
        qDebug().noquote() << QStringLiteral("Geri yükleme geri alma hatası: ") +
                                  describeException(std::current_exception());
    }
    store._setLoading(false);
    store.notifyListeners();
    co_return QStringLiteral("Yedek okunamadı; mevcut veriler korundu: ") + describeException(failure);
}

QCoro::Task<std::optional<QString>> restoreAutomaticBackup(AppStore &store, QString path) {
    std::string text = co_await store._localDataService().readBackupFile(path);
    co_return co_await restoreBackupText(store, std::move(text));
}

QCoro::Task<std::optional<QString>> restoreBackupFromPicker(AppStore &store, std::optional<QString> chosenPath) {
    std::optional<std::string> text = co_await store._localDataService().pickBackupText(std::move(chosenPath));
    if (!text) co_return std::nullopt;
    co_return co_await restoreBackupText(store, std::move(*text));
}

QCoro::Task<QString> createManualBackup(AppStore &store, ManualBackupTarget target) {
    // Runs before the target is looked at, so pending changes are saved even when the dialog was
    // cancelled.
    co_await store.flush();
    if (target.kind == ManualBackupTarget::Kind::cancelled) co_return QString();
    auto envelope = std::make_shared<const std::string>(_createBackupEnvelope(store, QStringLiteral("manuel")));
    const QString path = co_await store._localDataService().exportManualBackup(envelope, std::move(target));
    // An empty path means nothing was exported, so the last known backup path stays.
    if (!path.isEmpty()) {
        store.lastBackupPath = path;
        store.notifyListeners(StoreChange::ofSettings());
    }
    co_return path;
}

QCoro::Task<> updateBackupSettings(AppStore &store, bool enabled, int retention) {
    store.automaticBackupEnabled = enabled;
    // Retention is kept between 3 and 30: 1 becomes 3, 50 becomes 30, and 10 stays.
    store.automaticBackupRetention = std::clamp(retention, 3, 30);
    store.notifyListeners(StoreChange::ofSettings());
    // Forced, so each call with backups enabled writes one immediately, even if today already has
    // one.
    if (enabled) co_await _runAutomaticBackupIfDue(store, true);
}

QCoro::Task<QString> AppStore::_writeSafetyBackup(QString prefix) {
    co_return co_await _writeKeptStateBackup(*this, std::move(prefix));
}
