#pragma once

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QPointer>
#include <QScrollArea>
#include <QSet>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "core/persistence/store_change.h"
#include "core/records/appointment.h"
#include "core/records/customer.h"
#include "shared/list_page.h"

class AppStore;
class StoreFace;
class QStackedWidget;
class QTabBar;
class QVBoxLayout;

// A tab of the engagement page: a scrolling column built by the list page kit after the changes it shows.
class EngagementTab : public QScrollArea {
public:
    EngagementTab(AppStore &store, bool canManage, const char *objectName, QWidget *parent = nullptr);
    bool canManage() const { return canManage_; }
    // Builds the column anew at once (tests, the first show).
    void rebuild();

protected:
    virtual QWidget *build() = 0;
    // For a tab with rows that a change remakes in place: its figures and rows once, the shown rows, and the
    // figures' widgets again.
    virtual void recompute() {}
    virtual std::vector<const void *> shownRows() const { return {}; }
    virtual void refreshFigures() {}

    AppStore &store_;
    bool canManage_;
    kit::ListPage *list_;

private:
    void place();
};

// A tab that lists the customers under a search field, ten a page; a change naming a customer remakes its row.
class CustomerListTab : public EngagementTab {
public:
    CustomerListTab(AppStore &store, bool canManage, const char *objectName, QWidget *parent = nullptr);
    // A picked name (empty clears) shows the first page of the customers matching it.
    void setSearch(const QString &text);
    void setPage(int page);

protected:
    // The search field, the rows of the current page in a card and the pager.
    void addCustomerList(QVBoxLayout *layout, std::function<QWidget *(const std::shared_ptr<Customer> &)> row);
    std::vector<const void *> shownRows() const override;

private:
    std::vector<std::shared_ptr<Customer>> shownCustomers() const;

    QString search_;
    RecordRowsModel<Customer> *model_;
};

// "Üyelikler": the plans as cards, and the customers with their membership.
class MembershipTab : public CustomerListTab {
public:
    MembershipTab(AppStore &store, bool canManage, QWidget *parent = nullptr);
    // Without a plan a new one.
    QCoro::Task<> showPlanDialog(std::shared_ptr<MembershipPlan> plan = nullptr);
    QCoro::Task<> showAssignDialog(std::shared_ptr<Customer> customer);

protected:
    QWidget *build() override;
    void recompute() override;
    void refreshFigures() override;

private:
    QWidget *plansGrid();
    QWidget *planCard(const std::shared_ptr<MembershipPlan> &plan, int width);

    QHash<QString, int> holders_;  // active customers by plan id, counted once per build
    QPointer<QWidget> plans_;
};

// "Sadakat puanı": the rules, and the customers with their balance and latest movements.
class LoyaltyTab : public CustomerListTab {
public:
    LoyaltyTab(AppStore &store, bool canManage, QWidget *parent = nullptr);
    QCoro::Task<> showSettingsDialog();
    QCoro::Task<> showAdjustmentDialog(std::shared_ptr<Customer> customer);

protected:
    QWidget *build() override;

private:
    QSet<QString> expanded_;  // customer ids whose movements are shown
};

// "WhatsApp hatırlatma": the template and the appointments of the coming seven days.
class ReminderTab : public EngagementTab {
public:
    ReminderTab(AppStore &store, bool canManage, QWidget *parent = nullptr);
    QCoro::Task<> showTemplateDialog();
    // Opens the chat; a confirmed sending is recorded.
    QCoro::Task<> sendReminder(std::shared_ptr<Appointment> appointment);

protected:
    QWidget *build() override;
};

// The customer relations page: memberships, loyalty and WhatsApp reminders in three tabs.
class EngagementPage : public QWidget {
public:
    explicit EngagementPage(AppStore &store, QWidget *parent = nullptr);
    QTabBar *tabBar() const { return tabBar_; }
    MembershipTab *memberships() const { return memberships_; }
    LoyaltyTab *loyalty() const { return loyalty_; }
    ReminderTab *reminders() const { return reminders_; }

private:
    QTabBar *tabBar_;
    QStackedWidget *stack_;
    MembershipTab *memberships_;
    LoyaltyTab *loyalty_;
    ReminderTab *reminders_;
};
