#pragma once

#include <qcoro/qcorotask.h>

#include <QDialog>
#include <optional>

#include "core/rules/appointment_schedule.h"

class QLabel;
class QPushButton;

// "Randevu tarih aralığı": presets or two boundary dates; the page changes only with "Uygula".
class AppointmentRangeDialog : public QDialog {
public:
    AppointmentRangeDialog(const appointmentrules::DayRange &range, QWidget *parent);

    const appointmentrules::DayRange &chosen() const { return chosen_; }
    void applyPreset(const appointmentrules::DayRange &range);
    // A start after the end moves the end to it, an end before the start moves the start.
    void setBoundary(bool isStart, const LocalDateTime &day);

private:
    QCoro::Task<> pickBoundary(bool isStart);
    void showChosen();

    appointmentrules::DayRange chosen_;
    QPushButton *startButton_;
    QPushButton *endButton_;
    QLabel *summary_;
};

QCoro::Task<std::optional<appointmentrules::DayRange>> showAppointmentRangeDialog(QWidget *context,
                                                                                  appointmentrules::DayRange range);
