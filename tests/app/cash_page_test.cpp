/*
 * Runs the cash page and its dialogs against a store that the fixture fills by hand. A test that
 * needs records adds them before open(), then reads figures, rows and messages from widgets found
 * by object name. The editor, the name prompt and the category manager are coroutines: answerAfter
 * takes the task and a callback that finds the open dialog and works it, and gives back the task's
 * answer. The page starts on a range of one day, 7 March 2026, so entries are dated around that
 * day. Changes made to the store after open() reach the page through notifyViews.
 */
#include "modules/cash/cash_page.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/money_test_support.h"
#include "app/picker_test_support.h"
#include "core/access_support.h"
#include "core/records/business.h"
#include "core/records/finance.h"
#include "core/rules/formatters.h"
#include "core/rules/permissions.h"
#include "core/store/app_store.h"
#include "core/store/app_store_accounts.h"
#include "core/store/app_store_cash.h"
#include "kit/page_kit.h"
#include "modules/cash/cash_category_manager.h"
#include "modules/cash/cash_entry_dialogs.h"
#include "shared/financial_account_field.h"
#include "support/test_environment.h"

namespace {

using namespace pickertest;
using namespace moneytest;

// The default moment of an entry, inside the one day that the page shows at first. Other dates in
// the tests are set against it: 08:00 sorts below it, and midnight of 8 March falls outside.
const LocalDateTime kToday(2026, 3, 7, 10, 30);

// The current branch of an empty clinic with its categories, signed in as its owner.
struct CashFixture : MoneyFixture<CashPage> {
    std::vector<QString> ticketsOpened;

    void SetUp() override {
        MoneyFixture::SetUp();
        areas.actions.showSalesTicket = [this](QWidget *, std::shared_ptr<SalesTicket> t, AppStore &) {
            ticketsOpened.push_back(t->id);
        };
    }

    // The entry goes into the store without an announcement, so an open page would not notice it
    // until notifyViews. The returned pointer is the stored object itself: changing it changes the
    // store. The category follows the type, because the page and the editor list categories by
    // type.
    std::shared_ptr<CashEntry> add(const QString &description, double amount, CashType type = CashType::income,
                                   const LocalDateTime &date = kToday, const char *branch = "branch-main") {
        auto e = std::make_shared<CashEntry>();
        e->id = QStringLiteral("cash-%1").arg(store.cashEntries.size() + 1);
        e->description = description;
        e->amount = amount;
        e->type = type;
        e->categoryId = type == CashType::income ? QStringLiteral("income_service") : QStringLiteral("expense_rent");
        e->date = date;
        e->branchId = QString::fromUtf8(branch);
        store.cashEntries.push_back(e);
        return e;
    }
    // The id is enough here: an entry is tied to its ticket by the id at the start of its
    // description.
    void addTicket(const char *id) {
        auto t = std::make_shared<SalesTicket>();
        t->id = QString::fromUtf8(id);
        store.salesTickets.push_back(t);
    }
    // Replaced rows can linger hidden until they are deleted, so a row must be visible as well as
    // have the wanted index. Null means that no such row is shown.
    QWidget *row(int index) {
        const auto rows = page->findChildren<QWidget *>(QStringLiteral("cashRow"));
        for (QWidget *r : rows)
            if (r->isVisible() && r->property("rowIndex").toInt() == index) return r;
        return nullptr;
    }
};

}  // namespace

// The two payments carry the same ticket id, so they become one row of 200 + 100 = 300. The rent
// of 08:00 is older than 10:30 and comes second, which makes it row 1.
TEST_F(CashFixture, MergesATicketsPaymentsAndOpensTheTicket) {
    addTicket("ticket-1");
    add(QStringLiteral("ticket-1 • Ayşe Yılmaz • Hizmet tahsilatı payment-a"), 200);
    add(QStringLiteral("ticket-1 • Ayşe Yılmaz • Ürün tahsilatı payment-a"), 100);
    add(QStringLiteral("Kira"), 50, CashType::expense, LocalDateTime(2026, 3, 7, 8, 0));
    open();
    ASSERT_EQ(page->rows().size(), 2u);
    EXPECT_EQ(labelText(page, "cashRowCount"), QStringLiteral("2 hareket gösteriliyor"));
    QWidget *merged = row(0);
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(static_cast<kit::ElidedLabel *>(named(merged, "cashRowTitle"))->fullText(),
              QStringLiteral("Ayşe Yılmaz • Adisyon"));
    EXPECT_EQ(labelText(merged, "cashRowAmount"), QStringLiteral("+") + money(300));
    ASSERT_NE(named(merged, "cashRowLink"), nullptr);
    EXPECT_EQ(named(merged, "cashRowLink")->toolTip(),
              QStringLiteral("Adisyon kaydına bağlı. Kaynağından düzenleyin."));
    EXPECT_EQ(named(merged, "cashRowEdit"), nullptr);
    EXPECT_NE(named(row(1), "cashRowEdit"), nullptr);
    EXPECT_EQ(named(row(1), "cashRowDelete")->toolTip(), QStringLiteral("Sil"));

    QTest::mouseClick(merged, Qt::LeftButton);
    EXPECT_EQ(ticketsOpened, std::vector<QString>{QStringLiteral("ticket-1")});
    shot(window, QStringLiteral("cash_1100"));
    window.resize(800, 800);
    settle();
    shot(window, QStringLiteral("cash_800"));
    window.resize(1400, 900);
    settle();
    shot(window, QStringLiteral("cash_1400"));
    window.resize(560, 800);
    settle();
    shot(window, QStringLiteral("cash_560"));
}

