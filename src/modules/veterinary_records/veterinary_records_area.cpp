/*
 * Enters the examinations and prescriptions in the registry: a pet page and a single-record opener
 * for each collection, and the action that starts a follow-up examination from a source record.
 * Template arguments tie each page and opener to its collection.
 */
#include "modules/veterinary_records/veterinary_records_area.h"

#include "core/records/veterinary_clinical.h"
#include "core/store/store_face.h"
#include "modules/veterinary_records/veterinary_examinations_page.h"
#include "modules/veterinary_records/veterinary_prescriptions_page.h"
#include "shared/area_registry.h"
#include "shared/clinical_page.h"
#include "shared/clinical_pet_page.h"

void registerVeterinaryRecordsArea(AreaRegistry &areas) {
    AreaRegistry *registry = &areas;
    addClinicalPetPage<VeterinaryExaminationsPage>(areas, Collection::veterinaryExaminations);
    addClinicalPetPage<VeterinaryPrescriptionsPage>(areas, Collection::veterinaryPrescriptions);
    addClinicalRecordOpener<Collection::veterinaryExaminations>(areas, &openVeterinaryExaminationDetailPage);
    addClinicalRecordOpener<Collection::veterinaryPrescriptions>(areas, &openVeterinaryPrescriptionDetailPage);
    // The action lives in the registry it points to, so the pointer must not outlast that
    // registry.
    areas.actions.openFollowUpExamination =
        [registry](QWidget *context, AppStore &store, std::shared_ptr<Customer> owner, const CustomerLinkedProfile &pet,
                   QString sourceId, QString sourceType, QString complaint,
                   std::function<void()> showPrevious) -> QCoro::Task<bool> {
        // Stays empty when the caller gave no showPrevious. Otherwise it wraps the plain callback
        // in a coroutine, the form the editor takes.
        std::function<QCoro::Task<>()> onOpenSource;
        if (showPrevious)
            onOpenSource = [showPrevious]() -> QCoro::Task<> {
                showPrevious();
                co_return;
            };
        co_return co_await openVeterinaryFollowUpExaminationEditorPage(
            context, {store, *registry, std::move(owner), pet}, std::move(sourceId), std::move(sourceType),
            std::move(complaint), std::move(onOpenSource));
    };
}
