#pragma once

// Pieces the engagement tabs and the customer card share: the membership and point dialogs, the customer
// search field, the point movement rows.

#include <qcoro/qcorotask.h>

#include <QLineEdit>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "core/records/appointment.h"
#include "core/records/customer.h"

class AppStore;
class QWidget;

namespace engagementui {

// Who opens the dialogs: the engagement tabs or the customer card (titles, labels, where errors show).
enum class Opener { tab, card };

// Gives the customer a plan from a start date, or takes the membership away ("Üyelik yok").
QCoro::Task<> showMembershipDialog(QWidget *context, AppStore &store, std::shared_ptr<Customer> customer,
                                   Opener opener);
// Adds or takes off points by hand; a refusal keeps the dialog open.
QCoro::Task<> showLoyaltyAdjustmentDialog(QWidget *context, AppStore &store, std::shared_ptr<Customer> customer,
                                          Opener opener);

// A read-only search field that opens the customer picker; the picked name becomes its text.
class CustomerSearchField : public QLineEdit {
public:
    CustomerSearchField(AppStore &store, const QString &text, std::function<void(const QString &)> onChanged,
                        QWidget *parent = nullptr);
    QCoro::Task<> pick();

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    AppStore &store_;
    std::function<void(const QString &)> onChanged_;
};

// "+5" for 1 or more, else the number as it is.
QString signedPoints(int points);
// One movement: the sign's icon, the description over its time, the points at the right.
QWidget *movementRow(const LoyaltyTransaction &transaction, bool dense);
// A label taking the free width and a heavy value at the right.
QWidget *infoLine(const QString &label, const QString &value, const char *objectName);
// A card of rows separated by one-pixel dividers; a centred text when there are none.
QWidget *rowsCard(const std::vector<QWidget *> &rows, const QString &emptyText, const char *objectName);

}  // namespace engagementui
