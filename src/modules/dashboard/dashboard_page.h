#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/records/appointment.h"
#include "core/records/customer.h"
#include "core/rules/veterinary_reminder_item.h"
#include "shared/area_registry.h"

class AppStore;
class StoreFace;
class QScrollArea;
class QVBoxLayout;

// The start page: today's appointment figures and rows, the low-stock warning and the clinic's open
// follow-ups. Holds no data of its own: every figure is taken from the store afresh at each drawing, and
// the page redraws after a change of what it shows. The other areas' dialogs come through the registry.
class DashboardPage : public QWidget {
    Q_OBJECT

public:
    // Narrower windows stack each appointment row.
    static constexpr int kWideWindow = 900;

    DashboardPage(AppStore &store, AreaRegistry &areas, QWidget *parent = nullptr);
    ~DashboardPage() override;

    // Whether a change touches anything the page draws.
    static bool shows(const StoreChange &change);

    // Draws the page afresh: the heading and the figures now, the follow-ups and today's rows in posted steps, each
    // a short turn of the event loop. Store notifications start it once the current event is handled; a change
    // during the steps starts it again. A page not shown yet draws when it is shown.
    void rebuild();
    // Whether the page shows its last drawing in full: no step or redraw left.
    bool isComplete() const { return !build_ && !rebuildPending_ && !staleWhileHidden_; }
    // How long a step works before it leaves the rest to the next turn; tests shorten it to make one row a step.
    static qint64 &stepNanos();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void scheduleRebuild();
    void rebuildWhenNothingIsOpen();
    void watchWindow();
    bool wideWindow() const;
    struct Build;
    QWidget *buildContent(Build &build);
    // The summary's heading and counts; its lines go into `lines`.
    QWidget *buildReminderSummary(const std::vector<VeterinaryReminderItem> &reminders, const LocalDateTime &today,
                                  QVBoxLayout *&lines);
    QWidget *buildReminderLine(const VeterinaryReminderItem &item);
    QWidget *buildAppointmentHeader();
    void postStep();
    void step(quint64 build);
    void holdPosition();
    // Takes apart what earlier drawings left until `spent` says the step is over: true once nothing is left.
    bool discardSome(const std::function<bool()> &spent);
    QWidget *buildAppointmentRow(const std::shared_ptr<Appointment> &appointment, bool wide);
    QWidget *buildStatusButton(const std::shared_ptr<Appointment> &appointment, bool mayManage);
    void showNote(const std::shared_ptr<Appointment> &appointment);
    void openCustomer(const std::shared_ptr<Appointment> &appointment, const std::shared_ptr<Customer> &customer);

    AppStore &store_;
    AreaRegistry &areas_;
    QScrollArea *scroll_;
    QVBoxLayout *slot_;                         // holds the drawing shown
    QPointer<QWidget> content_;                 // the drawing shown
    std::vector<QPointer<QWidget>> discarded_;  // earlier drawings and their parts, hidden, to delete
    QPointer<QWidget> watchedWindow_;
    QPointer<QWidget> awaitedOverlay_;  // the menu or dialog a pending drawing waits for
    bool rebuildPending_ = false;
    bool staleWhileHidden_ = true;  // nothing drawn before the first show
    bool builtWide_ = false;
    std::unique_ptr<Build> build_;     // the drawing under way, if any
    quint64 builds_ = 0;               // a step of an earlier drawing finds a later number and stops
    std::optional<int> heldPosition_;  // the scroll position kept from before the drawing, until the rows reach it
};
