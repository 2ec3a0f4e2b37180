// Every dialog family reads a typed amount or quantity the same way: grouping dots, a decimal comma and the
// program's own filled form are read as written, and text that is no number is refused with the field's text.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <functional>
#include <iterator>
#include <vector>

#include "app/money_test_support.h"
#include "app/picker_test_support.h"
#include "core/records/business.h"
#include "core/records/finance.h"
#include "core/records/stock.h"
#include "core/rules/number_input.h"
#include "core/store/app_store.h"
#include "core/store/app_store_cash.h"
#include "core/store/app_store_stock.h"
#include "core/store/app_store_suppliers.h"
#include "core/ticket_support.h"
#include "modules/banking/account_dialog.h"
#include "modules/banking/bank_transfer_dialogs.h"
#include "modules/cash/cash_entry_dialogs.h"
#include "modules/services/services_page.h"
#include "modules/staff/staff_editor_dialog.h"
#include "modules/staff/staff_finance_dialogs.h"
#include "modules/stock/stock_dialogs.h"
#include "modules/stock/stock_transfer_dialog.h"
#include "modules/suppliers/purchase_dialog.h"
#include "modules/suppliers/supplier_dialogs.h"
#include "modules/tickets/payment_dialogs.h"
#include "shared/area_registry.h"

namespace {

using moneytest::labelText;
using moneytest::named;

// One row of the shared table: what the user types and the number the field has to make of it. An
// empty `read` stands for a refusal, so the checks branch on it rather than on a special number.
struct Typing {
    const char *text;
    std::optional<double> read;  // none: refused
};
// A dot followed by three digits groups ("10.000" is 10000), while a dot followed by two is a
// decimal point ("1100.00" is 1100). The order matters: the stock transfer test expects the
// refused "abc" to leave the 1100 of the row before it in place, so a new row between or after
// these two changes that check.
const Typing kTypings[] = {
    {"10.000", 10000.0}, {"1.250,50", 1250.5}, {"1250,5", 1250.5}, {"1100.00", 1100.0}, {"abc", std::nullopt},
};

// Members are built from top to bottom: `clinic` has to stay above `store`, which refers to the
// store inside it. The dialogs get `window` as their parent and `store` by reference.
struct MoneyFields : ::testing::Test {
    tickettest::Clinic clinic;
    AppStore &store = clinic.store;
    AreaRegistry areas;  // no other area: the fields alone are typed into
    QWidget window;
    int opened = 0;  // gives each saved record a name of its own

    void SetUp() override {
        ensureDefaultCashCategories(store);
        window.resize(1200, 860);
        window.show();
    }
    void TearDown() override {
        // A failed ASSERT can leave a dialog open. It is rejected here, while the fixture's window
        // and store still exist, so that it does not stay on screen for the next test's search by
        // name.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QDialog *>(w); dialog && dialog->isVisible()) dialog->reject();
    }
    // `opened` goes up before each typing, so the five typings of a test's first run give "Hesap
    // 1" to "Hesap 5". Within one typing the name stays the same.
    QString unique(const char *name) const {
        return QString::fromUtf8(name) + QLatin1Char(' ') + QString::number(opened);
    }
    // Polls for up to five seconds while the event loop runs. The wait's own result is dropped
    // because `found` already tells it: null means that the dialog never opened, and callers have
    // to check for that.
    static QWidget *shown(const char *key) {
        QWidget *found = nullptr;
        (void)QTest::qWaitFor([&] { return (found = pickertest::openDialog(QLatin1String(key))) != nullptr; }, 5000);
        return found;
    }
    // The ASSERT leaves only this helper, so the caller carries on after a missing field. The cast
    // inside `named` is unchecked: `field` has to be the name of a line edit. setText replaces the
    // whole content and emits textChanged, but not textEdited.
    static void type(QWidget *dialog, const char *field, const QString &text) {
        auto *edit = named<QLineEdit>(dialog, field);
        ASSERT_NE(edit, nullptr) << field;
        edit->setText(text);
    }

