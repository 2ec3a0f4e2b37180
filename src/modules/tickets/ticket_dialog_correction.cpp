// The correction of a ticket on which money was collected, through a detached draft.
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/records/finance.h"
#include "core/rules/formatters.h"
#include "core/rules/ticket_discount.h"
#include "core/store/app_store_tickets.h"
#include "core/store/store_face.h"
#include "kit/dialog_barrier.h"
#include "kit/form_pieces.h"
#include "kit/keyboard_safe_dialog.h"
#include "kit/line_icons.h"
#include "kit/page_kit.h"
#include "kit/theme.h"
#include "kit/theme_icons.h"
#include "modules/tickets/payment_dialogs.h"
#include "modules/tickets/ticket_dialog.h"
#include "modules/tickets/ticket_dialog_parts.h"
#include "modules/tickets/ticket_widgets.h"

using namespace ticketparts;

namespace {

// Lets the user rework a ticket that already has payments by editing a separate draft and handing
// it to the store only on Save. The coroutine at the end of the file creates this state, the text
// fields and the footer, then calls rebuild(), which swaps in a new body() and ends in
// refreshFigures(). Adding, pricing or removing a line, or changing a payment, alters the draft,
// clears the last refusal and rebuilds. Typing a discount only refreshes the figures. Save passes
// ticket, draft, notes and discount to applyClosedTicketCorrection and closes the dialog once that
// reports no error.
struct Correction : std::enable_shared_from_this<Correction> {
    AppStore *store = nullptr;
    std::shared_ptr<SalesTicket> ticket;
    std::shared_ptr<SalesTicket> draft;
    // Quantities that count as available on top of the branch stock when a product is added;
    // worked out once from the ticket as it was at opening.
    ItemQuantities credits;
    // Turns null when the dialog is destroyed, which is how code resuming after a co_await learns
    // that the widgets below are gone.
    QPointer<QDialog> dialog;
    // This field and `notes` are created once and outlive each body, so typed text survives a
    // rebuild.
    QLineEdit *discount = nullptr;
    QPlainTextEdit *notes = nullptr;
    bool percent = false;
    // Set when a payment is added, replaced or removed, and passed to the store on Save; it is not
    // reset, even if the payments end up as they began.
    bool paymentsEdited = false;
    std::optional<QString> error;
    QVBoxLayout *bodySlot = nullptr;
    QScrollArea *scroll = nullptr;
    WidthRebuild *footer = nullptr;
    // This label, `figuresSlot` and `errorLine` belong to the current body; body() assigns them
    // anew each time, so do not keep copies of them across a rebuild.
    QLabel *discountError = nullptr;
    QVBoxLayout *figuresSlot = nullptr;
    QLabel *errorLine = nullptr;

