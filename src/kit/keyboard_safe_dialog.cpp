/*
 * Sizes dialogs to their content while keeping them within the window they open over, or the
 * screen when there is no parent. One dialog wraps a given widget and renews its limits as the
 * window resizes. The alert dialogs build a title, content and actions from options, in a standard
 * form or a narrow one with a single scrolling body. Limits are set before a dialog is shown,
 * because the opening size is bounded by them. The button layout keeps actions in a row while they
 * fit and stacks them otherwise.
 */
#include "kit/keyboard_safe_dialog.h"

#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

#include "kit/line_icons.h"
#include "kit/page_kit.h"
#include "kit/plain_label.h"
#include "kit/theme.h"

namespace {

// The tests against this put a window of exactly 700 px on the wide side.
constexpr int kWideWindow = 700;
constexpr int kNarrowDefaultMaxWidth = 900;

QSize windowSizeOf(const QWidget *context) {
    // The parent's window comes first, then the primary screen without its reserved areas; the
    // fixed size serves when there is no screen either.
    if (context && context->window()) return context->window()->size();
    if (const QScreen *screen = QGuiApplication::primaryScreen()) return screen->availableSize();
    return {1024, 768};
}

// A dialog opens at the size its content asks for, within its limits; left to itself the toolkit would cap
// a new window at two thirds of the screen and cut the content.
void openAtPreferredSize(QDialog *dialog, bool visible) {
    // This has to run before the base class shows the dialog, which would otherwise choose the
    // size itself. `resize` sets WA_Resized, so a size set by the caller is respected, and a
    // dialog shown again keeps the size it had.
    if (visible && !dialog->isVisible() && !dialog->testAttribute(Qt::WA_Resized))
        dialog->resize(dialog->sizeHint().expandedTo(dialog->minimumSizeHint()).boundedTo(dialog->maximumSize()));
}

}  // namespace

QMargins keyboardSafeDialogInset(int windowWidth) {
    const int side = windowWidth >= kWideWindow ? 18 : 8;
    return {side, side, side, side};
}

int keyboardSafeDialogMaxHeight(int windowHeight, int systemTop, int systemBottom, const QMargins &inset) {
    // A window 768 px high with insets of 18 leaves 732. Below the floor the limit stays at 180,
    // even if the window is lower than that.
    return std::max(180, windowHeight - systemTop - systemBottom - inset.top() - inset.bottom());
}

QMargins keyboardScrollPadding(const QWidget * /*context*/, int horizontal, int top, int bottom) {
    // Desktop windows have no on-screen keyboard inset.
    constexpr int keyboardInset = 0;
    return {horizontal, top, horizontal, bottom + keyboardInset};
}

KeyboardSafeDialog::KeyboardSafeDialog(QWidget *child, int maxWidth, std::optional<QMargins> insetPadding,
                                       Qt::Alignment alignment, QWidget *parent)
    : QDialog(parent), child_(child), maxWidth_(maxWidth), insetPadding_(insetPadding), alignment_(alignment) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child_) layout->addWidget(child_, 0, alignment_);
    // The dialog watches the window it lies over, so its limits follow that window's size. Qt
    // drops the filter when either object is destroyed.
    if (parent && parent->window()) parent->window()->installEventFilter(this);
    applyLimits();
}

QSize KeyboardSafeDialog::windowSize() const { return windowSizeOf(parentWidget()); }

QMargins KeyboardSafeDialog::insetPadding() const {
    // Insets given by the caller are fixed; the default ones are worked out anew from the window's
    // current width at each call.
    return insetPadding_ ? *insetPadding_ : keyboardSafeDialogInset(windowSize().width());
}

int KeyboardSafeDialog::maxHeight() const {
    return keyboardSafeDialogMaxHeight(windowSize().height(), 0, 0, insetPadding());
}

void KeyboardSafeDialog::applyLimits() {
    const QMargins inset = insetPadding();
    // With a maximum of 560, a window of 1000 px gives 560 and one of 500 px gives 500 - 16 = 484.
    // The inner floor keeps a tiny window from producing a negative size.
    const int width = std::min(maxWidth_, std::max(0, windowSize().width() - inset.left() - inset.right()));
    // The dialog's layout has no margins, so the child can have the very same limits.
    if (child_) child_->setMaximumSize(width, maxHeight());
    setMaximumSize(width, maxHeight());
}

void KeyboardSafeDialog::setVisible(bool visible) {
    // The limits come first: the opening size is cut to the maximum, which may be out of date if
    // the window changed while the dialog was hidden.
    if (visible) applyLimits();
    openAtPreferredSize(this, visible);
    QDialog::setVisible(visible);
}