TEST_F(CashFixture, WithoutTicketsViewARowOpensItsDetail) {
    addTicket("ticket-1");
    add(QStringLiteral("ticket-1 • Ayşe Yılmaz • Hizmet tahsilatı payment-a"), 200);
    add(QStringLiteral("ticket-1 • Ayşe Yılmaz • Hizmet tahsilatı payment-b"), 50);
    signInAs({UserPermission::cashView});
    open();
    EXPECT_EQ(named(page, "cashAddEntry"), nullptr);
    EXPECT_EQ(named(page, "cashCategories"), nullptr);
    EXPECT_EQ(named(row(0), "cashRowLink"), nullptr);
    // Queued before the click, so the callback runs from the event loop once the click has opened
    // the dialog. A failed ASSERT in it leaves the callback, not the test.
    QTimer::singleShot(0, [&] {
        auto *dialog = openDialog(QStringLiteral("cashEntryDetailDialog"));
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(labelText(dialog, "detailAmount"), money(250));
        // Payments a and b of the ticket are one row, 200 + 50 = 250, and with two of them the
        // method line shows their number instead of a method.
        EXPECT_EQ(labelText(named(dialog, "detailMethod"), "detailValue"), QStringLiteral("2 ödeme"));
        EXPECT_EQ(labelText(named(dialog, "detailSource"), "detailValue"), QStringLiteral("Adisyon"));
        EXPECT_EQ(named(dialog, "detailAccount"), nullptr);
        shot(*dialog, QStringLiteral("cash_detail"));
        named<QPushButton>(dialog, "detailClose")->click();
    });
    QTest::mouseClick(row(0), Qt::LeftButton);
    // This wait keeps the event loop running until the callback has closed the dialog; the 3000 ms
    // limit keeps a stuck dialog from hanging the test.
    EXPECT_TRUE(QTest::qWaitFor([] { return openDialog(QStringLiteral("cashEntryDetailDialog")) == nullptr; }, 3000));
    EXPECT_TRUE(ticketsOpened.empty());
}

// Three entries count: income 100 + 7 = 107, and less the rent of 40 the net is 67. The entry of
// 23:59 still belongs to the day, the one of midnight to the next, and the 500 belong to another
// branch.
TEST_F(CashFixture, TotalsFollowTheBranchAndRangeOnly) {
    add(QStringLiteral("Satış"), 100);
    add(QStringLiteral("Kira"), 40, CashType::expense);
    add(QStringLiteral("Gece"), 7, CashType::income, LocalDateTime(2026, 3, 7, 23, 59));
    add(QStringLiteral("Yarın"), 1000, CashType::income, LocalDateTime(2026, 3, 8, 0, 0));
    add(QStringLiteral("Şube"), 500, CashType::income, kToday, "branch-other");
    open();
    EXPECT_EQ(page->rows().size(), 3u);
    EXPECT_EQ(labelText(page, "cashIncome"), money(107));
    EXPECT_EQ(labelText(page, "cashNet"), money(67));
    EXPECT_FALSE(named<QPushButton>(page, "cashClear")->isEnabled());

    page->setType(CashType::expense);
    settle();
    EXPECT_EQ(page->rows().size(), 1u);
    // The type filter shortens the list to the rent, but the income stays at 107: the figures are
    // not filtered.
    EXPECT_EQ(labelText(page, "cashIncome"), money(107));
    EXPECT_TRUE(named<QPushButton>(page, "cashClear")->isEnabled());
    // The category list follows the type.
    EXPECT_EQ(page->visibleCategories().front()->type, CashType::expense);
    page->setCategoryId(QStringLiteral("expense_tax"));
    settle();
    EXPECT_TRUE(page->rows().empty());
    EXPECT_EQ(labelText(page, "cashEmpty"), QStringLiteral("Seçilen tarih ve filtrelerde kasa hareketi bulunmuyor."));
    named<QPushButton>(page, "cashClear")->click();
    settle();
    EXPECT_FALSE(page->typeFilter());
    EXPECT_FALSE(page->categoryFilter());
    EXPECT_FALSE(named<QPushButton>(page, "cashClear")->isEnabled());

    // The end is a day, not a moment: given as midnight of 8 March, it still takes in that day, so
    // the entry of 1000 joins and four rows show. It is the newest, hence the first row of the
    // export.
    page->setRange(LocalDateTime(2026, 3, 7), LocalDateTime(2026, 3, 8));
    settle();
    EXPECT_EQ(page->rows().size(), 4u);
    const ExportDocumentData document = page->exportDocument();
    EXPECT_EQ(document.fileName, QStringLiteral("Vorla_Kasa_07.03.2026_08.03.2026"));
    EXPECT_EQ(document.subtitle, QStringLiteral("07.03.2026 - 08.03.2026"));
    EXPECT_EQ(document.sections[0].rows.size(), 4);
    EXPECT_EQ(document.sections[0].rows[0][5], money(1000));
}