    // Works from the text now in the field, not from the draft's stored discount, so `discount`
    // must exist before anything calls this.
    DiscountFigures figures() const { return discountFigures(*draft, discount->text(), percent); }
    double collectedSum() const {
        double sum = 0;
        for (const auto &payment : draft->payments) sum += payment.amount;
        return sum;
    }
    void rebuild();
    void refreshFigures();
    QWidget *body();
};

// Runs detached from the click handler that starts it; the shared pointer taken by value keeps the
// state alive while the line dialog is open.
QCoro::Task<> addLine(std::shared_ptr<Correction> self, bool product) {
    const bool added = product ? co_await addProductLine(self->dialog, *self->store, self->draft, self->credits, true)
                               : co_await addServiceLine(self->dialog, *self->store, self->draft, true);
    // The correction dialog may have been destroyed during the wait, and a cancelled line dialog
    // leaves the draft as it was, so neither case rebuilds.
    if (!self->dialog || !added) co_return;
    self->error.reset();
    self->rebuild();
}

// Edits the price on the draft's line and passes false for the linked appointment update, so the
// appointment is not asked to follow a draft that may still be dropped.
QCoro::Task<> changePrice(std::shared_ptr<Correction> self, QString lineId) {
    const bool stored =
        co_await showTicketLinePriceDialog(self->dialog, *self->store, self->draft, lineId, true, false);
    if (!self->dialog || !stored) co_return;
    self->error.reset();
    self->rebuild();
}

// With a position this edits that payment; without one it adds a payment. The draft changes only
// after the editor returned one, so cancelling has no effect.
QCoro::Task<> editPayment(std::shared_ptr<Correction> self, std::optional<std::size_t> position) {
    std::optional<TicketPayment> existing;
    // A new payment is suggested at what is still owed, never below zero: a total of 500 with 350
    // collected suggests 150, and with 600 collected suggests 0. An existing payment suggests its
    // own amount instead.
    double suggested = std::max(self->figures().totals.gross() - self->collectedSum(), 0.0);
    if (position) {
        existing = self->draft->payments.at(*position);
        suggested = existing->amount;
    }
    const auto payment = co_await showTicketPaymentDraftEditor(self->dialog, *self->store, suggested, existing);
    if (!self->dialog || !payment) co_return;
    // The position is tested again because the list may have changed while the editor was open;
    // without a usable position the payment is appended.
    if (position && *position < self->draft->payments.size())
        self->draft->payments[*position] = *payment;
    else
        self->draft->payments.push_back(*payment);
    self->paymentsEdited = true;
    self->error.reset();
    self->rebuild();
}

// Builds the scrolling part from the draft. It leaves the totals area empty and the error line
// unset, so refreshFigures() has to follow, as rebuild() sees to.
QWidget *Correction::body() {
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(keyboardScrollPadding(dialog));
    column->setSpacing(12);
    auto heading = [column](const QString &title, std::vector<QPushButton *> buttons) {
        auto *row = new ticketui::WidthSwitch(620, 8);
        row->box()->addWidget(kit::textLabel(title, 15, QFont::Bold, theme::onSurface), 1);
        auto *group = new QHBoxLayout;
        group->setSpacing(8);
        for (QPushButton *b : buttons) group->addWidget(b);
        row->box()->addLayout(group);
        column->addWidget(row);
    };
    auto *addService = kit::button(QStringLiteral("Hizmet ekle"), "correctionAddService", ButtonKind::outlined);
    addService->setIcon(lineIcon(LineIcon::add, theme::primary));
    auto *addProduct = kit::button(QStringLiteral("Ürün ekle"), "correctionAddProduct", ButtonKind::outlined);
    addProduct->setIcon(lineIcon(LineIcon::shoppingBag, theme::primary));
    // The handlers in this body hold weak references, so a widget does not prolong the life of the
    // state; a click after the state has gone does nothing.
    QObject::connect(addService, &QPushButton::clicked, box, [weak = weak_from_this()] {
        if (auto self = weak.lock()) addLine(self, false);
    });
    QObject::connect(addProduct, &QPushButton::clicked, box, [weak = weak_from_this()] {
        if (auto self = weak.lock()) addLine(self, true);
    });
    heading(QStringLiteral("İşlemler ve ürünler"), {addService, addProduct});
    column->addWidget(lineCard(faceOf(*store), *draft, true,
                               {.price =
                                    [weak = weak_from_this()](const QString &lineId) {
                                        if (auto self = weak.lock()) changePrice(self, lineId);
                                    },
                                .remove =
                                    [weak = weak_from_this()](const QString &lineId) {
                                        const auto self = weak.lock();
                                        if (!self) return;
                                        // Only the draft loses the line; the ticket itself keeps
                                        // it unless the correction is saved.
                                        std::erase_if(self->draft->lines,
                                                      [&lineId](const TicketLine &l) { return l.id == lineId; });
                                        self->draft->updatedAt = LocalDateTime::now();
                                        self->error.reset();
                                        self->rebuild();
                                    }}));
    // Switching between amount and percentage keeps the value of the discount and rewrites the
    // text to match the new mode.
    auto editor = discountEditor(discount, percent, [weak = weak_from_this()](bool toPercent) {
        const auto self = weak.lock();
        if (!self) return;
        // Read before `percent` changes, because figures() interprets the text by that flag. With
        // a subtotal of 400 and "10" as a percentage the discount is 40; flipping first would read
        // it as 10.
        const double amount = self->figures().amount;
        self->percent = toPercent;
        // setText() does not emit textEdited, so the figures are not refreshed from here; the
        // rebuild below does that.
        self->discount->setText(switchedDiscountText(amount, toPercent, self->draft->grossSubtotal()));
        self->error.reset();
        self->rebuild();
    });
    discountError = editor.error;
    column->addWidget(editor.box);

    auto *addPayment = kit::button(QStringLiteral("Tahsilat ekle"), "correctionAddPayment", ButtonKind::outlined);
    addPayment->setIcon(lineIcon(LineIcon::addCard, theme::primary));
    QObject::connect(addPayment, &QPushButton::clicked, box, [weak = weak_from_this()] {
        if (auto self = weak.lock()) editPayment(self, std::nullopt);
    });
    heading(QStringLiteral("Tahsilatlar"), {addPayment});
    if (draft->payments.empty()) {
        auto *none = new kit::PaintedBox(theme::chipBackground, theme::outline, 1, "correctionNoPayments");
        auto *inner = new QVBoxLayout(none);
        inner->setContentsMargins(12, 12, 12, 12);
        inner->addWidget(
            kit::paragraph(QStringLiteral("Tahsilat kaydı yok. Gerekirse yukarıdan tahsilat ekleyebilirsiniz."), 13,
                           theme::mutedText));
        column->addWidget(none);
    } else {
        auto *card = kit::cardBox("correctionPayments");
        auto *rows = new QVBoxLayout(card);
        rows->setContentsMargins(12, 4, 6, 4);
        rows->setSpacing(0);
        for (std::size_t i = 0; i < draft->payments.size(); ++i) {
            const TicketPayment &payment = draft->payments[i];
            if (i > 0) rows->addWidget(kit::divider());
            auto *row = new QWidget;
            row->setObjectName(QStringLiteral("correctionPaymentRow"));
            auto *h = new QHBoxLayout(row);
            h->setContentsMargins(0, 6, 0, 6);
            h->setSpacing(10);
            h->addWidget(kit::iconLabel(lineIcon(LineIcon::receipt, theme::primary), 18));
            auto *texts = new QVBoxLayout;
            texts->setSpacing(2);
            texts->addWidget(
                kit::textLabel(formatDateTime(payment.paidAt) + QStringLiteral(" • ") + payment.paymentMethod, 13,
                               QFont::Bold, theme::onSurface));
            // The payment's own note comes first; without one, a payment with no financial account
            // is shown as cash and any other as bank or card.
            const QString under = !payment.note.isEmpty()       ? payment.note
                                  : !payment.financialAccountId ? QStringLiteral("Hesap: Kasa")
                                                                : QStringLiteral("Banka / kart tahsilatı");
            texts->addWidget(kit::textLabel(under, 12, QFont::Normal, theme::mutedText));
            h->addLayout(texts, 1);
            h->addWidget(kit::textLabel(money(payment.amount), 14, QFont::ExtraBold, theme::onSurface));
            auto *edit = kit::iconButton(LineIcon::edit, theme::primary, QStringLiteral("Tahsilatı düzenle"),
                                         "correctionPaymentEdit");
            auto *remove = kit::iconButton(LineIcon::remove, theme::error, QStringLiteral("Tahsilat kaydını kaldır"),
                                           "correctionPaymentRemove");
            // Capturing the index works because each change to the payments rebuilds the rows,
            // giving them fresh positions.
            QObject::connect(edit, &QToolButton::clicked, row, [weak = weak_from_this(), i] {
                if (auto self = weak.lock()) editPayment(self, i);
            });
            QObject::connect(remove, &QToolButton::clicked, row, [weak = weak_from_this(), i] {
                const auto self = weak.lock();
                // The index is checked against the current list, since erasing past its end would
                // be undefined behaviour.
                if (!self || i >= self->draft->payments.size()) return;
                self->draft->payments.erase(self->draft->payments.begin() + static_cast<std::ptrdiff_t>(i));
                self->paymentsEdited = true;
                self->error.reset();
                self->rebuild();
            });
            h->addWidget(edit);
            h->addWidget(remove);
            rows->addWidget(row);
        }
        column->addWidget(card);
    }
    figuresSlot = new QVBoxLayout;
    figuresSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(figuresSlot);
    // rebuild() hid this field before moving it, and an explicitly hidden widget stays hidden in
    // its new parent until shown.
    notes->show();
    column->addWidget(kit::labelled(QStringLiteral("Adisyon notu"), notes));
    errorLine = kit::errorLine("correctionError");
    column->addWidget(errorLine);
    column->addStretch(1);
    return box;
}

// The light update used while typing: it leaves the input fields in place, where a rebuild would
// hide the discount field and take the focus from it.
void Correction::refreshFigures() {
    const DiscountFigures f = figures();
    if (discountError) kit::setError(discountError, f.valid ? std::nullopt : std::optional(kDiscountCheckText));
    if (figuresSlot) {
        auto *box = new QWidget;
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        const double collected = collectedSum();
        // Kept at zero or above: a total of 300 with 200 collected leaves 100, while 350 collected
        // leaves 0 and brings up the warning below.
        const double rest = std::max(f.totals.gross() - collected, 0.0);
        auto *chips = new QHBoxLayout;
        chips->setSpacing(8);
        auto *paidChip = new ticketui::DebtAmountChip(QStringLiteral("Tahsil edilen"), money(collected), false, false);
        paidChip->setObjectName(QStringLiteral("correctionCollected"));
        auto *restChip = new ticketui::DebtAmountChip(QStringLiteral("Düzeltme sonrası kalan"), money(rest),
                                                      rest > kMoneyTolerance, false);
        restChip->setObjectName(QStringLiteral("correctionRest"));
        chips->addWidget(paidChip, 1);
        chips->addWidget(restChip, 1);
        column->addLayout(chips);
        // The tolerance keeps rounding remainders in the summed payments from raising the warning.
        if (collected > f.totals.gross() + kMoneyTolerance)
            column->addWidget(
                kit::paragraph(QStringLiteral("Tahsilat toplamı net toplamı aşıyor. Tahsilat tutarını düzenleyin."), 13,
                               theme::error, QFont::Bold));
        replaceIn(figuresSlot, box);
    }
    if (errorLine) kit::setError(errorLine, error);
    // The footer shows the same totals and decides whether Save is enabled, so it must follow each
    // change of draft or discount.
    if (footer) footer->refill();
}

// Replaces the whole body after a change to the draft. The order matters: rescue the fields,
// detach the old body, build the new one, then fill its figures.
void Correction::rebuild() {
    if (!dialog) return;
    // Both fields sit inside the old body; without moving them to the dialog first they would be
    // deleted with it.
    for (QWidget *field : {static_cast<QWidget *>(discount), static_cast<QWidget *>(notes)}) {
        field->hide();
        field->setParent(dialog);
    }
    QWidget *old = scroll->takeWidget();
    // Deleted later, not at once, because the click that led here may come from a button inside
    // that body.
    if (old) old->deleteLater();
    scroll->setWidget(body());
    refreshFigures();
}

}  // namespace

