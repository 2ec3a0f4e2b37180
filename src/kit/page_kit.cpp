/*
 * Builds the widgets that pages and dialogs are put together from: labels, cards, chips, grids, a
 * dialog's scrolling frame and the line that tells of a refusal. A function that returns a new
 * widget gives it no parent, so the caller must add it to a layout or otherwise own it. Text
 * labels come from textLabel, which sets the font before measuring the room for the capitals'
 * marks. Widgets that paint or place their own content use the same figures for their size and
 * their drawing, so the two must be changed together.
 */
#include "kit/page_kit.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QHash>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "kit/plain_label.h"
#include "kit/theme.h"
#include "kit/theme_icons.h"

namespace kit {

// How far the marks of Turkish capitals (Ü, Ö, İ) reach above the font's ascent: at small sizes they stand
// outside a label's height and would be cut off.
static int marksAboveAscent(const QFont &font) {
    // Shared by the whole process and without a lock, so for the GUI thread only.
    static QHash<QString, int> known;
    const QString key = font.key();
    if (const auto it = known.constFind(key); it != known.cend()) return *it;
    const QFontMetrics metrics(font);
    // The rectangle's top is negative above the baseline: a top of -14 with an ascent of 12 gives
    // 2, while -11 would give -1 and is held at 0.
    const int over = std::max(0, -metrics.tightBoundingRect(QStringLiteral("ÜÖİ")).top() - metrics.ascent());
    known.insert(key, over);
    return over;
}

ScrollBody scrollingBody(QWidget *page, const char *scrollName, const char *contentName, const QMargins &margins,
                         int spacing) {
    // Becomes the page's own layout, so the page must not have one yet.
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(page);
    scroll->setObjectName(QLatin1String(scrollName));
    // The content follows the viewport's width; without this it would keep its own size.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    content->setObjectName(QLatin1String(contentName));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(margins);
    column->setSpacing(spacing);
    // The scroll area takes ownership of the content. The column must be installed before this
    // call, or widgets added later would not show; the caller fills it through the returned
    // struct.
    scroll->setWidget(content);
    outer->addWidget(scroll);
    return {scroll, column};
}

// Replaces all four margins, so a caller with margins of its own sets them afterwards and must
// leave this room at the top itself. The font is read at the call: a later change of font needs
// another call.
void keepMarksVisible(QLabel *label) { label->setContentsMargins(0, marksAboveAscent(label->font()), 0, 0); }

QLabel *textLabel(const QString &text, double pixelSize, QFont::Weight weight, const QColor &colour,
                  const char *objectName) {
    auto *label = new kit::PlainLabel(text);
    label->setFont(theme::font(pixelSize, weight));
    // Has to follow setFont, as it measures the label's current font.
    keepMarksVisible(label);
    // An invalid colour leaves the inherited palette in force.
    if (colour.isValid()) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, colour);
        label->setPalette(palette);
    }
    if (objectName) label->setObjectName(QLatin1String(objectName));
    return label;
}

QLabel *paragraph(const QString &text, double pixelSize, const QColor &colour, QFont::Weight weight) {
    auto *label = textLabel(text, pixelSize, weight, colour);
    label->setWordWrap(true);
    return label;
}

QLabel *iconLabel(const QIcon &icon, int size) {
    auto *label = new kit::PlainLabel;
    label->setPixmap(icon.pixmap(size, size));
    // The label keeps its square even where the icon delivers a smaller pixmap.
    label->setFixedSize(size, size);
    return label;
}

// Keeps the menu inside the anchor's window rather than merely on the screen. All positions are
// global: the window's geometry, the mapped corner and the point given to popup().
void popupWithinWindow(QMenu *menu, QWidget *anchor, int gap) {
    const QRect window = anchor->window()->geometry();
    const QSize size = menu->sizeHint();
    const QPoint topLeft = anchor->mapToGlobal(QPoint(0, 0));
    int x = topLeft.x();
    // QRect::right() is the last pixel inside, hence the + 1. In a window from 0 to 799, a 200
    // wide menu at an 80 wide anchor at 700 would end at 900, so it is aligned to the anchor's
    // right edge and starts at 580.
    if (x + size.width() > window.right() + 1) x = topLeft.x() + anchor->width() - size.width();
    // For a menu wider than the window the upper bound falls back to the left edge, since
    // std::clamp needs its bounds in order.
    x = std::clamp(x, window.left(), std::max(window.left(), window.right() + 1 - size.width()));
    int y = topLeft.y() + anchor->height() + gap;
    // Below the anchor first, then above it, and if neither fits, as low as the window allows,
    // even over the anchor. In a 600 high window at 0, an anchor at 560, 32 high, with gap 4 and a
    // 120 high menu would reach 716, so the menu goes to 436.
    if (y + size.height() > window.bottom() + 1) {
        const int above = topLeft.y() - gap - size.height();
        y = above >= window.top() ? above : std::max(window.top(), window.bottom() + 1 - size.height());
    }
    menu->popup(QPoint(x, y));
}

