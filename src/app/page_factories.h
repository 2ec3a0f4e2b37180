#pragma once

#include <QString>
#include <QWidget>
#include <functional>

#include "shared/theme_icons.h"

class AppStore;

// The pages and dialogs of other areas that the shell and the login page open, behind one function each,
// so that a page arriving later replaces its stand-in here and nowhere else.

// "Ana Sayfa".
QWidget *makeDashboardPage(AppStore &store, std::function<void()> onOpenAppointments,
                           std::function<void()> onOpenAgenda, QWidget *parent);
// "Ayarlar": until the whole settings page arrives, a page holding the cloud sync card.
QWidget *makeSettingsPage(AppStore &store, QWidget *parent);
// "Yardım" inside the shell (no title bar of its own).
QWidget *makeEmbeddedHelpPage(AppStore &store, QWidget *parent);
// The help page in its stand-alone form, pushed over the window with a title bar and a back arrow.
void openStandaloneHelpPage(AppStore &store, QWidget *from);
// The request to delete one's own account (users other than the owner); the caller does not wait for it.
void openStaffAccountDeletionDialog(AppStore &store, QWidget *parent);
// The count on the badge of "Ridudizud Ajanda": agenda items due today or overdue and not resolved.
int shellAgendaAttentionCount(AppStore &store);

// A destination whose page has not arrived yet: its title and icon on an empty page.
QWidget *makePlaceholderPage(const QString &title, AppIcon icon, QWidget *parent);
