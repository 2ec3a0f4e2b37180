/*
 * Turns the theme's colours and sizes into a palette, a font, a style sheet and a Fusion-based
 * style, which applyAppTheme installs together. Many of the widget helpers work through that
 * sheet: they set a property or an object name that one of its selectors matches, so both ends
 * must change together. The dialog helpers open a dialog and resume a coroutine once it has ended,
 * or size a scrolling dialog and then watch its content so that it grows along. Snack bars are one
 * named child label per window, reused by later messages.
 */
#include "kit/theme.h"

#include <qcoro/qcorotimer.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>
#include <coroutine>

#include "kit/busy_indicator.h"
#include "kit/dialog_barrier.h"
#include "kit/plain_label.h"

namespace theme {

// In order of preference: Qt takes the first family that is installed and turns to the later ones
// for missing glyphs.
QStringList fontFamilies() {
    return {QStringLiteral("Segoe UI"), QStringLiteral("Noto Sans"), QStringLiteral("Nimbus Sans"),
            QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")};
}

QFont font(double pixelSize, QFont::Weight weight) {
    QFont f;
    f.setFamilies(fontFamilies());
    // Sizes are logical pixels; a point is 4/3 of one at the 96 dots per inch Qt works in.
    f.setPointSizeF(pixelSize * 0.75);
    f.setWeight(weight);
    return f;
}

QFont textFont(TextStyle style) {
    switch (style) {
        case TextStyle::headlineLarge:
            return font(27, QFont::ExtraBold);
        case TextStyle::headlineMedium:
            return font(23, QFont::ExtraBold);
        case TextStyle::headlineSmall:
            return font(20, QFont::ExtraBold);
        case TextStyle::titleLarge:
            return font(18, QFont::Bold);
        case TextStyle::titleMedium:
            return font(15, QFont::DemiBold);
        case TextStyle::bodyLarge:
            return font(14);
        case TextStyle::bodyMedium:
            return font(13);
        case TextStyle::bodySmall:
            return font(11.5);
        case TextStyle::labelLarge:
            return font(13, QFont::Bold);
        case TextStyle::dialogTitle:
            return font(19, QFont::ExtraBold);
    }
    // Reached only by a value outside the listed cases, which gets the size of body text.
    return font(13);
}

QColor textColor(TextStyle style) { return style == TextStyle::bodySmall ? mutedText : onSurface; }

// Sets the colour through the palette, so a style sheet rule with a colour for this label still
// wins over it.
void applyTextStyle(QLabel *label, TextStyle style) {
    label->setFont(textFont(style));
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, textColor(style));
    label->setPalette(p);
}

// Replaces the alpha rather than multiplying it: a colour that was half transparent does not get
// fainter twice.
QColor withAlpha(const QColor &colour, double alpha) {
    QColor c = colour;
    c.setAlphaF(static_cast<float>(alpha));
    return c;
}

// Alpha is written as a fraction with three decimals, so 0.09 becomes "0.090". The number is
// formatted with a point whatever the locale, as a style sheet needs.
QString rgba(const QColor &c) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 3);
}

QString rgba(const QColor &colour, double alpha) { return rgba(withAlpha(colour, alpha)); }

// An invalid border colour leaves the border out, and a radius of 0 leaves the corners square. Set
// the widget's object name before the call, because it is read here only once.
void styleFrame(QWidget *widget, const QColor &fill, const QColor &border, int radius) {
    // name() gives #rrggbb and drops the alpha, so a translucent colour has to go through rgba().
    auto value = [](const QColor &c) { return c.alpha() == 255 ? c.name() : rgba(c); };
    QString rules = QStringLiteral("background: %1;").arg(value(fill));
    if (border.isValid()) rules += QStringLiteral(" border: 1px solid %1;").arg(value(border));
    if (radius > 0) rules += QStringLiteral(" border-radius: %1px;").arg(radius);
    const QString name = widget->objectName();
    // With a name the rules hold for that widget alone. Bare rules without a selector also apply
    // to its children.
    widget->setStyleSheet(name.isEmpty() ? rules : QStringLiteral("#%1 { %2 }").arg(name, rules));
}

}  // namespace theme

namespace {

// Style sheet sizes in points, from the theme's logical pixels.
QString pt(double px) { return QString::number(px * 0.75, 'f', 3) + QStringLiteral("pt"); }

QPalette buildPalette() {
    using namespace theme;
    QPalette p;
    // Both groups get the same colours, so a window does not change its look when it loses the
    // focus.
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, windowBackground);
        p.setColor(group, QPalette::WindowText, onSurface);
        p.setColor(group, QPalette::Base, surface);
        p.setColor(group, QPalette::AlternateBase, QColor(0xF7, 0xF9, 0xFA));
        p.setColor(group, QPalette::Text, onSurface);
        p.setColor(group, QPalette::Button, surface);
        p.setColor(group, QPalette::ButtonText, primary);
        p.setColor(group, QPalette::BrightText, Qt::white);
        p.setColor(group, QPalette::Highlight, primary);
        p.setColor(group, QPalette::HighlightedText, Qt::white);
        p.setColor(group, QPalette::PlaceholderText, hintText);
        p.setColor(group, QPalette::ToolTipBase, snackBackground);
        p.setColor(group, QPalette::ToolTipText, Qt::white);
        p.setColor(group, QPalette::Link, primary);
        p.setColor(group, QPalette::Light, surface);
        p.setColor(group, QPalette::Midlight, outlineVariant);
        p.setColor(group, QPalette::Mid, outline);
        p.setColor(group, QPalette::Dark, mutedText);
        p.setColor(group, QPalette::Shadow, shadow);
    }
    // The same 38 % that buildStyleSheet uses, so disabled text looks alike whether the palette or
    // the sheet colours it.
    const QColor disabledText = withAlpha(onSurface, 0.38);
    p.setColor(QPalette::Disabled, QPalette::Window, windowBackground);
    p.setColor(QPalette::Disabled, QPalette::Base, windowBackground);
    p.setColor(QPalette::Disabled, QPalette::Button, surfaceHighest);
    p.setColor(QPalette::Disabled, QPalette::WindowText, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Text, disabledText);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Highlight, outline);
    p.setColor(QPalette::Disabled, QPalette::HighlightedText, onSurface);
    return p;
}

