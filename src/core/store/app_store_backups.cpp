// Backups of the store: the checksummed envelope around the state document, the daily automatic
// backup, the manual backup, and the restore that puts the state back when anything fails.

#include <simdjson.h>

#include <QCryptographicHash>
#include <QDebug>
#include <nlohmann/json.hpp>

#include "core/persistence/local_data_service.h"
#include "core/store/app_error.h"
#include "core/store/app_store.h"

namespace {

const char *const kBackupFormat = "dorsa_salon_backup";
const QString kFormatRefusal = QStringLiteral("Yedek dosyasının biçim veya bütünlük kontrolü başarısız.");

std::string sha256Hex(std::string_view bytes) {
    return QCryptographicHash::hash(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                    QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

std::string envelopeFor(const std::string &payload, const QString &prefix) {
    nlohmann::ordered_json envelope;
    envelope["format"] = kBackupFormat;
    envelope["backupVersion"] = 1;
    envelope["appVersion"] = VORLA_APP_VERSION;
    envelope["createdAt"] = LocalDateTime::now().toIsoString();
    envelope["reason"] = prefix.toStdString();
    envelope["checksum"] = sha256Hex(payload);
    envelope["payload"] = payload;
    return envelope.dump();
}

// A text member of the envelope: absent counts as empty; anything but a text makes the file unreadable.
std::string_view envelopeText(simdjson::dom::object envelope, const char *key) {
    simdjson::dom::element value;
    if (envelope.at_key(key).get(value) != simdjson::SUCCESS) return {};
    std::string_view text;
    if (value.get_string().get(text) != simdjson::SUCCESS)
        throw AppError(QStringLiteral("Yedek dosyasındaki \"%1\" bir metin değil.").arg(QLatin1String(key)));
    return text;
}

}  // namespace

std::string AppStore::_createBackupEnvelope(const QString &prefix) const { return envelopeFor(_stateJson(), prefix); }

std::optional<std::string> AppStore::_validatedBackupPayload(const std::string &text) {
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
    if (checksum != sha256Hex(payload)) return std::nullopt;
    return paddedText(payload.data(), payload.size());
}

QCoro::Task<> AppStore::_runAutomaticBackupIfDue(bool force) {
    if (!automaticBackupEnabled) co_return;
    const LocalDateTime now = LocalDateTime::now();
    const bool due = force || !lastAutomaticBackupAt || lastAutomaticBackupAt->dateOnly() != now.dateOnly();
    if (!due) co_return;
    auto envelope = std::make_shared<const std::string>(_createBackupEnvelope(QStringLiteral("otomatik")));
    const QString path = co_await localDataService_->createAutomaticBackup(envelope, automaticBackupRetention,
                                                                           QStringLiteral("otomatik"));
    lastAutomaticBackupAt = now;
    lastBackupPath = path;
    co_await _persistNow(true);  // the two settings are stored at once
}

QCoro::Task<std::vector<BackupFileInfo>> AppStore::automaticBackups() {
    co_return co_await localDataService_->listAutomaticBackups();
}

QCoro::Task<std::optional<QString>> AppStore::restoreBackupText(std::string text) {
    // The state as it is now, for a rollback and for the safety backup.
    const std::string kept = _stateJson();
    std::exception_ptr failure;
    try {
        const std::optional<std::string> payload = _validatedBackupPayload(text);
        if (!payload) co_return kFormatRefusal;
        auto safety = std::make_shared<const std::string>(envelopeFor(kept, QStringLiteral("geri_yukleme_oncesi")));
        co_await localDataService_->createAutomaticBackup(safety, automaticBackupRetention,
                                                          QStringLiteral("geri_yukleme_oncesi"));
        _loading = true;
        _resetSettingsToDefaults();
        _loadStateJson(*payload);
        _knownCloudRecordKeys = _localCloudRecordKeys();
        signedIn = false;
        currentUserId.clear();
        _loading = false;
        co_await _persistNow();
        notifyListeners();
        co_return std::nullopt;
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        _resetSettingsToDefaults();
        _loadStateJson(paddedText(kept.data(), kept.size()));
    } catch (...) {
        qDebug().noquote() << QStringLiteral("Geri yükleme geri alma hatası: ") +
                                  describeException(std::current_exception());
    }
    _loading = false;
    notifyListeners();
    co_return QStringLiteral("Yedek okunamadı; mevcut veriler korundu: ") + describeException(failure);
}

QCoro::Task<std::optional<QString>> AppStore::restoreAutomaticBackup(QString path) {
    std::string text = co_await localDataService_->readBackupFile(path);
    co_return co_await restoreBackupText(std::move(text));
}

QCoro::Task<std::optional<QString>> AppStore::restoreBackupFromPicker(std::optional<QString> chosenPath) {
    std::optional<std::string> text = co_await localDataService_->pickBackupText(std::move(chosenPath));
    if (!text) co_return std::nullopt;
    co_return co_await restoreBackupText(std::move(*text));
}

QCoro::Task<QString> AppStore::createManualBackup(ManualBackupTarget target) {
    co_await flush();
    if (target.kind == ManualBackupTarget::Kind::cancelled) co_return QString();
    auto envelope = std::make_shared<const std::string>(_createBackupEnvelope(QStringLiteral("manuel")));
    const QString path = co_await localDataService_->exportManualBackup(envelope, std::move(target));
    if (!path.isEmpty()) {
        lastBackupPath = path;
        notifyListeners();
    }
    co_return path;
}

QCoro::Task<> AppStore::updateBackupSettings(bool enabled, int retention) {
    automaticBackupEnabled = enabled;
    automaticBackupRetention = std::clamp(retention, 3, 30);
    notifyListeners();
    if (enabled) co_await _runAutomaticBackupIfDue(true);
}
