/*
 * Holds the dialogs that create or edit a transfer and the one that edits a cash entry booked on
 * an account. The two transfer entry points share one coroutine, where a null transfer means a new
 * one. Accounts travel as optional ids: in the combos an empty id stands for no account, which in
 * a transfer is the cash box. Field callbacks and the date picker write into shared drafts, and
 * the save handler reads those drafts, checks the amount and calls the store. A refusal from the
 * store leaves the dialog open with its text.
 */
#include "modules/banking/bank_transfer_dialogs.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/records/finance.h"
#include "core/rules/formatters.h"
#include "core/rules/number_input.h"
#include "core/store/app_store_accounts.h"
#include "core/store/app_store_cash.h"
#include "core/store/app_store_customers.h"
#include "core/store/store_face.h"
#include "kit/alert_dialogs.h"
#include "kit/form_pieces.h"
#include "kit/keyboard_safe_dialog.h"
#include "kit/page_kit.h"
#include "kit/theme.h"
#include "shared/compact_date_picker.h"
#include "shared/financial_account_field.h"

namespace {

// An account named "Ana" reads as "Ana · " followed by the label of its type.
QString accountText(const FinancialAccount &account) {
    return account.name + QStringLiteral(" · ") + financialAccountTypeLabel(account.type);
}

// The combo's items: an optional first item, the accounts, and the value when none of them has it.
void fillAccounts(QComboBox *combo, const StoreFace &store, const std::optional<QString> &value,
                  const std::vector<std::shared_ptr<FinancialAccount>> &accounts) {
    // The id is the item's data; every later lookup and read goes by it and not by the shown text.
    for (const auto &account : accounts) combo->addItem(accountText(*account), account->id);
    // The value may be missing from the list, for instance when the account is no longer active.
    // Without this extra item the combo would fall back to its first entry and a plain save would
    // move the record to another account. If the store does not know the id either, the id itself
    // serves as the text.
    if (value && combo->findData(*value) < 0) {
        const auto account = financialAccountOrNull(store, value);
        combo->addItem(account ? accountText(*account) : *value, *value);
    }
    // No value searches for the item with the empty id. When nothing is found, -1 becomes 0 and
    // the first item is chosen.
    const int index = combo->findData(value.value_or(QString()));
    combo->setCurrentIndex(std::max(0, index));
}

// The chosen date together with the button that displays it. It is held by shared_ptr because the
// dialog's handlers and a running pickDay both use it.
struct DateDraft {
    LocalDateTime date;
    QPushButton *button = nullptr;
    // Needs button to be set; the dialogs assign it before their first call.
    void show() { button->setText(formatDate(date)); }
};

// Started from a click and not awaited there, so it can outlast the dialog. The parameters are
// taken by value to live in the coroutine's own frame, and the QPointer turns null if the dialog
// is destroyed.
QCoro::Task<> pickDay(QPointer<QDialog> dialog, std::shared_ptr<DateDraft> draft) {
    const auto picked =
        co_await showCompactDatePicker(dialog, kit::firstPickerDate(), draft->date, LocalDateTime(2035, 1, 1));
    co_await waitForDialogRouteToSettle();
    // Checked after both waits, because the dialog can go during either. Without a picked day the
    // draft keeps its date.
    if (!dialog || !picked) co_return;
    // The picker answers a day: the time of day goes.
    draft->date = *picked;
    // Touches the button, which belongs to the dialog, hence the check of the dialog above.
    draft->show();
}

// One form for both cases: a null transfer creates a new one, otherwise the given one is edited
// and defaultTarget is not looked at.
QCoro::Task<> transferDialog(QWidget *context, AppStore &store, std::shared_ptr<FinancialTransfer> transfer,
                             std::optional<QString> defaultTarget) {
    const auto accounts = activeFinancialAccounts(faceOf(store));
    // Shared between the field callbacks, which write them, and the save handler, which reads
    // them. An empty optional means the cash box.
    auto source = std::make_shared<std::optional<QString>>();
    auto target = std::make_shared<std::optional<QString>>();
    auto date = std::make_shared<DateDraft>();
    if (transfer) {
        *source = transfer->fromAccountId;
        *target = transfer->toAccountId;
        date->date = transfer->date;
    } else {
        // The source stays empty, so a new transfer starts from the cash box. The target is the
        // caller's account, else the first active one; with neither it is the cash box as well.
        if (defaultTarget)
            *target = defaultTarget;
        else if (!accounts.empty())
            *target = accounts.front()->id;
        date->date = LocalDateTime::now();
    }

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("transferForm"));
    content->setFixedWidth(kit::dialogWidth(context, 620));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    // The field is filled from the present value of the draft; afterwards the callback copies each
    // choice of the user back into it.
    auto *from =
        new TransferAccountField(faceOf(store), *source, accounts, [source](auto id) { *source = std::move(id); });
    from->setObjectName(QStringLiteral("transferSource"));
    layout->addWidget(kit::labelled(QStringLiteral("Kaynak"), from));
    auto *to =
        new TransferAccountField(faceOf(store), *target, accounts, [target](auto id) { *target = std::move(id); });
    to->setObjectName(QStringLiteral("transferTarget"));
    layout->addWidget(kit::labelled(QStringLiteral("Hedef"), to));
    // A new transfer starts with an empty amount and not with a zero.
    auto *amount = new QLineEdit(transfer ? amountFieldText(transfer->amount) : QString());
    amount->setObjectName(QStringLiteral("transferAmount"));
    layout->addWidget(kit::labelled(QStringLiteral("Tutar *"), kit::moneyField(amount)));
    date->button = kit::dateButton(QString(), "transferDate");
    date->button->setMinimumHeight(38);
    // Has to follow the creation of the button, which show() writes to.
    date->show();
    layout->addWidget(date->button);
    auto *description = new QPlainTextEdit(transfer ? transfer->description : QString());
    description->setObjectName(QStringLiteral("transferDescription"));
    description->setTabChangesFocus(true);
    description->setFixedHeight(2 * description->fontMetrics().lineSpacing() + 28);
    layout->addWidget(kit::labelled(QStringLiteral("Açıklama"), description));
    auto *error = kit::errorLine("transferError");
    layout->addWidget(error);

