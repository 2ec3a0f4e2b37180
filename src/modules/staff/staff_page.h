#pragma once

#include <qcoro/qcorotask.h>

#include <QWidget>
#include <memory>

#include "core/records/business.h"
#include "core/store/app_store.h"

class QGridLayout;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

// The staff cards of the current branch: status, login, services, this month's score and ledger figures, with the
// editor, finance views and report they open.
class StaffPage : public QWidget {
public:
    explicit StaffPage(AppStore &store, QWidget *parent = nullptr);

    void rebuild();
    void setFilter(const QString &filter);  // "active", "archived" or "all"
    void setSearchText(const QString &text);
    QCoro::Task<> showStaffDialog(std::shared_ptr<StaffMember> member = nullptr);
    QCoro::Task<> handleAction(std::shared_ptr<StaffMember> member, QString action);
    LocalDateTime monthStart() const { return month_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuildHeader();
    void rebuildBody();
    void layoutCards();
    QWidget *card(const std::shared_ptr<StaffMember> &member, double score, int completed, double serviceRevenue);

    AppStore &store_;
    LocalDateTime month_;
    QString filter_ = QStringLiteral("active");
    QString search_;
    QLineEdit *searchField_;
    QVBoxLayout *headerSlot_;
    QWidget *header_ = nullptr;
    QScrollArea *scroll_;
    QWidget *body_ = nullptr;
    QGridLayout *grid_ = nullptr;
    std::vector<QWidget *> cards_;
    int columns_ = 0;
    int headerMode_ = -1;
};