// Rules of equal weight are settled by their order in the sheet, the later one winning. Variants
// of a widget therefore stand after its general rules, and moving a block can change the look.
// Each arg() call with several strings fills its places in one pass, and a number used twice is
// filled twice.
QString buildStyleSheet() {
    using namespace theme;
    const QString primaryHex = primary.name();
    const QString disabledText = rgba(withAlpha(onSurface, 0.38));
    QString css;
    css += QStringLiteral("QDialog { background: white; }\n");
    css += QStringLiteral(
               "QToolTip { background-color: %1; color: white; border: none; padding: 6px 8px; font-size: %2; }\n")
               .arg(snackBackground.name(), pt(12));
    // Menus
    css += QStringLiteral(
               "QMenu { background: white; border: 1px solid %1; padding: 6px 0px; }\n"
               "QMenu::item { padding: 9px 24px 9px 14px; color: %2; background: transparent; }\n"
               "QMenu::item:selected { background: %3; }\n"
               "QMenu::item:disabled { color: %4; }\n"
               "QMenu::icon { padding-left: 12px; }\n"
               "QMenu::separator { height: 1px; background: %5; margin: 6px 0px; }\n")
               .arg(outline.name(), onSurface.name(), surfaceHighest.name(), mutedText.name(), divider.name());
    // Text inputs: filled white, 1 px outline, a stronger primary outline when focused.
    const QString inputs = QStringLiteral("QLineEdit, QPlainTextEdit, QTextEdit, QAbstractSpinBox, QDateTimeEdit");
    css += QStringLiteral(
               "%1 { background: white; color: %2; border: 1px solid %3; border-radius: 2px; padding: 11px 12px;"
               " selection-background-color: %4; selection-color: %2; lineedit-password-character: 8226; }\n")
               .arg(inputs, onSurface.name(), outline.name(), primaryContainer.name());
    // The thicker border is taken out of the padding, so the text does not jump on focus: 1 + 11
    // and 2 + 10 both make 12 px above it, 1 + 12 and 2 + 11 both make 13 px beside it.
    css += QStringLiteral(
               "QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QAbstractSpinBox:focus,"
               " QDateTimeEdit:focus { border: 2px solid %1; padding: 10px 11px; }\n")
               .arg(primaryHex);
    // markFieldError sets this property. The focus rule is needed too: the plain error rule weighs
    // as much as QLineEdit:focus and comes later, so a focused field would otherwise get the 1 px
    // border with the padding meant for 2 px.
    css += QStringLiteral(
               "QLineEdit[error=\"true\"] { border: 1px solid %1; }\n"
               "QLineEdit[error=\"true\"]:focus { border: 2px solid %1; }\n")
               .arg(error.name());
    css += QStringLiteral(
               "QLineEdit:disabled, QPlainTextEdit:disabled, QTextEdit:disabled, QAbstractSpinBox:disabled"
               " { background: %1; color: %2; border-color: %3; }\n")
               .arg(windowBackground.name(), disabledText, outlineVariant.name());
    // The buttons of a time or number box: a line before them and a tint under the pointer. Their arrows are
    // the box's own (TimeOfDayEdit), since a styled box draws none.
    css += QStringLiteral(
               "QAbstractSpinBox::up-button, QAbstractSpinBox::down-button { subcontrol-origin: border;"
               " width: 26px; background: transparent; border: 0px solid transparent;"
               " border-left: 1px solid %1; }\n"
               "QAbstractSpinBox::up-button { subcontrol-position: top right; margin-top: 1px; }\n"
               "QAbstractSpinBox::down-button { subcontrol-position: bottom right; margin-bottom: 1px; }\n"
               "QAbstractSpinBox::up-button:hover, QAbstractSpinBox::down-button:hover { background: %2; }\n"
               "QAbstractSpinBox::up-button:pressed, QAbstractSpinBox::down-button:pressed { background: %3; }\n")
               .arg(divider.name(), rgba(withAlpha(primary, 0.07)), rgba(withAlpha(primary, 0.14)));
    // The closed combo box is drawn by the application style; only its list is styled here.
    css += QStringLiteral(
               "QComboBox QAbstractItemView { background: white; border: 1px solid %1; outline: 0px;"
               " selection-background-color: %2; selection-color: %3; }\n")
               .arg(outline.name(), surfaceHighest.name(), onSurface.name());
    // makeTextField sets this property on its labels.
    css +=
        QStringLiteral("QLabel[fieldLabel=\"true\"] { color: %1; font-size: %2; }\n").arg(mutedText.name(), pt(12.5));
    // Buttons: outlined by default, filled when primary, text buttons when flat.
    css += QStringLiteral(
               "QPushButton { background: white; color: %1; border: 1px solid %2; border-radius: 2px;"
               " padding: 11px 14px; font-size: %3; font-weight: 700; }\n"
               "QPushButton:hover { background: %4; }\n"
               "QPushButton:pressed { background: %5; }\n"
               "QPushButton:disabled { color: %6; border-color: %7; background: white; }\n")
               .arg(primaryHex, outline.name(), pt(13), rgba(withAlpha(primary, 0.05)), rgba(withAlpha(primary, 0.12)),
                    disabledText, outlineVariant.name());
    // setButtonKind sets the property; a boolean true matches the text "true". The hover, pressed
    // and disabled states are repeated here so that the general button colours don't show through.
    css += QStringLiteral(
               "QPushButton[primary=\"true\"] { background: %1; color: white; border: 1px solid %1;"
               " padding: 12px 16px; }\n"
               "QPushButton[primary=\"true\"]:hover { background: #2B4859; border-color: #2B4859; }\n"
               "QPushButton[primary=\"true\"]:pressed { background: %2; border-color: %2; }\n"
               "QPushButton[primary=\"true\"]:disabled { background: %3; border-color: %3; color: %4; }\n")
               .arg(primaryHex, onPrimaryContainer.name(), rgba(withAlpha(onSurface, 0.12)), disabledText);
    // QPushButton:flat weighs the same as QPushButton:disabled, so only its later place keeps a
    // disabled text button free of the general rule's white ground and outline.
    css += QStringLiteral(
               "QPushButton:flat { background: transparent; border: 1px solid transparent; padding: 8px 12px; }\n"
               "QPushButton:flat:hover { background: %1; }\n"
               "QPushButton:flat:pressed { background: %2; }\n"
               "QPushButton:flat:disabled { background: transparent; }\n")
               .arg(rgba(withAlpha(primary, 0.07)), rgba(withAlpha(primary, 0.14)));
    // Flat icon buttons of bars.
    css += QStringLiteral(
               "QToolButton[autoRaise=\"true\"] { border: none; border-radius: 6px; background: transparent; }\n"
               "QToolButton[autoRaise=\"true\"]:hover { background: %1; }\n"
               "QToolButton[autoRaise=\"true\"]:pressed { background: %2; }\n"
               "QToolButton[autoRaise=\"true\"]:focus { background: %1; }\n")
               .arg(rgba(withAlpha(primary, 0.07)), rgba(withAlpha(primary, 0.14)));
    // Compact forms: denser inputs, smaller labels, buttons 36 high.
    css += QStringLiteral(
               "*[compactForm=\"true\"] QLabel[fieldLabel=\"true\"] { font-size: %1; }\n"
               "*[compactForm=\"true\"] QLineEdit { padding: 7px 9px; }\n"
               "*[compactForm=\"true\"] QLineEdit:focus { padding: 6px 8px; }\n"
               "*[compactForm=\"true\"] QPushButton { padding: 8px 12px; min-height: 18px; font-size: %2; }\n")
               .arg(pt(11.5), pt(12));
    // Cards and notices.
    css += QStringLiteral("QFrame[card=\"true\"] { background: white; border: 1px solid %1; border-radius: 2px; }\n")
               .arg(outline.name());
    // The property values here must match those that makeNoticeBox sets.
    css += QStringLiteral(
               "QLabel[notice=\"error\"] { background: %1; border: 1px solid %2; color: %3;"
               " border-radius: 2px; padding: 10px 12px; font-weight: 600; }\n"
               "QLabel[notice=\"success\"] { background: %4; border: 1px solid %5; color: %6;"
               " border-radius: 2px; padding: 10px 12px; font-weight: 700; }\n")
               .arg(errorNotice.fill.name(), errorNotice.border.name(), errorNotice.text.name(),
                    successNotice.fill.name(), successNotice.border.name(), successNotice.text.name());
    // Found by the object name that showSnackBar gives its label. The padding is part of the
    // label's size hint, so adjustSize() there allows for it.
    css += QStringLiteral(
               "QLabel#snackBar { background: %1; color: white; font-size: %2; padding: 14px 16px;"
               " border-radius: 4px; }\n")
               .arg(snackBackground.name(), pt(12.5));
    // Lists and tables.
    css += QStringLiteral(
               "QHeaderView::section { background: %1; color: %2; border: none; border-bottom: 1px solid %3;"
               " padding: 8px 10px; font-weight: 700; }\n")
               .arg(windowBackground.name(), mutedText.name(), outline.name());
    // Slim scroll bars.
    css += QStringLiteral(
        "QScrollArea { border: none; background: transparent; }\n"
        "QScrollBar:vertical { background: transparent; width: 10px; margin: 0px; }\n"
        "QScrollBar::handle:vertical { background: #C7D0D7; border-radius: 3px; min-height: 32px; margin: 2px; }\n"
        "QScrollBar:horizontal { background: transparent; height: 10px; margin: 0px; }\n"
        "QScrollBar::handle:horizontal { background: #C7D0D7; border-radius: 3px; min-width: 32px; margin: 2px; }\n"
        "QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; }\n"
        "QScrollBar::add-page, QScrollBar::sub-page { background: none; }\n");
    return css;
}

