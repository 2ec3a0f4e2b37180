/*
 * Lets the user choose a range of days, either from ready-made periods or by picking the two ends
 * one at a time. The dialog keeps one range, cut to whole dates; presets and picked days both
 * write to it and then redraw the buttons and the summary from it. The setup passed in decides the
 * wording, the limits of the date picker and the widths. The awaiting function at the end opens
 * the dialog and hands back the range only when it was accepted, so a cancelled dialog leaves the
 * caller without a value.
 */
#include "shared/appointment_range_dialog.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include "core/rules/formatters.h"
#include "kit/flow_layout.h"
#include "kit/line_icons.h"
#include "kit/page_kit.h"
#include "kit/theme.h"
#include "shared/compact_date_picker.h"

namespace {

using appointmentrules::DayRange;

// The icon and the two labels sit in a layout inside the button. The second label starts empty and
// carries the object name by which setBoundaryText finds it.
QPushButton *boundaryButton(const QString &label, const char *objectName) {
    auto *button = new QPushButton;
    button->setObjectName(QLatin1String(objectName));
    setButtonKind(button, ButtonKind::outlined);
    auto *row = new QHBoxLayout(button);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(10);
    row->addWidget(kit::iconLabel(lineIcon(LineIcon::calendarDay, theme::primary), 20));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(kit::textLabel(label, 12, QFont::Normal, theme::mutedText));
    texts->addWidget(kit::textLabel(QString(), 14, QFont::Bold, theme::onSurface, "boundaryValue"));
    row->addLayout(texts, 1);
    // A push button takes its size hint from its own text and icon, not from a layout placed in
    // it, so without this height the two lines would be squeezed.
    button->setMinimumHeight(70);
    return button;
}

// Only for buttons made by boundaryButton: the label lookup is not checked for null.
void setBoundaryText(QPushButton *button, const LocalDateTime &day) {
    button->findChild<QLabel *>(QStringLiteral("boundaryValue"))->setText(formatDate(day));
}

}  // namespace

RangeDialogSetup RangeDialogSetup::forPeriods(const QString &title) {
    RangeDialogSetup setup;
    setup.title = title;
    setup.offersNext90Days = false;
    setup.firstDate = LocalDateTime(2020, 1, 1);
    // Worked out at each call: in 2025 the last date is 1 January 2028.
    setup.lastDate = LocalDateTime(LocalDateTime::now().year() + 3, 1, 1);
    setup.separator = QStringLiteral(" - ");
    // The constructor takes the side margins off again, which leaves 470 for the content, above
    // the 410 at which the boundaries stand side by side.
    setup.bodyWidth = 470 + kit::kFormDialogSideMargins;
    setup.sideBySideFrom = 410;
    setup.boundaryGap = 10;
    return setup;
}

