/*
 * Builds widgets that ticket dialogs share and works out the figures shown in them. Typed discount
 * text goes through discountFigures, whose result feeds totalsBox, so the totals follow the typing
 * while the ticket itself stays unchanged. The widgets are built from the ticket as it is at that
 * moment; a later change is shown by building new ones and putting them in place with replaceIn or
 * WidthRebuild::refill. Replaced widgets are deleted through the event loop, so a click handler
 * may replace the widget that holds its own button.
 */
#include "modules/tickets/ticket_dialog_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "core/records/finance.h"
#include "core/rules/formatters.h"
#include "core/rules/ticket_discount.h"
#include "core/rules/ticket_rules.h"
#include "core/store/store_face.h"
#include "kit/form_pieces.h"
#include "kit/line_icons.h"
#include "kit/page_kit.h"
#include "kit/theme.h"
#include "kit/theme_icons.h"
#include "modules/tickets/ticket_widgets.h"

namespace ticketparts {

// The amount is kept as calculated, even beyond the gross, and only preview is limited. With a
// gross of 200 and an amount of 250, preview is 200, while discountIsValid still judges the 250.
DiscountFigures discountFigures(const SalesTicket &ticket, const QString &text, bool percent) {
    DiscountFigures f;
    const double gross = ticket.grossSubtotal();
    f.typed = parsedDiscountInput(text);
    f.amount = calculatedDiscount(f.typed, percent, gross);
    f.valid = discountIsValid(f.typed, percent, f.amount, gross);
    // Input that gives no finite amount falls back to the discount stored on the ticket, then to
    // 0, because clamp would let a NaN through.
    const double shown = std::isfinite(f.amount) ? f.amount : ticket.discountAmount;
    f.preview = std::clamp(std::isfinite(shown) ? shown : 0.0, 0.0, gross);
    f.totals = previewTicketTotals(ticket, f.amount);
    return f;
}

// Only widgets placed directly in the slot are hidden and deleted. The new widget must not already
// sit there, or the loop would schedule it for deletion too.
void replaceIn(QBoxLayout *slot, QWidget *widget) {
    while (QLayoutItem *item = slot->takeAt(0)) {
        if (QWidget *old = item->widget()) {
            old->hide();
            // A plain delete could destroy a button whose click is still being handled; hiding it
            // first keeps it out of sight until it goes.
            old->deleteLater();
        }
        delete item;
    }
    slot->addWidget(widget);
}

// The first fill happens here, in the wide form, before the real width is known. The callback must
// not rely on a pointer to this object that its owner assigns only after construction.
WidthRebuild::WidthRebuild(int threshold, Fill fill, QWidget *parent)
    : QWidget(parent), threshold_(threshold), fill_(std::move(fill)) {
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    refill();
}

// What the callback created for the former inner widget goes with it, so pointers kept to such
// children must be renewed in the callback.
void WidthRebuild::refill() {
    if (inner_) {
        layout()->removeWidget(inner_);
        inner_->hide();
        // The deletion waits until fill_ has run, so a long-lived widget, such as the field given
        // to discountEditor, can move to the new layout before its former parent is destroyed.
        inner_->deleteLater();
    }
    inner_ = new QWidget(this);
    auto *box = new QBoxLayout(wide_ ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, inner_);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(wide_ ? 10 : 8);
    fill_(box, wide_);
    layout()->addWidget(inner_);
}

void WidthRebuild::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The threshold itself counts as wide: at 600, a width of 600 is laid side by side and 599 is
    // stacked.
    const bool wide = event->size().width() >= threshold_;
    if (wide == wide_) return;
    // Stored before the queued call, so an explicit refill() in between already uses the new form.
    wide_ = wide;
    // Not from inside the layout pass that sized it.
    QTimer::singleShot(0, this, [this] { refill(); });
}