void drawChevron(QPainter *painter, const QRectF &r, bool down, const QColor &colour) {
    const qreal w = std::min<qreal>(10, r.width());
    const qreal h = w * 0.55;
    const QPointF c = r.center();
    const qreal dir = down ? 1 : -1;
    // The painter belongs to the caller, so its pen and render hints are put back at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF points[3] = {QPointF(c.x() - w / 2, c.y() - dir * h / 2), QPointF(c.x(), c.y() + dir * h / 2),
                               QPointF(c.x() + w / 2, c.y() - dir * h / 2)};
    painter->drawPolyline(points, 3);
    painter->restore();
}

// Fusion with the theme's own arrows and a flat, outlined combo box like the text inputs.
class AppStyle : public QProxyStyle {
public:
    // The proxy takes ownership of the Fusion style it is given.
    AppStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override {
        if (element == PE_IndicatorArrowDown || element == PE_IndicatorArrowUp) {
            drawChevron(painter, option->rect, element == PE_IndicatorArrowDown, arrowColour(option));
            return;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget) const override {
        // The cast gives null for an option of another type, and such controls fall through to
        // Fusion. So do editable combo boxes. subControlRect and sizeFromContents make the same
        // test, and the three must agree or the drawing and the geometry would part.
        const auto *combo = qstyleoption_cast<const QStyleOptionComboBox *>(option);
        if (control == CC_ComboBox && combo && !combo->editable) {
            const bool enabled = option->state & State_Enabled;
            const bool focused = enabled && (option->state & State_HasFocus);
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            const qreal width = focused ? 2.0 : 1.0;
            // A pen is centred on its path, so the frame is drawn in by half the width to keep the
            // stroke inside the widget. With width 2 a box of 100 by 40 is drawn at (1, 1) with 98
            // by 38.
            const QRectF frame = QRectF(option->rect).adjusted(width / 2, width / 2, -width / 2, -width / 2);
            QColor ground = enabled ? QColor(Qt::white) : theme::windowBackground;
            if (enabled && (option->state & State_MouseOver) && !focused) ground = QColor(0xFA, 0xFB, 0xFC);
            painter->setBrush(ground);
            painter->setPen(QPen(focused ? theme::primary : (enabled ? theme::outline : theme::outlineVariant), width));
            painter->drawRoundedRect(frame, 2, 2);
            painter->restore();
            // Uses this class's own arrow rectangle, so the chevron stays beside the text area.
            // The text itself is painted by a separate call of the combo box.
            drawChevron(painter, subControlRect(CC_ComboBox, option, SC_ComboBoxArrow, widget), true,
                        arrowColour(option));
            return;
        }
        QProxyStyle::drawComplexControl(control, option, painter, widget);
    }

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl sub,
                         const QWidget *widget) const override {
        const auto *combo = qstyleoption_cast<const QStyleOptionComboBox *>(option);
        if (control == CC_ComboBox && combo && !combo->editable) {
            const QRect r = option->rect;
            // For a box 200 wide at x 0 the text runs from 12 to 169 and the arrow from 172 to
            // 193, so a long entry cannot run under the chevron. Other parts get the whole
            // rectangle.
            switch (sub) {
                case SC_ComboBoxEditField:
                    return r.adjusted(12, 2, -30, -2);
                case SC_ComboBoxArrow:
                    return QRect(r.right() - 27, r.top(), 22, r.height());
                default:
                    return r;
            }
        }
        return QProxyStyle::subControlRect(control, option, sub, widget);
    }

    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget) const override {
        // Adds the same 12 and 30 that subControlRect takes away at the sides, so the measured
        // text fits. The height has a floor: contents 17 high give 37 and so become 40, while 24
        // give 44.
        const auto *combo = qstyleoption_cast<const QStyleOptionComboBox *>(option);
        if (type == CT_ComboBox && combo && !combo->editable)
            return QSize(size.width() + 12 + 30, std::max(size.height() + 20, 40));
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    }

    // A drop-down takes the mouse wheel only once it has the focus (a click, Tab): over a scrolling form the
    // wheel scrolls the form, never the value under the pointer; the wheel alone gives it no focus.
    void polish(QWidget *widget) override {
        QProxyStyle::polish(widget);
        if (!qobject_cast<QComboBox *>(widget)) return;
        // Only the wheel's share of the focus policy is taken away. A box given another policy
        // keeps it.
        if (widget->focusPolicy() == Qt::WheelFocus) widget->setFocusPolicy(Qt::StrongFocus);
        // Polishing a widget twice does no harm: Qt moves a filter that is already installed
        // instead of adding it again.
        widget->installEventFilter(&wheelGuard_);
    }
    void unpolish(QWidget *widget) override {
        // Qt ignores the request for a widget without this filter, so the type need not be asked
        // here.
        widget->removeEventFilter(&wheelGuard_);
        QProxyStyle::unpolish(widget);
    }
    using QProxyStyle::polish;
    using QProxyStyle::unpolish;

