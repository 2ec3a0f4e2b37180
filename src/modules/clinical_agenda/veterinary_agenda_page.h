#pragma once

#include <qcoro/qcorotask.h>

#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "core/rules/agenda_view.h"
#include "core/store/veterinary_agenda_index.h"
#include "shared/area_registry.h"

class QLineEdit;
class QScrollArea;
class QVBoxLayout;

// The clinic's day-to-day work list of the current branch: appointments, controls, vaccine and parasite repeats
// and controls after surgery, filtered by kind, time and a search, with counts, the arrival and no-show marks,
// the control examination of a patient who came, the customer card and the record behind each row.
class VeterinaryAgendaPage : public QWidget {
public:
    // Rows listed at once (made as they come into sight); "Daha fazla göster" adds as many again.
    static constexpr int kRowStep = 80;

    VeterinaryAgendaPage(AppStore &store, AreaRegistry &areas, QWidget *parent = nullptr);

    void setTimeFilter(AgendaTimeFilter filter);
    void setKindFilter(AgendaKindFilter filter);
    void setRange(const std::optional<AgendaDayRange> &range);
    // What the filters and the search show, with the counts; its items are made at this call.
    const AgendaView &view() const;
    AgendaTimeFilter timeFilter() const { return time_; }

    QCoro::Task<> markArrived(VeterinaryAgendaItem item);
    QCoro::Task<> markNoShow(VeterinaryAgendaItem item);
    QCoro::Task<> openControlArrival(VeterinaryAgendaItem item);
    QCoro::Task<> openCustomerCard(VeterinaryAgendaItem item);
    QCoro::Task<> chooseRange();

    // Builds now; store changes build once the current event is handled.
    void rebuild();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void scheduleRebuild();
    QWidget *buildBody();
    QWidget *buildSummary(const LocalDateTime &today);
    QWidget *buildKindChips();
    QWidget *buildList(const LocalDateTime &today);
    QWidget *buildRow(const VeterinaryAgendaItem &item, const LocalDateTime &today, bool wide);
    const VeterinaryAgendaItem &shownItem(std::size_t at) const;
    QWidget *buildActions(const VeterinaryAgendaItem &item);
    void tell(const QString &text);
    int widthClass() const;

    AppStore &store_;
    AreaRegistry &areas_;
    QLineEdit *search_;
    QScrollArea *scroll_;
    QWidget *header_;
    QVBoxLayout *headerLayout_;
    QVBoxLayout *slot_;
    QWidget *body_ = nullptr;
    AgendaTimeFilter time_ = AgendaTimeFilter::today;
    AgendaKindFilter kind_ = AgendaKindFilter::all;
    std::optional<AgendaDayRange> range_;
    // The agenda as last taken from the kept one, in the agenda's order: filters and the search reuse it, a change
    // of the store or the day takes it again. The snapshot holds the entries and makes the items shown.
    std::shared_ptr<const VeterinaryAgendaIndex::Snapshot> snapshot_;
    std::vector<std::size_t> places_;  // in the snapshot
    std::vector<const VeterinaryAgendaEntry *> entries_;
    std::vector<QString> searchLines_;  // made at the first search of these items
    LocalDateTime itemsDay_;
    bool itemsStale_ = true;
    AgendaEntryView shown_;  // places in `entries_`
    mutable std::optional<AgendaView> view_;
    int rowLimit_ = kRowStep;
    int builtClass_ = -1;
    bool pending_ = false;
};
