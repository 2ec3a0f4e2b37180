#pragma once

#include <qcoro/qcorotask.h>

#include <QDialog>
#include <optional>

#include "core/rules/appointment_schedule.h"

class QLabel;
class QPushButton;

// What the pages' range dialogs differ in: the title, the 90-day preset, the picker's bounds and how the summary
// joins two dates.
struct RangeDialogSetup {
    QString title = QStringLiteral("Randevu tarih aralığı");
    bool offersNext90Days = true;
    LocalDateTime firstDate = LocalDateTime(2024, 1, 1);
    LocalDateTime lastDate = LocalDateTime(2035, 1, 1);
    QString separator = QStringLiteral(" – ");
    int bodyWidth = 608;  // the dialog's body, its side margins included
    // The boundary buttons stand side by side, this far apart, from this width of the dialog's content.
    int sideBySideFrom = 480;
    int boundaryGap = 12;

    // The money pages' form: three presets, a picker from 2020 to three years ahead, dates joined by " - ", content 470
    // wide, the boundaries side by side from 410 px of content.
    static RangeDialogSetup forPeriods(const QString &title);
};

// "Randevu tarih aralığı": presets or two boundary dates; the page changes only with "Uygula".
class AppointmentRangeDialog : public QDialog {
public:
    AppointmentRangeDialog(const appointmentrules::DayRange &range, QWidget *parent, RangeDialogSetup setup = {});

    const appointmentrules::DayRange &chosen() const { return chosen_; }
    void applyPreset(const appointmentrules::DayRange &range);
    // A start after the end moves the end to it, an end before the start moves the start.
    void setBoundary(bool isStart, const LocalDateTime &day);

private:
    QCoro::Task<> pickBoundary(bool isStart);
    void showChosen();

    appointmentrules::DayRange chosen_;
    RangeDialogSetup setup_;
    QPushButton *startButton_;
    QPushButton *endButton_;
    QLabel *summary_;
};

QCoro::Task<std::optional<appointmentrules::DayRange>> showAppointmentRangeDialog(QWidget *context,
                                                                                  appointmentrules::DayRange range,
                                                                                  RangeDialogSetup setup = {});
