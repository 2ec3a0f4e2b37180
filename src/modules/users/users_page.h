#pragma once

#include <qcoro/qcorotask.h>

#include <QWidget>
#include <memory>

#include "core/records/business.h"
#include "core/store/app_store.h"

class QScrollArea;
class QVBoxLayout;

// The program's accounts with role, staff link, cloud login, last sign-in and status; each change is made locally
// first and then carried to the cloud user while connected.
class UsersPage : public QWidget {
public:
    explicit UsersPage(AppStore &store, QWidget *parent = nullptr);

    void rebuild();
    QCoro::Task<> showUserDialog(std::shared_ptr<AppUser> user = nullptr);
    QCoro::Task<> showPasswordReset(std::shared_ptr<AppUser> user);
    QCoro::Task<> handleAction(std::shared_ptr<AppUser> user, QString action);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *header();
    QWidget *row(const std::shared_ptr<AppUser> &user, bool wide);
    QWidget *actions(const std::shared_ptr<AppUser> &user);

    AppStore &store_;
    QVBoxLayout *column_;
    QWidget *content_ = nullptr;
    int builtWide_ = -1;
    int builtHeaderWide_ = -1;
};
