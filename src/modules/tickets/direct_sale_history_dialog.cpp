/*
 * Lists past direct sales as searchable cards that open to show their lines, payments and last
 * refund, and lets a paid sale be refunded in full. The panel keeps little state of its own,
 * mainly the search text and the ids of open cards; a search, a toggle, a relevant store change or
 * a finished refund throws the list widget away and builds a new one from the store. A refund runs
 * from the card's button through a form dialog, which checks the input, closes, and only then asks
 * the store to record it. The dialog functions are coroutines, so whatever they use after a wait
 * is held by value or through a QPointer.
 */
#include "modules/tickets/direct_sale_history_dialog.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "core/records/finance.h"
#include "core/rules/formatters.h"
#include "core/store/app_store_accounts.h"
#include "core/store/app_store_direct_sales.h"
#include "core/store/app_store_lookups.h"
#include "core/store/store_face.h"
#include "kit/alert_dialogs.h"
#include "kit/dialog_barrier.h"
#include "kit/form_pieces.h"
#include "kit/keyboard_safe_dialog.h"
#include "kit/line_icons.h"
#include "kit/page_kit.h"
#include "kit/picker_list.h"
#include "kit/theme.h"
#include "kit/theme_icons.h"
#include "modules/tickets/ticket_widgets.h"
#include "shared/financial_account_field.h"
#include "shared/payment_methods.h"

using kit::button;
using kit::textLabel;

namespace {

// Sales without a closing time fall back to their creation time, so a card has a date to show
// either way.
LocalDateTime saleTime(const SalesTicket &sale) { return sale.closedAt ? *sale.closedAt : sale.createdAt; }

// A quantity in the Turkish form: 2 → "2", 1.5 → "1,5".
QString plainQuantity(double quantity) { return trimmedDecimal(quantity, 3); }

// The refund test comes first, so a fully refunded sale reads "İade edildi" whatever its status.
// Of the rest, every status other than paid reads "İptal".
QString statusWord(const SalesTicket &sale) {
    if (sale.isFullyRefunded()) return QStringLiteral("İade edildi");
    return sale.status == TicketStatus::paid ? QStringLiteral("Tamamlandı") : QStringLiteral("İptal");
}

}  // namespace

// The customer returned by ticketCustomer is dereferenced unchecked, so this relies on getting one
// for every sale, including sales without a chosen customer.
QString directSaleCardTitle(const StoreFace &store, const SalesTicket &sale) {
    return money(sale.taxTotals().gross()) + QStringLiteral(" • ") + ticketui::ticketCustomer(store, sale)->name;
}

// Joins time, status and staff names. Names are gathered in line order and compared as text, not
// by id: lines sold by Ayşe, Can and Ayşe give "Ayşe, Can", and two members who share a name
// appear once. Lines without a staff id, or with one the store doesn't find, add nothing.
QString directSaleCardSubtitle(const StoreFace &store, const SalesTicket &sale) {
    QStringList staff;
    for (const TicketLine &line : sale.lines) {
        if (!line.staffId || line.staffId->isEmpty()) continue;
        if (const auto member = staffByIdOrNull(store, *line.staffId); member && !staff.contains(member->name))
            staff << member->name;
    }
    QString text = formatDateTime(saleTime(sale)) + QStringLiteral(" • ") + statusWord(sale);
    // Without a named staff member the subtitle ends after the status, with no dangling separator.
    if (!staff.isEmpty()) text += QStringLiteral(" • ") + staff.join(QStringLiteral(", "));
    return text;
}

