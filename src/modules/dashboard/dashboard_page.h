#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "core/records/appointment.h"
#include "core/records/customer.h"
#include "shared/area_registry.h"

class AppStore;
class StoreFace;
class QScrollArea;

// The start page: today's appointment figures and rows, the low-stock warning and the clinic's open
// follow-ups. Holds no data of its own: every figure is taken from the store afresh at each drawing, and
// the page redraws after a change of what it shows. The other areas' dialogs come through the registry.
class DashboardPage : public QWidget {
    Q_OBJECT

public:
    // Narrower windows stack each appointment row.
    static constexpr int kWideWindow = 900;

    DashboardPage(AppStore &store, AreaRegistry &areas, QWidget *parent = nullptr);

    // Whether a change touches anything the page draws.
    static bool shows(const StoreChange &change);

    // Draws the page now; store notifications draw it once the current event is handled.
    void rebuild();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void scheduleRebuild();
    void rebuildWhenNothingIsOpen();
    void watchWindow();
    bool wideWindow() const;
    QWidget *buildContent();
    QWidget *buildAppointmentRow(const std::shared_ptr<Appointment> &appointment, bool wide);
    QWidget *buildStatusButton(const std::shared_ptr<Appointment> &appointment, bool mayManage);
    void showNote(const std::shared_ptr<Appointment> &appointment);
    void openCustomer(const std::shared_ptr<Appointment> &appointment, const std::shared_ptr<Customer> &customer);

    AppStore &store_;
    AreaRegistry &areas_;
    QScrollArea *scroll_;
    QPointer<QWidget> watchedWindow_;
    QPointer<QWidget> awaitedOverlay_;  // the menu or dialog a pending drawing waits for
    bool rebuildPending_ = false;
    bool staleWhileHidden_ = false;
    bool builtWide_ = false;
};
