/*
 * Builds the dialogs that take money on a sales ticket: a single collection with a discount, a
 * split into several payments, and the editor of one such payment. Each keeps its input in a
 * shared state struct whose refresh redraws the widgets from it. The collection dialog passes its
 * typed discount to the split dialog and closes itself when that one has saved. The split dialog
 * gathers drafts from the editor in memory, and on save hands the store the discount first and the
 * drafts second. A refusal leaves the dialog open with the reason shown.
 */
#include "modules/tickets/payment_dialogs.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/records/finance.h"
#include "core/rules/formatters.h"
#include "core/rules/number_input.h"
#include "core/rules/ticket_discount.h"
#include "core/rules/ticket_rules.h"
#include "core/store/app_store_accounts.h"
#include "core/store/app_store_tickets.h"
#include "core/store/store_face.h"
#include "kit/alert_dialogs.h"
#include "kit/dialog_barrier.h"
#include "kit/form_pieces.h"
#include "kit/keyboard_safe_dialog.h"
#include "kit/line_icons.h"
#include "kit/page_kit.h"
#include "kit/theme.h"
#include "kit/theme_icons.h"
#include "modules/tickets/ticket_dialog_parts.h"
#include "modules/tickets/ticket_widgets.h"
#include "shared/compact_date_picker.h"
#include "shared/financial_account_field.h"
#include "shared/payment_methods.h"

namespace {

// Goes to the account fields and to validateFinancialAccountForPayment alike, so the field and the
// check work with the same label.
const QString kAccountLabel = QStringLiteral("Tahsilat hesabı");

// A field under a label that the owner may rename, with a unit after it.
struct SuffixField {
    QWidget *box;
    QLabel *label;
    QLabel *suffix;
};
// Puts the caller's edit into the new box and hands back both labels, so a refresh can rename them
// later. The input hint affects on-screen keyboards and filters nothing, so the text still has to
// be parsed and checked on save.
SuffixField suffixField(QLineEdit *edit, const QString &label, const QString &suffix) {
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *name = kit::textLabel(label, 12, QFont::Normal, theme::mutedText);
    column->addWidget(name);
    auto *line = new QHBoxLayout;
    line->setSpacing(6);
    edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    line->addWidget(edit, 1);
    auto *unit = kit::textLabel(suffix, 13, QFont::DemiBold, theme::mutedText);
    line->addWidget(unit);
    column->addLayout(line);
    return {box, name, unit};
}

// Reserves a place in the parent layout whose content is swapped on refresh, which keeps the
// widgets around it in order.
QVBoxLayout *slotIn(QVBoxLayout *parent) {
    auto *slot = new QVBoxLayout;
    slot->setContentsMargins(0, 0, 0, 0);
    parent->addLayout(slot);
    return slot;
}

// A method that the combo box doesn't list would leave the box on its first item while the state
// still held the old text. Falling back to "Nakit" here avoids saving a method other than the one
// on screen.
QString methodOrCash(const QString &method) {
    return kit::paymentMethods().contains(method) ? method : QStringLiteral("Nakit");
}

// Input of the collection dialog that its widgets don't hold alone. The discount and the amount
// stay in their line edits and are parsed again when needed. Once amountEdited is set it stays
// set, and the suggested amount is no longer written over what was typed.
struct CollectionState {
    bool percent = false;
    bool amountEdited = false;
    QString method;
    std::optional<QString> accountId;
    std::optional<QString> error;
    std::function<void()> refresh;
};

// The drafts live here and nowhere else until the split dialog saves, so cancelling drops them
// without touching the ticket.
struct SplitState {
    std::vector<TicketPayment> drafts;
    std::optional<QString> error;
    std::function<void()> refresh;
};

// Input of the draft editor. The amount and the note are read from their widgets on save, while
// paidAt is kept here because the date button shows text and holds no value.
struct DraftState {
    QString method;
    std::optional<QString> accountId;
    LocalDateTime paidAt;
    std::optional<QString> error;
    std::function<void()> refresh;
};

// Started from a click handler that doesn't await it, so the dialog and the ticket come in by
// value and stay valid across the suspension. The dialog is a QPointer since it may be destroyed
// while the split dialog is open.
QCoro::Task<> openSplit(QPointer<QDialog> dialog, AppStore *store, std::shared_ptr<SalesTicket> ticket,
                        double discount) {
    const bool saved = co_await showSplitPaymentDialog(dialog, *store, ticket, discount);
    // The split dialog has already applied the discount and collected the payments, so accepting
    // here closes the collection dialog without running its own save handler.
    if (saved && dialog) dialog->accept();
}

// Without a position the editor starts from the suggested amount and its result is appended. With
// one it starts from a copy of that draft, which takes precedence over the suggestion, and its
// result replaces the draft.
QCoro::Task<> addOrEditDraft(QPointer<QDialog> dialog, AppStore *store, std::shared_ptr<SplitState> state,
                             double suggested, std::optional<std::size_t> position) {
    std::optional<TicketPayment> existing;
    if (position) existing = state->drafts.at(*position);
    const auto draft = co_await showTicketPaymentDraftEditor(dialog, *store, suggested, existing);
    // The state is left as it was when the dialog has gone or the editor was cancelled.
    if (!dialog || !draft) co_return;
    // The position is checked again because the list may have changed during the wait. If it no
    // longer exists, the edited payment is appended instead of being written out of bounds.
    if (position && *position < state->drafts.size())
        state->drafts[*position] = *draft;
    else
        state->drafts.push_back(*draft);
    state->error.reset();
    state->refresh();
}

// Changes the day of the payment and keeps its time. With paidAt at 3 May 14:30:05, picking 1 May
// gives 1 May 14:30:05. The days offered run from 1 January 2020 to 3650 days from now.
QCoro::Task<> pickPaidDay(QPointer<QDialog> dialog, std::shared_ptr<DraftState> state) {
    const LocalDateTime now = LocalDateTime::now();
    const auto picked =
        co_await showCompactDatePicker(dialog, LocalDateTime(2020, 1, 1), state->paidAt, now.addDays(3650));
    // This wait comes before the check below, so a dialog that closes during either wait is
    // noticed before the state is refreshed.
    co_await waitForDialogRouteToSettle();
    if (!dialog || !picked) co_return;
    const LocalDateTime was = state->paidAt;
    state->paidAt =
        LocalDateTime(picked->year(), picked->month(), picked->day(), was.hour(), was.minute(), was.second());
    state->refresh();
}

}  // namespace

