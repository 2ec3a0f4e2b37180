/*
 * Draws a three-quarter arc that a timer keeps turning.
 */
#include "kit/busy_indicator.h"

#include <QPainter>

BusyIndicator::BusyIndicator(int diameter, QWidget *parent) : QWidget(parent), diameter_(diameter) {
    setFixedSize(diameter, diameter);
    timer_.setInterval(16);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // 6 degrees every 16 ms make a full turn in 60 ticks, about a second.
        angle_ = (angle_ + 6) % 360;
        update();
    });
}

void BusyIndicator::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal stroke = diameter_ / 10.0;
    QPen pen(palette().color(QPalette::Highlight), stroke, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    const QRectF r = QRectF(rect()).adjusted(stroke, stroke, -stroke, -stroke);
    // drawArc counts sixteenths of a degree anticlockwise, so the negated angle turns clockwise.
    p.drawArc(r, -angle_ * 16, 270 * 16);
}
