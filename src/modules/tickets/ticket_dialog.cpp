/*
 * Runs the dialog of one sales ticket as a coroutine, from building its state to the message shown
 * after it closes. Buttons start further coroutines that open a dialog or call a store operation
 * on the shared ticket, then set the changed flag and either rebuild the content from the ticket
 * or close. The discount and notes fields live through those rebuilds, and their text reaches the
 * ticket through save. One store batch spans the whole run, so it has to end after the dialog is
 * gone and only while the store still exists.
 */
#include "modules/tickets/ticket_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/records/business.h"
#include "core/records/finance.h"
#include "core/rules/formatters.h"
#include "core/rules/permissions.h"
#include "core/rules/ticket_discount.h"
#include "core/store/app_store.h"
#include "core/store/app_store_customers.h"
#include "core/store/app_store_dashboard.h"
#include "core/store/app_store_tickets.h"
#include "kit/alert_dialogs.h"
#include "kit/dialog_barrier.h"
#include "kit/form_pieces.h"
#include "kit/keyboard_safe_dialog.h"
#include "kit/line_icons.h"
#include "kit/page_kit.h"
#include "kit/theme.h"
#include "kit/theme_icons.h"
#include "modules/tickets/payment_dialogs.h"
#include "modules/tickets/ticket_dialog_parts.h"
#include "modules/tickets/ticket_widgets.h"
#include "shared/compact_date_picker.h"
#include "shared/customer_avatar.h"
#include "shared/edit_conflicts.h"

using namespace ticketparts;

namespace {

// How the dialog ended, which picks the closing message. A plain close has no value here and shows
// none.
enum class CloseAction { savedOpen, fullyPaid, cancelled, deleted };

// State shared by the dialog's widgets and coroutines. showSalesTicketDialog and each running
// coroutine own it; the handlers that start coroutines hold weak pointers, so a widget does not
// keep it alive. The dialog pointer turns null when Qt deletes the window, hence the checks after
// each wait.
struct SalesTicketDialog : std::enable_shared_from_this<SalesTicketDialog> {
    AppStore *store = nullptr;
    std::shared_ptr<SalesTicket> ticket;
    QPointer<QDialog> dialog;
    QLineEdit *discount = nullptr;
    QPlainTextEdit *notes = nullptr;
    // Whether the typed discount is read as a percentage. It starts false because the field is
    // first filled from the ticket's stored amount.
    bool percent = false;
    bool changed = false;
    // The date picked here; the ticket keeps its own createdAt until save writes this one.
    LocalDateTime date;
    std::optional<CloseAction> action;
    // The ticket as the dialog last took it: a save puts on only what the dialog changed of it.
    OpenedRecord<SalesTicket> opened;
    // The store's announcements wait until the dialog closes: the views change once.
    std::unique_ptr<AppStore::ChangeBatch> batch;
    QVBoxLayout *frame = nullptr;  // header, correction row, body and footer, rebuilt whole
    QWidget *content = nullptr;
    // Parts that follow the typed discount.
    QLabel *discountError = nullptr;
    QLabel *discountLabel = nullptr;
    QLabel *discountSuffix = nullptr;
    QVBoxLayout *summarySlot = nullptr;
    WidthRebuild *footer = nullptr;

    // The rights narrow in steps: an open ticket and the permission make it manageable, and
    // financial activity then takes editable away. Such a ticket can still be collected on, but
    // its lines, discount, notes and date are fixed here.
    bool manageable() const {
        return ticket->status == TicketStatus::open && store->hasPermission(UserPermission::ticketsManage);
    }
    bool collected() const { return ticket->status == TicketStatus::open && ticketHasFinancialActivity(*ticket); }
    bool editable() const { return manageable() && !collected(); }
    // Wider than collected(), which wants an open ticket: a paid ticket counts here too, even
    // without financial activity.
    bool closedOrCollected() const {
        return ticket->status == TicketStatus::paid || ticketHasFinancialActivity(*ticket);
    }
    bool fullEditAllowed() const { return closedOrCollected() && !ticket->deletedAt && store->canEditClosedTickets(); }
    bool deleteAllowed() const { return closedOrCollected() && !ticket->deletedAt && store->canDeleteClosedTickets(); }
    // Worked out from the field's text at each call, so the field must exist, even if hidden,
    // wherever the figures are wanted.
    DiscountFigures figures() const { return discountFigures(*ticket, discount->text(), percent); }