// Returns true when the dialog was accepted, either by its own save or by a saved split. The
// widgets are built first, then the state is drawn once, and the signals are connected in wire
// when the dialog exists.
QCoro::Task<bool> showPaymentCollectionDialog(QWidget *context, QString customerName, AppStore &store,
                                              std::shared_ptr<SalesTicket> ticket) {
    auto state = std::make_shared<CollectionState>();
    state->method = methodOrCash(ticket->paymentMethod);

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("paymentCollectionForm"));
    content->setFixedWidth(kit::dialogWidth(context, 620));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(kit::textLabel(QStringLiteral("İndirim"), 12, QFont::ExtraBold, theme::mutedText));

    auto *discountRow = new ticketui::WidthSwitch(480, 10);
    auto *toggleSlotHost = new QWidget;
    auto *toggleSlot = new QVBoxLayout(toggleSlotHost);
    toggleSlot->setContentsMargins(0, 0, 0, 0);
    discountRow->box()->addWidget(toggleSlotHost, 0, Qt::AlignBottom);
    // The state starts in TL mode, so the ticket's current discount is put in as an amount and not
    // as a percentage.
    auto *discount = new QLineEdit(discountText(ticket->discountAmount));
    discount->setObjectName(QStringLiteral("collectionDiscount"));
    const SuffixField discountField = suffixField(discount, QStringLiteral("İndirim tutarı"), QStringLiteral("TL"));
    auto *discountBox = new QWidget;
    auto *discountColumn = new QVBoxLayout(discountBox);
    discountColumn->setContentsMargins(0, 0, 0, 0);
    discountColumn->setSpacing(2);
    discountColumn->addWidget(discountField.box);
    auto *discountError = kit::errorLine("collectionDiscountError");
    discountColumn->addWidget(discountError);
    discountRow->box()->addWidget(discountBox, 1);
    layout->addWidget(discountRow);

    auto *method = new QComboBox;
    method->setObjectName(QStringLiteral("collectionMethod"));
    method->addItems(kit::paymentMethods());
    layout->addWidget(kit::labelled(QStringLiteral("Ödeme yöntemi"), method));
    // The field reports the chosen account into the state through a weak pointer, so a late call
    // after the state has gone does nothing.
    auto *account = new FinancialAccountField(
        store, CashType::income, state->method, std::nullopt,
        [weak = std::weak_ptr<CollectionState>(state)](std::optional<QString> id) {
            if (const auto s = weak.lock()) s->accountId = std::move(id);
        },
        kAccountLabel);
    account->setObjectName(QStringLiteral("collectionAccount"));
    layout->addWidget(account);

    auto *amountRow = new ticketui::WidthSwitch(520, 10);
    auto *amount = new QLineEdit;
    amount->setObjectName(QStringLiteral("collectionAmount"));
    const SuffixField amountField = suffixField(amount, QStringLiteral("Tahsil edilen tutar"), QStringLiteral("TL"));
    amountField.label->setObjectName(QStringLiteral("collectionAmountLabel"));
    auto *amountBox = new QWidget;
    auto *amountColumn = new QVBoxLayout(amountBox);
    amountColumn->setContentsMargins(0, 0, 0, 0);
    amountColumn->setSpacing(2);
    amountColumn->addWidget(amountField.box);
    amountColumn->addWidget(
        kit::paragraph(QStringLiteral("Eksik tahsilatta adisyon açık kalır ve kalan borç müşteri kartında görünür."),
                       11, theme::mutedText));
    amountRow->box()->addWidget(amountBox, 1);
    auto *split = kit::button(QStringLiteral("Bölünmüş ödeme"), "collectionSplit", ButtonKind::outlined);
    split->setMinimumSize(170, 48);
    amountRow->box()->addWidget(split, 0, Qt::AlignTop);
    layout->addWidget(amountRow);

    QVBoxLayout *figures = slotIn(layout);
    auto *note = new QLineEdit;
    note->setObjectName(QStringLiteral("collectionNote"));
    layout->addWidget(kit::labelled(QStringLiteral("Tahsilat notu (isteğe bağlı)"), note));
    auto *error = kit::errorLine("collectionError");
    layout->addWidget(error);

    auto *cancel = kit::button(QStringLiteral("Vazgeç"), "collectionCancel", ButtonKind::text);
    auto *save = kit::button(QString(), "collectionSave", ButtonKind::filled);
    save->setIcon(lineIcon(LineIcon::payments, theme::onPrimary));

    // The figures of the typed discount.
    struct Figures {
        double typed, amount, paid, net, remaining;
        bool valid;
    };
    // The state outlives the dialog's widgets: plain pointers keep it from owning itself.
    CollectionState *st = state.get();
    // Works out every figure anew from the typed text and the ticket, so nothing has to be kept in
    // step. With a gross subtotal of 1000, a discount of 200 and 300 already paid, net is 800 and
    // remaining is 500. Net and remaining stop at zero when the discount or the payments exceed
    // them.
    auto figuresNow = [ticket, st, discount] {
        Figures f{};
        f.typed = parsedDiscountInput(discount->text());
        f.amount = calculatedDiscount(f.typed, st->percent, ticket->grossSubtotal());
        f.paid = ticket->paidAmount();
        // The last argument is what the payments taken so far leave of the gross subtotal. With
        // 1000 gross and 300 paid it is 700, so the check can refuse a discount that would eat
        // into money already received.
        f.valid = discountIsValid(f.typed, st->percent, f.amount, std::max(ticket->grossSubtotal() - f.paid, 0.0));
        f.net = std::max(ticket->grossSubtotal() - f.amount, 0.0);
        f.remaining = std::max(f.net - f.paid, 0.0);
        return f;
    };
    // Fills the amount with what remains, until the user types an amount. A remainder within the
    // tolerance gives an empty field, which the save handler accepts when nothing is due.
    auto syncSuggestedAmount = [st, amount, figuresNow] {
        if (st->amountEdited) return;
        const Figures f = figuresNow();
        const QSignalBlocker quiet(amount);
        amount->setText(f.remaining > kMoneyTolerance ? amountFieldText(f.remaining) : QString());
    };
    // The state holds its refresh: a raw pointer keeps them from owning each other.
    std::function<void(bool)> changeMode;
    // changeMode is captured by reference because it gets its value further down. That must happen
    // before the toggle can be clicked, and the variable lives in the coroutine frame, which stays
    // suspended while the dialog is open.
    state->refresh = [state = state.get(), ticket, figuresNow, toggleSlot, discountField, discountError, method,
                      account, amountField, split, figures, error, save, &changeMode] {
        const Figures f = figuresNow();
        ticketparts::replaceIn(
            toggleSlot, new ticketui::DiscountModeToggle(state->percent, [&changeMode](bool p) { changeMode(p); }));
        discountField.label->setText(state->percent ? QStringLiteral("İndirim oranı")
                                                    : QStringLiteral("İndirim tutarı"));
        discountField.suffix->setText(state->percent ? QStringLiteral("%") : QStringLiteral("TL"));
        kit::setError(discountError,
                      f.valid ? std::nullopt : std::optional(QStringLiteral("İndirim tutarını/oranını kontrol edin.")));
        // Setting the index from code doesn't emit activated, so this can't set off the handler
        // that clears the account.
        method->setCurrentIndex(std::max(0, method->findText(state->method)));
        account->setArguments(CashType::income, state->method, state->accountId);
        // Differences within the tolerance count as settled, so rounding residue neither asks for
        // a payment nor offers a split.
        const bool due = f.remaining > kMoneyTolerance;
        amountField.label->setText(due ? QStringLiteral("Tahsil edilen tutar")
                                       : QStringLiteral("Tahsil edilecek tutar yok"));
        split->setEnabled(f.valid && due);
        auto *grid = new QWidget;
        auto *rows = new QVBoxLayout(grid);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(6);
        auto badge = [](const char *name, const QString &label, double value, const theme::Tone &tone) {
            auto *b = new ticketui::AmountBadgeCard(label, money(value), tone);
            b->setObjectName(QLatin1String(name));
            return b;
        };
        auto *top = new QHBoxLayout;
        top->setSpacing(6);
        top->addWidget(badge("badgeSubtotal", QStringLiteral("Ara toplam"), ticket->grossSubtotal(), theme::infoTone));
        top->addWidget(badge("badgeDiscount", QStringLiteral("İndirim"), f.amount, theme::warningTone));
        top->addWidget(badge("badgeNet", QStringLiteral("Net toplam"), f.net, theme::successTone));
        rows->addLayout(top);
        auto *bottom = new QHBoxLayout;
        bottom->setSpacing(6);
        bottom->addWidget(badge("badgePaid", QStringLiteral("Alınan"), f.paid, theme::infoTone));
        bottom->addWidget(badge("badgeLeft", QStringLiteral("Kalan"), f.remaining, theme::warningTone));
        rows->addLayout(bottom);
        ticketparts::replaceIn(figures, grid);
        kit::setError(error, state->error);
        save->setText(due ? QStringLiteral("Tahsilatı kaydet") : QStringLiteral("İndirimi uygula ve kapat"));
        // Saving stays possible with nothing due, so a discount that covers the whole remainder
        // can be applied without a payment. The split button above also needs a remaining debt.
        save->setEnabled(f.valid);
    };
    // Switches between TL and percent while keeping the value of the discount. The amount has to
    // be worked out before the mode changes: on 1000 gross, a typed 20 in percent mode is worth
    // 200 TL, but read after the switch it would count as 20 TL.
    changeMode = [state = st, ticket, discount, syncSuggestedAmount](bool percent) {
        const double amountTl =
            calculatedDiscount(parsedDiscountInput(discount->text()), state->percent, ticket->grossSubtotal());
        state->percent = percent;
        {
            const QSignalBlocker quiet(discount);
            discount->setText(switchedDiscountText(amountTl, percent, ticket->grossSubtotal()));
        }
        state->error.reset();
        // Needs the new mode and the converted text in place, since both go into the remaining
        // amount it suggests.
        syncSuggestedAmount();
        state->refresh();
    };
    // The first pass sets the suggested amount, the save button's text and the slots, which are
    // empty until now.
    syncSuggestedAmount();
    state->refresh();

    KeyboardStableAlertOptions options;
    options.title = customerName + QStringLiteral(" • tahsilat");
    options.content = new CompactFormScope(content);
    options.actions = {cancel, save};
    options.scrollable = context->window()->width() < 700;
    // The connections use the dialog as their context and so end with it. The lambdas share
    // ownership of the state but hold the store by reference, so the store must outlive the
    // dialog.
    auto wire = [&store, ticket, state, figuresNow, syncSuggestedAmount, cancel, save, split, discount, amount, method,
                 note](QDialog *dialog) {
        QPointer<QDialog> guard = dialog;
        QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
        // textEdited reports typing and not setText, so the text written by changeMode doesn't
        // come back through this handler.
        QObject::connect(discount, &QLineEdit::textEdited, dialog, [state, syncSuggestedAmount] {
            state->error.reset();
            syncSuggestedAmount();
            state->refresh();
        });
        // Because textEdited ignores setText, the suggested amount doesn't mark itself as edited.
        QObject::connect(amount, &QLineEdit::textEdited, dialog, [state] { state->amountEdited = true; });
        QObject::connect(method, &QComboBox::activated, dialog, [state, method](int index) {
            state->method = method->itemText(index);
            // The account was chosen for the previous method, so it is dropped and the field
            // starts again for the new one.
            state->accountId.reset();
            state->error.reset();
            state->refresh();
        });
        QObject::connect(split, &QPushButton::clicked, dialog, [guard, &store, ticket, state, figuresNow] {
            // The discount goes over as a TL amount in either mode. It isn't on the ticket yet;
            // the split dialog applies it when it saves.
            openSplit(guard, &store, ticket, figuresNow().amount);
        });
        QObject::connect(
            save, &QPushButton::clicked, dialog, [&store, ticket, state, figuresNow, dialog, amount, note] {
                const auto fail = [state](const QString &text) {
                    state->error = text;
                    state->refresh();
                };
                // The checks on the input come before the first call that changes the ticket, so a
                // bad amount or a missing account is refused with the discount still unapplied.
                const Figures f = figuresNow();
                const TypedNumber typed = readTypedNumber(amount->text());
                const std::optional<double> value = typed.value;
                const QString refused =
                    typed.refusal(QStringLiteral("Sıfırdan büyük geçerli bir tahsilat tutarı girin."));
                // With a debt, the amount must be readable and above zero. With none, an empty
                // field or a zero passes, while unreadable text is refused here and an amount
                // above the tolerance is refused by the next check.
                const bool due = f.remaining > kMoneyTolerance;
                // Typed text that is no amount is refused even with nothing due.
                if (value ? due && *value <= 0.0 : due || !amount->text().trimmed().isEmpty()) return fail(refused);
                // Less than the debt is allowed and leaves the rest open. With 500 remaining, 300
                // passes and 600 is refused.
                if (value && *value > f.remaining + kMoneyTolerance)
                    return fail(QStringLiteral("Tahsilat tutarı kalan borcu aşamaz."));
                // An account matters only when money changes hands, so a save that just applies a
                // discount skips this check.
                if (due)
                    if (auto refusal = validateFinancialAccountForPayment(
                            faceOf(store), CashType::income, state->accountId, state->method, kAccountLabel))
                        return fail(*refusal);
                state->error.reset();
                // The discount has to be on the ticket before the payment, because the amount was
                // checked against the debt that is left after it.
                if (auto refusal = applyTicketDiscountBeforeCollection(store, *ticket, f.amount)) return fail(*refusal);
                // Asks the ticket itself after the discount instead of relying on the figures
                // taken before it. If nothing is left to pay, the dialog closes without recording
                // a payment.
                if (ticket->status != TicketStatus::paid && ticket->balance() > kMoneyTolerance) {
                    // An empty amount got through above if nothing seemed due. Should the ticket
                    // still have a balance, this refuses before the value is dereferenced.
                    if (!value) return fail(refused);
                    if (auto refusal =
                            collectTicketPayment(store, *ticket, *value, state->method, note->text(), state->accountId))
                        return fail(*refusal);
                }
                dialog->accept();
            });
        amount->setFocus();
    };
    // Arguments of a co_await are built first (GCC 12).
    const QString dialogKey = QStringLiteral("paymentCollectionDialog");
    const int result = co_await kit::showAlertDialog(context, std::move(options), dialogKey, wire);
    co_return result == QDialog::Accepted;
}

