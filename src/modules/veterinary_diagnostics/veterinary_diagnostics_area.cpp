#include "modules/veterinary_diagnostics/veterinary_diagnostics_area.h"

#include "core/records/veterinary_diagnostics.h"
#include "core/store/app_store.h"
#include "modules/veterinary_diagnostics/veterinary_imaging_page.h"
#include "modules/veterinary_diagnostics/veterinary_lab_results_page.h"
#include "shared/area_registry.h"
#include "shared/clinical_page.h"

namespace {

template <class T>
std::shared_ptr<T> byId(const RecordList<T> &list, const QString &id) {
    for (const auto &record : list)
        if (record->id == id) return record;
    return nullptr;
}

}  // namespace

void registerVeterinaryDiagnosticsArea(AreaRegistry &areas) {
    AreaRegistry *registry = &areas;
    areas.addPetPage({.key = QStringLiteral("lab"),
                      .label = QStringLiteral("Tahlil"),
                      .order = 40,
                      .open = [registry](QWidget *context, AppStore &store, std::shared_ptr<Customer> owner,
                                         const CustomerLinkedProfile &pet) {
                          auto task = openVeterinaryLabResultsPage(context, {store, *registry, std::move(owner), pet});
                      }});
    areas.addPetPage({.key = QStringLiteral("imaging"),
                      .label = QStringLiteral("Görüntüleme"),
                      .order = 50,
                      .open = [registry](QWidget *context, AppStore &store, std::shared_ptr<Customer> owner,
                                         const CustomerLinkedProfile &pet) {
                          auto task = openVeterinaryImagingPage(context, {store, *registry, std::move(owner), pet});
                      }});
    areas.addRecordOpener(
        Collection::veterinaryLabResults, [registry](QWidget *context, AppStore &store, std::shared_ptr<Customer> owner,
                                                     const CustomerLinkedProfile &pet, const QString &id) {
            auto task = openVeterinaryLabDetailPage(context, {store, *registry, std::move(owner), pet},
                                                    byId(store.veterinaryLabResults, id));
        });
    areas.addRecordOpener(Collection::veterinaryImagingRecords,
                          [registry](QWidget *context, AppStore &store, std::shared_ptr<Customer> owner,
                                     const CustomerLinkedProfile &pet, const QString &id) {
                              auto task =
                                  openVeterinaryImagingDetailPage(context, {store, *registry, std::move(owner), pet},
                                                                  byId(store.veterinaryImagingRecords, id));
                          });
}
