/*
 * Keeps to a square of the given diameter and runs its animation timer only between show and hide,
 * so a hidden indicator asks for no repaints.
 */
#pragma once

#include <QTimer>
#include <QWidget>

// A circular progress indicator of indeterminate length.
class BusyIndicator : public QWidget {
public:
    explicit BusyIndicator(int diameter, QWidget *parent = nullptr);
    QSize sizeHint() const override { return QSize(diameter_, diameter_); }

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override { timer_.start(); }
    void hideEvent(QHideEvent *) override { timer_.stop(); }

private:
    int diameter_;
    int angle_ = 0;
    QTimer timer_;
};
