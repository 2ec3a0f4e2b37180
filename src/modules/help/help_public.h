#pragma once

// What the other areas may call of the help area.

class AppStore;
class QWidget;

// The help page in its stand-alone form (the login page), pushed over the window with a title bar and a
// back arrow.
void openStandaloneHelpPage(AppStore &store, QWidget *from);
