/*
 * Drives the customer, supplier and guest dialogs, the customer badges and the financial account
 * field as a user would, and checks what they show and answer. Each dialog test hands the dialog
 * and a lambda to answerAfter: the lambda finds the open dialog by object name, types and clicks
 * in it, and the user's answer comes back as the return value. A null pointer or an empty optional
 * means that nothing was chosen. An ASSERT inside a lambda leaves only that lambda, so the tests
 * that read an answer ASSERT on it first. Clinic supplies the shared records, and several checks
 * depend on the order of its customers.
 */
#include "shared/customer_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/records/customer.h"
#include "core/records/finance.h"
#include "core/records/stock.h"
#include "core/store/app_store.h"
#include "kit/picker_list.h"
#include "kit/theme.h"
#include "picker_test_support.h"
#include "shared/compact_date_picker.h"
#include "shared/customer_badges.h"
#include "shared/financial_account_field.h"
#include "support/test_environment.h"

namespace {

using namespace pickertest;

// The sample clinic and two more customers: one without a phone, one with a lower-case name.
struct Clinic {
    // Members are constructed in this order and destroyed in reverse, so the environment exists
    // before the store is made and outlives it.
    TestEnvironment env;
    AppStore store;
    Clinic() {
        // Seeding has to come first: the badge tests reach the sample customers as customers[0] to
        // customers[2], and the two added below take places 3 and 4.
        store._seed();
        auto noPhone = std::make_shared<Customer>();
        noPhone->id = QStringLiteral("customer-cinar");
        noPhone->name = QStringLiteral("Çınar Öztürk");
        // Two spaces rather than an empty string, so the picker must treat a blank phone as
        // missing; its row is expected to read "Telefon yok".
        noPhone->phone = QStringLiteral("  ");
        store.customers.push_back(noPhone);
        auto lower = std::make_shared<Customer>();
        lower->id = QStringLiteral("customer-ilker");
        lower->name = QStringLiteral("ilker Işık");
        lower->phone = QStringLiteral("0536 777 88 99");
        // The group is what the search for "devamli" finds, since neither the name nor the phone
        // contains that word.
        lower->group = CustomerGroup::loyal;
        store.customers.push_back(lower);
    }
};

QStringList customerNames(const std::vector<std::shared_ptr<Customer>> &customers) {
    QStringList names;
    for (const auto &c : customers) names << c->name;
    return names;
}

}  // namespace

