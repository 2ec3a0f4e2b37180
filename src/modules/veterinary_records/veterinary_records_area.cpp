#include "modules/veterinary_records/veterinary_records_area.h"

#include "core/records/veterinary_clinical.h"
#include "core/store/app_store.h"
#include "modules/veterinary_records/veterinary_examinations_page.h"
#include "modules/veterinary_records/veterinary_prescriptions_page.h"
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

void registerVeterinaryRecordsArea(AreaRegistry &areas) {
    AreaRegistry *registry = &areas;
    areas.addPetPage({.key = QStringLiteral("examinations"),
                      .label = QStringLiteral("Muayene"),
                      .order = 20,
                      .open = [registry](QWidget *context, AppStore &store, std::shared_ptr<Customer> owner,
                                         const CustomerLinkedProfile &pet) {
                          auto *page = new VeterinaryExaminationsPage({store, *registry, std::move(owner), pet});
                          auto task = openClinicalPage(context, page);
                      }});
    areas.addPetPage({.key = QStringLiteral("prescriptions"),
                      .label = QStringLiteral("Reçete"),
                      .order = 60,
                      .open = [registry](QWidget *context, AppStore &store, std::shared_ptr<Customer> owner,
                                         const CustomerLinkedProfile &pet) {
                          auto *page = new VeterinaryPrescriptionsPage({store, *registry, std::move(owner), pet});
                          auto task = openClinicalPage(context, page);
                      }});
    areas.addRecordOpener(Collection::veterinaryExaminations,
                          [registry](QWidget *context, AppStore &store, std::shared_ptr<Customer> owner,
                                     const CustomerLinkedProfile &pet, const QString &id) {
                              auto task = openVeterinaryExaminationDetailPage(context,
                                                                              {store, *registry, std::move(owner), pet},
                                                                              byId(store.veterinaryExaminations, id));
                          });
    areas.addRecordOpener(Collection::veterinaryPrescriptions,
                          [registry](QWidget *context, AppStore &store, std::shared_ptr<Customer> owner,
                                     const CustomerLinkedProfile &pet, const QString &id) {
                              auto task = openVeterinaryPrescriptionDetailPage(
                                  context, {store, *registry, std::move(owner), pet},
                                  byId(store.veterinaryPrescriptions, id));
                          });
    areas.actions.openFollowUpExamination =
        [registry](QWidget *context, AppStore &store, std::shared_ptr<Customer> owner, const CustomerLinkedProfile &pet,
                   QString sourceId, QString sourceType, QString complaint,
                   std::function<void()> showPrevious) -> QCoro::Task<bool> {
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
