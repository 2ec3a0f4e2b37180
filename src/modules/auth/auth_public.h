#pragma once

// What the shell may call of the sign-in area.

#include <functional>

class StoreFace;
class QWidget;

// The page shown while nobody is signed in (LoginPage over the store); its "Yardım" calls `openHelp`.
QWidget *makeLoginPage(StoreFace &store, QWidget *parent, std::function<void(QWidget *from)> openHelp);
