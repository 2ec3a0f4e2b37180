#pragma once

#include <qcoro/qcorotask.h>

#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/records/local_date_time.h"
#include "core/rules/compact_dates.h"

class QLabel;
class QVBoxLayout;

// One month as a six-week grid from Monday, with month and year drop-downs; keeps no state of its own.
class CompactMonthPanel : public QWidget {
public:
    struct Actions {
        std::function<void()> previousMonth;
        std::function<void()> nextMonth;
        std::function<void(int)> monthChosen;  // 1–12
        std::function<void(int)> yearChosen;
        std::function<void(const LocalDateTime &)> dayTapped;
        // A tap on a day outside the bounds; none: such days take no taps.
        std::function<void(const LocalDateTime &)> outsideTapped;
    };
    struct Marks {
        std::optional<LocalDateTime> selected;
        std::optional<LocalDateTime> rangeStart;
        std::optional<LocalDateTime> rangeEnd;
    };

    CompactMonthPanel(const LocalDateTime &month, const Marks &marks, const DateBounds &bounds, Actions actions,
                      QWidget *parent = nullptr);

private:
    Actions actions_;
};

struct CompactDateRange {
    LocalDateTime start;
    LocalDateTime end;
};

// The one-date dialog; the answer is a day at midnight.
class CompactDateDialog : public QDialog {
public:
    CompactDateDialog(const LocalDateTime &firstDate, const LocalDateTime &initialDate, const LocalDateTime &lastDate,
                      const QString &helpText, const QString &cancelText, const QString &confirmText,
                      QWidget *parent = nullptr);

    LocalDateTime selectedDate() const { return selectedDate_; }
    LocalDateTime visibleMonth() const { return visibleMonth_; }
    // Why a tapped day outside the bounds was not taken: "Bu gün seçilemez: …".
    static QString outsideText(const DateBounds &bounds, const LocalDateTime &day);

private:
    void refresh();

    DateBounds bounds_;
    LocalDateTime selectedDate_;
    LocalDateTime visibleMonth_;
    QLabel *dateBox_;
    QLabel *refusal_;
    QVBoxLayout *panelSlot_;
    QWidget *panel_ = nullptr;
};

// The range dialog: two panels side by side on wide windows, one panel with start/end chips on narrow ones.
class CompactDateRangeDialog : public QDialog {
public:
    CompactDateRangeDialog(const LocalDateTime &firstDate, const CompactDateRange &initialRange,
                           const LocalDateTime &lastDate, const QString &helpText, const QString &dialogKey,
                           const QString &applyKey, QWidget *parent = nullptr);

    const DateRangeState &state() const { return state_; }
    bool isWide() const { return wide_; }

private:
    void refresh();
    QWidget *panelFor(bool start);

    DateBounds bounds_;
    DateRangeState state_;
    bool editingStart_ = true;
    bool wide_;
    QLabel *rangeBox_;
    QVBoxLayout *panelSlot_;
    QWidget *panels_ = nullptr;
};

QCoro::Task<std::optional<LocalDateTime>> showCompactDatePicker(QWidget *context, LocalDateTime firstDate,
                                                                LocalDateTime initialDate, LocalDateTime lastDate,
                                                                QString helpText = QStringLiteral("Tarih seç"),
                                                                QString cancelText = QStringLiteral("İptal"),
                                                                QString confirmText = QStringLiteral("Uygula"));

QCoro::Task<std::optional<CompactDateRange>> showCompactDateRangePicker(
    QWidget *context, LocalDateTime firstDate, CompactDateRange initialRange, LocalDateTime lastDate,
    QString helpText = QStringLiteral("Tarih aralığı seç"),
    QString dialogKey = QStringLiteral("compact-date-range-dialog"),
    QString applyKey = QStringLiteral("compact-date-range-apply"));

QCoro::Task<std::optional<CompactDateRange>> showDateRangePicker(
    QWidget *context, LocalDateTime firstDate, CompactDateRange initialRange, LocalDateTime lastDate,
    QString helpText = QStringLiteral("Tarih aralığı seç"));

namespace kit {
// The earliest day the cash and bank date pickers offer.
LocalDateTime firstPickerDate();
// The date picker of a form dialog (2020 to 2035); the chosen day reaches `apply` only while the dialog is open.
QCoro::Task<> pickDialogDate(QPointer<QDialog> open, LocalDateTime initial,
                             std::function<void(const LocalDateTime &)> apply);
}  // namespace kit
