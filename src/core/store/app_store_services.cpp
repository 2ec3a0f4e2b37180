/*
 * Maintains the service catalogue in the store and works out what a service costs to perform.
 * Changes answer a refusal text, or nullopt once the change is made and announced to the
 * listeners. Apart from adding, they first check that the service is still listed, since an editor
 * may hold a record that has left the catalogue meanwhile. Deletion depends on history: a service
 * used by an appointment or a ticket line can only be set inactive. Costs are computed on demand
 * from the recipe and the current stock prices.
 */
#include "core/store/app_store_services.h"

#include <algorithm>

#include "core/records/appointment.h"
#include "core/records/business.h"
#include "core/records/edit_merge.h"
#include "core/records/finance.h"
#include "core/rules/number_input.h"
#include "core/rules/stock_rules.h"
#include "core/rules/text_folding.h"
#include "core/store/app_store.h"

namespace {

std::optional<QString> priceRefusal(const ServiceForm &form) {
    return amountRefusal({form.standardPrice, form.loyalPrice, form.vipPrice});
}

// Shared by adding and editing, so both store the same fields. Id, active flag, recipe and labour
// cost are left alone; the costing has its own update.
void writeService(ServiceItem &service, const ServiceForm &form) {
    service.name = form.name.trimmed();
    service.durationMinutes = form.durationMinutes;
    service.standardPrice = form.standardPrice;
    service.loyalPrice = form.loyalPrice;
    service.vipPrice = form.vipPrice;
    service.taxSpec = form.taxSpec;
}

}  // namespace

std::optional<QString> addService(AppStore &store, const ServiceForm &form) {
    if (auto refusal = priceRefusal(form)) return refusal;
    auto service = std::make_shared<ServiceItem>();
    service->id = store.nextId("service");
    service->businessId = AppStore::kBusinessId;
    writeService(*service, form);
    store.services.push_back(service);
    store.notifyListeners(StoreChange::record(Collection::services, service->id));
    return std::nullopt;
}

std::optional<QString> updateService(AppStore &store, ServiceItem &service, const ServiceForm &form,
                                     OpenedRecord<ServiceItem> *edit) {
    // The checks from here to the name comparison touch nothing, so a refused form leaves the
    // service as it was and announces nothing.
    if (!AppStore::isListed(store.services, service)) return AppStore::kRecordNoLongerListed;
    const QString name = form.name.trimmed();
    if (name.isEmpty()) return QStringLiteral("Hizmet adı zorunludur.");
    if (form.durationMinutes < 1) return QStringLiteral("Hizmet süresi sıfırdan büyük olmalıdır.");
    if (auto refusal = priceRefusal(form)) return refusal;
    if (form.standardPrice < 0 || form.loyalPrice < 0 || form.vipPrice < 0)
        return QStringLiteral("Hizmet fiyatları negatif olamaz.");
    const QString key = simpleLower(name);
    // Names are compared trimmed and in lower case, so " fön " clashes with "Fön". The service's
    // own id is skipped, otherwise saving it under its unchanged name would be refused.
    for (const auto &other : store.services)
        if (other->id != service.id && simpleLower(other->name.trimmed()) == key)
            return QStringLiteral("Aynı adla başka bir hizmet bulunuyor.");
    // putEdit can refuse as well, and then no change is announced.
    if (auto refusal = putEdit(service, edit, [&form](ServiceItem &written) { writeService(written, form); }))
        return refusal;
    store.notifyListeners(StoreChange::record(Collection::services, service.id));
    return std::nullopt;
}

bool serviceHasHistory(const StoreFace &store, const ServiceItem &service) {
    for (const auto &appointment : store.appointments)
        if (appointment->serviceId == service.id) return true;
    // The line type is checked along with the id, because referenceId is a service id only on
    // service lines.
    for (const auto &ticket : store.salesTickets)
        for (const TicketLine &line : ticket->lines)
            if (line.type == TicketLineType::service && line.referenceId == service.id) return true;
    return false;
}

// Must apply the same tests as serviceHasHistory, or a list built from this set would disagree
// with what deleteService refuses. The ids are taken as the records hold them, without a look at
// the catalogue.
QSet<QString> servicesWithHistory(const StoreFace &store) {
    QSet<QString> used;
    for (const auto &appointment : store.appointments) used.insert(appointment->serviceId);
    for (const auto &ticket : store.salesTickets)
        for (const TicketLine &line : ticket->lines)
            if (line.type == TicketLineType::service) used.insert(line.referenceId);
    return used;
}

std::optional<QString> deleteService(AppStore &store, ServiceItem &service) {
    if (!AppStore::isListed(store.services, service)) return AppStore::kRecordNoLongerListed;
    if (serviceHasHistory(store, service))
        return QStringLiteral("Geçmiş randevu veya adisyonda kullanılan hizmet silinemez. Pasife alabilirsiniz.");
    const QString id = service.id;  // the service goes with the erase
    // Opened ahead of the loop, so that its lifetime spans the notifications of the staff members
    // and of the service itself.
    AppStore::ChangeBatch batch(store);
    for (const auto &member : store.staff) {
        const qsizetype at = member->serviceIds.indexOf(id);
        // Members who do not offer the service are neither changed nor announced.
        if (at < 0) continue;
        member->serviceIds.removeAt(at);
        store.notifyListeners(StoreChange::record(Collection::staff, member->id));
    }
    std::erase_if(store.services, [&id](const auto &s) { return s->id == id; });
    store.notifyListeners(StoreChange::record(Collection::services, id));
    return std::nullopt;
}

// Appointments, tickets and staff assignments keep their reference to the service, so this also
// works for one with history.
std::optional<QString> setServiceActive(AppStore &store, ServiceItem &service, bool isActive) {
    if (!AppStore::isListed(store.services, service)) return AppStore::kRecordNoLongerListed;
    service.isActive = isActive;
    store.notifyListeners(StoreChange::record(Collection::services, service.id));
    return std::nullopt;
}

double serviceMaterialCost(const StoreFace &store, const ServiceItem &service) {
    return serviceMaterialCostOf(service.recipe, [&store](const QString &stockItemId) -> std::optional<double> {
        for (const auto &item : store.stockItems)
            if (item->id == stockItemId) return item->unitCost;
        // An id that no stock item carries answers nullopt; serviceMaterialCostOf decides what
        // such a recipe row counts for.
        return std::nullopt;
    });
}

// With materials of 12.5 and a labour cost of 40 the total is 52.5. Nothing is stored, so a
// changed unit cost of a stock item shows at the next call.
double serviceTotalCost(const StoreFace &store, const ServiceItem &service) {
    return serviceMaterialCost(store, service) + service.laborCost;
}

std::optional<QString> updateServiceCosting(AppStore &store, ServiceItem &service,
                                            const std::vector<std::pair<QString, double>> &recipe, double laborCost) {
    // The refusals come before both assignments, so the labour cost and the recipe change together
    // or not at all.
    if (!AppStore::isListed(store.services, service)) return AppStore::kRecordNoLongerListed;
    if (auto refusal = amountRefusal(laborCost)) return refusal;
    // Rows the recipe drops (not finite, not above 0) are no error; a quantity beyond the bound is.
    for (const auto &usage : recipe)
        if (std::isfinite(usage.second) && usage.second > kMaxAmount) return kAmountTooLargeText;
    service.laborCost = std::max(0.0, laborCost);
    service.recipe = serviceRecipeFrom(recipe);
    store.notifyListeners(StoreChange::record(Collection::services, service.id));
    return std::nullopt;
}