// An entry's edit remakes its row and the figures alone; the current branch lists the book again.
TEST_F(CashFixture, AnEditRemakesItsRowAndTheBranchRequeries) {
    auto sale = add(QStringLiteral("Satış"), 100);
    // One minute earlier than the sale, which fixes the order: the sale is row 0 and the rent row
    // 1.
    add(QStringLiteral("Kira"), 40, CashType::expense, kToday.addMicros(-60'000'000LL));
    add(QStringLiteral("Şube"), 500, CashType::income, kToday, "branch-other");
    open();
    // Several passes, because handling one event can post another. Deferred deletions are sent by
    // hand, as processEvents leaves them, so that rows replaced by an update are really gone.
    auto drain = [] {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    // The fixture signs in unannounced: the first announcement also tells the session.
    store.notifyViews(StoreChange::ofSettings());
    drain();
    // The addresses tell a kept widget from a remade one. They are taken after the first
    // announcement, which could itself rebuild the page.
    QWidget *kept = row(1);
    QWidget *edited = row(0);
    QWidget *book = named(page, "cashBook");
    ASSERT_NE(kept, nullptr);
    sale->amount = 150;
    store.notifyViews(StoreChange::record(Collection::cashEntries, sale->id));
    drain();
    EXPECT_EQ(named(page, "cashBook"), book);
    EXPECT_EQ(row(1), kept);
    EXPECT_NE(row(0), edited);
    EXPECT_EQ(labelText(page, "cashIncome"), money(150));

    store.currentBranchId = QStringLiteral("branch-other");
    store.notifyViews(StoreChange::ofCurrentBranch());
    drain();
    ASSERT_EQ(page->rows().size(), 1u);
    EXPECT_EQ(labelText(page, "cashIncome"), money(500));
}

TEST_F(CashFixture, TheEditorRefusesWhatIsNoAmount) {
    open();
    const bool saved = answerAfter(showCashEntryEditor(page, store, nullptr), [&] {
        auto *dialog = openDialog(QStringLiteral("cashEntryEditor"));
        ASSERT_NE(dialog, nullptr);
        // A new entry starts as an expense paid in cash, with the first expense category. Cash
        // needs no account, so the account field has no list to choose from.
        EXPECT_TRUE(named<QPushButton>(dialog, "entryExpense")->property("primary").toBool());
        EXPECT_EQ(named<QComboBox>(dialog, "entryCategory")->currentData().toString(),
                  cashCategoryDefinitionsForType(store, CashType::expense).front()->id);
        EXPECT_EQ(named<QComboBox>(dialog, "entryMethod")->currentText(), QStringLiteral("Nakit"));
        EXPECT_EQ(static_cast<FinancialAccountField *>(named(dialog, "entryAccount"))->comboBox(), nullptr);
        shot(*dialog, QStringLiteral("cash_editor"));
        auto *description = named<QLineEdit>(dialog, "entryDescription");
        auto *amount = named<QLineEdit>(dialog, "entryAmount");
        auto *save = named<QPushButton>(dialog, "entrySave");
        auto *error = named<QLabel>(dialog, "entryError");
        // Both fields are wrong here, and the message shows that the description is checked before
        // the amount.
        amount->setText(QStringLiteral("12a"));
        save->click();
        EXPECT_EQ(error->text(), QStringLiteral("Açıklama girin."));
        description->setText(QStringLiteral("Kırtasiye"));
        // A word for infinity, a number beyond the range of a double (about 1.8e308), trailing
        // letters, two decimal commas, zero, a negative and an empty text give the same refusal,
        // and the dialog stays open for the next try.
        for (const char *bad : {"inf", "1e400", "12a", "1.250,5,0", "0", "-5", ""}) {
            amount->setText(QString::fromUtf8(bad));
            save->click();
            EXPECT_EQ(error->text(), QStringLiteral("Sıfırdan büyük geçerli bir tutar girin.")) << bad;
            EXPECT_TRUE(error->isVisible());
        }
        EXPECT_TRUE(store.cashEntries.empty());
        // A card payment needs an account, and there is none yet.
        auto *method = named<QComboBox>(dialog, "entryMethod");
        method->setCurrentIndex(1);
        // Qt sends activated only for a choice made by the user, not for setCurrentIndex, so the
        // test sends it itself.
        Q_EMIT method->activated(1);
        amount->setText(QStringLiteral("1250,5"));
        save->click();
        EXPECT_EQ(error->text(), QStringLiteral("Banka / kart hesabı için uygun aktif banka/kart hesabı bulunamadı. "
                                                "Önce Bankalar bölümünden uygun hesap ekleyin."));
        method->setCurrentIndex(0);
        Q_EMIT method->activated(0);
        save->click();
    });
    EXPECT_TRUE(saved);
    ASSERT_EQ(store.cashEntries.size(), 1u);
    EXPECT_DOUBLE_EQ(store.cashEntries[0]->amount, 1250.5);
    EXPECT_EQ(store.cashEntries[0]->type, CashType::expense);
    EXPECT_EQ(store.cashEntries[0]->financialAccountId, std::nullopt);

    // Editing keeps the time of day; the type switch picks the other type's first category.
    const auto entry = store.cashEntries[0];
    answerAfter(showCashEntryEditor(page, store, entry), [&] {
        auto *dialog = openDialog(QStringLiteral("cashEntryEditor"));
        ASSERT_NE(dialog, nullptr);
        // The stored 1250.5 comes back with a dot for thousands and a comma for decimals. A dot is
        // also read as the decimal mark when typed as in 99.5 below.
        EXPECT_EQ(named<QLineEdit>(dialog, "entryAmount")->text(), QStringLiteral("1.250,50"));
        EXPECT_EQ(named<QPushButton>(dialog, "entrySave")->text(), QStringLiteral("Güncelle"));
        named<QPushButton>(dialog, "entryIncome")->click();
        EXPECT_EQ(named<QComboBox>(dialog, "entryCategory")->currentData().toString(),
                  cashCategoryDefinitionsForType(store, CashType::income).front()->id);
        named<QLineEdit>(dialog, "entryAmount")->setText(QStringLiteral("99.5"));
        named<QPushButton>(dialog, "entrySave")->click();
    });
    EXPECT_EQ(entry->type, CashType::income);
    EXPECT_DOUBLE_EQ(entry->amount, 99.5);
}

TEST_F(CashFixture, TheNamePromptRefusesShortAndTakenNames) {
    open();
    // Types the names in turn and returns what the prompt answers: nullopt if none was accepted.
    // An accepted name closes the dialog, so it has to be the last of the list, since the loop
    // goes on using the same field.
    auto prompt = [&](CashType type, std::shared_ptr<CashCategoryDefinition> existing, QStringList tries) {
        return answerAfter(promptCashCategoryName(page, store, type, existing), [&, tries] {
            auto *dialog = openDialog(QStringLiteral("cashCategoryName"));
            ASSERT_NE(dialog, nullptr);
            auto *field = named<QLineEdit>(dialog, "categoryName");
            for (const QString &text : tries) {
                field->setText(text);
                named<QPushButton>(dialog, "categoryNameSave")->click();
                if (openDialog(QStringLiteral("cashCategoryName"))) {
                    EXPECT_TRUE(named<QLabel>(dialog, "categoryNameError")->isVisible());
                }
            }
        });
    };
    // One letter and blanks are too short, and kira clashes with the built-in Kira whatever the
    // case.
    EXPECT_EQ(prompt(CashType::expense, nullptr, {QStringLiteral("a"), QStringLiteral("   "), QStringLiteral("kira")}),
              std::nullopt);
    // The same name is free among the income categories, because names are compared within one
    // type.
    EXPECT_EQ(prompt(CashType::income, nullptr, {QStringLiteral("kira")}), QStringLiteral("kira"));
    EXPECT_EQ(prompt(CashType::expense, nullptr, {QStringLiteral(" Ab ")}), QStringLiteral("Ab"));
    const auto rent = cashCategoryDefinitionById(store, QStringLiteral("expense_rent"));
    EXPECT_EQ(prompt(CashType::expense, rent, {rent->name}), rent->name);

    answerAfter(promptCashCategoryName(page, store, CashType::expense, nullptr), [&] {
        auto *dialog = openDialog(QStringLiteral("cashCategoryName"));
        ASSERT_NE(dialog, nullptr);
        auto *error = named<QLabel>(dialog, "categoryNameError");
        named<QLineEdit>(dialog, "categoryName")->setText(QStringLiteral("a"));
        named<QPushButton>(dialog, "categoryNameSave")->click();
        EXPECT_EQ(error->text(), QStringLiteral("En az 2 karakter girin."));
        // The Turkish capital İ must match the small i, so KİRA is the existing Kira.
        named<QLineEdit>(dialog, "categoryName")->setText(QStringLiteral("KİRA"));
        named<QPushButton>(dialog, "categoryNameSave")->click();
        EXPECT_EQ(error->text(), QStringLiteral("Bu isimde bir kategori zaten var."));
        // Enter in the field does not save.
        QTest::keyClick(named<QLineEdit>(dialog, "categoryName"), Qt::Key_Return);
        EXPECT_NE(openDialog(QStringLiteral("cashCategoryName")), nullptr);
        shot(*dialog, QStringLiteral("cash_category_name"));
    });
}

TEST_F(CashFixture, TheCategoryManagerShowsRefusalsAndDeletes) {
    // A category made by the user can be deleted, unlike the system one; the store appends it, so
    // cashCategories.back() finds its id below.
    addCashCategoryDefinition(store, QStringLiteral("Kargo"), CashType::expense);
    add(QStringLiteral("Kira"), 50, CashType::expense);
    open();
    answerAfter(showCashCategoryManager(page, store), [&] {
        auto *dialog = openDialog(QStringLiteral("cashCategoryManager"));
        ASSERT_NE(dialog, nullptr);
        auto rowOf = [&](const QString &id) -> QWidget * {
            for (QWidget *r : dialog->findChildren<QWidget *>(QStringLiteral("categoryRow")))
                if (r->isVisible() && r->property("categoryId").toString() == id) return r;
            return nullptr;
        };
        QWidget *rent = rowOf(QStringLiteral("expense_rent"));
        ASSERT_NE(rent, nullptr);
        EXPECT_FALSE(named(rent, "categoryDelete")->isEnabled());
        EXPECT_EQ(named(rent, "categoryDelete")->toolTip(), QStringLiteral("Sistem kategorisi silinemez"));
        EXPECT_EQ(labelText(rent, "categorySubtitle"),
                  QStringLiteral("Sistem kategorisi • Geçmiş kayıtlarda kullanılıyor"));
        shot(*dialog, QStringLiteral("cash_categories"));
        const QString cargo = store.cashCategories.back()->id;
        QWidget *own = rowOf(cargo);
        ASSERT_NE(own, nullptr);
        EXPECT_EQ(named(own, "categoryDelete")->toolTip(), QStringLiteral("Kategoriyi sil"));
        static_cast<QToolButton *>(named(own, "categoryDelete"))->click();
        QApplication::processEvents();
        EXPECT_EQ(labelText(dialog, "categoryMessage"), QStringLiteral("Kargo silindi."));
        EXPECT_EQ(cashCategoryDefinitionById(store, cargo), nullptr);

        // Every income category but one switched off: the last one refuses.
        named<QPushButton>(dialog, "segmentIncome")->click();
        QApplication::processEvents();
        const auto income = cashCategoryDefinitionsForType(store, CashType::income);
        // The others are switched off in the store directly, which leaves the first as the last
        // active income category.
        for (std::size_t i = 1; i < income.size(); ++i) setCashCategoryActive(store, *income[i], false);
        static_cast<QAbstractButton *>(named(rowOf(income[0]->id), "categoryActive"))->click();
        QApplication::processEvents();
        EXPECT_EQ(labelText(dialog, "categoryMessage"), QStringLiteral("En az bir gelir kategorisi aktif kalmalıdır."));
        // The click has already flipped the checkable button, so the refusal must also bring the
        // old state back.
        EXPECT_TRUE(static_cast<QAbstractButton *>(named(rowOf(income[0]->id), "categoryActive"))->isChecked());
    });
}
