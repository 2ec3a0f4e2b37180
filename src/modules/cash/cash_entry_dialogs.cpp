/*
 * Builds the dialogs around a single cash entry: a read-only detail view, an editor for new and
 * existing entries, and a delete confirmation. The editor keeps its choices in a shared
 * EntryDraft; handlers change the draft and call its refresh, which writes it back into the
 * widgets. Description and amount stay in their fields and are read only on save. Saving
 * validates, calls the store and closes the dialog only when the store has accepted; a refusal is
 * shown in the open form.
 */
#include "modules/cash/cash_entry_dialogs.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/records/finance.h"
#include "core/rules/cash_book.h"
#include "core/rules/formatters.h"
#include "core/rules/number_input.h"
#include "core/store/app_store.h"
#include "core/store/app_store_accounts.h"
#include "core/store/app_store_cash.h"
#include "core/store/app_store_customers.h"
#include "kit/alert_dialogs.h"
#include "kit/form_pieces.h"
#include "kit/keyboard_safe_dialog.h"
#include "kit/line_icons.h"
#include "kit/page_kit.h"
#include "kit/theme.h"
#include "modules/cash/cash_category_manager.h"
#include "shared/compact_date_picker.h"
#include "shared/edit_conflicts.h"
#include "shared/financial_account_field.h"
#include "shared/payment_methods.h"

using kit::textLabel;

namespace {

// The editor's own names of a cash entry's fields.
QString cashFieldLabel(const QString &key) {
    // Built once, on the first call. A key that is not listed gives an empty QString rather than
    // the key itself.
    static const QHash<QString, QString> labels = {
        {QStringLiteral("type"), QStringLiteral("İşlem türü")},
        {QStringLiteral("description"), QStringLiteral("Açıklama")},
        {QStringLiteral("amount"), QStringLiteral("Tutar")},
        {QStringLiteral("paymentMethod"), QStringLiteral("Ödeme yöntemi")},
        {QStringLiteral("date"), QStringLiteral("İşlem tarihi")},
    };
    return labels.value(key);
}

// The fixed label width lines up the values of all detail rows in one column.
QWidget *detailLine(const QString &label, const QString &value, const char *objectName) {
    auto *row = new QWidget;
    row->setObjectName(QLatin1String(objectName));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 2, 0, 2);
    line->setSpacing(8);
    auto *name = textLabel(label, 12, QFont::Normal, theme::mutedText);
    name->setFixedWidth(120);
    line->addWidget(name, 0, Qt::AlignTop);
    // Only the test is trimmed: a value of nothing but spaces becomes a dash, any other is shown
    // as it is.
    const QString shown = value.trimmed().isEmpty() ? QStringLiteral("—") : value;
    auto *text = textLabel(shown, 13, QFont::Bold, theme::onSurface, "detailValue");
    text->setWordWrap(true);
    line->addWidget(text, 1);
    return row;
}

// What the editor has chosen so far, shared by its handlers and the two coroutines below.
// `refresh` is set by showCashEntryEditor and holds plain widget pointers, so it may be called
// only while the dialog exists.
struct EntryDraft {
    CashType type = CashType::expense;
    std::shared_ptr<CashCategoryDefinition> category;
    // A new entry starts with this method; an existing one overwrites it with its own.
    QString method = QStringLiteral("Nakit");
    std::optional<QString> accountId;
    LocalDateTime date;
    std::optional<QString> error;
    std::function<void()> refresh;
};

// The draft and the guarded dialog pointer are taken by value because the coroutine is suspended
// while the category manager is open, and the editor may close in that time.
QCoro::Task<> manageCategories(QPointer<QDialog> dialog, AppStore *store, std::shared_ptr<EntryDraft> draft) {
    co_await showCashCategoryManager(dialog, *store);
    // Must come before refresh, whose widgets go with the dialog.
    if (!dialog) co_return;
    const auto active = cashCategoryDefinitionsForType(*store, draft->type);
    // The manager may have deleted the chosen category or switched it off. The search compares
    // pointers, and a category no longer listed gives way to the first one, or to none if the list
    // is empty.
    if (std::find(active.begin(), active.end(), draft->category) == active.end())
        draft->category = active.empty() ? nullptr : active.front();
    draft->refresh();
}

