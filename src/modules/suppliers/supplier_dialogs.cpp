/*
 * Builds the supplier dialogs: editing or quickly adding a supplier, paying one in a single sum or
 * in parts, and browsing account history and invoices. The dialog functions are coroutines that
 * put their widgets and state in locals, wire them with by-reference lambdas and suspend until the
 * dialog closes, so that state lives as long as the coroutine frame. A save handler hands typed
 * values to the store and closes only when no refusal text comes back. History and invoice lists
 * open detail, payment and editor dialogs through small wrappers that rebuild the list afterwards
 * if the dialog beneath still exists.
 */
#include "modules/suppliers/supplier_dialogs.h"

#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "core/records/business.h"
#include "core/records/finance.h"
#include "core/records/stock.h"
#include "core/rules/catalogue_texts.h"
#include "core/rules/formatters.h"
#include "core/rules/number_input.h"
#include "core/rules/text_folding.h"
#include "core/rules/ticket_rules.h"
#include "core/store/app_store_accounts.h"
#include "core/store/app_store_stock.h"
#include "core/store/dashboard_figures.h"
#include "core/store/store_face.h"
#include "kit/alert_dialogs.h"
#include "kit/dialog_barrier.h"
#include "kit/form_pieces.h"
#include "kit/keyboard_safe_dialog.h"
#include "kit/line_icons.h"
#include "kit/page_kit.h"
#include "kit/picker_list.h"
#include "kit/plain_label.h"
#include "kit/row_list.h"
#include "kit/stat_card.h"
#include "kit/theme.h"
#include "kit/theme_icons.h"
#include "shared/compact_date_picker.h"
#include "shared/edit_conflicts.h"
#include "shared/financial_account_field.h"
#include "shared/payment_methods.h"

using kit::textLabel;

namespace {

// One text for both uses: it captions the account field and is passed to the account validation,
// so the form and the check speak of the field under the same name.
const QString kAccountLabel = QStringLiteral("Ödeme hesabı");

// Room for the dialog's padding, its scroll bar and the margin it keeps from the window.
int fitWidth(QWidget *context, int wanted) {
    // The wanted width is a ceiling, and 280 is a floor that wins even over a narrow window.
    // Wanted 560 in a 1000 px window gives min(560, 850) = 560; in a 600 px window it gives 450;
    // in a 400 px window 400 - 150 = 250 is lifted to 280.
    return std::min(wanted, std::max(280, dialogWindowSize(context).width() - 150));
}

// Makes a multi-line field of fixed height. It has no parent yet; the layout that takes it in
// gives it one.
QPlainTextEdit *textArea(const char *objectName, int lines, const QString &hint = {}) {
    auto *area = new QPlainTextEdit;
    area->setObjectName(QLatin1String(objectName));
    // Without this, Tab would type a tab character into the text and the keyboard could not move
    // on to the next field.
    area->setTabChangesFocus(true);
    area->setPlaceholderText(hint);
    // The height follows the font: the given number of text lines plus a fixed 18 px. It is
    // computed once here, so a font set on the field later would not change it.
    area->setFixedHeight(lines * area->fontMetrics().lineSpacing() + 18);
    return area;
}

// The first choice becomes current as soon as the items are added. The payment forms rely on that,
// because they read currentText() straight away to set up the account field next to it.
QComboBox *methodCombo(const char *objectName) {
    auto *combo = new QComboBox;
    combo->setObjectName(QLatin1String(objectName));
    combo->addItems(kit::paymentMethodChoices());
    return combo;
}

// Amounts up to the tolerance count as paid, so a rounding remainder does not show as an open
// debt. Zero and negative remainders take the paid colour as well.
QColor remainingColour(double remaining) {
    return remaining > kSupplierMoneyTolerance ? theme::supplierOpen : theme::supplierPaid;
}

// A light framed box of lines.
kit::PaintedBox *infoBox(const char *objectName) {
    // The box comes without a layout; the caller sets one on it and fills it.
    return new kit::PaintedBox(theme::chipBackground, theme::outline, 1, objectName, 8);
}

// The value is turned into text once, when the card is made. To show a new figure the card has to
// be built again, which is what the history dialog does on each refresh.
QWidget *figureCard(const QString &title, double value, const QColor &colour, const QIcon &icon,
                    const char *objectName) {
    StatCard::Options options;
    options.compact = true;
    options.accent = colour;
    auto *card = new StatCard(title, money(value), icon, options);
    card->setObjectName(QLatin1String(objectName));
    return card;
}

// ---- Supplier form

struct SupplierFields {
    // Plain pointers to widgets that the form owns. supplierForm() sets all six; before that they
    // are null, and once the form is destroyed they dangle, so form() may be called only between
    // those two moments.
    QLineEdit *name = nullptr;
    QLineEdit *phone = nullptr;
    QLineEdit *taxOffice = nullptr;
    QLineEdit *taxNumber = nullptr;
    QPlainTextEdit *address = nullptr;
    QPlainTextEdit *notes = nullptr;

    // Collects what stands in the fields at the moment of the call. Nothing is trimmed or checked
    // here; the texts go on as typed, and the store calls answer with a refusal if they do not
    // accept them.
    SupplierForm form() const {
        return {.name = name->text(),
                .phone = phone->text(),
                .address = address->toPlainText(),
                .taxOffice = taxOffice->text(),
                .taxNumber = taxNumber->text(),
                .notes = notes->toPlainText()};
    }
};

// Lays out the form shared by the full editor and the quick dialog, filling `f` with the fields so
// that the caller can read them at save time. A null supplier leaves the fields empty. The error
// label is made by the caller, who keeps a pointer to write refusals to, but it is placed last in
// this column and so becomes part of the form.
QWidget *supplierForm(int width, const SupplierAccount *supplier, bool intro, int notesLines, SupplierFields &f,
                      QLabel *error) {
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("supplierForm"));
    content->setFixedWidth(width);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // The hint tells a new user that a supplier must exist before goods can be entered. The full
    // editor asks for it when adding a supplier; the quick dialog leaves it out.
    if (intro) {
        auto *box = infoBox("supplierIntro");
        auto *line = new QHBoxLayout(box);
        line->setContentsMargins(12, 10, 12, 10);
        line->setSpacing(10);
        line->addWidget(kit::iconLabel(lineIcon(LineIcon::info, theme::primary), 20), 0, Qt::AlignTop);
        line->addWidget(kit::paragraph(QStringLiteral("Yeni ürün girişi yapabilmek için önce toptancıyı kaydedin. "
                                                      "Ardından toptancı kartındaki Alış ekle penceresinden Yeni ürün "
                                                      "ekle düğmesini kullanabilirsiniz."),
                                       12.5, theme::onSurface),
                        1);
        column->addWidget(box);
    }
    f.name = kit::lineField("supplierName");
    f.phone = kit::lineField("supplierPhone");
    // Input hints steer which on-screen keyboard appears. They do not validate, so letters from a
    // hardware keyboard or a paste still reach the field.
    f.phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    f.taxOffice = kit::lineField("supplierTaxOffice");
    f.taxNumber = kit::lineField("supplierTaxNumber");
    f.taxNumber->setInputMethodHints(Qt::ImhDigitsOnly);
    f.address = textArea("supplierAddress", 2);
    f.notes = textArea("supplierNotes", notesLines);
    // Filling happens before any signal of the fields is connected, so it sets off no handler.
    if (supplier) {
        f.name->setText(supplier->name);
        f.phone->setText(supplier->phone);
        f.taxOffice->setText(supplier->taxOffice);
        f.taxNumber->setText(supplier->taxNumber);
        f.address->setPlainText(supplier->address);
        f.notes->setPlainText(supplier->notes);
    }
    column->addWidget(kit::labelled(QStringLiteral("Firma / toptancı adı *"), f.name));
    column->addWidget(kit::labelled(QStringLiteral("Telefon"), f.phone));
    column->addWidget(kit::labelled(QStringLiteral("Vergi dairesi"), f.taxOffice));
    column->addWidget(kit::labelled(QStringLiteral("Vergi No / T.C. Kimlik No"), f.taxNumber));
    column->addWidget(kit::labelled(QStringLiteral("Adres"), f.address));
    column->addWidget(kit::labelled(QStringLiteral("Notlar"), f.notes));
    column->addSpacing(2);
    column->addWidget(error);
    return content;
}

// ---- Payment parts

struct PartEditorOptions {
    // What the caller decides about one part: the wording, the upper limit and whether that limit
    // is offered as the starting amount. An infinite maxAmount means no limit, and then proposeMax
    // has no effect, as there is no figure to offer.
    QString title;
    QString saveText;
    double maxAmount = std::numeric_limits<double>::infinity();
    bool proposeMax = false;
};

