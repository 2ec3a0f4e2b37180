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
#include "modules/engagement/engagement_public.h"

class AppStore;
class QWidget;

namespace engagementui {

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
// A label taking the free width and a heavy value at the right.
QWidget *infoLine(const QString &label, const QString &value, const char *objectName);

}  // namespace engagementui
