#pragma once

// What the other areas may call of the engagement area: the membership and point dialogs and the point
// movement rows the customer card shows.

#include <qcoro/qcorotask.h>

#include <QString>
#include <memory>
#include <vector>

class AppStore;
class QWidget;
struct Customer;
struct LoyaltyTransaction;

namespace engagementui {

// Who opens the dialogs: the engagement tabs or the customer card (titles, labels, where errors show).
enum class Opener { tab, card };
// Gives the customer a plan from a start date, or takes the membership away ("Üyelik yok").
QCoro::Task<> showMembershipDialog(QWidget *context, AppStore &store, std::shared_ptr<Customer> customer,
                                   Opener opener);
// Adds or takes off points by hand; a refusal keeps the dialog open.
QCoro::Task<> showLoyaltyAdjustmentDialog(QWidget *context, AppStore &store, std::shared_ptr<Customer> customer,
                                          Opener opener);
// One movement: the sign's icon, the description over its time, the points at the right.
QWidget *movementRow(const LoyaltyTransaction &transaction, bool dense);
// A card of rows separated by one-pixel dividers; a centred text when there are none.
QWidget *rowsCard(const std::vector<QWidget *> &rows, const QString &emptyText, const char *objectName);

}  // namespace engagementui