// Asks for one part of a payment: amount, method and account. The answer is set only when every
// check in the save handler passes, so cancelling or closing the dialog in another way returns an
// empty optional. Nothing is booked here; the part is handed back to whoever asked.
QCoro::Task<std::optional<SupplierPaymentPart>> showPaymentPartEditor(QWidget *context, AppStore &store,
                                                                      PartEditorOptions options) {
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("paymentPartForm"));
    content->setFixedWidth(fitWidth(context, 460));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *amount = kit::lineField("partAmount", {}, QStringLiteral("TL"));
    amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // Only a finite, positive limit can be proposed. With a total of 1000 and 600 already split
    // off, the caller passes 400 and the field starts with that remainder.
    if (options.proposeMax && std::isfinite(options.maxAmount) && options.maxAmount > 0)
        amount->setText(amountFieldText(options.maxAmount));
    auto *method = methodCombo("partMethod");
    // Holds the account chosen in the field, kept up to date by the callback below. Empty means
    // none was chosen; whether that is acceptable for the chosen method is decided by the
    // validation at save time.
    std::optional<QString> accountId;
    auto *account = new FinancialAccountField(
        store, CashType::expense, method->currentText(), std::nullopt,
        [&accountId](std::optional<QString> id) { accountId = std::move(id); }, kAccountLabel);
    account->setObjectName(QStringLiteral("partAccount"));
    auto *error = kit::errorLine("partError");
    column->addWidget(kit::labelled(QStringLiteral("Tutar"), amount));
    column->addWidget(kit::labelled(QStringLiteral("Ödeme yöntemi"), method));
    column->addWidget(account);
    column->addWidget(error);

    std::optional<SupplierPaymentPart> answer;
    auto *cancel = kit::button(QStringLiteral("Vazgeç"), "partCancel", ButtonKind::text, kit::EnterPress::dialogRule);
    auto *save = kit::button(options.saveText, "partSave", ButtonKind::filled, kit::EnterPress::dialogRule);
    KeyboardStableAlertOptions alert;
    alert.title = options.title;
    alert.content = new CompactFormScope(content);
    alert.actions = {cancel, save};
    // Connects the buttons once the dialog exists. The lambdas refer to locals of this coroutine,
    // which stay alive while it waits for the dialog; the dialog is their context object, so the
    // connections end with it.
    auto wire = [&](QDialog *dialog) {
        QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
        // An account picked for one method need not suit another, so a change of method drops it.
        // The reset stands before setArguments(), so it cannot wipe a choice that the field's
        // callback reports during that call. `activated` reacts to the user's choice, not to
        // changes made in code.
        QObject::connect(method, &QComboBox::activated, dialog, [&] {
            accountId.reset();
            account->setArguments(CashType::expense, method->currentText(), std::nullopt);
            kit::setError(error, QString());
        });
        QObject::connect(save, &QPushButton::clicked, dialog, [&, dialog] {
            const TypedNumber typed = readTypedNumber(amount->text());
            const double value = typed.value.value_or(0.0);
            // Text that cannot be read became 0.0 above and is refused here together with zero and
            // negative amounts. Written as a negated comparison, the test also catches NaN, for
            // which `value <= 0` would be false.
            if (!(value > 0)) {
                kit::setError(error, typed.refusal(QStringLiteral("Sıfırdan büyük geçerli bir tutar girin.")));
                return;
            }
            // The tolerance lets an amount through that exceeds the limit by no more than a
            // rounding difference, such as a remainder shown rounded and typed back in. Without a
            // finite limit the check is skipped.
            if (std::isfinite(options.maxAmount) && value > options.maxAmount + kSupplierMoneyTolerance) {
                kit::setError(error, QStringLiteral("Ödeme kalan tutarı aşamaz (") + money(options.maxAmount) +
                                         QStringLiteral(")."));
                return;
            }
            // The account is checked against the store as it is now, not as it was when the dialog
            // opened, and together with the method, since the two have to fit each other. A
            // returned text is the refusal to show; none means the pair is accepted.
            if (auto refusal = validateFinancialAccountForPayment(faceOf(store), CashType::expense, accountId,
                                                                  method->currentText(), kAccountLabel)) {
                kit::setError(error, *refusal);
                return;
            }
            // Set before accept(), because closing the dialog lets the waiting coroutine continue
            // and return this value.
            answer = SupplierPaymentPart{value, accountId, method->currentText()};
            dialog->accept();
        });
        amount->setFocus();
    };
    const QString dialogName = QStringLiteral("paymentPartDialog");
    co_await kit::showAlertDialog(context, std::move(alert), dialogName, wire);
    co_return answer;
}

// Opens the part editor from a dialog; the part reaches `apply` only while that dialog is open.
QCoro::Task<> addPaymentPart(QPointer<QDialog> open, AppStore &store, PartEditorOptions options,
                             std::function<void(const SupplierPaymentPart &)> apply) {
    // The click handler that starts this does not wait for it, so the options and the callback are
    // taken by value and kept in this coroutine's frame. The guard on `open` matters because
    // `apply` refers to locals of the outer dialog's coroutine, which may be gone when the editor
    // closes.
    const std::optional<SupplierPaymentPart> part = co_await showPaymentPartEditor(open.data(), store, options);
    if (part && open) apply(*part);
}

}  // namespace

// Makes the delete button of a list row. The removal runs after the click has been fully handled:
// `remove` typically rebuilds the list, which deletes the row and this very button, and deleting a
// button from within its own clicked signal would leave Qt working on a destroyed object.
QToolButton *queuedRemoveButton(const char *objectName, const QString &toolTip, std::function<void()> remove) {
    auto *remover = new QToolButton;
    remover->setObjectName(QLatin1String(objectName));
    remover->setIcon(lineIcon(LineIcon::remove, theme::error));
    remover->setAutoRaise(true);
    remover->setToolTip(toolTip);
    // Queued on the list that holds the row, so that a closed dialog drops it.
    QObject::connect(remover, &QToolButton::clicked, remover, [remover, remove = std::move(remove)] {
        // The parents are looked up at click time, because the button has none when it is made; it
        // gets them when it is added to a row and the row to a list. A button outside such a
        // nesting falls back to itself as the receiver.
        QWidget *row = remover->parentWidget();
        QObject *list = row && row->parentWidget() ? static_cast<QObject *>(row->parentWidget()) : remover;
        QMetaObject::invokeMethod(list, remove, Qt::QueuedConnection);
    });
    return remover;
}

// ---- Supplier editor

namespace {

// The editor's own names of a supplier's fields.
QString supplierFieldLabel(const QString &key) {
    // Built on the first call and shared afterwards. The keys are the field names as code writes
    // them, the values the captions used in the form, so a field added to the form needs an entry
    // here too; an unknown key gives an empty string.
    static const QHash<QString, QString> labels = {
        {QStringLiteral("name"), QStringLiteral("Firma / toptancı adı")},
        {QStringLiteral("phone"), QStringLiteral("Telefon")},
        {QStringLiteral("taxOffice"), QStringLiteral("Vergi dairesi")},
        {QStringLiteral("taxNumber"), QStringLiteral("Vergi No / T.C. Kimlik No")},
        {QStringLiteral("address"), QStringLiteral("Adres")},
        {QStringLiteral("notes"), QStringLiteral("Notlar")},
    };
    return labels.value(key);
}

}  // namespace

// Adds a supplier when none is given, otherwise edits the given one. The choice affects the title,
// the intro box, the starting texts and which store call the save button makes. There is no return
// value; callers that show suppliers have to read the store again.
QCoro::Task<> showSupplierEditor(QWidget *context, AppStore &store, std::shared_ptr<SupplierAccount> supplier) {
    SupplierFields fields;
    auto *error = kit::errorLine("supplierError");
    QWidget *content = supplierForm(fitWidth(context, 560), supplier.get(), !supplier, 3, fields, error);
    auto *cancel =
        kit::button(QStringLiteral("Vazgeç"), "supplierCancel", ButtonKind::text, kit::EnterPress::dialogRule);
    auto *save = kit::button(QStringLiteral("Kaydet"), "supplierSave", ButtonKind::filled, kit::EnterPress::dialogRule);
    KeyboardStableAlertOptions options;
    options.title = supplier ? QStringLiteral("Toptancıyı düzenle") : QStringLiteral("Yeni toptancı");
    options.content = new CompactFormScope(content);
    options.actions = {cancel, save};
    options.scrollable = true;
    // The supplier as the form was filled: a save puts on only what the form changed.
    const auto opened =
        supplier ? std::make_shared<OpenedRecord<SupplierAccount>>(OpenedRecord<SupplierAccount>{*supplier, {}, {}})
                 : nullptr;
    // The connections use `fields`, `error`, `opened` and `save` by reference; all are locals of
    // this coroutine and outlive the dialog, because the wait below ends only after it closes.
    auto wire = [&](QDialog *dialog) {
        kit::fitFormDialog(dialog, content);
        QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
        QObject::connect(save, &QPushButton::clicked, dialog, [&, dialog] {
            // The form is read again on each press, so a corrected text is picked up after a
            // refusal. When editing, the copy taken at opening goes along, which lets the store
            // tell the user's changes from values that were changed elsewhere in the meantime.
            const SupplierForm form = fields.form();
            const auto refusal =
                supplier ? updateSupplier(store, *supplier, form, opened.get()) : addSupplier(store, form);
            // A conflict with another desk's edit is recognised by its fixed text and leads to a
            // question instead of an error line. This test has to come before the general one
            // below, which would otherwise show the conflict like any other refusal and leave the
            // user without a way to settle it.
            if (refusal == kEditConflictText)
                return askAboutOtherDeskAndSaveAgain(dialog, opened,
                                                     QStringLiteral("“%1” toptancısı").arg(opened->opened.name),
                                                     supplierFieldLabel, save);
            // The dialog stays open with everything typed still in place, so the user can correct
            // the field named by the refusal and press save again.
            if (refusal) {
                kit::setError(error, *refusal);
                return;
            }
            dialog->accept();
        });
        fields.name->setFocus();
    };
    const QString dialogName = QStringLiteral("supplierDialog");
    co_await kit::showAlertDialog(context, std::move(options), dialogName, wire);
}

// A shorter form for adding a supplier in the middle of other work. It returns the new supplier so
// that the caller can select it at once, or null when the user backs out.
QCoro::Task<std::shared_ptr<SupplierAccount>> showQuickSupplierDialog(QWidget *context, AppStore &store) {
    SupplierFields fields;
    auto *error = kit::errorLine("supplierError");
    QWidget *content = supplierForm(fitWidth(context, 520), nullptr, false, 2, fields, error);
    auto *cancel =
        kit::button(QStringLiteral("Vazgeç"), "supplierCancel", ButtonKind::text, kit::EnterPress::dialogRule);
    auto *save = kit::button(QStringLiteral("Kaydet ve seç"), "supplierSave", ButtonKind::filled,
                             kit::EnterPress::dialogRule, lineIcon(LineIcon::checkCircle, theme::onPrimary));
    std::shared_ptr<SupplierAccount> created;
    KeyboardStableAlertOptions options;
    options.title = QStringLiteral("Yeni toptancı");
    options.content = new CompactFormScope(content);
    options.actions = {cancel, save};
    options.scrollable = true;
    auto wire = [&](QDialog *dialog) {
        kit::fitFormDialog(dialog, content);
        QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
        QObject::connect(save, &QPushButton::clicked, dialog, [&, dialog] {
            // The refusal path leaves `created` null and the dialog open. Only a successful add
            // goes on to fetch the record.
            if (auto refusal = addSupplier(store, fields.form(), false)) {
                kit::setError(error, *refusal);
                return;
            }
            // addSupplier() reports only a refusal, not the new record, so the record is taken
            // from the end of the store's list. This relies on new suppliers being appended there;
            // if the store ever inserted them in sorted order, another supplier would be returned.
            created = faceOf(store).suppliers.back();
            dialog->accept();
        });
        fields.name->setFocus();
    };
    const QString dialogName = QStringLiteral("quickSupplierDialog");
    co_await kit::showAlertDialog(context, std::move(options), dialogName, wire);
    co_return created;
}

// ---- Split