// Types one query after another into the same open dialog. Each setText replaces the previous
// query, and the list and count line are read right after it without running the event loop, so
// filtering has to happen inside the text change itself.
TEST(CustomerPickerDialog, FoldedSearchCountLineAndPick) {
    Clinic clinic;
    ThemeScope theme;
    QWidget window;
    window.resize(1100, 800);
    window.show();
    const auto picked =
        answerAfter(showCustomerPickerDialog(&window, clinic.store.customers, QStringLiteral("Müşteri ara")), [] {
            auto *dialog = openDialog(QStringLiteral("customer-picker-dialog"));
            ASSERT_NE(dialog, nullptr);
            auto *panel = part<CustomerPickerPanel>(dialog, "customerPickerPanel");
            EXPECT_EQ(dialog->focusWidget(), panel->searchField());
            // Sorted by character codes: capitals, then small letters, then Ç.
            EXPECT_EQ(panel->list()->shownTitles(),
                      (QStringList{QStringLiteral("Ayşe Yılmaz"), QStringLiteral("Mehmet Kaya"),
                                   QStringLiteral("Zeynep Demir"), QStringLiteral("ilker Işık"),
                                   QStringLiteral("Çınar Öztürk")}));
            EXPECT_EQ(panel->countLine()->text(), QStringLiteral("5 aktif müşteri"));

            saveShot(*dialog, QStringLiteral("picker_customer"));

            // Case and Turkish letters are both folded: "AYSE" has to meet "Ayşe" and "yilmaz" has
            // to meet "Yılmaz". With a query present the count line changes from "aktif" to
            // "eşleşen" and counts the matches only.
            panel->searchField()->setText(QStringLiteral("AYSE yilmaz"));
            EXPECT_EQ(panel->list()->shownTitles(), QStringList{QStringLiteral("Ayşe Yılmaz")});
            EXPECT_EQ(panel->countLine()->text(), QStringLiteral("1 eşleşen müşteri"));
            panel->searchField()->setText(QStringLiteral("devamli"));
            EXPECT_EQ(panel->list()->shownTitles(),
                      (QStringList{QStringLiteral("Mehmet Kaya"), QStringLiteral("ilker Işık")}));
            // The query spans two fields, "isik" from the name and "0536" from the phone, so the
            // two must be searched together.
            panel->searchField()->setText(QStringLiteral("isik 0536"));
            EXPECT_EQ(panel->list()->shownTitles(), QStringList{QStringLiteral("ilker Işık")});
            panel->searchField()->setText(QStringLiteral("cinar ozturk"));
            EXPECT_EQ(panel->list()->shownTitles(), QStringList{QStringLiteral("Çınar Öztürk")});
            // One row is shown at this point, yet index 4 is valid: rows() keeps all five
            // customers in sorted order, while shownTitles() follows the filter.
            EXPECT_EQ(panel->list()->rows()[4].subtitle, QStringLiteral("Telefon yok · Standart"));
            panel->searchField()->setText(QStringLiteral("bulunmaz"));
            EXPECT_TRUE(panel->list()->emptyLabel()->isVisible());
            EXPECT_EQ(panel->list()->emptyLabel()->text(), QStringLiteral("Aramaya uygun müşteri bulunamadı."));
            // A query of spaces counts as no query, so the line returns to the total of active
            // customers instead of reporting matches.
            panel->searchField()->setText(QStringLiteral("   "));
            EXPECT_EQ(panel->countLine()->text(), QStringLiteral("5 aktif müşteri"));
            // Narrows the list to one row before the click. Row 0 of the unfiltered list would be
            // customer-ayse's place, so the answer customer-mehmet shows that the click is
            // resolved against the rows on show.
            panel->searchField()->setText(QStringLiteral("kaya"));
            clickShownRow(panel->list(), 0);
        });
    ASSERT_NE(picked, nullptr);
    EXPECT_EQ(picked->id, QStringLiteral("customer-mehmet"));
    // The caller's list is left in its order.
    EXPECT_EQ(customerNames(clinic.store.customers).first(), QStringLiteral("Ayşe Yılmaz"));
    // Sorting the caller's vector in place would put customer-cinar last, as in the dialog; here
    // customer-ilker, the last one added, still is.
    EXPECT_EQ(customerNames(clinic.store.customers).last(), QStringLiteral("ilker Işık"));
}

// Covers both ways out without a pick, the close button and the Escape key. Both must still finish
// the dialog with a null answer, or the caller would wait for good.
TEST(CustomerPickerDialog, ClosingAnswersNone) {
    Clinic clinic;
    QWidget window;
    window.resize(1000, 700);
    window.show();
    const auto closed =
        answerAfter(showCustomerPickerDialog(&window, clinic.store.customers, QStringLiteral("Seç")), [] {
            auto *dialog = openDialog(QStringLiteral("customer-picker-dialog"));
            ASSERT_NE(dialog, nullptr);
            auto *close = dialog->findChild<QToolButton *>(QStringLiteral("close"));
            EXPECT_EQ(close->toolTip(), QStringLiteral("Kapat"));
            close->click();
        });
    EXPECT_EQ(closed, nullptr);
    // An empty customer list is valid input: the dialog opens all the same, counts 0 and can be
    // left with Escape.
    const auto escaped = answerAfter(showCustomerPickerDialog(&window, {}, QStringLiteral("Seç")), [] {
        auto *dialog = openDialog(QStringLiteral("customer-picker-dialog"));
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("countLine"))->text(), QStringLiteral("0 aktif müşteri"));
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    EXPECT_EQ(escaped, nullptr);
}

