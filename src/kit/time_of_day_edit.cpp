/*
 * Reads time keys as one growing text instead of section by section. Each digit, colon or dot is
 * tried at the end of typed_, and readTypedTimeOfDay decides whether the result names a time that
 * setTime can show. Focus, a mouse press and keys outside that typing empty typed_, so the next
 * digit starts over. Painting runs the base class first and then lays the arrows over its buttons.
 */
#include "kit/time_of_day_edit.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpression>
#include <QStyleOptionSpinBox>

#include "kit/theme.h"

std::optional<QTime> readTypedTimeOfDay(const QString &text) {
    // The minutes may be empty or one digit so that a half-typed time still reads: "10:" gives
    // 10:00 and "10:3" gives 10:03.
    static const QRegularExpression separated(QStringLiteral("^(\\d{1,2})[:.](\\d{0,2})$"));
    static const QRegularExpression digits(QStringLiteral("^\\d{1,4}$"));
    const QString plain = text.trimmed();
    int hour = -1;
    int minute = 0;
    if (const auto m = separated.match(plain); m.hasMatch()) {
        hour = m.captured(1).toInt();
        minute = m.captured(2).isEmpty() ? 0 : m.captured(2).toInt();
    } else if (digits.match(plain).hasMatch()) {
        // Two digits or fewer are the hour; three or four end with the minutes.
        if (plain.size() <= 2) {
            hour = plain.toInt();
        } else {
            // The last two digits are split off first, so "930" becomes 9 and 30, and "1000"
            // becomes 10 and 00.
            hour = plain.left(plain.size() - 2).toInt();
            minute = plain.right(2).toInt();
        }
    } else {
        return std::nullopt;
    }
    // The patterns check only the shape; "24" and "9:75" pass them and are turned away here.
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59) return std::nullopt;
    return QTime(hour, minute);
}

TimeOfDayEdit::TimeOfDayEdit(QTime time, QWidget *parent) : QTimeEdit(QTime(time.hour(), time.minute()), parent) {
    setDisplayFormat(QStringLiteral("HH:mm"));
    // Room for the arrows beside the padded text of the form style.
    setStyleSheet(QStringLiteral("QTimeEdit { padding-right: 30px; }"));
}

QSize TimeOfDayEdit::sizeHint() const {
    const QSize base = QTimeEdit::sizeHint();
    return {std::max(base.width(), fontMetrics().horizontalAdvance(QStringLiteral("00:00")) + 80),
            std::max(base.height(), 44)};
}

QSize TimeOfDayEdit::minimumSizeHint() const { return sizeHint(); }

void TimeOfDayEdit::paintEvent(QPaintEvent *event) {
    QTimeEdit::paintEvent(event);
    // The program's style sheet draws the two buttons without their arrows: the chevrons are drawn here.
    QStyleOptionSpinBox option;
    initStyleOption(&option);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = isEnabled() ? theme::mutedText : theme::withAlpha(theme::onSurface, 0.30);
    painter.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    for (const bool down : {false, true}) {
        const QRect r = style()->subControlRect(QStyle::CC_SpinBox, &option,
                                                down ? QStyle::SC_SpinBoxDown : QStyle::SC_SpinBoxUp, this);
        // Skipping buttons under 8 px wide keeps the chevron width below at 2 px or more, since 6
        // px are taken off for the margins.
        if (r.width() < 8 || r.height() < 6) continue;
        const QPointF c = QRectF(r).center();
        const qreal w = std::min<qreal>(10, r.width() - 6);
        const qreal h = w * 0.5;
        // The sign flips one shape: a button 20 px wide gives w = 10 and h = 5, and the middle
        // point lies 2.5 px below the centre for down, 2.5 px above it for up.
        const qreal dir = down ? 1 : -1;
        const QPointF points[3] = {QPointF(c.x() - w / 2, c.y() - dir * h / 2), QPointF(c.x(), c.y() + dir * h / 2),
                                   QPointF(c.x() + w / 2, c.y() - dir * h / 2)};
        painter.drawPolyline(points, 3);
    }
}

void TimeOfDayEdit::focusInEvent(QFocusEvent *event) {
    typed_.clear();
    QTimeEdit::focusInEvent(event);
}

void TimeOfDayEdit::mousePressEvent(QMouseEvent *event) {
    typed_.clear();
    QTimeEdit::mousePressEvent(event);
}

void TimeOfDayEdit::keyPressEvent(QKeyEvent *event) {
    const QString text = event->text();
    const bool timeKey = text.size() == 1 && (text[0].isDigit() || text[0] == u':' || text[0] == u'.');
    if (timeKey || (event->key() == Qt::Key_Backspace && !typed_.isEmpty())) {
        const QString next = timeKey ? typed_ + text : typed_.left(typed_.size() - 1);
        // A key that makes no time with what came before starts a new time when it can.
        const std::optional<QTime> time = readTypedTimeOfDay(next);
        // With "2" typed, a "5" makes "25", which is no hour, so the "5" is read alone and gives
        // 05:00. A backspace never takes this path.
        const std::optional<QTime> fresh = !time && timeKey ? readTypedTimeOfDay(text) : std::nullopt;
        // Deleting the last typed key empties only the buffer; the time shown stays as it was.
        if (next.isEmpty()) {
            typed_.clear();
        } else if (time || fresh) {
            typed_ = time ? next : text;
            setTime(time ? *time : *fresh);
            // The cursor follows what was typed: the minutes once they are being written.
            const bool inMinutes = typed_.contains(u':') || typed_.contains(u'.') || typed_.size() > 2;
            setCurrentSection(inMinutes ? QDateTimeEdit::MinuteSection : QDateTimeEdit::HourSection);
        }
        // The key is taken even when it makes no time, such as a first ":", so the base class
        // cannot also edit its section with it. typed_ is then unchanged.
        event->accept();
        return;
    }
    // Arrows, Tab and a backspace with nothing typed go to the base class. The buffer must go
    // first, as the time may change without it.
    typed_.clear();
    QTimeEdit::keyPressEvent(event);
}
