#include <gtest/gtest.h>

#include "core/account/cloud_signin.h"
#include "core/cloud/cloud_record_names.h"
#include "core/cloud/cloud_sync_service.h"
#include "core/cloud/supabase_client.h"
#include "core/persistence/store_state.h"
#include "core/records/business.h"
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
    EXPECT_EQ(friendlyCloudError(errorOf(CloudHttpError(
                  403, QStringLiteral("42501"), QStringLiteral("permission denied for table booking_requests"), {}))),
              QStringLiteral("Bu işlem için yetkiniz yok."));
    EXPECT_EQ(friendlyCloudError(errorOf(CloudHttpError(
                  403, QStringLiteral("42501"), QStringLiteral("Bu işletmenin kayıtlarına erişim yetkiniz yok."), {}))),
              QStringLiteral("Bu işletmenin kayıtlarına erişim yetkiniz yok."));
    EXPECT_EQ(friendlyCloudError(errorOf(CloudStateError(QStringLiteral("Logo bağlantısı oluşturulamadı.")))),
              QStringLiteral("Logo bağlantısı oluşturulamadı."));
    EXPECT_EQ(friendlyCloudError(errorOf(std::runtime_error("Bad state: Logo bağlantısı oluşturulamadı."))),
              QStringLiteral("Logo bağlantısı oluşturulamadı."));
    EXPECT_EQ(friendlyCloudError(errorOf(std::runtime_error("SocketException: Failed host lookup"))),
              QStringLiteral("İnternet bağlantısı yok. Kayıtlar cihazda güvende; bağlantı gelince tekrar denenecek."));
}

}  // namespace

// A record a message names is named by its kind, its own words for itself and its date, never by its id.
TEST(CloudErrors, RecordsAreNamedByKindTitleAndDateNeverById) {
    const struct {
        const char *key;
        std::string payload;
        QString expected;
    } cases[] = {
        {"customers/c1", R"({"id":"c1","name":"  Ayşe   Yılmaz "})", QStringLiteral("Müşteri “Ayşe Yılmaz”")},
        {"cashEntries/e1", R"({"id":"e1","description":"Kira"})", QStringLiteral("Kasa hareketi “Kira”")},
        {"cashEntries/e2", R"({"id":"e2","description":"Kira","date":"2026-03-01T10:00:00.000"})",
         QStringLiteral("Kasa hareketi “Kira” (01.03.2026)")},
        {"salesTickets/t-9", R"({"id":"t-9","name":7})", QStringLiteral("Adisyon")},
        {"customers/  ", R"({"id":"  ","name":""})", QStringLiteral("Müşteri")},
        {"settings/settings", "{}", QStringLiteral("Ortak ayarlar")},
        {"veterinaryLabResults/vet-lab-1", R"({"id":"vet-lab-1","testName":"Hemogram"})",
         QStringLiteral("Tahlil sonucu “Hemogram”")},
        {"veterinaryHospitalizations/vet-hosp-1", R"({"id":"vet-hosp-1","admittedAt":"2026-03-05T08:30:00.000"})",
         QStringLiteral("Yatış kaydı (05.03.2026)")},
        {"veterinarySurgeryRecords/vet-surgery-1",
         R"({"id":"vet-surgery-1","operationName":"Kısırlaştırma","scheduledAt":"2026-03-09T09:00:00.000",)"
         R"("performedAt":"2026-03-10T11:00:00.000"})",
         QStringLiteral("Ameliyat kaydı “Kısırlaştırma” (10.03.2026)")},
        {"appointments/a1", R"({"id":"a1","startAt":"2026-03-07T14:30:00.000"})",
         QStringLiteral("Randevu (07.03.2026 14:30)")},
        {"unknownThings/x", "not json", QStringLiteral("Kayıt")},
        // Cut short, never inside a character.
        {"stockItems/s1", R"({"name":")" + std::string(58, 'a') + "🐈b" + R"("})",
         QStringLiteral("Stok kartı “") + QString(58, QLatin1Char('a')) + QChar(0x2026) + QStringLiteral("”")},
    };
    for (const auto &c : cases) EXPECT_EQ(cloudRecordName(QString::fromUtf8(c.key), c.payload), c.expected) << c.key;
}

// With the state at hand, a record names whose it is as the lists do: the pet and its owner, the customer, the
// item and its branch.
TEST(CloudErrors, RecordsNameWhoseTheyAreFromTheState) {
    StoreState state;
    auto owner = std::make_shared<Customer>();
    owner->id = QStringLiteral("customer-1");
    owner->name = QStringLiteral("Ayşe Yılmaz");
    CustomerLinkedProfile pet;
    pet.id = QStringLiteral("pet-1");
    pet.name = QStringLiteral("Pamuk");
    owner->linkedProfiles = {pet};
    state.customers.push_back(owner);
    auto branch = std::make_shared<BusinessBranch>();
    branch->id = QStringLiteral("branch-main");
    branch->name = QStringLiteral("Merkez");
    state.branches.push_back(branch);
    auto item = std::make_shared<StockItem>();
    item->id = QStringLiteral("stock-1");
    item->name = QStringLiteral("Serum");
    state.stockItems.push_back(item);
    const struct {
        const char *key;
        std::string payload;
        QString expected;
    } cases[] = {
        {"veterinaryHospitalizations/vet-hosp-1797523123233200-211-d31bad",
         R"({"id":"vet-hosp-1797523123233200-211-d31bad","customerId":"customer-1","petProfileId":"pet-1",)"
         R"("admittedAt":"2026-03-05T08:30:00.000"})",
         QStringLiteral("Yatış kaydı (Pamuk · Ayşe Yılmaz · 05.03.2026)")},
        {"veterinaryVaccinations/v1",
         R"({"id":"v1","customerId":"customer-1","petProfileId":"pet-1","vaccineName":"Kuduz",)"
         R"("appliedAt":"2026-02-01T10:00:00.000"})",
         QStringLiteral("Aşı kaydı “Kuduz” (Pamuk · Ayşe Yılmaz · 01.02.2026)")},
        // A pet or owner this device does not hold leaves only what is known.
        {"veterinaryVitalRecords/vital-1",
         R"({"id":"vital-1","customerId":"customer-9","petProfileId":"pet-1","recordedAt":"2026-03-01T10:00:00.000"})",
         QStringLiteral("Vital bulgu kaydı (01.03.2026)")},
        {"salesTickets/t1", R"({"id":"t1","customerId":"customer-1","createdAt":"2026-03-07T09:00:00.000"})",
         QStringLiteral("Adisyon (Ayşe Yılmaz · 07.03.2026)")},
        {"branchStockBalances/b1", R"({"id":"b1","branchId":"branch-main","stockItemId":"stock-1"})",
         QStringLiteral("Şube stok bakiyesi (Serum · Merkez)")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(cloudRecordName(QString::fromUtf8(c.key), c.payload, &state), c.expected) << c.key;
}
