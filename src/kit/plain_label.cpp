/*
 * Shows widget tooltips that look like markup as literal text: an event filter on the application
 * takes such a tooltip event, shows the escaped text itself and stops the event there.
 */
#include "kit/plain_label.h"

#include <QApplication>
#include <QHelpEvent>
#include <QTextDocument>
#include <QToolTip>

namespace kit {

QString plainToolTip(const QString &text) {
    if (!Qt::mightBeRichText(text)) return text;
    // HTML would fold line breaks and runs of spaces into single spaces; pre-wrap keeps them as
    // typed.
    return QStringLiteral("<p style='white-space:pre-wrap'>%1</p>").arg(text.toHtmlEscaped());
}

namespace {

// Widgets show their tooltip as markup when it looks like markup; one set from a record is shown escaped instead.
class PlainToolTips : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::ToolTip || !watched->isWidgetType()) return false;
        auto *widget = static_cast<QWidget *>(watched);
        const QString text = widget->toolTip();
        // Empty and ordinary texts go on to the widget's own tooltip handling.
        if (text.isEmpty() || !Qt::mightBeRichText(text)) return false;
        QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), plainToolTip(text), widget, {},
                           widget->toolTipDuration());
        return true;
    }
};

}  // namespace

void showToolTipsAsTyped(QApplication &app) {
    // The object name marks the installed filter, so a second call adds no other.
    if (app.findChild<QObject *>(QStringLiteral("plainToolTips"), Qt::FindDirectChildrenOnly)) return;
    auto *filter = new PlainToolTips(&app);
    filter->setObjectName(QStringLiteral("plainToolTips"));
    app.installEventFilter(filter);
}

}  // namespace kit