    // Opens the dialog once per typing; `fill` types the text into the dialog named `key` (with whatever else a
    // save needs) and saves, `refusalText` reads what the dialog says. `stored` lists the values the store holds
    // for the field: a read typing adds its value, a refused one adds nothing and shows `refusal`.
    template <class Open>
    void expectTypings(const char *key, Open open, std::function<void(QWidget *, const QString &)> fill,
                       std::function<QString(QWidget *)> refusalText, std::function<std::vector<double>()> stored,
                       const QString &refusal) {
        for (const Typing &t : kTypings) {
            ++opened;
            // A copy of the numbers taken before the dialog opens. Records left by earlier typings
            // or earlier runs of the same test are in it and so do not count as added.
            std::vector<double> before = stored();
            QString said;
            pickertest::answerAfter(open(), [&] {
                QWidget *dialog = shown(key);
                // This ASSERT ends only the lambda. The loop goes on with `said` empty and nothing
                // added, so the checks below fail for that typing as well.
                ASSERT_NE(dialog, nullptr) << key;
                fill(dialog, QString::fromUtf8(t.text));
                // A save that closes the dialog leaves `said` empty. A refused typing therefore
                // also fails when the dialog closes without storing anything, as the empty text
                // does not match `refusal`.
                if (dialog->isVisible()) said = refusalText(dialog);
            });
            // Gives events still queued after the answer a chance to run before the store is read
            // again.
            QTest::qWait(20);
            // Lists keep their own order: what was added is what the store holds now and did not before.
            std::vector<double> after = stored();
            // set_difference needs both ranges sorted, and it counts repeats. "1.250,50" and
            // "1250,5" both store 1250.5: the second time `before` holds it once and `after`
            // twice, so one 1250.5 is left as added.
            std::ranges::sort(before);
            std::ranges::sort(after);
            std::vector<double> added;
            std::ranges::set_difference(after, before, std::back_inserter(added));
            if (t.read) {
                // Compares the whole list, so a value stored twice fails as much as a wrong one.
                // Exact equality works here because the expected numbers, 1250.5 included, have
                // exact binary forms.
                EXPECT_EQ(added, std::vector<double>{*t.read}) << key << " " << t.text << ": " << said.toStdString();
            } else {
                EXPECT_TRUE(added.empty()) << key << " " << t.text;
                EXPECT_EQ(said, refusal) << key << " " << t.text;
            }
        }
    }
    // The dialog's error line of that name.
    static std::function<QString(QWidget *)> errorLine(const char *name) {
        return [name](QWidget *dialog) { return labelText(dialog, name); };
    }
    // A field typed, then the save button.
    std::function<void(QWidget *, const QString &)> typeAndSave(const char *field, const char *save) {
        // Both names are captured as pointers and have to outlive the returned function, as
        // literals do. The button is clicked without a null check, so `save` has to name one that
        // exists in the dialog.
        return [field, save](QWidget *dialog, const QString &text) {
            type(dialog, field, text);
            named<QPushButton>(dialog, save)->click();
        };
    }
    template <class List, class Value>
    static std::vector<double> values(const List &list, Value value) {
        std::vector<double> out;
        // The lists hold pointers to their records, so each entry is dereferenced before `value`
        // picks the number. No entry may be null.
        for (const auto &record : list) out.push_back(value(*record));
        return out;
    }
};

}  // namespace

TEST_F(MoneyFields, Banking) {
    expectTypings(
        "accountDialog", [&] { return showFinancialAccountDialog(&window, store, nullptr); },
        [&](QWidget *dialog, const QString &text) {
            type(dialog, "accountName", unique("Hesap"));
            typeAndSave("accountOpening", "accountSave")(dialog, text);
        },
        errorLine("accountError"),
        [&] { return values(store.financialAccounts, [](const FinancialAccount &a) { return a.openingBalance; }); },
        QStringLiteral("Bakiye ve limit alanlarını kontrol edin."));
}

