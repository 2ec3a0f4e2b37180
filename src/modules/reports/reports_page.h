#pragma once

#include <qcoro/qcorotask.h>

#include <QWidget>

#include "core/export/export_document.h"
#include "core/store/period_figures.h"
#include "kit/rebuilding_scroll.h"
#include "shared/area_registry.h"

// The period report of the current branch: a toolbar that chooses a day, month, year or free range, and cards
// with the sales, cash, tax, appointment, payment, performance and customer-relations figures of that period.
// Every build computes the figures and the export document afresh; the page changes no record. A build shows the
// toolbar, the four figures and the cash breakdowns at once and makes the sections below them in posted steps
// after that first screen is painted. The page builds when first shown, at the width it is shown at.
class ReportsPage : public QWidget {
public:
    // From this width two cards stand side by side.
    static constexpr int kSideBySide = 820;

    ReportsPage(AppStore &store, AreaRegistry &areas, QWidget *parent = nullptr);

    const reports::PeriodChoice &choice() const { return choice_; }
    const reports::Period &period() const { return period_; }
    const reports::PeriodFigures &figures() const { return figures_; }
    const ExportDocumentData &exportDocument() const { return document_; }

    // The toolbar's actions; each rebuilds the page.
    void selectMode(reports::PeriodMode mode);
    void movePeriod(int step);
    void showCurrentPeriod();
    QCoro::Task<> selectCustomRange();

    // Builds now; store changes build once the current event is handled and stop the steps left.
    void rebuild();
    // Whether the page shows its last build in full: built, with no step or build left.
    bool isComplete() const;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int widthClass(int width) const;
    RebuildingScroll::Built build();
    QWidget *buildToolbar(int width);
    RebuildingScroll::Built buildContent(int width);

    AppStore &store_;
    reports::PeriodChoice choice_;
    reports::Period period_;
    reports::PeriodFigures figures_;
    ExportDocumentData document_;
    int builtClass_ = -1;
    RebuildingScroll *scroll_;
};