private:
    // Passes a wheel turn over an unfocused drop-down on to its parents (an ignored event travels up).
    class WheelGuard : public QObject {
    public:
        bool eventFilter(QObject *watched, QEvent *event) override {
            // The cast holds because polish() installs the filter on combo boxes alone. A focused
            // box gets its wheel events as usual.
            if (event->type() != QEvent::Wheel || static_cast<QWidget *>(watched)->hasFocus()) return false;
            // Both steps are needed: true keeps the event from the combo box, and ignoring it
            // makes the application offer it to the parent.
            event->ignore();
            return true;
        }
    };
    // One guard without state serves all the combo boxes and lives as long as the style.
    WheelGuard wheelGuard_;

    static QColor arrowColour(const QStyleOption *option) {
        return (option->state & State_Enabled) ? theme::mutedText : theme::withAlpha(theme::onSurface, 0.30);
    }
};

}  // namespace

AppTheme buildAppTheme() { return AppTheme{buildPalette(), theme::font(13), buildStyleSheet()}; }

void applyAppTheme(QApplication &app) {
    // The style goes first because changing it can reset the application's palette. The
    // application takes ownership of the style object.
    const AppTheme built = buildAppTheme();
    QApplication::setStyle(new AppStyle);
    QApplication::setPalette(built.palette);
    QApplication::setFont(built.font);
    app.setStyleSheet(built.styleSheet);
    kit::showToolTipsAsTyped(app);
}

