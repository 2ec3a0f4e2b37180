#include "modules/tickets/ticket_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "app/money_test_support.h"
#include "app/picker_test_support.h"
#include "core/persistence/local_data_service.h"
#include "core/records/business.h"
#include "core/records/finance.h"
#include "core/rules/formatters.h"
#include "core/store/app_store.h"
#include "core/store/app_store_customers.h"
#include "core/ticket_support.h"
#include "modules/tickets/payment_dialogs.h"
#include "modules/tickets/ticket_widgets.h"
#include "shared/financial_account_field.h"

namespace {

using moneytest::labelText;
using moneytest::named;
using pickertest::openDialog;

// The small clinic of the ticket tests, with a window the dialogs open over.
struct TicketDialogs : ::testing::Test {
    tickettest::Clinic clinic;
    AppStore &store = clinic.store;
    QWidget window;
    int notifications = 0;

    void SetUp() override {
        window.resize(1200, 860);
        window.show();
        QObject::connect(&store, &AppStore::stateChanged, &window, [this] { ++notifications; });
    }
    void TearDown() override {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QDialog *>(w); dialog && dialog->isVisible()) dialog->reject();
    }

    // The dialog of that name once it shows.
    static QWidget *shown(const char *key) {
        QWidget *found = nullptr;
        (void)QTest::qWaitFor([&] { return (found = openDialog(QLatin1String(key))) != nullptr; }, 5000);
        return found;
    }
    static bool gone(const char *key) {
        return QTest::qWaitFor([&] { return openDialog(QLatin1String(key)) == nullptr; }, 5000);
    }
    // A closed sub-dialog hands its answer back once its closing has settled.
    static void settle() { QTest::qWait(450); }
    // A button of the dialog as it stands after its latest rebuild.
    static QPushButton *button(QWidget *dialog, const char *name) {
        QPushButton *found = nullptr;
        (void)QTest::qWaitFor([&] { return (found = named<QPushButton>(dialog, name)) && found->isVisible(); }, 2000);
        return found;
    }
    // Pictures for a look at the dialogs, only when asked for (VORLA_SHOT_DIR names the folder).
    static void shot(QWidget *widget, const QString &name) {
        const QString folder = qEnvironmentVariable("VORLA_SHOT_DIR");
        if (folder.isEmpty() || !widget) return;
        QDir().mkpath(folder);
        QTest::qWait(60);
        widget->grab().save(QStringLiteral("%1/%2.png").arg(folder, name));
    }
    std::shared_ptr<SalesTicket> servicesAndFood() {
        return clinic.ticket({clinic.service(60), tickettest::Clinic::product(*clinic.food, 2, 20, clinic.nurse->id)});
    }
    // Collects through the payment dialog: amount, then a method and account when given.
    void pay(const char *amount, int method = 0, const char *accountId = nullptr) {
        QWidget *payment = shown("paymentCollectionDialog");
        ASSERT_NE(payment, nullptr);
        auto *methods = named<QComboBox>(payment, "collectionMethod");
        methods->setCurrentIndex(method);
        Q_EMIT methods->activated(method);
        if (accountId) {
            auto *field = static_cast<FinancialAccountField *>(named(payment, "collectionAccount"));
            ASSERT_NE(field->comboBox(), nullptr);
            const int index = field->comboBox()->findData(QString::fromUtf8(accountId));
            field->comboBox()->setCurrentIndex(index);
            Q_EMIT field->comboBox()->activated(index);
        }
        named<QLineEdit>(payment, "collectionAmount")->setText(QString::fromUtf8(amount));
        named<QPushButton>(payment, "collectionSave")->click();
        ASSERT_TRUE(gone("paymentCollectionDialog")) << labelText(payment, "collectionError").toStdString();
        settle();
    }
};

}  // namespace

