/*
 * Checks the cash categories and the manual cash entries of the store. Categories are a list of
 * fixed system ones, restored by id when missing, and of user-made ones; each type must keep an
 * active one. Entries are added, updated and deleted through forms, and calls that can refuse
 * return a message, or std::nullopt on success. Entries booked by another record are recognised by
 * their description alone and can't be edited here. The last test covers saving from an editor
 * whose entry has changed since it was opened.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "core/access_support.h"
#include "core/records/business.h"
#include "core/records/finance.h"
#include "core/records/stock.h"
#include "core/rules/cash_rules.h"
#include "core/rules/permissions.h"
#include "core/store/app_store.h"
#include "core/store/app_store_cash.h"
#include "support/test_environment.h"

namespace {

// Amounts that a double can hold but the store's document cannot; the forms have to refuse both.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Keeps the order of the list, so the comparisons below also check the sorting.
QStringList names(const std::vector<std::shared_ptr<CashCategoryDefinition>> &definitions) {
    QStringList out;
    for (const auto &d : definitions) out << d->name;
    return out;
}

// A missing id fails the test with its name but does not stop it, and the null pointer is still
// returned. Callers therefore pass only ids that must exist at that point.
std::shared_ptr<CashCategoryDefinition> category(AppStore &store, const char *id) {
    auto found = cashCategoryDefinitionById(store, QString::fromUtf8(id));
    EXPECT_TRUE(found) << id;
    return found;
}

// Starts with an unseeded store and nobody signed in. Tests that rely on the system categories
// from the start therefore ask for them first.
class CashCategories : public ::testing::Test {
protected:
    TestEnvironment env;
    AppStore store;
};

// Listed in the order in which the store must return them. The 3 income and 11 expense names make
// up the 14 system categories.
const QStringList kIncomeNames = {"Hizmet geliri", "Ürün satışı", "Diğer gelir"};
const QStringList kExpenseNames = {"Toptancı / Malzeme alımı",
                                   "Kira",
                                   "Faturalar",
                                   "Temizlik",
                                   "Yemek / İkram",
                                   "Personel",
                                   "Reklam / Pazarlama",
                                   "Bakım / Tamir",
                                   "Vergi / Harç",
                                   "Diğer işletme gideri",
                                   "Diğer gider"};

}  // namespace

TEST_F(CashCategories, ADocumentWithoutCategoriesListsTheFourteenSystemCategories) {
    // The document has no category list at all, so loading it has to bring in the system
    // categories.
    store._loadStateJson(std::string(R"({"schemaVersion":24,"sequence":100})"));
    ASSERT_EQ(store.cashCategories.size(), 14u);
    EXPECT_EQ(names(cashCategoryDefinitionsForType(store, CashType::income)), kIncomeNames);
    EXPECT_EQ(names(cashCategoryDefinitionsForType(store, CashType::expense)), kExpenseNames);
    for (const auto &d : store.cashCategories) {
        EXPECT_TRUE(d->isSystem && d->isActive) << d->id.toStdString();
        EXPECT_EQ(d->businessId, QStringLiteral("vudi-vevev"));
    }
    EXPECT_EQ(category(store, "expense_staff")->legacyCategory, CashCategory::staffExpense);
    // The highest order among the system expense categories; the first user category continues
    // from it with 300.
    EXPECT_EQ(category(store, "expense_other")->sortOrder, 290);
    // The result tells whether something was added, so a second call reports false and must not
    // create duplicates.
    EXPECT_FALSE(ensureDefaultCashCategories(store));  // nothing left to add
    EXPECT_EQ(store.cashCategories.size(), 14u);
}

TEST_F(CashCategories, ASystemCategoryKeepsItsChangesAndAMissingOneComesBack) {
    ensureDefaultCashCategories(store);
    auto rent = category(store, "expense_rent");
    // A system category may be renamed and switched off, and the new name is trimmed. Only
    // deletion is closed to it.
    EXPECT_EQ(renameCashCategoryDefinition(store, *rent, QStringLiteral("  Dükkan kirası ")), std::nullopt);
    EXPECT_EQ(setCashCategoryActive(store, *rent, false), std::nullopt);
    // Taken from the list directly, because the delete function refuses system categories.
    std::erase_if(store.cashCategories, [](const auto &d) { return d->id == QStringLiteral("income_product"); });

    AppStore reread;
    // A round trip through the document: loading adds only the ids that are missing, so the
    // renamed and inactive rent category must survive as it was written.
    reread._loadStateJson(store._stateJson());
    ASSERT_EQ(reread.cashCategories.size(), 14u);
    auto rereadRent = category(reread, "expense_rent");
    EXPECT_EQ(rereadRent->name, QStringLiteral("Dükkan kirası"));
    EXPECT_FALSE(rereadRent->isActive);
    auto product = category(reread, "income_product");
    EXPECT_EQ(product->name, QStringLiteral("Ürün satışı"));
    EXPECT_TRUE(product->isActive);
    EXPECT_EQ(product->sortOrder, 20);
    // The restored category has sort order 20 and must stand second, not at the end where a plain
    // append would leave it.
    EXPECT_EQ(reread.cashCategories[1], product);  // sorted into its place
}

// The first user category of a type continues after the system ones, the next one 10 further.
// Income and expense count separately, so adding two income categories does not move the number of
// the expense.
TEST_F(CashCategories, UserCategoriesTakeTheNextSortOrderOfTheirType) {
    auto first = addCashCategoryDefinition(store, QStringLiteral("  Kurs geliri "), CashType::income);
    auto second = addCashCategoryDefinition(store, QStringLiteral("Danışmanlık"), CashType::income);
    auto expense = addCashCategoryDefinition(store, QStringLiteral("Sigorta"), CashType::expense);
    EXPECT_EQ(first->name, QStringLiteral("Kurs geliri"));
    EXPECT_EQ(first->sortOrder, 100);
    EXPECT_EQ(second->sortOrder, 110);
    EXPECT_EQ(expense->sortOrder, 300);
    EXPECT_TRUE(first->id.startsWith(QStringLiteral("cash-category-")));
    // A user category has no older counterpart of its own, so it is mapped to the general one of
    // its type.
    EXPECT_EQ(first->legacyCategory, CashCategory::otherIncome);
    EXPECT_EQ(expense->legacyCategory, CashCategory::otherExpense);
    EXPECT_FALSE(first->isSystem);
    EXPECT_EQ(names(cashCategoryDefinitionsForType(store, CashType::income)),
              kIncomeNames + QStringList({"Kurs geliri", "Danışmanlık"}));
    EXPECT_EQ(names(cashCategoryDefinitionsForType(store, CashType::expense)).last(), QStringLiteral("Sigorta"));

    // The rule itself: from 0 for income and 100 for expense, inactive ones counted by the caller.
    EXPECT_EQ(nextCashCategorySortOrder(CashType::income, {}), 10);
    EXPECT_EQ(nextCashCategorySortOrder(CashType::expense, {}), 110);
    EXPECT_EQ(nextCashCategorySortOrder(CashType::expense, {50, 290, 120}), 300);
}

TEST_F(CashCategories, DeactivatingAndDeletingKeepAnActiveCategoryOfEachType) {
    ensureDefaultCashCategories(store);
    // Use in any branch protects a category, so this entry sits in a branch other than the current
    // one.
    auto entryOfAnotherBranch = std::make_shared<CashEntry>();
    entryOfAnotherBranch->branchId = QStringLiteral("branch-2");
    store.cashEntries.push_back(entryOfAnotherBranch);
    auto used = addCashCategoryDefinition(store, QStringLiteral("Kullanılan"), CashType::expense);
    entryOfAnotherBranch->categoryId = used->id;
    auto unused = addCashCategoryDefinition(store, QStringLiteral("Boş"), CashType::income);
    auto inactiveUnused = addCashCategoryDefinition(store, QStringLiteral("Eski"), CashType::income);
    // Set on the record itself, to prepare the state without going through the rule under test.
    inactiveUnused->isActive = false;

    // Every expense category but one is switched off.
    for (const auto &d : cashCategoryDefinitionsForType(store, CashType::expense))
        if (d->id != QStringLiteral("expense_other")) d->isActive = false;
    auto lastExpense = category(store, "expense_other");
    EXPECT_EQ(setCashCategoryActive(store, *lastExpense, false),
              QStringLiteral("En az bir gider kategorisi aktif kalmalıdır."));
    EXPECT_TRUE(lastExpense->isActive);
    auto rent = category(store, "expense_rent");
    // Switching off what is already off does not lower the number of active categories, so it
    // passes although only one expense category is left.
    EXPECT_EQ(setCashCategoryActive(store, *rent, false), std::nullopt);  // already inactive: accepted

    struct Case {
        const char *what;
        std::shared_ptr<CashCategoryDefinition> definition;
        std::optional<QString> expected;
    };
    // Leaves one active income category, so that deleting it meets the rule of the last active
    // one. This has to happen before the cases run.
    for (const auto &d : cashCategoryDefinitionsForType(store, CashType::income))
        if (d != unused) d->isActive = false;
    // Each refusal has its own text, so the table shows which rule answered. The first category is
    // a system one and also inactive by now, and the system rule speaks.
    const Case cases[] = {
        {"system", category(store, "income_service"),
         QStringLiteral("Sistem kategorileri silinemez. İsterseniz pasif yapabilirsiniz.")},
        {"used by an entry of another branch", used,
         QStringLiteral("Bu kategori geçmiş hareketlerde kullanıldığı için silinemez. Pasif yapabilirsiniz.")},
        {"the only active income category", unused, QStringLiteral("En az bir gelir kategorisi aktif kalmalıdır.")},
        {"inactive and unused", inactiveUnused, std::nullopt},
    };
    // The last case succeeds although a single income category is active, because the deleted one
    // was not active and so does not count.
    for (const Case &c : cases) EXPECT_EQ(deleteCashCategoryDefinition(store, *c.definition), c.expected) << c.what;
    EXPECT_EQ(cashCategoryDefinitionById(store, inactiveUnused->id), nullptr);
    // The local pointer keeps the record alive after it left the list. A second deletion has to
    // notice that it is no longer listed instead of trusting the object.
    EXPECT_EQ(deleteCashCategoryDefinition(store, *inactiveUnused), AppStore::kRecordNoLongerListed);
    EXPECT_EQ(setCashCategoryActive(store, *unused, false),
              QStringLiteral("En az bir gelir kategorisi aktif kalmalıdır."));
}

TEST_F(CashCategories, NamesCompareTrimmedWithoutCaseWithinTheirType) {
    ensureDefaultCashCategories(store);
    category(store, "expense_rent")->isActive = false;  // inactive ones count
    struct Case {
        const char *name;
        CashType type;
        std::optional<QString> exceptId;
        bool expected;
    };
    // "  kira " matches the inactive "Kira" until that category's own id is excepted, as when it
    // is being renamed. The other type has its own names, and "Kiralar" shows that a shared
    // beginning is not a match.
    const Case cases[] = {
        {"  kira ", CashType::expense, std::nullopt, true},
        {"  kira ", CashType::expense, QStringLiteral("expense_rent"), false},
        {"Kira", CashType::income, std::nullopt, false},
        {"Kiralar", CashType::expense, std::nullopt, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cashCategoryNameExists(store, QString::fromUtf8(c.name), c.type, c.exceptId), c.expected) << c.name;
}

// The id is looked up first, regardless of whether the category is active or of the entry's type.
// Only a blank or unknown id falls back to the system category that stands for the entry's older
// category value.
TEST_F(CashCategories, AnEntryFindsItsCategoryOrThatOfItsLegacyCategory) {
    ensureDefaultCashCategories(store);
    auto inactive = addCashCategoryDefinition(store, QStringLiteral("Eski gider"), CashType::expense);
    inactive->isActive = false;
    struct Case {
        const char *what;
        QString categoryId;
        CashCategory legacy;
        QString expected;
    };
    const Case cases[] = {
        {"blank id", QString(), CashCategory::shopExpense, QStringLiteral("Diğer işletme gideri")},
        {"deleted user category", QStringLiteral("cash-category-gone"), CashCategory::staffExpense,
         QStringLiteral("Personel")},
        {"inactive category", inactive->id, CashCategory::otherExpense, QStringLiteral("Eski gider")},
        {"category of the other type", QStringLiteral("income_product"), CashCategory::shopExpense,
         QStringLiteral("Ürün satışı")},
    };
    // The entries are not added to the store: the lookup needs only the record it is given and the
    // store's categories.
    for (const Case &c : cases) {
        CashEntry entry;
        entry.type = CashType::expense;
        entry.categoryId = c.categoryId;
        entry.category = c.legacy;
        EXPECT_EQ(cashCategoryDefinitionForEntry(store, entry)->name, c.expected) << c.what;
    }
    // A store emptied for another business gets the system categories at the first lookup.
    store.cashCategories.clear();
    CashEntry entry;
    entry.categoryId = QStringLiteral("income_service");
    EXPECT_EQ(cashCategoryDefinitionForEntry(store, entry)->name, QStringLiteral("Hizmet geliri"));
    // The lookup itself has filled the list, so a call that looks like plain reading can change
    // the store. The user category added above is gone, which leaves the 14 system ones.
    EXPECT_EQ(store.cashCategories.size(), 14u);
}

namespace {

// The sample clinic with its tickets, appointments and suppliers, signed in as the owner.
class CashEntries : public ::testing::Test {
protected:
    TestEnvironment env;
    AppStore store;

    // No test adds the owner, so the user comes with the seed, and seeding has to come before the
    // sign-in. The tests rely on the owner's rights for adding, editing and deleting.
    void SetUp() override {
        store._seed();
        accesstest::signIn(store, QStringLiteral("user-owner"));
    }

    // Adds an entry the way the application does, with a category that fits its type and a
    // description that points to no other record. Returning the last element relies on new entries
    // being appended.
    std::shared_ptr<CashEntry> manual(CashType type = CashType::expense) {
        CashEntryForm form;
        form.type = type;
        form.amount = 40;
        form.description = QStringLiteral("Kırtasiye");
        form.categoryId = type == CashType::income ? QStringLiteral("income_other") : QStringLiteral("expense_other");
        form.paymentMethod = QStringLiteral("Nakit");
        EXPECT_EQ(addCashEntry(store, form), std::nullopt);
        return store.cashEntries.back();
    }

    // A valid edit whose values differ from those of manual(). The padded description and the
    // blank payment method are there on purpose, so that trimming and the default method show in
    // the result.
    CashEntryForm edit(double amount = 55) const {
        CashEntryForm form;
        form.type = CashType::expense;
        form.amount = amount;
        form.description = QStringLiteral("  Kırtasiye ve baskı ");
        form.date = LocalDateTime(2026, 3, 5, 10);
        form.categoryId = QStringLiteral("expense_business");
        form.paymentMethod = QStringLiteral("  ");
        return form;
    }
};

}  // namespace

TEST_F(CashEntries, AManualEntryIsBuiltFromTheFormInTheCurrentBranch) {
    // The spaces check that the branch id is trimmed before it is written into the entry.
    store.currentBranchId = QStringLiteral(" branch-main ");
    CashEntryForm form;
    form.type = CashType::expense;
    form.amount = 120;
    form.description = QStringLiteral("  Su faturası ");
    form.date = LocalDateTime(2026, 3, 1, 8);
    form.categoryId = QStringLiteral("expense_utilities");
    // Contradicts the chosen category on purpose: the definition must win over what the form says.
    form.category = CashCategory::otherExpense;
    form.paymentMethod = QStringLiteral("Havale / EFT");
    form.financialAccountId = QStringLiteral("financial-account-1");
    ASSERT_EQ(addCashEntry(store, form), std::nullopt);
    const CashEntry &entry = *store.cashEntries.back();
    EXPECT_TRUE(entry.id.startsWith(QStringLiteral("cash-")));
    EXPECT_EQ(entry.branchId, QStringLiteral("branch-main"));
    EXPECT_EQ(entry.description, QStringLiteral("Su faturası"));
    EXPECT_EQ(entry.category, CashCategory::shopExpense);  // from the definition
    EXPECT_EQ(entry.categoryId, QStringLiteral("expense_utilities"));
    EXPECT_EQ(entry.paymentMethod, QStringLiteral("Havale / EFT"));
    EXPECT_EQ(entry.financialAccountId, QStringLiteral("financial-account-1"));
    EXPECT_FALSE(entry.isInternalTransfer);
    EXPECT_EQ(entry.taxAmount, 0.0);

    // Adding is lenient with an unknown category: the form's older category value picks the system
    // category instead. An update refuses the same mistake.
    form.categoryId = QStringLiteral("no-such-category");
    ASSERT_EQ(addCashEntry(store, form), std::nullopt);
    EXPECT_EQ(store.cashEntries.back()->category, CashCategory::otherExpense);
    EXPECT_EQ(store.cashEntries.back()->categoryId, QStringLiteral("expense_other"));

    // Only numbers: the document cannot hold anything else.
    const std::size_t count = store.cashEntries.size();
    // NaN compares false with every number and infinity is greater than zero, so a test for "zero
    // or less" alone would let both pass.
    for (double amount : {kNaN, kInf, 0.0}) {
        form.amount = amount;
        EXPECT_EQ(addCashEntry(store, form), QStringLiteral("Sıfırdan büyük geçerli bir tutar girin.")) << amount;
    }
    // A refused form must not leave an entry behind.
    EXPECT_EQ(store.cashEntries.size(), count);
}

TEST_F(CashEntries, TheDescriptionTellsWhichRecordBookedAnEntry) {
    auto directSale = std::make_shared<SalesTicket>();
    directSale->id = QStringLiteral("direct-sale-1");
    directSale->origin = TicketOrigin::directSale;
    store.salesTickets.push_back(directSale);
    // A supplier with a blank name would match any description that starts with the separator. It
    // stands first, so the search meets it before the real suppliers.
    auto blankSupplier = std::make_shared<SupplierAccount>();
    blankSupplier->name = QStringLiteral("  ");
    store.suppliers.insert(store.suppliers.begin(), blankSupplier);
    // Index 1, because the blank supplier has just been put in front of those from the seed.
    const QString supplier = store.suppliers[1]->name.trimmed();

    struct Case {
        QString description;
        std::optional<QString> expected;
    };
    // A ticket id counts only at the start, in exact case and followed by a bullet, while an
    // appointment id is found in the middle of the text. Supplier entries separate the name with a
    // middle dot, not a bullet. Text that merely looks similar, such as "Stok satışı" without a
    // bullet, must stay unlinked.
    const Case cases[] = {
        {QStringLiteral("ticket-demo-paid • Ayşe • Hizmet tahsilatı payment-1"), QStringLiteral("Adisyon")},
        {QStringLiteral("direct-sale-1 • Misafir • Ürün tahsilatı payment-2"), QStringLiteral("Direkt Satış")},
        {QStringLiteral("direct-sale-1 • Direkt satış iadesi refund-1 • Hasar"), QStringLiteral("Direkt Satış")},
        {QStringLiteral("Eski kayıt appointment-2 hizmeti"), QStringLiteral("Randevu")},
        {QStringLiteral("Stok satışı • stock-serum • Perakende bakım ürünü"), QStringLiteral("Stok satışı")},
        {supplier + QStringLiteral(" · Fatura ödemesi"), QStringLiteral("Toptancı")},
        {QStringLiteral("  · boş toptancı"), std::nullopt},
        {QStringLiteral("TICKET-DEMO-PAID • büyük harf"), std::nullopt},
        {QStringLiteral("ticket-demo-paid without bullet"), std::nullopt},
        {QStringLiteral("Stok satışı"), std::nullopt},
        {QStringLiteral("Temizlik malzemesi"), std::nullopt},
    };
    for (const Case &c : cases) {
        CashEntry entry;
        entry.description = c.description;
        EXPECT_EQ(cashEntryLinkedSource(store, entry), c.expected) << c.description.toStdString();
        // Both answers have to agree: an entry is open to direct editing exactly when no source is
        // found.
        EXPECT_EQ(cashEntryCanBeEditedDirectly(store, entry), !c.expected) << c.description.toStdString();
    }
    // The description is empty here, so the transfer flag alone must close the entry.
    CashEntry transfer;
    transfer.isInternalTransfer = true;
    EXPECT_FALSE(cashEntryCanBeEditedDirectly(store, transfer));

    // Removing the ticket unlinks its entries.
    std::erase_if(store.salesTickets, [](const auto &t) { return t->id == QStringLiteral("ticket-demo-paid"); });
    CashEntry entry;
    entry.description = QStringLiteral("ticket-demo-paid • Ayşe • Hizmet tahsilatı payment-1");
    EXPECT_EQ(cashEntryLinkedSource(store, entry), std::nullopt);
}

TEST_F(CashEntries, UpdateChecksInOrderAndChangesOnlyAManualEntry) {
    auto entry = manual();
    // Taken from the front because the entries made by this test are appended behind those of the
    // seed.
    auto linked = store.cashEntries.front();  // the payment of the sample's paid ticket
    auto transfer = manual();
    transfer->isInternalTransfer = true;
    transfer->description = linked->description;  // the transfer text wins over the link
    auto inactive = addCashCategoryDefinition(store, QStringLiteral("Eski"), CashType::expense);
    inactive->isActive = false;
    auto withCategory = [this](const QString &id) {
        CashEntryForm form = edit();
        form.categoryId = id;
        return form;
    };
    auto withDescription = [this](const char *text) {
        CashEntryForm form = edit();
        form.description = QString::fromUtf8(text);
        return form;
    };
    // A card payment needs a bank or card account, and the form names none.
    CashEntryForm card = edit();
    card.paymentMethod = QStringLiteral("Kredi kartı");

    // The message names the kind of record found from the description, here "Adisyon", so the user
    // knows where to make the change.
    const QString linkedText = QStringLiteral(
        "Bu hareket Adisyon kaydına bağlıdır. Tutarlılığı korumak için ilgili kaydı kendi ekranından düzenleyin.");
    const QString amountText = QStringLiteral("Sıfırdan büyük geçerli bir tutar girin.");
    const QString categoryText = QStringLiteral("Seçilen kategori işlem türüyle uyumlu değil.");
    struct Case {
        const char *what;
        std::shared_ptr<CashEntry> entry;
        CashEntryForm form;
        std::optional<QString> expected;
    };
    // The transfer also carries the text of a linked entry, so its row proves which check comes
    // first. The rows after the linked entry each break a single rule in an otherwise valid form.
    const Case cases[] = {
        {"transfer entry", transfer, edit(), QStringLiteral("Hesap transferi Bankalar bölümünden yönetilmelidir.")},
        {"linked entry", linked, edit(), linkedText},
        {"blank description", entry, withDescription("   "), QStringLiteral("Açıklama girin.")},
        {"zero", entry, edit(0), amountText},
        {"negative", entry, edit(-5), amountText},
        {"not a number", entry, edit(kNaN), amountText},
        {"infinite", entry, edit(kInf), amountText},
        {"income category", entry, withCategory(QStringLiteral("income_other")), categoryText},
        {"no such category", entry, withCategory(QStringLiteral("cash-category-x")), categoryText},
        {"card without an account", entry, card,
         QStringLiteral("Banka / kart hesabı için uygun aktif banka/kart hesabı bulunamadı. Önce Bankalar "
                        "bölümünden uygun hesap ekleyin.")},
    };
    for (const Case &c : cases) {
        const double before = c.entry->amount;
        EXPECT_EQ(updateCashEntry(store, *c.entry, c.form), c.expected) << c.what;
        // A refusal must leave the entry as it was: the manual one still has 40, although most of
        // the forms ask for 55.
        EXPECT_EQ(c.entry->amount, before) << c.what;
    }

    // An inactive category of the right type is accepted, so an old entry can be corrected without
    // moving it to another category.
    ASSERT_EQ(updateCashEntry(store, *entry, withCategory(inactive->id)), std::nullopt);  // inactive is fine
    ASSERT_EQ(updateCashEntry(store, *entry, edit()), std::nullopt);
    EXPECT_EQ(entry->description, QStringLiteral("Kırtasiye ve baskı"));
    EXPECT_EQ(entry->amount, 55.0);
    // The form leaves the older category value alone; the one stored comes from the chosen
    // definition.
    EXPECT_EQ(entry->category, CashCategory::shopExpense);
    EXPECT_EQ(entry->categoryId, QStringLiteral("expense_business"));
    EXPECT_EQ(entry->paymentMethod, QStringLiteral("Nakit"));  // a blank method
    EXPECT_EQ(entry->date, LocalDateTime(2026, 3, 5, 10));
}

TEST_F(CashEntries, PermissionComesFirstAndDeleteRemovesOnlyManualEntries) {
    auto entry = manual();
    auto transfer = manual();
    transfer->isInternalTransfer = true;
    auto supplierEntry = manual();
    // A supplier's name followed by the middle dot is enough to turn the manual entry into a
    // linked one.
    supplierEntry->description = store.suppliers.front()->name.trimmed() + QStringLiteral(" · Ödeme");

    EXPECT_EQ(deleteCashEntry(store, *transfer), QStringLiteral("Hesap transferi Bankalar bölümünden yönetilmelidir."));
    EXPECT_EQ(deleteCashEntry(store, *supplierEntry),
              QStringLiteral("Bu hareket Toptancı kaydına bağlıdır. Tutarlılığı korumak için ilgili kaydı kendi "
                             "ekranından düzenleyin veya silin."));

    // This user may look at the cash book but neither edit nor delete.
    accesstest::addUser(store, QStringLiteral("user-cash-viewer"), roles::reception, {UserPermission::cashView});
    accesstest::signIn(store, QStringLiteral("user-cash-viewer"));
    // For the owner both entries are refused because of what they are. The permission texts here
    // show that the right is checked before the entry itself.
    EXPECT_EQ(updateCashEntry(store, *transfer, edit()),
              QStringLiteral("Kasa hareketlerini düzenleme yetkiniz bulunmuyor."));
    EXPECT_EQ(deleteCashEntry(store, *supplierEntry), QStringLiteral("Kasa hareketlerini silme yetkiniz bulunmuyor."));

    accesstest::signIn(store, QStringLiteral("user-owner"));
    // The id is kept apart so that the list can be searched for it after the deletion.
    const QString id = entry->id;
    ASSERT_EQ(deleteCashEntry(store, *entry), std::nullopt);
    EXPECT_TRUE(
        std::none_of(store.cashEntries.begin(), store.cashEntries.end(), [&id](const auto &e) { return e->id == id; }));
    // The local pointer still holds the record, but the store no longer lists it, so a second
    // deletion is refused by message.
    EXPECT_EQ(deleteCashEntry(store, *entry), AppStore::kRecordNoLongerListed);
}

// An editor opened before another desk's change: what only it changed goes on, the other desk's change stays, and
// a field both changed refuses until the user agreed; a category goes with its type, an account with its method.
TEST_F(CashEntries, AStaleEditorPutsOnlyItsChangesOnTheEntryAsItStands) {
    // One scenario: what the other desk does to the stored entry, what the user does in the form,
    // which fields must clash, and how the entry has to look after the save.
    struct Case {
        const char *name;
        std::function<void(CashEntry &)> otherDesk;
        std::function<void(CashEntryForm &)> editor;
        QStringList conflicts;
        std::function<void(const CashEntry &)> check;  // after the save (agreed to where it conflicted)
    };
    // In the third case the two sides change different groups, payment method and category, so
    // nothing clashes. The method set by the other desk has no account, yet the save passes,
    // whereas a form that brings in that method itself is refused in the update test above.
    const Case cases[] = {
        {"different fields",
         [](CashEntry &e) { e.description = QStringLiteral("Diğer masa"); },
         [](CashEntryForm &f) { f.amount = 75; },
         {},
         [](const CashEntry &e) {
             EXPECT_EQ(e.description, QStringLiteral("Diğer masa"));
             EXPECT_EQ(e.amount, 75);
         }},
        {"the same field",
         [](CashEntry &e) { e.amount = 60; },
         [](CashEntryForm &f) { f.amount = 75; },
         {QStringLiteral("amount")},
         [](const CashEntry &e) { EXPECT_EQ(e.amount, 75); }},
        {"another group",
         [](CashEntry &e) { e.paymentMethod = QStringLiteral("Kredi kartı"); },
         [](CashEntryForm &f) { f.categoryId = QStringLiteral("expense_business"); },
         {},
         [](const CashEntry &e) {
             EXPECT_EQ(e.paymentMethod, QStringLiteral("Kredi kartı"));
             EXPECT_EQ(e.categoryId, QStringLiteral("expense_business"));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new entry, so the changes of one do not leak into the next.
        const auto entry = manual();
        // A copy of the entry as the editor saw it on opening, with no conflicts or agreements
        // yet. It must be taken before either side changes something, since it is the base for
        // telling who changed what.
        OpenedRecord<CashEntry> opened{*entry, {}, {}};
        CashEntryForm form;
        // The form starts out equal to the opened copy. A field that differs from that copy later
        // therefore counts as the user's change, and one forgotten here would count as well.
        form.type = entry->type;
        form.amount = entry->amount;
        form.description = entry->description;
        form.date = entry->date;
        form.categoryId = entry->categoryId;
        form.paymentMethod = entry->paymentMethod;
        c.editor(form);
        c.otherDesk(*entry);
        const CashEntry before = *entry;
        if (!c.conflicts.isEmpty()) {
            // In this case the amount was 40 on opening, stands at 60 in the store and is 75 in
            // the form. Both sides have moved away from 40 to different values, so the save is
            // refused and the field's name is written into the opened record.
            EXPECT_EQ(updateCashEntry(store, *entry, form, &opened), kEditConflictText);
            EXPECT_EQ(opened.conflicts, c.conflicts);
            EXPECT_EQ(entry->amount, before.amount) << "nothing changes before the user agreed";
            // Agreeing means naming the clashing fields; the same call then goes through and the
            // user's 75 replaces the 60.
            opened.agreed = opened.conflicts;
        }
        // Cases without a clash reach this point with their first call, and the agreed one with
        // its second. In the first case 40 becomes 75 while the description of the other desk
        // stays, though the form still holds the old text.
        ASSERT_EQ(updateCashEntry(store, *entry, form, &opened), std::nullopt);
        c.check(*entry);
    }
}