QCoro::Task<> pickEntryDay(QPointer<QDialog> dialog, std::shared_ptr<EntryDraft> draft) {
    // Days up to 3650 from today can be picked, about ten years ahead.
    const auto picked =
        co_await showCompactDatePicker(dialog, kit::firstPickerDate(), draft->date, LocalDateTime::now().addDays(3650));
    // The picker is given time to settle before the editor is touched again; the dialog is tested
    // after this wait, not before it, since it can close during either.
    co_await waitForDialogRouteToSettle();
    if (!dialog || !picked) co_return;
    // The picker supplies only the day, so the hour and minute come from the draft: 5 March 14:30
    // with 9 March picked becomes 9 March 14:30.
    draft->date =
        LocalDateTime(picked->year(), picked->month(), picked->day(), draft->date.hour(), draft->date.minute());
    draft->refresh();
}

}  // namespace

// Fills every line once from the entry and the store when it opens; it does not follow later
// changes.
QCoro::Task<> showCashEntryDetailDialog(QWidget *context, AppStore &store, std::shared_ptr<CashEntry> entry) {
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("cashEntryDetail"));
    content->setFixedWidth(kit::dialogWidth(context, 492));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    const bool income = entry->type == CashType::income;
    const QColor colour = income ? theme::cashIncome : theme::cashExpense;
    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(kit::iconLabel(lineIcon(income ? LineIcon::arrowIn : LineIcon::arrowOut, colour), 20));
    head->addWidget(
        textLabel(income ? QStringLiteral("Gelir") : QStringLiteral("Gider"), 15, QFont::Bold, colour, "detailType"));
    head->addStretch(1);
    head->addWidget(textLabel(money(entry->amount), 22, QFont::Bold, theme::onSurface, "detailAmount"));
    layout->addLayout(head);
    layout->addWidget(kit::divider());
    layout->addWidget(detailLine(QStringLiteral("Tarih"), formatDateTime(entry->date), "detailDate"));
    layout->addWidget(
        detailLine(QStringLiteral("Kategori"), cashCategoryDefinitionForEntry(store, *entry)->name, "detailCategory"));
    layout->addWidget(detailLine(QStringLiteral("Ödeme yöntemi"), entry->paymentMethod, "detailMethod"));
    // The linked record gets a line only if the store names one; other entries show no empty row
    // for it.
    if (const auto source = cashEntryLinkedSource(store, *entry))
        layout->addWidget(detailLine(QStringLiteral("Bağlı kayıt"), *source, "detailSource"));
    if (entry->financialAccountId) {
        // The entry keeps the account's id, not its name, so the account can be missing by now.
        // The line then says so instead of being left out.
        const auto account = financialAccountOrNull(store, entry->financialAccountId);
        layout->addWidget(detailLine(QStringLiteral("Banka / kart"),
                                     account ? account->name : QStringLiteral("Silinmiş hesap"), "detailAccount"));
    }
    layout->addSpacing(4);
    layout->addWidget(textLabel(QStringLiteral("Açıklama"), 12, QFont::Normal, theme::mutedText));
    auto *description = textLabel(entry->description.trimmed().isEmpty() ? QStringLiteral("—") : entry->description, 14,
                                  QFont::Bold, theme::onSurface, "detailDescription");
    description->setWordWrap(true);
    // Lets the user mark and copy the text, which a label does not allow by default.
    description->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(description);

    auto *close = kit::button(QStringLiteral("Kapat"), "detailClose", ButtonKind::text);
    KeyboardStableAlertOptions options;
    options.title = QStringLiteral("Kasa hareketi detayı");
    options.content = content;
    options.actions = {close};
    auto wire = [close](QDialog *dialog) { QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept); };
    // Arguments of a co_await are built first (GCC 12).
    const QString dialogKey = QStringLiteral("cashEntryDetailDialog");
    co_await kit::showAlertDialog(context, std::move(options), dialogKey, wire);
}

