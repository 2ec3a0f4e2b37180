#pragma once

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "core/export/export_document.h"
#include "core/records/appointment.h"
#include "core/records/finance.h"
#include "core/records/veterinary_clinical.h"
#include "core/rules/appointment_schedule.h"
#include "shared/area_registry.h"
#include "shared/list_page.h"

class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class PaginationBar;
struct Customer;

// One row of the list: an appointment, or a clinical follow-up of the clinic's agenda.
struct ScheduleEntry {
    std::shared_ptr<Appointment> appointment;
    std::optional<VeterinaryAgendaItem> clinicalItem;

    LocalDateTime date() const;
    // A follow-up's work status as the status filter and the counts take it.
    AppointmentStatus status() const;
};

// The appointments of the current branch in a range of days merged with the clinical follow-ups due in it,
// as a list by time with a status filter, ten rows a page. The appointments are a RecordRowsModel on the list
// page kit; only the shown page becomes widgets, and a change naming an appointment remakes its row alone.
class AppointmentsPage : public QWidget {
public:
    AppointmentsPage(AppStore &store, AreaRegistry &areas, QWidget *parent = nullptr);

    const appointmentrules::DayRange &range() const { return range_; }
    const LocalDateTime &selectedDay() const { return selectedDay_; }
    std::optional<AppointmentStatus> statusFilter() const { return statusFilter_; }
    int page() const;
    // The appointments of the range the user may see (before the status filter), earliest first; listed at the
    // first rebuild or show.
    const std::vector<std::shared_ptr<Appointment>> &appointments() const;
    // The follow-ups of the range, as of the last rebuild, earliest first.
    const std::vector<VeterinaryAgendaItem> &clinicalItems() const { return clinical_; }
    // Both, by date (before the status filter), and those the filter keeps.
    std::vector<ScheduleEntry> entries() const;
    std::vector<ScheduleEntry> filteredEntries() const;
    // Online bookings of today or later still waiting for confirmation, earliest first.
    std::vector<std::shared_ptr<Appointment>> waitingOnlineBookings() const;
    ExportDocumentData exportDocument() const;

    void setRange(const appointmentrules::DayRange &range);
    void shiftRange(int direction);
    void setStatusFilter(std::optional<AppointmentStatus> status);
    void setPage(int page);
    void showWaitingBookings();
    // Rebuilds at once (tests); otherwise a rebuild waits for the event loop and coalesces. Before the page was
    // first shown only the rows and figures are computed; their widgets are made when it shows.
    void rebuildNow();

    QCoro::Task<> selectRange();
    QCoro::Task<> showSearch();
    QCoro::Task<> addAppointment();
    // Sets the visit status of a follow-up's record ("Gelmedi" after a question); errors show in a snack bar.
    QCoro::Task<> changeClinicalVisitStatus(VeterinaryAgendaItem item, VeterinaryAgendaVisitStatus status);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void build();
    void recompute();
    // The appointments listed at the first computing, for the range then set.
    void listIfDue();
    // What the rows and figures depend on beside the records: the range, the filter, the page, the day and the
    // store's changes seen.
    QString computeKey() const;
    void refreshFigures();
    void applyModelFilter();
    RecordQuery<Appointment>::Keep rangeKeep() const;
    QWidget *buildBanner(const std::vector<std::shared_ptr<Appointment>> &waiting);
    QWidget *buildHeader(int shown, int total);
    QWidget *buildFilters(const std::array<int, 6> &counts, int total);
    QWidget *buildDesktopCard(const std::shared_ptr<Appointment> &appointment, bool mayManage, bool maySeeCustomers);
    QWidget *buildRow(const std::shared_ptr<Appointment> &appointment, bool mayManage, bool maySeeCustomers);
    QWidget *buildClinicalCard(const VeterinaryAgendaItem &item, bool mayManage, bool maySeeCustomers);
    void refreshClinicalItems();
    void openClinicalCustomer(const VeterinaryAgendaItem &item);

    void openDetail(const std::shared_ptr<Appointment> &appointment);
    void openCustomer(const std::shared_ptr<Appointment> &appointment);
    // The appointment's ticket, created first by a user who may manage tickets; nothing without ticketsView.
    void openTicket(const std::shared_ptr<Appointment> &appointment);
    bool hasTicketAction(const std::shared_ptr<Appointment> &appointment) const;
    void editNote(const std::shared_ptr<Appointment> &appointment);

    AppStore &store_;
    AreaRegistry &areas_;
    appointmentrules::DayRange range_;
    LocalDateTime selectedDay_;
    std::optional<AppointmentStatus> statusFilter_;
    RecordRowsModel<Appointment> *model_ = nullptr;
    kit::ListPage *list_;
    std::vector<VeterinaryAgendaItem> clinical_;
    QString clinicalKey_;  // what clinical_ was built for; empty after a change of their records
    QVBoxLayout *column_;
    QWidget *content_ = nullptr;
    QHash<QString, std::shared_ptr<SalesTicket>> pageTickets_;  // of the rows on show
    QHash<QString, std::shared_ptr<Customer>> pageCustomers_;   // of the rows on show
    // Computed once per build or change: the counts, the shown page and the waiting bookings.
    std::array<int, 6> counts_{};
    int total_ = 0;
    int shownTotal_ = 0;
    std::vector<ScheduleEntry> pageEntries_;
    std::vector<const void *> pageKeys_;
    std::vector<std::shared_ptr<Appointment>> waiting_;
    QPointer<QWidget> banner_;
    QPointer<QWidget> header_;
    QPointer<QWidget> filters_;
    int builtWidth_ = 0;
    int builtScreenWidth_ = 0;
    bool everShown_ = false;
    bool contentDue_ = false;  // a build came before the first show
    quint64 changes_ = 0;      // the store's changes seen
    QString computedFor_;      // the computeKey of rows computed before the show, until it builds
};
