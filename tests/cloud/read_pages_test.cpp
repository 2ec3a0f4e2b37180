#include <QRegularExpression>

#include "cloud_support.h"
#include "core/cloud/cloud_record_names.h"
#include "core/cloud/cloud_sync_service.h"
#include "core/cloud/row_pages.h"
#include "core/persistence/record_json.h"
#include "core/records/customer.h"
#include "core/store/app_store.h"
#include "lab_files_support.h"
#include "tcp_proxy.h"

// The test backend answers at most 1,000 rows a table read, as a hosted project does unless its owner raises the
// bound: a business larger than that reaches a device whole, page by page.

namespace {

struct ReadPages : ::testing::Test {
    TestEnvironment env;
    const CloudConfig &config = LocalBackend::instance().config();
};

// The rows of `count` customers ("bulk-<n>" from `from` on) written into the business's table in one request, as
// the backend's service would.
int writeBulkCustomers(const QString &business, int from, int count) {
    std::string rows = "[";
    for (int n = from; n < from + count; ++n) {
        Customer customer;
        customer.id = QStringLiteral("bulk-%1").arg(n);
        customer.name = QStringLiteral("Müşteri %1").arg(n);
        customer.createdAt = customer.updatedAt = *LocalDateTime::parse(QStringLiteral("2026-03-01T09:00:00"));
        const std::string payload = recordjson::recordText(customer);
        if (n > from) rows += ',';
        rows += R"({"business_id":)" + nlohmann::json(business.toStdString()).dump() +
                R"(,"entity_type":"customers","record_id":)" + nlohmann::json(customer.id.toStdString()).dump() +
                R"(,"version":1,"checksum":")" + AppStore::_recordChecksum(payload).toStdString() + R"(","payload":)" +
                payload + "}";
    }
    return insertAsService(QStringLiteral("salon_records"), rows + "]");
}

// The business the owner's first sign-in makes, on a device that then writes nothing more; answers its id.
QString businessMadeBy(const CloudConfig &config, const QString &email) {
    Device a(config);
    labfiles::signIn(a, email);
    return a->cloudSyncService().localMeta.businessId;
}

int bulkCustomersOf(const Device &device) {
    int count = 0;
    for (const auto &customer : device->customers) count += customer->id.startsWith(QLatin1String("bulk-"));
    return count;
}

std::int64_t keptMarkOf(const Device &device) {
    const std::optional<CloudChangeMark> &mark = device->cloudSyncService().localMeta.changeMark;
    return mark ? mark->mark : -1;
}

}  // namespace

// A new device signs in to a business of 2,500 customers and holds every one, its change mark the backend's; after
// 1,500 more written elsewhere, a run that reads only what changed since its mark brings each of them too, and its
// mark moves past them and no further.
TEST_F(ReadPages, ANewDeviceAndALaterRunTakeEveryRowPastOneReadsBound) {
    const QString email = registerBusiness(config);
    const QString business = businessMadeBy(config, email);
    ASSERT_EQ(writeBulkCustomers(business, 0, 2500), 201);

    Device b(config);
    labfiles::signIn(b, email);
    EXPECT_EQ(bulkCustomersOf(b), 2500);
    EXPECT_EQ(b->cloudPhase, CloudSyncPhase::ready) << b->cloudMessage.toStdString();
    const std::int64_t markAfterSignIn = keptMarkOf(b);
    EXPECT_EQ(markAfterSignIn, runTask(b->cloudSyncService().fetchChangeMark()));

    ASSERT_EQ(writeBulkCustomers(business, 2500, 1500), 201);
    const std::int64_t rowsBefore = b->cloudSyncService().recordRowsFetched();
    ASSERT_FALSE(labfiles::sync(b).has_value()) << b->cloudMessage.toStdString();
    EXPECT_EQ(bulkCustomersOf(b), 4000);
    // Only the rows written after the mark were read, and the mark moved past them.
    EXPECT_EQ(b->cloudSyncService().recordRowsFetched() - rowsBefore, 1500);
    EXPECT_GE(keptMarkOf(b), markAfterSignIn + 1500);
    // What the device sent meanwhile comes back once; then its mark is the backend's.
    ASSERT_FALSE(labfiles::sync(b).has_value()) << b->cloudMessage.toStdString();
    EXPECT_EQ(keptMarkOf(b), runTask(b->cloudSyncService().fetchChangeMark()));
    EXPECT_EQ(b->cloudMessage, cloudAllCurrentText());
}

