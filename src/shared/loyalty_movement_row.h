#pragma once

// A customer's point movement as the engagement tabs and the customer card list it.

#include <QString>

class QWidget;
struct LoyaltyTransaction;

namespace kit {

// "+5" for 1 or more, else the number as it is.
QString signedPoints(int points);
// One movement: the sign's icon, the description over its time, the points at the right; `dense` for the
// customer's list in the loyalty tab.
QWidget *loyaltyMovementRow(const LoyaltyTransaction &transaction, bool dense);

}  // namespace kit
