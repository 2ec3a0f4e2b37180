/*
 * Registers the clinic's two destinations and the history page of a pet with the area registry.
 * The entries hold callbacks, so pages, visibility and the badge are worked out when the
 * registry's users call them, not during registration. Both destinations share one visibility test
 * on the store's sector, and each names the permission it needs. Only the agenda carries a badge,
 * fed by an index kept per store.
 */
#include "modules/clinical_agenda/clinical_agenda_area.h"

#include "core/records/business.h"
#include "core/store/clinical_kinds.h"
#include "core/store/store_face.h"
#include "core/store/veterinary_agenda_index.h"
#include "modules/clinical_agenda/clinical_statistics_page.h"
#include "modules/clinical_agenda/health_timeline_page.h"
#include "modules/clinical_agenda/veterinary_agenda_page.h"

namespace {

// Passed as isVisible for both destinations, so a change here shows or hides the two together.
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
                          // Read from the kept agenda: a walk of every item would hold the window at each
                          // change of what it counts. Until the kept agenda is made, the pill stays as it was.
                          .badge = [](AppStore &store) -> DestinationBadge {
                              // Three outcomes follow: an index that is not ready is asked to get
                              // ready and the badge reports counting without a text, a count of 3
                              // gives "3", and a count of 0 gives a badge without text.
                              VeterinaryAgendaIndex &index = VeterinaryAgendaIndex::of(store);
                              if (!index.isReady()) {
                                  index.keepReady();
                                  return {.text = std::nullopt, .counting = true};
                              }
                              const int count = index.attentionCount(LocalDateTime::now());
                              if (count >= 1) return {.text = QString::number(count)};
                              return {};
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
                              // The page keeps a reference to the face passed here, so the face
                              // must live at least as long as the page.
                              return new ClinicalStatisticsPage(faceOf(context.store), context.areas, parent);
                          },
                          .isVisible = veterinary});
    // The open callback is stored in the registry and runs long after this function has returned,
    // so it captures a pointer to the registry by value instead of relying on the parameter.
    AreaRegistry *registry = &areas;
    areas.addPetPage({.key = QStringLiteral("history"),
                      .label = QStringLiteral("Geçmiş"),
                      .order = 10,
                      .open = [registry](QWidget *context, AppStore &store, std::shared_ptr<Customer> customer,
                                         const CustomerLinkedProfile &pet) {
                          auto task = openHealthTimelinePage(context, {store, *registry, std::move(customer), pet});
                      }});
}