QCoro::Task<std::optional<std::vector<SupplierPaymentPart>>> showPaymentSplitDialog(
    QWidget *context, AppStore &store, std::vector<SupplierPaymentPart> parts, PaymentSplitOptions options) {
    // Two uses share this dialog. With a purchase total the parts pay for a new purchase: the
    // total is shown, the remainder is proposed for each part and an empty list may be applied.
    // Without one they make up a payment to the supplier: the limit may be infinite and at least
    // one part is needed. `parts` is this dialog's own copy, so the caller's list stays untouched
    // unless the answer is used.
    const bool purchase = options.purchaseTotal.has_value();
    const double limit = purchase ? *options.purchaseTotal : options.limit;
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("splitContent"));
    const QSize window = dialogWindowSize(context);
    content->setFixedWidth(fitWidth(context, 620));
    // The height follows the window between two bounds. A window 800 high would give 720 and is
    // cut to 500; one 350 high would give 270 and is lifted to 320. The list of parts takes the
    // space left and scrolls.
    content->setFixedHeight(std::clamp(window.height() - 80, 320, 500));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(18, 14, 18, 14);
    column->setSpacing(10);
    auto *head = new QHBoxLayout;
    auto *title = new kit::PlainLabel(QStringLiteral("Bölünmüş ödeme"));
    title->setObjectName(QStringLiteral("splitTitle"));
    theme::applyTextStyle(title, theme::TextStyle::titleLarge);
    head->addWidget(title, 1);
    auto *close = kit::iconButton(LineIcon::remove, theme::mutedText, QStringLiteral("Kapat"), "splitClose");
    close->setIcon(appIcon(AppIcon::close, theme::mutedText));
    head->addWidget(close);
    column->addLayout(head);
    column->addWidget(kit::divider());
    auto *summary = new QHBoxLayout;
    summary->setSpacing(8);
    // Adds one captioned figure to the summary line and returns its value label, still empty.
    // redraw() writes to these labels later, so the boxes themselves are made only once.
    auto figure = [summary](const QString &title, const char *name) {
        auto *box = infoBox(name);
        auto *lines = new QVBoxLayout(box);
        lines->setContentsMargins(12, 8, 12, 8);
        lines->setSpacing(2);
        lines->addWidget(textLabel(title, 12, QFont::Medium, theme::mutedText));
        auto *value = textLabel(QString(), 15, QFont::Bold, theme::onSurface);
        value->setObjectName(QLatin1String(name) + QStringLiteral("Value"));
        lines->addWidget(value);
        summary->addWidget(box, 1);
        return value;
    };
    if (purchase) figure(QStringLiteral("Genel toplam"), "splitTotal")->setText(money(limit));
    QLabel *queuedLabel = figure(QStringLiteral("Bu işlemde"), "splitQueued");
    // Without a finite limit there is no remainder to show, so the box is left out and the pointer
    // stays null; redraw() checks for that.
    QLabel *remainingLabel = std::isfinite(limit) ? figure(QStringLiteral("Kalan"), "splitRemaining") : nullptr;
    column->addLayout(summary);
    column->addWidget(kit::divider());
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("splitParts"));
    auto *listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(6);
    // The stretch keeps the rows at the top of a tall list. It stays the last item for good:
    // redraw() clears everything before it and inserts new rows ahead of it.
    listLayout->addStretch(1);
    auto *listScroll = kit::plainScroll("splitPartsScroll");
    listScroll->setWidget(list);
    column->addWidget(listScroll, 1);
    auto *error = kit::errorLine("splitError");
    column->addWidget(error);

    std::optional<std::vector<SupplierPaymentPart>> answer;
    auto *add = kit::button(QStringLiteral("Ödeme ekle"), "splitAdd", ButtonKind::outlined, kit::EnterPress::dialogRule,
                            lineIcon(LineIcon::add, theme::primary));
    auto *cancel = kit::button(QStringLiteral("Vazgeç"), "splitCancel", ButtonKind::text, kit::EnterPress::dialogRule);
    auto *apply = kit::button(QStringLiteral("Uygula"), "splitApply", ButtonKind::filled, kit::EnterPress::dialogRule);
    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addWidget(add);
    actions->addStretch(1);
    actions->addWidget(cancel);
    actions->addWidget(apply);
    column->addLayout(actions);
    // The sum is worked out from the parts on each call rather than kept in a variable, so it
    // cannot drift from the list when parts are added or removed.
    auto queued = [&parts] {
        double sum = 0;
        for (const auto &part : parts) sum += part.amount;
        return sum;
    };
    // Never below zero, even if the parts exceed the limit. With a limit of 1000, parts of 600 and
    // 250 leave 150; parts of 1100 leave 0. With an infinite limit the result is infinite too, so
    // callers test the limit before showing or using it.
    auto remaining = [&] { return std::max(0.0, limit - queued()); };
    // Rebuilds the rows, figures and button states from `parts`; whatever changes the list has to
    // call it. It is a std::function because the remove buttons made inside it call it again,
    // which a lambda stored in an auto variable cannot do by its own name.
    std::function<void()> redraw = [&] {
        // Stops at one item, the trailing stretch. takeAt() only detaches the layout item, so the
        // row widget and the item both have to be deleted, the widget first because it is reached
        // through the item.
        while (listLayout->count() > 1) {
            QLayoutItem *item = listLayout->takeAt(0);
            delete item->widget();
            delete item;
        }
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const SupplierPaymentPart &part = parts[i];
            auto *row = new kit::PaintedBox(theme::surface, theme::divider, 1, "splitPart", 8);
            auto *line = new QHBoxLayout(row);
            line->setContentsMargins(12, 6, 6, 6);
            line->setSpacing(10);
            auto *texts = new QVBoxLayout;
            texts->setSpacing(1);
            texts->addWidget(textLabel(part.paymentMethod, 13, QFont::Bold, theme::onSurface));
            if (purchase)
                texts->addWidget(textLabel(part.financialAccountId ? QStringLiteral("Finans hesabı seçildi")
                                                                   : QStringLiteral("Hesap: otomatik / gerekli değil"),
                                           11.5, QFont::Normal, theme::mutedText));
            line->addLayout(texts, 1);
            line->addWidget(textLabel(money(part.amount), 13.5, QFont::Bold, theme::onSurface));
            // The index is captured by value and is right for this drawing only. That holds
            // because each removal redraws, which replaces every row and gives its button a fresh
            // index. With parts A, B, C, removing index 1 leaves A, C and C's new button carries
            // 1.
            auto *remove = queuedRemoveButton("splitRemove", QStringLiteral("Sil"), [&, i] {
                parts.erase(parts.begin() + long(i));
                redraw();
            });
            line->addWidget(remove);
            listLayout->insertWidget(int(i), row);
        }
        queuedLabel->setText(money(queued()));
        if (remainingLabel) remainingLabel->setText(money(remaining()));
        // Once the remainder is within the tolerance there is nothing left to split, so no further
        // part can be added until one is removed. Without a finite limit adding stays possible.
        add->setEnabled(!std::isfinite(limit) || remaining() > kSupplierMoneyTolerance);
        // For a supplier payment an empty split has no meaning, so it cannot be applied. For a
        // purchase the button stays enabled, which lets the user clear an earlier split by
        // removing all parts and applying.
        if (!purchase) apply->setEnabled(!parts.empty());
    };
    // The first drawing shows the parts the caller passed in, so an earlier split can be taken up
    // again and changed.
    redraw();

    // Held in a QPointer because the dialog may be destroyed from outside, for instance with its
    // owner, while this coroutine waits. The pointer then turns null instead of dangling.
    QPointer<KeyboardSafeDialog> dialog =
        new KeyboardSafeDialog(content, 620, std::nullopt, Qt::AlignCenter, context->window());
    dialog->setObjectName(QStringLiteral("paymentSplitDialog"));
    dialog->setWindowTitle(QStringLiteral("Bölünmüş ödeme"));
    QObject::connect(close, &QToolButton::clicked, dialog, &QDialog::reject);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // The limit of a new part is worked out at the moment of the click. With a purchase total of
    // 1000 and one part of 600, the editor gets 400 as its maximum and, for a purchase, as its
    // proposed amount. An infinite limit is passed on as it is.
    QObject::connect(add, &QPushButton::clicked, dialog, [&, open = QPointer<QDialog>(dialog.data())] {
        PartEditorOptions editor{
            .title = purchase ? QStringLiteral("Ödeme ekle") : QStringLiteral("Ödeme parçası ekle"),
            .saveText = purchase ? QStringLiteral("Kaydet") : QStringLiteral("Ekle"),
            .maxAmount = std::isfinite(limit) ? remaining() : limit,
            .proposeMax = purchase};
        // Started without waiting, so the click handler returns while the editor is open. The new
        // part is added when the editor closes, and an earlier error is cleared because it may no
        // longer apply to the changed list.
        addPaymentPart(open, store, editor, [&](const SupplierPaymentPart &part) {
            parts.push_back(part);
            kit::setError(error, QString());
            redraw();
        });
    });
    QObject::connect(apply, &QPushButton::clicked, dialog, [&, open = QPointer<QDialog>(dialog.data())] {
        // Each added part was limited on its own, but the parts passed in at opening were not
        // compared with the total. If 800 was split before and the purchase total has since
        // dropped to 700, this is where it is refused. Removing a part and pressing again is the
        // way on.
        if (purchase && queued() > limit + kSupplierMoneyTolerance) {
            kit::setError(error, QStringLiteral("Ödeme toplamı alış genel toplamını aşamaz."));
            return;
        }
        // A copy of the working list becomes the answer. Any other way out leaves the answer
        // empty, which callers read as no change, different from an applied empty list, which
        // means no split.
        answer = parts;
        if (open) open->accept();
    });
    dismissOnOutsideTap(dialog);
    closeWithOwner(dialog, context);
    co_await showDialogAndWait(dialog.data());
    // By now the dialog may already have been deleted with its owner. If it still exists, deletion
    // is left to the event loop, since code further up the call stack may still be working on it.
    if (dialog) dialog->deleteLater();
    // The answer is held back until the closing has settled, so the caller does not act on it
    // while the dialog is still on its way out.
    co_await waitForDialogRouteToSettle();
    co_return answer;
}

namespace {

// Runs the split dialog for another dialog and hands on the result only if the user applied one
// and that other dialog still exists. Cancelling skips `apply`, so the earlier split stays as it
// was.
QCoro::Task<> splitInto(QPointer<QDialog> open, AppStore &store, std::vector<SupplierPaymentPart> parts,
                        PaymentSplitOptions options, std::function<void(std::vector<SupplierPaymentPart>)> apply) {
    std::optional<std::vector<SupplierPaymentPart>> answer =
        co_await showPaymentSplitDialog(open.data(), store, std::move(parts), options);
    if (answer && open) apply(std::move(*answer));
}

}  // namespace