QCoro::Task<> waitForDialogRouteToSettle() {
    // The end of the frame being drawn: one turn of the event loop.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    // Counted from the end of the first wait, so the caller resumes after at least 320 ms.
    co_await QCoro::sleepFor(std::chrono::milliseconds(320));
}

namespace {

// Opens the dialog when a coroutine suspends on it and resumes that coroutine from the event loop,
// once the dialog has finished or been destroyed. What the callbacks need sits in a shared state,
// since they can outlive the awaiter, which is part of the coroutine's frame.
class DialogClosedAwaiter {
public:
    explicit DialogClosedAwaiter(QDialog *dialog) : dialog_(dialog), state_(std::make_shared<State>()) {}

    // Without a dialog the coroutine does not suspend at all, and the result is the state's
    // initial Rejected.
    bool await_ready() const noexcept { return !dialog_; }

    void await_suspend(std::coroutine_handle<> handle) {
        state_->handle = handle;
        auto state = state_;
        auto finish = [state, dialog = dialog_](int result) {
            // A dialog usually finishes first and is destroyed later, so this runs twice. The
            // first call wins; a second resume of the same handle would be undefined behaviour.
            if (state->finished) return;
            state->finished = true;
            state->result = result;
            // Resumed from the event loop: the dialog's signal (or its destruction) is over by then.
            QTimer::singleShot(0, QCoreApplication::instance(), [state, dialog] {
                // Runs the waiting coroutine up to its next suspension or its end. It may delete
                // the dialog meanwhile, and the QPointer then reads null below. From here on only
                // the captured copies are used, not the awaiter.
                state->handle.resume();
                // Taken off a parent that was destroyed: nothing else owns it now.
                if (dialog && dialogWaitEnded(dialog)) dialog->deleteLater();
            });
        };
        // Both signals are connected before open(), so an early close is not missed.
        QObject::connect(dialog_, &QDialog::finished, QCoreApplication::instance(), finish);
        // A dialog destroyed without finishing counts as rejected.
        QObject::connect(dialog_, &QObject::destroyed, QCoreApplication::instance(),
                         [finish] { finish(QDialog::Rejected); });
        closeWithItsParents(dialog_);
        // open() returns at once, unlike exec(), so no nested event loop runs while the coroutine
        // waits.
        dialog_->open();
    }

    int await_resume() const { return state_->result; }

private:
    struct State {
        bool finished = false;
        int result = QDialog::Rejected;
        std::coroutine_handle<> handle;
    };
    QPointer<QDialog> dialog_;
    std::shared_ptr<State> state_;
};

}  // namespace

QCoro::Task<int> showDialogAndWait(QDialog *dialog) { co_return co_await DialogClosedAwaiter(dialog); }

