#include "kit/page_close_action.h"

#include <QStyle>

PageCloseAction::PageCloseAction(const QString &label, QWidget *parent) : QToolButton(parent) {
    setText(label);
    setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    setIconSize(QSize(18, 18));
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setAutoRaise(true);
    setForegroundRole(QPalette::WindowText);
    setContentsMargins(0, 0, 8, 0);
    // close() lets the page's closeEvent refuse.
    connect(this, &QToolButton::clicked, this, [this] { window()->close(); });
}
