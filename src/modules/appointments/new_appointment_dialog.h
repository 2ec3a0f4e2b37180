#pragma once

#include <qcoro/qcorotask.h>

#include <QDialog>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

#include "core/records/appointment.h"
#include "core/records/business.h"
#include "core/records/customer.h"
#include "core/records/local_date_time.h"

class AppStore;
class StoreFace;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;
class FlowLayout;

// "Yeni randevu": a customer (or a guest without a card), a service, a staff member who performs it and
// a free half-hour start of the chosen day; saved through the server-guarded add.
class AreaRegistry;

class NewAppointmentDialog : public QDialog {
public:
    NewAppointmentDialog(AppStore &store, AreaRegistry &areas, LocalDateTime day,
                         std::vector<std::shared_ptr<StaffMember>> staff,
                         std::vector<std::shared_ptr<ServiceItem>> services, QWidget *parent);

    const std::optional<LocalDateTime> &savedDay() const { return savedDay_; }
    const LocalDateTime &time() const { return time_; }
    const QString &staffId() const { return staffId_; }
    void chooseCustomer(const QString &customerId);
    void chooseService(const QString &serviceId);
    void chooseDay(const LocalDateTime &day);
    QCoro::Task<> save();

private:
    void refresh();
    QCoro::Task<> pickCustomer();
    QCoro::Task<> pickGuest();
    QCoro::Task<> addQuickCustomer();
    void loadCustomers();
    QCoro::Task<> pickDay();

    AppStore &store_;
    AreaRegistry &areas_;
    std::vector<std::shared_ptr<Customer>> customers_;
    std::vector<std::shared_ptr<StaffMember>> staff_;
    std::vector<std::shared_ptr<ServiceItem>> services_;
    QString customerId_;
    QString serviceId_;
    QString staffId_;
    LocalDateTime day_;
    LocalDateTime time_;
    std::optional<QString> error_;
    // The slot, performer and service the store refused to book: while they stay chosen, the summary does not call
    // the slot free above the refusal.
    std::optional<std::tuple<LocalDateTime, QString, QString>> refusedChoice_;
    std::optional<LocalDateTime> savedDay_;
    bool refreshing_ = false;

    QPushButton *customerButton_;
    QLabel *customerTitle_;
    QLabel *customerDetail_;
    QPushButton *guestButton_;
    QPushButton *dayButton_;
    QComboBox *serviceBox_;
    QComboBox *staffBox_;
    QLabel *noPerformer_;
    QLabel *dayChip_;
    QLabel *noStaff_;
    QWidget *slots_;
    FlowLayout *slotFlow_;
    QLabel *summary_;
    QLabel *summaryState_;
    QWidget *summaryBox_;
    QPlainTextEdit *note_;
    QLabel *priceLabel_;
    QLabel *priceAmount_;
    QLabel *errorBox_;
    QPushButton *saveButton_;
};

// Opens the dialog for the page's day; answers the day of the saved appointment, or none. Without staff or
// services the user may book for, a snack bar tells why and no dialog opens.
QCoro::Task<std::optional<LocalDateTime>> showNewAppointmentDialog(QWidget *context, AppStore &store,
                                                                   AreaRegistry &areas, LocalDateTime day);