QFrame *divider(const char *objectName) {
    auto *line = new QFrame;
    line->setObjectName(QLatin1String(objectName));
    line->setFixedHeight(1);
    theme::styleFrame(line, theme::divider);
    return line;
}

// The whole text stays in full_ and in the "fullText" property; QLabel holds only what fits, so
// text() may return the shortened form. Change the text through setFullText, or the next resize
// brings the old one back.
ElidedLabel::ElidedLabel(const QString &text, QWidget *parent) : QLabel(parent), full_(text) {
    setTextFormat(Qt::PlainText);
    setProperty("fullText", text);
    // Layouts may make the label narrower than its text, down to the minimum below; otherwise a
    // long text would widen the page instead of being elided.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setMinimumWidth(40);
    QLabel::setText(text);
    keepMarksVisible(this);
}

void ElidedLabel::setFullText(const QString &text) {
    full_ = text;
    setProperty("fullText", text);
    // Without a width there is nothing to elide against: the whole text stands until resizeEvent.
    const QString shown = width() > 0 ? fontMetrics().elidedText(full_, Qt::ElideRight, width()) : full_;
    QLabel::setText(shown);
    setToolTip(shown == full_ ? QString() : full_);
    updateGeometry();
}

QSize ElidedLabel::sizeHint() const {
    // Measured on the full text, as a hint taken from an already shortened one would understate
    // the room wanted.
    return {fontMetrics().horizontalAdvance(full_) + 2, QLabel::sizeHint().height()};
}

void ElidedLabel::changeEvent(QEvent *event) {
    // The room for the marks belongs to the font, so it is measured again.
    if (event->type() == QEvent::FontChange) keepMarksVisible(this);
    QLabel::changeEvent(event);
}

void ElidedLabel::resizeEvent(QResizeEvent *event) {
    // Elided from full_ and not from the shown text, so a widened label gets its letters back.
    const QString shown = fontMetrics().elidedText(full_, Qt::ElideRight, width());
    QLabel::setText(shown);
    setToolTip(shown == full_ ? QString() : full_);
    QLabel::resizeEvent(event);
}

PaintedBox::PaintedBox(const QColor &fill, const QColor &border, qreal borderWidth, const char *objectName,
                       qreal radius)
    : fill_(fill), border_(border), width_(borderWidth), radius_(radius) {
    setObjectName(QLatin1String(objectName));
    setAttribute(Qt::WA_StyledBackground, false);
}

void PaintedBox::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(width_ > 0 ? QPen(border_, width_) : Qt::NoPen);
    painter.setBrush(fill_);
    // The pen is centred on the outline, so half its width would fall outside the widget and be
    // cut: a width of 1 moves the rectangle in by 0.5. A width of 0 draws no border and needs no
    // inset.
    const qreal inset = width_ / 2;
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), radius_, radius_);
}

PaintedBox *cardBox(const char *objectName) { return new PaintedBox(theme::surface, theme::outline, 1, objectName); }