TEST_F(TicketDialogs, ATicketIsCollectedInTwoPaymentsAndClosedIntoTheCashBook) {
    auto ticket = servicesAndFood();
    auto task = showSalesTicketDialog(&window, store, ticket);
    QWidget *dialog = shown("salesTicketDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(labelText(dialog, "totalsGrand"), QStringLiteral("GENEL TOPLAM ") + money(100));
    EXPECT_EQ(button(dialog, "ticketCollect")->text(), QStringLiteral("Tahsilat al"));
    shot(dialog, QStringLiteral("ticket_dialog_open"));

    button(dialog, "ticketCollect")->click();
    QWidget *payment = shown("paymentCollectionDialog");
    ASSERT_NE(payment, nullptr);
    EXPECT_EQ(named<QLineEdit>(payment, "collectionAmount")->text(), QStringLiteral("100,00"));
    shot(payment, QStringLiteral("payment_collection"));
    pay("40", 1, "account-card");

    // A partial payment keeps the dialog open, now read-only with what is left to collect.
    ASSERT_NE(openDialog(QStringLiteral("salesTicketDialog")), nullptr);
    EXPECT_EQ(ticket->status, TicketStatus::open);
    EXPECT_EQ(button(dialog, "ticketCollect")->text(), QStringLiteral("Kalan borcu tahsil et"));
    EXPECT_NE(named(dialog, "oldDebtBanner"), nullptr);
    EXPECT_EQ(named(dialog, "ticketAddService"), nullptr);
    EXPECT_NE(button(dialog, "ticketCollectedClose"), nullptr);
    shot(dialog, QStringLiteral("ticket_dialog_partial"));

    button(dialog, "ticketCollect")->click();
    payment = shown("paymentCollectionDialog");
    ASSERT_NE(payment, nullptr);
    EXPECT_EQ(named<QLineEdit>(payment, "collectionAmount")->text(), QStringLiteral("60,00"));
    pay("60");
    runTask(std::move(task));

    EXPECT_EQ(openDialog(QStringLiteral("salesTicketDialog")), nullptr);
    EXPECT_EQ(ticket->status, TicketStatus::paid);
    ASSERT_EQ(ticket->payments.size(), 2u);
    EXPECT_EQ(ticket->payments[0].financialAccountId, QStringLiteral("account-card"));
    EXPECT_EQ(ticket->payments[1].paymentMethod, QStringLiteral("Nakit"));
    EXPECT_DOUBLE_EQ(clinic.cashFor(*ticket), 100);
    double card = 0;
    for (const auto &entry : store.cashEntries)
        if (entry->financialAccountId == QStringLiteral("account-card")) card += entry->amount;
    EXPECT_DOUBLE_EQ(card, 40);
    EXPECT_DOUBLE_EQ(clinic.inBranch(*clinic.food), 8);
}

// The dialog's body is never wider than the frame the window leaves it: a wider one leaves a strip of the frame
// unpainted, through which the page behind shows.
TEST_F(TicketDialogs, TheBodyFitsItsFrameAtEveryWidth) {
    auto ticket = servicesAndFood();
    for (int width : {800, 1100, 1400}) {
        window.resize(width, 900);
        QTest::qWait(20);
        auto task = showSalesTicketDialog(&window, store, ticket);
        QWidget *dialog = shown("salesTicketDialog");
        ASSERT_NE(dialog, nullptr);
        QWidget *root = named(dialog, "salesTicketRoot");
        ASSERT_NE(root, nullptr);
        EXPECT_LE(root->minimumWidth(), dialog->maximumWidth()) << width;
        EXPECT_LE(root->width(), dialog->width()) << width;
        EXPECT_EQ(root->width(), std::min(900, width - 36)) << width;
        static_cast<QDialog *>(dialog)->reject();
        EXPECT_TRUE(gone("salesTicketDialog"));
    }
}

TEST_F(TicketDialogs, TheDiscountFollowsEachKeystrokeAndGuardsSaving) {
    auto ticket = clinic.ticket({clinic.service(250)});
    auto task = showSalesTicketDialog(&window, store, ticket);
    QWidget *dialog = shown("salesTicketDialog");
    ASSERT_NE(dialog, nullptr);
    auto *discount = named<QLineEdit>(dialog, "ticketDiscount");
    struct Case {
        const char *text;
        bool percent;
        const char *grand;
        bool valid;
    };
    const Case cases[] = {{"25", false, "225", true}, {"-5", false, "250", false}, {"300", false, "0", false}};
    auto type = [discount](const QString &text) {
        discount->setText(text);
        Q_EMIT discount->textEdited(text);
        QTest::qWait(20);
    };
    for (const Case &c : cases) {
        type(QString::fromUtf8(c.text));
        EXPECT_EQ(labelText(dialog, "totalsGrand"), QStringLiteral("GENEL TOPLAM ") + money(atof(c.grand))) << c.text;
        EXPECT_EQ(button(dialog, "ticketSave")->isEnabled(), c.valid) << c.text;
        EXPECT_EQ(named<QLabel>(dialog, "discountError")->isVisible(), !c.valid) << c.text;
    }
    // 25 TL becomes 10 % and back; the amount stays.
    type(QStringLiteral("25"));
    button(dialog, "discountPercent")->click();
    QTest::qWait(20);
    EXPECT_EQ(named<QLineEdit>(dialog, "ticketDiscount")->text(), QStringLiteral("10,00"));
    EXPECT_EQ(labelText(dialog, "discountLabel"), QStringLiteral("Adisyon indirimi (%)"));
    EXPECT_EQ(labelText(dialog, "totalsDiscount"), QStringLiteral("İndirim -") + money(25));
    button(dialog, "ticketSave")->click();
    runTask(std::move(task));
    EXPECT_DOUBLE_EQ(ticket->discountAmount, 25);
    EXPECT_EQ(ticket->status, TicketStatus::open);
}

TEST_F(TicketDialogs, WhatTheDialogOffersFollowsTheTicketAndTheUser) {
    auto paid = clinic.ticket({clinic.service(60)});
    ASSERT_EQ(collectTicketPayment(store, *paid, 60, QStringLiteral("Nakit"), {}, std::nullopt), std::nullopt);
    auto partly = clinic.ticket({clinic.service(80)});
    ASSERT_EQ(collectTicketPayment(store, *partly, 30, QStringLiteral("Nakit"), {}, std::nullopt), std::nullopt);
    struct Case {
        const char *what;
        std::shared_ptr<SalesTicket> ticket;
        UserPermissionSet permissions;  // empty: the owner
        std::vector<const char *> present;
        std::vector<const char *> absent;
    };
    const Case cases[] = {
        {"owner on a paid ticket",
         paid,
         {},
         {"ticketFullEdit", "ticketDelete", "ticketPlainClose"},
         {"ticketCollect", "ticketSave", "ticketCancel"}},
        {"manager of tickets without closed-ticket rights",
         paid,
         {UserPermission::ticketsView, UserPermission::ticketsManage},
         {"ticketPlainClose"},
         {"ticketFullEdit", "ticketDelete", "ticketCollectedClose"}},
        {"reader of a partly paid ticket",
         partly,
         {UserPermission::ticketsView},
         {"ticketPlainClose", "ticketCollectedClose", "oldDebtBanner"},
         {"ticketCollect", "ticketFullEdit"}},
    };
    int clerks = 0;
    for (const Case &c : cases) {
        if (!c.permissions.empty()) {
            const QString id = QStringLiteral("clerk-%1").arg(++clerks);
            accesstest::addUser(store, id, roles::staff, c.permissions);
            accesstest::signIn(store, id);
        }
        auto task = showSalesTicketDialog(&window, store, c.ticket);
        QWidget *dialog = shown("salesTicketDialog");
        ASSERT_NE(dialog, nullptr) << c.what;
        for (const char *name : c.present) EXPECT_NE(named(dialog, name), nullptr) << c.what << ": " << name;
        for (const char *name : c.absent) EXPECT_EQ(named(dialog, name), nullptr) << c.what << ": " << name;
        button(dialog, "ticketPlainClose")->click();
        runTask(std::move(task));
    }
}

TEST_F(TicketDialogs, OpenedAsChangedAndClosedAtOnceItNotifiesOnce) {
    auto ticket = clinic.ticket({clinic.service(60)});
    const LocalDateTime created = ticket->createdAt;
    const int before = notifications;
    auto task = showSalesTicketDialog(&window, store, ticket, true);
    QWidget *dialog = shown("salesTicketDialog");
    ASSERT_NE(dialog, nullptr);
    named<QToolButton>(dialog, "ticketCloseIcon")->click();
    runTask(std::move(task));
    EXPECT_EQ(notifications - before, 1);
    EXPECT_EQ(ticket->createdAt, created);
}

TEST_F(TicketDialogs, SplitPaymentsStayWithinWhatIsLeft) {
    auto ticket = clinic.ticket({clinic.service(1000)});
    auto task = showSplitPaymentDialog(&window, store, ticket, 0);
    QWidget *dialog = shown("splitPaymentDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(named<QPushButton>(dialog, "splitSave")->isEnabled());
    auto addDraft = [&](const char *amount, const char *suggested) {
        named<QPushButton>(dialog, "splitAdd")->click();
        QWidget *editor = shown("paymentDraftEditor");
        ASSERT_NE(editor, nullptr);
        auto *field = named<QLineEdit>(editor, "draftAmountField");
        EXPECT_EQ(field->text(), QString::fromUtf8(suggested));
        field->setText(QString::fromUtf8(amount));
        named<QPushButton>(editor, "draftSave")->click();
        ASSERT_TRUE(gone("paymentDraftEditor"));
        settle();
    };
    // The editor's answer arrives once its closing settles, later on a busy machine.
    auto drafts = [&](qsizetype count) {
        return QTest::qWaitFor(
            [&] { return dialog->findChildren<QToolButton *>(QStringLiteral("draftRemove")).size() == count; }, 5000);
    };
    addDraft("400", "1.000,00");
    ASSERT_TRUE(drafts(1));
    addDraft("700", "600,00");
    ASSERT_TRUE(drafts(2));
    EXPECT_TRUE(named<QLabel>(dialog, "splitOver")->isVisible());
    EXPECT_FALSE(named<QPushButton>(dialog, "splitSave")->isEnabled());
    shot(dialog, QStringLiteral("split_payment"));
    dialog->findChildren<QToolButton *>(QStringLiteral("draftRemove")).last()->click();
    QTest::qWait(20);
    EXPECT_FALSE(named<QLabel>(dialog, "splitOver")->isVisible());
    named<QPushButton>(dialog, "splitSave")->click();
    EXPECT_TRUE(runTask(std::move(task)));
    // Less than what was left: a partial collection.
    EXPECT_EQ(ticket->status, TicketStatus::open);
    ASSERT_EQ(ticket->payments.size(), 1u);
    EXPECT_DOUBLE_EQ(ticket->payments[0].amount, 400);
}

TEST_F(TicketDialogs, LinePricesAndProductsGoThroughTheStore) {
    auto ticket = clinic.ticket({clinic.service(60)});
    clinic.food->barcode = QStringLiteral("abc-123");
    const QString lineId = ticket->lines[0].id;
    const bool refused = pickertest::answerAfter(showTicketLinePriceDialog(&window, store, ticket, lineId), [&] {
        QWidget *dialog = openDialog(QStringLiteral("linePriceDialog"));
        ASSERT_NE(dialog, nullptr);
        named<QLineEdit>(dialog, "linePriceField")->setText(QStringLiteral("-1"));
        named<QPushButton>(dialog, "linePriceSave")->click();
        EXPECT_EQ(labelText(dialog, "linePriceError"), QStringLiteral("Geçerli bir fiyat girin."));
    });
    EXPECT_FALSE(refused);
    const bool stored = pickertest::answerAfter(showTicketLinePriceDialog(&window, store, ticket, lineId), [&] {
        QWidget *dialog = openDialog(QStringLiteral("linePriceDialog"));
        named<QLineEdit>(dialog, "linePriceField")->setText(QStringLiteral("120,5"));
        named<QPushButton>(dialog, "linePriceSave")->click();
    });
    EXPECT_TRUE(stored);
    EXPECT_DOUBLE_EQ(ticket->lines[0].unitPrice, 120.5);

    // An exact barcode typed in capitals adds its item at once with its own price.
    const bool added = pickertest::answerAfter(addProductLine(&window, store, ticket), [&] {
        QWidget *dialog = openDialog(QStringLiteral("addProductDialog"));
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(named<QComboBox>(dialog, "productStaff")->currentData().toString(), clinic.vet->id);
        shot(dialog, QStringLiteral("add_product"));
        auto *search = named<QLineEdit>(dialog, "productSearch");
        search->setText(QStringLiteral("ABC-"));
        Q_EMIT search->textEdited(search->text());
        EXPECT_EQ(named<QListWidget>(dialog, "productList")->count(), 1);
        search->setText(QStringLiteral("ABC-123"));
        Q_EMIT search->returnPressed();
    });
    EXPECT_TRUE(added);
    ASSERT_EQ(ticket->lines.size(), 2u);
    EXPECT_EQ(ticket->lines[1].referenceId, clinic.food->id);
    EXPECT_DOUBLE_EQ(ticket->lines[1].unitPrice, 20);
}

TEST_F(TicketDialogs, ACorrectionThatLeavesPaymentsAboveTheTotalIsRefused) {
    auto ticket = servicesAndFood();
    ASSERT_EQ(collectTicketPayment(store, *ticket, 100, QStringLiteral("Nakit"), {}, std::nullopt), std::nullopt);
    const bool saved = pickertest::answerAfter(showClosedTicketCorrectionDialog(&window, store, ticket), [&] {
        QWidget *dialog = openDialog(QStringLiteral("ticketCorrectionDialog"));
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(labelText(dialog, "correctionTitle"), QStringLiteral("Kapanmış adisyonu düzenle"));
        shot(dialog, QStringLiteral("ticket_correction"));
        dialog->findChildren<QToolButton *>(QStringLiteral("ticketLineRemove")).last()->click();
        QTest::qWait(10);
        auto *rest = static_cast<ticketui::DebtAmountChip *>(named(dialog, "correctionRest"));
        EXPECT_EQ(rest->valueText(), money(0));
        named<QPushButton>(dialog, "correctionSave")->click();
        EXPECT_EQ(labelText(dialog, "correctionError"),
                  QStringLiteral("Yeni adisyon toplamı mevcut tahsilat toplamının altına düşemez. Önce fazla "
                                 "tahsilatı iade/düzeltin."));
    });
    EXPECT_FALSE(saved);
    EXPECT_EQ(ticket->lines.size(), 2u);
    EXPECT_EQ(ticket->correctedAt, std::nullopt);
}

// The correction lies over the whole ticket dialog it was opened from: none of the ticket's own figures (its
// "GENEL TOPLAM" beside the draft's) shows around it, at either width.
TEST_F(TicketDialogs, TheCorrectionCoversTheTicketItCorrects) {
    auto ticket = clinic.ticket({clinic.service(450), tickettest::Clinic::product(*clinic.glove, 3, 5)});
    ASSERT_EQ(collectTicketPayment(store, *ticket, 200, QStringLiteral("Nakit"), {}, std::nullopt), std::nullopt);
    for (int width : {800, 1400}) {
        SCOPED_TRACE(width);
        window.resize(width, 900);
        QTest::qWait(20);
        auto task = showSalesTicketDialog(&window, store, ticket);
        QWidget *dialog = shown("salesTicketDialog");
        ASSERT_NE(dialog, nullptr);
        QTest::qWait(80);
        button(dialog, "ticketFullEdit")->click();
        QWidget *correction = shown("ticketCorrectionDialog");
        ASSERT_NE(correction, nullptr);
        QTest::qWait(80);
        EXPECT_TRUE(correction->geometry().contains(dialog->geometry()))
            << "ticket " << dialog->geometry().x() << "," << dialog->geometry().y() << " " << dialog->width() << "x"
            << dialog->height() << ", correction " << correction->geometry().x() << "," << correction->geometry().y()
            << " " << correction->width() << "x" << correction->height();
        if (const QString folder = qEnvironmentVariable("VORLA_SHOT_DIR"); !folder.isEmpty()) {
            // The window as the user sees it: each open window painted where it stands.
            QDir().mkpath(folder);
            QPixmap seen(window.size());
            QPainter painter(&seen);
            for (QWidget *w : {&window, dialog, correction})
                painter.drawPixmap(w->geometry().topLeft() - window.geometry().topLeft(), w->grab());
            painter.end();
            seen.save(QStringLiteral("%1/correction_over_ticket_%2.png").arg(folder).arg(width));
        }
        correction->findChild<QToolButton *>(QStringLiteral("correctionClose"))->click();
        EXPECT_TRUE(gone("ticketCorrectionDialog"));
        named<QToolButton>(dialog, "ticketCloseIcon")->click();
        runTask(std::move(task));
    }
}

TEST_F(TicketDialogs, DialogsAtTwoWidths) {
    if (qEnvironmentVariable("VORLA_SHOT_DIR").isEmpty()) GTEST_SKIP() << "pictures only on request";
    pickertest::ThemeScope look;
    // An older ticket still owes money: the new one shows the notice.
    auto older = clinic.ticket({clinic.service(300)});
    older->createdAt = LocalDateTime(2026, 2, 3, 10, 0);
    ASSERT_EQ(collectTicketPayment(store, *older, 100, QStringLiteral("Nakit"), {}, std::nullopt), std::nullopt);
    auto open = servicesAndFood();
    open->notes = QStringLiteral("Kontrol 2 hafta sonra.");
    auto partly = clinic.ticket({clinic.service(450), tickettest::Clinic::product(*clinic.glove, 3, 5)});
    partly->discountAmount = 15;
    ASSERT_EQ(collectTicketPayment(store, *partly, 200, QStringLiteral("Kredi kartı"), QStringLiteral("Ön ödeme"),
                                   QStringLiteral("account-card")),
              std::nullopt);
    for (int width : {800, 1400}) {
        window.resize(width, 900);
        QTest::qWait(20);
        const QString suffix = QStringLiteral("_%1").arg(width);
        for (const auto &[ticket, name] : {std::pair{open, "ticket_open"}, std::pair{partly, "ticket_partial"}}) {
            auto task = showSalesTicketDialog(&window, store, ticket);
            QWidget *dialog = shown("salesTicketDialog");
            ASSERT_NE(dialog, nullptr);
            QTest::qWait(80);
            shot(dialog, QLatin1String(name) + suffix);
            button(dialog, "ticketCollect")->click();
            if (QWidget *payment = shown("paymentCollectionDialog")) {
                shot(payment, QStringLiteral("payment_") + QLatin1String(name) + suffix);
                named<QPushButton>(payment, "collectionCancel")->click();
                EXPECT_TRUE(gone("paymentCollectionDialog"));
            }
            if (ticket == partly) {
                button(dialog, "ticketFullEdit")->click();
                if (QWidget *correction = shown("ticketCorrectionDialog")) {
                    QTest::qWait(80);
                    shot(correction, QStringLiteral("correction") + suffix);
                    correction->findChild<QToolButton *>(QStringLiteral("correctionClose"))->click();
                    EXPECT_TRUE(gone("ticketCorrectionDialog"));
                }
            }
            named<QToolButton>(dialog, "ticketCloseIcon")->click();
            runTask(std::move(task));
        }
    }
}

TEST_F(TicketDialogs, TheDraftEditorKeepsThePaymentsDateAndChecksItsAccount) {
    TicketPayment given;
    given.id = QStringLiteral("payment-draft");
    given.amount = 50;
    given.paidAt = LocalDateTime(2026, 3, 2, 14, 30, 5);
    const auto edited = pickertest::answerAfter(showTicketPaymentDraftEditor(&window, store, 50, given), [&] {
        QWidget *editor = openDialog(QStringLiteral("paymentDraftEditor"));
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(named<QPushButton>(editor, "draftDate")->text(), QStringLiteral("Tahsilat tarihi: 02.03.2026"));
        auto *method = named<QComboBox>(editor, "draftMethod");
        method->setCurrentIndex(3);  // "Havale / EFT" needs an account
        Q_EMIT method->activated(3);
        named<QPushButton>(editor, "draftSave")->click();
        EXPECT_TRUE(named<QLabel>(editor, "draftError")->isVisible());
        method->setCurrentIndex(0);
        Q_EMIT method->activated(0);
        named<QLineEdit>(editor, "draftAmountField")->setText(QStringLiteral("75,5"));
        named<QPushButton>(editor, "draftSave")->click();
    });
    ASSERT_TRUE(edited.has_value());
    EXPECT_EQ(edited->id, given.id);
    EXPECT_DOUBLE_EQ(edited->amount, 75.5);
    EXPECT_EQ(edited->paidAt, given.paidAt);
    EXPECT_EQ(edited->paymentMethod, QStringLiteral("Nakit"));
}

TEST_F(TicketDialogs, DeletingAPaidTicketTakesBackItsCashAndClosesTheDialog) {
    auto ticket = servicesAndFood();
    ASSERT_EQ(collectTicketPayment(store, *ticket, 100, QStringLiteral("Nakit"), {}, std::nullopt), std::nullopt);
    auto task = showSalesTicketDialog(&window, store, ticket);
    QWidget *dialog = shown("salesTicketDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(button(dialog, "ticketDelete")->text(), QStringLiteral("Kapanmış adisyonu sil"));
    button(dialog, "ticketDelete")->click();
    QWidget *confirm = shown("ticketDeleteConfirm");
    ASSERT_NE(confirm, nullptr);
    named<QPushButton>(confirm, "confirmYes")->click();
    runTask(std::move(task));
    EXPECT_EQ(openDialog(QStringLiteral("salesTicketDialog")), nullptr);
    EXPECT_EQ(ticket->status, TicketStatus::cancelled);
    EXPECT_TRUE(ticket->deletedAt.has_value());
    EXPECT_DOUBLE_EQ(clinic.cashFor(*ticket), 0);
    EXPECT_DOUBLE_EQ(clinic.inBranch(*clinic.food), 10);
}

TEST_F(TicketDialogs, TheHistoryOpensAnotherTicketOfTheCustomerOnTop) {
    auto older = clinic.ticket({clinic.service(80)});
    older->createdAt = LocalDateTime(2026, 2, 1, 9, 0);
    auto current = clinic.ticket({clinic.service(60)});
    auto task = showSalesTicketDialog(&window, store, current);
    QWidget *dialog = shown("salesTicketDialog");
    ASSERT_NE(dialog, nullptr);
    named<QToolButton>(dialog, "ticketHistoryButton")->click();
    QWidget *history = shown("ticketHistoryDialog");
    ASSERT_NE(history, nullptr);
    auto *list = named<QListWidget>(history, "historyList");
    ASSERT_EQ(list->count(), 1);
    EXPECT_TRUE(list->item(0)->text().startsWith(formatDateTime(older->createdAt)));
    Q_EMIT list->itemClicked(list->item(0));
    // A second dialog, for the older ticket, stands over the first.
    QWidget *nested = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w != dialog && w->isVisible() && w->objectName() == QStringLiteral("salesTicketDialog")) nested = w;
            return nested != nullptr;
        },
        5000));
    EXPECT_TRUE(labelText(nested, "ticketIdLine").startsWith(older->id));
    named<QToolButton>(nested, "ticketCloseIcon")->click();
    QTest::qWait(450);
    named<QToolButton>(dialog, "ticketCloseIcon")->click();
    runTask(std::move(task));
}

