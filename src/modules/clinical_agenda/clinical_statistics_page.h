#pragma once

#include <qcoro/qcorotask.h>

#include <QWidget>

#include "core/store/clinical_statistics.h"
#include "shared/area_registry.h"

class RebuildingScroll;

// The clinic's figures for the current branch and a chosen period against the period before it: six metric
// cards, the leading labels, the visit trend, six ranked lists whose rows list the records behind them, and a
// note on the data. Reads only.
class ClinicalStatisticsPage : public QWidget {
public:
    ClinicalStatisticsPage(const StoreFace &store, AreaRegistry &areas, QWidget *parent = nullptr);

    void selectPreset(clinicalstats::Preset preset);
    QCoro::Task<> selectCustomRange();
    QCoro::Task<> showBucketDetails(QString title, clinicalstats::RankBucket bucket);

    clinicalstats::Preset preset() const { return preset_; }
    const clinicalstats::Range &range() const { return range_; }
    const clinicalstats::Snapshot &current() const { return current_; }
    const clinicalstats::Snapshot &previous() const { return previous_; }
    // "Mağaza" when the current branch id names no branch.
    QString branchName() const;
    void rebuild();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int widthClass(int width) const;
    QWidget *build();

    const StoreFace &store_;
    clinicalstats::Preset preset_ = clinicalstats::Preset::thisMonth;
    LocalDateTime customStart_;
    LocalDateTime customEnd_;
    clinicalstats::Range range_;
    clinicalstats::Snapshot current_;
    clinicalstats::Snapshot previous_;
    int builtClass_ = -1;
    RebuildingScroll *scroll_;
};