// Checks the supplier picker with one record that has only a name and one with every detail filled
// in, to see the fallback subtitle and the search beyond the name.
TEST(SupplierPickerDialog, SearchesTaxOfficeShowsNoPrefixMatchAndPicks) {
    Clinic clinic;
    ThemeScope theme;
    auto bare = std::make_shared<SupplierAccount>();
    bare->id = QStringLiteral("supplier-bare");
    bare->name = QStringLiteral("Anadolu Medikal");
    auto full = std::make_shared<SupplierAccount>();
    full->id = QStringLiteral("supplier-full");
    full->name = QStringLiteral("Vet Ecza Deposu");
    full->phone = QStringLiteral("0216 444 00 11");
    full->taxOffice = QStringLiteral("Kadıköy");
    full->taxNumber = QStringLiteral("1234567890");
    full->address = QStringLiteral("Moda Caddesi No: 5, Kadıköy / İstanbul");
    // auto makes a copy of the container, so the two suppliers pushed below reach the dialog but
    // are not added to the store. The count of 4 is these two and two seeded ones.
    auto suppliers = clinic.store.suppliers;
    suppliers.push_back(bare);
    suppliers.push_back(full);

    QWidget window;
    window.resize(1100, 800);
    window.show();
    const auto picked = answerAfter(showSupplierPickerDialog(&window, suppliers), [] {
        auto *dialog = openDialog(QStringLiteral("supplier-picker-dialog"));
        ASSERT_NE(dialog, nullptr);
        auto *panel = part<SupplierPickerPanel>(dialog, "supplierPickerPanel");
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Toptancı ara"));
        EXPECT_EQ(panel->countLine()->text(), QStringLiteral("4 toptancı"));
        // The supplier with only a name was appended after the seeded ones but is expected in row
        // 0, so this picker sorts by name too.
        EXPECT_EQ(panel->list()->rows()[0].subtitle, QStringLiteral("Ek bilgi yok"));
        saveShot(*dialog, QStringLiteral("picker_supplier"));
        // One supplier here has a tax number, yet the query "vkn" must find nothing: the search
        // may cover a supplier's own data, not a label put in front of it.
        panel->searchField()->setText(QStringLiteral("vkn"));
        EXPECT_TRUE(panel->list()->emptyLabel()->isVisible());
        EXPECT_EQ(panel->list()->emptyLabel()->text(), QStringLiteral("Aramaya uygun toptancı bulunamadı."));
        EXPECT_EQ(panel->countLine()->text(), QStringLiteral("0 eşleşen toptancı"));
        // Kadıköy stands in this supplier's tax office and address but not in its name, and the
        // query matches only after ö, ı and the capitals are folded.
        panel->searchField()->setText(QStringLiteral("KADIKOY"));
        EXPECT_EQ(panel->list()->shownTitles(), QStringList{QStringLiteral("Vet Ecza Deposu")});
        clickShownRow(panel->list(), 0);
    });
    ASSERT_NE(picked, nullptr);
    EXPECT_EQ(picked->id, QStringLiteral("supplier-full"));
}

