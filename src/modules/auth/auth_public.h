#pragma once

// What the shell may call of the sign-in area.

class AppStore;
class QWidget;

// The page shown while nobody is signed in (LoginPage over the store).
QWidget *makeLoginPage(AppStore &store, QWidget *parent);
