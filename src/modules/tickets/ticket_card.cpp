/*
 * Builds one clickable ticket card: the constructor lays out the labels once from the ticket,
 * paintEvent draws the frame beneath them, and mouseReleaseEvent hands a click to the callback.
 * The labels keep the text they were built with, while the tone is asked for again at each paint,
 * so a changed ticket needs a new card to show its new figures.
 */
#include "modules/tickets/ticket_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "core/records/customer.h"
#include "core/records/finance.h"
#include "core/rules/formatters.h"
#include "core/store/store_face.h"
#include "kit/page_kit.h"
#include "kit/theme.h"
#include "modules/tickets/ticket_widgets.h"
#include "shared/customer_avatar.h"

using kit::textLabel;

TicketCard::TicketCard(AppStore &store, std::shared_ptr<SalesTicket> ticket, std::function<void()> onTap,
                       QWidget *parent)
    : QWidget(parent), ticket_(std::move(ticket)), onTap_(std::move(onTap)) {
    setObjectName(QStringLiteral("ticketCard"));
    setProperty("ticketId", ticket_->id);
    setCursor(Qt::PointingHandCursor);
    // Read through the member: the parameter was moved from in the initialiser list and is null by
    // now.
    const SalesTicket &t = *ticket_;
    const QColor accent = ticketui::ticketTone(t).border;
    const auto customer = ticketui::ticketCustomer(faceOf(store), t);

    auto *column = new QVBoxLayout(this);
    // The left margin makes room for the 5 px stripe of paintEvent: 17 - 5 leaves 12, the same as
    // at the right.
    column->setContentsMargins(17, 12, 12, 10);
    column->setSpacing(8);
    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(new CustomerAvatar(*customer, 36, 2), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *name = new kit::ElidedLabel(customer->name);
    name->setObjectName(QStringLiteral("ticketCardCustomer"));
    name->setFont(theme::font(14, QFont::Bold));
    texts->addWidget(name);
    texts->addWidget(textLabel(formatDateTime(t.createdAt), 12, QFont::Medium, accent, "ticketCardCreated"));
    header->addLayout(texts, 1);
    header->addWidget(new ticketui::StatusPill(t), 0, Qt::AlignTop);
    column->addLayout(header);
    column->addWidget(kit::divider());

    auto *footer = new QHBoxLayout;
    footer->setSpacing(10);
    auto *left = new QVBoxLayout;
    left->setSpacing(2);
    left->addWidget(textLabel(QString::number(t.lines.size()) + QStringLiteral(" kalem"), 12, QFont::Normal,
                              theme::mutedText, "ticketCardLines"));
    // The two branches share one object name, as at most one of them runs; a ticket that fits
    // neither shows the line count alone.
    if (t.isPartiallyPaid()) {
        auto *paid = new kit::ElidedLabel(QStringLiteral("Tahsil ") + money(t.paidAmount()) +
                                          QStringLiteral(" • Kalan ") + money(t.balance()));
        paid->setObjectName(QStringLiteral("ticketCardProgress"));
        paid->setFont(theme::font(11, QFont::DemiBold));
        QPalette palette = paid->palette();
        palette.setColor(QPalette::WindowText, accent);
        paid->setPalette(palette);
        left->addWidget(paid);
    } else if (t.status == TicketStatus::paid && t.closedAt) {
        auto *closed = new kit::ElidedLabel(QStringLiteral("Kapandı ") + formatDateTime(*t.closedAt));
        closed->setObjectName(QStringLiteral("ticketCardProgress"));
        closed->setFont(theme::font(12));
        left->addWidget(closed);
    }
    footer->addLayout(left, 1);
    footer->addWidget(textLabel(money(t.total()), 16, QFont::Bold, theme::onSurface, "ticketCardTotal"), 0,
                      Qt::AlignBottom);
    column->addLayout(footer);
}

void TicketCard::paintEvent(QPaintEvent *) {
    const theme::Tone &tone = ticketui::ticketTone(*ticket_);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards, so that the 1 px outline falls wholly inside the widget instead of
    // being cut at its edge.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(frame, 4, 4);
    painter.fillPath(shape, tone.fill);
    painter.setClipPath(shape);
    painter.fillRect(QRectF(0, 0, 5, height()), tone.border);
    painter.fillRect(QRectF(0, 0, width(), 1), theme::withAlpha(tone.border, 0.55));
    // The clip keeps the stripe and the top line within the rounded corners; it must end before
    // the outline, whose outer half lies beyond the path.
    painter.setClipping(false);
    painter.setPen(QPen(theme::withAlpha(tone.border, 0.30), 1));
    painter.drawPath(shape);
}

void TicketCard::mouseReleaseEvent(QMouseEvent *event) {
    // A release outside the card is no click, so a press can be taken back by dragging away. Other
    // buttons, or an empty callback, leave the event to QWidget.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) {
        onTap_();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}
