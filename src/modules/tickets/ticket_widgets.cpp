/*
 * Draws sales tickets and the debt on them as small widgets, and holds the store lookups that pick
 * their data. The widgets take the figures when they are built and do not watch the ticket, so a
 * change is shown by making new ones. Amounts are compared with kMoneyTolerance rather than zero,
 * so a rounding residue does not read as debt, credit or discount. otherDebtTickets selects what
 * OtherDebtNotice can show, and its result must be checked for being empty first. Frames styled
 * through frameIn survive a new object name, while OldDebtBanner and StatusPill are styled by
 * theirs.
 */
#include "modules/tickets/ticket_widgets.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <algorithm>

#include "core/records/customer.h"
#include "core/records/finance.h"
#include "core/rules/formatters.h"
#include "core/rules/ticket_rules.h"
#include "core/store/app_store_accounts.h"
#include "core/store/app_store_customers.h"
#include "core/store/app_store_lookups.h"
#include "core/store/store_face.h"
#include "kit/flow_layout.h"
#include "kit/line_icons.h"
#include "kit/page_kit.h"

namespace ticketui {

namespace {

// The frame keeps its look when its owner renames it: the style follows a property, not the name.
void frameIn(QFrame *frame, const QColor &fill, const QColor &border, const char *objectName) {
    frame->setObjectName(QLatin1String(objectName));
    // Set before the style sheet, because the selector reads the property when the style is
    // applied. It also keeps the border off the labels inside: a QLabel is a QFrame too, but
    // carries no ticketBox property.
    frame->setProperty("ticketBox", QLatin1String(objectName));
    frame->setStyleSheet(
        QStringLiteral("QFrame[ticketBox=\"%1\"] { background: %2; border: 1px solid %3; border-radius: 2px; }")
            .arg(QLatin1String(objectName), theme::rgba(fill), theme::rgba(border)));
}

}  // namespace

// Partial payment is tested before the status, so a partly paid ticket gets its own tone whatever
// its status says. ticketStatusText uses the same order; change both together, or the pill's text
// and colour disagree.
const theme::Tone &ticketTone(const SalesTicket &ticket) {
    if (ticket.isPartiallyPaid()) return theme::ticketPartialTone;
    switch (ticket.status) {
        case TicketStatus::open:
            return theme::ticketOpenTone;
        case TicketStatus::paid:
            return theme::ticketPaidTone;
        case TicketStatus::cancelled:
            return theme::ticketCancelledTone;
    }
    return theme::ticketOpenTone;
}

QString ticketStatusText(const SalesTicket &ticket) {
    if (ticket.isPartiallyPaid()) return QStringLiteral("Kısmi tahsilat");
    switch (ticket.status) {
        case TicketStatus::open:
            return QStringLiteral("Açık");
        case TicketStatus::paid:
            return QStringLiteral("Ödendi");
        case TicketStatus::cancelled:
            return QStringLiteral("İptal");
    }
    // A status outside the listed ones has no text, while ticketTone still gives it the open tone.
    return {};
}

// Fill and border are the tone's text colour at 0.11 and 0.38 opacity, not the tone's own fill and
// border.
StatusPill::StatusPill(const SalesTicket &ticket, QWidget *parent) : kit::PlainLabel(ticketStatusText(ticket), parent) {
    setObjectName(QStringLiteral("ticketStatusPill"));
    const QColor colour = ticketTone(ticket).text;
    setFont(theme::font(11, QFont::Bold));
    setStyleSheet(QStringLiteral("QLabel#ticketStatusPill { color: %1; background: %2; border: 1px solid %3;"
                                 " border-radius: 2px; padding: 3px 8px; }")
                      .arg(theme::rgba(colour), theme::rgba(colour, 0.11), theme::rgba(colour, 0.38)));
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

// Starts side by side and later only turns the layout. The children stay the same objects, so
// typed text survives, unlike in ticketparts::WidthRebuild, which builds its content anew.
WidthSwitch::WidthSwitch(int threshold, int spacing, QWidget *parent)
    : QWidget(parent), threshold_(threshold), box_(new QBoxLayout(QBoxLayout::LeftToRight, this)) {
    box_->setContentsMargins(0, 0, 0, 0);
    box_->setSpacing(spacing);
}

void WidthSwitch::resizeEvent(QResizeEvent *event) {
    // The threshold counts as wide: with 520, a width of 520 is side by side and 519 is stacked.
    const auto wanted = event->size().width() >= threshold_ ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (box_->direction() != wanted) box_->setDirection(wanted);
    QWidget::resizeEvent(event);
}

// Highlighting changes the colours in both sizes but enlarges the value only in the full one, to
// 18 from 16; compact chips use 13 either way.
DebtAmountChip::DebtAmountChip(const QString &label, const QString &value, bool highlighted, bool compact,
                               QWidget *parent)
    : QFrame(parent), highlighted_(highlighted) {
    const theme::Tone &debt = theme::ticketDebtTone;
    frameIn(this, highlighted ? debt.fill : theme::withAlpha(theme::surface, 0.96),
            highlighted ? debt.border : theme::outline, "debtAmountChip");
    const QColor text = highlighted ? debt.text : theme::onSurface;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(compact ? 8 : 12, compact ? 5 : 8, compact ? 8 : 12, compact ? 5 : 8);
    layout->setSpacing(compact ? 1 : 3);
    auto *name = new kit::ElidedLabel(label);
    name->setFont(theme::font(compact ? 10.5 : 12, QFont::Bold));
    // Wide enough for the whole label where there is room (a wrapping row of chips sizes them by their hint).
    name->setMinimumWidth(std::min(name->fontMetrics().horizontalAdvance(label) + 2, 150));
    QPalette palette = name->palette();
    palette.setColor(QPalette::WindowText, highlighted ? debt.text : theme::mutedText);
    name->setPalette(palette);
    layout->addWidget(name);
    value_ = kit::textLabel(value, compact ? 13 : (highlighted ? 18 : 16), QFont::Black, text, "chipValue");
    value_->setMinimumWidth(0);
    layout->addWidget(value_);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QString DebtAmountChip::valueText() const { return value_->text(); }

// Unlike DebtAmountChip, it takes its whole tone from the caller and expands sideways, so cards in
// a row can share the width.
AmountBadgeCard::AmountBadgeCard(const QString &label, const QString &value, const theme::Tone &tone, QWidget *parent)
    : QFrame(parent) {
    frameIn(this, tone.fill, tone.border, "amountBadgeCard");
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 7, 10, 7);
    layout->setSpacing(2);
    auto *name = new kit::ElidedLabel(label);
    name->setFont(theme::font(10, QFont::ExtraBold));
    QPalette palette = name->palette();
    palette.setColor(QPalette::WindowText, tone.text);
    name->setPalette(palette);
    layout->addWidget(name);
    value_ = kit::textLabel(value, 13, QFont::Black, tone.text, "badgeValue");
    layout->addWidget(value_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString AmountBadgeCard::valueText() const { return value_->text(); }

// Needs at least one ticket and no null entries, as the oldest is dereferenced for the headline.
// The total covers the whole list while the date is that of the oldest: balances of 100 and 50
// read as 150 left from the earlier date.
OtherDebtNotice::OtherDebtNotice(const std::vector<std::shared_ptr<SalesTicket>> &tickets,
                                 std::function<void(std::shared_ptr<SalesTicket>)> open, QWidget *parent)
    : QFrame(parent) {
    const theme::Tone &debt = theme::ticketDebtTone;
    frameIn(this, debt.fill, debt.border, "otherDebtNotice");
    double total = 0;
    std::shared_ptr<SalesTicket> oldest;
    for (const auto &ticket : tickets) {
        // Balances are added unfiltered, so pass tickets that really owe, such as those from
        // otherDebtTickets; a negative balance would lower the total.
        total += ticket->balance();
        // Of tickets created at the same moment, the one later in the list.
        if (!oldest || ticket->createdAt <= oldest->createdAt) oldest = ticket;
    }
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 10, 12, 10);
    auto *row = new WidthSwitch(620, 10);
    outer->addWidget(row);
    auto *textSide = new QWidget;
    auto *textRow = new QHBoxLayout(textSide);
    textRow->setContentsMargins(0, 0, 0, 0);
    textRow->setSpacing(10);
    textRow->addWidget(kit::iconLabel(lineIcon(LineIcon::wallet, debt.text), 22), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *headline = kit::paragraph(QStringLiteral("Bu müşterinin ") + formatDate(oldest->createdAt) +
                                        QStringLiteral(" tarihinden kalan ") + money(total) +
                                        QStringLiteral(" açık borcu bulunuyor."),
                                    13, debt.text, QFont::Bold);
    headline->setObjectName(QStringLiteral("otherDebtText"));
    texts->addWidget(headline);
    texts->addWidget(kit::paragraph(QStringLiteral("Önceki borç bu yeni adisyona eklenmez; ayrı tahsil edilir."), 12,
                                    theme::dangerText));
    textRow->addLayout(texts, 1);
    row->box()->addWidget(textSide, 1);
    auto *button = new QPushButton(tickets.size() == 1 ? QStringLiteral("Eski adisyonu aç")
                                                       : QStringLiteral("En eski borcu aç (%1)").arg(tickets.size()));
    button->setObjectName(QStringLiteral("otherDebtOpen"));
    setButtonKind(button, ButtonKind::outlined);
    button->setIcon(lineIcon(LineIcon::openInNew, debt.text));
    // The shared pointer is captured by value, which keeps the ticket alive as long as the
    // connection exists.
    QObject::connect(button, &QPushButton::clicked, this, [open, oldest] { open(oldest); });
    row->box()->addWidget(button, 0, Qt::AlignVCenter);
}

// The sentence about a partial payment is fixed text and nothing here checks it, so show the
// banner only for a ticket that has payments.
OldDebtBanner::OldDebtBanner(const SalesTicket &ticket, QWidget *parent) : QFrame(parent) {
    const theme::Tone &debt = theme::ticketDebtTone;
    setObjectName(QStringLiteral("oldDebtBanner"));
    setStyleSheet(QStringLiteral("QFrame#oldDebtBanner { background: %1; border: 1px solid %2; border-left: 4px solid "
                                 "%3; border-radius: 2px; }")
                      .arg(theme::rgba(debt.fill), theme::rgba(debt.border), theme::rgba(theme::error)));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 10, 12, 10);
    layout->setSpacing(6);
    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(kit::iconLabel(lineIcon(LineIcon::history, debt.text), 18));
    head->addWidget(kit::textLabel(QStringLiteral("ÖNCEKİ AÇIK BORÇ"), 13, QFont::ExtraBold, debt.text));
    head->addStretch(1);
    layout->addLayout(head);
    layout->addWidget(kit::paragraph(
        formatDateTime(ticket.createdAt) + QStringLiteral(" tarihli bu adisyonda kısmi tahsilat yapılmıştır."), 12,
        theme::dangerText));
    auto *chips = new QWidget;
    auto *flow = new FlowLayout(10, 8, true, chips);
    flow->addWidget(new DebtAmountChip(QStringLiteral("Ara toplam"), money(ticket.grossSubtotal()), false, true));
    if (ticket.discountAmount > kMoneyTolerance)
        flow->addWidget(new DebtAmountChip(QStringLiteral("İndirim"),
                                           QStringLiteral("-") + money(ticket.discountAmount), false, true));
    flow->addWidget(new DebtAmountChip(QStringLiteral("Net toplam"), money(ticket.total()), false, true));
    flow->addWidget(new DebtAmountChip(QStringLiteral("Tahsil edilen"), money(ticket.paidAmount()), false, true));
    // A negative balance, as after an overpayment, is shown as 0.
    auto *left = new DebtAmountChip(QStringLiteral("KALAN BORÇ"), money(std::max(ticket.balance(), 0.0)), true, true);
    left->setObjectName(QStringLiteral("oldDebtLeft"));
    flow->addWidget(left);
    layout->addWidget(chips);
}

// The filled segment is fixed at construction; a click only reports the wanted mode, so the owner
// has to build a new toggle to show it. Clicking the current mode also calls changed, which must
// accept the same value again.
DiscountModeToggle::DiscountModeToggle(bool percent, std::function<void(bool)> changed, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("discountModeToggle"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (const bool segmentPercent : {false, true}) {
        auto *segment = new QPushButton(segmentPercent ? QStringLiteral("%") : QStringLiteral("TL"));
        segment->setObjectName(segmentPercent ? QStringLiteral("discountPercent") : QStringLiteral("discountTl"));
        setButtonKind(segment, segmentPercent == percent ? ButtonKind::filled : ButtonKind::outlined);
        segment->setProperty("primary", segmentPercent == percent);
        segment->setMinimumSize(54, 36);
        // In a dialog, Enter in the discount field could otherwise press a segment and switch the
        // mode.
        segment->setAutoDefault(false);
        QObject::connect(segment, &QPushButton::clicked, this, [changed, segmentPercent] { changed(segmentPercent); });
        row->addWidget(segment, 1);
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The discount is an argument, not read from the ticket, so a value still being edited can be
// shown. With a subtotal of 500, a discount of 50 and 300 paid, net is 450 and 150 remains.
TicketPaymentSummary::TicketPaymentSummary(AppStore &store, const SalesTicket &ticket, double customerBalance,
                                           double discount, QWidget *parent)
    : QFrame(parent) {
    const double subtotal = ticket.grossSubtotal();
    const double net = std::max(subtotal - discount, 0.0);
    const double paid = ticket.paidAmount();
    const double remaining = std::max(net - paid, 0.0);
    const bool due = remaining > kMoneyTolerance;
    const bool customerDebt = customerBalance > kMoneyTolerance;
    const bool customerCredit = customerBalance < -kMoneyTolerance;
    // A positive customer balance is debt and a negative one credit, and debt wins: with 150 left
    // on this ticket and a balance of -200, the box is still drawn as debt.
    const theme::Tone &tone = due || customerDebt ? theme::ticketDebtTone
                              : customerCredit    ? theme::ticketCreditTone
                                                  : theme::neutralTone;
    frameIn(this, tone.fill, tone.border, "ticketPaymentSummary");
    // Repeats the choice of tone as text, so both conditions must stay in step.
    setProperty("tone", due || customerDebt ? QStringLiteral("debt")
                        : customerCredit    ? QStringLiteral("credit")
                                            : QStringLiteral("neutral"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(6);
    layout->addWidget(kit::textLabel(QStringLiteral("Tahsilat özeti"), 13, QFont::ExtraBold, theme::onSurface));
    auto chipRow = [layout](std::vector<QWidget *> chips) {
        auto *row = new QHBoxLayout;
        row->setSpacing(5);
        for (QWidget *chip : chips) row->addWidget(chip, 1);
        layout->addLayout(row);
    };
    auto chip = [](const char *name, const QString &label, double value, bool highlighted) {
        auto *c = new DebtAmountChip(label, money(value), highlighted, true);
        c->setObjectName(QLatin1String(name));
        return c;
    };
    chipRow({chip("summarySubtotal", QStringLiteral("Ara toplam"), subtotal, false),
             chip("summaryDiscount", QStringLiteral("İndirim"), discount, false),
             chip("summaryNet", QStringLiteral("Net toplam"), net, false)});
    chipRow({chip("summaryPaid", QStringLiteral("Tahsil edilen"), paid, false),
             chip("summaryLeft", due ? QStringLiteral("KALAN BORÇ") : QStringLiteral("Kalan"), remaining, due)});
    // Ends the constructor for a ticket without payments; anything meant for every ticket has to
    // be added above.
    if (ticket.payments.empty()) return;
    layout->addWidget(kit::divider());
    layout->addWidget(kit::textLabel(QStringLiteral("Ödeme geçmişi"), 13, QFont::Bold, theme::onSurface));
    for (const auto &payment : ticket.payments) {
        QString text = formatDateTime(payment.paidAt) + QStringLiteral(" • ") + payment.paymentMethod;
        if (payment.financialAccountId) {
            const auto account = financialAccountOrNull(faceOf(store), payment.financialAccountId);
            // An id that finds no account gets a general word, so the payment still reads as tied
            // to one.
            text += QStringLiteral(" • ") + (account ? account->name : QStringLiteral("Hesap"));
        }
        if (!payment.note.isEmpty()) text += QStringLiteral(" • ") + payment.note;
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(kit::iconLabel(lineIcon(LineIcon::receipt, theme::mutedText), 16));
        auto *label = kit::paragraph(text, 12, theme::onSurface);
        label->setObjectName(QStringLiteral("summaryPaymentText"));
        row->addWidget(label, 1);
        row->addWidget(kit::textLabel(money(payment.amount), 13, QFont::Bold, theme::onSurface));
        layout->addLayout(row);
    }
}

// Never returns null. For an unknown id it makes a Customer with that id and the name "-", which
// is not put into the store, so changes to it are not kept there.
std::shared_ptr<Customer> ticketCustomer(const StoreFace &store, const SalesTicket &ticket) {
    if (auto customer = customerByIdOrNull(store, ticket.customerId)) return customer;
    auto standIn = std::make_shared<Customer>();
    standIn->id = ticket.customerId;
    standIn->name = QStringLiteral("-");
    return standIn;
}

// An open ticket counts as debt only once it has a payment or its stock was applied. An untouched
// ticket of 100 is left out, while the same ticket with 40 paid is included for the 60 left. The
// order is that of ticketsForCustomer, not sorted by age, so OtherDebtNotice looks for the oldest
// itself.
std::vector<std::shared_ptr<SalesTicket>> otherDebtTickets(const StoreFace &store, const SalesTicket &ticket) {
    std::vector<std::shared_ptr<SalesTicket>> found;
    for (const auto &other : ticketsForCustomer(store, ticket.customerId))
        if (other->id != ticket.id && other->status == TicketStatus::open &&
            (!other->payments.empty() || other->stockApplied) && other->balance() > kMoneyTolerance)
            found.push_back(other);
    return found;
}

// Repeats are dropped by name, not by id, in order of first appearance: lines by A, B and A give
// "A, B", and two staff members with one name show once. Lines whose staff is unset or not found
// add nothing.
QString ticketStaffSummary(const StoreFace &store, const SalesTicket &ticket) {
    QStringList names;
    for (const auto &line : ticket.lines) {
        if (!line.staffId) continue;
        const auto staff = staffByIdOrNull(store, *line.staffId);
        if (staff && !names.contains(staff->name)) names.append(staff->name);
    }
    return names.isEmpty() ? QStringLiteral("Personel yok") : names.join(QStringLiteral(", "));
}

// An unset id and an id that finds nobody give the same text, so the result cannot tell them
// apart.
QString ticketLineStaffName(const StoreFace &store, const TicketLine &line) {
    const auto staff = line.staffId ? staffByIdOrNull(store, *line.staffId) : nullptr;
    return staff ? staff->name : QStringLiteral("Personel belirtilmedi");
}

}  // namespace ticketui
