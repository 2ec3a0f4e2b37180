/*
 * Draws a customer as a fixed-size square, either a centre-cropped photo or a letter on a filled
 * background. The constructor does the decoding and scaling once, and painting afterwards depends
 * solely on whether the stored pixmap is null. A changed customer therefore needs a new widget.
 */
#include "shared/customer_avatar.h"

#include <QPainter>
#include <QPainterPath>

#include "core/records/customer.h"
#include "kit/theme.h"

namespace {
constexpr qreal kRadius = 2;
}

QString customerAvatarInitial(const QString &name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) return QStringLiteral("?");
    // A surrogate pair is one character to the reader.
    const int length = trimmed.at(0).isHighSurrogate() && trimmed.size() > 1 ? 2 : 1;
    return trimmed.left(length).toUpper();
}

CustomerAvatar::CustomerAvatar(const Customer &customer, int size, int /*cornerRadius*/, QWidget *parent)
    : QWidget(parent), size_(size), initial_(customerAvatarInitial(customer.name)) {
    setFixedSize(size, size);
    for (const ClientPhoto &photo : customer.photos) {
        if (photo.category != ClientPhotoCategory::profile) continue;
        // Only the first profile photo counts; an undecodable one falls back to the initial.
        QPixmap picture;
        // Scales until the shorter side fills the square, so a 200x100 picture at size 42 becomes
        // 84x42 and the excess is cut when painting.
        if (picture.loadFromData(photo.bytes))
            photo_ = picture.scaled(size, size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        break;
    }
}

void CustomerAvatar::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the whole 1px border stroke inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, kRadius, kRadius);
    painter.save();
    painter.setClipPath(shape);
    if (!photo_.isNull()) {
        // Centres the crop: an 84x42 pixmap at size 42 is read from x = 21.
        const QPoint offset((photo_.width() - size_) / 2, (photo_.height() - size_) / 2);
        painter.drawPixmap(0, 0, photo_, offset.x(), offset.y(), size_, size_);
    } else {
        painter.fillRect(rect(), palette().color(QPalette::Highlight));
        QFont font = this->font();
        font.setPixelSize(qMax(1, qRound(size_ * 0.36)));
        font.setWeight(QFont::ExtraBold);
        painter.setFont(font);
        painter.setPen(theme::onPrimary);
        painter.drawText(rect(), Qt::AlignCenter, initial_);
    }
    // Lifts the clip before the border is drawn, as the clip would cut off the outer half of the
    // stroke.
    painter.restore();
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box, kRadius, kRadius);
}
