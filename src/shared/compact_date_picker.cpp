/*
 * Lets the user choose a day, or a range of days, from month grids inside fixed bounds. The
 * dialogs hold the chosen days and the visible months; a month panel only draws what it is given
 * and reports clicks through its actions. Each action that changes the dialog's state calls
 * `refresh`, which builds new panels from that state and swaps them for the old ones. The
 * coroutines at the end show a dialog, wait for it and answer the choice, or none when it was
 * cancelled or destroyed meanwhile.
 */
#include "shared/compact_date_picker.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/rules/formatters.h"
#include "kit/line_icons.h"
#include "kit/plain_label.h"
#include "kit/theme.h"
#include "kit/theme_icons.h"

namespace {

const QColor kDisabledText = theme::withAlpha(theme::mutedText, 0.45);

// The week's columns from Monday on. The day cells are placed by their index in monthGridDays, so
// both must start the week on the same day.
const char *const kWeekdays[] = {"Pzt", "Sal", "Çar", "Per", "Cum", "Cmt", "Paz"};

constexpr int kCellHeight = 40;
constexpr int kCellWidth = 42;  // 1.05 × the height

// Compares year, month and day and ignores the time of day, so a selected 10 March 14:30 still
// marks the cell of 10 March. An empty `b` matches no day.
bool sameDay(const LocalDateTime &a, const std::optional<LocalDateTime> &b) {
    return b && a.year() == b->year() && a.month() == b->month() && a.day() == b->day();
}

// The width of the window around the context, not of the context itself. Without a context the
// screen's available width stands in, and without a screen 1024, which is enough for the two-panel
// range layout.
int windowWidthOf(const QWidget *context) {
    if (context && context->window()) return context->window()->width();
    if (const QScreen *screen = QGuiApplication::primaryScreen()) return screen->availableSize().width();
    return 1024;
}

// Icon, bold help text and the close button.
QHBoxLayout *headerRow(QDialog *dialog, LineIcon icon, const QString &helpText) {
    auto *row = new QHBoxLayout;
    // The widgets of this row get no parent here: they pass to the dialog when the caller adds the
    // row to the dialog's column layout.
    auto *iconLabel = new kit::PlainLabel;
    iconLabel->setPixmap(lineIcon(icon, theme::primary).pixmap(20, 20));
    row->addWidget(iconLabel);
    auto *help = new kit::PlainLabel(helpText);
    QFont bold = help->font();
    bold.setBold(true);
    help->setFont(bold);
    row->addWidget(help, 1);
    auto *close = new QToolButton;
    close->setObjectName(QStringLiteral("close"));
    close->setIcon(appIcon(AppIcon::close, theme::onSurface));
    close->setToolTip(QStringLiteral("Kapat"));
    close->setAutoRaise(true);
    // Closing here ends the dialog as rejected, just like the cancel button, so the waiting
    // coroutine answers none.
    QObject::connect(close, &QToolButton::clicked, dialog, &QDialog::reject);
    row->addWidget(close);
    return row;
}

QLabel *valueBox(QWidget *parent) {
    auto *box = new kit::PlainLabel(parent);
    box->setObjectName(QStringLiteral("dateValue"));
    box->setAlignment(Qt::AlignCenter);
    box->setFrameShape(QFrame::StyledPanel);
    box->setMinimumHeight(34);
    QFont bold = box->font();
    bold.setBold(true);
    box->setFont(bold);
    return box;
}

// Takes `current` by reference so that the dialog's own pointer moves on to the new widget. On the
// first call it is null and there is nothing to take out.
void replaceIn(QVBoxLayout *slot, QWidget *&current, QWidget *next) {
    if (current) {
        current->hide();
        // Without a parent the old widget leaves the layout at once, although it is destroyed
        // later; otherwise the old and the new panel would share the slot until then.
        current->setParent(nullptr);
        current->deleteLater();  // a cell of it may still be in its click handler
    }
    current = next;
    slot->addWidget(current);
}

}  // namespace