namespace {

// Adds the body's height at the final width, the rows of buttons and 4 px, then fits the sum to
// the parent's window. A body of 300 with a row of 52 gives 356; in a window 360 high that is cut
// to 312. The floor of 200 is applied last and wins even over a lower window.
QSize scrollingDialogSize(QDialog *dialog, QWidget *body, int bodyWidth) {
    const QWidget *window = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    const int width = scrollingDialogWidth(dialog, bodyWidth);
    int bodyHeight = body->heightForWidth(width);
    // A negative answer means that the widget's height does not depend on its width.
    if (bodyHeight < 0) bodyHeight = body->sizeHint().height();
    int actions = 0;
    // Only nested layouts count as rows. Widgets placed directly in the layout are passed over, as
    // the body has been measured already.
    if (QLayout *layout = dialog->layout())
        for (int i = 0; i < layout->count(); ++i)
            if (QLayout *row = layout->itemAt(i)->layout()) actions += row->sizeHint().height();
    int height = bodyHeight + actions + 4;
    if (window) height = std::min(height, window->height() - 48);
    return {width, std::max(200, height)};
}

void resizeScrollingDialog(QDialog *dialog, QSize size) {
    // An open dialog that grows (a refusal came in) keeps its bottom edge: its buttons stay under the pointer.
    const bool open = dialog->isVisible();
    // Read before the resize, which leaves the top left corner where it is and lets the dialog
    // grow downwards. The growth is measured from the geometry because the dialog's size limits
    // may allow less than was asked.
    const int bottom = dialog->geometry().bottom();
    dialog->resize(size);
    const int grown = dialog->geometry().bottom() - bottom;
    if (open && grown > 0) {
        // Moving up stops at the top of the usable screen. At y 200 a growth of 40 moves the
        // dialog to 160; at y 20 it stops at 0 if the screen starts there, and the bottom edge
        // sinks by 20.
        const int top = dialog->screen() ? dialog->screen()->availableGeometry().top() : 0;
        dialog->move(dialog->x(), std::max(top, dialog->y() - grown));
    }
}

// A scrolling body whose content asks for more room than the body gives it (a refusal or a notice appeared under
// the fields) makes its dialog grow to it, as far as the dialog's limits allow, instead of starting to scroll.
class GrowWithContent : public QObject {
public:
    // The scroll area owns this object as its parent. Its content must be set beforehand, because
    // only the widget present now is watched. The name is the mark by which growWithContent finds
    // it again.
    explicit GrowWithContent(QScrollArea *scroll) : QObject(scroll), scroll_(scroll) {
        setObjectName(QStringLiteral("growWithContent"));
        scroll->installEventFilter(this);
        if (scroll->widget()) scroll->widget()->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (fitting_) return false;
        // Sized by someone else (a page fitting its dialog again): the room it spares is theirs.
        if (watched == scroll_ && event->type() == QEvent::Resize) lastNeed_ = -1;
        // The filter only looks: it returns false on every path, so the events reach their
        // widgets.
        if (watched != scroll_->widget()) return false;
        // The content's own layout has run by now: the application hands it the request before the filters.
        if (event->type() == QEvent::LayoutRequest) grow();
        // The height at showing is the baseline against which grow() measures later requests.
        if (event->type() == QEvent::Show) lastNeed_ = neededHeight();
        return false;
    }

private:
    // The width below which the content would be cut off or scroll sideways.
    int neededWidth() const {
        const QWidget *content = scroll_->widget();
        return content->minimumSizeHint().expandedTo(content->minimumSize()).width();
    }
    // The height the content wants at the width it would have without scroll bars. Content that
    // cannot become that narrow is measured at its own minimum width, or its wrapped text would
    // seem taller than it is.
    int neededHeight() const {
        const QWidget *content = scroll_->widget();
        const int width = std::max(scroll_->maximumViewportSize().width(), neededWidth());
        const int height = content->hasHeightForWidth() ? content->heightForWidth(width) : -1;
        return std::max(height < 0 ? content->sizeHint().height() : height, content->minimumSizeHint().height());
    }

    void grow() {
        auto *dialog = qobject_cast<QDialog *>(scroll_->window());
        // A dialog not yet shown nor sized takes its preferred size when it opens.
        if (!dialog || (!dialog->isVisible() && !dialog->testAttribute(Qt::WA_Resized))) return;
        // The size the viewport has when no bars are shown, so a bar that is visible just now does
        // not distort the sums.
        const QSize room = scroll_->maximumViewportSize();
        const int needWidth = neededWidth();
        const int needHeight = neededHeight();
        // The room it had to spare stays: the layout spreads it as before, so the fields keep their places.
        int lacking = needHeight - room.height();
        // With room for 400 and a need that rises from 300 to 340 nothing lacks, yet the dialog
        // grows by 40 and the spare 100 stays. With no earlier height known the same need would
        // change nothing.
        if (lastNeed_ >= 0 && needHeight > lastNeed_) lacking = std::max(lacking, needHeight - lastNeed_);
        lastNeed_ = needHeight;
        const QSize limit = dialog->maximumSize();
        // Cut to what the dialog's maximum size leaves: lacking 80 at a height of 560 with a limit
        // of 600, it grows by 40 and the rest scrolls.
        const int taller = std::min(std::max(0, lacking), limit.height() - dialog->height());
        // Where the window is too low, the content scrolls and its bar takes width of its own.
        const bool scrolls = needHeight > room.height() + std::max(0, taller);
        const int bar = scrolls ? scroll_->verticalScrollBar()->sizeHint().width() : 0;
        const int wider = std::min(std::max(0, needWidth + bar - room.width()), limit.width() - dialog->width());
        if (taller <= 0 && wider <= 0) return;
        // The resize sends events back to this filter. Without the flag a resize of the scroll
        // area would forget the height just stored, and a layout request could enter grow() again.
        fitting_ = true;
        resizeScrollingDialog(dialog, dialog->size() + QSize(std::max(0, wider), std::max(0, taller)));
        fitting_ = false;
    }