void KeyboardSafeDialog::showEvent(QShowEvent *event) {
    applyLimits();
    QDialog::showEvent(event);
}

bool KeyboardSafeDialog::eventFilter(QObject *watched, QEvent *event) {
    // Only the limits are updated; the event goes on to the window as usual.
    if (event->type() == QEvent::Resize) applyLimits();
    return QDialog::eventFilter(watched, event);
}

// `spacing` separates actions standing in a row, `overflowSpacing` those stacked in a column. The
// alignment applies to the row; stacked actions keep to the right.
OverflowButtonLayout::OverflowButtonLayout(Qt::Alignment alignment, int spacing, int overflowSpacing, QWidget *parent)
    : QLayout(parent), alignment_(alignment), spacing_(spacing), overflowSpacing_(overflowSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

// Items belong to the layout, so it takes each one out and deletes it; widgets inside them are
// left to their parents.
OverflowButtonLayout::~OverflowButtonLayout() {
    while (QLayoutItem *item = takeAt(0)) delete item;
}

void OverflowButtonLayout::addItem(QLayoutItem *item) { items_.append(item); }

QLayoutItem *OverflowButtonLayout::itemAt(int index) const {
    // Qt walks a layout by raising the index until it gets null, so an index past the end is an
    // expected call.
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem *OverflowButtonLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

QList<QLayoutItem *> OverflowButtonLayout::visibleItems() const {
    QList<QLayoutItem *> shown;
    // An item whose widget is hidden counts as empty, so it takes up neither width nor spacing.
    for (QLayoutItem *item : items_)
        if (!item->isEmpty()) shown.append(item);
    return shown;
}

int OverflowButtonLayout::rowWidth() const {
    const auto shown = visibleItems();
    int width = 0;
    for (QLayoutItem *item : shown) width += item->sizeHint().width();
    // Widths of 80, 100 and 60 with spacing 8 make 240 + 16 = 256. With nothing shown the floor
    // keeps the number of gaps at 0 instead of -1.
    return width + spacing_ * std::max<int>(0, static_cast<int>(shown.size()) - 1);
}

// Measuring and placing both ask this, so the height reserved matches the arrangement used. A row
// that fits exactly stays a row.
bool OverflowButtonLayout::stacksAt(int width) const {
    const QMargins m = contentsMargins();
    return rowWidth() > width - m.left() - m.right();
}

// The preferred size is the single row, so a dialog opens wide enough for it when its limits
// allow.
QSize OverflowButtonLayout::sizeHint() const {
    int height = 0;
    for (QLayoutItem *item : visibleItems()) height = std::max(height, item->sizeHint().height());
    const QMargins m = contentsMargins();
    return {rowWidth() + m.left() + m.right(), height + m.top() + m.bottom()};
}

QSize OverflowButtonLayout::minimumSize() const {
    // Stacking lets the row shrink to its widest action.
    int width = 0;
    for (QLayoutItem *item : visibleItems()) width = std::max(width, item->minimumSize().width());
    const QMargins m = contentsMargins();
    // The height is that of one row; a stacked column's greater height is reported by
    // `heightForWidth`.
    return {width + m.left() + m.right(), sizeHint().height()};
}

int OverflowButtonLayout::heightForWidth(int width) const {
    if (!stacksAt(width)) return sizeHint().height();
    const auto shown = visibleItems();
    // Three actions 36 px high with a gap of 8 need 108 + 16 = 124 px, plus the margins.
    int height = overflowSpacing_ * std::max<int>(0, static_cast<int>(shown.size()) - 1);
    for (QLayoutItem *item : shown) height += item->sizeHint().height();
    const QMargins m = contentsMargins();
    return height + m.top() + m.bottom();
}

void OverflowButtonLayout::setGeometry(const QRect &rect) {
    QLayout::setGeometry(rect);
    const QRect area = rect.marginsRemoved(contentsMargins());
    const auto shown = visibleItems();
    // The full width is passed, not the area's, because `stacksAt` takes the margins off itself.
    if (!stacksAt(rect.width())) {
        int x = area.left();
        // In an area from 0 to 399 a row of 256 starts at 400 - 256 = 144 when aligned right, and
        // at 72 when centred. Any other alignment starts at the left edge.
        if (alignment_ & Qt::AlignRight)
            x = area.right() + 1 - rowWidth();
        else if (alignment_ & Qt::AlignHCenter)
            x = area.left() + (area.width() - rowWidth()) / 2;
        for (QLayoutItem *item : shown) {
            const QSize hint = item->sizeHint();
            item->setGeometry(QRect(x, area.top() + (area.height() - hint.height()) / 2, hint.width(), hint.height()));
            x += hint.width() + spacing_;
        }
        return;
    }
    int y = area.top();
    for (QLayoutItem *item : shown) {
        const QSize hint = item->sizeHint();
        // An action wider than the area is narrowed to it, so its left end is not pushed outside.
        const int width = std::min(hint.width(), area.width());
        item->setGeometry(QRect(area.right() + 1 - width, y, width, hint.height()));
        y += hint.height() + overflowSpacing_;
    }
}

namespace {

// A wrapping title that asks for its text on one line: the toolkit's own hint wraps a short text at half its
// width, which would leave the help icon after it a line too early.
class OneLineFirstLabel : public kit::PlainLabel {
public:
    using PlainLabel::PlainLabel;
    QSize sizeHint() const override {
        const QMargins margins = contentsMargins();
        // Measures the whole text unwrapped; the height is then asked for that width, so both
        // parts of the hint describe the same shape.
        const int line = fontMetrics().horizontalAdvance(text()) + margins.left() + margins.right() + 2;
        return {line, heightForWidth(line)};
    }
};

// The title, followed by its help icon when the options give one.
QWidget *alertTitle(const KeyboardStableAlertOptions &options, theme::TextStyle style, const QMargins &padding) {
    QLabel *title =
        options.titleHelp.isEmpty() ? new kit::PlainLabel(options.title) : new OneLineFirstLabel(options.title);
    title->setObjectName(QStringLiteral("alertTitle"));
    theme::applyTextStyle(title, style);
    title->setWordWrap(true);
    if (options.titleHelp.isEmpty()) {
        // A lone title carries the padding itself; with a help icon the row's layout does, so it
        // is not applied twice.
        title->setContentsMargins(padding);
        return title;
    }
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("alertTitleRow"));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(padding);
    line->setSpacing(8);
    line->addWidget(title, 0, Qt::AlignVCenter);
    auto *help = kit::iconLabel(lineIcon(LineIcon::info, theme::mutedText), 18);
    help->setObjectName(QStringLiteral("alertTitleHelp"));
    help->setToolTip(options.titleHelp);
    line->addWidget(help, 0, Qt::AlignVCenter);
    // The stretch takes the spare width, which keeps the icon right beside the title.
    line->addStretch(1);
    return row;
}

QWidget *actionsRow(const KeyboardStableAlertOptions &options, const QMargins &defaultPadding) {
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("alertActions"));
    // Options left unset fall back to right alignment and a gap of 8 px between stacked actions.
    auto *layout = new OverflowButtonLayout(options.actionsAlignment.value_or(Qt::AlignRight), 8,
                                            options.actionsOverflowButtonSpacing.value_or(8), row);
    layout->setContentsMargins(options.actionsPadding.value_or(defaultPadding));
    for (QWidget *action : options.actions) layout->addWidget(action);
    return row;
}

// A scroll area that asks for its whole content: the toolkit's own asks for at most 36 × 24 lines of text,
// so a dialog opening at its preferred size would cut a wider form and put scroll bars around it. The
// dialog's limits still bound it; a vertical bar, when the window is too low, keeps room of its own.
class ContentSizedScrollArea : public QScrollArea {
    static constexpr int kActionsRoom = 80;

public:
    QSize sizeHint() const override {
        if (!widget()) return QScrollArea::sizeHint();
        // Content whose minimum is larger than its preferred size is given the minimum, so it is
        // not cut.
        const QSize content = widget()->sizeHint().expandedTo(widget()->minimumSizeHint());
        const int frame = 2 * frameWidth();
        // Below the body stand the actions (some 80 px): a taller content scrolls within the dialog's limit.
        const int room = (window() ? window()->maximumHeight() : maximumHeight()) - kActionsRoom;
        // With a dialog limit of 720 the room is 640: content 700 px high adds the bar's width to
        // the hint, so the bar does not cover the content or force a horizontal one.
        const int bar = content.height() + frame > room ? verticalScrollBar()->sizeHint().width() : 0;
        return {content.width() + frame + bar, content.height() + frame};
    }
};

QScrollArea *plainScrollArea(QWidget *inner) {
    auto *scroll = new ContentSizedScrollArea;
    scroll->setObjectName(QStringLiteral("alertBody"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // `setWidget` takes ownership of the inner widget and turns its background filling on, so
    // turning that off has to come afterwards.
    scroll->setWidget(inner);
    // The dialog's own ground shows through: the scroll area would fill the body in the window's tone.
    inner->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    growWithContent(scroll);
    return scroll;
}

// The toolkit's form: title, content and actions; with `scrollable` the title and content scroll together.
void buildStandardAlert(QDialog *dialog, const KeyboardStableAlertOptions &options) {
    dialog->setWindowTitle(options.title);
    auto *outer = new QVBoxLayout(dialog);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *title =
        alertTitle(options, theme::TextStyle::dialogTitle, options.titlePadding.value_or(QMargins(24, 24, 24, 16)));
    auto *body = new QWidget;
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);
    // The title is part of the body, so it scrolls away with the content when the body is
    // scrollable.
    bodyLayout->addWidget(title);
    auto *contentBox = new QVBoxLayout;
    contentBox->setContentsMargins(options.contentPadding.value_or(QMargins(24, 0, 24, 16)));
    if (options.content) contentBox->addWidget(options.content);
    bodyLayout->addLayout(contentBox);

    if (options.scrollable) {
        // The stretch gives the body the spare height, while the actions added below stay outside
        // the scrolling part and remain in view.
        outer->addWidget(plainScrollArea(body), 1);
    } else {
        outer->addWidget(body);
    }
    if (!options.actions.isEmpty()) outer->addWidget(actionsRow(options, QMargins(24, 0, 24, 20)));

    // QWIDGETSIZE_MAX is Qt's value for no limit, so without a given maximum only the window can
    // restrict the dialog.
    QSize limit = options.maxSize.value_or(QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    if (options.scrollable) {
        // The scrolling part gives way to the window's height.
        const QSize window = windowSizeOf(dialog->parentWidget());
        // A window of 1024 by 768 allows at most 944 by 720. A smaller maximum from the options
        // still wins, since the lesser of each dimension is taken.
        limit = limit.boundedTo(QSize(std::max(0, window.width() - 80), std::max(180, window.height() - 48)));
    }
    // The scroll area's hint reads this maximum through its window, so it must be set before the
    // dialog is first shown.
    dialog->setMaximumSize(limit);
}

}  // namespace

StandardAlertDialog::StandardAlertDialog(KeyboardStableAlertOptions options, QWidget *parent) : QDialog(parent) {
    // The content and action widgets in the options are placed in the dialog's layouts, which
    // makes them its children, deleted with it.
    buildStandardAlert(this, options);
}

void StandardAlertDialog::setVisible(bool visible) {
    openAtPreferredSize(this, visible);
    QDialog::setVisible(visible);
}

void KeyboardStableAlertDialog::setVisible(bool visible) {
    openAtPreferredSize(this, visible);
    QDialog::setVisible(visible);
}

KeyboardStableAlertDialog::KeyboardStableAlertDialog(KeyboardStableAlertOptions options, QWidget *parent)
    : QDialog(parent), narrow_(windowSizeOf(parent).width() < kWideWindow) {
    if (!narrow_) {
        buildStandardAlert(this, options);
        return;
    }

    // Narrow windows: title, divider and one scrolling body, limited like a keyboard-safe frame.
    setWindowTitle(options.title);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *frame = new QWidget;
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *title =
        alertTitle(options, theme::TextStyle::titleLarge, options.titlePadding.value_or(QMargins(20, 18, 16, 14)));
    column->addWidget(title);
    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    column->addWidget(divider);

    auto *inner = new QWidget;
    auto *innerLayout = new QVBoxLayout(inner);
    QMargins padding = options.contentPadding.value_or(QMargins(18, 16, 18, 0));
    // By default this comes to 0 + 0 + 18, leaving 18 px below the last item in the scrolling
    // body.
    padding.setBottom(padding.bottom() + keyboardScrollPadding(this, 0, 0, 0).bottom() + 18);
    innerLayout->setContentsMargins(padding);
    innerLayout->setSpacing(0);
    if (options.content) innerLayout->addWidget(options.content);
    // Here the actions sit inside the scrolling body after the content; only the title and divider
    // stay in place.
    if (!options.actions.isEmpty()) innerLayout->addWidget(actionsRow(options, QMargins(0, 14, 0, 8)));
    // When the body is taller than its content, the stretch collects the extra space at the
    // bottom.
    innerLayout->addStretch();
    column->addWidget(plainScrollArea(inner), 1);

    // Only the width of a given maximum counts in the narrow form; the height limit comes from the
    // window.
    const int maxWidth = options.maxSize ? options.maxSize->width() : kNarrowDefaultMaxWidth;
    outer->addWidget(frame);
    const QSize window = windowSizeOf(parent);
    const QMargins inset = options.insetPadding.value_or(keyboardSafeDialogInset(window.width()));
    // A window of 600 px with insets of 8 and no given maximum allows min(900, 584) = 584 px.
    setMaximumSize(std::min(maxWidth, std::max(0, window.width() - inset.left() - inset.right())),
                   keyboardSafeDialogMaxHeight(window.height(), 0, 0, inset));
}
