#include "shared/keyboard_safe_dialog.h"

#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr int kWideWindow = 700;
constexpr int kNarrowDefaultMaxWidth = 900;

QSize windowSizeOf(const QWidget *context) {
    if (context && context->window()) return context->window()->size();
    if (const QScreen *screen = QGuiApplication::primaryScreen()) return screen->availableSize();
    return {1024, 768};
}

}  // namespace

QMargins keyboardSafeDialogInset(int windowWidth) {
    const int side = windowWidth >= kWideWindow ? 18 : 8;
    return {side, side, side, side};
}

int keyboardSafeDialogMaxHeight(int windowHeight, int systemTop, int systemBottom, const QMargins &inset) {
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
    if (parent && parent->window()) parent->window()->installEventFilter(this);
    applyLimits();
}

QSize KeyboardSafeDialog::windowSize() const { return windowSizeOf(parentWidget()); }

QMargins KeyboardSafeDialog::insetPadding() const {
    return insetPadding_ ? *insetPadding_ : keyboardSafeDialogInset(windowSize().width());
}

int KeyboardSafeDialog::maxHeight() const {
    return keyboardSafeDialogMaxHeight(windowSize().height(), 0, 0, insetPadding());
}

void KeyboardSafeDialog::applyLimits() {
    const QMargins inset = insetPadding();
    const int width = std::min(maxWidth_, std::max(0, windowSize().width() - inset.left() - inset.right()));
    if (child_) child_->setMaximumSize(width, maxHeight());
    setMaximumSize(width, maxHeight());
}

void KeyboardSafeDialog::showEvent(QShowEvent *event) {
    applyLimits();
    QDialog::showEvent(event);
}

bool KeyboardSafeDialog::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::Resize) applyLimits();
    return QDialog::eventFilter(watched, event);
}

KeyboardStableAlertDialog::KeyboardStableAlertDialog(KeyboardStableAlertOptions options, QWidget *parent)
    : QDialog(parent), narrow_(windowSizeOf(parent).width() < kWideWindow) {
    setWindowTitle(options.title);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *title = new QLabel(options.title);
    title->setObjectName(QStringLiteral("alertTitle"));
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.35);
    title->setFont(titleFont);
    title->setWordWrap(true);
    title->setContentsMargins(
        options.titlePadding.value_or(narrow_ ? QMargins(20, 18, 16, 14) : QMargins(24, 24, 24, 16)));

    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    const Qt::Alignment actionsAlignment = options.actionsAlignment.value_or(Qt::AlignRight);
    if (!(actionsAlignment & Qt::AlignLeft)) actions->addStretch();
    for (QWidget *action : options.actions) actions->addWidget(action);
    if (!(actionsAlignment & Qt::AlignRight)) actions->addStretch();

    if (!narrow_) {
        outer->addWidget(title);
        auto *body = new QVBoxLayout;
        body->setContentsMargins(options.contentPadding.value_or(QMargins(24, 0, 24, 16)));
        if (options.content) body->addWidget(options.content);
        outer->addLayout(body);
        if (!options.actions.isEmpty()) {
            actions->setContentsMargins(options.actionsPadding.value_or(QMargins(16, 0, 16, 16)));
            outer->addLayout(actions);
        }
        if (options.maxSize) setMaximumSize(*options.maxSize);
        return;
    }

    // Narrow windows: title, divider and one scrolling body, limited like a keyboard-safe frame.
    auto *frame = new QWidget;
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(title);
    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    column->addWidget(divider);

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("alertBody"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *inner = new QWidget;
    auto *innerLayout = new QVBoxLayout(inner);
    QMargins padding = options.contentPadding.value_or(QMargins(18, 16, 18, 0));
    padding.setBottom(padding.bottom() + keyboardScrollPadding(this, 0, 0, 0).bottom() + 18);
    innerLayout->setContentsMargins(padding);
    innerLayout->setSpacing(0);
    if (options.content) innerLayout->addWidget(options.content);
    if (!options.actions.isEmpty()) {
        actions->setContentsMargins(options.actionsPadding.value_or(QMargins(0, 14, 0, 8)));
        innerLayout->addLayout(actions);
    }
    innerLayout->addStretch();
    scroll->setWidget(inner);
    column->addWidget(scroll, 1);

    const int maxWidth = options.maxSize ? options.maxSize->width() : kNarrowDefaultMaxWidth;
    outer->addWidget(frame);
    const QSize window = windowSizeOf(parent);
    const QMargins inset = options.insetPadding.value_or(keyboardSafeDialogInset(window.width()));
    setMaximumSize(std::min(maxWidth, std::max(0, window.width() - inset.left() - inset.right())),
                   keyboardSafeDialogMaxHeight(window.height(), 0, 0, inset));
}