// Returns true only for an accepted dialog, and the Save handler accepts only after the store took
// the correction. Any other way of closing drops the draft.
QCoro::Task<bool> showClosedTicketCorrectionDialog(QWidget *context, AppStore &store,
                                                   std::shared_ptr<SalesTicket> ticket) {
    auto self = std::make_shared<Correction>();
    self->store = &store;
    self->ticket = ticket;
    // A separate object, so the edits made in this dialog do not touch the ticket others hold.
    self->draft = std::make_shared<SalesTicket>(createClosedTicketCorrectionDraft(*ticket));
    self->credits = ticketProductStockCredits(faceOf(store), *ticket);

    auto *root = new QWidget;
    root->setObjectName(QStringLiteral("correctionRoot"));
    // Never wider than the dialog frame allows (see the ticket dialog). Over the ticket dialog it takes that
    // dialog's whole size: a smaller one would leave the ticket's own totals in sight around the draft's.
    QWidget *opener = context->window();
    const bool overDialog = qobject_cast<QDialog *>(opener) != nullptr;
    const QMargins inset = overDialog ? QMargins() : keyboardSafeDialogInset(opener->width());
    // An opener that is itself a dialog has no inset: 700 wide gives 700, 1200 is capped at 900,
    // and 300 is raised to 320.
    root->setFixedWidth(std::min(900, std::max(320, opener->width() - inset.left() - inset.right())));
    root->setMinimumHeight(overDialog ? opener->height() : std::min(720, std::max(360, opener->height() - 48)));
    auto *column = new QVBoxLayout(root);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *head = new QHBoxLayout;
    head->setContentsMargins(18, 14, 12, 12);
    head->addWidget(
        kit::textLabel(ticket->status == TicketStatus::paid ? QStringLiteral("Kapanmış adisyonu düzenle")
                                                            : QStringLiteral("Kısmi tahsilatlı adisyonu düzenle"),
                       20, QFont::Bold, theme::onSurface, "correctionTitle"),
        1);
    auto *close = kit::iconButton(LineIcon::remove, theme::mutedText, QStringLiteral("Kapat"), "correctionClose");
    close->setIcon(appIcon(AppIcon::close, theme::mutedText));
    head->addWidget(close);
    column->addLayout(head);
    column->addWidget(kit::divider());
    self->scroll = new QScrollArea;
    self->scroll->setWidgetResizable(true);
    self->scroll->setFrameShape(QFrame::NoFrame);
    self->scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(self->scroll, 1);
    column->addWidget(kit::divider());

    auto *dialog = new KeyboardSafeDialog(new CompactFormScope(root), 900,
                                          overDialog ? std::optional(inset) : std::nullopt, Qt::AlignCenter, opener);
    dialog->setObjectName(QStringLiteral("ticketCorrectionDialog"));
    self->dialog = dialog;
    // The field opens with the stored discount as an amount, matching `percent`, which starts as
    // false.
    self->discount = new QLineEdit(discountText(self->draft->discountAmount), dialog);
    self->discount->setObjectName(QStringLiteral("correctionDiscount"));
    self->notes = new QPlainTextEdit(self->draft->notes, dialog);
    self->notes->setObjectName(QStringLiteral("correctionNotes"));
    self->notes->setFixedHeight(74);
    // A raw pointer is enough here, as the coroutine holds the state for as long as the dialog is
    // shown. textEdited reports typing, not setText().
    QObject::connect(self->discount, &QLineEdit::textEdited, dialog, [raw = self.get()] {
        raw->error.reset();
        raw->refreshFigures();
    });
    QObject::connect(close, &QToolButton::clicked, dialog, &QDialog::reject);
    self->footer = new WidthRebuild(620, [raw = self.get()](QBoxLayout *layout, bool wide) {
        const DiscountFigures f = raw->figures();
        layout->addWidget(totalsBox(*raw->draft, f), wide ? 1 : 0);
        auto *save = kit::button(QStringLiteral("Değişiklikleri kaydet"), "correctionSave", ButtonKind::filled);
        save->setIcon(lineIcon(LineIcon::copy, theme::onPrimary));
        // A ticket cannot be saved without at least one line or with a discount that does not
        // check out.
        save->setEnabled(!raw->draft->lines.empty() && f.valid);
        QObject::connect(save, &QPushButton::clicked, save, [raw] {
            // Worked out again on the click, so the store gets the discount in the field at that
            // moment. The notes are also read here, as typing does not write them to the draft.
            const DiscountFigures now = raw->figures();
            raw->error = applyClosedTicketCorrection(*raw->store, *raw->ticket, *raw->draft, raw->notes->toPlainText(),
                                                     now.amount, raw->paymentsEdited);
            // A refusal keeps the dialog and the draft open, with the reason on the error line.
            if (raw->error) return raw->refreshFigures();
            if (raw->dialog) raw->dialog->accept();
        });
        layout->addWidget(save, 0, wide ? Qt::AlignBottom : Qt::Alignment());
    });
    self->footer->setContentsMargins(18, 10, 18, 12);
    column->addWidget(self->footer);
    // The first build needs the dialog, scroll area, both fields and footer in place, so it comes
    // after all of them.
    self->rebuild();
    dismissOnOutsideTap(dialog);
    closeWithOwner(dialog, context);
    const int result = co_await showDialogAndWait(dialog);
    // The dialog may already have been destroyed while it was awaited; the guarded pointer
    // prevents a second deletion.
    if (self->dialog) self->dialog->deleteLater();
    co_await waitForDialogRouteToSettle();
    co_return result == QDialog::Accepted;
}
