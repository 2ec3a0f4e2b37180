// The sample clinic of a first start: a small business whose figures agree with each other (ticket
// totals, payments, cash entries and commissions), with fixed ids and times relative to now.

#include "core/persistence/sample_data.h"

#include "core/persistence/finance_repairs.h"
#include "core/persistence/store_state.h"
#include "core/persistence/user_records.h"
#include "core/records/appointment.h"
#include "core/records/business.h"
#include "core/records/customer.h"
#include "core/records/finance.h"
#include "core/records/stock.h"
#include "core/rules/permissions.h"
#include "core/rules/text_folding.h"

namespace {

constexpr std::int64_t kSecond = 1000000;
constexpr std::int64_t kDay = 86400 * kSecond;

struct SamplePerson {
    const char *id;
    const char *name;
    const char *phone;
};

const SamplePerson kFirstCustomer{"customer-ayse", "Ayşe Yılmaz", "0532 111 22 33"};
const SamplePerson kSecondCustomer{"customer-mehmet", "Mehmet Kaya", "0533 222 33 44"};
const SamplePerson kThirdCustomer{"customer-zeynep", "Zeynep Demir", "0534 333 44 55"};
const SamplePerson kFirstStaff{"staff-deniz", "Deniz Acar", "0535 444 55 66"};
const SamplePerson kSecondStaff{"staff-can", "Can Aydın", "0536 555 66 77"};
const SamplePerson kThirdStaff{"staff-selin", "Selin Arslan", ""};

QString text(const char *utf8) { return QString::fromUtf8(utf8); }

std::shared_ptr<ServiceItem> service(const char *id, const char *name, int minutes, double standard, double loyal,
                                     double vip, double labor, std::vector<ServiceStockUsage> recipe) {
    auto s = std::make_shared<ServiceItem>();
    s->id = text(id);
    s->name = text(name);
    s->durationMinutes = minutes;
    s->standardPrice = standard;
    s->loyalPrice = loyal;
    s->vipPrice = vip;
    s->laborCost = labor;
    s->recipe = std::move(recipe);
    return s;
}

std::shared_ptr<MembershipPlan> plan(const char *id, const char *name, int days, double price, double discount,
                                     int bonus, const char *description) {
    auto p = std::make_shared<MembershipPlan>();
    p->id = text(id);
    p->name = text(name);
    p->durationDays = days;
    p->price = price;
    p->discountPercent = discount;
    p->bonusPoints = bonus;
    p->description = text(description);
    return p;
}

std::shared_ptr<Customer> customer(const SamplePerson &person, CustomerGroup group, const char *source,
                                   const LocalDateTime &now) {
    auto c = std::make_shared<Customer>();
    c->id = text(person.id);
    c->name = text(person.name);
    c->phone = text(person.phone);
    c->group = group;
    c->source = text(source);
    c->createdAt = now;
    c->updatedAt = now;
    return c;
}

std::shared_ptr<StaffMember> staffMember(const SamplePerson &person, const char *title, QStringList serviceIds,
                                         double salary) {
    auto s = std::make_shared<StaffMember>();
    s->id = text(person.id);
    s->name = text(person.name);
    s->title = text(title);
    s->phone = text(person.phone);
    s->monthlySalary = salary;
    s->serviceCommissionPercent = 2;
    s->productCommissionPercent = 2;
    s->serviceIds = std::move(serviceIds);
    s->branchIds = QStringList{QStringLiteral("branch-main")};
    return s;
}

std::shared_ptr<SupplierAccount> supplier(const char *id, const char *name, const char *phone, const char *notes,
                                          const LocalDateTime &now) {
    auto s = std::make_shared<SupplierAccount>();
    s->id = text(id);
    s->name = text(name);
    s->phone = text(phone);
    s->address = QStringLiteral("İstanbul");
    s->notes = text(notes);
    s->createdAt = now;
    s->updatedAt = now;
    return s;
}

std::shared_ptr<Appointment> appointment(const char *id, const SamplePerson &who, const char *serviceId,
                                         const SamplePerson &staff, const LocalDateTime &start, int minutes,
                                         double price, const char *priceSource, AppointmentStatus status,
                                         const char *notes, const LocalDateTime &now) {
    auto a = std::make_shared<Appointment>();
    a->id = text(id);
    a->customerId = text(who.id);
    a->serviceId = text(serviceId);
    a->staffId = text(staff.id);
    a->startAt = start;
    a->durationMinutes = minutes;
    a->price = price;
    a->priceSource = text(priceSource);
    a->status = status;
    a->notes = text(notes);
    a->createdAt = now;
    a->updatedAt = now;
    return a;
}

struct StockFigures {
    StockUnit unit;
    double quantity, minimum, unitCost, salePrice;
    bool retail;
};

std::shared_ptr<StockItem> stockItem(const char *id, const char *name, const char *category, StockFigures figures,
                                     const char *brand, const char *barcode, const SupplierAccount *from,
                                     const LocalDateTime &now) {
    auto s = std::make_shared<StockItem>();
    s->id = text(id);
    s->name = text(name);
    s->category = text(category);
    s->unit = figures.unit;
    s->quantity = figures.quantity;
    s->minimumLevel = figures.minimum;
    s->unitCost = figures.unitCost;
    s->salePrice = figures.salePrice;
    s->isRetailProduct = figures.retail;
    s->brand = text(brand);
    s->barcode = text(barcode);
    if (from) {
        s->supplier = from->name;
        s->supplierId = from->id;
    }
    s->updatedAt = now;
    return s;
}

std::shared_ptr<StockMovement> stockOut(const char *id, const char *stockItemId, double quantity, const char *reason,
                                        const LocalDateTime &at, double unitCost) {
    auto m = std::make_shared<StockMovement>();
    m->id = text(id);
    m->stockItemId = text(stockItemId);
    m->type = StockMovementType::stockOut;
    m->quantity = quantity;
    m->reason = text(reason);
    m->createdAt = at;
    m->unitCostSnapshot = unitCost;
    return m;
}

TicketLine ticketLine(const char *id, TicketLineType type, const char *referenceId, const char *name, double price,
                      double cost, const SamplePerson &staff, std::optional<QString> appointmentId) {
    TicketLine line;
    line.id = text(id);
    line.type = type;
    line.referenceId = text(referenceId);
    line.name = text(name);
    line.quantity = 1;
    line.unitPrice = price;
    line.costPrice = cost;
    line.staffId = text(staff.id);
    line.appointmentId = std::move(appointmentId);
    return line;
}

std::shared_ptr<StaffLedgerEntry> ledger(const char *id, const SamplePerson &staff, StaffLedgerType type, double amount,
                                         const char *description, const LocalDateTime &at, const char *ticketId,
                                         const char *lineId) {
    auto e = std::make_shared<StaffLedgerEntry>();
    e->id = text(id);
    e->staffId = text(staff.id);
    e->type = type;
    e->amount = amount;
    e->description = text(description);
    e->createdAt = at;
    if (ticketId) e->ticketId = text(ticketId);
    if (lineId) e->ticketLineId = text(lineId);
    return e;
}

std::shared_ptr<CashEntry> cash(const char *id, CashType type, CashCategory category, double amount, const char *method,
                                const LocalDateTime &at, QString description) {
    auto e = std::make_shared<CashEntry>();
    e->id = text(id);
    e->type = type;
    e->category = category;
    e->categoryId = cashCategoryIdForLegacy(category);
    e->amount = amount;
    e->paymentMethod = text(method);
    e->date = at;
    e->description = std::move(description);
    return e;
}

// The moments the sample records are set at, all taken from one reading of the clock.
struct SampleDays {
    explicit SampleDays(const LocalDateTime &now)
        : now(now),
          todayNoon(today(12)),
          todayPaid(todayNoon.addMicros(3000 * kSecond)),  // 12:50
          // Month 0 rolls over to December of the year before.
          historyDay(now.year(), now.month() - 1, 18),
          historyOpened(now.year(), now.month() - 1, 18, 14),
          historyClosed(now.year(), now.month() - 1, 18, 16) {}
    LocalDateTime today(int hour) const { return LocalDateTime(now.year(), now.month(), now.day(), hour); }

