#pragma once

// The service catalogue: prices, tax, labour cost and the stock a service uses.

#include <QSet>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/records/business.h"
#include "core/records/record_edit.h"
#include "core/store/store_face.h"

struct ServiceForm {
    QString name{};
    int durationMinutes = 30;
    double standardPrice = 0.0;
    double loyalPrice = 0.0;
    double vipPrice = 0.0;
    TaxSpec taxSpec{};
};

// Appends the service as given (the dialog validates); only prices that are not numbers are refused.
std::optional<QString> addService(AppStore &store, const ServiceForm &form);
// With `edit` (the service as its editor opened it), only what the form changed is put on (putEdit).
std::optional<QString> updateService(AppStore &store, ServiceItem &service, const ServiceForm &form,
                                     OpenedRecord<ServiceItem> *edit = nullptr);
// Refused for a service an appointment or a ticket line names; takes it out of the staff's services.
std::optional<QString> deleteService(AppStore &store, ServiceItem &service);
std::optional<QString> setServiceActive(AppStore &store, ServiceItem &service, bool isActive);
bool serviceHasHistory(const StoreFace &store, const ServiceItem &service);
// The ids of every service with history, in one pass over the appointments and the tickets.
QSet<QString> servicesWithHistory(const StoreFace &store);
double serviceMaterialCost(const StoreFace &store, const ServiceItem &service);
double serviceTotalCost(const StoreFace &store, const ServiceItem &service);
// The recipe as (stock item id, quantity per service) in the order entered; rows of 0 or less are dropped and a
// negative labour cost is stored as 0.
std::optional<QString> updateServiceCosting(AppStore &store, ServiceItem &service,
                                            const std::vector<std::pair<QString, double>> &recipe, double laborCost);
