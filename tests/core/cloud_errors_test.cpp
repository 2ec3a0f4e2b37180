#include <gtest/gtest.h>

#include "core/account/cloud_signin.h"
#include "core/cloud/cloud_record_names.h"
#include "core/cloud/cloud_sync_service.h"
#include "core/cloud/supabase_client.h"
#include "core/records/customer.h"
#include "core/records/stock.h"
#include "core/store/app_store.h"

namespace {

template <class E>
std::exception_ptr errorOf(E error) {
    return std::make_exception_ptr(std::move(error));
}

const QString kAuthFallback =
    QStringLiteral("Giriş işlemi tamamlanamadı. E-posta adresinizi ve şifrenizi kontrol edip tekrar deneyin.");

TEST(CloudErrors, SignInRefusalsAreWordedByWhatTheBackendMeant) {
    const struct {
        std::exception_ptr error;
        QString expected;
    } cases[] = {
        {errorOf(CloudHttpError(400, QStringLiteral("invalid_credentials"), QStringLiteral("whatever"), {})),
         QStringLiteral("E-posta adresi veya şifre hatalı.")},
        {errorOf(CloudHttpError(400, QStringLiteral("email_not_confirmed"), QStringLiteral("x"), {})),
         QStringLiteral("E-posta adresinizi doğruladıktan sonra giriş yapın.")},
        {errorOf(CloudHttpError(429, QStringLiteral("over_request_rate_limit"), QStringLiteral("x"), {})),
         QStringLiteral("Çok fazla giriş denemesi yapıldı. Birkaç dakika bekleyip tekrar deneyin.")},
        {errorOf(CloudHttpError(429, QString(), QStringLiteral("Too Many"), {})),
         QStringLiteral("Çok fazla giriş denemesi yapıldı. Birkaç dakika bekleyip tekrar deneyin.")},
        {errorOf(CloudNetworkError(QStringLiteral("Host 127.0.0.1 not found"))),
         QStringLiteral("İnternet bağlantısı yok. Kayıtlar cihazda güvende; bağlantı gelince tekrar denenecek.")},
        {errorOf(CloudStateError(QStringLiteral("Bulut kullanıcı profili bulunamadı."))),
         QStringLiteral("Bu personelin bulut giriş hesabı tamamlanmamış. İşletme sahibi Personel bölümünden "
                        "personelin e-posta adresini ve yeni şifresini yeniden kaydetsin.")},
        {errorOf(std::runtime_error("Exception: INVALID LOGIN CREDENTIALS")),
         QStringLiteral("E-posta adresi veya şifre hatalı.")},
        {errorOf(std::runtime_error("Rate Limit reached")),
         QStringLiteral("Çok fazla giriş denemesi yapıldı. Birkaç dakika bekleyip tekrar deneyin.")},
        {errorOf(CloudHttpError(500, QString(), QStringLiteral("Sunucu hatası"), {})), QStringLiteral("Sunucu hatası")},
        // The auth service's own refusals that the mapping does not know never reach the user in English.
        {errorOf(CloudHttpError(500, QString(), QStringLiteral("Internal Server Error"), {}, true)), kAuthFallback},
        {errorOf(CloudHttpError(400, QStringLiteral("unexpected_failure"), QStringLiteral("Odd thing"), {}, true)),
         kAuthFallback},
        {errorOf(CloudHttpError(400, QStringLiteral("invalid_credentials"), QStringLiteral("x"), {}, true)),
         QStringLiteral("E-posta adresi veya şifre hatalı.")},
    };
    for (const auto &c : cases) EXPECT_EQ(_friendlyLoginError(c.error), c.expected);
}

TEST(CloudErrors, StateErrorsLoseTheirPrefixAndNetworkFailuresBecomeTheOfflineText) {
    EXPECT_EQ(friendlyCloudError(errorOf(CloudStateError(QStringLiteral("Logo bağlantısı oluşturulamadı.")))),
              QStringLiteral("Logo bağlantısı oluşturulamadı."));
    EXPECT_EQ(friendlyCloudError(errorOf(std::runtime_error("Bad state: Logo bağlantısı oluşturulamadı."))),
              QStringLiteral("Logo bağlantısı oluşturulamadı."));
    EXPECT_EQ(friendlyCloudError(errorOf(std::runtime_error("SocketException: Failed host lookup"))),
              QStringLiteral("İnternet bağlantısı yok. Kayıtlar cihazda güvende; bağlantı gelince tekrar denenecek."));
}

}  // namespace