TEST_F(MoneyFields, Transfers) {
    expectTypings(
        "transferDialog", [&] { return showTransferDialog(&window, store, clinic.bank->id); },
        typeAndSave("transferAmount", "transferSave"), errorLine("transferError"),
        [&] { return values(store.financialTransfers, [](const FinancialTransfer &t) { return t.amount; }); },
        QStringLiteral("Geçerli bir transfer tutarı girin."));

    // A stock transfer's line between the branches.
    ASSERT_EQ(addStockMovement(store, *clinic.food, StockMovementType::stockIn, 20000, {}, LocalDateTime::now()),
              std::nullopt);
    // The panel is driven through its own methods and never shown. The 20000 taken in above covers
    // the largest quantity typed, 10000, as a line may not exceed the source's stock.
    StockTransferPanel panel(store);
    panel.chooseSourceBranch(QStringLiteral("branch-main"));
    panel.chooseRequestingBranch(QStringLiteral("branch-2"));
    for (const Typing &t : kTypings) {
        panel.selectItem(clinic.food);
        panel.setQuantityText(QString::fromUtf8(t.text));
        panel.addLine();
        if (t.read) {
            // Adding the same item again replaces its line instead of summing: the quantity goes
            // 10000, 1250.5, 1250.5, 1100 while the list keeps one line.
            ASSERT_EQ(panel.lines().size(), 1u) << t.text;
            EXPECT_DOUBLE_EQ(panel.lines().front().second, *t.read) << t.text;
        } else {
            // A refused quantity leaves the earlier line alone, so it still holds the 1100 of the
            // typing before.
            EXPECT_DOUBLE_EQ(panel.lines().front().second, 1100.0) << t.text;
            EXPECT_EQ(panel.errorText(),
                      QStringLiteral("Miktar sıfırdan büyük olmalı ve kaynak mağaza stoğunu aşmamalıdır."));
        }
    }
}

TEST_F(MoneyFields, Cash) {
    expectTypings(
        "cashEntryEditor", [&] { return showCashEntryEditor(&window, store, nullptr); },
        [&](QWidget *dialog, const QString &text) {
            type(dialog, "entryDescription", QStringLiteral("Kırtasiye"));
            typeAndSave("entryAmount", "entrySave")(dialog, text);
        },
        errorLine("entryError"), [&] { return values(store.cashEntries, [](const CashEntry &e) { return e.amount; }); },
        QStringLiteral("Sıfırdan büyük geçerli bir tutar girin."));
}

TEST_F(MoneyFields, Payment) {
    // The same ticket takes all the payments. Those that are read add up to 10000 + 1250.5 +
    // 1250.5 + 1100 = 13601, which stays below the 20000 of its service.
    const auto ticket = clinic.ticket({clinic.service(20000)});
    expectTypings(
        "paymentCollectionDialog",
        [&] { return showPaymentCollectionDialog(&window, clinic.customer->name, store, ticket); },
        typeAndSave("collectionAmount", "collectionSave"), errorLine("collectionError"),
        [&] {
            std::vector<double> amounts;
            // Payments are held by value in the ticket, so `values`, which dereferences its
            // entries, does not fit here.
            for (const auto &payment : ticket->payments) amounts.push_back(payment.amount);
            return amounts;
        },
        QStringLiteral("Sıfırdan büyük geçerli bir tahsilat tutarı girin."));
}

