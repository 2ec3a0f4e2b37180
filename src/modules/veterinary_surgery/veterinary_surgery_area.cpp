/*
 * Enters the surgeries in the registry, with the page class and the detail opener both tied to the
 * surgery collection, so a pet's list and a single record can be reached.
 */
#include "modules/veterinary_surgery/veterinary_surgery_area.h"

#include "core/records/veterinary_surgery.h"
#include "core/store/store_face.h"
#include "modules/veterinary_surgery/veterinary_surgery_page.h"
#include "shared/area_registry.h"
#include "shared/clinical_page.h"
#include "shared/clinical_pet_page.h"

void registerVeterinarySurgeryArea(AreaRegistry &areas) {
    addClinicalPetPage<VeterinarySurgeryPage>(areas, Collection::veterinarySurgeryRecords);
    addClinicalRecordOpener<Collection::veterinarySurgeryRecords>(areas, &openVeterinarySurgeryDetailPage);
}
