#pragma once

// What the shell may call of the sign-in area.

#include <functional>

class AppStore;
class StoreFace;
class QWidget;

// The page shown while nobody is signed in (LoginPage over the store); its "Yardım" calls `openHelp`.
QWidget *makeLoginPage(AppStore &store, QWidget *parent, std::function<void(QWidget *from)> openHelp);