// Reparents the cards, which are then deleted with the grid. There is no QLayout inside:
// resizeEvent places the cards, and the height-for-width policy lets the surrounding layout ask
// for the height they need.
FigureGrid::FigureGrid(std::vector<QWidget *> cards, QWidget *parent) : QWidget(parent), cards_(std::move(cards)) {
    for (QWidget *card : cards_) card->setParent(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

PaintedBox *emptyCard(const QString &text, const char *objectName, const char *textName, int sideMargin, bool wrap) {
    auto *card = cardBox(objectName);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(sideMargin, 28, sideMargin, 28);
    auto *label = textLabel(text, 14, QFont::Normal, theme::mutedText, textName);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(wrap);
    column->addWidget(label);
    return card;
}

// With a rule, its column count, gaps and cell height replace those derived from the width and the
// cards.
FigureGrid::FigureGrid(std::vector<QWidget *> cards, Rule rule, QWidget *parent)
    : FigureGrid(std::move(cards), parent) {
    rule_ = std::move(rule);
}

// At least one: the count is the step of the loop in forEachLine and the divisor in resizeEvent.
int FigureGrid::columns(int width) const { return std::max(1, rule_ ? rule_->perLine(width) : perLine(width)); }

// The one place where lines are broken, used both for the height asked for and for placing the
// cards, so the two agree. f receives the index of the line's first card, the line's top and its
// height.
template <class F>
void FigureGrid::forEachLine(int width, F f) const {
    const std::size_t n = static_cast<std::size_t>(columns(width));
    int top = 0;
    for (std::size_t first = 0; first < cards_.size(); first += n) {
        // A height of 0, from the rule or for want of one, means the line is as high as its
        // tallest card's hint.
        int lineHeight = rule_ ? rule_->cellHeight : 0;
        if (lineHeight == 0)
            for (std::size_t i = first; i < cards_.size() && i < first + n; ++i)
                lineHeight = std::max(lineHeight, cards_[i]->sizeHint().height());
        f(first, top, lineHeight);
        top += lineHeight + (rule_ ? rule_->lineGap : 6);
    }
}

int FigureGrid::heightForWidth(int width) const {
    int height = 0;
    // Each line overwrites the height, so the last line's bottom remains, with no gap after it:
    // two lines of 50 with a gap of 6 give 106. No cards give 0.
    forEachLine(width, [&height](std::size_t, int top, int lineHeight) { height = top + lineHeight; });
    return height;
}

void FigureGrid::resizeEvent(QResizeEvent *) {
    const int w = width();
    const int n = columns(w);
    const int g = rule_ ? rule_->gap : gap(w);
    const double cardWidth = (w - (n - 1) * g) / static_cast<double>(n);
    forEachLine(w, [&](std::size_t first, int top, int lineHeight) {
        for (std::size_t i = first; i < cards_.size() && i < first + n; ++i) {
            // Both edges are rounded, not the width, so rounding errors do not add up. For 101
            // pixels, 3 columns and a gap of 8 the cards start at 0, 36 and 73, are 28, 29 and 28
            // wide, and the last ends exactly at 101.
            const double left = static_cast<double>(i - first) * (cardWidth + g);
            const int x = qRound(left);
            cards_[i]->setGeometry(x, top, qRound(left + cardWidth) - x, lineHeight);
        }
    });
}

// The label is not set as the button's text, because paintEvent draws the whole chip. The arrow is
// decided here from enabled; a later setEnabled() neither adds nor removes it.
StatusChip::StatusChip(const QString &label, const QColor &colour, bool enabled, bool locked, QWidget *parent)
    : QPushButton(parent), colour_(colour), label_(label), locked_(locked), arrow_(enabled) {
    setProperty("status", label_);
    setProperty("locked", locked);
    setEnabled(enabled);
    setFont(theme::font(12, QFont::Bold));
    if (enabled) setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

QSize StatusChip::sizeHint() const {
    const int trailing = (arrow_ || locked_) ? 4 + 16 : 0;
    // Margin, dot, gap, text, trailing icon with its gap, margin: a text of 50 with an arrow gives
    // 10 + 7 + 6 + 50 + 20 + 10 = 103. paintEvent steps through the same numbers.
    return {10 + 7 + 6 + fontMetrics().horizontalAdvance(label_) + trailing + 10,
            std::max(30, fontMetrics().height() + 12)};
}

void StatusChip::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(theme::withAlpha(colour_, 0.35), 1));
    painter.setBrush(theme::withAlpha(colour_, 0.10));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);

    // Content centred when the chip is wider than it needs (narrow rows stretch it).
    const int contentWidth = sizeHint().width() - 20;
    // A chip with a hint of 103 has 83 of content: stretched to 143 it starts at 30, at its own
    // width at 10, and never further left.
    int x = std::max(10, (width() - contentWidth) / 2);
    const int mid = height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour_);
    painter.drawEllipse(QPointF(x + 3.5, mid), 3.5, 3.5);
    x += 7 + 6;
    painter.setPen(colour_);
    painter.setFont(font());
    const int textWidth = fontMetrics().horizontalAdvance(label_);
    painter.drawText(QRect(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, label_);
    x += textWidth + 4;
    if (arrow_ || locked_) {
        // The lock takes precedence over the arrow; sizeHint reserves the same 16 pixels for
        // either.
        const QIcon icon = appIcon(locked_ ? AppIcon::lock : AppIcon::arrowDropDown, colour_);
        const int size = locked_ ? 14 : 16;
        icon.paint(&painter, QRect(x, mid - size / 2, size, size));
    }
}

