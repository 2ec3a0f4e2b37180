#pragma once

// The one time box of the program ("HH:mm"): what is typed is read as a whole time, so "10:00", "1000" or
// "9.30" give that time wherever the cursor stood; the arrows step the section under the cursor.

#include <QTime>
#include <QTimeEdit>
#include <optional>

// The time a typed text names: "H", "HH", "H:mm", "HH:mm" ("." or ":" between), "HMM", "HHMM"; an unfinished
// minute ("10:" or "10:3") counts as far as typed. None for anything else or a time past 23:59.
std::optional<QTime> readTypedTimeOfDay(const QString &text);

class TimeOfDayEdit : public QTimeEdit {
public:
    explicit TimeOfDayEdit(QTime time, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // The keys typed since the box was entered; a key that would make no time is not taken.
    QString typed_;
};
