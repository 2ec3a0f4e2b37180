#pragma once

class AppStore;
class StoreFace;
class AreaRegistry;
class QWidget;

// "Yardım" inside the shell, for everybody.
void registerHelpArea(AreaRegistry &areas);
// The help page in its stand-alone form (the login page), pushed over the window with a title bar and a
// back arrow.
void openStandaloneHelpPage(AppStore &store, QWidget *from);
