#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <vector>

#include "core/records/customer.h"

class StoreFace;
struct Customer;

// One badge: its text and colours.
struct CustomerBadgeData {
    QString text;
    QColor textColour;
    QColor background;
};

// The badges of a customer in their order: the group ("VIP" or "Devamlı"), the active membership ("Üye" when
// compact, else the plan's name), "Özel fiyat" with own service prices, "Alerji" with allergies noted.
std::vector<CustomerBadgeData> customerBadgeData(const StoreFace &store, const Customer &customer, bool compact);

// A wrapping row of the first badges of a customer, up to the maximum; nothing when there is none.
class CustomerBadges : public QWidget {
public:
    CustomerBadges(const StoreFace &store, const Customer &customer, bool compact, int maxBadges,
                   QWidget *parent = nullptr);

    QStringList texts() const { return texts_; }

private:
    QStringList texts_;
};