    auto *cancel = kit::button(QStringLiteral("Vazgeç"), "transferCancel", ButtonKind::text);
    auto *save =
        kit::button(transfer ? QStringLiteral("Kaydet") : QStringLiteral("Aktar"), "transferSave", ButtonKind::filled);
    KeyboardStableAlertOptions options;
    options.title = transfer ? QStringLiteral("Transferi düzenle") : QStringLiteral("Para aktar");
    options.content = new CompactFormScope(content);
    options.actions = {cancel, save};
    auto wire = [&, transfer](QDialog *dialog) {
        QPointer<QDialog> guard = dialog;
        QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
        // The handler returns while the picker is still open; pickDay goes on by itself with its
        // copies of guard and date.
        QObject::connect(date->button, &QPushButton::clicked, dialog, [guard, date] { pickDay(guard, date); });
        QObject::connect(
            save, &QPushButton::clicked, dialog,
            [&store, transfer, dialog, source, target, date, amount, description, error] {
                const TypedNumber value = readTypedNumber(amount->text());
                // Zero and negative amounts are refused even though they are readable numbers: the
                // direction of a transfer comes from source and target, not from a sign.
                if (!value.value || *value.value <= 0.0) {
                    kit::setError(error, value.refusal(QStringLiteral("Geçerli bir transfer tutarı girin.")));
                    return;
                }
                // Filled by position. The last two members have the same type, so swapping source
                // and target would still compile and turn the transfer round.
                FinancialTransferForm form{*value.value, date->date, description->toPlainText(), *source, *target};
                // The kind of save is decided by the same null test that chose the title and the
                // button text.
                const auto refusal =
                    transfer ? updateFinancialTransfer(store, *transfer, form) : addFinancialTransfer(store, form);
                if (refusal) {
                    kit::setError(error, refusal);
                    return;
                }
                dialog->accept();
            });
        amount->setFocus();
    };
    // Arguments of a co_await are built first (GCC 12).
    const QString dialogKey = transfer ? QStringLiteral("editTransferDialog") : QStringLiteral("transferDialog");
    co_await kit::showAlertDialog(context, std::move(options), dialogKey, wire);
}

}  // namespace

TransferAccountField::TransferAccountField(const StoreFace &store, std::optional<QString> value,
                                           const std::vector<std::shared_ptr<FinancialAccount>> &accounts,
                                           std::function<void(std::optional<QString>)> onChanged, QWidget *parent)
    : QComboBox(parent) {
    // Added before the accounts so that it has index 0, and with an empty id so that fillAccounts
    // finds it when there is no value.
    addItem(QStringLiteral("Kasa"), QString());
    fillAccounts(this, store, value, accounts);
    // activated is sent for a choice by the user and not for setCurrentIndex, so filling the combo
    // does not call back. The index is ignored in favour of the id that value() reads.
    connect(this, &QComboBox::activated, this,
            [this, onChanged = std::move(onChanged)](int) { onChanged(this->value()); });
}