    void rebuild();
    void refreshFigures();
    // The action is set before accept, since the code that waits for the dialog reads it
    // afterwards.
    void close(std::optional<CloseAction> how) {
        action = how;
        if (dialog) dialog->accept();
    }
    QWidget *header();
    QWidget *correctionRow();
    QWidget *body();
    void fillFooter(QBoxLayout *layout, bool wide);
};

// Writes the discount, the notes and the date; asks first where another desk changed one of them meanwhile.
// False when the user kept the other desk's values or the dialog went.
QCoro::Task<bool> save(std::shared_ptr<SalesTicketDialog> self);
// These coroutines take the state by value: the copy in the coroutine frame keeps it alive over
// each wait, where a reference could dangle. QCoro starts a task at once and lets it run on when
// the returned object is dropped, which the button handlers rely on.
QCoro::Task<> saveAndClose(std::shared_ptr<SalesTicketDialog> self);
QCoro::Task<> collect(std::shared_ptr<SalesTicketDialog> self);
QCoro::Task<> pickTicketDate(std::shared_ptr<SalesTicketDialog> self);
QCoro::Task<> openLinePrice(std::shared_ptr<SalesTicketDialog> self, QString lineId);
QCoro::Task<> openAddLine(std::shared_ptr<SalesTicketDialog> self, bool product);
QCoro::Task<> openCorrection(std::shared_ptr<SalesTicketDialog> self);
QCoro::Task<> confirmDelete(std::shared_ptr<SalesTicketDialog> self);
QCoro::Task<> openOther(QPointer<QDialog> over, AppStore *store, std::shared_ptr<SalesTicket> other);

QWidget *SalesTicketDialog::header() {
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(18, 14, 12, 12);
    row->setSpacing(12);
    const auto customer = ticketui::ticketCustomer(*store, *ticket);
    row->addWidget(new CustomerAvatar(*customer, 40, 2), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *name = new kit::ElidedLabel(customer->name);
    name->setObjectName(QStringLiteral("ticketCustomerName"));
    name->setFont(theme::font(20, QFont::Bold));
    texts->addWidget(name);
    texts->addWidget(kit::textLabel(ticket->id + QStringLiteral(" • ") + formatDateTime(ticket->createdAt), 12,
                                    QFont::Normal, theme::mutedText, "ticketIdLine"));
    // The button shows the picked date, while the line above shows the ticket's stored one; the
    // two differ until a save.
    if (editable()) {
        auto *dateButton =
            kit::button(QStringLiteral("Adisyon tarihi: ") + formatDate(date), "ticketDateButton", ButtonKind::text);
        dateButton->setIcon(lineIcon(LineIcon::calendar, theme::primary));
        QObject::connect(dateButton, &QPushButton::clicked, box, [weak = weak_from_this()] {
            if (auto self = weak.lock()) pickTicketDate(self);
        });
        texts->addWidget(dateButton, 0, Qt::AlignLeft);
    }
    row->addLayout(texts, 1);
    if (!isAnonymousTicket(*ticket)) {
        auto *history = kit::iconButton(LineIcon::history, theme::primary, QStringLiteral("Geçmiş adisyonlar"),
                                        "ticketHistoryButton");
        QObject::connect(history, &QToolButton::clicked, box, [weak = weak_from_this()] {
            if (auto self = weak.lock()) showCustomerTicketHistory(self->dialog, self->ticket, *self->store);
        });
        row->addWidget(history, 0, Qt::AlignTop);
    }
    row->addWidget(new ticketui::StatusPill(*ticket), 0, Qt::AlignTop);
    auto *close = kit::iconButton(LineIcon::remove, theme::mutedText, QStringLiteral("Kapat"), "ticketCloseIcon");
    close->setIcon(appIcon(AppIcon::close, theme::mutedText));
    // The qualifier is needed: the plain name is the local button here, not the method.
    QObject::connect(close, &QToolButton::clicked, box, [this] { this->close(std::nullopt); });
    row->addWidget(close, 0, Qt::AlignTop);
    return box;
}

// rebuild adds this row only when at least one of the two rights holds, so it does not stand
// empty.
QWidget *SalesTicketDialog::correctionRow() {
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(18, 8, 18, 8);
    row->setSpacing(10);
    if (fullEditAllowed()) {
        auto *edit = kit::button(QStringLiteral("Adisyonu tam düzenle"), "ticketFullEdit", ButtonKind::outlined);
        edit->setIcon(lineIcon(LineIcon::edit, theme::primary));
        QObject::connect(edit, &QPushButton::clicked, box, [weak = weak_from_this()] {
            if (auto self = weak.lock()) openCorrection(self);
        });
        row->addWidget(edit);
    }
    if (deleteAllowed()) {
        auto *remove = kit::button(
            collected() ? QStringLiteral("Kısmi tahsilatlı adisyonu sil") : QStringLiteral("Kapanmış adisyonu sil"),
            "ticketDelete", ButtonKind::outlined);
        remove->setIcon(lineIcon(LineIcon::remove, theme::error));
        remove->setStyleSheet(QStringLiteral("color: %1;").arg(theme::rgba(theme::error)));
        QObject::connect(remove, &QPushButton::clicked, box, [weak = weak_from_this()] {
            if (auto self = weak.lock()) confirmDelete(self);
        });
        row->addWidget(remove);
    }
    row->addStretch(1);
    return box;
}

// Places the two long-lived fields into fresh parts and sets the pointers that refreshFigures
// uses. It must therefore run after rebuild has taken the fields out of the old content and before
// the figures are refreshed.
QWidget *SalesTicketDialog::body() {
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("ticketBody"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(keyboardScrollPadding(dialog));
    column->setSpacing(12);
    if (!collected()) {
        const auto others = ticketui::otherDebtTickets(*store, *ticket);
        if (!others.empty())
            column->addWidget(new ticketui::OtherDebtNotice(others, [weak = weak_from_this()](auto other) {
                if (auto self = weak.lock()) openOther(self->dialog, self->store, other);
            }));
    } else {
        column->addWidget(new ticketui::OldDebtBanner(*ticket));
    }

    auto *heading = new ticketui::WidthSwitch(620, 8);
    heading->box()->addWidget(kit::textLabel(QStringLiteral("İşlemler ve ürünler"), 15, QFont::Bold, theme::onSurface),
                              1);
    if (editable()) {
        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(8);
        // False comes first, so the service button stands before the product button.
        for (const bool product : {false, true}) {
            auto *add = kit::button(product ? QStringLiteral("Ürün ekle") : QStringLiteral("Hizmet ekle"),
                                    product ? "ticketAddProduct" : "ticketAddService", ButtonKind::outlined);
            add->setIcon(lineIcon(product ? LineIcon::shoppingBag : LineIcon::add, theme::primary));
            QObject::connect(add, &QPushButton::clicked, box, [weak = weak_from_this(), product] {
                if (auto self = weak.lock()) openAddLine(self, product);
            });
            buttons->addWidget(add);
        }
        heading->box()->addLayout(buttons);
    }
    column->addWidget(heading);

    column->addWidget(lineCard(*store, *ticket, editable(),
                               {.price =
                                    [weak = weak_from_this()](const QString &lineId) {
                                        if (auto self = weak.lock()) openLinePrice(self, lineId);
                                    },
                                .remove =
                                    [weak = weak_from_this()](const QString &lineId) {
                                        const auto self = weak.lock();
                                        if (!self) return;
                                        // The loop ends with the removal, as the list it walks may
                                        // no longer be the same and the line reference may be
                                        // stale.
                                        for (const auto &line : self->ticket->lines)
                                            if (line.id == lineId) {
                                                removeTicketLine(*self->store, *self->ticket, line);
                                                break;
                                            }
                                        self->changed = true;
                                        self->rebuild();
                                    }}));

    if (editable()) {
        auto editor = discountEditor(discount, percent, [weak = weak_from_this()](bool toPercent) {
            const auto self = weak.lock();
            if (!self) return;
            // The amount is read before the unit changes, because figures() reads the text in the
            // current unit. With a gross subtotal of 400, a typed 10 percent is 40 TL, and
            // switching to TL writes 40; after the switch the same text would count as 10 TL.
            const double amount = self->figures().amount;
            self->percent = toPercent;
            self->discount->setText(switchedDiscountText(amount, toPercent, self->ticket->grossSubtotal()));
            self->rebuild();
        });
        discountError = editor.error;
        discountLabel = editor.label;
        discountSuffix = editor.suffix;
        column->addWidget(editor.box);
    } else {
        // Without the editor its labels go with the old content, so the pointers are cleared for
        // the check in refreshFigures. The field itself stays hidden in the body because figures()
        // still reads its text.
        discountError = discountLabel = discountSuffix = nullptr;
        discount->setParent(box);
        discount->hide();
    }
    notes->setEnabled(editable());
    // rebuild hid the field while moving it, so it has to be shown again.
    notes->show();
    column->addWidget(kit::labelled(QStringLiteral("Adisyon notu"), notes));
    // Left empty here; refreshFigures puts the payment summary in, and replaces it as the discount
    // is typed.
    summarySlot = new QVBoxLayout;
    summarySlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(summarySlot);
    column->addStretch(1);
    return box;
}

// Builds the totals and buttons anew at each fill, so that their enabled state follows the current
// figures. Which buttons exist depends on the ticket's state, and those left out stay null and are
// skipped when placed.
void SalesTicketDialog::fillFooter(QBoxLayout *layout, bool wide) {
    const DiscountFigures f = figures();
    auto *totals = totalsBox(*ticket, f);
    QPushButton *saveButton = nullptr;
    if (editable()) {
        saveButton = kit::button(QStringLiteral("Kaydet ve açık bırak"), "ticketSave", ButtonKind::outlined);
        saveButton->setIcon(lineIcon(LineIcon::copy, theme::primary));
        saveButton->setEnabled(f.valid);
        QObject::connect(saveButton, &QPushButton::clicked, saveButton, [weak = weak_from_this()] {
            if (auto self = weak.lock()) saveAndClose(self);
        });
    }
    QPushButton *collectButton = nullptr;
    if (manageable()) {
        collectButton =
            kit::button(collected() ? QStringLiteral("Kalan borcu tahsil et") : QStringLiteral("Tahsilat al"),
                        "ticketCollect", ButtonKind::filled);
        collectButton->setIcon(lineIcon(LineIcon::payments, theme::onPrimary));
        // A ticket without lines has nothing to collect, and an invalid discount would give a
        // wrong sum to save first.
        collectButton->setEnabled(!ticket->lines.empty() && f.valid);
        QObject::connect(collectButton, &QPushButton::clicked, collectButton, [weak = weak_from_this()] {
            if (auto self = weak.lock()) collect(self);
        });
    } else {
        collectButton = kit::button(QStringLiteral("Kapat"), "ticketPlainClose", ButtonKind::outlined);
        QObject::connect(collectButton, &QPushButton::clicked, collectButton, [this] { close(std::nullopt); });
    }
    QPushButton *collectedClose = nullptr;
    if (collected()) {
        collectedClose = kit::button(QStringLiteral("Kapat"), "ticketCollectedClose", ButtonKind::outlined);
        collectedClose->setIcon(appIcon(AppIcon::close, theme::primary));
        QObject::connect(collectedClose, &QPushButton::clicked, collectedClose, [this] { close(std::nullopt); });
    }
    QPushButton *cancelButton = nullptr;
    if (editable()) {
        cancelButton = kit::button(QStringLiteral("Adisyonu iptal et"), "ticketCancel", ButtonKind::text);
        cancelButton->setIcon(lineIcon(LineIcon::remove, theme::error));
        // Cancelling acts at once, without a question and without save, so the typed discount,
        // notes and date are dropped.
        QObject::connect(cancelButton, &QPushButton::clicked, cancelButton, [this] {
            cancelTicket(*store, *ticket);
            changed = true;
            close(CloseAction::cancelled);
        });
    }
    // In a row, cancel stands alone at the far left, away from the main buttons; stacked, it comes
    // last and collecting moves above the close button.
    if (wide) {
        if (cancelButton) layout->addWidget(cancelButton, 0, Qt::AlignVCenter);
        layout->addStretch(1);
        layout->addWidget(totals, 0, Qt::AlignVCenter);
        for (QPushButton *b : {saveButton, collectedClose, collectButton})
            if (b) layout->addWidget(b, 0, Qt::AlignVCenter);
    } else {
        layout->addWidget(totals);
        for (QPushButton *b : {saveButton, collectButton, collectedClose, cancelButton})
            if (b) layout->addWidget(b);
    }
}

// Runs on each edit of the discount and at the end of rebuild. It changes only the error, the
// summary and the footer and leaves the field in place, so typing does not lose the focus or the
// cursor.
void SalesTicketDialog::refreshFigures() {
    const DiscountFigures f = figures();
    if (discountError) kit::setError(discountError, f.valid ? std::nullopt : std::optional(kDiscountCheckText));
    if (summarySlot) {
        replaceIn(summarySlot, new ticketui::TicketPaymentSummary(
                                   *store, *ticket, customerAccountBalance(*store, ticket->customerId), f.preview));
    }
    if (footer) footer->refill();
}

// Replaces the whole content to match the ticket. The order matters: the fields are taken out and
// the scroll position read while the old content stands, then the new parts are built, and the
// figures are filled in last.
void SalesTicketDialog::rebuild() {
    if (!dialog) return;
    // The two fields outlive the parts they stand in.
    for (QWidget *field : {static_cast<QWidget *>(discount), static_cast<QWidget *>(notes)}) {
        // Qt deletes children with their parent, so the dialog takes the fields over until body()
        // places them again.
        field->hide();
        field->setParent(dialog);
    }
    // Read from the old content, before it is replaced; the first build has none and starts at 0.
    const int scrollAt = [this] {
        auto *scroll = content ? content->findChild<QScrollArea *>(QStringLiteral("ticketScroll")) : nullptr;
        return scroll ? scroll->verticalScrollBar()->value() : 0;
    }();
    if (content) {
        frame->removeWidget(content);
        content->hide();
        // Deleted later, not now: the click that led here may come from a button inside this
        // content, which is still handling its signal. Until then it is out of the layout and
        // hidden.
        content->deleteLater();
    }
    content = new QWidget;
    content->setObjectName(QStringLiteral("ticketContent"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header());
    column->addWidget(kit::divider());
    if (fullEditAllowed() || deleteAllowed()) {
        column->addWidget(correctionRow());
        column->addWidget(kit::divider());
    }
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("ticketScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(body());
    column->addWidget(scroll, 1);
    column->addWidget(kit::divider());
    footer = new WidthRebuild(620, [this](QBoxLayout *layout, bool wide) { fillFooter(layout, wide); });
    footer->setObjectName(QStringLiteral("ticketFooter"));
    footer->setContentsMargins(18, 10, 18, 12);
    column->addWidget(footer);
    frame->addWidget(content);
    // Has to follow body() and the new footer, since it fills the summary slot and the footer they
    // have just made.
    refreshFigures();
    // Put off to the next turn of the event loop, because the new scroll bar has no range before
    // its layout and would clamp the value to 0. With the scroll area as context, the call is
    // dropped if another rebuild deletes it first.
    QTimer::singleShot(0, scroll, [scroll, scrollAt] { scroll->verticalScrollBar()->setValue(scrollAt); });
}

// The dialog's names of the fields it writes.
QString ticketFieldLabel(const QString &key) {
    // Keys are matched exactly, and one the dialog does not write gives an empty label.
    if (key == QLatin1String("discountAmount")) return QStringLiteral("İndirim");
    if (key == QLatin1String("notes")) return QStringLiteral("Notlar");
    if (key == QLatin1String("createdAt")) return QStringLiteral("Adisyon tarihi");
    return {};
}

// Tries the update until it leaves no conflict to ask about. If another desk changed the notes,
// the first try reports them; a yes adds them to the agreed fields and the next try may replace
// them. A field that comes into conflict meanwhile is asked about in a further round.
QCoro::Task<bool> save(std::shared_ptr<SalesTicketDialog> self) {
    for (;;) {
        // The list must tell of this try alone; entries left from the last one would bring up the
        // same question again.
        self->opened.conflicts.clear();
        // A false result without conflicts ends the loop just as a true one does, so only
        // conflicts lead to the question.
        if (updateTicket(*self->store, *self->ticket, self->date, self->notes->toPlainText(), self->figures().amount,
                         &self->opened) ||
            self->opened.conflicts.isEmpty())
            break;
        const QString record = QStringLiteral("%1 adisyonu").arg(self->ticket->id);
        const QStringList fields = toldFields(self->opened.conflicts, ticketFieldLabel);
        const bool replace = co_await confirmReplacingOtherDesk(self->dialog, record, fields);
        // The dialog may have gone while the question was open, and then the agreement is not
        // used.
        if (!replace || !self->dialog) co_return false;
        self->opened.agreed += self->opened.conflicts;
    }
    // The saved ticket becomes the new starting point, and the agreed fields are emptied, so a
    // later save asks afresh about later changes.
    self->opened = {*self->ticket, {}, {}};
    self->changed = true;
    co_return true;
}

// When save returns false the dialog stays open with the typed values.
QCoro::Task<> saveAndClose(std::shared_ptr<SalesTicketDialog> self) {
    if (co_await save(self)) self->close(CloseAction::savedOpen);
}

QCoro::Task<> collect(std::shared_ptr<SalesTicketDialog> self) {
    // The typed discount must be on the ticket before the payment dialog works from it. A ticket
    // that is no longer editable has nothing to write, so it goes straight on. The save stands
    // even if the payment is then cancelled.
    if (self->editable() && !co_await save(self)) co_return;
    const auto customer = ticketui::ticketCustomer(*self->store, *self->ticket);
    const bool done = co_await showPaymentCollectionDialog(self->dialog, customer->name, *self->store, self->ticket);
    if (!self->dialog || !done) co_return;
    self->changed = true;
    // A full payment ends the dialog; after a partial one it stays and is rebuilt, now without the
    // editing parts.
    if (self->ticket->status == TicketStatus::paid) co_return self->close(CloseAction::fullyPaid);
    self->rebuild();
}

QCoro::Task<> pickTicketDate(std::shared_ptr<SalesTicketDialog> self) {
    const LocalDateTime first(2000, 1, 1);
    // The picker goes up to tomorrow at the latest, counted from the moment it is opened.
    const LocalDateTime last = LocalDateTime::now().addDays(1);
    const LocalDateTime start = self->date;
    const auto picked = co_await showCompactDatePicker(self->dialog, first, start, last);
    co_await waitForDialogRouteToSettle();
    // Checked after both waits, since the dialog can go during either; a cancelled picker gives no
    // date.
    if (!self->dialog || !picked) co_return;
    // Only the day changes: a ticket of 3 May 14:35 moved to 1 May becomes 1 May 14:35.
    self->date = LocalDateTime(picked->year(), picked->month(), picked->day(), self->date.hour(), self->date.minute());
    self->changed = true;
    self->rebuild();
}

// The line id is taken by value because the caller's string may go with the rebuilt widgets while
// the price dialog is open.
QCoro::Task<> openLinePrice(std::shared_ptr<SalesTicketDialog> self, QString lineId) {
    const bool stored = co_await showTicketLinePriceDialog(self->dialog, *self->store, self->ticket, lineId);
    if (!self->dialog || !stored) co_return;
    self->changed = true;
    self->rebuild();
}

QCoro::Task<> openAddLine(std::shared_ptr<SalesTicketDialog> self, bool product) {
    const bool added = product ? co_await addProductLine(self->dialog, *self->store, self->ticket)
                               : co_await addServiceLine(self->dialog, *self->store, self->ticket);
    // A cancelled choice leaves the changed flag and the content as they were.
    if (!self->dialog || !added) co_return;
    self->changed = true;
    self->rebuild();
}

QCoro::Task<> openCorrection(std::shared_ptr<SalesTicketDialog> self) {
    const bool saved = co_await showClosedTicketCorrectionDialog(self->dialog, *self->store, self->ticket);
    if (!self->dialog || !saved) co_return;
    // The fields outlive the rebuild and would keep the text from before the correction, so both
    // are filled again from the ticket.
    self->discount->setText(discountText(self->ticket->discountAmount));
    self->notes->setPlainText(self->ticket->notes);
    self->changed = true;
    self->rebuild();
}

QCoro::Task<> confirmDelete(std::shared_ptr<SalesTicketDialog> self) {
    const QString title =
        self->collected() ? QStringLiteral("Kısmi tahsilatlı adisyonu sil") : QStringLiteral("Kapanmış adisyonu sil");
    const bool yes = co_await kit::confirm(
        self->dialog, QStringLiteral("ticketDeleteConfirm"), title,
        QStringLiteral("Bu işlem adisyonu satış ve raporlardan kaldırır; tahsilat, kasa/banka, stok, prim ve sadakat "
                       "kayıtlarını geri alır. Devam edilsin mi?"),
        QStringLiteral("Sil"));
    if (!self->dialog || !yes) co_return;
    // A value here is the reason for a refusal: it is shown over the dialog, which stays open and
    // is not marked as changed.
    if (const auto refusal = deleteClosedTicket(*self->store, *self->ticket)) {
        showSnackBar(self->dialog, *refusal);
        co_return;
    }
    self->changed = true;
    self->close(CloseAction::deleted);
}

// Opens the other ticket over this one, with a state and batch of its own. This dialog stays open
// and is not rebuilt when the other closes.
QCoro::Task<> openOther(QPointer<QDialog> over, AppStore *store, std::shared_ptr<SalesTicket> other) {
    if (over) co_await showSalesTicketDialog(over, *store, other);
}

QString closeMessage(CloseAction action) {
    switch (action) {
        case CloseAction::savedOpen:
            return QStringLiteral("Adisyon kaydedildi ve açık bırakıldı.");
        case CloseAction::fullyPaid:
            return QStringLiteral("Adisyonun tamamı tahsil edildi ve kapatıldı.");
        case CloseAction::cancelled:
            return QStringLiteral("Adisyon iptal edildi.");
        case CloseAction::deleted:
            return QStringLiteral("Adisyon ve bağlı finans kayıtları silindi.");
    }
    return {};
}

}  // namespace

// With initiallyChanged the views are told at the end even if nothing is altered here. The widget
// and the store are watched through QPointer, because either can go while the dialog is open.
QCoro::Task<> showSalesTicketDialog(QWidget *context, AppStore &store, std::shared_ptr<SalesTicket> ticket,
                                    bool initiallyChanged) {
    QPointer<QWidget> owner = context;
    const QPointer<AppStore> storeAlive = &store;
    auto self = std::make_shared<SalesTicketDialog>();
    self->store = &store;
    self->batch = std::make_unique<AppStore::ChangeBatch>(store);
    self->ticket = ticket;
    // A copy, not the shared pointer: save has to compare against the ticket as it stood at
    // opening.
    self->opened = {*ticket, {}, {}};
    self->changed = initiallyChanged;
    self->date = ticket->createdAt;
    self->discount = new QLineEdit(discountText(ticket->discountAmount));
    self->discount->setObjectName(QStringLiteral("ticketDiscount"));
    self->notes = new QPlainTextEdit(ticket->notes);
    self->notes->setObjectName(QStringLiteral("ticketNotes"));
    self->notes->setFixedHeight(74);

    auto *root = new QWidget;
    root->setObjectName(QStringLiteral("salesTicketRoot"));
    // As wide as the dialog frame allows, never wider: a wider body than its frame leaves a strip unpainted.
    const int windowWidth = context->window()->width();
    const QMargins inset = keyboardSafeDialogInset(windowWidth);
    // With insets of 24 a side, a window of 1000 leaves 952 and gives 900, one of 700 gives 652,
    // and one of 300 gives the minimum of 320.
    const int width = std::min(900, std::max(320, windowWidth - inset.left() - inset.right()));
    root->setFixedWidth(width);
    root->setMinimumHeight(std::min(720, std::max(360, context->window()->height() - 48)));
    self->frame = new QVBoxLayout(root);
    self->frame->setContentsMargins(0, 0, 0, 0);
    auto *dialog =
        new KeyboardSafeDialog(new CompactFormScope(root), 900, std::nullopt, Qt::AlignCenter, context->window());
    dialog->setObjectName(QStringLiteral("salesTicketDialog"));
    self->dialog = dialog;
    self->discount->setParent(dialog);
    self->notes->setParent(dialog);
    // textEdited comes only from the user's typing, not from setText, so code that sets the text
    // calls rebuild itself. The connection ends with the dialog.
    QObject::connect(self->discount, &QLineEdit::textEdited, dialog, [raw = self.get()] { raw->refreshFigures(); });
    // Needs the dialog pointer set above; without it rebuild returns at once.
    self->rebuild();
    dismissOnOutsideTap(dialog);
    closeWithOwner(dialog, context);
    co_await showDialogAndWait(dialog);
    if (self->dialog) self->dialog->deleteLater();
    co_await waitForDialogRouteToSettle();
    // Has to come before the next use of the store reference, which gives no sign itself that the
    // store has gone.
    if (!storeAlive) {
        // The store closed while the route settled: its batch is not ended on it.
        (void)self->batch.release();
        co_return;
    }
    // Every change in the dialog was the store's own operation, saved and noted for the cloud when it was made:
    // the views alone are told, so a dialog closed without a change leaves nothing waiting to be sent.
    if (self->changed) store.notifyViews(StoreChange::record(Collection::salesTickets, ticket->id));
    // Ended by hand, after the notice above, rather than left to the state's destructor: a
    // coroutine still running could hold the state and keep the batch open.
    self->batch.reset();
    // Shown on the widget that opened the dialog, as the dialog is gone by now; a plain close says
    // nothing.
    if (owner && self->action) showSnackBar(owner, closeMessage(*self->action), 4000);
}
