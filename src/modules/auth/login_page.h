#pragma once

#include <QWidget>

class AppStore;

// The page shown while nobody is signed in.
class LoginPage : public QWidget {
    Q_OBJECT

public:
    explicit LoginPage(AppStore &store, QWidget *parent = nullptr);

private:
    AppStore &store_;
};
