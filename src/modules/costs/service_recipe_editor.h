#pragma once

#include <qcoro/qcorotask.h>

#include <QWidget>
#include <memory>

#include "core/records/business.h"

class AppStore;
class StoreFace;
struct ServiceItem;

// A small muted label over a value in the heaviest weight.
QWidget *costMiniValue(const QString &label, const QString &value);

// One service of the cost page: its name, recipe size and duration, what its recipe and labour cost and what it
// leaves of its standard price, and "Reçeteyi düzenle" (enabled with costManage).
class ServiceCostRow : public QWidget {
public:
    // From this width the name, the figures and the button stand in one line.
    static constexpr int kWide = 760;

    ServiceCostRow(AppStore &store, std::shared_ptr<ServiceItem> service, bool mayEdit, bool wide,
                   QWidget *parent = nullptr);

    QCoro::Task<> editRecipe();

private:
    AppStore &store_;
    std::shared_ptr<ServiceItem> service_;
};

// The recipe editor: the labour cost and a quantity for every active stock item; "Kaydet" replaces the whole
// recipe through updateServiceCosting, unreadable numbers counting as 0.
QCoro::Task<> editServiceRecipe(QWidget *context, AppStore &store, std::shared_ptr<ServiceItem> service);