// A device that asks for more rows a read than the backend answers is told so in Turkish, takes nothing of the cut
// answer and keeps its mark, whether it reads what changed since its mark or, signing in anew, every row; reading
// within the bound, it takes every row.
TEST_F(ReadPages, AnAnswerCutBelowAPageIsNeverTakenForTheWhole) {
    const QString email = registerBusiness(config);
    Device b(config);
    labfiles::signIn(b, email);
    const QString business = b->cloudSyncService().localMeta.businessId;
    const std::int64_t markBefore = keptMarkOf(b);
    ASSERT_EQ(writeBulkCustomers(business, 0, 1200), 201);
    const QString refusal = QStringLiteral(
        "Bulut sunucusu bir okumada en fazla 1000 satır veriyor; kayıtların tamamı alınamadı. Sunucunun API "
        "ayarlarında satır sınırı (max rows) en az 1.000 olmalı.");

    b->cloudSyncService().setRowsPerPageForTesting(2000);
    EXPECT_EQ(labfiles::sync(b), refusal);
    EXPECT_EQ(b->cloudPhase, CloudSyncPhase::error);
    EXPECT_EQ(bulkCustomersOf(b), 0);
    EXPECT_EQ(keptMarkOf(b), markBefore);

    Device c(config);
    c->cloudSyncService().setRowsPerPageForTesting(2000);
    EXPECT_EQ(runTask(loginCloudUser(*c, email, kPassword)), refusal);
    EXPECT_EQ(bulkCustomersOf(c), 0);
    EXPECT_EQ(keptMarkOf(c), -1);

    for (Device *device : {&b, &c}) {
        (*device)->cloudSyncService().setRowsPerPageForTesting(kRowsPerPage);
        labfiles::signIn(*device, email);
        EXPECT_EQ(bulkCustomersOf(*device), 1200);
        EXPECT_EQ(keptMarkOf(*device), runTask((*device)->cloudSyncService().fetchChangeMark()));
    }
}

// Behind a bound that cuts a read below what was asked and gives no total ("0-999/*"), a short page is not the end:
// a new device's sign-in and a later run that reads what changed since its mark each take every row, reading on
// after the last row until the backend answers none.
TEST_F(ReadPages, AShortPageWithoutItsTotalIsFollowedUntilAnEmptyOne) {
    const QString email = registerBusiness(config);
    ProxiedBackend line(config);
    line.proxy.rewriteAnswerHeads([](QByteArray head) {
        static const QRegularExpression kTotal(QStringLiteral("(\\r\\ncontent-range: *[^/\\r]*)/\\d+"),
                                               QRegularExpression::CaseInsensitiveOption);
        return QString::fromLatin1(head).replace(kTotal, QStringLiteral("\\1/*")).toLatin1();
    });
    const QString business = businessMadeBy(config, email);
    ASSERT_EQ(writeBulkCustomers(business, 0, 1200), 201);

    // Asking for more than the backend's bound answers, each full read comes back short.
    Device b(line.config);
    b->cloudSyncService().setRowsPerPageForTesting(2000);
    labfiles::signIn(b, email);
    EXPECT_EQ(bulkCustomersOf(b), 1200);
    EXPECT_EQ(keptMarkOf(b), runTask(b->cloudSyncService().fetchChangeMark()));

    ASSERT_EQ(writeBulkCustomers(business, 1200, 1500), 201);
    ASSERT_FALSE(labfiles::sync(b).has_value()) << b->cloudMessage.toStdString();
    EXPECT_EQ(bulkCustomersOf(b), 2700);
    EXPECT_EQ(b->cloudMessage, cloudAllCurrentText());
}
