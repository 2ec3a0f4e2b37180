/*
 * Exercises creating, updating and archiving surgery records against an in-memory clinic, together
 * with the rules that validate monitoring readings, used items and recovery data. The store tests
 * build a fresh SurgeryClinic, adjust its form, user or stock, and then save through its helpers.
 * They look at the resulting record, stock movements, sales ticket and announced changes. The rule
 * tests skip the clinic and feed tables of cases straight to the validators, comparing exact
 * refusal texts, with an empty optional meaning accepted. A last test runs the same validators
 * over generated clinic data.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <map>
#include <vector>

#include "core/records/business.h"
#include "core/records/finance.h"
#include "core/records/stock.h"
#include "core/records/veterinary_surgery.h"
#include "core/rules/surgery_rules.h"
#include "core/store/app_store.h"
#include "core/store/app_store_stock.h"
#include "core/store/app_store_surgeries.h"
#include "core/vet_clinic_support.h"
#include "support/state_generator.h"

using namespace vettest;

namespace {

// NaN compares false with every number, so a range check written as "below minimum or above
// maximum" would let it through. The rule tables use it to show that such values are refused.
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// The two specs differ on purpose of comparison: stock items carry kSaleTax and used items carry
// kExempt, so the spec found on a ticket line tells which of the two it was taken from.
const TaxSpec kSaleTax{20, TaxPriceMode::inclusive, TaxTreatment::taxable};
const TaxSpec kExempt{0, TaxPriceMode::inclusive, TaxTreatment::exempt};

// A drug or material: deducted from stock when `stock` is set, billed when `bill` is set.
VeterinarySurgeryUsedItem usedItem(const char *id, const QString &stockItemId, std::optional<double> stock,
                                   std::optional<double> bill, double price = 150) {
    VeterinarySurgeryUsedItem item;
    item.id = QString::fromUtf8(id);
    // Refusal texts quote this name, so an item with id "i1" is expected there as "Kalem i1".
    item.name = QStringLiteral("Kalem ") + item.id;
    item.quantity = 1;
    item.unit = QStringLiteral("adet");
    item.stockItemId = stockItemId;
    // An empty optional switches the deduction off and leaves the quantity at 0. Passing 0 would
    // switch it on with an invalid quantity, which is a different case. The billing pair below
    // works the same way.
    item.deductFromStock = stock.has_value();
    item.stockQuantity = stock.value_or(0);
    item.addToTicket = bill.has_value();
    item.ticketQuantity = bill.value_or(0);
    item.ticketUnitPrice = price;
    item.ticketTaxSpec = kExempt;
    return item;
}

// The heart rate is the one measurement filled in, which is enough for the reading not to count as
// blank.
VeterinaryAnesthesiaMonitoringEntry reading(const char *id, const LocalDateTime &at, int heartRate) {
    VeterinaryAnesthesiaMonitoringEntry entry;
    entry.id = QString::fromUtf8(id);
    entry.recordedAt = at;
    entry.heartRateBpm = heartRate;
    return entry;
}

// A pain score alone makes the entry count as filled, and 0 is a real score, not a missing one.
VeterinarySurgeryRecoveryEntry observation(const char *id, const LocalDateTime &at, int painScore) {
    VeterinarySurgeryRecoveryEntry entry;
    entry.id = QString::fromUtf8(id);
    entry.recordedAt = at;
    entry.painScore = painScore;
    return entry;
}

// Signed in as a "Personel" nurse who may manage appointments, stock and tickets and work for every staff
// member. The main branch holds 10 of Propofol (unit cost 30, sold with 20 % VAT) and 4 of Sütür.
struct SurgeryClinic : VetClinic {
    // These initialisers run in declaration order before the constructor body, so the staff member
    // exists when the user is linked to it, and both stock items are added before the nurse signs
    // in and before changes are recorded.
    std::shared_ptr<StaffMember> nurse = accesstest::addStaff(store, QStringLiteral("staff-nurse"), {kMain});
    std::shared_ptr<StockItem> propofol = addItem("Propofol", 10, 30);
    std::shared_ptr<StockItem> suture = addItem("Sütür", 4, 12);
    std::shared_ptr<AppUser> user;
    // Shared ownership keeps the record alive after a fault clears the store's list, so an update
    // can still be called with a valid reference to a record the store no longer holds.
    std::shared_ptr<VeterinarySurgeryRecord> held;  // the surgery an update test edits
    // Filled by the signal handler from the end of construction on; adding the fixture's own stock
    // items leaves nothing here.
    std::vector<StoreChange> announced;
    // A valid completed surgery by default. The name has spaces around it, so a stored
    // "Kısırlaştırma" shows that saving trims it. A test that picks another status must also reset
    // performedAt, because that time is accepted with a completed surgery only.
    SurgeryForm form{.staffId = QStringLiteral("staff-vet"),
                     .operationName = QStringLiteral("  Kısırlaştırma "),
                     .scheduledAt = day(0, 9),
                     .performedAt = day(0, 10),
                     .status = VeterinarySurgeryStatus::completed};

    SurgeryClinic() {
        // The last argument ties the user to the nurse's staff record. That link decides who
        // operates when the form leaves the operator blank.
        user = accesstest::addUser(store, QStringLiteral("user-nurse"), roles::staff,
                                   {UserPermission::appointmentsManage, UserPermission::appointmentsAllStaff,
                                    UserPermission::stockManage, UserPermission::ticketsManage},
                                   nurse->id);
        accesstest::signIn(store, user->id);
        // The handler captures this, so a SurgeryClinic must stay where it was built: a copied or
        // moved one would still record into the first object.
        QObject::connect(&store, &AppStore::stateChanged,
                         [this](const StoreChange &change) { announced.push_back(change); });
    }

    std::shared_ptr<StockItem> addItem(const char *name, double quantity, double cost) {
        StockItemForm stock;
        stock.name = QString::fromUtf8(name);
        stock.quantity = quantity;
        stock.unitCost = cost;
        stock.saleTaxSpec = kSaleTax;
        // EXPECT is needed here because ASSERT macros return without a value and do not compile in
        // a function that returns one. The next line relies on the store appending the new item at
        // the end.
        EXPECT_EQ(addStockItem(store, stock), std::nullopt);
        return store.stockItems.back();
    }

    CustomerLinkedProfile &pamuk() { return ayse->linkedProfiles.front(); }
    // Edits the user's permission set directly, without a store call, so nothing is announced and
    // the next store call already sees the smaller set.
    void withoutPermission(UserPermission permission) { user->permissions.erase(permission); }
    std::optional<QString> add() { return addVeterinarySurgeryRecord(store, *ayse, pamuk(), form); }
    // The latest surgery sits at the end of the list. Call this only after a successful add, since
    // back() on an empty vector is undefined.
    std::shared_ptr<VeterinarySurgeryRecord> surgery() { return store.veterinarySurgeryRecords.back(); }
    // Targets the latest surgery in the store, not held. The update writes into that same object,
    // so pointers obtained earlier show the new values.
    std::optional<QString> update(const SurgeryForm &changed) {
        return updateVeterinarySurgeryRecord(store, *surgery(), *ayse, pamuk(), changed);
    }
    // The stored surgery with other used items.
    std::optional<QString> saveItems(std::vector<VeterinarySurgeryUsedItem> items) {
        // Starting from the stored values keeps the other fields unchanged, so the save differs
        // from the record in its used items alone.
        SurgeryForm changed = SurgeryForm::of(*surgery());
        changed.usedItems = std::move(items);
        return update(changed);
    }
    // Reads the main branch's balance, which the store keeps apart from the quantity on the stock
    // item itself.
    double stock(const StockItem &item) { return stockQuantityForBranch(store, item, kMain); }
    // Null when the surgery has no ticket that can still be edited, for example after its ticket
    // was cancelled or deleted.
    std::shared_ptr<SalesTicket> ticket() { return veterinarySurgeryEditableTicketFor(store, *surgery()); }
};

using Fault = std::function<void(SurgeryClinic &)>;
// Pairs a refusal text with the change to the clinic that provokes it. The position in the list is
// the expected order of the checks.
struct Check {
    const char *refusal;
    Fault fault;
};

// For each check, the faults from that check on are all made: its own text must come first. A refusal
// announces nothing and changes no surgery, ticket or stock.
void expectOrder(
    const std::vector<Check> &checks, const std::function<std::optional<QString>(SurgeryClinic &)> &run,
    const Fault &setup = [](SurgeryClinic &) {}) {
    // With checks A, B and C the rounds make the faults A+B+C, then B+C, then C, and expect the
    // texts of A, B and C in turn. Two checks swapped in the store would therefore fail a round,
    // which testing each fault alone could not show.
    for (std::size_t first = 0; first < checks.size(); ++first) {
        SurgeryClinic t;
        setup(t);
        // The setup may save a surgery, and its announcement must not count against the refused
        // call.
        t.announced.clear();
        for (std::size_t i = first; i < checks.size(); ++i) checks[i].fault(t);
        // The snapshots are taken after the faults, because a fault may itself change the store,
        // such as by emptying the surgery list.
        const auto surgeries = t.store.veterinarySurgeryRecords;
        const auto tickets = t.store.salesTickets.size();
        const auto movements = t.store.stockMovements.size();
        // The vector copied above shares its records with the store, so comparing it reveals added
        // or removed surgeries but not edited ones. This copy by value is what the field
        // comparisons below rest on.
        const auto stored = surgeries.empty() ? VeterinarySurgeryRecord{} : *surgeries.back();
        EXPECT_EQ(run(t), QString::fromUtf8(checks[first].refusal)) << "check " << first;
        EXPECT_TRUE(t.announced.empty()) << checks[first].refusal;
        EXPECT_EQ(t.store.veterinarySurgeryRecords, surgeries) << checks[first].refusal;
        EXPECT_EQ(t.store.salesTickets.size(), tickets) << checks[first].refusal;
        EXPECT_EQ(t.store.stockMovements.size(), movements) << checks[first].refusal;
        if (!surgeries.empty()) {
            EXPECT_EQ(surgeries.back()->operationName, stored.operationName) << checks[first].refusal;
            EXPECT_EQ(surgeries.back()->usedItems.size(), stored.usedItems.size()) << checks[first].refusal;
        }
    }
}

const Fault kNoManageRight = [](SurgeryClinic &t) { t.withoutPermission(UserPermission::appointmentsManage); };
const Fault kArchivedPet = [](SurgeryClinic &t) { t.pamuk().isArchived = true; };
const Fault kBlankName = [](SurgeryClinic &t) { t.form.operationName = QStringLiteral(" "); };
// This is a fault because the default form says completed.
const Fault kNoPerformedTime = [](SurgeryClinic &t) { t.form.performedAt.reset(); };
const Fault kUnknownOperator = [](SurgeryClinic &t) { t.form.staffId = QStringLiteral("staff-gone"); };
// The staff member exists but belongs to another branch, so the lookup succeeds and the branch
// check is the one that refuses.
const Fault kAssistantNotInBranch = [](SurgeryClinic &t) {
    t.form.assistantStaffId = QStringLiteral("staff-other");
    accesstest::addStaff(t.store, QStringLiteral("staff-other"), {QStringLiteral("branch-2")});
};
// Keeps an assistant set by an earlier fault. Overwriting "staff-other" here would undo the branch
// fault, and the round that expects the branch refusal would get this one instead.
const Fault kSameAssistant = [](SurgeryClinic &t) {
    if (t.form.assistantStaffId.isEmpty()) t.form.assistantStaffId = t.form.staffId;
};
// The reading itself is valid, so the refusal comes from combining it with no anaesthesia.
const Fault kMonitoringWithoutAnaesthesia = [](SurgeryClinic &t) {
    t.form.anesthesiaType = VeterinaryAnesthesiaType::none;
    t.form.anesthesiaMonitoringEntries = {reading("m1", day(0, 10), 80)};
};
// The item is neither deducted nor billed, which leaves the missing name as its one fault.
const Fault kItemWithoutName = [](SurgeryClinic &t) {
    t.form.usedItems = {usedItem("i1", {}, {}, {})};
    t.form.usedItems[0].name.clear();
};
const Fault kDischargeWithoutTime = [](SurgeryClinic &t) {
    t.form.recoveryStatus = VeterinarySurgeryRecoveryStatus::discharged;
};
// Reuses the nameless item when that fault was made before, so the name refusal is still provoked
// in those rounds. In the round where this fault stands alone, it needs an item that really
// deducts stock, here 2 of Propofol.
const Fault kDeductionWithoutRight = [](SurgeryClinic &t) {
    if (t.form.usedItems.empty()) t.form.usedItems = {usedItem("i1", t.propofol->id, 2, {})};
    t.withoutPermission(UserPermission::stockManage);
};

// The checks that add and update share, from the operation's name on, after the given first ones.
std::vector<Check> withFieldChecks(std::vector<Check> checks) {
    const std::vector<Check> shared{
        {"Operasyon / işlem adını girin.", kBlankName},
        {"Tamamlanan operasyon için gerçekleşme tarihini girin.", kNoPerformedTime},
        {"Seçilen personel kaydı bulunamadı.", kUnknownOperator},
        {"Seçilen personel bu mağazada aktif değil.", kAssistantNotInBranch},
        {"Operatör hekim ile yardımcı aynı personel olamaz.", kSameAssistant},
        {"Anestezi yok seçiliyken monitörizasyon ölçümü kullanılamaz.", kMonitoringWithoutAnaesthesia},
        {"Kullanılan ilaç / malzeme adını girin.", kItemWithoutName},
        {"Taburcu edildi durumunda taburcu tarihini girin.", kDischargeWithoutTime},
        {"Stoktan düşüm için stok yönetme yetkiniz yok.", kDeductionWithoutRight},
    };
    // The shared checks go last, so the permission and record checks given by the caller must win
    // over any fault in the form.
    checks.insert(checks.end(), shared.begin(), shared.end());
    return checks;
}

}  // namespace

TEST(SurgeryChecks, AddRefusesInOrder) {
    expectOrder(withFieldChecks({
                    {"Operasyon kaydı oluşturma yetkiniz yok.", kNoManageRight},
                    {"Hayvan kartı bu müşterinin aktif kayıtları arasında değil.", kArchivedPet},
                }),
                [](SurgeryClinic &t) { return t.add(); });
}

// The call goes through held and not surgery(), because in the first two rounds the surgery list
// is empty. From the third round on the record is still listed, and its changed customer is what
// gets refused.
TEST(SurgeryChecks, UpdateRefusesInOrder) {
    expectOrder(
        withFieldChecks({
            {"Operasyon kaydını düzenleme yetkiniz yok.", kNoManageRight},
            {"Operasyon kaydı bulunamadı.", [](SurgeryClinic &t) { t.store.veterinarySurgeryRecords.clear(); }},
            {"Operasyon kaydı seçili mağaza/hasta ile eşleşmiyor.",
             [](SurgeryClinic &t) { t.held->customerId = QStringLiteral("x"); }},
            {"Hayvan kartı bu müşterinin aktif kayıtları arasında değil.", kArchivedPet},
        }),
        [](SurgeryClinic &t) { return updateVeterinarySurgeryRecord(t.store, *t.held, *t.ayse, t.pamuk(), t.form); },
        [](SurgeryClinic &t) {
            // The setup runs before the faults, so this add uses the valid default form.
            EXPECT_EQ(t.add(), std::nullopt);
            t.held = t.surgery();
        });
}

// One form is repaired step by step, so each refusal shows the next check being reached. The order
// of the statements matters: every step builds on the form, user and record left by the one
// before.
TEST(SurgeryChecks, StatusTimesStaffAndArchive) {
    SurgeryClinic t;
    t.form.status = VeterinarySurgeryStatus::cancelled;
    EXPECT_EQ(t.add(), QStringLiteral("Gerçekleşme tarihi yalnız tamamlanan operasyonda kullanılabilir."));
    t.form.status = VeterinarySurgeryStatus::planned;
    EXPECT_EQ(t.add(), QStringLiteral("Gerçekleşme tarihi yalnız tamamlanan operasyonda kullanılabilir."));
    t.form.performedAt.reset();
    // The default operator is the vet, not the signed-in nurse, so losing this right is enough for
    // a refusal.
    t.withoutPermission(UserPermission::appointmentsAllStaff);
    EXPECT_EQ(t.add(), QStringLiteral("Bu personel için operasyon kaydı oluşturma yetkiniz yok."));
    t.form.staffId.clear();  // the "Personel" user operates himself; the vet may not assist for him
    t.form.assistantStaffId = t.vet->id;
    EXPECT_EQ(t.add(), QStringLiteral("Bu personel için operasyon yardımcısı seçme yetkiniz yok."));
    t.form.assistantStaffId = t.nurse->id;
    // The blank operator is replaced by the user's own staff member before the two are compared.
    // Otherwise the nurse as assistant would not match an empty operator id.
    EXPECT_EQ(t.add(), QStringLiteral("Operatör hekim ile yardımcı aynı personel olamaz."));

    // An owner leaving the operator blank may choose any assistant.
    accesstest::signIn(t.store, t.owner->id);
    t.form.assistantStaffId = t.vet->id;
    ASSERT_EQ(t.add(), std::nullopt);
    const auto planned = t.surgery();
    // For the owner a blank operator stays blank; it is filled in for the staff user above, not
    // here.
    EXPECT_EQ(planned->staffId, QString());
    EXPECT_EQ(planned->operationName, QStringLiteral("Kısırlaştırma"));
    EXPECT_EQ(planned->createdByUserId, t.owner->id);

    accesstest::signIn(t.store, t.user->id);
    // The stored surgery has no operator yet. Naming the vet still needs the right to work for all
    // staff, which the nurse lost earlier.
    t.form.staffId = t.vet->id;
    t.form.assistantStaffId.clear();
    EXPECT_EQ(updateVeterinarySurgeryRecord(t.store, *planned, *t.ayse, t.pamuk(), t.form),
              QStringLiteral("Bu personel için operasyon kaydı düzenleme yetkiniz yok."));
    t.user->permissions.insert(UserPermission::appointmentsAllStaff);
    const struct {
        bool archived;
        const char *refusal;
    } steps[] = {{true, "Planlı operasyon arşivlenemez. Önce tamamlayın veya iptal edin."}, {false, nullptr}};
    // Archiving is refused while the surgery is planned, but the reverse is accepted even though
    // the record was never archived.
    for (const auto &step : steps)
        EXPECT_EQ(setVeterinarySurgeryArchived(t.store, *planned, step.archived),
                  step.refusal ? std::optional(QString::fromUtf8(step.refusal)) : std::nullopt);
    // The update also goes through the nurse, whose right to work for all staff is back. A
    // cancelled surgery may then be archived.
    t.form.status = VeterinarySurgeryStatus::cancelled;
    ASSERT_EQ(updateVeterinarySurgeryRecord(t.store, *planned, *t.ayse, t.pamuk(), t.form), std::nullopt);
    EXPECT_EQ(setVeterinarySurgeryArchived(t.store, *planned, true), std::nullopt);
    // From here the faults pile up and none is repaired, so each new refusal must come ahead of
    // the earlier ones: permission first, then existence, then branch. The planned pointer keeps
    // the record usable after the list is cleared.
    planned->branchId = QStringLiteral("branch-2");
    EXPECT_EQ(setVeterinarySurgeryArchived(t.store, *planned, false),
              QStringLiteral("Bu operasyon kaydı seçili mağazaya ait değil."));
    t.store.veterinarySurgeryRecords.clear();
    EXPECT_EQ(setVeterinarySurgeryArchived(t.store, *planned, false), QStringLiteral("Operasyon kaydı bulunamadı."));
    t.withoutPermission(UserPermission::appointmentsManage);
    EXPECT_EQ(setVeterinarySurgeryArchived(t.store, *planned, false),
              QStringLiteral("Operasyon kaydını arşivleme yetkiniz yok."));
}

TEST(SurgeryRules, AnaesthesiaMonitoring) {
    using E = VeterinaryAnesthesiaMonitoringEntry;
    // Hides the helper of the same name above. Each reading gets the id "m", so a case with two
    // readings is a duplicate whatever their values are.
    const auto reading = [](auto set) {
        E e;
        e.id = QStringLiteral("m");
        set(e);
        return e;
    };
    const struct {
        std::vector<E> entries;
        const char *refusal;  // null: accepted
    } cases[] = {
        {{reading([](E &e) { e.notes = QStringLiteral("Stabil"); })}, nullptr},
        {{reading([](E &e) {
             // Values sitting exactly on a limit are accepted, such as 400 for the heart rate and
             // 1 for respiration. Systolic equal to diastolic passes too; only a lower one is
             // refused.
             e.heartRateBpm = 400;
             e.respiratoryRateBpm = 1;
             e.spo2Percent = 100;
             e.temperatureC = 20;
             e.systolicBloodPressure = 90;
             e.diastolicBloodPressure = 90;
             e.meanArterialPressure = 350;
             e.etco2MmHg = 150;
         })},
         nullptr},
        {{reading([](E &e) { e.notes = QStringLiteral("  "); })}, "Boş anestezi monitörizasyon ölçümü kaydedilemez."},
        {{reading([](E &e) { e.heartRateBpm = 80; }), reading([](E &e) { e.heartRateBpm = 81; })},
         "Aynı anestezi monitörizasyon ölçümü birden fazla kez eklenmiş."},
        {{reading([](E &e) { e.heartRateBpm = 0; })}, "Nabız değeri 1-400/dk aralığında olmalı."},
        {{reading([](E &e) { e.respiratoryRateBpm = 201; })}, "Solunum değeri 1-200/dk aralığında olmalı."},
        {{reading([](E &e) { e.spo2Percent = 0; })}, "SpO₂ değeri %1-%100 aralığında olmalı."},
        {{reading([](E &e) { e.temperatureC = 45.5; })}, "Vücut ısısı 20-45 °C aralığında olmalı."},
        {{reading([](E &e) { e.temperatureC = kNan; })}, "Vücut ısısı 20-45 °C aralığında olmalı."},
        {{reading([](E &e) { e.meanArterialPressure = 351; })}, "Kan basıncı 1-350 mmHg aralığında olmalı."},
        {{reading([](E &e) {
             // Both values lie within 1-350, so the refusal comes from their relation and not from
             // the range check.
             e.systolicBloodPressure = 80;
             e.diastolicBloodPressure = 90;
         })},
         "Sistolik kan basıncı diyastolik değerden düşük olamaz."},
        {{reading([](E &e) { e.etco2MmHg = 151; })}, "ETCO₂ değeri 1-150 mmHg aralığında olmalı."},
        // Several faults: the order of the readings decides.
        {{reading([](E &e) {
             // ETCO₂ is set first here, yet the heart rate is refused first: the order comes from
             // the rule, not from how the entry was filled.
             e.etco2MmHg = 0;
             e.heartRateBpm = 0;
         })},
         "Nabız değeri 1-400/dk aralığında olmalı."},
    };
    // The type is general throughout, which keeps the separate refusal of readings without
    // anaesthesia out of these cases.
    for (const auto &c : cases)
        EXPECT_EQ(_validateVeterinaryAnesthesiaMonitoring(VeterinaryAnesthesiaType::general, c.entries),
                  c.refusal ? std::optional(QString::fromUtf8(c.refusal)) : std::nullopt)
            << (c.refusal ? c.refusal : "accepted");
}

TEST(SurgeryRules, UsedItems) {
    using I = VeterinarySurgeryUsedItem;
    const auto item = [](auto set) {
        // The base item is valid, deducted and billed, so the quantity, stock and ticket checks
        // all apply and a case has to change just what it is about. The validator gets no store,
        // so "stock-1" need not exist.
        I i = usedItem("i1", QStringLiteral("stock-1"), 1, 1);
        set(i);
        return std::vector<I>{i};
    };
    // The item quantity must be above 0 and at most 1000000: exactly 1000000 is accepted,
    // 1000000.5 is not. A text of blanks counts as missing for the id, name, unit and stock item.
    const struct {
        std::vector<I> items;
        const char *refusal;
    } cases[] = {
        {item([](I &i) { i.quantity = 1000000; }), nullptr},
        {item([](I &i) {  // with a stock item the VAT choice is not needed
             i.ticketTaxSpec = {};
         }),
         nullptr},
        {item([](I &i) { i.id = QStringLiteral(" "); }), "İlaç / malzeme kayıt kimliği boş olamaz."},
        {{usedItem("i1", {}, {}, {}), usedItem("i1", {}, {}, {})},
         "Aynı ilaç / malzeme kaydı birden fazla kez eklenemez."},
        {item([](I &i) { i.name = QStringLiteral(" "); }), "Kullanılan ilaç / malzeme adını girin."},
        {item([](I &i) { i.quantity = 1000000.5; }), "İlaç / malzeme miktarı 0’dan büyük ve geçerli olmalı."},
        {item([](I &i) { i.quantity = 0; }), "İlaç / malzeme miktarı 0’dan büyük ve geçerli olmalı."},
        {item([](I &i) { i.quantity = kNan; }), "İlaç / malzeme miktarı 0’dan büyük ve geçerli olmalı."},
        {item([](I &i) { i.unit = QStringLiteral(" "); }), "İlaç / malzeme birimini girin."},
        {item([](I &i) { i.stockItemId = QStringLiteral(" "); }), "Stoktan düşmek için bir stok ürünü eşleştirin."},
        {item([](I &i) { i.stockQuantity = kInf; }), "Stoktan düşülecek miktar sıfırdan büyük olmalı."},
        {item([](I &i) { i.ticketQuantity = 0; }), "Adisyona eklenecek miktar sıfırdan büyük olmalı."},
        {item([](I &i) { i.ticketUnitPrice = kNan; }), "Adisyon birim satış fiyatı sıfırdan büyük olmalı."},
        {item([](I &i) {
             // The deduction is switched off along with the stock item, since deducting without a
             // matched item breaks a rule of its own. What remains is a billed item with no stock
             // item to supply its VAT.
             i.deductFromStock = false;
             i.stockItemId.clear();
             i.ticketTaxSpec = {};
         }),
         "Stok ürünü olmayan adisyon kaleminde KDV durumunu seçin."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(_validateVeterinarySurgeryUsedItems(c.items),
                  c.refusal ? std::optional(QString::fromUtf8(c.refusal)) : std::nullopt)
            << (c.refusal ? c.refusal : "accepted");
}

TEST(SurgeryRules, RecoveryAndDischarge) {
    using R = VeterinarySurgeryRecoveryEntry;
    using S = VeterinarySurgeryRecoveryStatus;
    // The discharge is measured against this time, so 09:59 on the same day is one minute too
    // early. The control is measured against the discharge instead: the same moment is fine, an
    // earlier one is refused.
    const LocalDateTime operated = day(0, 10);
    const auto entry = [](auto set) {
        R e;
        // The fixed id makes two entries in one case duplicates, even when their scores differ.
        e.id = QStringLiteral("r");
        set(e);
        return std::vector<R>{e};
    };
    // The fields are in a different order from the validator's parameters, which matters because
    // both times are optional values of one type and could be swapped unnoticed. Among the
    // entries, a pain score of 0 counts as content, while a consciousness level alone leaves the
    // entry blank.
    const struct {
        S status;
        std::optional<LocalDateTime> discharged;
        std::optional<LocalDateTime> control;
        std::vector<R> entries;
        const char *refusal;
    } cases[] = {
        {S::discharged, day(1), day(1), entry([](R &e) { e.painScore = 0; }), nullptr},
        {S::recovering, {}, day(-5), {}, nullptr},  // a control without a discharge is not checked
        {S::discharged, {}, {}, {}, "Taburcu edildi durumunda taburcu tarihini girin."},
        {S::stable, day(1), {}, {}, "Taburcu tarihi yalnız “Taburcu edildi” durumunda kullanılabilir."},
        {S::discharged, day(0, 9, 59), {}, {}, "Taburcu tarihi operasyon tarihinden önce olamaz."},
        {S::discharged, day(1), day(0, 23), {}, "Kontrol tarihi taburcu tarihinden önce olamaz."},
        {S::recovering,
         {},
         {},
         entry([](R &e) { e.consciousness = VeterinarySurgeryRecoveryConsciousness::alert; }),
         "Boş recovery / uyanma takip kaydı kaydedilemez."},
        {S::recovering,
         {},
         {},
         {entry([](R &e) { e.painScore = 1; })[0], entry([](R &e) { e.painScore = 2; })[0]},
         "Aynı recovery / uyanma takip kaydı birden fazla kez eklenmiş."},
        {S::recovering, {}, {}, entry([](R &e) { e.painScore = 11; }), "Ağrı skoru 0-10 aralığında olmalı."},
        {S::recovering,
         {},
         {},
         entry([](R &e) { e.temperatureC = kNan; }),
         "Recovery vücut ısısı 20-45 °C aralığında olmalı."},
        {S::recovering,
         {},
         {},
         entry([](R &e) { e.heartRateBpm = 401; }),
         "Recovery nabız değeri 1-400/dk aralığında olmalı."},
        {S::recovering,
         {},
         {},
         entry([](R &e) { e.respiratoryRateBpm = 0; }),
         "Recovery solunum değeri 1-200/dk aralığında olmalı."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(_validateVeterinarySurgeryRecovery(c.discharged, c.entries, c.control, c.status, operated),
                  c.refusal ? std::optional(QString::fromUtf8(c.refusal)) : std::nullopt)
            << (c.refusal ? c.refusal : "accepted");
}

TEST(SurgeryUpdate, KeepsOrClearsTimesAndSortsEntries) {
    SurgeryClinic t;
    t.form.recoveryStatus = VeterinarySurgeryRecoveryStatus::discharged;
    t.form.recoveryDischargedAt = day(1);
    t.form.followUpAt = day(7);
    // Both lists are given with the later entry first, so finding the earlier one at the front
    // after the save shows that they are sorted by recorded time.
    t.form.recoveryEntries = {observation("late", day(0, 14), 1), observation("early", day(0, 11), 3)};
    t.form.anesthesiaMonitoringEntries = {reading("m2", day(0, 10, 30), 90), reading("m1", day(0, 10), 80)};
    ASSERT_EQ(t.add(), std::nullopt);
    const auto s = t.surgery();
    EXPECT_EQ(s->recoveryEntries.front().id, QStringLiteral("early"));
    EXPECT_EQ(s->anesthesiaMonitoringEntries.front().id, QStringLiteral("m1"));

    SurgeryForm edit = SurgeryForm::of(*s);
    // An empty time in an update means "keep what is stored", not "remove it". Removing takes the
    // matching clear flag, as the second save shows.
    edit.followUpAt.reset();
    edit.recoveryDischargedAt.reset();
    ASSERT_EQ(t.update(edit), std::nullopt);
    EXPECT_EQ(s->followUpAt, day(7));
    EXPECT_EQ(s->recoveryDischargedAt, day(1));
    edit.clearFollowUpAt = true;
    ASSERT_EQ(t.update(edit), std::nullopt);
    EXPECT_EQ(s->followUpAt, std::nullopt);
    // Clearing the discharge time of a discharged surgery is refused by the recovery rule.
    edit.clearRecoveryDischargedAt = true;
    EXPECT_EQ(t.update(edit), QStringLiteral("Taburcu edildi durumunda taburcu tarihini girin."));
    // The refused update must leave the stored time alone, so the rule has to run before the
    // record is changed.
    EXPECT_EQ(s->recoveryDischargedAt, day(1));
}

TEST(SurgeryUsedItems, NewSurgeryDeductsAndBillsOnANewTicket) {
    SurgeryClinic t;
    // The three items cover the combinations: i1 is deducted and billed, i2 is billed without a
    // stock item, and i3 has a stock item but is only billed. For i1 the amounts differ, 2 from
    // stock and 1 on the ticket, which shows that they are independent.
    t.form.usedItems = {usedItem("i1", t.propofol->id, 2, 1), usedItem("i2", {}, {}, 2, 40),
                        usedItem("i3", t.suture->id, {}, 1, 25)};
    // New tickets go to the front of the list, so the previous front is remembered to prove that
    // another ticket was created.
    const auto firstTicket = t.store.salesTickets.empty() ? nullptr : t.store.salesTickets.front();
    ASSERT_EQ(t.add(), std::nullopt);
    const auto s = t.surgery();

    // The branch balance and the item's own total must fall together, both from 10 to 8.
    EXPECT_DOUBLE_EQ(t.stock(*t.propofol), 8);
    EXPECT_DOUBLE_EQ(t.propofol->quantity, 8);
    EXPECT_DOUBLE_EQ(t.stock(*t.suture), 4);  // billed only: the ticket's payment leaves it alone too
    // Movements are listed newest first.
    const auto movement = t.store.stockMovements.front();
    EXPECT_EQ(movement->type, StockMovementType::stockOut);
    EXPECT_DOUBLE_EQ(movement->quantity, 2);
    // The reason contains the surgery's id, which is how a movement can be traced back to its
    // surgery; the generated data test searches for it.
    EXPECT_EQ(movement->reason, QStringLiteral("Operasyon/Cerrahi • ") + s->id + QStringLiteral(" • kullanım"));
    EXPECT_EQ(movement->createdByUserId, t.user->id);

    const auto ticket = t.store.salesTickets.front();
    ASSERT_NE(ticket, firstTicket);
    EXPECT_EQ(t.ticket(), ticket);
    EXPECT_EQ(ticket->customerId, t.ayse->id);
    EXPECT_EQ(ticket->status, TicketStatus::open);
    EXPECT_EQ(ticket->createdByUserId, t.user->id);
    ASSERT_EQ(ticket->lines.size(), 3u);
    const TicketLine &product = ticket->lines[0];
    EXPECT_EQ(product.type, TicketLineType::product);
    EXPECT_EQ(product.referenceId, t.propofol->id);
    EXPECT_DOUBLE_EQ(product.quantity, 1);
    // The price comes from the used item, while the cost of 30 and the VAT come from the stock
    // item. The used item's own kExempt is ignored here.
    EXPECT_DOUBLE_EQ(product.unitPrice, 150);
    EXPECT_DOUBLE_EQ(product.costPrice, 30);
    EXPECT_EQ(product.taxSpec, kSaleTax);
    EXPECT_EQ(product.staffId, t.vet->id);
    EXPECT_EQ(product.sourceType, QStringLiteral("veterinarySurgeryUsedItem"));
    // Surgery id and item id together identify the source of the line, so equal item ids in two
    // surgeries do not clash.
    EXPECT_EQ(product.sourceId, s->id + QStringLiteral(":i1"));
    EXPECT_EQ(product.sourceLabel, QStringLiteral("Operasyon/Cerrahi • Pamuk • Kısırlaştırma"));
    EXPECT_TRUE(product.stockHandledExternally);
    // Without a stock item there is nothing to refer to, so the line is a service that points to
    // its own source key, has no cost and takes its VAT from the used item.
    const TicketLine &service = ticket->lines[1];
    EXPECT_EQ(service.type, TicketLineType::service);
    EXPECT_EQ(service.referenceId, s->id + QStringLiteral(":i2"));
    EXPECT_DOUBLE_EQ(service.costPrice, 0);
    EXPECT_EQ(service.taxSpec, kExempt);
    // A matched stock item makes the line a product even though nothing is deducted for it.
    EXPECT_EQ(ticket->lines[2].type, TicketLineType::product);

    // One batch names the surgery, the ticket and every stock record moved.
    ASSERT_EQ(t.announced.size(), 1u);
    const StoreChange &change = t.announced[0];
    for (const Collection c : {Collection::veterinarySurgeryRecords, Collection::salesTickets, Collection::stockItems,
                               Collection::branchStockBalances, Collection::stockMovements})
        EXPECT_TRUE(change.touches(c)) << int(c);
    for (const QString &id : {s->id, ticket->id, t.propofol->id, movement->id})
        EXPECT_TRUE(change.ids.contains(id)) << id.toStdString();
}

TEST(SurgeryUsedItems, LaterSavesMoveOnlyTheNetChange) {
    SurgeryClinic t;
    t.form.usedItems = {usedItem("i1", t.propofol->id, 2, 1)};
    ASSERT_EQ(t.add(), std::nullopt);
    // A line id changes when the line is replaced, so comparing ids tells a kept line from a
    // rebuilt one with the same content.
    const auto lineId = t.ticket()->lines[0].id;
    const auto movements = [&t] { return t.store.stockMovements.size(); };

    // Unchanged, or changed only in name: no movement, the line stays as it was.
    auto renamed = t.surgery()->usedItems;
    // The characters %1 are a placeholder to QString::arg, so the save also runs with a name that
    // looks like one.
    renamed[0].name = QStringLiteral("Propofol %1");
    std::size_t before = movements();
    ASSERT_EQ(t.saveItems(renamed), std::nullopt);
    EXPECT_EQ(movements(), before);
    EXPECT_EQ(t.ticket()->lines[0].id, lineId);
    // A rename alone does not rewrite the ticket, so the line keeps the name it was billed under.
    EXPECT_EQ(t.ticket()->lines[0].name, QStringLiteral("Kalem i1"));

    // The surgery has used 2 and 8 are left. Going from 2 to 3 takes 1 more and leaves 7; going
    // from 3 to 1 gives 2 back and leaves 9. The moved amount is the difference from the last
    // save, not the new quantity.
    const struct {
        double quantity;
        StockMovementType type;
        double moved;
        double left;
    } steps[] = {{3, StockMovementType::stockOut, 1, 7}, {1, StockMovementType::stockIn, 2, 9}};
    for (const auto &step : steps) {
        auto items = t.surgery()->usedItems;
        items[0].stockQuantity = step.quantity;
        before = movements();
        ASSERT_EQ(t.saveItems(items), std::nullopt);
        ASSERT_EQ(movements(), before + 1);
        EXPECT_EQ(t.store.stockMovements.front()->type, step.type);
        EXPECT_DOUBLE_EQ(t.store.stockMovements.front()->quantity, step.moved);
        EXPECT_DOUBLE_EQ(t.stock(*t.propofol), step.left);
    }
    EXPECT_TRUE(t.store.stockMovements.front()->reason.endsWith(QStringLiteral(" • düzeltme iadesi")));
    // A changed billed item gets a fresh line; the emptied ticket went away with the old one.
    EXPECT_NE(t.ticket()->lines[0].id, lineId);
    EXPECT_EQ(t.ticket()->lines.size(), 1u);

    // Two items of one stock item move once, by their net change; within the tolerance nothing moves.
    auto two = t.surgery()->usedItems;
    // The first item goes from 1 to 1.5 and the new one adds 0.5, so the stock item's total use
    // rises from 1 to 2. That is one movement of 1, taking the stock from 9 to 8.
    two.push_back(usedItem("i2", t.propofol->id, 0.5, {}));
    two[0].stockQuantity = 1.5;
    before = movements();
    ASSERT_EQ(t.saveItems(two), std::nullopt);
    EXPECT_EQ(movements(), before + 1);
    EXPECT_DOUBLE_EQ(t.stock(*t.propofol), 8);
    // The two shifts cancel out, and each is also below the tolerance by itself, so rounding noise
    // from an edited quantity does not leave movements behind.
    two[0].stockQuantity = 1.5 + 0.0000004;
    two[1].stockQuantity = 0.5 - 0.0000004;
    ASSERT_EQ(t.saveItems(two), std::nullopt);
    EXPECT_EQ(movements(), before + 1);
}

TEST(SurgeryUsedItems, RemovingTheOnlyBilledItemDropsTheTicketAndReturnsStock) {
    SurgeryClinic t;
    t.form.usedItems = {usedItem("i1", t.propofol->id, 2, 1)};
    ASSERT_EQ(t.add(), std::nullopt);
    // Held before the save, because the ticket can no longer be found through the surgery once its
    // line is gone.
    const auto ticket = t.ticket();
    ASSERT_EQ(t.saveItems({}), std::nullopt);
    EXPECT_EQ(std::find(t.store.salesTickets.begin(), t.store.salesTickets.end(), ticket), t.store.salesTickets.end());
    EXPECT_DOUBLE_EQ(t.stock(*t.propofol), 10);
    EXPECT_EQ(t.store.stockMovements.front()->type, StockMovementType::stockIn);
    // The removed ticket is named in the announcement too, so listeners learn that it changed.
    EXPECT_TRUE(t.announced.back().ids.contains(ticket->id));

    // A ticket with a note stays, empty, and the next billed item goes on a new one.
    t.form = SurgeryForm::of(*t.surgery());
    ASSERT_EQ(t.saveItems({usedItem("i2", {}, {}, 1)}), std::nullopt);
    const auto noted = t.ticket();
    noted->notes = QStringLiteral("Sahibi sonra ödeyecek");
    // Raising the quantity from 1 to 2 replaces the line. Taking the old line off empties the
    // ticket, but the note keeps it from being removed, and the fresh line is not put back on it.
    ASSERT_EQ(t.saveItems({usedItem("i2", {}, {}, 2)}), std::nullopt);
    EXPECT_NE(std::find(t.store.salesTickets.begin(), t.store.salesTickets.end(), noted), t.store.salesTickets.end());
    EXPECT_TRUE(noted->lines.empty());
    EXPECT_NE(t.ticket(), noted);
}

TEST(SurgeryUsedItems, IntegrationRefusals) {
    using Setup = std::function<std::vector<VeterinarySurgeryUsedItem>(SurgeryClinic &)>;
    // These refusals depend on the store's stock, tickets and permissions, so the items themselves
    // are well formed. Each function may also alter the clinic before it returns them.
    const struct {
        const char *refusal;
        Setup items;
    } cases[] = {
        {"Kalem i1: eşleştirilen stok kartı bulunamadı.",
         [](SurgeryClinic &) { return std::vector{usedItem("i1", QStringLiteral("stock-gone"), 1, {})}; }},
        {"Propofol: pasif stok kartı kullanılamaz.",
         [](SurgeryClinic &t) {
             // The item is billed but not deducted, so an inactive stock item is refused for
             // billing alone.
             t.propofol->isActive = false;
             return std::vector{usedItem("i1", t.propofol->id, {}, 1)};
         }},
        {"Adisyona ekleme için adisyon yönetme yetkiniz yok.",
         [](SurgeryClinic &t) {
             t.withoutPermission(UserPermission::ticketsManage);
             return std::vector{usedItem("i1", {}, {}, 1)};
         }},
        {"Propofol: bu mağazada yeterli stok yok. Mevcut 10, gerekli 12,5.",
         [](SurgeryClinic &t) {
             // Either item would fit into the stock of 10, but together they need 12.5. The use
             // has to be summed per stock item before it is compared.
             return std::vector{usedItem("i1", t.propofol->id, 10, {}), usedItem("i2", t.propofol->id, 2.5, {})};
         }},
        {"Propofol: bu mağazada yeterli stok yok. Mevcut 0, gerekli 1.",
         [](SurgeryClinic &t) {
             // The stock item still says 10, but without a branch balance the branch has nothing
             // to give. Availability is judged by the branch, not by the total.
             t.store.branchStockBalances.clear();
             return std::vector{usedItem("i1", t.propofol->id, 1, {})};
         }},
    };
    for (const auto &c : cases) {
        SurgeryClinic t;
        t.form.usedItems = c.items(t);
        EXPECT_EQ(t.add(), QString::fromUtf8(c.refusal));
        // The refusal must come before anything is stored, or a surgery would remain whose items
        // were never deducted or billed.
        EXPECT_TRUE(t.store.veterinarySurgeryRecords.empty()) << c.refusal;
    }
}

TEST(SurgeryUsedItems, StartedTicketBlocksChangesButNotRecovery) {
    SurgeryClinic t;
    t.form.usedItems = {usedItem("i1", t.propofol->id, 2, 1)};
    ASSERT_EQ(t.add(), std::nullopt);
    const auto ticket = t.ticket();
    // One payment, even an empty one, is enough to count as financial activity on the ticket.
    ticket->payments.push_back({});
    auto items = t.surgery()->usedItems;
    items[0].ticketQuantity = 2;
    EXPECT_EQ(t.saveItems(items),
              QStringLiteral("Kalem i1: bağlı adisyonda finansal işlem başlamış. Önce adisyon düzeltme akışını "
                             "tamamlayın."));
    // Removing the item is blocked with the same text as changing it. Both calls are refused and
    // change nothing, so it does not matter which argument is evaluated first.
    EXPECT_EQ(t.saveItems({}), t.saveItems(items));
    // The payment is taken off so that the foreign customer is the one thing left to refuse.
    ticket->payments.clear();
    ticket->customerId = QStringLiteral("customer-other");
    EXPECT_EQ(t.saveItems(items), QStringLiteral("Operasyon adisyon bağlantısı seçili müşteri/mağaza ile eşleşmiyor."));
    ticket->customerId = t.ayse->id;
    // The link is valid again, but the ticket now counts its stock as applied. A save that leaves
    // the items alone must still go through.
    ticket->stockApplied = true;

    // Recovery only: accepted, with no movement and no new line.
    SurgeryForm recovery = SurgeryForm::of(*t.surgery());
    recovery.recoveryStatus = VeterinarySurgeryRecoveryStatus::recovering;
    const auto movements = t.store.stockMovements.size();
    ASSERT_EQ(t.update(recovery), std::nullopt);
    EXPECT_EQ(t.surgery()->recoveryStatus, VeterinarySurgeryRecoveryStatus::recovering);
    EXPECT_EQ(t.store.stockMovements.size(), movements);
    EXPECT_EQ(ticket->lines.size(), 1u);
}

// A clinician without stock or ticket rights, or after the stock card was switched off, still records the
// recovery and discharge of a surgery whose items were deducted and billed; a changed item is still checked.
TEST(SurgeryUsedItems, UnchangedItemsAreNotCheckedAgain) {
    const std::function<void(SurgeryClinic &)> situations[] = {
        [](SurgeryClinic &t) {
            t.withoutPermission(UserPermission::stockManage);
            t.withoutPermission(UserPermission::ticketsManage);
        },
        [](SurgeryClinic &t) { t.propofol->isActive = false; },
    };
    for (const auto &situation : situations) {
        SurgeryClinic t;
        t.form.usedItems = {usedItem("i1", t.propofol->id, 2, 1)};
        ASSERT_EQ(t.add(), std::nullopt);
        // Applied after the add, which itself needed these rights and an active stock item.
        situation(t);
        SurgeryForm discharge = SurgeryForm::of(*t.surgery());
        discharge.recoveryStatus = VeterinarySurgeryRecoveryStatus::discharged;
        discharge.recoveryDischargedAt = day(1);
        // The tiny shift and the new note do not make the item count as changed, so neither the
        // rights nor the stock item are checked again.
        discharge.usedItems[0].stockQuantity += 0.0000005;  // within the tolerance
        discharge.usedItems[0].notes = QStringLiteral("Lot değişti");
        EXPECT_EQ(t.update(discharge), std::nullopt);
        EXPECT_EQ(t.surgery()->recoveryStatus, VeterinarySurgeryRecoveryStatus::discharged);
        discharge.usedItems[0].stockQuantity = 3;
        // The two situations refuse for different reasons, a missing right and an inactive stock
        // item, so only the fact of a refusal is compared. The stock must stay at the 8 left by
        // the add.
        EXPECT_NE(t.update(discharge), std::nullopt);
        EXPECT_DOUBLE_EQ(t.stock(*t.propofol), 8);
    }
}

// A line on a cancelled or deleted ticket no longer binds its item: the item changes or goes, its stock
// follows, and a changed billed item goes on the surgery's open ticket.
TEST(SurgeryUsedItems, LinesOnCancelledOrDeletedTicketsAreDetached) {
    const std::function<void(SalesTicket &)> ends[] = {
        [](SalesTicket &ticket) { ticket.status = TicketStatus::cancelled; },
        [](SalesTicket &ticket) {
            // A payment on a live ticket would block the item. The deletion time must outweigh it
            // here.
            ticket.status = TicketStatus::paid;
            ticket.payments.push_back({});
            ticket.deletedAt = LocalDateTime::now();
        },
    };
    for (const auto &end : ends) {
        SurgeryClinic t;
        t.form.usedItems = {usedItem("i1", t.propofol->id, 2, 1), usedItem("i2", t.suture->id, 1, 1)};
        ASSERT_EQ(t.add(), std::nullopt);
        const auto old = t.ticket();
        end(*old);
        ASSERT_EQ(t.ticket(), nullptr);

        auto items = t.surgery()->usedItems;
        // Using 1 instead of 2 returns one Propofol, from 8 to 9. Dropping the second item returns
        // its one Sütür, from 3 to 4. The new billed quantity of 3 needs a line on a fresh ticket.
        items[0].ticketQuantity = 3;
        items[0].stockQuantity = 1;
        items.pop_back();
        ASSERT_EQ(t.saveItems(items), std::nullopt);
        EXPECT_DOUBLE_EQ(t.stock(*t.propofol), 9);
        EXPECT_DOUBLE_EQ(t.stock(*t.suture), 4);
        EXPECT_EQ(old->lines.size(), 2u);  // the ended ticket keeps its history
        const auto fresh = t.ticket();
        ASSERT_NE(fresh, nullptr);
        ASSERT_EQ(fresh->lines.size(), 1u);
        EXPECT_DOUBLE_EQ(fresh->lines[0].quantity, 3);

        // The fresh line is the item's line from now on: removing the item takes it off again.
        ASSERT_EQ(t.saveItems({}), std::nullopt);
        EXPECT_EQ(t.ticket(), nullptr);
        // The last 1 in use comes back as well, so the stock ends where it began.
        EXPECT_DOUBLE_EQ(t.stock(*t.propofol), 10);
    }
}

// The generated clinic the benchmarks measure holds surgeries and stays that the store itself would accept,
// and pets that come back for several records.
TEST(GeneratedClinic, SurgeriesAndStaysFollowTheStoreRules) {
    TestEnvironment env;
    AppStore store;
    fillRealisticState(store, 6000, true);
    ASSERT_FALSE(store.veterinarySurgeryRecords.empty());
    for (const auto &s : store.veterinarySurgeryRecords) {
        SCOPED_TRACE(s->id.toStdString());
        // The stored records are passed through the validators again, because generated data need
        // not have been entered through the store's checked calls.
        EXPECT_EQ(_validateVeterinaryAnesthesiaMonitoring(s->anesthesiaType, s->anesthesiaMonitoringEntries),
                  std::nullopt);
        EXPECT_EQ(_validateVeterinarySurgeryUsedItems(s->usedItems), std::nullopt);
        // The recovery times are measured from when the surgery took place, or from its planned
        // time when it was not performed.
        EXPECT_EQ(_validateVeterinarySurgeryRecovery(s->recoveryDischargedAt, s->recoveryEntries, s->followUpAt,
                                                     s->recoveryStatus, s->performedAt.value_or(s->scheduledAt)),
                  std::nullopt);
        // Tested in both directions: a completed surgery has a time, and one with any other status
        // has none.
        EXPECT_EQ(s->performedAt.has_value(), s->status == VeterinarySurgeryStatus::completed);
        EXPECT_TRUE(s->assistantStaffId.isEmpty() || s->assistantStaffId != s->staffId);
        EXPECT_FALSE(s->usedItems.empty());
        // Each item needs a movement of the same stock item whose reason mentions this surgery.
        // Matching the stock item alone could find a movement made for something else.
        for (const auto &item : s->usedItems)
            EXPECT_TRUE(std::any_of(store.stockMovements.begin(), store.stockMovements.end(), [&](const auto &m) {
                return m->stockItemId == item.stockItemId && m->reason.contains(s->id);
            }));
    }
    for (const auto &balance : store.branchStockBalances) EXPECT_GE(balance->quantity, 0) << balance->id.toStdString();
    for (const auto &stay : store.veterinaryHospitalizations) {
        SCOPED_TRACE(stay->id.toStdString());
        EXPECT_FALSE(stay->careEntries.empty());
        for (const auto &e : stay->careEntries) {
            EXPECT_EQ(
                hospitalizationCareVitalsRefusal(e.temperatureC, e.heartRateBpm, e.respiratoryRateBpm, e.weightKg),
                std::nullopt);
            // Care entries must lie within the stay, with both ends allowed. A stay without a
            // discharge time has no upper limit.
            EXPECT_FALSE(e.recordedAt < stay->admittedAt);
            EXPECT_FALSE(stay->dischargedAt && *stay->dischargedAt < e.recordedAt);
        }
    }
    std::map<QString, int> examinationsPerPet;
    // A missing key starts at 0, so the map ends up with one entry per pet that was examined at
    // least once.
    for (const auto &exam : store.veterinaryExaminations) ++examinationsPerPet[exam->petProfileId];
    // The average covers examined pets only: 9 examinations of 5 pets give exactly 1.8 and fail,
    // 10 give 2 and pass. With no examinations at all the division gives NaN, which fails as well.
    EXPECT_GT(double(store.veterinaryExaminations.size()) / double(examinationsPerPet.size()), 1.8);
}