    QScrollArea *scroll_;
    // -1 means that no height is known, and grow() then counts only what the room lacks.
    int lastNeed_ = -1;  // the content's height at the last look
    bool fitting_ = false;
};

}  // namespace

// Leaves 32 px of the parent's window free but never goes below 280 there. For a body of 420, a
// window of 400 gives 368 and one of 300 gives 280. Without a parent the body's width is taken as
// it is.
int scrollingDialogWidth(const QDialog *dialog, int bodyWidth) {
    const QWidget *window = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    return window ? std::max(280, std::min(bodyWidth, window->width() - 32)) : bodyWidth;
}

// Sizes the dialog once and then leaves later growth to a watcher on the nearest scroll area
// around the body. A body outside any scroll area is only sized.
void fitScrollingDialog(QDialog *dialog, QWidget *body, int bodyWidth) {
    resizeScrollingDialog(dialog, scrollingDialogSize(dialog, body, bodyWidth));
    for (QWidget *up = body->parentWidget(); up; up = up->parentWidget())
        if (auto *scroll = qobject_cast<QScrollArea *>(up)) {
            growWithContent(scroll);
            return;
        }
}

// Can be called at each fitting: an area that has its watcher already does not get a second one,
// which would make the dialog grow twice.
void growWithContent(QScrollArea *scroll) {
    // Only this file names its child so.
    if (!scroll->findChild<QObject *>(QStringLiteral("growWithContent"), Qt::FindDirectChildrenOnly))
        new GrowWithContent(scroll);
}

CompactFormScope::CompactFormScope(QWidget *child, QWidget *parent) : QWidget(parent), child_(child) {
    // The sheet's compact rules match descendants of a widget with this property, so the child
    // needs no change of its own. Buttons come to 36 high from 18 of minimum height, twice 8 of
    // padding and twice 1 of border.
    setProperty("compactForm", true);
    setFont(theme::font(12.5));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The layout makes the child a child of this widget, which from then on owns it.
    layout->addWidget(child);
}

void markFieldError(QLineEdit *edit, bool error) {
    // A property never set reads as false, so clearing a field without an error ends here and
    // costs no new polish.
    if (edit->property("error").toBool() == error) return;
    edit->setProperty("error", error);
    // The style sheet reads the property only when the widget is polished again.
    edit->style()->unpolish(edit);
    edit->style()->polish(edit);
    edit->update();
}

// Filled and text buttons pick their sheet rules by the property and the flat flag; outlined is
// the general look when neither holds. Unlike markFieldError this does not polish the button
// again, so choose the kind before it is first shown.
void setButtonKind(QPushButton *button, ButtonKind kind) {
    button->setProperty("primary", kind == ButtonKind::filled);
    button->setProperty("outlined", kind == ButtonKind::outlined);
    button->setFlat(kind == ButtonKind::text);
    button->setCursor(Qt::PointingHandCursor);
    // In dialogs Return belongs to the focused field's own action, never to a default button.
    button->setAutoDefault(false);
}

// The text is remembered because setBusy(false) puts it back, over anything that setText() has set
// in between.
BusyButton::BusyButton(const QString &text, ButtonKind kind, QWidget *parent)
    : QPushButton(text, parent), normalText_(text) {
    setButtonKind(this, kind);
}

// While the button is busy the icon is only stored, as setting it would disturb the spinner's
// place. setBusy(false) shows it.
void BusyButton::setNormalIcon(const QIcon &icon) {
    normalIcon_ = icon;
    if (!busy_) setIcon(icon);
}

void BusyButton::setBusy(bool busy, const QString &busyText, int spinnerSize) {
    busy_ = busy;
    if (!busy) {
        // The spinner is kept for the next time rather than deleted.
        if (spinner_) spinner_->hide();
        setText(normalText_);
        setIcon(normalIcon_);
        return;
    }
    // A spinner of another size is replaced. Deleting a null pointer does nothing, so the first
    // use needs no case of its own.
    if (!spinner_ || spinner_->width() != spinnerSize) {
        delete spinner_;
        spinner_ = new BusyIndicator(spinnerSize, this);
    }
    QPixmap blank(spinnerSize, spinnerSize);
    blank.fill(Qt::transparent);
    // The blank icon holds a place beside the text, and the spinner is laid over it. Without text
    // there is no icon, and the spinner stands alone in the middle.
    setIcon(busyText.isEmpty() ? QIcon() : QIcon(blank));
    if (!busyText.isEmpty()) setIconSize(QSize(spinnerSize, spinnerSize));
    setText(busyText);
    spinner_->show();
    // New text moves the place of the icon without necessarily resizing the button, so resizeEvent
    // cannot be relied on here.
    placeSpinner();
}

void BusyButton::resizeEvent(QResizeEvent *event) {
    QPushButton::resizeEvent(event);
    placeSpinner();
}

void BusyButton::placeSpinner() {
    if (!spinner_ || !busy_) return;
    const int size = spinner_->width();
    int x = (width() - size) / 2;
    if (!text().isEmpty()) {
        // Where the icon stands: the icon and text are centred together.
        const int textWidth = fontMetrics().horizontalAdvance(text());
        // The 4 is the gap between icon and text. In a button 200 wide a spinner of 16 and a text
        // of 80 make 100, so the spinner starts at 50; without text it would start at 92.
        x = (width() - (size + 4 + textWidth)) / 2;
    }
    // A text wider than the button would give a negative x, so the spinner stops at the left edge.
    spinner_->move(std::max(0, x), (height() - size) / 2);
}