// ---- Payment

QCoro::Task<> showSupplierPaymentDialog(QWidget *context, AppStore &store, std::shared_ptr<SupplierAccount> supplier,
                                        std::optional<SupplierHistoryRow> invoice) {
    // With an invoice the payment is tied to it and the form starts with what is still owed on it;
    // without one it goes against the supplier's account as a whole. `invoice` is a copy made by
    // the caller, so its remaining amount is the one known at opening and is not read again while
    // the dialog is open.
    const int width = fitWidth(context, 760);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("supplierPaymentForm"));
    content->setFixedWidth(width);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    // Starts at the current time and is replaced by the picker's choice. The button text is the
    // sole display of it, so showDate() has to follow each change.
    LocalDateTime date = LocalDateTime::now();
    auto *dateButton = kit::button(QString(), "paymentDate", ButtonKind::outlined, kit::EnterPress::dialogRule,
                                   pickerGlyph(PickerGlyph::calendar, theme::primary));
    auto showDate = [dateButton, &date] { dateButton->setText(QStringLiteral("Tarih · ") + formatDate(date)); };
    showDate();
    column->addWidget(dateButton, 0, Qt::AlignLeft);
    column->addWidget(textLabel(
        QStringLiteral("Mevcut bakiye: ") + supplierBalanceLabel(supplierBalance(faceOf(store), supplier->id)), 13.5,
        QFont::Bold, theme::onSurface, "paymentBalance"));
    // An invoice settled to within the tolerance counts as closed here. It is still named in the
    // title and on the payment, but its remainder is neither proposed nor used as the limit for
    // split parts.
    const bool invoiceOpen = invoice && invoice->remainingTotal() > kSupplierMoneyTolerance;
    if (invoice)
        column->addWidget(textLabel(QStringLiteral("Fatura kalan: ") + money(invoice->remainingTotal()), 13.5,
                                    QFont::Bold, theme::supplierOpen, "paymentInvoiceRemaining"));

    auto *amount = kit::lineField("paymentAmount", {}, QStringLiteral("TL"));
    amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    if (invoiceOpen) amount->setText(amountFieldText(invoice->remainingTotal()));
    auto *method = methodCombo("paymentMethod");
    auto *split = kit::button(QStringLiteral("Bölünmüş ödeme"), "paymentSplit", ButtonKind::outlined,
                              kit::EnterPress::dialogRule, lineIcon(LineIcon::swap, theme::primary));
    split->setFixedHeight(48);
    auto *amountBox = kit::labelled(QStringLiteral("Ödeme tutarı *"), amount);
    // The caption is found by type, as the labelled box does not return it. It is changed later
    // when the form switches to a split; the pointer may be null if the box holds no label, which
    // showParts() allows for.
    auto *amountCaption = amountBox->findChild<QLabel *>();
    auto *methodBox = kit::labelled(QStringLiteral("Ödeme yöntemi"), method);
    // One line needs 680 px. As fitWidth() keeps 150 px free, that means a window at least 830 px
    // wide; below that the fields stand under each other.
    if (width >= 680) {
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        row->addWidget(amountBox, 1, Qt::AlignBottom);
        row->addWidget(methodBox, 1, Qt::AlignBottom);
        row->addWidget(split, 0, Qt::AlignBottom);
        column->addLayout(row);
    } else {
        column->addWidget(amountBox);
        column->addWidget(methodBox);
        column->addWidget(split, 0, Qt::AlignLeft);
    }
    // The account for a payment in one sum. Once the payment is split each part carries its own
    // account, and this one is left aside.
    std::optional<QString> accountId;
    auto *account = new FinancialAccountField(
        store, CashType::expense, method->currentText(), std::nullopt,
        [&accountId](std::optional<QString> id) { accountId = std::move(id); }, kAccountLabel);
    account->setObjectName(QStringLiteral("paymentAccount"));
    column->addWidget(account);
    auto *description = textArea("paymentDescription", 2);
    description->setPlainText(QStringLiteral("Toptancı ödemesi"));
    column->addWidget(kit::labelled(QStringLiteral("Açıklama"), description));
    auto *error = kit::errorLine("paymentError");
    column->addWidget(error);

    // This list decides the mode of the whole form: empty means one payment read from the fields,
    // anything in it means a split whose parts are booked one by one.
    std::vector<SupplierPaymentPart> parts;
    auto splitTotal = [&parts] {
        double sum = 0;
        for (const auto &part : parts) sum += part.amount;
        return sum;
    };
    // Brings the fields in line with the mode. In a split the amount becomes read-only and stands
    // for the sum, while method and account belong to the parts. It does not write the sum itself,
    // so callers set the amount text first when the parts have changed.
    auto showParts = [&] {
        const bool splitting = !parts.empty();
        amount->setReadOnly(splitting);
        method->setEnabled(!splitting);
        account->setVisible(!splitting);
        if (amountCaption)
            amountCaption->setText(splitting ? QStringLiteral("Bölünmüş ödeme toplamı")
                                             : QStringLiteral("Ödeme tutarı *"));
        split->setText(splitting ? QStringLiteral("Bölünmüş (%1)").arg(parts.size())
                                 : QStringLiteral("Bölünmüş ödeme"));
    };
    // The batch and the number link the payment to the invoice it settles. Both are taken at
    // opening and go unchanged onto every payment booked from this dialog; without an invoice they
    // stay empty and the payment stands on its own.
    const std::optional<QString> batch = invoice ? invoice->purchaseBatchId() : std::nullopt;
    const QString number = invoice ? invoice->invoiceNumber : QString();

    auto *cancel =
        kit::button(QStringLiteral("Vazgeç"), "paymentCancel", ButtonKind::text, kit::EnterPress::dialogRule);
    auto *save =
        kit::button(QStringLiteral("Ödemeyi kaydet"), "paymentSave", ButtonKind::filled, kit::EnterPress::dialogRule);
    KeyboardStableAlertOptions options;
    options.title = supplier->name + (invoice ? QStringLiteral(" · fatura öde") : QStringLiteral(" · ödeme yap"));
    options.content = new CompactFormScope(content);
    options.actions = {cancel, save};
    options.scrollable = true;
    auto wire = [&](QDialog *dialog) {
        kit::fitFormDialog(dialog, content);
        QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
        // The picker works on its own while this dialog stays open. The callback changes the local
        // date, which the save handler reads when pressed, so the last choice counts.
        QObject::connect(dateButton, &QPushButton::clicked, dialog, [&, dialog] {
            kit::pickDialogDate(dialog, date, [&](const LocalDateTime &chosen) {
                date = chosen;
                showDate();
            });
        });
        // As in the part editor, the account is dropped with the method it was chosen for, and the
        // field is set up anew for the other method.
        QObject::connect(method, &QComboBox::activated, dialog, [&] {
            accountId.reset();
            account->setArguments(CashType::expense, method->currentText(), std::nullopt);
        });
        QObject::connect(split, &QPushButton::clicked, dialog, [&, dialog] {
            // Only split parts are limited: by what remains of the invoice, else by the debt.
            double limit = std::numeric_limits<double>::infinity();
            // The balance is read when the button is pressed. An invoice with 1200 open limits the
            // parts to 1200 even if 5000 is owed in all; without an open invoice the limit is
            // 5000. If nothing is owed, the limit stays infinite, so an advance can be split
            // freely.
            const double balance = supplierBalance(faceOf(store), supplier->id);
            if (invoiceOpen)
                limit = invoice->remainingTotal();
            else if (balance > kSupplierMoneyTolerance)
                limit = balance;
            // The current parts are passed as a copy, so the dialog opens with the earlier split
            // and cancelling it changes nothing here.
            splitInto(dialog, store, parts, {.purchaseTotal = std::nullopt, .limit = limit},
                      [&](std::vector<SupplierPaymentPart> chosen) {
                          parts = std::move(chosen);
                          // The total has to be written before showParts() runs, because that only
                          // switches the fields over and leaves the amount text alone.
                          amount->setText(parts.empty() ? QString() : amountFieldText(splitTotal()));
                          kit::setError(error, QString());
                          showParts();
                      });
        });
        QObject::connect(save, &QPushButton::clicked, dialog, [&, dialog] {
            // Date, description, number and batch are the same for the whole payment and are set
            // once. Amount, method and account are filled in below, either from the fields or anew
            // for each part.
            SupplierPayment payment{.date = date,
                                    .description = description->toPlainText(),
                                    .invoiceNumber = number,
                                    .purchaseBatchId = batch};
            if (parts.empty()) {
                const TypedNumber value = readTypedNumber(amount->text());
                // Here the text only has to be readable as a number. Whether the amount and
                // account are acceptable is for addSupplierPayment() to answer, and its refusal
                // goes to the same error line.
                if (!value.value) {
                    kit::setError(error, value.refusal(QStringLiteral("Geçerli bir ödeme tutarı girin.")));
                    return;
                }
                payment.amount = *value.value;
                payment.paymentMethod = method->currentText();
                payment.financialAccountId = accountId;
                if (auto refusal = addSupplierPayment(store, *supplier, payment)) {
                    kit::setError(error, *refusal);
                    return;
                }
                dialog->accept();
                return;
            }
            // A split has to add up to more than nothing before any of it is booked. The negated
            // comparison would also catch a sum that is not a number.
            if (!(splitTotal() > 0)) {
                kit::setError(error, QStringLiteral("En az bir ödeme parçası ekleyin."));
                return;
            }
            // All accounts are checked before the first part is booked. Otherwise an unusable
            // account in the third part would come to light only after the first two had been
            // booked. The accounts may have changed since the parts were entered, so the earlier
            // check in the part editor is not enough.
            for (const auto &part : parts)
                if (auto refusal = validateFinancialAccountForPayment(
                        faceOf(store), CashType::expense, part.financialAccountId, part.paymentMethod, kAccountLabel)) {
                    kit::setError(error, *refusal);
                    return;
                }
            // Each part is a payment of its own; one the store refuses stops the rest, those before it stay.
            while (!parts.empty()) {
                const SupplierPaymentPart part = parts.front();
                payment.amount = part.amount;
                payment.paymentMethod = part.paymentMethod;
                payment.financialAccountId = part.financialAccountId;
                if (auto refusal = addSupplierPayment(store, *supplier, payment)) {
                    kit::setError(error, *refusal);
                    // Shows what is still to be booked, in the same order as elsewhere: first the
                    // new sum, then the fields and the part count on the split button.
                    amount->setText(amountFieldText(splitTotal()));
                    showParts();
                    return;
                }
                parts.erase(parts.begin());
            }
            dialog->accept();
        });
        amount->setFocus();
    };
    const QString dialogName = QStringLiteral("supplierPaymentDialog");
    co_await kit::showAlertDialog(context, std::move(options), dialogName, wire);
}

