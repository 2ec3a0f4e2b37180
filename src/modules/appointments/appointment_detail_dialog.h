#pragma once

#include <qcoro/qcorotask.h>

#include <QDialog>
#include <memory>
#include <optional>

#include "core/records/appointment.h"
#include "core/records/business.h"
#include "core/records/local_date_time.h"

class AppStore;
class StoreFace;
struct AreaActions;
class QGridLayout;

// One appointment in full with its follow-up actions (move it, give it to another staff member, open
// the customer's card); completes after the dialog has closed and settled.
QCoro::Task<> showAppointmentDetailDialog(QWidget *context, std::shared_ptr<Appointment> appointment, AppStore &store,
                                          const AreaActions &actions);

// The staff members who may take the appointment over (active, performing its service, available to
// the user), by name.
std::vector<std::shared_ptr<StaffMember>> appointmentStaffCandidates(const StoreFace &store,
                                                                     const Appointment &appointment);

// The detail dialog's tiles: 3 a line from 680 px, 2 from 430 px, else 1, with gaps of 10.
class DetailMetricGrid : public QWidget {
public:
    explicit DetailMetricGrid(std::vector<QWidget *> tiles, QWidget *parent = nullptr);
    static int columnsFor(int width) { return width >= 680 ? 3 : width >= 430 ? 2 : 1; }
    int columns() const { return columns_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place(int columns);
    std::vector<QWidget *> tiles_;
    QGridLayout *grid_;
    int columns_ = 0;
};