// Times of day are dropped from the incoming range, so later comparisons between the two ends are
// between dates alone. The range is expected in order, as it is not checked here.
AppointmentRangeDialog::AppointmentRangeDialog(const DayRange &range, QWidget *parent, RangeDialogSetup setup)
    : QDialog(parent), chosen_{range.start.dateOnly(), range.end.dateOnly()}, setup_(std::move(setup)) {
    setObjectName(QStringLiteral("appointmentRangeDialog"));
    setWindowTitle(setup_.title);
    const kit::FormDialogFrame frame = kit::formDialogFrame(this, "rangeBody", 14, 10);
    frame.column->addWidget(
        kit::paragraph(QStringLiteral("Hazır dönemlerden birini seçin veya başlangıç ve bitiş tarihlerini belirleyin."),
                       13, theme::mutedText));
    auto *presets = new QWidget;
    auto *flow = new FlowLayout(8, 8, false, presets);
    // Read once, so that all presets are reckoned from the same day.
    const LocalDateTime today = LocalDateTime::now().dateOnly();
    std::vector<std::pair<QString, DayRange>> choices = {
        {QStringLiteral("Bugün"), appointmentrules::todayRange(today)},
        {QStringLiteral("Bu hafta"), appointmentrules::thisWeekRange(today)},
        {QStringLiteral("Bu ay"), appointmentrules::thisMonthRange(today)},
    };
    if (setup_.offersNext90Days)
        choices.emplace_back(QStringLiteral("Önümüzdeki 90 gün"), appointmentrules::next90DaysRange(today));
    for (const auto &[label, preset] : choices) {
        auto *button = new QPushButton(label);
        button->setObjectName(QStringLiteral("rangePreset"));
        setButtonKind(button, ButtonKind::outlined);
        // The preset is captured by value because `choices` is gone by the time a button is
        // clicked.
        connect(button, &QPushButton::clicked, this, [this, preset] { applyPreset(preset); });
        flow->addWidget(button);
    }
    frame.column->addWidget(presets);

    // The direction of the boundary buttons is settled here, once, from the same body width that
    // fitScrollingDialog receives at the end.
    const int content = scrollingDialogWidth(this, setup_.bodyWidth) - kit::kFormDialogSideMargins;
    auto *boundaries =
        new QBoxLayout(content >= setup_.sideBySideFrom ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    boundaries->setSpacing(setup_.boundaryGap);
    startButton_ = boundaryButton(QStringLiteral("Başlangıç"), "rangeStartButton");
    endButton_ = boundaryButton(QStringLiteral("Bitiş"), "rangeEndButton");
    boundaries->addWidget(startButton_, 1);
    boundaries->addWidget(endButton_, 1);
    frame.column->addLayout(boundaries);
    // The returned task is dropped on purpose of the slot's form: a QCoro task starts at once and
    // runs on without its handle.
    connect(startButton_, &QPushButton::clicked, this, [this] { pickBoundary(true); });
    connect(endButton_, &QPushButton::clicked, this, [this] { pickBoundary(false); });

    summary_ = kit::textLabel(QString(), 13.5, QFont::Bold, theme::onSurface, "rangeSummary");
    summary_->setStyleSheet(
        QStringLiteral("QLabel#rangeSummary { background: %1; border-radius: 2px; padding: 10px 12px; }")
            .arg(theme::rgba(theme::chipBackground)));
    frame.column->addWidget(summary_);

    auto *cancel = new QPushButton(QStringLiteral("Vazgeç"));
    cancel->setObjectName(QStringLiteral("rangeCancel"));
    setButtonKind(cancel, ButtonKind::text);
    auto *apply = new QPushButton(QStringLiteral("Uygula"));
    apply->setObjectName(QStringLiteral("rangeApply"));
    setButtonKind(apply, ButtonKind::filled);
    frame.actions->addWidget(cancel);
    frame.actions->addWidget(apply);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(apply, &QPushButton::clicked, this, &QDialog::accept);
    // Needs both boundary buttons and the summary to exist, and comes before the fitting so that
    // the labels already hold their text when the dialog is sized.
    showChosen();
    fitScrollingDialog(this, frame.body, setup_.bodyWidth);
}

// Replaces both ends together, so the order of the ends is the preset's own and nothing is
// shifted.
void AppointmentRangeDialog::applyPreset(const DayRange &range) {
    chosen_ = {range.start.dateOnly(), range.end.dateOnly()};
    showChosen();
}

// Keeps start <= end by dragging the other end along. From 10–20 March, a start of 25 March gives
// 25–25 March, and an end of 5 March gives 5–5 March; a start of 12 March leaves the end at 20
// March.
void AppointmentRangeDialog::setBoundary(bool isStart, const LocalDateTime &day) {
    const LocalDateTime date = day.dateOnly();
    if (isStart) {
        chosen_.start = date;
        if (chosen_.end < date) chosen_.end = date;
    } else {
        chosen_.end = date;
        if (date < chosen_.start) chosen_.start = date;
    }
    showChosen();
}

// Has to follow every change of `chosen_`, since the labels hold copies of the text.
void AppointmentRangeDialog::showChosen() {
    setBoundaryText(startButton_, chosen_.start);
    setBoundaryText(endButton_, chosen_.end);
    summary_->setText(QStringLiteral("Seçili dönem: ") + appointmentrules::rangeLabel(chosen_, setup_.separator));
}

QCoro::Task<> AppointmentRangeDialog::pickBoundary(bool isStart) {
    // The dialog may be destroyed while the picker is open; this pointer then turns null.
    const QPointer<AppointmentRangeDialog> alive(this);
    const QString help = isStart ? QStringLiteral("Başlangıç tarihini seçin") : QStringLiteral("Bitiş tarihini seçin");
    const QString cancel = QStringLiteral("Vazgeç");
    const QString confirm = QStringLiteral("Seç");
    const LocalDateTime first = setup_.firstDate;
    const LocalDateTime last = setup_.lastDate;
    const LocalDateTime initial = isStart ? chosen_.start : chosen_.end;
    const std::optional<LocalDateTime> day =
        co_await showCompactDatePicker(this, first, initial, last, help, cancel, confirm);
    // No day means the picker was left without a choice, and the range stays as it was. `alive` is
    // tested before any member is touched.
    if (day && alive) setBoundary(isStart, *day);
}

// The range and the setup are taken by value because a coroutine's reference parameters could
// dangle once it is suspended.
QCoro::Task<std::optional<DayRange>> showAppointmentRangeDialog(QWidget *context, DayRange range,
                                                                RangeDialogSetup setup) {
    auto *dialog = new AppointmentRangeDialog(range, context->window(), std::move(setup));
    const int result = co_await showDialogAndWait(dialog);
    // A copy, since chosen() returns a reference into the dialog that is about to be deleted.
    const DayRange chosen = dialog->chosen();
    dialog->deleteLater();
    if (result != QDialog::Accepted) co_return std::nullopt;
    co_return chosen;
}
