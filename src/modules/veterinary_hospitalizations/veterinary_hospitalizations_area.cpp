/*
 * Registers the list of hospital stays as a pet page and the detail page as the opener for a
 * single stay, both under the collection of hospitalizations.
 */
#include "modules/veterinary_hospitalizations/veterinary_hospitalizations_area.h"

#include "core/records/veterinary_surgery.h"
#include "core/store/store_face.h"
#include "modules/veterinary_hospitalizations/veterinary_hospitalizations_page.h"
#include "shared/area_registry.h"
#include "shared/clinical_page.h"
#include "shared/clinical_pet_page.h"

void registerVeterinaryHospitalizationsArea(AreaRegistry &areas) {
    addClinicalPetPage<VeterinaryHospitalizationsPage>(areas, Collection::veterinaryHospitalizations);
    addClinicalRecordOpener<Collection::veterinaryHospitalizations>(areas, &openVeterinaryHospitalizationDetailPage);
}
