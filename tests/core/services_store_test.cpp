/*
 * Exercises the service catalogue of the store: adding, editing, deactivating, deleting and
 * costing a service. Calls report a refusal as a text and success as nullopt, and the tests then
 * read the shared service objects to see what was really stored. Adding is more lenient than
 * editing, and deletion depends on whether appointments or ticket lines refer to the service.
 * Costs are computed from the recipe and the current stock items at each call.
 */
#include <gtest/gtest.h>

#include <limits>

#include "core/records/appointment.h"
#include "core/records/business.h"
#include "core/records/finance.h"
#include "core/records/stock.h"
#include "core/rules/number_input.h"
#include "core/rules/stock_rules.h"
#include "core/store/app_store.h"
#include "core/store/app_store_services.h"
#include "support/test_environment.h"

namespace {

class Services : public ::testing::Test {
protected:
    // Declared before the store, so it is set up first and torn down last.
    TestEnvironment env;
    AppStore store;

    // A refusal is recorded without stopping the test, so back() is the new service only when
    // addService accepted the form and appended it.
    std::shared_ptr<ServiceItem> add(const char *name, int minutes = 30) {
        EXPECT_EQ(addService(store, form(name, minutes)), std::nullopt) << name;
        return store.services.back();
    }

    // One price fills the three price fields; tests that need them to differ overwrite them
    // afterwards.
    static ServiceForm form(const char *name, int minutes = 30, double price = 100) {
        return {.name = QString::fromUtf8(name),
                .durationMinutes = minutes,
                .standardPrice = price,
                .loyalPrice = price,
                .vipPrice = price,
                .taxSpec = {}};
    }
};

}  // namespace

TEST_F(Services, AddingStoresWhatItIsGivenButNumbers) {
    // Outer spaces are trimmed from the name, yet zero minutes are accepted here, although
    // updateService refuses them.
    const auto service = add("  Aşı uygulaması ", 0);
    EXPECT_EQ(service->name, QStringLiteral("Aşı uygulaması"));
    EXPECT_EQ(service->durationMinutes, 0);
    EXPECT_TRUE(service->id.startsWith(QStringLiteral("service-")));
    EXPECT_TRUE(service->isActive);
    EXPECT_TRUE(service->recipe.empty());
    EXPECT_EQ(service->laborCost, 0.0);
    ServiceForm notANumber = form("Muayene");
    notANumber.vipPrice = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(addService(store, notANumber), kInvalidNumberText);
    // The refused form left nothing behind in the list.
    EXPECT_EQ(store.services.size(), 1u);
}

TEST_F(Services, EditingChecksNameDurationPricesAndClashes) {
    const auto service = add("Muayene");
    const auto inactive = add("Kontrol");
    // An inactive service still occupies its name, which the clash case below relies on.
    ASSERT_EQ(setServiceActive(store, *inactive, false), std::nullopt);
    auto withPrices = [](double standard, double loyal, double vip) {
        ServiceForm f = form("Muayene");
        f.standardPrice = standard;
        f.loyalPrice = loyal;
        f.vipPrice = vip;
        return f;
    };
    const QString priceText = QStringLiteral("Hizmet fiyatları negatif olamaz.");
    struct Case {
        const char *what;
        ServiceForm form;
        std::optional<QString> expected;
    };
    // The rows run in order against the same service, and only the last is accepted, so the values
    // checked afterwards come from it. Names clash regardless of case and outer spaces: "  KONTROL
    // " meets Kontrol, while "muayene" meets only the service being edited and passes. Infinity
    // gets the invalid number text rather than the one for negative prices.
    const Case cases[] = {
        {"blank name", form("  "), QStringLiteral("Hizmet adı zorunludur.")},
        {"zero minutes", form("Muayene", 0), QStringLiteral("Hizmet süresi sıfırdan büyük olmalıdır.")},
        {"negative standard price", withPrices(-1, 0, 0), priceText},
        {"negative loyal price", withPrices(0, -1, 0), priceText},
        {"negative VIP price", withPrices(0, 0, -0.01), priceText},
        {"price not a number", withPrices(std::numeric_limits<double>::infinity(), 0, 0), kInvalidNumberText},
        {"name of an inactive service", form("  KONTROL "), QStringLiteral("Aynı adla başka bir hizmet bulunuyor.")},
        {"its own name", form("muayene", 20, 150), std::nullopt},
    };
    for (const Case &c : cases) EXPECT_EQ(updateService(store, *service, c.form), c.expected) << c.what;
    EXPECT_EQ(service->name, QStringLiteral("muayene"));
    EXPECT_EQ(service->durationMinutes, 20);
    // The form's single price of 150 reached the VIP field too.
    EXPECT_EQ(service->vipPrice, 150.0);
    EXPECT_FALSE(inactive->isActive);
}