// Collects several payments, each with its own method and account, under one discount given in TL.
// Returns true when the store accepted them all and the dialog closed.
QCoro::Task<bool> showSplitPaymentDialog(QWidget *context, AppStore &store, std::shared_ptr<SalesTicket> ticket,
                                         double discount) {
    auto state = std::make_shared<SplitState>();
    // These totals are taken once on opening and hold for as long as the dialog is open. With 1000
    // gross, a discount of 200 and 300 paid, net is 800 and toCollect is 500.
    const double net = std::max(ticket->grossSubtotal() - discount, 0.0);
    const double paidBefore = ticket->paidAmount();
    const double toCollect = std::max(net - paidBefore, 0.0);

    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("splitPaymentBody"));
    const int width = kit::dialogWidth(context, 620);
    body->setFixedWidth(width);
    // Asks for the window height less 80, kept between 320 and 540: a window 500 high gives 420,
    // one 700 high gives 540.
    body->setMinimumHeight(std::min(540, std::max(320, context->window()->height() - 80)));
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(18, 14, 18, 14);
    layout->setSpacing(10);
    auto *head = new QHBoxLayout;
    head->addWidget(kit::textLabel(QStringLiteral("Bölünmüş tahsilat"), 20, QFont::Bold, theme::onSurface), 1);
    auto *close = kit::iconButton(LineIcon::remove, theme::mutedText, QStringLiteral("Kapat"), "splitClose");
    close->setIcon(appIcon(AppIcon::close, theme::mutedText));
    head->addWidget(close);
    layout->addLayout(head);
    layout->addWidget(kit::divider());
    QVBoxLayout *chips = slotIn(layout);
    auto *addRow = new ticketui::WidthSwitch(440, 8);
    addRow->box()->addWidget(kit::paragraph(QStringLiteral("Her ödeme ayrı yöntem ve hesaba kaydedilir."), 13,
                                            theme::onSurface, QFont::Bold),
                             1);
    auto *add = kit::button(QStringLiteral("Ödeme ekle"), "splitAdd", ButtonKind::outlined);
    add->setIcon(lineIcon(LineIcon::addCard, theme::primary));
    addRow->box()->addWidget(add, 0, Qt::AlignVCenter);
    layout->addWidget(addRow);
    QVBoxLayout *list = slotIn(layout);
    layout->addStretch(1);
    auto *over = kit::errorLine("splitOver");
    layout->addWidget(over);
    auto *error = kit::errorLine("splitError");
    layout->addWidget(error);
    layout->addWidget(kit::divider());
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    auto *cancel = kit::button(QStringLiteral("Vazgeç"), "splitCancel", ButtonKind::text);
    auto *save = kit::button(QStringLiteral("Tahsilatları kaydet"), "splitSave", ButtonKind::filled);
    save->setIcon(lineIcon(LineIcon::payments, theme::onPrimary));
    actions->addWidget(cancel);
    actions->addWidget(save);
    layout->addLayout(actions);

    // Held through a QPointer because the dialog can be destroyed during the wait below, and both
    // the handlers and the cleanup have to notice that.
    QPointer<KeyboardSafeDialog> dialog =
        new KeyboardSafeDialog(body, 620, std::nullopt, Qt::AlignCenter, context->window());
    dialog->setObjectName(QStringLiteral("splitPaymentDialog"));
    QPointer<QDialog> guard = dialog.data();
    auto total = [](const SplitState &s) {
        double sum = 0;
        for (const auto &d : s.drafts) sum += d.amount;
        return sum;
    };
    // refresh is stored inside the state, so a strong capture would make the state own itself and
    // never be freed. The local shared pointer in the coroutine frame keeps it alive while the
    // dialog is awaited.
    std::weak_ptr<SplitState> weak = state;
    state->refresh = [weak, &store, net, paidBefore, toCollect, total, chips, list, add, over, error, save, guard] {
        const auto state = weak.lock();
        if (!state) return;
        const double inThis = total(*state);
        const double left = std::max(toCollect - inThis, 0.0);
        // The draft editor doesn't know the limit, so the drafts can add up to too much. With 500
        // to collect, drafts of 300 and 250 make 550: left shows 0, and adding and saving are
        // disabled until a draft is lowered or removed.
        const bool withinLimit = inThis <= toCollect + kMoneyTolerance;
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        auto chip = [](const char *name, const QString &label, double value, bool highlighted) {
            auto *c = new ticketui::DebtAmountChip(label, money(value), highlighted, true);
            c->setObjectName(QLatin1String(name));
            return c;
        };
        line->addWidget(chip("splitNet", QStringLiteral("Net toplam"), net, false), 1);
        line->addWidget(chip("splitPaidBefore", QStringLiteral("Önce alınan"), paidBefore, false), 1);
        line->addWidget(chip("splitInThis", QStringLiteral("Bu işlemde"), inThis, false), 1);
        line->addWidget(chip("splitLeft", QStringLiteral("Kalan"), left, left > kMoneyTolerance), 1);
        ticketparts::replaceIn(chips, row);
        add->setEnabled(withinLimit && left > kMoneyTolerance);
        auto *rows = new QWidget;
        rows->setObjectName(QStringLiteral("splitDrafts"));
        auto *column = new QVBoxLayout(rows);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        if (state->drafts.empty()) {
            auto *empty =
                kit::paragraph(QStringLiteral("Henüz ödeme eklenmedi.\nÖrn. 400 TL Nakit + 600 TL Kredi kartı."), 13,
                               theme::mutedText);
            empty->setAlignment(Qt::AlignCenter);
            empty->setObjectName(QStringLiteral("splitEmpty"));
            column->addSpacing(24);
            column->addWidget(empty);
        }
        // Each row's buttons remember its index. That holds because adding, editing and removing
        // all end in a refresh that builds the rows again.
        for (std::size_t i = 0; i < state->drafts.size(); ++i) {
            const TicketPayment &draft = state->drafts[i];
            if (i > 0) column->addWidget(kit::divider());
            auto *draftRow = new QWidget;
            draftRow->setObjectName(QStringLiteral("splitDraftRow"));
            auto *h = new QHBoxLayout(draftRow);
            h->setContentsMargins(0, 8, 0, 8);
            h->setSpacing(10);
            h->addWidget(kit::iconLabel(lineIcon(LineIcon::payments, theme::primary), 20));
            auto *texts = new QVBoxLayout;
            texts->setSpacing(2);
            texts->addWidget(kit::textLabel(money(draft.amount), 15, QFont::Black, theme::onSurface, "draftAmount"));
            QStringList parts{draft.paymentMethod};
            // The payment carries just the account's id. When no account is found for it, the
            // detail line leaves the name out.
            if (const auto accountRecord = financialAccountOrNull(faceOf(store), draft.financialAccountId))
                parts.append(accountRecord->name);
            if (!draft.note.isEmpty()) parts.append(draft.note);
            texts->addWidget(
                kit::textLabel(parts.join(QStringLiteral(" • ")), 12, QFont::Normal, theme::mutedText, "draftDetail"));
            h->addLayout(texts, 1);
            auto *edit = kit::iconButton(LineIcon::edit, theme::primary, QStringLiteral("Düzenle"), "draftEdit");
            auto *remove = kit::iconButton(LineIcon::remove, theme::error, QStringLiteral("Kaldır"), "draftRemove");
            // Copied because draft refers into the vector, whose elements can move or disappear
            // before the button is clicked.
            const double amount = draft.amount;
            QObject::connect(edit, &QToolButton::clicked, rows, [guard, &store, weak, amount, i] {
                addOrEditDraft(guard, &store, weak.lock(), amount, i);
            });
            QObject::connect(remove, &QToolButton::clicked, rows, [weak, i] {
                const auto s = weak.lock();
                // The index is checked again so that a click from an outdated row can't erase past
                // the end.
                if (!s || i >= s->drafts.size()) return;
                s->drafts.erase(s->drafts.begin() + static_cast<std::ptrdiff_t>(i));
                s->error.reset();
                s->refresh();
            });
            h->addWidget(edit);
            h->addWidget(remove);
            column->addWidget(draftRow);
        }
        ticketparts::replaceIn(list, rows);
        kit::setError(over,
                      withinLimit ? std::nullopt : std::optional(QStringLiteral("Ödeme toplamı kalan borcu aşıyor.")));
        kit::setError(error, state->error);
        // A total below the debt may be saved: 300 of 500 is accepted, and at least one draft is
        // required.
        save->setEnabled(!state->drafts.empty() && withinLimit);
    };
    state->refresh();

    QObject::connect(close, &QToolButton::clicked, dialog, &QDialog::reject);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(add, &QPushButton::clicked, dialog, [guard, &store, weak, toCollect, total] {
        const auto s = weak.lock();
        if (!s) return;
        // Suggests what the drafts still leave open: with 500 to collect and 300 drafted, the
        // editor starts at 200.
        addOrEditDraft(guard, &store, s, std::max(toCollect - total(*s), 0.0), std::nullopt);
    });
    QObject::connect(save, &QPushButton::clicked, dialog, [&store, ticket, weak, toCollect, total, discount, guard] {
        const auto s = weak.lock();
        if (!s || !guard) return;
        const double sum = total(*s);
        // The branches run in order and stop at the first refusal: the total, then the discount,
        // then all drafts in one call. The negated comparison also turns away a total that is not
        // a number. An empty error after the last call means success.
        if (!(sum > 0.0) || sum > toCollect + kMoneyTolerance)
            s->error = QStringLiteral("Tahsilat toplamını kontrol edin.");
        else if (auto refusal = applyTicketDiscountBeforeCollection(store, *ticket, discount))
            s->error = refusal;
        else
            s->error = collectTicketPayments(store, *ticket, s->drafts);
        // On a refusal the dialog stays open with its drafts intact, so the user can correct them
        // and save again.
        if (s->error) return s->refresh();
        guard->accept();
    });
    dismissOnOutsideTap(dialog);
    closeWithOwner(dialog, context);
    const int result = co_await showDialogAndWait(dialog.data());
    // deleteLater lets events still pending for the dialog finish first. The check covers a dialog
    // that was destroyed during the wait.
    if (dialog) dialog->deleteLater();
    co_await waitForDialogRouteToSettle();
    co_return result == QDialog::Accepted;
}

