/*
 * Builds two pieces for the navigation and account widgets: a scroll area whose rows the caller
 * fills in later, and a drawn square with an initial.
 */
#include "app/shell_navigation.h"

// A scrolling column for the navigation rows, see-through so the panel's ground shows; the rows go into
// the returned layout.
QScrollArea *rowsArea(QWidget *parent, QVBoxLayout **rows, int spacing, const QColor &ground, bool dark) {
    auto *scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QString css = QStringLiteral("QScrollArea, QWidget#qt_scrollarea_viewport, QWidget#rowsHost { background: %1; }")
                      .arg(ground.name());
    if (dark)
        css +=
            QStringLiteral(" QScrollBar::handle:vertical { background: %1; }").arg(theme::rgba(theme::onPrimary, 0.20));
    scroll->setStyleSheet(css);
    // The object name ties this widget to the #rowsHost rule above, which gives it the ground
    // colour.
    auto *host = new QWidget(scroll);
    host->setObjectName(QStringLiteral("rowsHost"));
    auto *column = new QVBoxLayout(host);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    *rows = new QVBoxLayout;
    (*rows)->setSpacing(spacing);
    column->addLayout(*rows);
    // The stretch follows the nested rows layout, so rows added to that layout later still stay
    // above it and gather at the top.
    column->addStretch(1);
    scroll->setWidget(host);
    return scroll;
}

QPixmap initialSquare(const QString &initial, int size) {
    const qreal dpr = 2.0;
    // Drawn at twice the logical size to stay sharp on dense screens: size 28 gives 56 by 56
    // pixels, while the painter still works in units of 28.
    QPixmap pm(QSize(size, size) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(theme::primary);
    p.drawRoundedRect(QRectF(0, 0, size, size), 6, 6);
    p.setFont(theme::font(size * 0.46, QFont::Bold));
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, initial);
    return pm;
}