// ---- History

namespace {

// Decides whether the history and detail dialogs offer a pay button: the user needs the right to
// manage suppliers, and the supplier must be active. The invoice list asks the invoice itself
// instead.
bool mayPay(const StoreFace &store, const SupplierAccount &supplier) {
    return store.hasPermission(UserPermission::suppliersManage) && supplier.isActive;
}

// Compares whole days, so both ends are included: an end date of 5 May still admits an entry made
// that day at 23:50. A missing bound leaves that side open. A start after the end admits nothing,
// which shows as an empty list rather than an error.
bool withinDays(const LocalDateTime &date, const std::optional<LocalDateTime> &start,
                const std::optional<LocalDateTime> &end) {
    if (start && date.dateOnly() < start->dateOnly()) return false;
    if (end && date.dateOnly() > end->dateOnly()) return false;
    return true;
}

// A date filter button: the date or its caption, and the picker behind it.
QPushButton *dateFilterButton(const char *objectName, PickerGlyph glyph) {
    // The text is empty at first; the dialog's refresh writes the chosen date or the caption, so
    // the button depends on refresh running before it is seen.
    auto *b = kit::button(QString(), objectName, ButtonKind::outlined, kit::EnterPress::dialogRule,
                          pickerGlyph(glyph, theme::primary));
    b->setMinimumHeight(38);
    return b;
}

QCoro::Task<> pickFilterDate(QPointer<QDialog> open, std::optional<LocalDateTime> current,
                             std::function<void(const LocalDateTime &)> apply) {
    // The picker opens on the date already set, or on today if there is none. The value is copied
    // into this coroutine, as the dialog's own filter may change later.
    const LocalDateTime initial = current.value_or(LocalDateTime::now());
    co_await kit::pickDialogDate(open, initial, std::move(apply));
}

// Opens the detail over another dialog and runs `after` once it closes. The detail does not say
// whether something was paid in it, so the list beneath is refreshed each time. The guard keeps
// `after` from touching the locals of a dialog that has gone meanwhile.
QCoro::Task<> openDetail(QPointer<QDialog> open, AppStore &store, std::shared_ptr<SupplierAccount> supplier,
                         SupplierHistoryRow row, std::function<void()> after) {
    co_await showSupplierHistoryDetail(open.data(), store, std::move(supplier), std::move(row));
    if (open) after();
}

// The same pattern for the payment dialog. Supplier and invoice are taken by value, since the row
// they came from may be replaced when the list is rebuilt.
QCoro::Task<> openPayment(QPointer<QDialog> open, AppStore &store, std::shared_ptr<SupplierAccount> supplier,
                          std::optional<SupplierHistoryRow> invoice, std::function<void()> after) {
    co_await showSupplierPaymentDialog(open.data(), store, std::move(supplier), std::move(invoice));
    if (open) after();
}

// Turns one history entry into a list row. An entry with purchases is shown as a purchase, even if
// it holds payments too; the rest are payments on their own. In the wide form the order and shares
// of the cells (2, 3, 2, 2, 2) have to match the titles the history dialog gives to
// historyHeader().
kit::ListRow historyListRow(const SupplierHistoryRow &row, bool wide) {
    const bool purchase = !row.purchases.empty();
    const QColor accent = purchase ? theme::supplierPurchase : theme::supplierPaid;
    const QIcon icon = purchase ? lineIcon(LineIcon::receipt, accent) : lineIcon(LineIcon::payments, accent);
    const QString number = row.invoiceNumber.isEmpty() ? QStringLiteral("—") : row.invoiceNumber;
    const double remaining = row.remainingTotal();
    if (wide)
        return {icon,
                {{formatDate(row.date), 2, true},
                 {number, 3, false, {}, Qt::AlignLeft, row.description},
                 {money(row.purchaseTotal()), 2, true, theme::supplierPurchase, Qt::AlignRight},
                 {money(row.paidTotal()), 2, true, theme::supplierPaid, Qt::AlignRight},
                 {money(remaining), 2, true, remainingColour(remaining), Qt::AlignRight}}};
    // The narrow form puts date and number on one line, totals beneath, and keeps the remainder as
    // a separate figure. It names each amount in its text because no header stands above it.
    return {icon,
            {{formatDate(row.date) + QStringLiteral(" · ") + number,
              3,
              true,
              {},
              Qt::AlignLeft,
              QStringLiteral("Toplam %1 · Ödenen %2").arg(money(row.purchaseTotal()), money(row.paidTotal()))},
             {money(remaining), 2, true, remainingColour(remaining), Qt::AlignRight, QStringLiteral("Kalan")}}};
}

// The column titles over a row list; from `firstAmount` on they stand right, over the amounts.
QWidget *historyHeader(const std::vector<std::pair<QString, int>> &columns, std::size_t firstAmount, int leading,
                       int trailing) {
    // `leading` and `trailing` are added to a 12 px margin so that the titles line up with the
    // cells below, which start after an icon and may end before a trailing mark. The history list
    // passes 34 and 30, giving margins of 46 and 42.
    auto *band = new kit::PaintedBox(theme::primaryContainer, QColor(), 0, "historyHeader", 6);
    auto *line = new QHBoxLayout(band);
    line->setContentsMargins(12 + leading, 7, 12 + trailing, 7);
    line->setSpacing(12);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        auto *label = textLabel(columns[i].first, 11.5, QFont::Bold, theme::mutedText);
        if (i >= firstAmount) label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // A negative share is a fixed width.
        if (columns[i].second < 0) label->setFixedWidth(-columns[i].second);
        // A fixed-width column gets no stretch: -62 becomes a width of 62 above and max(0, -62) =
        // 0 here. Columns with a positive share divide the remaining width in proportion.
        line->addWidget(label, std::max(0, columns[i].second));
    }
    return band;
}

}  // namespace

// Shows one supplier's account with totals on top and the entries below, narrowed by date.
// Everything on view is drawn by `refresh`, which is run again after a filter change and after a
// dialog opened from here closes.
QCoro::Task<> showSupplierHistoryDialog(QWidget *context, AppStore &store, std::shared_ptr<SupplierAccount> supplier) {
    const QSize window = dialogWindowSize(context);
    const int width = std::min(940, std::max(280, window.width() - 80));
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("supplierHistoryContent"));
    // Fixed in both directions, so the dialog does not jump as the filter makes the list longer or
    // shorter. A window 768 high gives 568; the bounds are 320 and 660.
    content->setFixedSize(width, std::clamp(window.height() - 200, 320, 660));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // A lasting holder for the figure cards. They are replaced on each refresh, and the holder
    // keeps their place at the top of the column.
    auto *figures = new QWidget;
    auto *figuresLayout = new QVBoxLayout(figures);
    figuresLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(figures);

    auto *filter = new kit::PaintedBox(theme::chipBackground, theme::outline, 1, "historyFilter", 8);
    auto *filterLine = new QHBoxLayout(filter);
    filterLine->setContentsMargins(10, 8, 12, 8);
    filterLine->setSpacing(8);
    auto *startButton = dateFilterButton("historyStart", PickerGlyph::calendar);
    auto *endButton = dateFilterButton("historyEnd", PickerGlyph::calendar);
    auto *clear = kit::button(QStringLiteral("Filtreyi temizle"), "historyClear", ButtonKind::text,
                              kit::EnterPress::dialogRule, pickerGlyph(PickerGlyph::close, theme::primary));
    auto *count = textLabel(QString(), 13, QFont::Bold, theme::onSurface, "historyCount");
    filterLine->addWidget(startButton);
    filterLine->addWidget(endButton);
    filterLine->addWidget(clear);
    filterLine->addStretch(1);
    filterLine->addWidget(count);
    column->addWidget(filter);
    // Settled once at opening. The header and the cells of each row both depend on it, so they
    // have to use this same value or the columns would not match.
    const bool wide = width >= 680;
    if (wide)
        column->addWidget(historyHeader({{QStringLiteral("Tarih"), 2},
                                         {QStringLiteral("Fatura / belge no"), 3},
                                         {QStringLiteral("Toplam tutar"), 2},
                                         {QStringLiteral("Ödenen"), 2},
                                         {QStringLiteral("Kalan"), 2}},
                                        2, 34, 30));
    auto *list = new kit::RowList(QStringLiteral("Seçilen tarihlerde hesap hareketi bulunmuyor."), true, true);
    list->setObjectName(QStringLiteral("historyList"));
    column->addWidget(list, 1);

    std::optional<LocalDateTime> start;
    std::optional<LocalDateTime> end;
    // The entries as listed, in the same order. A picked row arrives as an index into this list,
    // so it has to be refilled whenever the rows are.
    std::vector<SupplierHistoryRow> shown;
    // Reads everything from the store again. The four figures cover the whole account whatever the
    // dates say; only the rows and their count follow the filter.
    std::function<void()> refresh = [&] {
        // The old grid is deleted before a new one is put in its place, since the cards cannot
        // take a new value. takeAt() returns null when the layout is empty, which ends the loop,
        // also on the first run.
        while (QLayoutItem *item = figuresLayout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        // One signed balance feeds two cards, of which at most one is above zero. A balance of 500
        // shows 500 as debt and 0 as credit; -200 shows 0 as debt and 200 as credit.
        const double balance = supplierBalance(faceOf(store), supplier->id);
        figuresLayout->addWidget(new kit::FigureGrid(
            {figureCard(QStringLiteral("Toplam alış"), supplierPurchases(faceOf(store), supplier->id),
                        theme::supplierPurchase, appIcon(AppIcon::inventory, theme::supplierPurchase), "historyBought"),
             figureCard(QStringLiteral("Toplam ödeme"), supplierPayments(faceOf(store), supplier->id),
                        theme::supplierPaid, lineIcon(LineIcon::payments, theme::supplierPaid), "historyPaid"),
             figureCard(QStringLiteral("Borç"), std::max(0.0, balance), theme::supplierOpen,
                        lineIcon(LineIcon::arrowDownRight, theme::supplierOpen), "historyDebt"),
             figureCard(QStringLiteral("Alacak / avans"), balance < 0 ? -balance : 0.0, theme::supplierCredit,
                        lineIcon(LineIcon::arrowOut, theme::supplierCredit), "historyCredit")}));
        shown.clear();
        for (auto &row : buildSupplierHistoryRows(supplierEntries(faceOf(store), supplier->id)))
            if (withinDays(row.date, start, end)) shown.push_back(std::move(row));
        std::vector<kit::ListRow> rows;
        for (const auto &row : shown) rows.push_back(historyListRow(row, wide));
        list->setRows(std::move(rows));
        count->setText(QString::number(shown.size()) + QStringLiteral(" kayıt"));
        startButton->setText(start ? formatDate(*start) : QStringLiteral("Başlangıç tarihi"));
        endButton->setText(end ? formatDate(*end) : QStringLiteral("Bitiş tarihi"));
        // The button to clear the filter is of use only while at least one date is set, so it is
        // hidden otherwise.
        clear->setVisible(start || end);
    };
    refresh();

    auto *close =
        kit::button(QStringLiteral("Kapat"), "historyClose", ButtonKind::outlined, kit::EnterPress::dialogRule);
    close->setMinimumWidth(128);
    QList<QWidget *> actions{close};
    QPushButton *pay = nullptr;
    // Asked once at opening. Without the right, or for an inactive supplier, the button is not
    // made at all and `pay` stays null, which the wiring below tests.
    if (mayPay(faceOf(store), *supplier)) {
        pay = kit::button(QStringLiteral("Öde"), "historyPay", ButtonKind::filled, kit::EnterPress::dialogRule,
                          lineIcon(LineIcon::payments, theme::onPrimary));
        pay->setMinimumWidth(128);
        actions << pay;
    }
    KeyboardStableAlertOptions options;
    options.title = supplier->name + QStringLiteral(" · hesap geçmişi");
    options.content = content;
    options.actions = actions;
    auto wire = [&](QDialog *dialog) {
        QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
        // Both dates are dropped before the single refresh, so the list is not drawn with half the
        // filter in between.
        QObject::connect(clear, &QPushButton::clicked, dialog, [&] {
            start.reset();
            end.reset();
            refresh();
        });
        QObject::connect(startButton, &QPushButton::clicked, dialog, [&, dialog] {
            pickFilterDate(dialog, start, [&](const LocalDateTime &day) {
                start = day;
                refresh();
            });
        });
        QObject::connect(endButton, &QPushButton::clicked, dialog, [&, dialog] {
            pickFilterDate(dialog, end, [&](const LocalDateTime &day) {
                end = day;
                refresh();
            });
        });
        if (pay)
            QObject::connect(pay, &QPushButton::clicked, dialog,
                             [&, dialog] { openPayment(dialog, store, supplier, std::nullopt, [&] { refresh(); }); });
        // The entry is copied into the wrapper's parameters when the row is picked. The list may
        // then be refilled while the detail is open without pulling the entry away from under it.
        list->onPicked = [&, dialog](int row) {
            openDetail(dialog, store, supplier, shown.at(std::size_t(row)), [&] { refresh(); });
        };
    };
    const QString dialogName = QStringLiteral("supplierHistoryDialog");
    co_await kit::showAlertDialog(context, std::move(options), dialogName, wire);
}

