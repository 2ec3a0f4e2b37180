/*
 * Makes laboratory results and imaging studies reachable through the area registry, each
 * collection in two ways: a page for a given patient and a detail page for a single record.
 */
#include "modules/veterinary_diagnostics/veterinary_diagnostics_area.h"

#include "core/records/veterinary_diagnostics.h"
#include "core/store/store_face.h"
#include "modules/veterinary_diagnostics/veterinary_imaging_page.h"
#include "modules/veterinary_diagnostics/veterinary_lab_results_page.h"
#include "shared/area_registry.h"
#include "shared/clinical_page.h"
#include "shared/clinical_pet_page.h"

void registerVeterinaryDiagnosticsArea(AreaRegistry &areas) {
    addClinicalPetPage(areas, Collection::veterinaryLabResults, [](QWidget *context, PatientContext patient) {
        // The task is neither awaited nor handed back, so the callback's caller cannot tell when
        // opening has finished.
        auto task = openVeterinaryLabResultsPage(context, std::move(patient));
    });
    addClinicalPetPage(areas, Collection::veterinaryImagingRecords, [](QWidget *context, PatientContext patient) {
        auto task = openVeterinaryImagingPage(context, std::move(patient));
    });
    // Here the collection is a template argument, so it must be a compile-time constant; keep it
    // paired with its own detail page.
    addClinicalRecordOpener<Collection::veterinaryLabResults>(areas, &openVeterinaryLabDetailPage);
    addClinicalRecordOpener<Collection::veterinaryImagingRecords>(areas, &openVeterinaryImagingDetailPage);
}
