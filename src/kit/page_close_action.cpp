/*
 * A flat button, icon beside text, that closes the window holding it; the window is looked up at
 * the click, so the button may be reparented after construction.
 */
#include "kit/page_close_action.h"

#include "kit/theme.h"
#include "kit/theme_icons.h"

PageCloseAction::PageCloseAction(const QString &label, QWidget *parent) : QToolButton(parent) {
    setText(label);
    setIcon(appIcon(AppIcon::close, theme::onSurface));
    setIconSize(QSize(18, 18));
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setAutoRaise(true);
    setForegroundRole(QPalette::WindowText);
    setContentsMargins(0, 0, 8, 0);
    // close() lets the page's closeEvent refuse.
    connect(this, &QToolButton::clicked, this, [this] { window()->close(); });
}