// Gives true only after a save the store accepted, and false for any other way of closing. A null
// `existing` means a new entry.
QCoro::Task<bool> showCashEntryEditor(QWidget *context, AppStore &store, std::shared_ptr<CashEntry> existing) {
    // The context widget can be destroyed while the dialog is open, so it is tested again before
    // the closing message uses it.
    QPointer<QWidget> owner = context;
    auto draft = std::make_shared<EntryDraft>();
    if (existing) {
        draft->type = existing->type;
        // Found through the entry, so it can be a category that the list of the type no longer
        // offers; refresh takes care of that case.
        draft->category = cashCategoryDefinitionForEntry(store, *existing);
        draft->method = existing->paymentMethod;
        draft->accountId = existing->financialAccountId;
        draft->date = existing->date;
    } else {
        // The type has to match the draft's default, or the form would open with a category of the
        // other side.
        const auto first = cashCategoryDefinitionsForType(store, CashType::expense);
        draft->category = first.empty() ? nullptr : first.front();
        draft->date = LocalDateTime::now();
    }

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("cashEntryForm"));
    content->setFixedWidth(kit::dialogWidth(context, 472));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    auto *segments = new QHBoxLayout;
    segments->setSpacing(0);
    auto *incomeButton = kit::button(QStringLiteral("Gelir"), "entryIncome", ButtonKind::outlined);
    incomeButton->setIcon(lineIcon(LineIcon::add, theme::cashIncome));
    auto *expenseButton = kit::button(QStringLiteral("Gider"), "entryExpense", ButtonKind::outlined);
    expenseButton->setIcon(lineIcon(LineIcon::minus, theme::cashExpense));
    for (QPushButton *b : {incomeButton, expenseButton}) {
        b->setMinimumHeight(38);
        segments->addWidget(b, 1);
    }
    layout->addLayout(segments);

    auto *category = new QComboBox;
    category->setObjectName(QStringLiteral("entryCategory"));
    layout->addWidget(kit::labelled(QStringLiteral("Kategori *"), category));
    auto *manage = kit::button(QStringLiteral("Kategorileri yönet"), "entryManageCategories", ButtonKind::text);
    layout->addWidget(manage, 0, Qt::AlignRight);

    auto *description = new QLineEdit(existing ? existing->description : QString());
    description->setObjectName(QStringLiteral("entryDescription"));
    layout->addWidget(kit::labelled(QStringLiteral("Açıklama *"), description));
    auto *amount = new QLineEdit(existing ? amountFieldText(existing->amount) : QString());
    amount->setObjectName(QStringLiteral("entryAmount"));
    layout->addWidget(kit::labelled(QStringLiteral("Tutar *"), kit::moneyField(amount)));

    auto *method = new QComboBox;
    method->setObjectName(QStringLiteral("entryMethod"));
    method->addItems(kit::paymentMethods());
    layout->addWidget(kit::labelled(QStringLiteral("Ödeme yöntemi"), method));
    // The callback only stores the chosen id. The field gets its type, method and account anew
    // through setArguments on each refresh.
    auto *account = new FinancialAccountField(
        store, draft->type, draft->method, draft->accountId,
        [draft](std::optional<QString> id) { draft->accountId = std::move(id); },
        QStringLiteral("Banka / kart hesabı"));
    account->setObjectName(QStringLiteral("entryAccount"));
    layout->addWidget(account);
    auto *date = kit::dateButton(QString(), "entryDate");
    date->setMinimumHeight(38);
    layout->addWidget(date);
    auto *error = kit::errorLine("entryError");
    layout->addWidget(error);

    // The draft holds its refresh: a raw pointer keeps them from owning each other.
    draft->refresh = [&store, existing, draft = draft.get(), incomeButton, expenseButton, category, method, account,
                      date, error] {
        kit::setSegmentChosen(incomeButton, draft->type == CashType::income);
        kit::setSegmentChosen(expenseButton, draft->type == CashType::expense);
        incomeButton->setIcon(
            lineIcon(LineIcon::add, draft->type == CashType::income ? theme::onPrimary : theme::cashIncome));
        expenseButton->setIcon(
            lineIcon(LineIcon::minus, draft->type == CashType::expense ? theme::onPrimary : theme::cashExpense));
        auto list = cashCategoryDefinitionsForType(store, draft->type);
        // An edited entry keeps its own category on offer even when the type's list lacks it, for
        // example after it was switched off. The test goes by id so that it is not listed twice.
        if (existing && existing->type == draft->type &&
            std::find(list.begin(), list.end(), draft->category) == list.end()) {
            const auto own = cashCategoryDefinitionForEntry(store, *existing);
            if (std::none_of(list.begin(), list.end(), [&own](const auto &c) { return c->id == own->id; }))
                list.push_back(own);
        }
        // After a category was neither found nor added back, the first of the list is chosen, or
        // none if the list is empty.
        if (std::find(list.begin(), list.end(), draft->category) == list.end())
            draft->category = list.empty() ? nullptr : list.front();
        // Refilled from scratch each time. The id travels as item data, because the handler below
        // looks the category up by id and not by its shown name.
        category->clear();
        for (const auto &definition : list) {
            category->addItem(definition->name, definition->id);
            if (definition == draft->category) category->setCurrentIndex(category->count() - 1);
        }
        // findText gives -1 for a method the list does not have. Once added it is found by the
        // next refresh, so it is not added a second time.
        const int methodIndex = method->findText(draft->method);
        if (methodIndex >= 0) {
            method->setCurrentIndex(methodIndex);
        } else {
            // A method from an older entry stays as it was typed.
            method->addItem(draft->method);
            method->setCurrentIndex(method->count() - 1);
        }
        account->setArguments(draft->type, draft->method, draft->accountId);
        date->setText(QStringLiteral("İşlem tarihi: ") + formatDate(draft->date));
        kit::setError(error, draft->error);
    };
    // Needed before the dialog opens: until now the category box is empty, the date button has no
    // text and neither type is marked.
    draft->refresh();

    // Pressing the type already chosen changes nothing in the draft, so category and account stay.
    // A real change drops both: going from expense to income and back ends on the first expense
    // category, not on the one chosen before.
    auto chooseType = [&store, draft](CashType type) {
        if (draft->type != type) {
            draft->type = type;
            draft->accountId.reset();
            const auto first = cashCategoryDefinitionsForType(store, type);
            draft->category = first.empty() ? nullptr : first.front();
        }
        draft->refresh();
    };

    auto *cancel = kit::button(QStringLiteral("Vazgeç"), "entryCancel", ButtonKind::text);
    auto *save =
        kit::button(existing ? QStringLiteral("Güncelle") : QStringLiteral("Kaydet"), "entrySave", ButtonKind::filled);
    KeyboardStableAlertOptions options;
    options.title = existing ? QStringLiteral("Kasa kaydını düzenle") : QStringLiteral("Yeni kasa kaydı");
    options.content = new CompactFormScope(content);
    options.actions = {cancel, save};
    // A window 699 wide gets a scrolling form, one of 700 does not.
    options.scrollable = context->window()->width() < 700;
    // The entry as the form was filled: a save puts on only what the form changed.
    const auto opened =
        existing ? std::make_shared<OpenedRecord<CashEntry>>(OpenedRecord<CashEntry>{*existing, {}, {}}) : nullptr;
    // Locals are captured by reference here, which holds while the coroutine waits below. The
    // handlers inside copy what they keep.
    auto wire = [&, draft](QDialog *dialog) {
        // The two coroutines started from here can outlast the dialog, so they get this guarded
        // pointer instead of the plain one.
        QPointer<QDialog> guard = dialog;
        QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
        QObject::connect(incomeButton, &QPushButton::clicked, dialog, [chooseType] { chooseType(CashType::income); });
        QObject::connect(expenseButton, &QPushButton::clicked, dialog, [chooseType] { chooseType(CashType::expense); });
        // QComboBox sends activated only for a choice by the user, so refilling the box in refresh
        // does not come back here and overwrite the draft.
        QObject::connect(category, &QComboBox::activated, dialog, [&store, draft, category](int index) {
            draft->category = cashCategoryDefinitionById(store, category->itemData(index).toString());
        });
        // The account is validated together with the method, so a choice made for the old method
        // is dropped. The refresh then passes the new method to the account field.
        QObject::connect(method, &QComboBox::activated, dialog, [draft, method](int index) {
            draft->method = method->itemText(index);
            draft->accountId.reset();
            draft->refresh();
        });
        QObject::connect(manage, &QPushButton::clicked, dialog,
                         [guard, &store, draft] { manageCategories(guard, &store, draft); });
        QObject::connect(date, &QPushButton::clicked, dialog, [guard, draft] { pickEntryDay(guard, draft); });
        QObject::connect(
            save, &QPushButton::clicked, dialog, [&store, existing, opened, draft, dialog, description, amount, save] {
                // The checks run in order and the first that fails gives the message: description,
                // then amount, then account. An amount of "0" is read as a number but stopped by
                // the test against zero. Every branch assigns the error, so one from an earlier
                // attempt does not linger.
                const TypedNumber value = readTypedNumber(amount->text());
                if (description->text().trimmed().isEmpty())
                    draft->error = QStringLiteral("Açıklama girin.");
                else if (!value.value || *value.value <= 0.0)
                    draft->error = value.refusal(QStringLiteral("Sıfırdan büyük geçerli bir tutar girin."));
                else
                    draft->error =
                        validateFinancialAccountForPayment(store, draft->type, draft->accountId, draft->method);
                // Reached without an error only if the amount was read and is above zero, which is
                // why the value can be taken out below without a further test.
                if (!draft->error) {
                    CashEntryForm form;
                    form.type = draft->type;
                    form.amount = *value.value;
                    form.description = description->text();
                    form.date = draft->date;
                    // Without a category the form keeps its own defaults for both fields.
                    if (draft->category) {
                        form.categoryId = draft->category->id;
                        form.category = draft->category->legacyCategory;
                    }
                    form.paymentMethod = draft->method;
                    form.financialAccountId = draft->accountId;
                    // A refusal from the store lands in the same field as the checks above and is
                    // shown the same way. An update also hands over the copy taken on opening, so
                    // the store can compare against it.
                    draft->error =
                        existing ? updateCashEntry(store, *existing, form, opened.get()) : addCashEntry(store, form);
                }
                // A conflict with another desk is a question for the user, not an error line, so
                // the error is cleared first. The branch reads `opened`, which is null for a new
                // entry, so it counts on addCashEntry not answering with this text.
                if (draft->error == kEditConflictText) {
                    draft->error.reset();
                    return askAboutOtherDeskAndSaveAgain(
                        dialog, opened, QStringLiteral("“%1” kasa kaydı").arg(opened->opened.description),
                        cashFieldLabel, save);
                }
                // The form stays open with everything as typed, and the refresh shows the reason.
                if (draft->error) {
                    draft->refresh();
                    return;
                }
                // Comes last, so an accepted dialog means the store has taken the entry; the code
                // after the wait relies on this.
                dialog->accept();
            });
        description->setFocus();
    };
    // Arguments of a co_await are built first (GCC 12).
    const QString dialogKey = QStringLiteral("cashEntryEditor");
    const int result = co_await kit::showAlertDialog(context, std::move(options), dialogKey, wire);
    if (result != QDialog::Accepted) co_return false;
    // Only an added entry is announced here. Its id is read from the end of cashEntries, so the
    // step counts on addCashEntry having put it there.
    if (!existing) store.notifyListeners(StoreChange::record(Collection::cashEntries, store.cashEntries.back()->id));
    // The result is true even when the owner is gone; only the message is dropped.
    if (owner)
        showSnackBar(owner,
                     existing ? QStringLiteral("Kasa kaydı güncellendi.") : QStringLiteral("Kasa kaydı eklendi."));
    co_return true;
}