QLabel *toneChip(const QString &text, const QColor &colour, const char *objectName) {
    auto *label = textLabel(text, 12, QFont::DemiBold, colour, objectName);
    // The rule is bound to the object name, so the name must not be null here, though textLabel
    // allows it.
    label->setStyleSheet(
        QStringLiteral("QLabel#%1 { background: %2; border: 1px solid %3; border-radius: 2px; padding: 3px 7px; }")
            .arg(QLatin1String(objectName), theme::rgba(colour, 0.08), theme::rgba(colour, 0.35)));
    return label;
}

// Set the dialog's window title before calling: it is copied into the heading once. The actions
// stand outside the scroll area and so stay in view however long the form gets.
FormDialogFrame formDialogFrame(QDialog *dialog, const char *bodyName, int spacing, int actionsTop) {
    FormDialogFrame frame;
    auto *outer = new QVBoxLayout(dialog);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    frame.scroll = new QScrollArea(dialog);
    frame.scroll->setWidgetResizable(true);
    frame.scroll->setFrameShape(QFrame::NoFrame);
    frame.body = new QWidget(frame.scroll);
    frame.body->setObjectName(QLatin1String(bodyName));
    theme::styleFrame(frame.body, theme::surface);
    frame.column = new QVBoxLayout(frame.body);
    // The constant counts both sides together, hence the halves.
    frame.column->setContentsMargins(kFormDialogSideMargins / 2, 22, kFormDialogSideMargins / 2, 8);
    frame.column->setSpacing(spacing);
    auto *title = new kit::PlainLabel(dialog->windowTitle(), frame.body);
    theme::applyTextStyle(title, theme::TextStyle::dialogTitle);
    frame.column->addWidget(title);
    frame.scroll->setWidget(frame.body);
    outer->addWidget(frame.scroll, 1);
    frame.actions = new QHBoxLayout;
    frame.actions->setContentsMargins(24, actionsTop, 24, 20);
    frame.actions->setSpacing(8);
    // The stretch comes first, so buttons the caller appends stand at the right.
    frame.actions->addStretch();
    outer->addLayout(frame.actions);
    return frame;
}

namespace {
bool scrolls(const QWidget *widget, const QWidget *window) {
    for (const QWidget *up = widget->parentWidget(); up && up != window; up = up->parentWidget())
        if (qobject_cast<const QScrollArea *>(up)) return true;
    return false;
}

// The dialog's lowest shown button outside its scrolling body: its actions stand at the bottom.
QAbstractButton *lowestButton(QDialog *dialog) {
    QAbstractButton *lowest = nullptr;
    int lowestY = 0;
    for (QAbstractButton *button : dialog->findChildren<QAbstractButton *>()) {
        // isVisibleTo leaves out hidden buttons without requiring that the dialog itself is on
        // screen.
        if (!button->isVisibleTo(dialog) || scrolls(button, dialog)) continue;
        const int y = button->mapTo(dialog, QPoint()).y();
        if (!lowest || y > lowestY) {
            lowest = button;
            lowestY = y;
        }
    }
    return lowest;
}
}  // namespace

// No text hides and empties the refusal. The box, when given, is shown and hidden in place of the
// label it holds.
void showRefusal(QLabel *label, const std::optional<QString> &text, QWidget *box) {
    QWidget *shown = box ? box : label;
    if (!text) {
        shown->hide();
        label->clear();
        return;
    }
    const bool shownAlready = !shown->isHidden() && label->text() == *text;
    label->setText(*text);
    // The same refusal again changes no layout, so the dialog is neither moved nor scrolled a
    // second time.
    if (shownAlready) return;
    auto *dialog = qobject_cast<QDialog *>(shown->window());
    // Taken before show(), while the buttons are still where the user clicked. The QPointer turns
    // null if the button is deleted before the timer fires, and the timer itself is dropped with
    // the shown widget.
    QPointer<QAbstractButton> anchor = dialog && dialog->isVisible() ? lowestButton(dialog) : nullptr;
    const QPoint anchorAt = anchor ? anchor->mapToGlobal(QPoint()) : QPoint();
    shown->show();
    // Widgets the caller has just added show at the next turn of the event loop; their layouts, from the
    // refusal's own up to the dialog's, run after that.
    QTimer::singleShot(0, shown, [shown, anchor, anchorAt] {
        // Pending layout requests are delivered now, for all widgets, so that the positions read
        // below are those after the refusal took its room.
        for (int round = 0; round < 4; ++round) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // The dialog grew or its buttons went down to make room: it moves up by as much, so the buttons stay
        // under the pointer.
        if (anchor) {
            QWidget *dialog = anchor->window();
            const int pushed = anchor->mapToGlobal(QPoint()).y() - anchorAt.y();
            if (pushed > 0) {
                // A button pushed from 600 to 640 moves a dialog at 200 up to 160, but not above
                // the screen's usable area.
                const int top = dialog->screen() ? dialog->screen()->availableGeometry().top() : 0;
                dialog->move(dialog->x(), std::max(top, dialog->y() - pushed));
            }
        }
        for (QWidget *up = shown->parentWidget(); up; up = up->parentWidget())
            if (auto *scroll = qobject_cast<QScrollArea *>(up)) {
                // ensureWidgetVisible needs a widget inside the scrolled content. Only the nearest
                // scroll area is handled; 12 pixels are kept free above or below.
                if (scroll->widget() && scroll->widget()->isAncestorOf(shown))
                    scroll->ensureWidgetVisible(shown, 0, 12);
                return;
            }
    });
}

