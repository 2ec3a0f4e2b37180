#pragma once

// Pieces of the engagement tabs: the membership and point dialogs (the customer card opens them through the
// registry's actions) and the customer search field.

#include <qcoro/qcorotask.h>

#include <QLineEdit>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "core/records/appointment.h"
#include "core/records/customer.h"

class AppStore;
class StoreFace;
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

// A label taking the free width and a heavy value at the right.
QWidget *infoLine(const QString &label, const QString &value, const char *objectName);

}  // namespace engagementui