TEST_F(MoneyFields, Staff) {
    expectTypings(
        "staffEditorDialog", [&] { return showStaffEditorDialog(&window, store, nullptr); },
        [&](QWidget *dialog, const QString &text) {
            type(dialog, "staffName", unique("Personel"));
            type(dialog, "staffTitle", QStringLiteral("Teknisyen"));
            typeAndSave("staffSalary", "staffSave")(dialog, text);
        },
        errorLine("staffEditorErrorText"),
        [&] { return values(store.staff, [](const StaffMember &m) { return m.monthlySalary; }); },
        QStringLiteral("Aylık maaş için geçerli bir tutar girin."));
    // A salary the field cannot take is said too, and so is a commission outside 0-100.
    pickertest::answerAfter(showStaffEditorDialog(&window, store, clinic.nurse), [&] {
        // All three saves go to the same open dialog: a refused one has to leave it open with its
        // fields as typed.
        QWidget *dialog = shown("staffEditorDialog");
        ASSERT_NE(dialog, nullptr);
        type(dialog, "staffTitle", QStringLiteral("Teknisyen"));
        type(dialog, "staffSalary", QStringLiteral("2.000.000.000.000"));
        named<QPushButton>(dialog, "staffSave")->click();
        EXPECT_EQ(labelText(dialog, "staffEditorErrorText"), kAmountTooLargeText);
        // The salary is put right first, so that the next refusal can only be about the
        // commission.
        type(dialog, "staffSalary", QStringLiteral("25.000,00"));
        type(dialog, "staffCommission", QStringLiteral("150"));
        named<QPushButton>(dialog, "staffSave")->click();
        EXPECT_EQ(labelText(dialog, "staffEditorErrorText"),
                  QStringLiteral("Standart prim için 0 ile 100 arasında bir oran girin."));
        // Only the commission is typed again. The 25000 checked below comes from the salary left
        // in its field by the refused save.
        type(dialog, "staffCommission", QStringLiteral("2,5"));
        named<QPushButton>(dialog, "staffSave")->click();
    });
    EXPECT_DOUBLE_EQ(clinic.nurse->monthlySalary, 25000);
    EXPECT_DOUBLE_EQ(clinic.nurse->serviceCommissionPercent, 2.5);

    expectTypings(
        "ledgerEntryDialog",
        [&] { return showLedgerEntryDialog(&window, store, clinic.nurse, StaffLedgerType::advance); },
        typeAndSave("ledgerAmount", "ledgerSave"), errorLine("ledgerError"),
        [&] { return values(store.staffLedgerEntries, [](const StaffLedgerEntry &e) { return e.amount; }); },
        QStringLiteral("Sıfırdan büyük geçerli bir tutar girin."));
}

TEST_F(MoneyFields, PurchaseAndSupplierPayment) {
    ASSERT_EQ(addSupplier(store, {.name = QStringLiteral("Anka Ecza")}), std::nullopt);
    // Relies on the supplier just added being the last in the list.
    const auto supplier = store.suppliers.back();
    // The line of one food, at the cost typed, and the amount paid now.
    auto purchase = [&](const QString &cost, const QString &paid) {
        // An empty `cost` or `paid` marks the field under test, which gets the typing, while the
        // other keeps its fixed text. Both are copied because the returned function runs after
        // this call has ended.
        return [&, cost, paid](QWidget *dialog, const QString &text) {
            named<QPushButton>(dialog, "purchasePick")->click();
            QWidget *picker = shown("purchaseStockPicker");
            ASSERT_NE(picker, nullptr);
            auto *search = named<QLineEdit>(picker, "purchasePickerSearch");
            search->setText(clinic.food->name);
            // Setting the text does not press Return, so the signal is sent by hand to make the
            // search choose the food.
            Q_EMIT search->returnPressed();
            // The button shows the food's name once the pick has arrived. The cost is typed only
            // after that, so the test covers a typed cost on a line that already has its item.
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return named<QPushButton>(dialog, "purchasePick")->text().startsWith(clinic.food->name); }));
            // With a quantity of 1 the purchase's total equals its unit cost, so the ledger amount
            // can be compared with the typing directly: 1 × 1250.5 is 1250.5.
            type(dialog, "purchaseQuantity", QStringLiteral("1"));
            type(dialog, "purchaseUnitCost", cost.isEmpty() ? text : cost);
            named<QPushButton>(dialog, "purchaseAddLine")->click();
            // Leaves the dialog open, so that `expectTypings` can read the refusal from the same
            // label.
            if (!labelText(dialog, "purchaseError").isEmpty()) return;  // the line was refused
            type(dialog, "purchasePaidNow", paid.isEmpty() ? text : paid);
            named<QPushButton>(dialog, "purchaseSave")->click();
        };
    };
    auto purchases = [&] {
        std::vector<double> amounts;
        // The supplier's ledger holds payments beside purchases, so the type is checked to keep
        // paid amounts out of the list.
        for (const auto &entry : store.supplierLedgerEntries)
            if (entry->type == SupplierLedgerType::purchase) amounts.push_back(entry->amount);
        return amounts;
    };
    // The food's card costs 8: a typed cost is never replaced by it.
    expectTypings(
        "supplierPurchaseDialog", [&] { return showSupplierPurchaseDialog(&window, store, areas, supplier); },
        purchase({}, QStringLiteral("0")), errorLine("purchaseError"), purchases,
        QStringLiteral("Birim alış maliyeti için geçerli bir tutar girin."));
    // Now the cost is fixed at 20000, above every amount paid, and the typing goes into the paid
    // field. What is paid at once is looked for among the cash entries, not in the supplier's
    // ledger.
    expectTypings(
        "supplierPurchaseDialog", [&] { return showSupplierPurchaseDialog(&window, store, areas, supplier); },
        purchase(QStringLiteral("20.000"), {}), errorLine("purchaseError"),
        [&] { return values(store.cashEntries, [](const CashEntry &e) { return e.amount; }); },
        QStringLiteral("Şimdi ödenen için geçerli bir tutar girin."));

    expectTypings(
        "supplierPaymentDialog", [&] { return showSupplierPaymentDialog(&window, store, supplier, std::nullopt); },
        typeAndSave("paymentAmount", "paymentSave"), errorLine("paymentError"),
        [&] {
            std::vector<double> amounts;
            // Payment entries already in the ledger from the purchases above do no harm: they are
            // in the list taken before each typing too.
            for (const auto &entry : store.supplierLedgerEntries)
                if (entry->type == SupplierLedgerType::payment) amounts.push_back(entry->amount);
            return amounts;
        },
        QStringLiteral("Geçerli bir ödeme tutarı girin."));
}