// Shows one history entry in full: its data, totals, purchased goods and payments. It draws the
// copy it was given and does not read the entry again from the store, so its figures are those of
// the moment it was opened.
QCoro::Task<> showSupplierHistoryDetail(QWidget *context, AppStore &store, std::shared_ptr<SupplierAccount> supplier,
                                        SupplierHistoryRow row) {
    const bool purchase = !row.purchases.empty();
    const int width = fitWidth(context, 720);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("historyDetail"));
    content->setFixedWidth(width);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto *info = infoBox("detailInfo");
    auto *infoLines = new QVBoxLayout(info);
    infoLines->setContentsMargins(12, 10, 12, 10);
    infoLines->setSpacing(3);
    infoLines->addWidget(textLabel(QStringLiteral("Tarih: ") + formatDate(row.date), 13, QFont::Bold));
    infoLines->addWidget(textLabel(
        QStringLiteral("Fatura / belge no: ") + (row.invoiceNumber.isEmpty() ? QStringLiteral("—") : row.invoiceNumber),
        13, QFont::Bold, QColor(), "detailNumber"));
    if (!row.description.isEmpty()) infoLines->addWidget(kit::paragraph(row.description, 12.5, theme::mutedText));
    column->addWidget(info);

    auto *figures = new QGridLayout;
    figures->setSpacing(8);
    const double remaining = row.remainingTotal();
    const std::vector<QWidget *> cards = {
        figureCard(QStringLiteral("Toplam"), row.purchaseTotal(), theme::supplierPurchase,
                   lineIcon(LineIcon::receipt, theme::supplierPurchase), "detailTotal"),
        figureCard(QStringLiteral("Ödenen"), row.paidTotal(), theme::supplierPaid,
                   lineIcon(LineIcon::payments, theme::supplierPaid), "detailPaid"),
        figureCard(QStringLiteral("Kalan"), remaining, remainingColour(remaining),
                   lineIcon(LineIcon::wallet, remainingColour(remaining)), "detailRemaining")};
    // Three cards share a line from 560 px on; below that each has its own. The grid position
    // follows from the index: card 2 lands in row 0, column 2 with three per line, and in row 2,
    // column 0 with one.
    const int perLine = width >= 560 ? 3 : 1;
    for (std::size_t i = 0; i < cards.size(); ++i) figures->addWidget(cards[i], int(i) / perLine, int(i) % perLine);
    column->addLayout(figures);

    // Makes a framed list and returns the box together with its layout: the layout is for adding
    // lines, the box for placing the whole in the column.
    auto listBox = [](const char *name) {
        auto *box = new kit::PaintedBox(theme::surface, theme::outline, 1, name, 8);
        auto *lines = new QVBoxLayout(box);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(0);
        return std::pair{box, lines};
    };
    // One line of goods or payments: icon, title with an optional second line, and the amount at
    // the right. The title is shortened to fit rather than pushing the amount out of view.
    auto entryLine = [](const QIcon &icon, const QString &title, const QString &subtitle, const QString &amount,
                        const QColor &amountColour) {
        auto *line = new QWidget;
        auto *layout = new QHBoxLayout(line);
        layout->setContentsMargins(12, 8, 12, 8);
        layout->setSpacing(10);
        layout->addWidget(kit::iconLabel(icon, 20));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        texts->addWidget(new kit::ElidedLabel(title));
        if (!subtitle.isEmpty()) texts->addWidget(textLabel(subtitle, 11.5, QFont::Normal, theme::mutedText));
        layout->addLayout(texts, 1);
        layout->addWidget(textLabel(amount, 13, QFont::Bold, amountColour));
        return line;
    };
    if (purchase) {
        // The net and tax sums mean something only if every purchase line states its tax. If one
        // does not, a sentence says so in place of figures that would look complete but leave a
        // line out.
        if (row.hasCompleteTax()) {
            const TaxTotals totals = row.taxTotals();
            auto *taxLine = textLabel(QStringLiteral("Matrah: %1   KDV: %2   <b>Genel toplam: %3</b>")
                                          .arg(money(totals.net()), money(totals.tax()), money(totals.gross())),
                                      13, QFont::Normal, theme::onSurface, "detailTax");
            // The bold tag in the text needs rich text to take effect. Only formatted amounts are
            // put into this text, so no name or description typed by a user is read as markup.
            taxLine->setTextFormat(Qt::RichText);
            column->addWidget(taxLine);
        } else {
            column->addWidget(textLabel(QStringLiteral("KDV bilgisi belirtilmemiş alış satırı bulunuyor."), 13,
                                        QFont::Bold, theme::onSurface, "detailTax"));
        }
        column->addWidget(textLabel(QStringLiteral("Alınan ürünler"), 14, QFont::Bold));
        auto [box, lines] = listBox("detailLines");
        for (std::size_t i = 0; i < row.purchases.size(); ++i) {
            const SupplierLedgerEntry &entry = *row.purchases[i];
            // The card may be missing: the entry may name none, or the store may no longer find
            // it. The line then falls back to the entry's own description and a neutral word for
            // the unit.
            const auto item = entry.stockItemId ? stockItemByIdOrNull(faceOf(store), *entry.stockItemId) : nullptr;
            QString subtitle;
            // Entries without a quantity have no unit price to show, so their second line is left
            // out. With 3 units at 40 each the line reads the quantity and unit, a multiplication
            // sign, the price and the tax label; the amount at the right comes from the entry
            // itself and is not recalculated.
            if (entry.quantity > 0)
                subtitle = plainRateText(entry.quantity) + QLatin1Char(' ') +
                           (item ? stockUnitLabel(item->unit) : QStringLiteral("birim")) + QStringLiteral(" × ") +
                           money(entry.unitCost) + QStringLiteral(" · ") + purchaseTaxLabel(entry.taxSpec);
            // The divider goes before each line except the first, so there is none at the top or
            // bottom of the box.
            if (i) lines->addWidget(kit::divider());
            lines->addWidget(entryLine(appIcon(AppIcon::inventory, theme::supplierPurchase),
                                       item ? item->name : entry.description, subtitle, money(entry.amount),
                                       theme::onSurface));
        }
        column->addWidget(box);
    }
    // Not tied to the kind of entry: a purchase that has been paid in part shows its goods above
    // and its payments here.
    if (!row.payments.empty()) {
        column->addWidget(textLabel(QStringLiteral("Ödeme bilgisi"), 14, QFont::Bold));
        auto [box, lines] = listBox("detailPayments");
        for (std::size_t i = 0; i < row.payments.size(); ++i) {
            const SupplierLedgerEntry &entry = *row.payments[i];
            if (i) lines->addWidget(kit::divider());
            lines->addWidget(
                entryLine(lineIcon(LineIcon::payments, theme::supplierPaid),
                          entry.description.isEmpty() ? QStringLiteral("Toptancı ödemesi") : entry.description,
                          entry.paymentMethod, money(entry.amount), theme::supplierPaid));
        }
        column->addWidget(box);
    }

    auto *close =
        kit::button(QStringLiteral("Kapat"), "detailClose", ButtonKind::outlined, kit::EnterPress::dialogRule);
    QList<QWidget *> actions{close};
    QPushButton *pay = nullptr;
    // A payment is offered only while something is open on this entry, in addition to the rule in
    // mayPay(). A closed entry therefore opens for reading only.
    if (row.isOpen() && mayPay(faceOf(store), *supplier)) {
        pay = kit::button(QStringLiteral("Öde"), "detailPay", ButtonKind::filled, kit::EnterPress::dialogRule,
                          lineIcon(LineIcon::payments, theme::onPrimary));
        actions << pay;
    }
    KeyboardStableAlertOptions options;
    options.title = supplier->name + (purchase ? QStringLiteral(" · alış detayı") : QStringLiteral(" · ödeme detayı"));
    options.content = content;
    options.actions = actions;
    options.scrollable = true;
    auto wire = [&](QDialog *dialog) {
        kit::fitFormDialog(dialog, content);
        QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
        // Paid from here, the detail closes so that the view beneath shows fresh rows.
        if (pay)
            QObject::connect(pay, &QPushButton::clicked, dialog, [&, dialog] {
                // The weak pointer travels with the callback, which runs long after this handler
                // has returned and when the dialog may already be gone.
                QPointer<QDialog> open(dialog);
                openPayment(dialog, store, supplier, row, [open] {
                    if (open) open->accept();
                });
            });
    };
    const QString dialogName = QStringLiteral("supplierHistoryDetail");
    co_await kit::showAlertDialog(context, std::move(options), dialogName, wire);
}