// The container owns the label and the edit, so the caller only has to place the container.
// Without a parent the container belongs to the caller until it is put into a layout.
TextField makeTextField(const QString &label, const QIcon &leadingIcon, QWidget *parent) {
    TextField field;
    field.container = new QWidget(parent);
    auto *layout = new QVBoxLayout(field.container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    field.label = new kit::PlainLabel(label, field.container);
    field.label->setProperty("fieldLabel", true);
    field.edit = new QLineEdit(field.container);
    // A null icon adds no action, so no room is kept for it.
    if (!leadingIcon.isNull()) field.edit->addAction(leadingIcon, QLineEdit::LeadingPosition);
    // Ties the label to its input, which lets accessibility tools name the field by it.
    field.label->setBuddy(field.edit);
    layout->addWidget(field.label);
    layout->addWidget(field.edit);
    return field;
}

// The character shown for each letter is set in the style sheet's rule for inputs.
void makePasswordField(QLineEdit *edit) { edit->setEchoMode(QLineEdit::Password); }

QLabel *makeNoticeBox(NoticeKind kind, QWidget *parent) {
    auto *box = new kit::PlainLabel(parent);
    // Picks the colours from the sheet, while the object name below only identifies the box.
    box->setProperty("notice", kind == NoticeKind::error ? QStringLiteral("error") : QStringLiteral("success"));
    box->setObjectName(kind == NoticeKind::error ? QStringLiteral("errorBox") : QStringLiteral("successBox"));
    box->setWordWrap(true);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return box;
}

// Shows the text at the bottom of the widget's window. A message that is still up is replaced in
// the same label, so messages neither stack nor queue.
void showSnackBar(QWidget *anyWidgetOfWindow, const QString &text, int milliseconds) {
    QWidget *window = anyWidgetOfWindow->window();
    auto *snack = window->findChild<QLabel *>(QStringLiteral("snackBar"), Qt::FindDirectChildrenOnly);
    if (!snack) {
        snack = new kit::PlainLabel(window);
        snack->setObjectName(QStringLiteral("snackBar"));
        snack->setWordWrap(true);
    }
    // Numbers the messages so that an older timer cannot hide a newer one. If a first message runs
    // for 4 s and a second comes after 3 s, the first timer finds 2 instead of its own 1 and
    // leaves the label alone.
    const int generation = snack->property("generation").toInt() + 1;
    snack->setProperty("generation", generation);
    snack->setText(text);
    // The width must be fixed before adjustSize(), which then finds the height of the wrapped
    // text. A window of 500 gives 468, one of 1000 the full 640.
    snack->setFixedWidth(std::max(0, std::min(window->width() - 32, 640)));
    snack->adjustSize();
    snack->move((window->width() - snack->width()) / 2, window->height() - snack->height() - 16);
    snack->show();
    // Widgets added to the window after the label was made would otherwise lie over it.
    snack->raise();
    // With the label as context the timer is dropped when the label goes away with its window.
    QTimer::singleShot(milliseconds, snack, [snack, generation] {
        if (snack->property("generation").toInt() == generation) snack->hide();
    });
}

// Finds the window that lies over the given one, so that a notice is not shown behind a page
// opened on top of it. Without such a window it returns the widget's own.
QWidget *noticeWindow(QWidget *anyWidgetOfWindow) {
    QWidget *window = anyWidgetOfWindow->window();
    QWidget *top = window;
    int topDepth = 0;
    for (QWidget *candidate : QApplication::topLevelWidgets()) {
        // Only a visible window that covers this one completely counts; a smaller dialog leaves
        // the notice readable beneath it.
        if (candidate == window || !candidate->isVisible() || !candidate->geometry().contains(window->geometry()))
            continue;
        // How many windows deep it was opened from this one: a page opened over another lies over it.
        int depth = 0;
        // Climbs from the candidate through the windows it was opened from. If A opened B and B
        // opened C, then from A the depth of B is 1 and that of C is 2, so C is chosen.
        QWidget *step = candidate;
        while (step && step != window) {
            step = step->parentWidget() ? step->parentWidget()->window() : nullptr;
            ++depth;
        }
        // Ending at null means that the candidate was not opened from this window, however well it
        // covers it. Of two equally deep windows the first one found stays.
        if (step == window && depth > topDepth) {
            top = candidate;
            topDepth = depth;
        }
    }
    return top;
}

void showWindowNotice(QWidget *anyWidgetOfWindow, const QString &text, int milliseconds) {
    showSnackBar(noticeWindow(anyWidgetOfWindow), text, milliseconds);
}

// Looks only in the widget's own window. A notice that showWindowNotice put on a covering window
// must be hidden through a widget of that window. A timer still running does no harm, since it can
// only hide the label again.
void hideSnackBar(QWidget *anyWidgetOfWindow) {
    QWidget *window = anyWidgetOfWindow->window();
    if (auto *snack = window->findChild<QLabel *>(QStringLiteral("snackBar"), Qt::FindDirectChildrenOnly))
        snack->hide();
}
