#include "core/store/app_store_online_booking.h"

#include <QDebug>
#include <nlohmann/json.hpp>

#include "core/cloud/supabase_client.h"
#include "core/rules/appointment_schedule.h"
#include "core/store/app_error.h"

namespace {
const QString kNoRight = QStringLiteral("Online randevu ayarlarını yönetme yetkiniz yok.");
}

QCoro::Task<> AppStore::_refreshBookingGuardQuietly() {
    if (!cloudConnected()) co_return;
    const OperationGuard guard(this);
    std::exception_ptr failure;
    try {
        co_await cloudSyncService_->refreshBookingGuardStatus();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        qDebug().noquote() << QStringLiteral("Online randevu durum kontrolü atlandı: ") + describeException(failure);
}

QCoro::Task<std::string> fetchOnlineBookingConfig(AppStore &store) {
    if (!store.cloudConnected())
        throw CloudStateError(QStringLiteral("Online randevu ayarları için bulut bağlantısı gereklidir."));
    if (!store.canViewOnlineBookingSettings()) throw CloudStateError(kNoRight);
    const AppStore::OperationGuard guard(&store);
    co_return co_await store.cloudSyncService().fetchBookingConfig();
}

QCoro::Task<std::optional<QString>> saveOnlineBookingConfig(AppStore &store, std::string hours, std::string profile,
                                                            std::string serviceRules, std::string staffRules) {
    if (!store.cloudConnected()) co_return QStringLiteral("Online randevu ayarları için internet bağlantısı gerekir.");
    if (!store.canManageOnlineBookingSettings()) co_return kNoRight;
    const AppStore::OperationGuard guard(&store);
    std::exception_ptr failure;
    try {
        co_await store.cloudSyncService().saveBookingConfig(std::move(hours), std::move(profile),
                                                            std::move(serviceRules), std::move(staffRules));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) co_return AppStore::_friendlyCloudError(failure);
    co_return std::nullopt;
}

QCoro::Task<QString> uploadOnlineBookingLogo(AppStore &store, QByteArray bytes, QString mimeType) {
    if (!store.cloudConnected())
        throw CloudStateError(QStringLiteral("Logo yüklemek için internet bağlantısı gerekir."));
    if (!store.canViewOnlineBookingSettings()) throw CloudStateError(kNoRight);
    const AppStore::OperationGuard guard(&store);
    QString url;
    std::exception_ptr failure;
    try {
        const QString base64 = QString::fromLatin1(bytes.toBase64());
        const std::string answer = co_await store.cloudSyncService().uploadBookingLogo(base64, mimeType);
        const auto object = nlohmann::json::parse(answer, nullptr, false);
        if (object.is_object() && object.contains("url") && object["url"].is_string())
            url = QString::fromStdString(object["url"].get<std::string>());
        if (url.isEmpty()) throw CloudStateError(QStringLiteral("Logo bağlantısı oluşturulamadı."));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) throw CloudStateError(AppStore::_friendlyCloudError(failure));
    co_return url;
}

QCoro::Task<std::optional<QString>> setOnlineBookingEnabled(AppStore &store, bool enabled) {
    if (!store.cloudConnected())
        co_return QStringLiteral("Online randevu durumunu değiştirmek için internet bağlantısı gerekir.");
    if (!store.canViewOnlineBookingSettings()) co_return kNoRight;
    const AppStore::OperationGuard guard(&store);
    std::optional<QString> refusal;
    std::exception_ptr failure;
    try {
        CloudSyncService &cloud = store.cloudSyncService();
        if (enabled) {
            co_await store.syncCloud();
            if (store.cloudPhase == CloudSyncPhase::conflict) {
                refusal = QStringLiteral("Bulut senkronizasyon çakışmasını çözmeden online randevu açılamaz.");
            } else {
                const LocalDateTime now = LocalDateTime::now();
                std::string entries = "[";
                for (const auto &appointment : store.appointments) {
                    if (!(appointment->startAt > now) || !appointmentrules::isActiveStatus(appointment->status))
                        continue;
                    if (entries.size() > 1) entries += ',';
                    entries += CloudSyncService::bookingBootstrapEntry(
                        appointment->id, appointment->serviceId, appointment->staffId, appointment->branchId,
                        appointment->startAt, appointment->durationMinutes);
                }
                entries += ']';
                co_await cloud.enableBookingWithBootstrap(std::move(entries));
            }
        } else {
            co_await cloud.disableBooking();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) co_return AppStore::_friendlyCloudError(failure);
    if (refusal) co_return refusal;
    // The switch is no record: the views learn of it, nothing is saved or synchronised.
    store.notifyViews(StoreChange::ofSettings());
    co_return std::nullopt;
}
