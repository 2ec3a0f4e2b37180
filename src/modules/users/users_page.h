#pragma once

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "core/records/business.h"
#include "core/store/store_face.h"
#include "shared/list_page.h"

class QScrollArea;
class QVBoxLayout;

// The program's accounts with role, staff link, cloud login, last sign-in and status; each change is made locally
// first and then carried to the cloud user while connected. The users are a RecordRowsModel on the list page
// kit: a change naming a user remakes that row and the header's count alone.
class UsersPage : public QWidget {
public:
    explicit UsersPage(AppStore &store, QWidget *parent = nullptr);

    void rebuild();
    QCoro::Task<> showUserDialog(std::shared_ptr<AppUser> user = nullptr);
    QCoro::Task<> showPasswordReset(std::shared_ptr<AppUser> user);
    QCoro::Task<> handleAction(std::shared_ptr<AppUser> user, QString action);

private:
    void build();
    void recompute();
    QWidget *header();
    QWidget *row(const std::shared_ptr<AppUser> &user, bool wide);
    QWidget *actions(const std::shared_ptr<AppUser> &user);

    AppStore &store_;
    QVBoxLayout *column_;
    RecordRowsModel<AppUser> *model_;
    kit::ListPage *list_;
    QWidget *content_ = nullptr;
    QPointer<QWidget> header_;
    // Once per build or change: the active users and the staff names the rows show.
    int activeCount_ = 0;
    QHash<QString, QString> staffNames_;
    int builtWide_ = -1;
    int builtHeaderWide_ = -1;
};