// Turns the empty id of "Kasa" back into no value, the reverse of what the constructor put in.
std::optional<QString> TransferAccountField::value() const {
    const QString id = currentData().toString();
    if (id.isEmpty()) return std::nullopt;
    return id;
}

QCoro::Task<> showTransferDialog(QWidget *context, AppStore &store, std::optional<QString> defaultTarget) {
    co_await transferDialog(context, store, nullptr, std::move(defaultTarget));
}

// The transfer must not be null here, as transferDialog would then open the form for a new one.
QCoro::Task<> showEditTransferDialog(QWidget *context, AppStore &store, std::shared_ptr<FinancialTransfer> transfer) {
    co_await transferDialog(context, store, std::move(transfer), std::nullopt);
}

// Edits an existing entry, so it must not be null. The accounts on offer depend on the entry's
// type and payment method, neither of which can be changed here.
QCoro::Task<> showBankCashEntryEditor(QWidget *context, AppStore &store, std::shared_ptr<CashEntry> entry) {
    const auto accounts = paymentAccountsFor(faceOf(store), entry->type, entry->paymentMethod);
    auto date = std::make_shared<DateDraft>();
    date->date = entry->date;

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("bankEntryForm"));
    content->setFixedWidth(kit::dialogWidth(context, 560));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto *description = new QLineEdit(entry->description);
    description->setObjectName(QStringLiteral("bankEntryDescription"));
    layout->addWidget(kit::labelled(QStringLiteral("Açıklama"), description));
    auto *amount = new QLineEdit(amountFieldText(entry->amount));
    amount->setObjectName(QStringLiteral("bankEntryAmount"));
    layout->addWidget(kit::labelled(QStringLiteral("Tutar *"), kit::moneyField(amount)));
    auto *account = new QComboBox;
    account->setObjectName(QStringLiteral("bankEntryAccount"));
    // The prompt exists only for an entry without an account. One that has an account gets no
    // empty item, so it cannot be detached from its account here.
    if (!entry->financialAccountId) account->addItem(QStringLiteral("Hesap seçin"), QString());
    fillAccounts(account, faceOf(store), entry->financialAccountId, accounts);
    layout->addWidget(kit::labelled(QStringLiteral("Banka / kart hesabı"), account));
    date->button = kit::dateButton(QString(), "bankEntryDate");
    date->button->setMinimumHeight(38);
    date->show();
    layout->addWidget(date->button);
    auto *error = kit::errorLine("bankEntryError");
    layout->addWidget(error);

    auto *cancel = kit::button(QStringLiteral("Vazgeç"), "bankEntryCancel", ButtonKind::text);
    auto *save = kit::button(QStringLiteral("Kaydet"), "bankEntrySave", ButtonKind::filled);
    KeyboardStableAlertOptions options;
    options.title = QStringLiteral("Banka hareketini düzenle");
    options.content = new CompactFormScope(content);
    options.actions = {cancel, save};
    auto wire = [&](QDialog *dialog) {
        QPointer<QDialog> guard = dialog;
        QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
        QObject::connect(date->button, &QPushButton::clicked, dialog, [guard, date] { pickDay(guard, date); });
        QObject::connect(save, &QPushButton::clicked, dialog,
                         [&store, entry, dialog, date, amount, description, account, error] {
                             const TypedNumber value = readTypedNumber(amount->text());
                             if (!value.value || *value.value <= 0.0) {
                                 kit::setError(error, value.refusal(QStringLiteral("Geçerli bir tutar girin.")));
                                 return;
                             }
                             // Type, category and payment method have no field in this dialog and
                             // are copied from the entry, so that the update carries them on
                             // unchanged.
                             CashEntryForm form;
                             form.type = entry->type;
                             form.amount = *value.value;
                             form.description = description->text();
                             form.date = date->date;
                             form.categoryId = entry->categoryId;
                             form.paymentMethod = entry->paymentMethod;
                             const QString id = account->currentData().toString();
                             // While the prompt is still chosen the id is empty and the form keeps
                             // its account unset.
                             if (!id.isEmpty()) form.financialAccountId = id;
                             const auto refusal = updateCashEntry(store, *entry, form);
                             if (refusal) {
                                 kit::setError(error, refusal);
                                 return;
                             }
                             dialog->accept();
                         });
        description->setFocus();
    };
    // Arguments of a co_await are built first (GCC 12).
    const QString dialogKey = QStringLiteral("bankEntryEditor");
    co_await kit::showAlertDialog(context, std::move(options), dialogKey, wire);
}
