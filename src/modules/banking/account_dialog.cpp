/*
 * Builds the form for a bank or card account and hands its contents to the store as one
 * FinancialAccountForm: an add when no account was given, an update otherwise. The combo's type
 * decides the labels of the two money fields, also while the dialog is open. A save first reads
 * both numbers, then calls the store, and the dialog closes once nothing is refused. An edit
 * conflict takes its own path to the shared question, which gets the snapshot taken at opening.
 * Switching between active and inactive bypasses the form and leaves typed values unsaved.
 */
#include "modules/banking/account_dialog.h"

#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/records/finance.h"
#include "core/rules/number_input.h"
#include "core/store/app_store_accounts.h"
#include "core/store/store_face.h"
#include "kit/alert_dialogs.h"
#include "kit/form_pieces.h"
#include "kit/keyboard_safe_dialog.h"
#include "kit/page_kit.h"
#include "kit/theme.h"
#include "shared/edit_conflicts.h"
#include "shared/financial_account_field.h"

namespace {

// The credit-card text tells the user to type an existing debt as a negative amount. Both the live
// label and the field name in the conflict question come from here, so the two stay alike.
QString openingLabel(FinancialAccountType type) {
    return type == FinancialAccountType::creditCard ? QStringLiteral("Açılış bakiyesi (borç varsa eksi)")
                                                    : QStringLiteral("Açılış bakiyesi");
}

// Bank accounts and debit cards fall to the default, where the limit is marked as optional.
QString limitLabel(FinancialAccountType type) {
    switch (type) {
        case FinancialAccountType::creditCard:
            return QStringLiteral("Kart limiti");
        case FinancialAccountType::overdraft:
            return QStringLiteral("Eksi hesap limiti");
        default:
            return QStringLiteral("Limit (isteğe bağlı)");
    }
}

// A labelled field whose label can change afterwards.
QWidget *field(QLabel *label, QWidget *input) {
    // The layout makes label and input children of the box, so the caller places one widget and
    // keeps its own pointer to the label for later texts.
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(label);
    layout->addWidget(input);
    return box;
}

}  // namespace

