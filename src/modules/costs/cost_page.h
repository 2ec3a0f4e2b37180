#pragma once

#include <qcoro/qcorotask.h>

#include <QWidget>
#include <memory>
#include <vector>

#include "core/records/appointment.h"
#include "core/records/local_date_time.h"

class AppStore;
class StoreFace;
class RebuildingScroll;
struct Appointment;

// What the services cost and earn: the current month's material cost, total cost and gross profit of completed
// appointments (every branch), each service's recipe row, and the newest completed appointments of a day range
// with their sale price, cost and gross profit.
class CostPage : public QWidget {
public:
    static constexpr int kListed = 20;

    explicit CostPage(AppStore &store, QWidget *parent = nullptr);

    LocalDateTime rangeStart() const { return startDate_; }
    LocalDateTime rangeEnd() const { return endDate_; }
    void setRange(const LocalDateTime &start, const LocalDateTime &end);
    QCoro::Task<> chooseDateRange();
    // The completed appointments of the range, newest first (the page lists the first kListed).
    const std::vector<std::shared_ptr<Appointment>> &appointments() const { return appointments_; }

    void rebuild();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *build();
    QWidget *buildContent(int width);

    AppStore &store_;
    LocalDateTime startDate_;
    LocalDateTime endDate_;
    std::vector<std::shared_ptr<Appointment>> appointments_;
    int builtWide_ = -1;
    RebuildingScroll *scroll_;
};