// ---- Invoices

QString SupplierInvoiceRow::status() const { return isOpen() ? QStringLiteral("Açık") : QStringLiteral("Kapalı"); }

// A number made up only of spaces counts as missing and gives a dash. List and search both use
// this text, so what can be found is what can be seen.
QString SupplierInvoiceRow::documentNumber() const {
    const QString number = row.invoiceNumber.trimmed();
    return number.isEmpty() ? QStringLiteral("—") : number;
}

// Joins what the user can search for into one text. The status word is part of it, so typing it
// finds invoices in that state, and the date stands in its displayed form, so a search has to use
// the same notation.
QString SupplierInvoiceRow::searchText() const {
    return QStringList{formatDate(row.date), documentNumber(), supplier->name,
                       supplier->phone,      row.description,  status()}
        .join(QLatin1Char(' '));
}

// Gathers the rows of every supplier in the store, sorts them newest first and then applies the
// filter. Payments that stand on their own are among them, not just purchases. Whether a supplier
// is active is not asked here, so older invoices of one no longer used remain findable.
std::vector<SupplierInvoiceRow> supplierInvoiceRows(const StoreFace &store, const SupplierInvoiceFilter &filter) {
    std::vector<SupplierInvoiceRow> all;
    for (const auto &supplier : store.suppliers)
        for (auto &row : buildSupplierHistoryRows(supplierEntries(store, supplier->id)))
            all.push_back({supplier, std::move(row)});
    // The comparison is turned round to put later dates first. A stable sort keeps rows of equal
    // date in the order they were gathered, so the list does not reshuffle between refreshes.
    std::stable_sort(all.begin(), all.end(), [](const auto &a, const auto &b) { return b.row.date < a.row.date; });
    // Query and row text go through the same folding, otherwise they would not match. The query is
    // folded once, outside the loop; an empty one lets every row pass.
    const QString query = searchFold(filter.search);
    std::vector<SupplierInvoiceRow> kept;
    for (auto &invoice : all) {
        if (!withinDays(invoice.row.date, filter.start, filter.end)) continue;
        // The status is compared as text: one word stands for no restriction, the others have to
        // equal what status() returns. The filter buttons in the invoices dialog use the same
        // words as captions, so changing one of these texts means changing all three places.
        if (filter.status != QStringLiteral("Tümü") && filter.status != invoice.status()) continue;
        if (!query.isEmpty() && !searchFold(invoice.searchText()).contains(query)) continue;
        kept.push_back(std::move(invoice));
    }
    return kept;
}

namespace {

QCoro::Task<> openInvoiceEditor(QPointer<QDialog> open, AppStore &store, SupplierInvoiceRow invoice,
                                std::function<void()> after) {
    // Like the wrappers for detail and payment: the invoice is held by value while the editor is
    // open, and the list is refreshed afterwards only if its dialog still exists.
    co_await showSupplierInvoiceEditor(open.data(), store, std::move(invoice));
    if (open) after();
}

// The width of the invoices' actions column: three 32 px buttons and the row's end.
constexpr int kInvoiceActionsWidth = 108;

// "Detay" always; paying an open invoice and editing an incoming one to a manager.
enum class InvoiceAction { detail, pay, edit };
// Lists what may be done with one invoice, in the order the buttons appear. The list is kept next
// to the row, because a pressed button reports only its position. Viewing comes first for
// everyone; a user without the right to manage suppliers gets nothing more.
std::vector<InvoiceAction> invoiceActions(const StoreFace &store, const SupplierInvoiceRow &invoice) {
    std::vector<InvoiceAction> actions{InvoiceAction::detail};
    const bool manage = store.hasPermission(UserPermission::suppliersManage);
    if (manage && invoice.canPay()) actions.push_back(InvoiceAction::pay);
    if (manage && invoice.isIncoming()) actions.push_back(InvoiceAction::edit);
    return actions;
}

// Turns one invoice into a list row with a button for each allowed action. `actions` has to be the
// very list that is stored for this row, in the same order, or a press would carry out something
// else than its icon shows.
kit::ListRow invoiceListRow(const SupplierInvoiceRow &invoice, bool wide, const std::vector<InvoiceAction> &actions) {
    const SupplierHistoryRow &row = invoice.row;
    const double remaining = row.remainingTotal();
    const QColor statusColour = invoice.isOpen() ? theme::supplierOpen : theme::supplierPaid;
    const QIcon icon = invoice.isIncoming() ? lineIcon(LineIcon::receipt, theme::supplierPurchase)
                                            : lineIcon(LineIcon::payments, theme::supplierPaid);
    std::vector<kit::RowAction> buttons;
    // One button per action, in the order given. The last branch takes whatever is neither detail
    // nor pay, so a new kind of action needs a branch of its own here or it would appear as edit.
    for (const InvoiceAction action : actions)
        buttons.push_back(action == InvoiceAction::detail
                              ? kit::RowAction{appIcon(AppIcon::visibility, theme::primary), QStringLiteral("Detay")}
                          : action == InvoiceAction::pay
                              ? kit::RowAction{lineIcon(LineIcon::payments, theme::primary), QStringLiteral("Öde")}
                              : kit::RowAction{lineIcon(LineIcon::edit, theme::primary), QStringLiteral("Düzenle")});
    if (wide)
        return {
            icon,
            {{.text = formatDate(row.date), .share = 2, .bold = true, .size = 11.5},
             {.text = invoice.documentNumber(), .share = 2, .bold = true, .size = 11.5},
             {.text = invoice.supplier->name, .share = 3, .bold = true, .size = 11.5},
             {.text = money(row.purchaseTotal()), .share = 2, .bold = true, .alignment = Qt::AlignRight, .size = 11.5},
             {.text = money(row.paidTotal()), .share = 2, .bold = true, .alignment = Qt::AlignRight, .size = 11.5},
             {.text = money(remaining),
              .share = 2,
              .colour = remainingColour(remaining),
              .alignment = Qt::AlignRight,
              .size = 11.5,
              .heaviest = true},
             {.text = invoice.status(),
              .colour = statusColour,
              .alignment = Qt::AlignRight,
              .fixedWidth = 62,
              .size = 11,
              .heaviest = true}},
            std::move(buttons)};
    // The narrow row carries date, number and supplier in its title and all three amounts beneath,
    // since there is no header to name the columns. Only the status stays apart at the right.
    return {icon,
            {{formatDate(row.date) + QStringLiteral(" · ") + invoice.documentNumber() + QStringLiteral(" · ") +
                  invoice.supplier->name,
              5,
              true,
              {},
              Qt::AlignLeft,
              QStringLiteral("Toplam %1 · Ödenen %2 · Kalan %3")
                  .arg(money(row.purchaseTotal()), money(row.paidTotal()), money(remaining))},
             {invoice.status(), 1, true, statusColour, Qt::AlignRight}},
            std::move(buttons)};
}

}  // namespace

