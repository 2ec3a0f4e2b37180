#pragma once

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QSet>
#include <QWidget>
#include <array>
#include <memory>
#include <vector>

#include "core/records/business.h"
#include "core/rules/staff_figures.h"
#include "core/store/store_face.h"
#include "shared/list_page.h"

class QGridLayout;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

// The staff cards of the current branch: status, login, services, this month's score and ledger figures, with the
// editor, finance views and report they open. The members are a RecordRowsModel on the list page kit: a change
// naming a member remakes that card and the counts; the figures are summed once per build.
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
    static int headerModeFor(int width);
    void applyFilter();
    void computeFigures();
    void build();
    void rebuildHeader();
    void rebuildBody();
    void layoutCards();
    QWidget *card(const std::shared_ptr<StaffMember> &member);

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
    QString headerKey_;  // what the header was made for
    RecordRowsModel<StaffMember> *model_;
    kit::ListPage *list_;
    // Once per build or change: the month's work by member, the comparison group and its best figures, the
    // ledger totals, the members with history and the branch's counts.
    QHash<QString, StaffPerformanceRaw> performance_;
    std::vector<StaffPerformanceRaw> group_;
    std::array<double, 3> bests_{};
    std::array<double, 3> builtBests_{};
    QHash<QString, std::array<double, 5>> ledger_;
    QSet<QString> history_;
    int branchCount_ = 0;
    int activeCount_ = 0;
};