// Draws one month from the values given and never changes its own display: a new month or mark
// needs a new panel. All actions except `outsideTapped` are called without a check, so the owner
// must set them.
CompactMonthPanel::CompactMonthPanel(const LocalDateTime &month, const Marks &marks, const DateBounds &bounds,
                                     Actions actions, QWidget *parent)
    : QWidget(parent), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("monthPanel"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto *head = new QHBoxLayout;
    auto *previous = new QToolButton(this);
    previous->setObjectName(QStringLiteral("previousMonth"));
    previous->setIcon(lineIcon(LineIcon::chevronLeft, theme::primary));
    previous->setToolTip(QStringLiteral("Önceki ay"));
    previous->setAutoRaise(true);
    connect(previous, &QToolButton::clicked, this, [this] { actions_.previousMonth(); });
    head->addWidget(previous);

    auto *months = new QComboBox(this);
    months->setObjectName(QStringLiteral("monthChoice"));
    for (int month = 1; month <= 12; ++month) months->addItem(turkishMonthName(month));
    // The list counts from 0 and months from 1: March is month 3 at index 2, and the handler below
    // adds the 1 back.
    months->setCurrentIndex(month.month() - 1);
    // `activated` fires on the user's choice but not on setCurrentIndex. With a signal that also
    // follows code, filling the box could call an action while the panel is still being built.
    connect(months, &QComboBox::activated, this, [this](int index) { actions_.monthChosen(index + 1); });
    head->addWidget(months, 1);

    auto *years = new QComboBox(this);
    years->setObjectName(QStringLiteral("yearChoice"));
    years->setFixedWidth(82);
    // Each year is also stored as its item's data, so the handler reads the year itself and need
    // not know where the list starts. With bounds from 2020, index 3 carries 2023.
    for (int year = bounds.first.year(); year <= bounds.last.year(); ++year)
        years->addItem(QString::number(year), year);
    years->setCurrentIndex(years->findData(month.year()));
    connect(years, &QComboBox::activated, this,
            [this, years](int index) { actions_.yearChosen(years->itemData(index).toInt()); });
    head->addWidget(years);

    auto *next = new QToolButton(this);
    next->setObjectName(QStringLiteral("nextMonth"));
    next->setIcon(lineIcon(LineIcon::chevronRight, theme::primary));
    next->setToolTip(QStringLiteral("Sonraki ay"));
    next->setAutoRaise(true);
    connect(next, &QToolButton::clicked, this, [this] { actions_.nextMonth(); });
    head->addWidget(next);
    column->addLayout(head);

    auto *grid = new QGridLayout;
    grid->setSpacing(2);
    for (int c = 0; c < 7; ++c) {
        auto *weekday = new kit::PlainLabel(QString::fromUtf8(kWeekdays[c]), this);
        weekday->setAlignment(Qt::AlignCenter);
        QFont small = weekday->font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        weekday->setFont(small);
        weekday->setStyleSheet(QStringLiteral("color: %1;").arg(palette().color(QPalette::PlaceholderText).name()));
        grid->addWidget(weekday, 0, c);
    }
    // A range is tinted only when both ends are given; a single selected day leaves this false,
    // which also guards the dereferences below.
    const bool hasRange = marks.rangeStart && marks.rangeEnd;
    const auto days = monthGridDays(month);
    // Six weeks of seven slots, with row 0 taken by the weekday names. Slot 9 lands in row 1 + 9 /
    // 7 = 2, column 9 % 7 = 2.
    for (int i = 0; i < 42; ++i) {
        const int row = 1 + i / 7;
        const int col = i % 7;
        // A zero is a slot without a day of this month. The blank has a cell's fixed size, so the
        // grid keeps its height whether the month needs four, five or six weeks.
        if (days[i] == 0) {
            auto *blank = new QWidget(this);
            blank->setFixedSize(kCellWidth, kCellHeight);
            grid->addWidget(blank, row, col);
            continue;
        }
        const LocalDateTime date(month.year(), month.month(), days[i]);
        const bool enabled = bounds.allows(date);
        const bool marked =
            sameDay(date, marks.selected) || sameDay(date, marks.rangeStart) || sameDay(date, marks.rangeEnd);
        // For a range from 10 to 14, days 11 to 13 get the range tint, while 10 and 14 get the
        // stronger marked fill, which is tested first below.
        const bool inRange = hasRange && !(date < *marks.rangeStart) && !(date > *marks.rangeEnd);

        auto *cell = new QToolButton(this);
        cell->setText(QString::number(days[i]));
        cell->setProperty("dayNumber", days[i]);
        cell->setProperty("marked", marked);
        cell->setProperty("inRange", inRange);
        cell->setFixedSize(kCellWidth, kCellHeight);
        // A day outside the bounds says why it is not taken where the dialog can tell it.
        cell->setEnabled(enabled || bool(actions_.outsideTapped));
        // Kept apart from the enabled flag, because a day outside the bounds stays clickable when
        // `outsideTapped` is set.
        cell->setProperty("outside", !enabled);
        QFont font = cell->font();
        font.setPointSize(11);
        font.setWeight(marked ? QFont::ExtraBold : QFont::DemiBold);
        cell->setFont(font);
        QString fill = QStringLiteral("transparent");
        QString text = palette().color(QPalette::WindowText).name();
        if (marked) {
            fill = theme::dateMarked.name();
            text = theme::onPrimary.name();
        } else if (inRange) {
            fill = theme::dateInRange.name();
        }
        // Comes after the marked colours on purpose: a marked day outside the bounds keeps its
        // fill but gets the muted text. The colour is half transparent, and QColor::name() would
        // drop its alpha, hence theme::rgba.
        if (!enabled) text = theme::rgba(kDisabledText);
        cell->setStyleSheet(
            QStringLiteral("QToolButton { background: %1; color: %2; border: none; border-radius: 4px; }")
                .arg(fill, text));
        // Each handler keeps its own copy of `date`, since the loop's variable is gone by the time
        // of the click. A day outside the bounds never reaches `dayTapped`.
        if (enabled)
            connect(cell, &QToolButton::clicked, this, [this, date] { actions_.dayTapped(date); });
        else if (actions_.outsideTapped)
            connect(cell, &QToolButton::clicked, this, [this, date] { actions_.outsideTapped(date); });
        grid->addWidget(cell, row, col);
    }
    column->addLayout(grid);
}

