/*
 * Fills the agenda's slots in the shared action table with small lambdas, so other areas can call
 * them through the registry. Two answer from the store and two start the coroutines of
 * agenda_actions without waiting for them.
 */
#include "modules/agenda/agenda_area.h"

#include <memory>

#include "core/store/app_store_agenda.h"
#include "core/store/store_face.h"
#include "modules/agenda/agenda_actions.h"

void registerAgendaArea(AreaRegistry &areas) {
    areas.actions.reminderSteps = [](AppStore &store, int horizonDays,
                                     const QString &branchId) -> AreaActions::ReminderSteps {
        // Shared ownership lets copies of the returned function advance the same walk.
        auto walk = std::make_shared<VeterinaryReminderWalk>(faceOf(store), horizonDays, branchId);
        return [walk]() -> std::optional<std::vector<VeterinaryReminderItem>> {
            // An empty answer means there is more to do: the caller repeats the call until it gets
            // the list, which may itself be empty.
            if (walk->step()) return std::nullopt;
            return walk->take();
        };
    };
    areas.actions.reminderLastSent = [](AppStore &store, const VeterinaryReminderItem &item) {
        return veterinaryReminderLastSent(faceOf(store), item);
    };
    areas.actions.openReminderWhatsApp = [](QWidget *context, const VeterinaryReminderItem &item, AppStore &store) {
        openVeterinaryReminderWhatsApp(context, item, store);
    };
    // The lambda keeps this address, so the registry must stay in place for as long as the action
    // can be called.
    AreaRegistry *registry = &areas;
    areas.actions.openAgendaItemSource = [registry](QWidget *context, const VeterinaryAgendaItem &item,
                                                    AppStore &store) {
        openVeterinaryAgendaItemSource(context, item, store, *registry);
    };
}
