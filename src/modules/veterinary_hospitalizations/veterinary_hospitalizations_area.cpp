#include "modules/veterinary_hospitalizations/veterinary_hospitalizations_area.h"

#include "core/records/veterinary_surgery.h"
#include "core/store/app_store.h"
#include "modules/veterinary_hospitalizations/veterinary_hospitalizations_page.h"
#include "shared/area_registry.h"
#include "shared/clinical_page.h"
#include "shared/clinical_pet_page.h"

void registerVeterinaryHospitalizationsArea(AreaRegistry &areas) {
    AreaRegistry *registry = &areas;
    addClinicalPetPage<VeterinaryHospitalizationsPage>(areas, Collection::veterinaryHospitalizations);
    areas.addRecordOpener(Collection::veterinaryHospitalizations,
                          [registry](QWidget *context, AppStore &store, std::shared_ptr<Customer> owner,
                                     const CustomerLinkedProfile &pet, const QString &id) {
                              std::shared_ptr<VeterinaryHospitalization> stay;
                              for (const auto &record : store.veterinaryHospitalizations)
                                  if (record->id == id) stay = record;
                              auto task = openVeterinaryHospitalizationDetailPage(
                                  context, {store, *registry, std::move(owner), pet}, std::move(stay));
                          });
}