CompactDateDialog::CompactDateDialog(const LocalDateTime &firstDate, const LocalDateTime &initialDate,
                                     const LocalDateTime &lastDate, const QString &helpText, const QString &cancelText,
                                     const QString &confirmText, QWidget *parent)
    : QDialog(parent), bounds_{firstDate, lastDate} {
    setObjectName(QStringLiteral("compact-date-picker-dialog"));
    // Confirming without tapping any day answers this value as it stands, so the initial day goes
    // through the bounds before it is stored. The visible month is then taken from the adjusted
    // day, not from the one passed in.
    selectedDate_ = bounds_.clampDate(initialDate);
    visibleMonth_ = monthOf(selectedDate_);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    column->addLayout(headerRow(this, LineIcon::calendar, helpText));
    dateBox_ = valueBox(this);
    column->addWidget(dateBox_);
    refusal_ = new kit::PlainLabel(this);
    refusal_->setObjectName(QStringLiteral("compact-date-picker-refusal"));
    refusal_->setWordWrap(true);
    refusal_->setStyleSheet(QStringLiteral("color: %1;").arg(theme::error.name()));
    refusal_->hide();
    column->addWidget(refusal_);
    panelSlot_ = new QVBoxLayout;
    column->addLayout(panelSlot_, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = new QPushButton(cancelText, this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    auto *confirm = new QPushButton(appIcon(AppIcon::check, theme::primary), confirmText, this);
    confirm->setObjectName(QStringLiteral("compact-date-picker-apply"));
    // Makes Enter confirm the shown day.
    confirm->setDefault(true);
    connect(confirm, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(confirm);
    column->addLayout(buttons);
    resize(380, 455);
    // Must come last: it writes to `dateBox_` and fills `panelSlot_`, which have to exist by then.
    refresh();
}

// Expects a day already known to be outside the bounds: one before the first day is told the
// first, any other the last. With bounds from 1 January 2020 to 1 January 2035, 31 December 2019
// names the first and 2 January 2035 the last. The first bound is compared without its time, so
// its own day does not count as too early.
QString CompactDateDialog::outsideText(const DateBounds &bounds, const LocalDateTime &day) {
    return day < bounds.first.dateOnly()
               ? QStringLiteral("Bu gün seçilemez: seçilebilecek ilk gün %1.").arg(formatDate(bounds.first))
               : QStringLiteral("Bu gün seçilemez: seçilebilecek son gün %1.").arg(formatDate(bounds.last));
}

// The actions call this from inside the old panel, whose stored function is still running at that
// moment. That panel must therefore outlive the call, which replaceIn ensures by deleting it
// later.
void CompactDateDialog::refresh() {
    dateBox_->setText(compactDateText(selectedDate_));
    CompactMonthPanel::Actions actions;
    actions.previousMonth = [this] {
        // Browsing by arrow, month or year changes only the visible month. The selected day stays,
        // so confirming after browsing still answers the day in the box above.
        visibleMonth_ = bounds_.monthByDelta(visibleMonth_, -1);
        refresh();
    };
    actions.nextMonth = [this] {
        visibleMonth_ = bounds_.monthByDelta(visibleMonth_, 1);
        refresh();
    };
    actions.monthChosen = [this](int m) {
        visibleMonth_ = bounds_.withMonth(visibleMonth_, m);
        refresh();
    };
    actions.yearChosen = [this](int y) {
        visibleMonth_ = bounds_.withYear(visibleMonth_, y);
        refresh();
    };
    // A day that is accepted also takes away an earlier refusal. Changing the month does not, so
    // the text stays while the user looks for an allowed day.
    actions.dayTapped = [this](const LocalDateTime &day) {
        selectedDate_ = bounds_.clampDate(day);
        refusal_->hide();
        refresh();
    };
    // Nothing selected or visible changes here, so the panel is left in place and only the refusal
    // appears.
    actions.outsideTapped = [this](const LocalDateTime &day) {
        refusal_->setText(outsideText(bounds_, day));
        refusal_->show();
    };
    CompactMonthPanel::Marks marks;
    marks.selected = selectedDate_;
    replaceIn(panelSlot_, panel_, new CompactMonthPanel(visibleMonth_, marks, bounds_, std::move(actions), this));
}

// The layout is chosen once, from the width of the parent's window when the dialog is made: at 760
// px both months stand side by side, at 759 one month shows under two chips. Resizing later does
// not switch it.
CompactDateRangeDialog::CompactDateRangeDialog(const LocalDateTime &firstDate, const CompactDateRange &initialRange,
                                               const LocalDateTime &lastDate, const QString &helpText,
                                               const QString &dialogKey, const QString &applyKey, QWidget *parent)
    : QDialog(parent), bounds_{firstDate, lastDate}, wide_(windowWidthOf(parent) >= 760) {
    setObjectName(dialogKey);
    // Sets both ends and the month each panel shows; from here on the panels read and change only
    // `state_`.
    state_ = DateRangeState::open(bounds_, initialRange.start, initialRange.end);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    column->addLayout(headerRow(this, LineIcon::calendarDay, helpText));
    rangeBox_ = valueBox(this);
    column->addWidget(rangeBox_);
    panelSlot_ = new QVBoxLayout;
    column->addLayout(panelSlot_, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = new QPushButton(QStringLiteral("İptal"), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    auto *apply = new QPushButton(appIcon(AppIcon::check, theme::primary), QStringLiteral("Uygula"), this);
    apply->setObjectName(applyKey);
    apply->setDefault(true);
    connect(apply, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(apply);
    column->addLayout(buttons);
    if (wide_)
        resize(720, 500);
    else
        resize(390, 540);
    refresh();
}

QWidget *CompactDateRangeDialog::panelFor(bool start) {
    // A reference into `state_`, so that one set of actions serves either panel. The lambdas keep
    // referring to that member after this method returns, which holds because `state_` lives as
    // long as the dialog.
    LocalDateTime &shown = start ? state_.startMonth : state_.endMonth;
    CompactMonthPanel::Actions actions;
    actions.previousMonth = [this, &shown] {
        shown = bounds_.monthByDelta(shown, -1);
        refresh();
    };
    actions.nextMonth = [this, &shown] {
        shown = bounds_.monthByDelta(shown, 1);
        refresh();
    };
    actions.monthChosen = [this, &shown](int m) {
        shown = bounds_.withMonth(shown, m);
        refresh();
    };
    actions.yearChosen = [this, &shown](int y) {
        shown = bounds_.withYear(shown, y);
        refresh();
    };
    // The panel decides which end a tap moves, and `state_` applies it within the bounds.
    // `outsideTapped` is left unset here, so days outside the bounds are disabled instead of
    // explained.
    actions.dayTapped = [this, start](const LocalDateTime &day) {
        if (start)
            state_.setStart(bounds_, day);
        else
            state_.setEnd(bounds_, day);
        refresh();
    };
    CompactMonthPanel::Marks marks;
    // Both ends go to either panel, so a range from 28 March to 3 April is tinted in March and in
    // April alike.
    marks.rangeStart = state_.startDate;
    marks.rangeEnd = state_.endDate;
    auto *panel = new CompactMonthPanel(shown, marks, bounds_, std::move(actions));
    // Replaces the name the panel gave itself, as the wide layout holds two panels that must be
    // told apart.
    panel->setObjectName(start ? QStringLiteral("startPanel") : QStringLiteral("endPanel"));
    return panel;
}

void CompactDateRangeDialog::refresh() {
    rangeBox_->setText(state_.label());
    // Headings, chips and panels go into one container, so a single replaceIn call swaps the whole
    // content whichever layout is used.
    auto *panels = new QWidget(this);
    if (wide_) {
        auto *row = new QHBoxLayout(panels);
        row->setContentsMargins(0, 0, 0, 0);
        for (bool start : {true, false}) {
            auto *side = new QVBoxLayout;
            auto *heading = new kit::PlainLabel(start ? QStringLiteral("Başlangıç") : QStringLiteral("Bitiş"));
            QFont bold = heading->font();
            bold.setBold(true);
            heading->setFont(bold);
            side->addWidget(heading);
            side->addWidget(panelFor(start));
            row->addLayout(side);
        }
    } else {
        auto *col = new QVBoxLayout(panels);
        col->setContentsMargins(0, 0, 0, 0);
        auto *chips = new QHBoxLayout;
        for (bool start : {true, false}) {
            auto *chip = new QPushButton(start ? QStringLiteral("Başlangıç") : QStringLiteral("Bitiş"));
            chip->setObjectName(start ? QStringLiteral("startChip") : QStringLiteral("endChip"));
            chip->setCheckable(true);
            // Clicking the chip that is already checked would uncheck it. The handler rebuilds
            // both chips from `editingStart_`, so exactly one is checked again afterwards.
            chip->setChecked(editingStart_ == start);
            connect(chip, &QPushButton::clicked, this, [this, start] {
                editingStart_ = start;
                refresh();
            });
            chips->addWidget(chip);
        }
        chips->addStretch();
        col->addLayout(chips);
        col->addWidget(panelFor(editingStart_));
    }
    replaceIn(panelSlot_, panels_, panels);
}

// The arguments are taken by value because the coroutine goes on after its caller's expression has
// ended, when references to temporaries would dangle.
QCoro::Task<std::optional<LocalDateTime>> showCompactDatePicker(QWidget *context, LocalDateTime firstDate,
                                                                LocalDateTime initialDate, LocalDateTime lastDate,
                                                                QString helpText, QString cancelText,
                                                                QString confirmText) {
    QPointer<CompactDateDialog> dialog =
        new CompactDateDialog(firstDate, initialDate, lastDate, helpText, cancelText, confirmText, context);
    const int result = co_await showDialogAndWait(dialog.data());
    // The dialog is a child of the context and is destroyed with it, possibly during the wait. The
    // QPointer is then null, and that counts as a cancel.
    if (!dialog) co_return std::nullopt;
    // Deletion waits for the event loop and nothing below suspends, so the selected day can still
    // be read from the dialog.
    dialog->deleteLater();
    if (result != QDialog::Accepted) co_return std::nullopt;
    co_return dialog->selectedDate();
}

QCoro::Task<std::optional<CompactDateRange>> showCompactDateRangePicker(QWidget *context, LocalDateTime firstDate,
                                                                        CompactDateRange initialRange,
                                                                        LocalDateTime lastDate, QString helpText,
                                                                        QString dialogKey, QString applyKey) {
    // Guarded like the single-day picker: the parent may take the dialog away during the wait, so
    // the pointer is checked before its result or state is used.
    QPointer<CompactDateRangeDialog> dialog =
        new CompactDateRangeDialog(firstDate, initialRange, lastDate, helpText, dialogKey, applyKey, context);
    const int result = co_await showDialogAndWait(dialog.data());
    if (!dialog) co_return std::nullopt;
    dialog->deleteLater();
    if (result != QDialog::Accepted) co_return std::nullopt;
    // Both ends are copied out of the dialog's state before the dialog goes.
    co_return CompactDateRange{dialog->state().startDate, dialog->state().endDate};
}

QCoro::Task<std::optional<CompactDateRange>> showDateRangePicker(QWidget *context, LocalDateTime firstDate,
                                                                 CompactDateRange initialRange, LocalDateTime lastDate,
                                                                 QString helpText) {
    // The range picker with its default object names for the dialog and the apply button.
    co_return co_await showCompactDateRangePicker(context, firstDate, initialRange, lastDate, helpText);
}

namespace kit {

LocalDateTime firstPickerDate() { return LocalDateTime(2020, 1, 1); }

// Picks a day on behalf of an open dialog and passes it to `apply`. The dialog comes as a QPointer
// because it may be closed during either wait.
QCoro::Task<> pickDialogDate(QPointer<QDialog> open, LocalDateTime initial,
                             std::function<void(const LocalDateTime &)> apply) {
    const std::optional<LocalDateTime> chosen =
        co_await showCompactDatePicker(open.data(), LocalDateTime(2020, 1, 1), initial, LocalDateTime(2035, 1, 1));
    // Awaited after a cancel as well, and before `apply`, so that the caller's change starts only
    // once this wait is over.
    co_await waitForDialogRouteToSettle();
    // `open` is tested after the last wait, since an earlier test could be out of date by now.
    // `apply` gets the day without a time of day.
    if (chosen && open) apply(chosen->dateOnly());
}

}  // namespace kit