// Follows one dialog through a refused and an accepted confirm, then cancels a second one. A name
// is required after trimming, the phone may stay empty, and the date is absent from the answer
// because the dialog was opened without its date button.
TEST(GuestIdentityDialog, NeedsANameAndTrimsTheAnswer) {
    TestEnvironment env;
    QWidget window;
    window.resize(1000, 700);
    window.show();
    const auto answer =
        answerAfter(showGuestIdentityDialog(&window, QStringLiteral("Kayıtsız müşteri için bilgi girin."),
                                            QStringLiteral("Misafir bilgisi")),
                    [] {
                        auto *dialog = openDialog(QStringLiteral("guest-identity-dialog"));
                        ASSERT_NE(dialog, nullptr);
                        auto *form = part<GuestIdentityForm>(dialog, "guestIdentityForm");
                        EXPECT_EQ(dialog->focusWidget(), form->nameField());
                        EXPECT_EQ(form->dateButton(), nullptr);
                        auto *confirm = dialog->findChild<QPushButton *>(QStringLiteral("confirm"));
                        form->nameField()->setText(QStringLiteral("   "));
                        confirm->click();
                        // Lets queued events run first, so that a close put off to the event loop
                        // would be noticed by the visibility check below.
                        QApplication::processEvents();
                        EXPECT_TRUE(dialog->isVisible());
                        EXPECT_TRUE(form->errorLabel()->isVisible());
                        EXPECT_EQ(form->errorLabel()->text(), QStringLiteral("İsim yazın."));
                        form->nameField()->setText(QStringLiteral("  Ali Veli "));
                        form->phoneField()->setText(QStringLiteral("   "));
                        confirm->click();
                    });
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->name, QStringLiteral("Ali Veli"));
    EXPECT_TRUE(answer->phone.isEmpty());
    EXPECT_FALSE(answer->date.has_value());

    const auto cancelled =
        answerAfter(showGuestIdentityDialog(&window, QString(), QStringLiteral("Misafir bilgisi")), [] {
            auto *dialog = openDialog(QStringLiteral("guest-identity-dialog"));
            ASSERT_NE(dialog, nullptr);
            // A valid name is typed before cancelling, so the empty answer comes from the cancel
            // button and not from a missing name.
            part<GuestIdentityForm>(dialog, "guestIdentityForm")->nameField()->setText(QStringLiteral("Ali"));
            dialog->findChild<QPushButton *>(QStringLiteral("cancel"))->click();
        });
    EXPECT_FALSE(cancelled.has_value());
}

// The user picks only a day, so the ticket takes its date from the calendar and its time from the
// clock. The direct call shows the rule: 14:37:12 on 7 March 2026 with 5 March 2024 chosen gives 5
// March 2024 14:37:12, and the fraction 345 is dropped.
TEST(GuestIdentityDialog, TicketDateKeepsTheTimeOfDay) {
    EXPECT_EQ(guestTicketDate(LocalDateTime(2026, 3, 7, 14, 37, 12, 345), LocalDateTime(2024, 3, 5)),
              LocalDateTime(2024, 3, 5, 14, 37, 12));

    TestEnvironment env;  // opened at 2026-03-07 09:05:59.123456
    ThemeScope theme;
    QWidget window;
    window.resize(1000, 700);
    window.show();
    const auto answer =
        answerAfter(showGuestIdentityDialog(&window, QStringLiteral("Hızlı satış için misafirin adını yazın."),
                                            QStringLiteral("Misafir satış"), true),
                    [] {
                        auto *dialog = openDialog(QStringLiteral("guest-identity-dialog"));
                        ASSERT_NE(dialog, nullptr);
                        auto *form = part<GuestIdentityForm>(dialog, "guestIdentityForm");
                        ASSERT_NE(form->dateButton(), nullptr);
                        EXPECT_EQ(form->dateButton()->text(), QStringLiteral("Adisyon tarihi: 07.03.2026"));
                        form->nameField()->setText(QStringLiteral("Ayşe"));
                        form->phoneField()->setText(QStringLiteral(" 0532 000 "));
                        saveShot(*dialog, QStringLiteral("picker_guest"));

                        // The calendar answers the 5th of the month shown.
                        form->dateButton()->click();
                        QApplication::processEvents();
                        auto *calendar = openDialog(QStringLiteral("compact-date-picker-dialog"));
                        ASSERT_NE(calendar, nullptr);
                        // A button without the dayNumber property yields an invalid variant, whose
                        // toInt() is 0, so the calendar's other tool buttons are passed over.
                        for (auto *cell : calendar->findChildren<QToolButton *>())
                            if (cell->property("dayNumber").toInt() == 5) cell->click();
                        calendar->findChild<QPushButton *>(QStringLiteral("compact-date-picker-apply"))->click();
                        // One pass can queue work for the next, so several are run to carry the
                        // calendar's answer back to the date button.
                        for (int i = 0; i < 10; ++i) QApplication::processEvents();
                        EXPECT_EQ(form->dateButton()->text(), QStringLiteral("Adisyon tarihi: 05.03.2026"));
                        dialog->findChild<QPushButton *>(QStringLiteral("confirm"))->click();
                    });
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->phone, QStringLiteral("0532 000"));
    ASSERT_TRUE(answer->date.has_value());
    // The day comes from the calendar and 9:05:59 from the environment's clock, without its
    // fraction of a second.
    EXPECT_EQ(*answer->date, LocalDateTime(2026, 3, 5, 9, 5, 59));
}

