#include "kit/dialog_barrier.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <algorithm>
#include <vector>

#include "kit/keyboard_safe_dialog.h"

namespace {

constexpr char kReleasedProperty[] = "releasedFromParent";

bool isWithin(const QWidget *widget, const QWidget *ancestor) {
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (w == ancestor) return true;
    return false;
}

// The windows a dialog is laid over: a press on one of them is a press outside it. Pop-ups (menus,
// completer lists) and every window the dialog or its pages opened are not among them; a dialog over no
// window covers every other one.
bool covers(const QDialog *dialog, const QWidget *window) {
    const Qt::WindowType type = window->windowType();
    if (type == Qt::Popup || type == Qt::ToolTip) return false;
    const QWidget *parent = dialog->parentWidget();
    if (!parent) return !isWithin(window, dialog);
    for (const QWidget *w = parent->window(); w; w = w->parentWidget() ? w->parentWidget()->window() : nullptr)
        if (w == window) return true;
    return false;
}

int depthOf(const QWidget *widget) {
    int depth = 0;
    for (const QWidget *w = widget; w; w = w->parentWidget()) ++depth;
    return depth;
}

// Rejects the dialog after the windows it opened; with `release`, first takes it off its parent, which
// is being destroyed.
void closeDialogTree(QDialog *dialog, bool release) {
    closeChildWindows(dialog);
    if (release && dialog->parent()) {
        dialog->setProperty(kReleasedProperty, true);
        dialog->setParent(nullptr, dialog->windowFlags());
    }
    if (dialog->isVisible()) dialog->reject();
}

bool isAncestor(const QObject *candidate, const QObject *object) {
    for (const QObject *o = object->parent(); o; o = o->parent())
        if (o == candidate) return true;
    return false;
}

// Lives beside the application rather than the dialog: the release of the click that closed the dialog
// must still be kept from the widget under it after the dialog is gone.
class OutsideTapFilter : public QObject {
public:
    explicit OutsideTapFilter(QDialog *dialog) : QObject(qApp), dialog_(dialog) {
        connect(dialog, &QObject::destroyed, this, [this] {
            if (!swallowRelease_) deleteLater();
        });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        const QEvent::Type type = event->type();
        if (swallowRelease_ && type == QEvent::MouseButtonRelease) {
            if (!watched->isWidgetType()) return false;
            swallowRelease_ = false;
            if (!dialog_) deleteLater();
            return true;
        }
        switch (type) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::Wheel:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::ShortcutOverride:
                break;
            default:
                return false;
        }
        if (!dialog_ || !dialog_->isVisible() || !watched->isWidgetType()) return false;
        const auto *widget = static_cast<QWidget *>(watched);
        if (isWithin(widget, dialog_) || !covers(dialog_, widget->window())) return false;
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
            swallowRelease_ = true;
            closeDialogTree(dialog_, false);
        }
        return true;
    }

private:
    QPointer<QDialog> dialog_;
    bool swallowRelease_ = false;
};

// Watches the widgets a dialog hangs from; a child of the dialog, found by its name.
class ParentWatch : public QObject {
public:
    explicit ParentWatch(QDialog *dialog) : QObject(dialog), dialog_(dialog) {
        setObjectName(QStringLiteral("parentWatch"));
        for (QObject *o = dialog->parent(); o; o = o->parent()) {
            // Emitted by a widget before its children are deleted.
            connect(o, &QObject::destroyed, this, [this, o] { ancestorDestroyed(o); });
            if (o->isWidgetType() && static_cast<QWidget *>(o)->isWindow()) {
                o->installEventFilter(this);
                windows_.emplace_back(static_cast<QWidget *>(o));
            }
        }
    }

    void setWaiting(bool waiting) { waiting_ = waiting; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        // A spontaneous hide is the window being minimised, not closed.
        if (event->type() == QEvent::Hide && !event->spontaneous() && dialog_ && dialog_->isVisible() &&
            isAncestor(watched, dialog_))
            closeDialogTree(dialog_, false);
        return false;
    }

private:
    void ancestorDestroyed(const QObject *ancestor) {
        if (!dialog_ || !isAncestor(ancestor, dialog_)) return;
        // Closed and its waiter done with it: it goes with the parent.
        if (!dialog_->isVisible() && !waiting_) return;
        for (const QPointer<QWidget> &window : windows_)
            if (window) window->removeEventFilter(this);
        closeDialogTree(dialog_, true);
    }

    QPointer<QDialog> dialog_;
    std::vector<QPointer<QWidget>> windows_;
    bool waiting_ = true;  // until the waiter has resumed
};

ParentWatch *watchOf(const QDialog *dialog) {
    return static_cast<ParentWatch *>(
        dialog->findChild<QObject *>(QStringLiteral("parentWatch"), Qt::FindDirectChildrenOnly));
}

}  // namespace

void dismissOnOutsideTap(QDialog *dialog) { qApp->installEventFilter(new OutsideTapFilter(dialog)); }

void closeWithOwner(QDialog *dialog, QObject *owner) {
    QObject::connect(owner, &QObject::destroyed, dialog, [dialog, owner] {
        // An owner the dialog hangs from: its parent watch takes it off first.
        if (isAncestor(owner, dialog) && watchOf(dialog)) return;
        closeDialogTree(dialog, false);
    });
}

void closeWithItsParents(QDialog *dialog) {
    if (ParentWatch *watch = watchOf(dialog))
        watch->setWaiting(true);
    else
        new ParentWatch(dialog);
}

bool dialogWaitEnded(QDialog *dialog) {
    if (ParentWatch *watch = watchOf(dialog)) watch->setWaiting(false);
    return dialog->property(kReleasedProperty).toBool();
}

void closeChildWindows(QWidget *window) {
    // An open pop-up belongs to the window on top, which is going: a completer's list has no parent to find.
    for (int i = 0; i < 8; ++i)
        if (QWidget *popup = QApplication::activePopupWidget()) popup->close();
    std::vector<QWidget *> children;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget != window && widget->isVisible() && isWithin(widget, window)) children.push_back(widget);
    std::stable_sort(children.begin(), children.end(),
                     [](const QWidget *a, const QWidget *b) { return depthOf(a) > depthOf(b); });
    std::vector<QPointer<QWidget>> guarded(children.begin(), children.end());
    for (const QPointer<QWidget> &child : guarded) {
        if (!child || !child->isVisible()) continue;
        if (auto *dialog = qobject_cast<QDialog *>(child.data()))
            dialog->reject();
        else
            child->close();
    }
}

QWidget *openMenuOrDialog() {
    if (QWidget *popup = QApplication::activePopupWidget()) return popup;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && qobject_cast<QDialog *>(widget)) return widget;
    return nullptr;
}

KeyboardSafeDialog *centredPanelDialog(QWidget *panel, int maxWidth, QWidget *owner, const QString &objectName) {
    auto *dialog = new KeyboardSafeDialog(panel, maxWidth, std::nullopt, Qt::AlignCenter, owner->window());
    dialog->setObjectName(objectName);
    dismissOnOutsideTap(dialog);
    closeWithOwner(dialog, owner);
    return dialog;
}