QWidget *labelled(const QString &label, QWidget *field, const QString &note, NoteLines lines) {
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(textLabel(label, 12, QFont::Medium, theme::mutedText));
    layout->addWidget(field);
    if (!note.isEmpty())
        layout->addWidget(lines == NoteLines::wrapped ? paragraph(note, 11, theme::hintText)
                                                      : textLabel(note, 11, QFont::Normal, theme::hintText));
    return box;
}

namespace {

// A child of the widget it watches, so the filter and the stored function live exactly as long as
// the widget.
class TapFilter : public QObject {
public:
    TapFilter(QWidget *widget, std::function<void()> tap) : QObject(widget), widget_(widget), tap_(std::move(tap)) {}

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched != widget_ || event->type() != QEvent::MouseButtonRelease) return false;
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Letting go outside the widget cancels the tap, as with a button; the event then goes on
        // as usual.
        if (mouse->button() != Qt::LeftButton || !widget_->rect().contains(mouse->position().toPoint())) return false;
        tap_();
        // The release is consumed, so the widget's own handler does not see it.
        return true;
    }

private:
    QWidget *widget_;
    std::function<void()> tap_;
};

}  // namespace

// A second call does not replace the first: the newest filter runs first and consumes the release,
// so the earlier function is no longer reached.
void onTap(QWidget *widget, std::function<void()> tap) {
    widget->setCursor(Qt::PointingHandCursor);
    widget->installEventFilter(new TapFilter(widget, std::move(tap)));
}

QToolButton *moreButton(const QString &toolTip, const char *objectName) {
    auto *button = new QToolButton;
    button->setObjectName(QLatin1String(objectName));
    button->setToolTip(toolTip);
    button->setText(QStringLiteral("⋮"));
    button->setAutoRaise(true);
    button->setFixedSize(32, 32);
    // A menu the caller sets opens at the press, without a separate arrow; the style sheet hides
    // the indicator.
    button->setPopupMode(QToolButton::InstantPopup);
    button->setStyleSheet(
        QStringLiteral("QToolButton { font-size: 18px; font-weight: 700; }"
                       "QToolButton::menu-indicator { image: none; width: 0px; }"));
    return button;
}

QTabBar *underlineTabBar(const char *objectName) {
    auto *bar = new QTabBar;
    bar->setObjectName(QLatin1String(objectName));
    bar->setUsesScrollButtons(true);
    bar->setExpanding(false);
    bar->setDrawBase(false);
    // An unselected tab carries a transparent line of the same 2 pixels, so selecting one colours
    // the line without shifting the text.
    bar->setStyleSheet(
        QStringLiteral("QTabBar::tab { background: transparent; border: none;"
                       " border-bottom: 2px solid transparent; padding: 10px 14px; color: %1; }"
                       "QTabBar::tab:selected { border-bottom-color: %2; color: %2;"
                       " font-weight: 600; }"
                       "QTabBar::tab:hover { background: %3; }")
            .arg(theme::rgba(theme::mutedText), theme::rgba(theme::primary), theme::rgba(theme::primary, 0.06)));
    return bar;
}

QWidget *rowsCard(const std::vector<QWidget *> &rows, const QString &emptyText, const char *objectName) {
    auto *card = kit::cardBox(objectName);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (rows.empty()) {
        auto *label = kit::textLabel(emptyText, 14, QFont::Normal, theme::mutedText, "emptyRows");
        label->setAlignment(Qt::AlignCenter);
        // Replaces the margin textLabel set for the marks; the 24 on top takes over that room.
        label->setContentsMargins(16, 24, 16, 24);
        layout->addWidget(label);
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Dividers go between rows only: three rows get two, a single row none.
        if (i > 0) layout->addWidget(kit::divider());
        layout->addWidget(rows[i]);
    }
    return card;
}

}  // namespace kit
