#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "core/records/customer.h"
#include "core/records/local_date_time.h"
#include "core/records/stock.h"
#include "kit/picker_list.h"

class QLabel;
class QLineEdit;
class QPushButton;
class DialogTextControllers;
struct Customer;
struct SupplierAccount;

// The customer picker's content: header, search field, count line and the customers it finds.
class CustomerPickerPanel : public QWidget {
public:
    // The customers come sorted; the field is the dialog's one text controller.
    CustomerPickerPanel(std::vector<std::shared_ptr<Customer>> customers, const QString &title, QLineEdit *searchField,
                        QWidget *parent = nullptr);

    QSize sizeHint() const override { return {640, 590}; }
    // A box of fixed height, as tall as the dialog lets it be; the wrapped title does not change it.
    bool hasHeightForWidth() const override { return false; }
    QLineEdit *searchField() const { return field_; }
    QLabel *countLine() const { return count_; }
    PickerList *list() const { return list_; }
    std::shared_ptr<Customer> picked() const { return picked_; }
    std::function<void()> onPicked;
    std::function<void()> onClose;

private:
    void applyQuery();

    std::vector<std::shared_ptr<Customer>> customers_;
    QStringList folded_;
    QLineEdit *field_;
    QLabel *count_;
    PickerList *list_;
    std::shared_ptr<Customer> picked_;
};

// The supplier picker's content.
class SupplierPickerPanel : public QWidget {
public:
    SupplierPickerPanel(std::vector<std::shared_ptr<SupplierAccount>> suppliers, const QString &title,
                        QWidget *parent = nullptr);

    QSize sizeHint() const override { return {640, 500}; }
    // A box of fixed height, as tall as the dialog lets it be; the wrapped title does not change it.
    bool hasHeightForWidth() const override { return false; }
    QLineEdit *searchField() const { return field_; }
    QLabel *countLine() const { return count_; }
    PickerList *list() const { return list_; }
    std::shared_ptr<SupplierAccount> picked() const { return picked_; }
    std::function<void()> onPicked;
    std::function<void()> onClose;

private:
    void applyQuery();

    std::vector<std::shared_ptr<SupplierAccount>> suppliers_;
    QStringList folded_;
    QLineEdit *field_;
    QLabel *count_;
    PickerList *list_;
    std::shared_ptr<SupplierAccount> picked_;
};

// Who an unregistered guest is: a quick appointment or a quick ticket without a customer card.
struct GuestIdentity {
    QString name;                       // trimmed, never empty
    QString phone;                      // trimmed, may be empty
    std::optional<LocalDateTime> date;  // the ticket's date; only when date selection was allowed
};

// The day picked in the calendar at the hour, minute and second of the date chosen before (no fraction).
LocalDateTime guestTicketDate(const LocalDateTime &previous, const LocalDateTime &pickedDay);

// The guest dialog's content: the message, name and phone fields, the optional date button and the error.
class GuestIdentityForm : public QWidget {
public:
    GuestIdentityForm(const QString &message, bool allowDateSelection, QWidget *parent = nullptr);

    QLineEdit *nameField() const;
    QLineEdit *phoneField() const;
    QPushButton *dateButton() const { return dateButton_; }
    QLabel *errorLabel() const { return error_; }
    LocalDateTime chosenDate() const { return chosenDate_; }

    // The answer of "Devam et", or none with the error text shown when the name is blank.
    std::optional<GuestIdentity> submit();
    // What the last successful submit answered.
    const std::optional<GuestIdentity> &answer() const { return answer_; }
    // Takes the day the calendar answered, keeping the time of day chosen before.
    void takePickedDay(const LocalDateTime &day);

private:
    QCoro::Task<> pickDate();
    void showChosenDate();

    QString message_;
    bool allowDateSelection_;
    LocalDateTime chosenDate_;
    DialogTextControllers *controllers_;
    QPushButton *dateButton_ = nullptr;
    QLabel *error_ = nullptr;
    std::optional<GuestIdentity> answer_;
};

// Lets the user find and choose one of the given customers; none when the dialog is closed without a choice.
QCoro::Task<std::shared_ptr<Customer>> showCustomerPickerDialog(QWidget *context,
                                                                std::vector<std::shared_ptr<Customer>> customers,
                                                                QString title);

// The same for suppliers.
QCoro::Task<std::shared_ptr<SupplierAccount>> showSupplierPickerDialog(
    QWidget *context, std::vector<std::shared_ptr<SupplierAccount>> suppliers,
    QString title = QStringLiteral("Toptancı ara"));

// Asks for the name and optional phone (and, when allowed, the ticket's date) of a guest.
QCoro::Task<std::optional<GuestIdentity>> showGuestIdentityDialog(QWidget *context, QString message, QString title,
                                                                  bool allowDateSelection = false);
