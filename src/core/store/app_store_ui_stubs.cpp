// Store operations of the login page and the shell. The password-reset request and the business sign-up
// answer here until the backend client carries them: they make the checks of their own and then refuse
// with the texts of a missing backend.

#include "core/rules/text_folding.h"
#include "core/store/app_store.h"

QString AppStore::cloudEmail() const { return cloudSyncService_->signedInEmail(); }

// The address is taken by value because a coroutine can outlive its caller's arguments. The
// missing connection is reported before a malformed address, so on an unconfigured client even an
// empty address gets the connection text.
QCoro::Task<std::optional<QString>> AppStore::sendPasswordResetEmail(QString email) {
    const QString address = simpleLower(email.trimmed());
    if (!cloudSyncService_->isConfigured()) co_return QStringLiteral("Bulut bağlantısı yapılandırılmadı.");
    if (!address.contains(QLatin1Char('@'))) co_return QStringLiteral("Geçerli bir e-posta adresi girin.");
    co_return QStringLiteral("Bulut bağlantısı yapılandırılmadı.");
}

QCoro::Task<std::optional<QString>> AppStore::registerCloudBusiness(QString businessName, QString city,
                                                                    CustomerProfileSector customerProfileSector,
                                                                    QString email, QString ownerName, QString password,
                                                                    QString phone) {
    Q_UNUSED(customerProfileSector);
    const QString address = simpleLower(email.trimmed());
    if (!cloudSyncService_->isConfigured()) co_return QStringLiteral("Bulut bağlantı bilgileri uygulamaya eklenmemiş.");
    // The checks run one at a time and the first that fails gives the text. Lengths are counted
    // after trimming, so a business name of one letter between spaces counts as 1 and is refused.
    if (businessName.trimmed().size() < 2) co_return QStringLiteral("İşletme adını girin.");
    if (ownerName.trimmed().size() < 3) co_return QStringLiteral("Yetkili adını ve soyadını girin.");
    if (!address.contains(QLatin1Char('@'))) co_return QStringLiteral("Geçerli bir e-posta adresi girin.");
    if (phone.trimmed().size() < 7) co_return QStringLiteral("Geçerli bir telefon numarası girin.");
    if (city.trimmed().size() < 2) co_return QStringLiteral("Şehir bilgisini girin.");
    // The password is counted as typed, unlike the fields above: spaces at its ends count towards
    // the 8.
    if (password.size() < 8) co_return QStringLiteral("Şifre en az 8 karakter olmalıdır.");
    co_return QStringLiteral("Bulut bağlantı bilgileri uygulamaya eklenmemiş.");
}

// Returns copies in the order of the store's list. An id recorded by markAnnouncementSeen drops
// out at the next call.
std::vector<CloudAnnouncement> AppStore::loginAnnouncements() const {
    std::vector<CloudAnnouncement> shown;
    for (const CloudAnnouncement &announcement : announcements)
        if (announcement.showOnLogin && !seenAnnouncementIds.contains(announcement.id)) shown.push_back(announcement);
    return shown;
}

void AppStore::markAnnouncementSeen(const QString &id) {
    // An id already listed returns early, so the list holds no duplicates from here and listeners
    // are not woken for nothing.
    if (id.isEmpty() || seenAnnouncementIds.contains(id)) return;
    seenAnnouncementIds.append(id);
    notifyListeners();
}
