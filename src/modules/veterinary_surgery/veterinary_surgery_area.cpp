#include "modules/veterinary_surgery/veterinary_surgery_area.h"

#include "core/records/veterinary_surgery.h"
#include "core/store/app_store.h"
#include "modules/veterinary_surgery/veterinary_surgery_page.h"
#include "shared/area_registry.h"
#include "shared/clinical_page.h"
#include "shared/clinical_pet_page.h"

void registerVeterinarySurgeryArea(AreaRegistry &areas) {
    AreaRegistry *registry = &areas;
    addClinicalPetPage<VeterinarySurgeryPage>(areas, Collection::veterinarySurgeryRecords);
    areas.addRecordOpener(
        Collection::veterinarySurgeryRecords,
        [registry](QWidget *context, AppStore &store, std::shared_ptr<Customer> owner, const CustomerLinkedProfile &pet,
                   const QString &id) {
            std::shared_ptr<VeterinarySurgeryRecord> surgery;
            for (const auto &record : store.veterinarySurgeryRecords)
                if (record->id == id) surgery = record;
            auto task = openVeterinarySurgeryDetailPage(context, {store, *registry, std::move(owner), pet}, surgery);
        });
}
