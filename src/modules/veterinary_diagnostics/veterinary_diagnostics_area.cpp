#include "modules/veterinary_diagnostics/veterinary_diagnostics_area.h"

#include "core/records/veterinary_diagnostics.h"
#include "core/store/app_store.h"
#include "modules/veterinary_diagnostics/veterinary_imaging_page.h"
#include "modules/veterinary_diagnostics/veterinary_lab_results_page.h"
#include "shared/area_registry.h"
#include "shared/clinical_page.h"
#include "shared/clinical_pet_page.h"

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
    addClinicalPetPage(areas, Collection::veterinaryLabResults, [](QWidget *context, PatientContext patient) {
        auto task = openVeterinaryLabResultsPage(context, std::move(patient));
    });
    addClinicalPetPage(areas, Collection::veterinaryImagingRecords, [](QWidget *context, PatientContext patient) {
        auto task = openVeterinaryImagingPage(context, std::move(patient));
    });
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