TEST_F(Services, AUsedServiceStaysAndAnUnusedOneLeavesTheStaffLists) {
    const auto onAppointment = add("Randevulu");
    const auto onTicket = add("Adisyonlu");
    const auto unused = add("Kullanılmamış");
    auto appointment = std::make_shared<Appointment>();
    appointment->serviceId = onAppointment->id;
    // A cancelled appointment still counts as use, as does the cancelled ticket below.
    appointment->status = AppointmentStatus::cancelled;
    store.appointments.push_back(appointment);
    auto ticket = std::make_shared<SalesTicket>();
    ticket->status = TicketStatus::cancelled;
    TicketLine productLine;
    productLine.type = TicketLineType::product;
    productLine.referenceId = unused->id;  // a product line does not count
    TicketLine serviceLine;
    // No type is set here, so the refusal for this service also relies on the default line type
    // counting as a service.
    serviceLine.referenceId = onTicket->id;
    ticket->lines = {productLine, serviceLine};
    store.salesTickets.push_back(ticket);
    auto member = std::make_shared<StaffMember>();
    // The unused service is listed twice to show how much of the list a deletion touches.
    member->serviceIds = {unused->id, onTicket->id, unused->id};
    store.staff.push_back(member);

    const QString usedText =
        QStringLiteral("Geçmiş randevu veya adisyonda kullanılan hizmet silinemez. Pasife alabilirsiniz.");
    EXPECT_EQ(deleteService(store, *onAppointment), usedText);
    EXPECT_EQ(deleteService(store, *onTicket), usedText);
    EXPECT_EQ(deleteService(store, *unused), std::nullopt);
    EXPECT_EQ(store.services.size(), 2u);
    // The first match is removed: {unused, onTicket, unused} becomes {onTicket, unused}.
    EXPECT_EQ(member->serviceIds, (QStringList{onTicket->id, unused->id}));  // one of the two goes
    // The shared pointer keeps the deleted object alive, so it can still be passed in, but it is
    // refused because the store no longer lists it.
    EXPECT_EQ(updateService(store, *unused, form("Geri")), AppStore::kRecordNoLongerListed);
}

TEST_F(Services, CostingKeepsPositiveRowsAndCostsThemAtTheCurrentUnitCost) {
    const auto service = add("Operasyon");
    auto item = std::make_shared<StockItem>();
    item->id = QStringLiteral("stock-a");
    item->unitCost = 12.5;
    store.stockItems.push_back(item);
    // Rows with a zero, negative or infinite quantity are dropped without failing the call. The
    // row for stock-missing stays, since a recipe may name an item the store doesn't hold, which
    // leaves two of five.
    ASSERT_EQ(updateServiceCosting(store, *service,
                                   {{QStringLiteral("stock-a"), 2},
                                    {QStringLiteral("stock-b"), 0},
                                    {QStringLiteral("stock-c"), -1},
                                    {QStringLiteral("stock-d"), std::numeric_limits<double>::infinity()},
                                    {QStringLiteral("stock-missing"), 1}},
                                   30),
              std::nullopt);
    ASSERT_EQ(service->recipe.size(), 2u);
    EXPECT_EQ(service->recipe[0].stockItemId, QStringLiteral("stock-a"));
    EXPECT_EQ(service->recipe[0].quantity, 2.0);
    // 2 * 12.5 = 25, and the labour cost of 30 brings the total to 55.
    EXPECT_DOUBLE_EQ(serviceMaterialCost(store, *service), 25);  // the missing item counts 0
    EXPECT_DOUBLE_EQ(serviceTotalCost(store, *service), 55);
    // The recipe holds quantities and no prices, so a new unit cost shows at once: 2 * 20 = 40.
    item->unitCost = 20;
    EXPECT_DOUBLE_EQ(serviceMaterialCost(store, *service), 40);

    // A negative labour cost is stored as 0 rather than refused, and an empty list clears the
    // recipe.
    ASSERT_EQ(updateServiceCosting(store, *service, {}, -10), std::nullopt);
    EXPECT_EQ(service->laborCost, 0.0);
    EXPECT_TRUE(service->recipe.empty());
    // Labour that is not a number refuses the whole call, unlike a bad quantity, which costs just
    // its row.
    EXPECT_EQ(updateServiceCosting(store, *service, {}, std::numeric_limits<double>::quiet_NaN()), kInvalidNumberText);
}