// The locals live in the coroutine's frame until the awaited dialog is done. That is why the
// handlers below may hold them by reference.
QCoro::Task<> showFinancialAccountDialog(QWidget *context, AppStore &store, std::shared_ptr<FinancialAccount> account) {
    // The account as the form was filled: a save puts on only what the form changed.
    const auto opened =
        account ? std::make_shared<OpenedRecord<FinancialAccount>>(OpenedRecord<FinancialAccount>{*account, {}, {}})
                : nullptr;
    // Fixed at opening: the conflict question names the money fields by the type the account had
    // then, even if the combo has been changed since.
    const FinancialAccountType openedType = account ? account->type : FinancialAccountType::bankAccount;
    // Turns a field's key into the label shown for it. A key found in neither the table nor the
    // two tests gives an empty string.
    const auto accountFieldLabel = [openedType](const QString &key) {
        static const QHash<QString, QString> labels = {
            {QStringLiteral("name"), QStringLiteral("Hesap adı")},
            {QStringLiteral("type"), QStringLiteral("Hesap türü")},
            {QStringLiteral("bankName"), QStringLiteral("Banka adı")},
            {QStringLiteral("iban"), QStringLiteral("IBAN / hesap no")},
            {QStringLiteral("lastFour"), QStringLiteral("Kart son 4 hane")},
            {QStringLiteral("notes"), QStringLiteral("Not")},
        };
        // These two stay out of the static table because their labels depend on the account type,
        // while the table is built once for all calls.
        if (key == QLatin1String("openingBalance")) return openingLabel(openedType);
        if (key == QLatin1String("creditLimit")) return limitLabel(openedType);
        return labels.value(key);
    };
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("accountForm"));
    const int width = kit::dialogWidth(context, 620);
    content->setFixedWidth(width);
    auto *grid = new QGridLayout(content);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(10);
    auto line = [](const QString &text, const char *name) {
        auto *edit = new QLineEdit(text);
        edit->setObjectName(QLatin1String(name));
        return edit;
    };
    auto *name = line(account ? account->name : QString(), "accountName");
    auto *type = new QComboBox;
    type->setObjectName(QStringLiteral("accountType"));
    // The enum's number is stored as item data, so reading the choice back does not depend on the
    // order of the items. A type added to the enum has to be listed here too: findData answers -1
    // for one that is not, and the combo then shows no selection.
    for (auto t : {FinancialAccountType::bankAccount, FinancialAccountType::debitCard, FinancialAccountType::creditCard,
                   FinancialAccountType::overdraft})
        type->addItem(financialAccountTypeLabel(t), int(t));
    type->setCurrentIndex(type->findData(int(account ? account->type : FinancialAccountType::bankAccount)));
    auto *bank = line(account ? account->bankName : QString(), "accountBank");
    auto *iban = line(account ? account->iban : QString(), "accountIban");
    auto *lastFour = line(account ? account->lastFour : QString(), "accountLastFour");
    lastFour->setInputMethodHints(Qt::ImhDigitsOnly);
    auto *opening = line(amountFieldText(account ? account->openingBalance : 0.0), "accountOpening");
    auto *limit = line(amountFieldText(account ? account->creditLimit : 0.0), "accountLimit");
    auto *notes = new QPlainTextEdit(account ? account->notes : QString());
    notes->setObjectName(QStringLiteral("accountNotes"));
    notes->setTabChangesFocus(true);
    // Room for two lines of text plus 28 pixels for the frame and margins; a line spacing of 17
    // gives a height of 62.
    notes->setFixedHeight(2 * notes->fontMetrics().lineSpacing() + 28);
    // Both labels start empty and get their texts from relabel.
    auto *openingName = kit::textLabel(QString(), 12, QFont::Medium, theme::mutedText, "accountOpeningLabel");
    auto *limitName = kit::textLabel(QString(), 12, QFont::Medium, theme::mutedText, "accountLimitLabel");
    auto relabel = [type, openingName, limitName] {
        const auto t = FinancialAccountType(type->currentData().toInt());
        openingName->setText(openingLabel(t));
        limitName->setText(limitLabel(t));
    };
    // The combo's signal is connected only in wire, so the first texts need this direct call.
    relabel();
    auto *error = kit::errorLine("accountError");

    int row = 0;
    grid->addWidget(kit::labelled(QStringLiteral("Hesap adı *"), name), row++, 0, 1, 2);
    grid->addWidget(kit::labelled(QStringLiteral("Hesap türü"), type), row++, 0, 1, 2);
    grid->addWidget(kit::labelled(QStringLiteral("Banka adı"), bank), row++, 0, 1, 2);
    grid->addWidget(kit::labelled(QStringLiteral("IBAN / hesap no"), iban), row++, 0, 1, 2);
    grid->addWidget(kit::labelled(QStringLiteral("Kart son 4 hane"), lastFour), row++, 0, 1, 2);
    // From 520 up the two amounts share a row: the first addWidget leaves row as it is and the
    // second moves it on. A width of 620 puts them side by side, one of 480 gives each its own
    // full row.
    if (width >= 520) {
        grid->addWidget(field(openingName, kit::moneyField(opening)), row, 0);
        grid->addWidget(field(limitName, kit::moneyField(limit)), row++, 1);
    } else {
        grid->addWidget(field(openingName, kit::moneyField(opening)), row++, 0, 1, 2);
        grid->addWidget(field(limitName, kit::moneyField(limit)), row++, 0, 1, 2);
    }
    grid->addWidget(kit::labelled(QStringLiteral("Not"), notes), row++, 0, 1, 2);
    grid->addWidget(error, row, 0, 1, 2);

    QList<QWidget *> actions;
    // Stays null for a new account, which has nothing to switch; wire tests it before connecting.
    QPushButton *toggle = nullptr;
    if (account) {
        toggle = kit::button(account->isActive ? QStringLiteral("Pasife al") : QStringLiteral("Aktif et"),
                             "accountToggle", ButtonKind::text);
        actions << toggle;
    }
    auto *cancel = kit::button(QStringLiteral("Vazgeç"), "accountCancel", ButtonKind::text);
    auto *save = kit::button(QStringLiteral("Kaydet"), "accountSave", ButtonKind::filled);
    actions << cancel << save;
    KeyboardStableAlertOptions options;
    options.title = account ? QStringLiteral("Hesabı düzenle") : QStringLiteral("Banka / kart hesabı ekle");
    options.content = new CompactFormScope(content);
    options.actions = actions;
    options.scrollable = context->window()->width() < 700;
    auto wire = [&](QDialog *dialog) {
        QObject::connect(type, &QComboBox::currentIndexChanged, dialog, relabel);
        QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
        if (toggle)
            QObject::connect(toggle, &QPushButton::clicked, dialog, [&store, account, dialog, error] {
                // Acts on the stored account at once, without reading the form. A refusal is shown
                // and keeps the dialog open.
                if (const auto refusal = toggleFinancialAccountActive(store, *account)) {
                    kit::setError(error, refusal);
                    return;
                }
                dialog->accept();
            });
        // dialog is copied because it is a parameter of wire and is gone when wire returns; the
        // other captures refer to the coroutine's frame.
        QObject::connect(save, &QPushButton::clicked, dialog, [&, dialog] {
            const TypedNumber openingValue = readTypedNumber(opening->text(), 0.0);
            const TypedNumber limitValue = readTypedNumber(limit->text(), 0.0);
            // Both numbers must be readable before the form is filled, since their values are
            // dereferenced below. If one field is unreadable and the other too large, the
            // too-large text is the one shown.
            if (!openingValue.value || !limitValue.value) {
                const bool tooLarge = openingValue.tooLarge || limitValue.tooLarge;
                kit::setError(
                    error, tooLarge ? kAmountTooLargeText : QStringLiteral("Bakiye ve limit alanlarını kontrol edin."));
                return;
            }
            FinancialAccountForm form;
            form.name = name->text();
            form.type = FinancialAccountType(type->currentData().toInt());
            form.bankName = bank->text();
            form.iban = iban->text();
            form.lastFour = lastFour->text();
            form.openingBalance = *openingValue.value;
            form.creditLimit = *limitValue.value;
            form.notes = notes->toPlainText();
            // The snapshot goes along with the update so that the store can compare the form with
            // what was opened.
            const auto refusal = account ? updateFinancialAccount(store, *account, form, opened.get())
                                         : addFinancialAccount(store, form);
            // Must come before the general test, which would show the conflict as a plain error
            // line and never ask the question.
            if (refusal == kEditConflictText)
                return askAboutOtherDeskAndSaveAgain(
                    dialog, opened, QStringLiteral("“%1” hesabı").arg(opened->opened.name), accountFieldLabel, save);
            if (refusal) {
                kit::setError(error, refusal);
                return;
            }
            dialog->accept();
        });
        name->setFocus();
    };
    // Arguments of a co_await are built first (GCC 12).
    const QString dialogKey = QStringLiteral("accountDialog");
    co_await kit::showAlertDialog(context, std::move(options), dialogKey, wire);
}
