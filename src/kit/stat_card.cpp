/*
 * Builds a figure card from child labels and paints its two small pixmaps itself. The constructor
 * does the whole layout once: the tinted icon in its box, then a column with title, value and
 * subtitle, then a chevron if a tap callback was given. After that the card only waits for a mouse
 * release, which calls the callback. Colours come from the palette and theme unless the options
 * bring an accent or a card colour.
 */
#include "kit/stat_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "kit/plain_label.h"
#include "kit/theme.h"

namespace {

QPixmap tinted(const QIcon &icon, int size, const QColor &colour) {
    QPixmap pixmap = icon.pixmap(size, size);
    QPainter painter(&pixmap);
    // SourceIn keeps the icon's own alpha and takes only the colour of the fill, so the shape
    // survives. In the default mode the fill would cover the whole square.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), colour);
    return pixmap;
}

// A forward chevron; the style's arrow icons are too heavy for the card.
QPixmap forwardArrow(int size, const QColor &colour) {
    QPixmap pixmap(size, size);
    // A new pixmap has undefined contents, so it is cleared before the line is drawn.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(QPolygonF(
        {QPointF(size * 0.35, size * 0.2), QPointF(size * 0.7, size * 0.5), QPointF(size * 0.35, size * 0.8)}));
    return pixmap;
}

// The scale multiplies the inherited size: 9.75 pt at 1.6 gives 15.6 pt. The font must be set in
// points, since pointSizeF() is -1 for one set in pixels.
QLabel *textLabel(const QString &text, double scale, QWidget *parent, bool bold = false) {
    auto *label = new kit::PlainLabel(text, parent);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    font.setBold(bold);
    label->setFont(font);
    return label;
}

}  // namespace

StatCard::StatCard(const QString &title, const QString &value, const QIcon &icon, Options options, QWidget *parent)
    : QFrame(parent), onTap_(std::move(options.onTap)) {
    const bool compact = options.compact;
    const int padding = compact ? 11 : 18;
    const int box = compact ? 36 : 48;
    const int iconSize = compact ? 19 : 24;
    const int gap = compact ? 9 : 14;

    // Must come before styleFrame, which ties its rules to this name. Without it the frame's
    // border would reach the child labels too.
    setObjectName(QStringLiteral("statCard"));
    const QColor card = options.cardColor.value_or(palette().color(QPalette::Base));
    theme::styleFrame(this, card, palette().color(QPalette::Mid), 4);
    setMinimumHeight(compact ? 68 : 92);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(padding, padding, padding, padding);
    row->setSpacing(0);

    auto *iconBox = new kit::PlainLabel(this);
    iconBox->setObjectName(QStringLiteral("statIcon"));
    iconBox->setFixedSize(box, box);
    iconBox->setAlignment(Qt::AlignCenter);
    const QString background = options.accent ? theme::rgba(*options.accent, 0.09) : theme::chipBackground.name();
    const QString border = options.accent ? theme::rgba(*options.accent, 0.28) : theme::outline.name();
    iconBox->setStyleSheet(
        QStringLiteral("QLabel#statIcon { background: %1; border: 1px solid %2; border-radius: 2px; }")
            .arg(background, border));
    iconBox->setPixmap(tinted(icon, iconSize, options.accent.value_or(theme::primary)));
    row->addWidget(iconBox, 0, Qt::AlignVCenter);
    row->addSpacing(gap);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(textLabel(title, 1.0, this));
    texts->addSpacing(3);
    value_ = textLabel(value, 1.6, this, true);
    value_->setObjectName(QStringLiteral("statValue"));
    if (options.accent) {
        QPalette valuePalette = value_->palette();
        valuePalette.setColor(QPalette::WindowText, *options.accent);
        value_->setPalette(valuePalette);
    }
    texts->addWidget(value_);
    if (options.subtitle) {
        texts->addSpacing(3);
        // Narrow cards wrap the subtitle rather than cut it off.
        QLabel *subtitle = textLabel(*options.subtitle, 0.9, this);
        subtitle->setWordWrap(true);
        texts->addWidget(subtitle);
    }
    // The stretch gives the texts the spare width and so pushes the chevron to the right edge.
    row->addLayout(texts, 1);

    // The callback was moved out of the options in the initialiser list, so the member is the one
    // to ask.
    if (onTap_) {
        row->addSpacing(8);
        auto *arrow = new kit::PlainLabel(this);
        arrow->setPixmap(forwardArrow(15, theme::mutedText));
        row->addWidget(arrow, 0, Qt::AlignVCenter);
        setCursor(Qt::PointingHandCursor);
    }
}

void StatCard::mouseReleaseEvent(QMouseEvent *event) {
    // A release outside the card does not count, so a press can be taken back by dragging away.
    if (onTap_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) onTap_();
    QFrame::mouseReleaseEvent(event);
}