TEST_F(MoneyFields, Stock) {
    expectTypings(
        "stockItemDialog", [&] { return showStockItemDialog(&window, store, areas, nullptr); },
        [&](QWidget *dialog, const QString &text) {
            type(dialog, "stockItemName", unique("Ürün"));
            typeAndSave("stockItemCost", "stockItemSave")(dialog, text);
        },
        errorLine("stockItemError"),
        [&] { return values(store.stockItems, [](const StockItem &i) { return i.unitCost; }); },
        QStringLiteral("Miktar alanlarına geçerli bir sayı girin."));
    expectTypings(
        "stockMovementDialog", [&] { return showStockMovementDialog(&window, store, areas, clinic.glove); },
        [&](QWidget *dialog, const QString &text) {
            auto *kind = named<QComboBox>(dialog, "movementKind");
            // setCurrentIndex does not emit `activated`, which Qt sends only for a user's choice,
            // so the signal follows by hand, before the quantity is typed.
            kind->setCurrentIndex(2);
            Q_EMIT kind->activated(2);
            typeAndSave("movementQuantity", "movementSave")(dialog, text);
        },
        errorLine("movementError"),
        [&] { return values(store.stockMovements, [](const StockMovement &m) { return m.quantity; }); },
        QStringLiteral("Geçerli bir miktar girin."));
}

TEST_F(MoneyFields, Services) {
    expectTypings(
        "serviceDialog", [&] { return showServiceDialog(&window, store, nullptr); },
        [&](QWidget *dialog, const QString &text) {
            type(dialog, "serviceName", unique("Hizmet"));
            // The other two prices are valid each time, so the general refusal for required fields
            // can only come from the standard price.
            type(dialog, "serviceLoyalPrice", QStringLiteral("1.000"));
            type(dialog, "serviceVipPrice", QStringLiteral("900"));
            typeAndSave("serviceStandardPrice", "serviceSave")(dialog, text);
        },
        errorLine("serviceFormError"),
        [&] { return values(store.services, [](const ServiceItem &s) { return s.standardPrice; }); },
        QStringLiteral("Zorunlu alanları geçerli biçimde doldurun."));
}