// Returns the entered payment, or nothing when cancelled. It doesn't record the payment on a
// ticket; that is left to the caller. With an existing payment it starts from that one's values
// and ignores the suggested amount.
QCoro::Task<std::optional<TicketPayment>> showTicketPaymentDraftEditor(QWidget *context, AppStore &store,
                                                                       double suggestedAmount,
                                                                       std::optional<TicketPayment> payment) {
    auto state = std::make_shared<DraftState>();
    state->method = payment ? payment->paymentMethod : QStringLiteral("Nakit");
    state->accountId = payment ? payment->financialAccountId : std::nullopt;
    state->paidAt = payment ? payment->paidAt : LocalDateTime::now();
    const double shown = payment ? payment->amount : suggestedAmount;

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("paymentDraftForm"));
    content->setFixedWidth(kit::dialogWidth(context, 560));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    // A zero or negative suggestion leaves the field empty, so the user doesn't have to clear a
    // value that saving would refuse.
    auto *amount = new QLineEdit(shown > 0.0 ? amountFieldText(shown) : QString());
    amount->setObjectName(QStringLiteral("draftAmountField"));
    layout->addWidget(kit::labelled(QStringLiteral("Tahsilat tutarı"), kit::moneyField(amount)));
    auto *method = new QComboBox;
    method->setObjectName(QStringLiteral("draftMethod"));
    method->addItems(kit::paymentMethods());
    layout->addWidget(kit::labelled(QStringLiteral("Ödeme yöntemi"), method));
    auto *account = new FinancialAccountField(
        store, CashType::income, state->method, state->accountId,
        [weak = std::weak_ptr<DraftState>(state)](std::optional<QString> id) {
            if (const auto s = weak.lock()) s->accountId = std::move(id);
        },
        kAccountLabel);
    account->setObjectName(QStringLiteral("draftAccount"));
    layout->addWidget(account);
    auto *date = kit::dateButton(QString(), "draftDate");
    date->setMinimumHeight(38);
    layout->addWidget(date, 0, Qt::AlignLeft);
    auto *note = new QPlainTextEdit(payment ? payment->note : QString());
    note->setObjectName(QStringLiteral("draftNote"));
    note->setFixedHeight(62);
    layout->addWidget(kit::labelled(QStringLiteral("Tahsilat notu (isteğe bağlı)"), note));
    auto *error = kit::errorLine("draftError");
    layout->addWidget(error);

    // The raw pointer to the state avoids a cycle, as the state owns this function.
    state->refresh = [state = state.get(), method, account, date, error] {
        const int index = method->findText(state->method);
        if (index >= 0) {
            method->setCurrentIndex(index);
        } else {
            // A payment may carry a method that is no longer offered. It is added to the box so
            // that editing keeps it; later refreshes find it there, so it is added once.
            method->addItem(state->method);
            method->setCurrentIndex(method->count() - 1);
        }
        account->setArguments(CashType::income, state->method, state->accountId);
        date->setText(QStringLiteral("Tahsilat tarihi: ") + formatDate(state->paidAt));
        kit::setError(error, state->error);
    };
    state->refresh();

    auto *cancel = kit::button(QStringLiteral("Vazgeç"), "draftCancel", ButtonKind::text);
    auto *save = kit::button(QStringLiteral("Kaydet"), "draftSave", ButtonKind::filled);
    // Shared between the save handler, which fills it just before accepting, and the coroutine,
    // which reads it after the dialog has been accepted.
    auto result = std::make_shared<std::optional<TicketPayment>>();
    KeyboardStableAlertOptions options;
    options.title = payment ? QStringLiteral("Tahsilatı düzenle") : QStringLiteral("Tahsilat ekle");
    options.content = new CompactFormScope(content);
    options.actions = {cancel, save};
    options.scrollable = context->window()->width() < 700;
    auto wire = [&store, payment, state, result, cancel, save, method, date, amount, note](QDialog *dialog) {
        QPointer<QDialog> guard = dialog;
        QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
        QObject::connect(method, &QComboBox::activated, dialog, [state, method](int index) {
            state->method = method->itemText(index);
            // Drops the account picked for the previous method, so the save check can't pass on a
            // choice made for another one.
            state->accountId.reset();
            state->error.reset();
            state->refresh();
        });
        QObject::connect(date, &QPushButton::clicked, dialog, [guard, state] { pickPaidDay(guard, state); });
        QObject::connect(save, &QPushButton::clicked, dialog, [&store, payment, state, result, dialog, amount, note] {
            const TypedNumber typed = readTypedNumber(amount->text());
            const std::optional<double> value = typed.value;
            // Covers empty, unreadable, zero and negative input. The account is checked when the
            // amount is good, and that assignment also clears an earlier error.
            if (!value || *value <= 0.0)
                state->error = typed.refusal(QStringLiteral("Sıfırdan büyük geçerli bir tutar girin."));
            else
                state->error = validateFinancialAccountForPayment(faceOf(store), CashType::income, state->accountId,
                                                                  state->method, kAccountLabel);
            if (state->error) return state->refresh();
            TicketPayment made;
            // An edited payment keeps its id and so remains the same record; a new one gets an id
            // from the store.
            made.id = payment ? payment->id : newRecordId(store, "payment");
            made.amount = *value;
            made.paymentMethod = state->method;
            made.paidAt = state->paidAt;
            made.note = note->toPlainText().trimmed();
            // The original creator survives an edit by someone else. A payment without one gets
            // the current user when signed in, and otherwise the field stays unset.
            if (payment && payment->createdByUserId)
                made.createdByUserId = payment->createdByUserId;
            else if (faceOf(store).isAuthenticated())
                made.createdByUserId = faceOf(store).currentUserId;
            made.financialAccountId = state->accountId;
            *result = made;
            dialog->accept();
        });
        amount->setFocus();
    };
    // Arguments of a co_await are built first (GCC 12).
    const QString dialogKey = QStringLiteral("paymentDraftEditor");
    const int answer = co_await kit::showAlertDialog(context, std::move(options), dialogKey, wire);
    // Leaving the dialog in any way other than saving gives no payment, which addOrEditDraft takes
    // as a sign to change nothing.
    if (answer != QDialog::Accepted) co_return std::nullopt;
    std::optional<TicketPayment> made = *result;
    co_return made;
}
