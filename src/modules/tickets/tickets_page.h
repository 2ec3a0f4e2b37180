#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/export/export_document.h"
#include "core/records/appointment.h"
#include "core/records/finance.h"
#include "shared/area_registry.h"
#include "shared/list_page.h"
#include "shared/record_search_dialog.h"

class QScrollArea;
class QVBoxLayout;

enum class TicketFilter { all, open, closed };

// When a ticket counts on the tickets page: its closing time, else its creation time.
LocalDateTime ticketListTime(const SalesTicket &ticket);
// "Tüm tarihler", one day ("07.03.2026"), or "<start or Başlangıç> – <end or Bugün>".
QString ticketsDateLabel(const std::optional<LocalDateTime> &start, const std::optional<LocalDateTime> &end);
// Both ends inclusive, whole days; no dates pass every ticket.
bool ticketMatchesDates(const SalesTicket &ticket, const std::optional<LocalDateTime> &start,
                        const std::optional<LocalDateTime> &end);
bool ticketMatchesFilter(const SalesTicket &ticket, TicketFilter filter);
// "Açık", "Ödendi", "İptal".
QString ticketStatusLabel(TicketStatus status);

// Shows a ticket in the sales ticket dialog and completes when it has closed; `initiallyChanged` counts the
// ticket as changed from the start (a ticket the page has just made).
using TicketOpener =
    std::function<QCoro::Task<>(QWidget *context, std::shared_ptr<SalesTicket>, bool initiallyChanged)>;

// "Adisyonlar": the current branch's tickets (not direct sales, not cancelled) of a day range as cards, newest
// first by list time, filtered by status, ten a page. It opens new tickets (guest, customer, appointment),
// finds any ticket of the branch, opens the direct sale dialog and its history, and exports the shown list.
// The branch's tickets are a RecordRowsModel on the list page kit; only the shown page is built as widgets.
class TicketsPage : public QWidget {
public:
    // From these widths the list header stands in one line and the cards form a grid.
    static constexpr int kWideHeader = 760;
    static constexpr int kGrid = 900;

    TicketsPage(AppStore &store, AreaRegistry &areas, TicketOpener openTicket, QWidget *parent = nullptr);

    std::optional<LocalDateTime> startDate() const { return start_; }
    std::optional<LocalDateTime> endDate() const { return end_; }
    TicketFilter filter() const { return filter_; }
    // Both set the page to 1.
    void setDates(std::optional<LocalDateTime> start, std::optional<LocalDateTime> end);
    void setFilter(TicketFilter filter);
    // "Temizle": all dates; the page number stays and is clamped.
    void clearDates();
    void setPage(int page);
    int shownPage() const;
    QString dateLabel() const;

    // The branch's tickets in the range (every status), the shown ones (the filter too) and this page's.
    const std::vector<std::shared_ptr<SalesTicket>> &datedTickets() const { return dated_; }
    const std::vector<std::shared_ptr<SalesTicket>> &shownTickets() const { return shown_; }
    std::vector<std::shared_ptr<SalesTicket>> pageTickets() const;
    int openCount() const { return openCount_; }
    int closedCount() const { return closedCount_; }
    ExportDocumentData exportDocument() const;

    // Today's appointments a ticket may be opened for, earliest first.
    std::vector<std::shared_ptr<Appointment>> appointmentCandidates() const;
    // Every ticket of the branch, whatever the range and filter, for the search.
    std::vector<RecordSearchEntry<std::shared_ptr<SalesTicket>>> searchEntries() const;

    // The flows of the page's buttons.
    QCoro::Task<> chooseDateRange();
    QCoro::Task<> createQuickTicket();
    QCoro::Task<> createCustomerTicket();
    QCoro::Task<> createAppointmentTicket();
    QCoro::Task<> openDirectSale();
    QCoro::Task<> showTicketSearch();
    QCoro::Task<> showDirectSaleHistory();

    // Builds the content now; changes build it once the current event is handled.
    void rebuild();

private:
    void computeRows();
    void build();
    void refreshListHeader();
    int availableWidth() const;
    int layoutBand() const;
    int gridColumnCount() const;
    QWidget *buildToolbar();
    QWidget *buildCreationRow();
    QWidget *buildListHeader(bool wide);
    QWidget *buildList();
    QString filterLabel() const;

    AppStore &store_;
    AreaRegistry &areas_;
    TicketOpener openTicket_;
    RecordRowsModel<SalesTicket> *model_;
    kit::ListPage *list_;
    std::optional<LocalDateTime> start_;
    std::optional<LocalDateTime> end_;
    TicketFilter filter_ = TicketFilter::all;
    std::vector<std::shared_ptr<SalesTicket>> dated_;
    std::vector<std::shared_ptr<SalesTicket>> shown_;
    int openCount_ = 0;
    int closedCount_ = 0;
    int builtColumns_ = -1;

    QScrollArea *scroll_;
    QVBoxLayout *slot_;
    QWidget *content_ = nullptr;
    QPointer<QWidget> listHeader_;
};