// A card payment without an account is refused beside the buttons: the refusal shows and the save button
// stays where the pointer is, for the next click.
TEST_F(TicketDialogs, ACardPaymentWithoutAnAccountIsRefusedInSight) {
    pickertest::ThemeScope look;
    auto ticket = servicesAndFood();
    auto task = showPaymentCollectionDialog(&window, QStringLiteral("Ayşe"), store, ticket);
    QWidget *payment = shown("paymentCollectionDialog");
    ASSERT_NE(payment, nullptr);
    auto *methods = named<QComboBox>(payment, "collectionMethod");
    methods->setCurrentIndex(1);
    Q_EMIT methods->activated(1);
    settle();
    auto *save = named<QPushButton>(payment, "collectionSave");
    const QPoint saveAt = save->mapToGlobal(QPoint());
    save->click();
    settle();
    auto *error = named<QLabel>(payment, "collectionError");
    ASSERT_TRUE(error->isVisible());
    EXPECT_FALSE(error->text().isEmpty());
    EXPECT_EQ(save->mapToGlobal(QPoint()), saveAt);
    EXPECT_TRUE(payment->rect().contains(QRect(error->mapTo(payment, QPoint()), error->size())));
    EXPECT_TRUE(ticket->payments.empty());
}

// The ticket dialog holds a change batch while it is open; a payment it collects is still on disk within the
// save delay, so closing the program by force with the dialog open loses nothing confirmed.
TEST_F(TicketDialogs, APaymentIsOnDiskWhileTheDialogStaysOpen) {
    auto ticket = servicesAndFood();
    store.setTimerIntervalsForTesting(50, 3000, 3000);
    // The clinic's own records, saved as a started store saves them (a start would load the sample clinic).
    runTask(store._localDataService().initialize());
    store.isInitialized = true;
    auto storedRow = [this] {
        const auto text = runTask(store._localDataService().loadRowCandidate());
        return text ? *text : std::string();
    };
    auto task = showSalesTicketDialog(&window, store, ticket);
    QWidget *dialog = shown("salesTicketDialog");
    ASSERT_NE(dialog, nullptr);
    button(dialog, "ticketCollect")->click();
    pay("40");
    ASSERT_NE(openDialog(QStringLiteral("salesTicketDialog")), nullptr);
    ASSERT_EQ(ticket->payments.size(), 1u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return storedRow() == store._stateJson(); }, 2000));
    EXPECT_NE(storedRow().find(ticket->payments.front().id.toStdString()), std::string::npos);
    button(dialog, "ticketCollectedClose")->click();
    runTask(std::move(task));
}

// After its dialog closes, the ticket's last step waits for the route to settle: a store closed meanwhile (its
// window with it) is left alone, changed ticket or not.
TEST(TicketDialogAfterClosing, AStoreClosedWhileTheRouteSettlesIsLeftAlone) {
    auto clinic = std::make_unique<tickettest::Clinic>();
    QWidget window;
    window.resize(1200, 860);
    window.show();
    auto task = showSalesTicketDialog(&window, clinic->store, clinic->ticket({clinic->service(60)}), true);
    QDialog *dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (dialog = qobject_cast<QDialog *>(openDialog(QStringLiteral("salesTicketDialog")))) != nullptr; },
        5000));
    dialog->reject();
    ASSERT_TRUE(QTest::qWaitFor([] { return openDialog(QStringLiteral("salesTicketDialog")) == nullptr; }, 5000));
    clinic.reset();
    EXPECT_TRUE(QTest::qWaitFor([&task] { return task.isReady(); }, 5000));
}
