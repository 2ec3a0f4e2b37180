/*
 * Builds pages and dialogs for the shell and the login page as plain functions, with no state kept
 * between calls. The makers return a new widget that belongs to the given parent and leave placing
 * it to the caller. The openers show their widget themselves and return nothing. Where a page
 * needs the store, it is handed on by reference, so the store must outlive the page.
 */
#include "app/page_factories.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/page_route.h"
#include "core/store/app_store.h"
#include "modules/dashboard/dashboard_page.h"
#include "modules/help/help_page.h"
#include "modules/settings/cloud_sync_card.h"
#include "shared/theme.h"

QWidget *makePlaceholderPage(const QString &title, AppIcon icon, QWidget *parent) {
    auto *page = new QWidget(parent);
    page->setObjectName(QStringLiteral("placeholderPage"));
    page->setProperty("destination", title);
    auto *layout = new QVBoxLayout(page);
    // The stretches share the spare height 2 to 3: with 500 pixels left over, 200 go above the
    // icon and 300 below the title, so the block sits a little above the middle.
    layout->addStretch(2);
    auto *mark = new QLabel(page);
    mark->setPixmap(appIconPixmap(icon, theme::withAlpha(theme::primary, 0.35), 56));
    mark->setAlignment(Qt::AlignCenter);
    auto *label = new QLabel(title, page);
    label->setObjectName(QStringLiteral("placeholderTitle"));
    label->setAlignment(Qt::AlignCenter);
    theme::applyTextStyle(label, theme::TextStyle::headlineSmall);
    // palette() gives a copy, so the changed colour counts only once it is set back. It is taken
    // after the text style, which keeps whatever the style put in the other roles.
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, theme::mutedText);
    label->setPalette(p);
    layout->addWidget(mark);
    layout->addSpacing(12);
    layout->addWidget(label);
    layout->addStretch(3);
    return page;
}

QWidget *makeDashboardPage(AppStore &store, std::function<void()> onOpenAppointments,
                           std::function<void()> onOpenAgenda, QWidget *parent) {
    return new DashboardPage(store, std::move(onOpenAppointments), std::move(onOpenAgenda), parent);
}

QWidget *makeSettingsPage(AppStore &store, QWidget *parent) {
    auto *scroll = new QScrollArea(parent);
    scroll->setObjectName(QStringLiteral("settingsPage"));
    // Lets the content follow the width of the view; without it the content would stay at its own
    // preferred size.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(24, 22, 24, 24);
    layout->setSpacing(16);
    auto *title = new QLabel(QStringLiteral("Ayarlar"), content);
    theme::applyTextStyle(title, theme::TextStyle::headlineSmall);
    layout->addWidget(title);
    layout->addWidget(new CloudSyncCard(store, content));
    layout->addStretch();
    // Hands the content over to the scroll area. Qt wants the content's layout in place before
    // this call, or the content may not show.
    scroll->setWidget(content);
    return scroll;
}

QWidget *makeEmbeddedHelpPage(AppStore &store, QWidget *parent) { return new HelpLegalPage(store, false, parent); }

void openStandaloneHelpPage(AppStore &store, QWidget *from) {
    // The page draws its own title bar and back arrow.
    auto *page = new HelpLegalPage(store, true);
    PageRoute *route = PageRoute::push(from, page, QString());
    // The route is also the context of the connection: when it is destroyed the connection goes
    // too, so the lambda never runs with a dangling route.
    if (route) QObject::connect(page, &HelpLegalPage::closeRequested, route, [route] { route->pop(); });
}

void openStaffAccountDeletionDialog(AppStore &store, QWidget *parent) {
    Q_UNUSED(store);
    auto *dialog = new QDialog(parent);
    // open() returns at once, so the dialog lives on the heap and deletes itself when it is
    // finished, including through reject() from the button.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Kendi hesabımı silme talebi"));
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 22, 24, 16);
    auto *title = new QLabel(dialog->windowTitle(), dialog);
    theme::applyTextStyle(title, theme::TextStyle::dialogTitle);
    layout->addWidget(title);
    layout->addSpacing(16);
    auto *row = new QHBoxLayout;
    row->addStretch();
    auto *close = new QPushButton(QStringLiteral("Kapat"), dialog);
    setButtonKind(close, ButtonKind::text);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
    row->addWidget(close);
    layout->addLayout(row);
    dialog->setMinimumWidth(420);
    dialog->open();
}

int shellAgendaAttentionCount(AppStore &store) {
    Q_UNUSED(store);
    return 0;
}