// Asks first and touches the store only after a yes. The title and amount in the text are taken
// when the dialog opens.
QCoro::Task<> confirmDeleteCashEntry(QWidget *context, AppStore &store, std::shared_ptr<CashEntry> entry) {
    QPointer<QWidget> owner = context;
    auto *text = kit::paragraph(cashEntryTitle(*entry) + QLatin1Char('\n') + money(entry->amount) +
                                    QStringLiteral("\n\nBu işlem kasa ve rapor toplamlarını güncelleyecektir."),
                                14);
    text->setObjectName(QStringLiteral("deleteText"));
    text->setMinimumWidth(kit::dialogWidth(context, 380));
    auto *no = kit::button(QStringLiteral("Vazgeç"), "deleteNo", ButtonKind::text);
    auto *yes = kit::button(QStringLiteral("Sil"), "deleteYes", ButtonKind::filled);
    yes->setIcon(lineIcon(LineIcon::remove, theme::onPrimary));
    KeyboardStableAlertOptions options;
    options.title = QStringLiteral("Kasa kaydı silinsin mi?");
    options.content = text;
    options.actions = {no, yes};
    auto wire = [no, yes](QDialog *dialog) {
        QObject::connect(no, &QPushButton::clicked, dialog, &QDialog::reject);
        QObject::connect(yes, &QPushButton::clicked, dialog, &QDialog::accept);
    };
    // Arguments of a co_await are built first (GCC 12).
    const QString dialogKey = QStringLiteral("cashDeleteDialog");
    const int result = co_await kit::showAlertDialog(context, std::move(options), dialogKey, wire);
    // If the widget that asked is gone, the entry is kept, even after a yes.
    if (result != QDialog::Accepted || !owner) co_return;
    const auto refusal = deleteCashEntry(store, *entry);
    // The store can refuse the deletion; its reason is then shown in place of the success text.
    if (owner) showSnackBar(owner, refusal.value_or(QStringLiteral("Kasa kaydı silindi.")));
}