// With editable set, both callbacks must be callable, as a click invokes them unchecked.
QWidget *lineCard(const StoreFace &store, const SalesTicket &ticket, bool editable, LineActions actions,
                  const QString &emptyText) {
    auto *card = kit::cardBox("ticketLines");
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    if (ticket.lines.empty()) {
        auto *empty = kit::paragraph(emptyText, 13, theme::mutedText);
        empty->setObjectName(QStringLiteral("ticketLinesEmpty"));
        empty->setContentsMargins(14, 16, 14, 16);
        column->addWidget(empty);
        return card;
    }
    for (std::size_t i = 0; i < ticket.lines.size(); ++i) {
        const TicketLine &line = ticket.lines[i];
        if (i > 0) column->addWidget(kit::divider());
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("ticketLineRow"));
        row->setProperty("lineId", line.id);
        // Without this a plain child widget would not paint the palette's Window colour, and the
        // alternating rows would look alike.
        row->setAutoFillBackground(true);
        QPalette palette = row->palette();
        palette.setColor(QPalette::Window, i % 2 == 0 ? theme::surface : theme::ticketRowAlternate);
        row->setPalette(palette);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(12, 8, 8, 8);
        h->setSpacing(10);
        const bool service = line.type == TicketLineType::service;
        if (service)
            h->addWidget(kit::iconLabel(appIcon(AppIcon::scissors, theme::primary), 20));
        else
            h->addWidget(kit::iconLabel(lineIcon(LineIcon::shoppingBag, theme::primary), 20));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *name = new kit::ElidedLabel(line.name);
        name->setFont(theme::font(14, QFont::Bold));
        texts->addWidget(name);
        const QString detail = (service ? QStringLiteral("Hizmet") : QStringLiteral("Ürün")) + QStringLiteral(" • ") +
                               ticketui::ticketLineStaffName(store, line) + QStringLiteral(" • ") +
                               quantityText(line.quantity) + QStringLiteral(" × ") + money(line.unitPrice) +
                               QStringLiteral(" • ") + ticketLineTaxLabel(line);
        auto *detailLabel = kit::paragraph(detail, 12, theme::mutedText);
        detailLabel->setObjectName(QStringLiteral("ticketLineDetail"));
        texts->addWidget(detailLabel);
        h->addLayout(texts, 1);
        const QString amount = money(TaxCalculator::calculateLine(line.taxSpec, line.quantity, line.unitPrice).gross());
        if (editable) {
            auto *price = new QPushButton(amount);
            price->setObjectName(QStringLiteral("ticketLinePrice"));
            price->setToolTip(QStringLiteral("Fiyatı değiştir"));
            price->setFlat(true);
            price->setCursor(Qt::PointingHandCursor);
            price->setAutoDefault(false);
            price->setStyleSheet(QStringLiteral("QPushButton#ticketLinePrice { border: none; border-bottom: 1px dotted "
                                                "%1; color: %1; font-weight: 900; font-size: 15px; padding: 2px 2px; "
                                                "background: transparent; }")
                                     .arg(theme::rgba(theme::onSurface)));
            // The id is copied, since the ticket's lines may change or go before the click.
            QObject::connect(price, &QPushButton::clicked, price, [open = actions.price, id = line.id] { open(id); });
            h->addWidget(price, 0, Qt::AlignVCenter);
            auto *remove =
                kit::iconButton(LineIcon::remove, theme::error, QStringLiteral("Satırı kaldır"), "ticketLineRemove");
            QObject::connect(remove, &QToolButton::clicked, remove,
                             [drop = actions.remove, id = line.id] { drop(id); });
            h->addWidget(remove, 0, Qt::AlignVCenter);
        } else {
            h->addWidget(kit::textLabel(amount, 15, QFont::Black, theme::onSurface, "ticketLineAmount"), 0,
                         Qt::AlignVCenter);
        }
        column->addWidget(row);
    }
    return card;
}

// The caller's field is moved into the new box, so build the new editor before the old one is
// deleted, or the field goes with its former parent. The label and suffix are set once from
// percent; switching the mode means building another editor.
DiscountEditor discountEditor(QLineEdit *field, bool percent, std::function<void(bool)> switchMode) {
    DiscountEditor editor;
    auto *row = new ticketui::WidthSwitch(520, 10);
    row->setObjectName(QStringLiteral("discountEditor"));
    row->box()->addWidget(new ticketui::DiscountModeToggle(percent, std::move(switchMode)), 0, Qt::AlignTop);
    auto *fieldBox = new QWidget;
    auto *column = new QVBoxLayout(fieldBox);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    editor.label =
        kit::textLabel(percent ? QStringLiteral("Adisyon indirimi (%)") : QStringLiteral("Adisyon indirimi (TL)"), 12,
                       QFont::Normal, theme::mutedText, "discountLabel");
    column->addWidget(editor.label);
    auto *line = new QHBoxLayout;
    line->setSpacing(6);
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // A layout does not show a widget that was hidden explicitly, so a field hidden earlier would
    // stay invisible.
    field->show();
    line->addWidget(field, 1);
    editor.suffix = kit::textLabel(percent ? QStringLiteral("%") : QStringLiteral("TL"), 13, QFont::DemiBold,
                                   theme::mutedText, "discountSuffix");
    line->addWidget(editor.suffix);
    column->addLayout(line);
    editor.error = kit::errorLine("discountError");
    column->addWidget(editor.error);
    row->box()->addWidget(fieldBox, 1);
    editor.box = row;
    return editor;
}

QWidget *totalsBox(const SalesTicket &ticket, const DiscountFigures &figures) {
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("ticketTotals"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    auto line = [column](const QString &text, const char *name, double size = 12.5,
                         QFont::Weight weight = QFont::Normal) {
        auto *label = kit::textLabel(text, size, weight, theme::onSurface, name);
        label->setAlignment(Qt::AlignRight);
        column->addWidget(label);
    };
    line(QStringLiteral("Ara toplam ") + money(ticket.grossSubtotal()), "totalsSubtotal");
    // Uses the calculated amount, not the clamped preview; a discount within the tolerance counts
    // as none.
    if (figures.amount > kMoneyTolerance) line(QStringLiteral("İndirim -") + money(figures.amount), "totalsDiscount");
    // Without complete tax data the net and tax lines are left out, and the note replaces them
    // only if the ticket has lines.
    if (ticketTaxComplete(ticket)) {
        line(QStringLiteral("Matrah ") + money(figures.totals.net()), "totalsNet");
        line(QStringLiteral("KDV ") + money(figures.totals.tax()), "totalsTax");
    } else if (!ticket.lines.empty()) {
        line(QStringLiteral("KDV bilgisi belirtilmemiş"), "totalsTaxMissing");
    }
    line(QStringLiteral("GENEL TOPLAM ") + money(figures.totals.gross()), "totalsGrand", 15.5, QFont::ExtraBold);
    // The buttons beside it give way first: the figures are never cut.
    box->setMinimumWidth(box->sizeHint().width());
    return box;
}

}  // namespace ticketparts