// A record the backend refused is named in the status text by its kind and its own words for itself.
TEST(CloudErrors, RefusedRecordsAreNamedByKindAndTitle) {
    const struct {
        const char *key;
        std::string payload;
        QString expected;
    } cases[] = {
        {"customers/c1", R"({"id":"c1","name":"  Ayşe   Yılmaz "})", QStringLiteral("Müşteri “Ayşe Yılmaz”")},
        {"cashEntries/e1", R"({"id":"e1","description":"Kira"})", QStringLiteral("Kasa hareketi “Kira”")},
        {"salesTickets/t-9", R"({"id":"t-9","name":7})", QStringLiteral("Adisyon “t-9”")},
        {"customers/  ", R"({"id":"  ","name":""})", QStringLiteral("Müşteri (kimliği boş)")},
        {"settings/settings", "{}", QStringLiteral("Ortak ayarlar")},
        {"veterinaryLabResults/vet-lab-1", R"({"id":"vet-lab-1","testName":"Hemogram"})",
         QStringLiteral("Tahlil sonucu “Hemogram”")},
        {"unknownThings/x", "not json", QStringLiteral("Kayıt “x”")},
        // Cut short, never inside a character.
        {"stockItems/s1", R"({"name":")" + std::string(58, 'a') + "🐈b" + R"("})",
         QStringLiteral("Stok kartı “") + QString(58, QLatin1Char('a')) + QChar(0x2026) + QStringLiteral("”")},
    };
    for (const auto &c : cases) EXPECT_EQ(cloudRecordName(QString::fromUtf8(c.key), c.payload), c.expected) << c.key;
}

// A record with no words of its own for itself is named by what it belongs to, as this device holds it.
TEST(CloudErrors, RecordsWithoutATitleAreNamedByWhatTheyBelongTo) {
    StoreState state;
    auto owner = std::make_shared<Customer>();
    owner->id = QStringLiteral("cust-1");
    owner->name = QStringLiteral("Ayşe Yılmaz");
    CustomerLinkedProfile pet;
    pet.id = QStringLiteral("pet-1");
    pet.name = QStringLiteral("Pamuk");
    owner->linkedProfiles.push_back(pet);
    state.customers.push_back(owner);
    auto item = std::make_shared<StockItem>();
    item->id = QStringLiteral("stock-1");
    item->name = QStringLiteral("Amoksisilin");
    state.stockItems.push_back(item);
    const struct {
        const char *key;
        std::string payload;
        QString expected;
    } cases[] = {
        {"branchStockBalances/b1", R"({"id":"b1","stockItemId":"stock-1"})",
         QStringLiteral("Şube stok bakiyesi “Amoksisilin”")},
        {"veterinaryExaminations/e1", R"({"id":"e1","customerId":"cust-1","petProfileId":"pet-1"})",
         QStringLiteral("Muayene kaydı “Pamuk (Ayşe Yılmaz)”")},
        {"appointments/a1", R"({"id":"a1","customerId":"cust-1"})", QStringLiteral("Randevu “Ayşe Yılmaz”")},
        {"customers/c2", R"({"id":"c2","name":"Kendi Adı","customerId":"cust-1"})",
         QStringLiteral("Müşteri “Kendi Adı”")},
        {"stockMovements/m1", R"({"id":"m1","stockItemId":"yok"})", QStringLiteral("Stok hareketi “m1”")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(cloudRecordName(QString::fromUtf8(c.key), c.payload, state), c.expected) << c.key;
}
