/*
 * Keeps mouse, wheel and key input from the widgets outside a visible dialog by means of an event
 * filter on the whole application. A press outside rejects the dialog, and the release that
 * follows is swallowed as well, even when the dialog has been deleted in between.
 * centredPanelDialog joins this filter with closeWithOwner, so its dialog is rejected by an
 * outside press or by the destruction of its owner.
 */
#include "shared/dialog_barrier.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>

#include "shared/keyboard_safe_dialog.h"

namespace {

// Lives beside the application rather than the dialog: the release of the click that closed the dialog
// must still be kept from the widget under it after the dialog is gone.
class OutsideTapFilter : public QObject {
public:
    explicit OutsideTapFilter(QDialog *dialog) : QObject(qApp), dialog_(dialog) {
        // With no release pending the filter goes together with the dialog; otherwise eventFilter
        // deletes it once that release has been swallowed.
        connect(dialog, &QObject::destroyed, this, [this] {
            if (!swallowRelease_) deleteLater();
        });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        const QEvent::Type type = event->type();
        if (swallowRelease_ && type == QEvent::MouseButtonRelease) {
            // Qt passes a mouse event to the native window object before the widget, so the flag
            // must outlast that first delivery.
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
        for (auto *w = static_cast<QWidget *>(watched); w; w = w->parentWidget())
            if (w == dialog_) return false;  // the dialog itself and the pop-ups it opened
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
            // Set before reject(), because the destroyed handler reads the flag to decide whether
            // the filter may go yet.
            swallowRelease_ = true;
            dialog_->reject();
        }
        return true;
    }

private:
    QPointer<QDialog> dialog_;
    bool swallowRelease_ = false;
};

}  // namespace

void dismissOnOutsideTap(QDialog *dialog) { qApp->installEventFilter(new OutsideTapFilter(dialog)); }

void closeWithOwner(QDialog *dialog, QObject *owner) {
    QObject::connect(owner, &QObject::destroyed, dialog, &QDialog::reject);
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