// Checks which badges appear, in what order, and how the maximum cuts the row off at its end. With
// a limit of 3 the allergy badge is the one dropped; the compact form replaces the membership's
// name with "Üye".
TEST(CustomerBadgesWidget, OrderAndMaximum) {
    Clinic clinic;
    const Customer &ayse = *clinic.store.customers[0];  // VIP, member, own price, allergy note
    CustomerBadges three(clinic.store, ayse, false, 3);
    EXPECT_EQ(three.texts(),
              (QStringList{QStringLiteral("VIP"), QStringLiteral("VIP Bakım"), QStringLiteral("Özel fiyat")}));
    CustomerBadges compact(clinic.store, ayse, true, 5);
    EXPECT_EQ(compact.texts(), (QStringList{QStringLiteral("VIP"), QStringLiteral("Üye"), QStringLiteral("Özel fiyat"),
                                            QStringLiteral("Alerji")}));
    const auto data = customerBadgeData(clinic.store, *clinic.store.customers[1], false);
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0].text, QStringLiteral("Devamlı"));
    EXPECT_EQ(data[0].textColour, QColor(0x24, 0x5A, 0x82));
    EXPECT_EQ(data[0].background, QColor(0xE5, 0xF1, 0xFA));
    CustomerBadges none(clinic.store, *clinic.store.customers[2], false, 5);
    EXPECT_TRUE(none.texts().isEmpty());
    // Without badges the widget asks for no height, so it leaves no gap in a layout.
    EXPECT_EQ(none.sizeHint().height(), 0);
    // A membership that has run out is no badge.
    clinic.store.customers[0]->membershipValidUntil = LocalDateTime(2026, 3, 1);
    // ayse refers to the same object as customers[0], so it sees the new date. The environment's
    // clock stands at 7 March 2026, after 1 March, so of the four badges the membership one goes
    // and three remain.
    EXPECT_EQ(CustomerBadges(clinic.store, ayse, false, 5).texts().size(), 3);
}

namespace {

std::shared_ptr<FinancialAccount> account(const char *id, const char *name, FinancialAccountType type) {
    auto a = std::make_shared<FinancialAccount>();
    a->id = QString::fromUtf8(id);
    a->name = QString::fromUtf8(name);
    a->bankName = QStringLiteral("Akbank");
    a->type = type;
    return a;
}

QStringList entries(QComboBox *combo) {
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
    return texts;
}

}  // namespace