    LocalDateTime now;
    LocalDateTime todayNoon;
    LocalDateTime todayPaid;
    LocalDateTime historyDay;
    LocalDateTime historyOpened;
    LocalDateTime historyClosed;
};

void seedServicesAndPlans(StoreState &state) {
    state.services.push_back(
        service("service-cut", "Standart Hizmet", 45, 600, 550, 500, 120, {{"stock-shampoo", 0.02}}));
    state.services.push_back(service("service-beard", "Kısa Hizmet", 25, 300, 275, 250, 80, {}));
    state.services.push_back(service("service-color", "Uzun Hizmet", 120, 2000, 1850, 1700, 280,
                                     {{"stock-color-71", 1}, {"stock-oxidant", 0.09}, {"stock-glove", 0.02}}));
    state.services.push_back(service("service-manicure", "Bakım Hizmeti", 50, 750, 700, 650, 160, {}));

    state.membershipPlans.push_back(plan("membership-vip-care", "VIP Bakım", 365, 5000, 10, 200,
                                         "Bir yıl boyunca hizmetlerde %10 indirim ve başlangıç puanı."));
    state.membershipPlans.push_back(
        plan("membership-monthly", "Aylık Bakım", 30, 750, 5, 50, "Düzenli gelen müşteriler için aylık üyelik."));
}

// The first customer shows every field a customer's page has.
std::shared_ptr<Customer> fullSampleCustomer(const LocalDateTime &now) {
    auto first = customer(kFirstCustomer, CustomerGroup::vip, "Tavsiye", now);
    first->email = QStringLiteral("ayse.yilmaz@example.com");
    first->notes = QStringLiteral("Düzenli hizmet tercih ediyor.");
    first->preferences = QStringLiteral("Kahvesini şekersiz içer. Sessiz randevu tercih ediyor.");
    first->allergies = QStringLiteral("Ürün hassasiyeti notu var.");
    first->colorFormula = QStringLiteral("7.1 + 8.1, %6 oksidan, 35 dk");
    first->hairType = QStringLiteral("Dalgalı");
    first->hairCondition = QStringLiteral("Boyalı / kuru uçlar");
    first->porosity = QStringLiteral("Orta-yüksek");
    first->naturalLevel = QStringLiteral("6");
    first->greyPercentage = QStringLiteral("%20");
    first->marketingConsent = true;
    first->whatsAppConsent = true;
    first->loyaltyPoints = 240;
    first->membershipName = QStringLiteral("VIP Bakım");
    first->membershipPlanId = QStringLiteral("membership-vip-care");
    first->membershipStartedAt = LocalDateTime(2026, 1, 1);
    first->membershipValidUntil = LocalDateTime(2027, 1, 1);
    first->tags = QStringList{QStringLiteral("VIP"), QStringLiteral("Düzenli müşteri")};
    CustomerNote note;
    note.id = QStringLiteral("note-ayse-1");
    note.text = QStringLiteral("Hassasiyet notu: uygun ürün kullanılsın.");
    note.createdAt = now.addMicros(-20 * kDay);
    note.isStaffAlert = true;
    first->timelineNotes.push_back(std::move(note));
    first->customPrices.emplace_back(QStringLiteral("service-color"), 1600.0);
    return first;
}

void seedCustomers(StoreState &state, const LocalDateTime &now) {
    auto first = fullSampleCustomer(now);
    auto second = customer(kSecondCustomer, CustomerGroup::loyal, "Instagram", now);
    second->loyaltyPoints = 80;
    second->tags = QStringList{QStringLiteral("Aylık gelen")};
    state.customers.push_back(first);
    state.customers.push_back(second);
    state.customers.push_back(customer(kThirdCustomer, CustomerGroup::standard, "Cadde / tabela", now));
}

std::shared_ptr<AppUser> sampleUser(const QString &id, const QString &name, const QString &username,
                                    const QString &role, UserPermissionSet permissions,
                                    std::optional<QString> linkedStaffId) {
    NewUser fields;
    fields.id = id;
    fields.mustChangePassword = true;
    fields.name = name;
    fields.password = initialLocalPassword();
    fields.permissions = std::move(permissions);
    fields.role = role;
    fields.username = username;
    fields.linkedStaffId = std::move(linkedStaffId);
    return std::make_shared<AppUser>(_newUser(fields));
}

void seedStaffAndUsers(StoreState &state) {
    state.staff.push_back(
        staffMember(kFirstStaff, "Uzman", {QStringLiteral("service-cut"), QStringLiteral("service-color")}, 30000));
    state.staff.push_back(
        staffMember(kSecondStaff, "Danışman", {QStringLiteral("service-cut"), QStringLiteral("service-beard")}, 28000));
    state.staff.push_back(
        staffMember(kThirdStaff, "Bakım Hizmeti Uzmanı", {QStringLiteral("service-manicure")}, 26000));

    state.users.push_back(sampleUser(QStringLiteral("user-owner"), QStringLiteral("İşletme Sahibi"),
                                     QStringLiteral("yonetici"), QStringLiteral("İşletme sahibi"),
                                     UserPermissionSet::all(), std::nullopt));
    const QString reception = QStringLiteral("Resepsiyon");
    state.users.push_back(sampleUser(QStringLiteral("user-reception"), reception, QStringLiteral("resepsiyon"),
                                     reception, defaultPermissionsForRole(reception), std::nullopt));
    const QString staffRole = QStringLiteral("Personel");
    const QString firstStaffName = text(kFirstStaff.name);
    state.users.push_back(sampleUser(QStringLiteral("user-deniz"), firstStaffName, simpleLower(firstStaffName),
                                     staffRole, defaultPermissionsForRole(staffRole), text(kFirstStaff.id)));
}

void seedAppointments(StoreState &state, const SampleDays &days) {
    const LocalDateTime &now = days.now;
    state.appointments.push_back(appointment("appointment-note-demo", kFirstCustomer, "service-cut", kFirstStaff,
                                             days.today(9), 45, 500, "VIP tarifesi", AppointmentStatus::pending,
                                             "Müşterinin özel hizmet tercihi var.", now));
    state.appointments.push_back(appointment("appointment-1", kFirstCustomer, "service-color", kFirstStaff,
                                             days.today(10), 120, 1600, "Müşteriye özel fiyat",
                                             AppointmentStatus::confirmed, "", now));
    state.appointments.push_back(appointment("appointment-2", kSecondCustomer, "service-cut", kSecondStaff,
                                             days.todayNoon, 45, 550, "Devamlı müşteri tarifesi",
                                             AppointmentStatus::completed, "", now));
    state.appointments.push_back(appointment("appointment-3", kThirdCustomer, "service-cut", kFirstStaff,
                                             days.today(15), 45, 600, "Standart fiyat", AppointmentStatus::pending, "",
                                             now));
}

void seedStock(StoreState &state, const LocalDateTime &now, const SupplierAccount *general,
               const SupplierAccount *secondSupplier) {
    state.stockItems.push_back(stockItem("stock-shampoo", "Profesyonel bakım ürünü", "Bakım ürünleri",
                                         {StockUnit::liter, 3.5, 2, 420, 790, true}, "Vorla Demo", "8690000000011",
                                         general, now));
    state.stockItems.push_back(stockItem("stock-oxidant", "Sarf sıvısı", "Sarf ürünleri",
                                         {StockUnit::liter, 0.8, 1, 260, 0, false}, "", "", secondSupplier, now));
    state.stockItems.push_back(stockItem("stock-glove", "Nitril eldiven", "Sarf malzeme",
                                         {StockUnit::box, 1, 2, 180, 0, false}, "", "", nullptr, now));
    state.stockItems.push_back(stockItem("stock-color-71", "Sarf ürün", "Sarf ürünleri",
                                         {StockUnit::piece, 8, 3, 95, 0, false}, "", "", secondSupplier, now));
    state.stockItems.push_back(stockItem("stock-serum", "Perakende bakım ürünü", "Perakende ürün",
                                         {StockUnit::piece, 9, 3, 210, 420, true}, "Vorla Demo", "8690000000028",
                                         general, now));

    state.stockMovements.push_back(stockOut("movement-seed-1", "stock-oxidant", 0.2, "Hizmet sarf kullanımı",
                                            now.addMicros(-10800 * kSecond), 260));
    state.stockMovements.push_back(
        stockOut("movement-seed-2", "stock-glove", 1, "Günlük sarf", now.addMicros(-kDay), 180));
}

// Today's completed appointment, paid by card with a product sold beside it.
std::shared_ptr<SalesTicket> paidSampleTicket(const SampleDays &days) {
    auto paid = std::make_shared<SalesTicket>();
    paid->id = QStringLiteral("ticket-demo-paid");
    paid->customerId = text(kSecondCustomer.id);
    paid->appointmentId = QStringLiteral("appointment-2");
    paid->status = TicketStatus::paid;
    paid->paymentMethod = QStringLiteral("Kredi kartı");
    paid->notes = QStringLiteral("Hizmet sonrası bakım ürünü satın aldı.");
    paid->createdAt = days.todayNoon;
    paid->updatedAt = days.todayPaid;
    paid->closedAt = days.todayPaid;
    paid->stockApplied = true;
    paid->lines.push_back(ticketLine("ticket-line-service-demo", TicketLineType::service, "service-cut",
                                     "Standart Hizmet", 550, 120, kSecondStaff, QStringLiteral("appointment-2")));
    paid->lines.push_back(ticketLine("ticket-line-product-demo", TicketLineType::product, "stock-serum",
                                     "Perakende bakım ürünü", 420, 210, kSecondStaff, std::nullopt));
    TicketPayment paidPayment;
    paidPayment.id = QStringLiteral("payment-demo-paid");
    paidPayment.amount = 970;
    paidPayment.paymentMethod = QStringLiteral("Kredi kartı");
    paidPayment.paidAt = days.todayPaid;
    paid->payments.push_back(std::move(paidPayment));
    return paid;
}

// A visit of last month, paid in cash.
std::shared_ptr<SalesTicket> historySampleTicket(const SampleDays &days) {
    auto history = std::make_shared<SalesTicket>();
    history->id = QStringLiteral("ticket-demo-history");
    history->customerId = text(kFirstCustomer.id);
    history->status = TicketStatus::paid;
    history->paymentMethod = QStringLiteral("Nakit");
    history->notes = QStringLiteral("Geçmiş hizmet işlemi.");
    history->createdAt = days.historyOpened;
    history->updatedAt = days.historyClosed;
    history->closedAt = days.historyClosed;
    history->stockApplied = true;
    history->lines.push_back(ticketLine("ticket-line-history-service", TicketLineType::service, "service-color",
                                        "Uzun Hizmet", 1600, 555, kFirstStaff, std::nullopt));
    history->lines.push_back(ticketLine("ticket-line-history-product", TicketLineType::product, "stock-shampoo",
                                        "Profesyonel bakım ürünü", 790, 420, kFirstStaff, std::nullopt));
    TicketPayment historyPayment;
    historyPayment.id = QStringLiteral("payment-demo-history");
    historyPayment.amount = 2390;
    historyPayment.paymentMethod = QStringLiteral("Nakit");
    historyPayment.paidAt = days.historyClosed;
    history->payments.push_back(std::move(historyPayment));
    return history;
}

// The commissions of the two tickets' lines and an advance.
void seedStaffLedger(StoreState &state, const SampleDays &days) {
    state.staffLedgerEntries.push_back(ledger("ledger-demo-service-can", kSecondStaff, StaffLedgerType::commission, 11,
                                              "Standart Hizmet hizmet primi (%2)", days.todayPaid, "ticket-demo-paid",
                                              "ticket-line-service-demo"));
    state.staffLedgerEntries.push_back(ledger("ledger-demo-product-can", kSecondStaff, StaffLedgerType::commission, 8.4,
                                              "Perakende bakım ürünü ürün satış primi (%2)", days.todayPaid,
                                              "ticket-demo-paid", "ticket-line-product-demo"));
    state.staffLedgerEntries.push_back(ledger("ledger-demo-advance-can", kSecondStaff, StaffLedgerType::advance, 100,
                                              "Hafta içi avans", days.now.addMicros(-kDay), nullptr, nullptr));
    state.staffLedgerEntries.push_back(ledger("ledger-demo-service-deniz", kFirstStaff, StaffLedgerType::commission, 32,
                                              "Uzun Hizmet hizmet primi (%2)", days.historyClosed,
                                              "ticket-demo-history", "ticket-line-history-service"));
    state.staffLedgerEntries.push_back(ledger("ledger-demo-product-deniz", kFirstStaff, StaffLedgerType::commission,
                                              15.8, "Profesyonel bakım ürünü ürün satış primi (%2)", days.historyClosed,
                                              "ticket-demo-history", "ticket-line-history-product"));
}

// The two tickets' takings and an expense.
void seedCashBook(StoreState &state, const SampleDays &days) {
    const QString dot = QStringLiteral(" • ");
    state.cashEntries.push_back(cash("cash-1", CashType::income, CashCategory::serviceIncome, 970, "Kredi kartı",
                                     days.todayPaid,
                                     QStringLiteral("ticket-demo-paid") + dot + text(kSecondCustomer.name) + dot +
                                         QStringLiteral("Standart Hizmet + ürün")));
    state.cashEntries.push_back(cash("cash-2", CashType::expense, CashCategory::shopExpense, 250, "Nakit", days.now,
                                     QStringLiteral("Temizlik malzemesi")));
    state.cashEntries.push_back(cash("cash-old", CashType::income, CashCategory::serviceIncome, 2390, "Kredi kartı",
                                     days.historyDay,
                                     QStringLiteral("ticket-demo-history") + dot + text(kFirstCustomer.name) + dot +
                                         QStringLiteral("Hizmet + ürün")));
}

}  // namespace

void seedSampleClinic(StoreState &state) {
    const SampleDays days(LocalDateTime::now());
    const LocalDateTime &now = days.now;

    ensureDefaultCashCategories(state);
    seedServicesAndPlans(state);
    seedCustomers(state, now);
    seedStaffAndUsers(state);

    auto general = supplier("supplier-salon-tedarik", "Genel Tedarik", "0212 555 10 20",
                            "Bakım ürünleri ve sarf malzemeleri", now);
    auto secondSupplier = supplier("supplier-renk-kozmetik", "İkinci Tedarikçi", "0216 555 30 40",
                                   "Ürün ve sarf malzeme tedarikçisi", now);
    state.suppliers.push_back(general);
    state.suppliers.push_back(secondSupplier);
    seedAppointments(state, days);
    seedStock(state, now, general.get(), secondSupplier.get());

    state.salesTickets.push_back(paidSampleTicket(days));
    state.salesTickets.push_back(historySampleTicket(days));
    seedStaffLedger(state, days);
    seedCashBook(state, days);
}