DirectSaleHistoryPanel::DirectSaleHistoryPanel(AppStore &store, QWidget *parent)
    : QWidget(parent), store_(store), search_(new QLineEdit) {
    setObjectName(QStringLiteral("directSaleHistoryPanel"));
    theme::styleFrame(this, theme::surface, {}, 12);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(18, 14, 12, 12);
    header->setSpacing(10);
    header->addWidget(kit::iconLabel(lineIcon(LineIcon::history, theme::primary), 26), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(textLabel(QStringLiteral("Direkt Satış Geçmişi"), 20, QFont::Black, theme::onSurface,
                               "directSaleHistoryTitle"));
    texts->addWidget(
        textLabel(QStringLiteral("Satış, personel ve iade kayıtları"), 13, QFont::Normal, theme::mutedText));
    header->addLayout(texts, 1);
    auto *close = new QToolButton;
    close->setObjectName(QStringLiteral("directSaleHistoryClose"));
    close->setIcon(appIcon(AppIcon::close, theme::mutedText));
    close->setIconSize(QSize(20, 20));
    close->setToolTip(QStringLiteral("Kapat"));
    close->setAutoRaise(true);
    // onClose is looked up at click time, because the owner sets it only after the panel has been
    // constructed.
    connect(close, &QToolButton::clicked, this, [this] {
        if (onClose) onClose();
    });
    header->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(header);
    column->addWidget(kit::divider());

    auto *body = new QVBoxLayout;
    body->setContentsMargins(18, 12, 18, 16);
    body->setSpacing(10);
    search_->setObjectName(QStringLiteral("directSaleHistorySearch"));
    body->addWidget(labelledField(QStringLiteral("Direkt satış ara"), search_,
                                  pickerGlyph(PickerGlyph::search, theme::mutedText),
                                  QStringLiteral("Müşteri, ürün, satış no veya iade nedeni")));
    auto *scroll = kit::plainScroll("directSaleHistoryScroll");
    auto *holder = new QWidget;
    auto *holderColumn = new QVBoxLayout(holder);
    holderColumn->setContentsMargins(0, 0, 6, 0);
    listSlot_ = new QVBoxLayout;
    holderColumn->addLayout(listSlot_);
    // The stretch takes the spare height, so a short list stays at the top. The list goes into
    // listSlot_, a layout of its own, which keeps each rebuilt list above this stretch.
    holderColumn->addStretch(1);
    scroll->setWidget(holder);
    body->addWidget(scroll, 1);
    column->addLayout(body, 1);

    connect(search_, &QLineEdit::textChanged, this, [this] { rebuild(); });
    // Cards show data from tickets, customers and staff, so changes to other collections are
    // ignored unless the current branch changed. A card that starts to show data from another
    // collection needs that collection added here.
    connect(&faceOf(store_), &StoreFace::stateChanged, this, [this](const StoreChange &change) {
        if (!change.currentBranch &&
            !change.touchesAny({Collection::salesTickets, Collection::customers, Collection::staff}))
            return;
        // Gathers a burst of changes into one rebuild: if three arrive before control returns to
        // the event loop, the first queues the timer and the other two stop here. The timer is
        // bound to the panel, so it doesn't fire after the panel is destroyed.
        if (rebuildPending_) return;
        rebuildPending_ = true;
        QTimer::singleShot(0, this, [this] { rebuild(); });
    });
    // Cards ask canCreateDirectSale only while they are being built, so a session change rebuilds
    // them to ask again.
    connect(&faceOf(store_), &StoreFace::sessionChanged, this, [this] { rebuild(); });
    rebuild();
}

// Reads the search field afresh on each call and passes its text on as typed; matching and order
// are left to directSaleHistory.
RecordList<SalesTicket> DirectSaleHistoryPanel::sales() const {
    return directSaleHistory(faceOf(store_), search_->text());
}

// The open state is kept by sale id and not in the card, since a rebuild destroys the cards. An id
// stays in the set while a search hides its sale, so the card is still open when it comes back.
void DirectSaleHistoryPanel::setExpanded(const QString &saleId, bool expanded) {
    if (expanded)
        expanded_.insert(saleId);
    else
        expanded_.remove(saleId);
    rebuild();
}

// Clearing the flag first lets the next store change queue a new rebuild.
void DirectSaleHistoryPanel::rebuild() {
    rebuildPending_ = false;
    // A rebuild can start from a click on a tile inside this very list, so deleting it at once
    // would destroy the button while its signal is still being delivered. Until the deferred
    // deletion happens, hiding keeps the old list from showing beside the new one.
    if (list_) {
        list_->hide();
        list_->deleteLater();
    }
    list_ = new QWidget;
    list_->setObjectName(QStringLiteral("directSaleHistoryList"));
    auto *column = new QVBoxLayout(list_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    const auto shown = sales();
    if (shown.empty()) {
        auto *empty = textLabel(QStringLiteral("Direkt satış kaydı bulunamadı."), 14, QFont::Normal, theme::mutedText,
                                "directSaleHistoryEmpty");
        empty->setAlignment(Qt::AlignCenter);
        column->addSpacing(24);
        column->addWidget(empty);
    }
    for (const auto &sale : shown) column->addWidget(saleCard(sale));
    listSlot_->addWidget(list_);
}

// Builds the card for the sale's current open state. The details don't exist in a closed card;
// toggling goes through setExpanded, which rebuilds the whole list.
QWidget *DirectSaleHistoryPanel::saleCard(const std::shared_ptr<SalesTicket> &sale) {
    const bool open = expanded_.contains(sale->id);
    auto *card = kit::cardBox("directSaleCard");
    card->setProperty("saleId", sale->id);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *tile = new QPushButton;
    tile->setObjectName(QStringLiteral("directSaleTile"));
    tile->setFlat(true);
    tile->setCursor(Qt::PointingHandCursor);
    tile->setStyleSheet(QStringLiteral("QPushButton#directSaleTile { border: none; background: transparent; }"));
    auto *tileLine = new QHBoxLayout(tile);
    tileLine->setContentsMargins(14, 10, 12, 10);
    tileLine->setSpacing(12);
    const bool refunded = sale->isFullyRefunded();
    tileLine->addWidget(kit::iconLabel(
        refunded ? lineIcon(LineIcon::swap, theme::error) : appIcon(AppIcon::pointOfSale, theme::primary), 24));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new kit::ElidedLabel(directSaleCardTitle(faceOf(store_), *sale));
    title->setObjectName(QStringLiteral("directSaleCardTitle"));
    title->setFont(theme::font(15, QFont::Black));
    texts->addWidget(title);
    auto *subtitle = new kit::ElidedLabel(directSaleCardSubtitle(faceOf(store_), *sale));
    subtitle->setObjectName(QStringLiteral("directSaleCardSubtitle"));
    subtitle->setFont(theme::font(12));
    QPalette muted = subtitle->palette();
    muted.setColor(QPalette::WindowText, theme::mutedText);
    subtitle->setPalette(muted);
    texts->addWidget(subtitle);
    tileLine->addLayout(texts, 1);
    tileLine->addWidget(kit::iconLabel(pickerGlyph(PickerGlyph::chevron, theme::mutedText), 18));
    // The labels cover the button, so they let mouse events through to make the whole tile
    // clickable. This has to follow the layout calls above, because findChildren sees only labels
    // that already belong to the tile.
    for (QLabel *label : tile->findChildren<QLabel *>()) label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A push button takes its size hint from its own text and icon, not from a layout placed
    // inside it. Without this minimum the two text rows would be cut off.
    tile->setMinimumHeight(tileLine->sizeHint().height());
    const QString id = sale->id;
    // The captured open state can't go stale, because each toggle replaces this card with a new
    // one. Capturing the id is enough, as setExpanded needs nothing else of the sale.
    connect(tile, &QPushButton::clicked, this, [this, id, open] { setExpanded(id, !open); });
    column->addWidget(tile);
    if (!open) return card;

    auto *details = new QWidget;
    details->setObjectName(QStringLiteral("directSaleDetails"));
    auto *detail = new QVBoxLayout(details);
    detail->setContentsMargins(16, 0, 16, 12);
    detail->setSpacing(6);
    for (const TicketLine &line : sale->lines) {
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        row->addWidget(kit::iconLabel(appIcon(AppIcon::inventory, theme::mutedText), 18), 0, Qt::AlignTop);
        const double gross = line.grossTotal();
        // The unit price is worked back from the line's gross total: a gross of 100 for a quantity
        // of 2.5 shows 40 each. A zero quantity shows 0 instead of dividing by zero.
        const double unit = line.quantity == 0 ? 0.0 : gross / line.quantity;
        auto *lineTexts = new QVBoxLayout;
        lineTexts->setSpacing(0);
        lineTexts->addWidget(new kit::ElidedLabel(line.name));
        lineTexts->addWidget(textLabel(plainQuantity(line.quantity) + QStringLiteral(" × ") + money(unit), 12,
                                       QFont::Normal, theme::mutedText, "directSaleLineQuantity"));
        row->addLayout(lineTexts, 1);
        row->addWidget(textLabel(money(gross), 13, QFont::Bold, theme::onSurface, "directSaleLineGross"));
        detail->addLayout(row);
    }
    detail->addWidget(kit::divider());
    // Names each payment method once, in order of first use: payments by Nakit, Kart and Nakit
    // read "Nakit, Kart".
    QStringList methods;
    for (const TicketPayment &payment : sale->payments)
        if (!methods.contains(payment.paymentMethod)) methods << payment.paymentMethod;
    detail->addWidget(textLabel(QStringLiteral("Ödeme: ") + methods.join(QStringLiteral(", ")), 13, QFont::Bold,
                                theme::onSurface, "directSalePayments"));
    // Trimming only decides whether there is a note to show; the note itself appears as it was
    // stored.
    if (!sale->notes.trimmed().isEmpty())
        detail->addWidget(kit::paragraph(QStringLiteral("Not: ") + sale->notes, 13, theme::onSurface));
    if (!sale->refunds.empty()) {
        // Only the last entry of the refund list is shown, even when there are several.
        const TicketRefund &refund = sale->refunds.back();
        auto *box = new kit::PaintedBox(theme::chipBackground, theme::outlineVariant, 1, "directSaleRefundBox", 6);
        auto *boxLine = new QVBoxLayout(box);
        boxLine->setContentsMargins(10, 8, 10, 8);
        QString text = QStringLiteral("İade: ") + formatDateTime(refund.refundedAt) + QStringLiteral(" • ") +
                       money(refund.amount) + QStringLiteral(" • ") + refund.paymentMethod;
        if (!refund.reason.isEmpty()) text += QStringLiteral("\nNeden: ") + refund.reason;
        auto *label = kit::paragraph(text, 13, theme::onSurface);
        label->setObjectName(QStringLiteral("directSaleRefundText"));
        boxLine->addWidget(label);
        detail->addWidget(box);
    }
    // The button needs a paid sale that isn't fully refunded and a user who may create direct
    // sales; refunding has no separate permission check here.
    if (!refunded && sale->status == TicketStatus::paid && faceOf(store_).canCreateDirectSale()) {
        auto *refundButton = button(QStringLiteral("Tam iade"), "directSaleRefund", ButtonKind::outlined);
        refundButton->setIcon(lineIcon(LineIcon::swap, theme::primary));
        connect(refundButton, &QPushButton::clicked, this, [this, sale] { refund(sale); });
        detail->addWidget(refundButton, 0, Qt::AlignRight);
    }
    column->addWidget(details);
    return card;
}

// The sale is taken by value because a rebuild during the wait can destroy the button whose
// handler holds the other reference. The coroutine's own copy keeps the ticket alive until the
// refund ends.
QCoro::Task<> DirectSaleHistoryPanel::refund(std::shared_ptr<SalesTicket> sale) {
    QPointer<DirectSaleHistoryPanel> alive = this;
    const bool done = co_await showDirectSaleRefundDialog(this, sale, store_);
    // The panel may be destroyed while the dialog is open, so alive is tested before any member is
    // touched. A false result needs no message here: the user cancelled, or the dialog function
    // has already reported the refusal.
    if (!alive || !done) co_return;
    rebuild();
    showSnackBar(this, QStringLiteral("Direkt satış iadesi kaydedildi."));
}

QCoro::Task<> showDirectSaleHistoryDialog(QWidget *context, AppStore &store) {
    auto *panel = new DirectSaleHistoryPanel(store);
    const QSize area = dialogWindowSize(context);
    // Leaves 48 pixels free in each direction, within fixed bounds. A window area of 800 by 600
    // gives a panel of 752 by 552; one 300 wide gives 280, the lower bound, and not 252.
    panel->setFixedSize(std::min(920, std::max(280, area.width() - 48)),
                        std::min(720, std::max(320, area.height() - 48)));
    QPointer<KeyboardSafeDialog> dialog =
        centredPanelDialog(panel, 920, context, QStringLiteral("directSaleHistoryDialog"));
    // Rejecting the dialog is what ends the wait below, so the close button leads to the same
    // cleanup as any other way of closing.
    panel->onClose = [target = dialog.data()] { target->reject(); };
    co_await showDialogAndWait(dialog.data());
    // The dialog can be destroyed during the wait, for example along with its parent; the QPointer
    // is then null and there is nothing left to delete.
    if (dialog) dialog->deleteLater();
    co_await waitForDialogRouteToSettle();
}

// Returns true only when the store has recorded the refund. The form merely collects and checks
// input; refundDirectSale runs after it has closed, so a refusal at that stage appears as a snack
// bar over the context and not in the form.
QCoro::Task<bool> showDirectSaleRefundDialog(QWidget *context, std::shared_ptr<SalesTicket> sale, AppStore &store) {
    QPointer<QWidget> owner(context);
    // The form's answers, shared by the widget callbacks and this coroutine. They are read after
    // the dialog has closed, when its widgets can no longer be relied on.
    struct Values {
        QString method = QStringLiteral("Nakit");
        std::optional<QString> account;
        QString reason;
        bool submitting = false;
    };
    auto values = std::make_shared<Values>();
    // The payments added up, so 100 and 50 show 150. The figure is only displayed:
    // refundDirectSale receives the sale, not this amount.
    double amount = 0.0;
    for (const TicketPayment &payment : sale->payments) amount += payment.amount;
    // Suggests returning the money the way the last payment came in. A sale without payments
    // starts with Nakit and no account.
    if (!sale->payments.empty()) {
        values->method = sale->payments.back().paymentMethod;
        values->account = sale->payments.back().financialAccountId;
    }

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("directSaleRefundForm"));
    content->setFixedWidth(kit::dialogWidth(context, 560));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(textLabel(QStringLiteral("İade tutarı: ") + money(amount), 16, QFont::Black, theme::onSurface,
                                "directSaleRefundAmount"));
    auto *method = new QComboBox;
    method->setObjectName(QStringLiteral("directSaleRefundMethod"));
    method->addItems(kit::paymentMethods());
    method->setCurrentText(values->method);
    column->addWidget(kit::labelled(QStringLiteral("İade yöntemi"), method));
    // A refund pays money out, hence the expense type; the check on confirming must use the same
    // type and label. The callback keeps values->account in step with the field.
    auto *account = new FinancialAccountField(
        store, CashType::expense, values->method, values->account,
        [values](std::optional<QString> id) { values->account = std::move(id); }, QStringLiteral("İade hesabı"));
    account->setObjectName(QStringLiteral("directSaleRefundAccount"));
    column->addWidget(account);
    auto *reason = new QPlainTextEdit;
    reason->setObjectName(QStringLiteral("directSaleRefundReason"));
    reason->setPlaceholderText(QStringLiteral("Örn. ürün değişimi / müşteri iadesi"));
    reason->setTabChangesFocus(true);
    // Room for two lines of text plus 18 pixels: a line spacing of 17 gives 52.
    reason->setFixedHeight(2 * reason->fontMetrics().lineSpacing() + 18);
    column->addWidget(kit::labelled(QStringLiteral("İade nedeni"), reason));
    auto *error = kit::errorLine("directSaleRefundError");
    error->setWordWrap(true);
    column->addWidget(error);

    auto *cancel = button(QStringLiteral("Vazgeç"), "directSaleRefundCancel", ButtonKind::text);
    auto *confirm = button(QStringLiteral("İadeyi tamamla"), "directSaleRefundConfirm", ButtonKind::filled);
    confirm->setIcon(lineIcon(LineIcon::swap, theme::onPrimary));
    KeyboardStableAlertOptions options;
    options.title = QStringLiteral("Direkt satış iadesi");
    options.content = content;
    options.actions = {cancel, confirm};
    options.scrollable = true;
    auto wire = [&store, values, method, account, reason, error, cancel, confirm](QDialog *dialog) {
        QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
        // The signal activated comes from the user's choice only, not from setCurrentText above.
        // The chosen account belonged to the earlier method, so it is dropped both in values and
        // in the field. Picking the same method again also clears it.
        QObject::connect(method, &QComboBox::activated, dialog, [values, method, account, error] {
            values->method = method->currentText();
            values->account.reset();
            account->setArguments(CashType::expense, values->method, std::nullopt);
            kit::setError(error, std::nullopt);
        });
        QObject::connect(
            confirm, &QPushButton::clicked, dialog, [&store, values, method, reason, error, cancel, confirm, dialog] {
                // Checks run in order, reason first and then account, and the first failure leaves
                // the form open with its message. A reason made only of spaces counts as empty.
                const QString text = reason->toPlainText().trimmed();
                if (text.isEmpty()) {
                    kit::setError(error, QStringLiteral("İade nedeni girin."));
                    return;
                }
                if (const auto refusal =
                        validateFinancialAccountForPayment(faceOf(store), CashType::expense, values->account,
                                                           values->method, QStringLiteral("İade hesabı"))) {
                    kit::setError(error, *refusal);
                    return;
                }
                values->submitting = true;
                // Copied now because the coroutine needs the text after the dialog has closed.
                values->reason = text;
                kit::setError(error, std::nullopt);
                // Disabled before accepting, so that a second click can't confirm again while the
                // dialog is closing.
                for (QWidget *w : std::initializer_list<QWidget *>{method, reason, cancel, confirm})
                    w->setEnabled(false);
                dialog->accept();
            });
    };
    const QString name = QStringLiteral("directSaleRefundDialog");
    const int result = co_await kit::showAlertDialog(context, std::move(options), name, wire);
    if (result != QDialog::Accepted) co_return false;
    // The result is a refusal text; an empty optional means the refund was recorded.
    const auto refusal = refundDirectSale(store, *sale, values->method, values->account, values->reason);
    if (!refusal) co_return true;
    // The context may have gone while the dialog was open; the refusal is then not shown, but the
    // caller still gets false.
    if (owner) showSnackBar(owner, *refusal);
    co_return false;
}