TEST(FinancialAccountFieldWidget, ShownOnlyForAccountMethods) {
    TestEnvironment env;
    AppStore store;
    std::vector<std::optional<QString>> chosen;
    // Declared after store and chosen, so the field is destroyed before both; it listens to the
    // store, and its callback writes into chosen by reference.
    FinancialAccountField field(
        store, CashType::income, QStringLiteral("Nakit"), std::nullopt,
        [&chosen](std::optional<QString> id) { chosen.push_back(id); }, QStringLiteral("Tahsilat hesabı"));
    EXPECT_EQ(field.comboBox(), nullptr);
    EXPECT_EQ(field.sizeHint().height(), 0);

    // An income by credit card cannot go to an overdraft account.
    store.financialAccounts.push_back(account("overdraft", "Ek Hesap", FinancialAccountType::overdraft));
    // The account was pushed straight into the vector, which tells no view. The new method makes
    // the field look at the store again.
    field.setArguments(CashType::income, QStringLiteral("Kredi Kartı"), std::nullopt);
    ASSERT_NE(field.comboBox(), nullptr);
    EXPECT_FALSE(field.comboBox()->isEnabled());
    EXPECT_EQ(entries(field.comboBox()), QStringList{QStringLiteral("Uygun hesap yok")});
    EXPECT_EQ(field.helperLabel()->text(),
              QStringLiteral("Uygun hesap yok. Bankalar bölümünden hesap ekleyebilirsiniz."));

    // An account added elsewhere is offered at once.
    store.financialAccounts.push_back(account("pos", "POS Hesabı", FinancialAccountType::bankAccount));
    store.financialAccounts.push_back(account("card", "İş Kartı", FinancialAccountType::creditCard));
    // The store has to announce the change, as pushing into the vector does not. The field
    // rebuilds within this call, which is why the drop-down is fetched anew on the next line.
    store.notifyViews();
    QComboBox *combo = field.comboBox();
    ASSERT_NE(combo, nullptr);
    EXPECT_TRUE(combo->isEnabled());
    EXPECT_EQ(entries(combo), (QStringList{QStringLiteral("Hesap seçin"), QStringLiteral("POS Hesabı · Banka hesabı"),
                                           QStringLiteral("İş Kartı · Kredi kartı")}));
    EXPECT_EQ(field.helperLabel()->text(), QStringLiteral("Tahsilatın yatacağı hesabı seçin."));
    combo->setCurrentIndex(2);
    // Qt emits activated only for a choice made by the user, so setCurrentIndex alone does not
    // imitate one. The two entries expected in chosen also show that the field does not report
    // changes of index made by code.
    Q_EMIT combo->activated(2);
    combo->setCurrentIndex(0);
    Q_EMIT combo->activated(0);
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(chosen[0], QStringLiteral("card"));
    EXPECT_EQ(chosen[1], std::nullopt);

    // The owner passes its draft again: the same arguments keep the drop-down, a new selection makes it anew.
    field.setArguments(CashType::income, QStringLiteral("Kredi Kartı"), std::nullopt);
    EXPECT_EQ(field.comboBox(), combo);
    field.setArguments(CashType::income, QStringLiteral("Kredi Kartı"), QStringLiteral("pos"));
    // From here on combo is only compared and no longer dereferenced, since the field has put
    // another drop-down in its place.
    EXPECT_NE(field.comboBox(), combo);
    EXPECT_EQ(field.comboBox()->currentText(), QStringLiteral("POS Hesabı · Banka hesabı"));
    // An id that is not offered shows no selection.
    field.setArguments(CashType::expense, QStringLiteral("Kredi Kartı"), QStringLiteral("pos"));
    EXPECT_EQ(field.comboBox()->currentIndex(), 0);
    EXPECT_EQ(field.helperLabel()->text(), QStringLiteral("Ödemenin yapılacağı hesabı seçin."));
    field.setArguments(CashType::expense, QStringLiteral("Diğer"), QStringLiteral("pos"));
    EXPECT_EQ(field.comboBox(), nullptr);
}

// Draws the badges and account fields together for a screenshot; the picture is the result, and no
// values are compared. The layout gives the widgets to box, which is declared after clinic and
// therefore destroys them before the store they use.
TEST(FinancialAccountFieldWidget, ScreenshotWithBadges) {
    Clinic clinic;
    ThemeScope theme;
    clinic.store.financialAccounts.push_back(account("pos", "Garanti POS Hesabı", FinancialAccountType::bankAccount));
    QWidget box;
    auto *layout = new QVBoxLayout(&box);
    for (const auto &customer : clinic.store.customers) {
        layout->addWidget(new QLabel(customer->name));
        layout->addWidget(new CustomerBadges(clinic.store, *customer, false, 4));
    }
    layout->addWidget(new CustomerBadges(clinic.store, *clinic.store.customers[0], true, 5));
    layout->addWidget(new FinancialAccountField(clinic.store, CashType::income, QStringLiteral("Kredi kartı"),
                                                QStringLiteral("pos"), nullptr, QStringLiteral("Tahsilat hesabı")));
    layout->addWidget(new FinancialAccountField(clinic.store, CashType::expense, QStringLiteral("Kredi kartı"),
                                                std::nullopt, nullptr, QStringLiteral("Ödeme hesabı")));
    box.resize(420, box.sizeHint().height());
    box.show();
    saveShot(box, QStringLiteral("picker_badges_account"));
    SUCCEED();
}
