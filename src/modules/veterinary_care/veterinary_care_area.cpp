/*
 * Registers the pet pages for vaccinations and vital signs, and for each of the two collections an
 * opener that shows a single record from its id. The vaccination opener comes from the shared
 * template, while the vital one is written out because it may have to look in two places.
 */
#include "modules/veterinary_care/veterinary_care_area.h"

#include "core/records/veterinary_clinical.h"
#include "core/store/app_store_vitals.h"
#include "core/store/store_face.h"
#include "modules/veterinary_care/veterinary_vaccinations_page.h"
#include "modules/veterinary_care/veterinary_vitals_page.h"
#include "shared/area_registry.h"
#include "shared/clinical_page.h"
#include "shared/clinical_pet_page.h"

void registerVeterinaryCareArea(AreaRegistry &areas) {
    // The opener below runs after this function has returned, so it captures a pointer to the
    // registry, which must outlive the openers it holds.
    AreaRegistry *registry = &areas;
    addClinicalPetPage<VeterinaryVaccinationsPage>(areas, Collection::veterinaryVaccinations);
    addClinicalPetPage<VeterinaryVitalsPage>(areas, Collection::veterinaryVitalRecords);
    addClinicalRecordOpener<Collection::veterinaryVaccinations>(areas, &openVeterinaryVaccinationDetailPage);
    // A reading of a hospital care entry is no stored record: it is found in the pet's history.
    areas.addRecordOpener(Collection::veterinaryVitalRecords,
                          [registry](QWidget *context, AppStore &store, std::shared_ptr<Customer> owner,
                                     const CustomerLinkedProfile &pet, const QString &id) {
                              auto record = recordWithId(faceOf(store).veterinaryVitalRecords, id);
                              if (!record)
                                  record = recordWithId(veterinaryVitalHistoryForPet(faceOf(store), *owner, pet), id);
                              auto task = openVeterinaryVitalDetailPage(
                                  context, {store, *registry, std::move(owner), pet}, std::move(record));
                          });
}
