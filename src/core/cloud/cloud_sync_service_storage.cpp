// The attachment files' storage calls of the cloud client.

#include "core/cloud/cloud_sync_service.h"
#include "core/cloud/supabase_client.h"

QCoro::Task<> CloudSyncService::uploadStorageObject(QString bucket, QByteArray bytes, QString contentType,
                                                    QString objectKey) {
    SupabaseClient &client = _requireClient();
    if (localMeta.businessId.isEmpty()) throw CloudStateError(QStringLiteral("Bulut işletme bilgisi bulunamadı."));
    contentType = contentType.trimmed();
    if (contentType.isEmpty()) contentType = QStringLiteral("application/octet-stream");
    co_await client.uploadObject(std::move(bucket), std::move(objectKey), std::move(bytes), std::move(contentType),
                                 true, QStringLiteral("3600"));
}

QCoro::Task<QByteArray> CloudSyncService::downloadStorageObject(QString bucket, QString objectKey) {
    SupabaseClient &client = _requireClient();
    co_return co_await client.downloadObject(std::move(bucket), std::move(objectKey));
}

QCoro::Task<> CloudSyncService::deleteStorageObject(QString bucket, QString objectKey) {
    SupabaseClient &client = _requireClient();
    QStringList keys{std::move(objectKey)};
    co_await client.removeObjects(std::move(bucket), std::move(keys));
}
