#include "modules/clinical_agenda/clinical_agenda_area.h"

#include "core/records/business.h"
#include "core/store/app_store_agenda.h"
#include "core/store/clinical_kinds.h"
#include "core/store/store_face.h"
#include "modules/clinical_agenda/clinical_statistics_page.h"
#include "modules/clinical_agenda/health_timeline_page.h"
#include "modules/clinical_agenda/veterinary_agenda_page.h"

namespace {

bool veterinary(const StoreFace &store) { return store.customerProfileSector == CustomerProfileSector::veterinary; }

}  // namespace

void registerClinicalAgendaArea(AreaRegistry &areas) {
    areas.addDestination({.id = DestinationId::agenda,
                          .order = 40,
                          .label = QStringLiteral("Ridudizud Ajanda"),
                          .icon = AppIcon::eventAvailable,
                          .permission = UserPermission::dashboardView,
                          .makePage = [](PageContext context, QWidget *parent) -> QWidget * {
                              return new VeterinaryAgendaPage(context.store, context.areas, parent);
                          },
                          .isVisible = veterinary,
                          .badge = [](AppStore &store) -> std::optional<QString> {
                              const int count = veterinaryAgendaAttentionCount(faceOf(store));
                              if (count >= 1) return QString::number(count);
                              return std::nullopt;
                          },
                          // The badge counts the follow-ups: their records, owners, pets and reminders.
                          .badgeSources = clinicalCollections(
                              {Collection::appointments, Collection::customers, Collection::reminderLogs}, true)});
    areas.addDestination({.id = DestinationId::clinicalStatistics,
                          .order = 50,
                          .label = QStringLiteral("Klinik İstatistikler"),
                          .icon = AppIcon::monitorHeart,
                          .permission = UserPermission::reportsView,
                          .makePage = [](PageContext context, QWidget *parent) -> QWidget * {
                              return new ClinicalStatisticsPage(faceOf(context.store), context.areas, parent);
                          },
                          .isVisible = veterinary});
    AreaRegistry *registry = &areas;
    areas.addPetPage({.key = QStringLiteral("history"),
                      .label = QStringLiteral("Geçmiş"),
                      .order = 10,
                      .open = [registry](QWidget *context, AppStore &store, std::shared_ptr<Customer> customer,
                                         const CustomerLinkedProfile &pet) {
                          auto task = openHealthTimelinePage(context, {store, *registry, std::move(customer), pet});
                      }});
}