// Lists the invoices and payment documents of all suppliers, with search, dates and status as
// filters. The controls change one shared filter and call `refresh`, which asks the store anew and
// draws the rows, counts and buttons from it.
QCoro::Task<> showSupplierInvoicesDialog(QWidget *context, AppStore &store) {
    const QSize window = dialogWindowSize(context);
    const int width = std::min(1160, std::max(280, window.width() - 80));
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("invoicesContent"));
    content->setFixedSize(width, std::clamp(window.height() - 200, 320, 700));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto *search = kit::lineField("invoiceSearch", QStringLiteral("Fatura no, toptancı, açıklama veya tarih"));
    search->addAction(pickerGlyph(PickerGlyph::search, theme::mutedText), QLineEdit::LeadingPosition);
    search->setMinimumHeight(38);
    auto *startButton = dateFilterButton("invoiceStart", PickerGlyph::calendar);
    auto *endButton = dateFilterButton("invoiceEnd", PickerGlyph::calendar);
    auto *clearDates = new QToolButton;
    clearDates->setObjectName(QStringLiteral("invoiceClearDates"));
    clearDates->setIcon(pickerGlyph(PickerGlyph::close, theme::primary));
    clearDates->setToolTip(QStringLiteral("Tarih filtresini temizle"));
    clearDates->setAutoRaise(true);
    auto *dates = new QHBoxLayout;
    dates->setSpacing(6);
    dates->addWidget(startButton);
    dates->addWidget(endButton);
    dates->addWidget(clearDates);
    // The search field and the dates share a line from 760 px on, while the columns need 900 px.
    // Between the two, the filters stand side by side above a list of narrow rows.
    if (width >= 760) {
        auto *line = new QHBoxLayout;
        line->setSpacing(10);
        line->addWidget(kit::labelled(QStringLiteral("Fatura ara"), search), 1, Qt::AlignBottom);
        line->addLayout(dates);
        column->addLayout(line);
    } else {
        column->addWidget(kit::labelled(QStringLiteral("Fatura ara"), search));
        dates->addStretch(1);
        column->addLayout(dates);
    }
    auto *band = infoBox("invoiceStatusBand");
    auto *bandLine = new QHBoxLayout(band);
    bandLine->setContentsMargins(10, 6, 12, 6);
    bandLine->setSpacing(6);
    std::vector<QPushButton *> chips;
    // The caption of each button is also its filter value: a press copies the text into the
    // filter, and refresh marks the button whose text equals it. Changing a caption alone would
    // therefore break the filter.
    for (const QString &status : {QStringLiteral("Tümü"), QStringLiteral("Açık"), QStringLiteral("Kapalı")}) {
        auto *chip = kit::button(status, "invoiceStatusChip", ButtonKind::outlined, kit::EnterPress::dialogRule);
        chip->setCheckable(true);
        chip->setMinimumHeight(32);
        chips.push_back(chip);
        bandLine->addWidget(chip);
    }
    bandLine->addSpacing(4);
    auto *count = textLabel(QString(), 13, QFont::Bold, theme::onSurface, "invoiceCount");
    bandLine->addWidget(count);
    bandLine->addStretch(1);
    column->addWidget(band);
    // Used for the header, for the list's layout and for each row. The shares 2, 2, 3, 2, 2, 2 and
    // the fixed 62 for the status in the header repeat those in invoiceListRow(), and have to be
    // changed together with them.
    const bool wide = width >= 900;
    if (wide)
        column->addWidget(historyHeader({{QStringLiteral("Tarih"), 2},
                                         {QStringLiteral("Fatura no"), 2},
                                         {QStringLiteral("Toptancı"), 3},
                                         {QStringLiteral("Toplam"), 2},
                                         {QStringLiteral("Ödenen"), 2},
                                         {QStringLiteral("Kalan"), 2},
                                         {QStringLiteral("Durum"), -62},
                                         {QStringLiteral("İşlem"), -kInvoiceActionsWidth}},
                                        3, 34, 0));
    auto *list = new kit::RowList(QStringLiteral("Filtreye uygun fatura / belge bulunamadı."), false, true);
    list->setObjectName(QStringLiteral("invoiceList"));
    if (wide)
        list->setActionColumn(kInvoiceActionsWidth);
    else
        list->setCardLayout(12, 11.5);
    column->addWidget(list, 1);
    auto *legend = textLabel(QStringLiteral("Gelen: alış faturaları · Giden: bağımsız ödeme belgeleri"), 11.5,
                             QFont::Normal, theme::mutedText);
    legend->setAlignment(Qt::AlignRight);
    column->addWidget(legend);

    SupplierInvoiceFilter filter;
    // `shown` and `shownActions` run side by side with the rows on view: the entry at an index
    // belongs to the row at that index. Refresh fills all three in the same loop.
    std::vector<SupplierInvoiceRow> shown;
    std::vector<std::vector<InvoiceAction>> shownActions;
    std::function<void()> refresh = [&] {
        shown = supplierInvoiceRows(faceOf(store), filter);
        shownActions.clear();
        std::vector<kit::ListRow> rows;
        // Counts the open invoices among those that pass the filter, not all in the store, so both
        // figures in the label describe the list on view.
        int open = 0;
        for (const auto &invoice : shown) {
            shownActions.push_back(invoiceActions(faceOf(store), invoice));
            rows.push_back(invoiceListRow(invoice, wide, shownActions.back()));
            if (invoice.isOpen()) ++open;
        }
        list->setRows(std::move(rows));
        count->setText(QStringLiteral("%1 kayıt · %2 açık").arg(shown.size()).arg(open));
        for (QPushButton *chip : chips) {
            const bool chosen = chip->text() == filter.status;
            // A press on a checkable button toggles it, so pressing the chosen one again would
            // switch it off. Setting the state of every button from the filter puts it back on and
            // keeps exactly the matching one marked.
            chip->setChecked(chosen);
            chip->setStyleSheet(chosen ? QStringLiteral("QPushButton { background: %1; border-color: %2; }")
                                             .arg(theme::rgba(theme::primaryContainer), theme::rgba(theme::primary))
                                       : QString());
        }
        startButton->setText(filter.start ? formatDate(*filter.start) : QStringLiteral("Başlangıç"));
        endButton->setText(filter.end ? formatDate(*filter.end) : QStringLiteral("Bitiş"));
        clearDates->setVisible(filter.start || filter.end);
    };
    // Run once before the dialog is wired, so it opens with rows, captions and the chosen status
    // already in place.
    refresh();

    auto *close =
        kit::button(QStringLiteral("Kapat"), "invoicesClose", ButtonKind::outlined, kit::EnterPress::dialogRule);
    close->setMinimumWidth(120);
    KeyboardStableAlertOptions options;
    options.title = QStringLiteral("Faturalar");
    options.content = content;
    options.actions = {close};
    auto wire = [&](QDialog *dialog) {
        QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
        // Each change of the text filters anew, with no button to press. The whole list is
        // gathered and sorted again each time, so extra work in supplierInvoiceRows() is felt
        // while typing.
        QObject::connect(search, &QLineEdit::textChanged, dialog, [&](const QString &text) {
            filter.search = text;
            refresh();
        });
        for (QPushButton *chip : chips)
            QObject::connect(chip, &QPushButton::clicked, dialog, [&, chip] {
                filter.status = chip->text();
                refresh();
            });
        QObject::connect(clearDates, &QToolButton::clicked, dialog, [&] {
            filter.start.reset();
            filter.end.reset();
            refresh();
        });
        QObject::connect(startButton, &QPushButton::clicked, dialog, [&, dialog] {
            pickFilterDate(dialog, filter.start, [&](const LocalDateTime &day) {
                filter.start = day;
                refresh();
            });
        });
        QObject::connect(endButton, &QPushButton::clicked, dialog, [&, dialog] {
            pickFilterDate(dialog, filter.end, [&](const LocalDateTime &day) {
                filter.end = day;
                refresh();
            });
        });
        // A tap on a row opens its detail; its buttons what they name.
        list->onPicked = [&, dialog](int index) {
            // A copy, because the refresh after the detail closes replaces `shown`. Supplier and
            // entry are passed on separately, as the detail works for a single supplier's history
            // too.
            const SupplierInvoiceRow invoice = shown.at(std::size_t(index));
            openDetail(dialog, store, invoice.supplier, invoice.row, [&] { refresh(); });
        };
        list->onAction = [&, dialog](int index, int action) {
            const SupplierInvoiceRow invoice = shown.at(std::size_t(index));
            // The position of the button is looked up in the row's own list, as it means different
            // things in different rows. In a row with detail, pay and edit, position 1 is pay; in
            // a settled purchase with only detail and edit, position 1 is edit.
            switch (shownActions.at(std::size_t(index)).at(std::size_t(action))) {
                case InvoiceAction::detail:
                    openDetail(dialog, store, invoice.supplier, invoice.row, [&] { refresh(); });
                    break;
                case InvoiceAction::pay:
                    openPayment(dialog, store, invoice.supplier, invoice.row, [&] { refresh(); });
                    break;
                case InvoiceAction::edit:
                    openInvoiceEditor(dialog, store, invoice, [&] { refresh(); });
                    break;
            }
        };
        search->setFocus();
    };
    const QString dialogName = QStringLiteral("supplierInvoicesDialog");
    co_await kit::showAlertDialog(context, std::move(options), dialogName, wire);
}

// Changes the number and description of a purchase invoice and nothing else; amounts, goods and
// date are shown but cannot be edited here. The invoice is found in the store by its batch, not by
// its number, since the number is what may change.
QCoro::Task<> showSupplierInvoiceEditor(QWidget *context, AppStore &store, SupplierInvoiceRow invoice) {
    const std::optional<QString> batch = invoice.row.purchaseBatchId();
    // Returns without opening anything if the right is missing, the document is not a purchase or
    // it has no batch. The list hides its edit button in the first two cases, but this holds for
    // any caller, and the last test makes it valid to dereference `batch` when saving.
    if (!faceOf(store).hasPermission(UserPermission::suppliersManage) || !invoice.isIncoming() || !batch) co_return;
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("invoiceEditForm"));
    content->setFixedWidth(fitWidth(context, 560));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *info = infoBox("invoiceEditInfo");
    auto *infoLine = new QVBoxLayout(info);
    infoLine->setContentsMargins(12, 10, 12, 10);
    infoLine->addWidget(textLabel(QStringLiteral("Tarih: ") + formatDate(invoice.row.date) +
                                      QStringLiteral(" · Tutar: ") + money(invoice.row.purchaseTotal()),
                                  13, QFont::Bold));
    column->addWidget(info);
    auto *number = kit::lineField("invoiceEditNumber");
    // The number is filled in as stored, not as documentNumber() gives it. Otherwise an invoice
    // without a number would open with a dash in the field and be saved with it.
    number->setText(invoice.row.invoiceNumber);
    auto *description = textArea("invoiceEditDescription", 2);
    description->setPlainText(invoice.row.description);
    column->addWidget(kit::labelled(QStringLiteral("Fatura / belge no"), number));
    column->addWidget(kit::labelled(QStringLiteral("Açıklama"), description));
    column->addWidget(kit::paragraph(QStringLiteral("Finans ve stok güvenliği için bu ekrandan yalnızca fatura "
                                                    "numarası ve açıklama düzenlenir."),
                                     11.5, theme::mutedText));
    auto *error = kit::errorLine("invoiceEditError");
    column->addWidget(error);

    auto *cancel =
        kit::button(QStringLiteral("Vazgeç"), "invoiceEditCancel", ButtonKind::text, kit::EnterPress::dialogRule);
    auto *save =
        kit::button(QStringLiteral("Kaydet"), "invoiceEditSave", ButtonKind::filled, kit::EnterPress::dialogRule);
    KeyboardStableAlertOptions options;
    options.title = invoice.supplier->name + QStringLiteral(" · fatura bilgisi düzenle");
    options.content = new CompactFormScope(content);
    options.actions = {cancel, save};
    auto wire = [&](QDialog *dialog) {
        QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
        QObject::connect(save, &QPushButton::clicked, dialog, [&, dialog] {
            // Both texts are sent, changed or not, as they stand in the fields. A refusal leaves
            // the dialog open with the input kept; success closes it, and the caller's refresh
            // then shows the new texts.
            if (auto refusal = updateSupplierInvoiceInfo(store, *invoice.supplier, *batch, number->text(),
                                                         description->toPlainText())) {
                kit::setError(error, *refusal);
                return;
            }
            dialog->accept();
        });
        number->setFocus();
    };
    const QString dialogName = QStringLiteral("supplierInvoiceEditor");
    co_await kit::showAlertDialog(context, std::move(options), dialogName, wire);
}
