/*
 * Builds the common header and an empty body, wraps them in a centred dialog, and lets the caller
 * fill the body before the dialog is shown. The coroutine then waits for closing, disposes of the
 * dialog and lets the route settle before its caller goes on.
 */
#include "modules/banking/banking_dialog_frame.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include "kit/dialog_barrier.h"
#include "kit/keyboard_safe_dialog.h"
#include "kit/page_kit.h"
#include "kit/theme.h"
#include "kit/theme_icons.h"

QCoro::Task<> showBankingPanelDialog(QWidget *context, QString objectName, QIcon icon, QString title, QString subtitle,
                                     int maxWidth, int maxHeight, std::function<void(BankingPanel)> fill) {
    QWidget *window = context->window();
    auto *panel = new QWidget;
    panel->setObjectName(objectName + QStringLiteral("Panel"));
    theme::styleFrame(panel, theme::surface, {}, 12);
    // The window less 48 pixels, but at least 280 and at most maxWidth. With a maxWidth of 720, a
    // window of 1000 gives 720, one of 600 gives 552 and one of 300 gives 280.
    panel->setFixedWidth(std::min(maxWidth, std::max(280, window->width() - 48)));
    panel->setMaximumHeight(std::min(maxHeight, std::max(320, window->height() - 48)));
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(20, 16, 12, 18);
    column->setSpacing(12);
    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(kit::iconLabel(icon, 24), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(kit::textLabel(title, 18, QFont::Bold, theme::onSurface, "panelTitle"));
    if (!subtitle.isEmpty())
        texts->addWidget(kit::textLabel(subtitle, 13, QFont::Normal, theme::mutedText, "panelSubtitle"));
    header->addLayout(texts, 1);
    auto *close = new QToolButton;
    close->setObjectName(QStringLiteral("panelClose"));
    close->setIcon(appIcon(AppIcon::close, theme::mutedText));
    close->setIconSize(QSize(20, 20));
    close->setToolTip(QStringLiteral("Kapat"));
    close->setAutoRaise(true);
    header->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(header);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(0, 0, 8, 0);
    column->addLayout(body, 1);

    // Held by QPointer because the dialog may already be destroyed when the wait below ends.
    QPointer<KeyboardSafeDialog> dialog = centredPanelDialog(panel, maxWidth, context, objectName);
    QObject::connect(close, &QToolButton::clicked, dialog.data(), &QDialog::reject);
    // Runs after the dialog exists, so the caller can tie connections to it.
    fill({panel, body, dialog.data()});
    co_await showDialogAndWait(dialog.data());
    if (dialog) dialog->deleteLater();
    co_await waitForDialogRouteToSettle();
}
