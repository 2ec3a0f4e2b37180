#include "modules/agenda/agenda_area.h"

#include "core/store/app_store_agenda.h"
#include "modules/agenda/agenda_actions.h"

void registerAgendaArea(AreaRegistry &areas) {
    areas.actions.reminderItems = [](StoreFace &store, int horizonDays, const QString &branchId) {
        return buildVeterinaryReminderItems(store, horizonDays, branchId);
    };
    areas.actions.reminderLastSent = [](StoreFace &store, const VeterinaryReminderItem &item) {
        return veterinaryReminderLastSent(store, item);
    };
    areas.actions.openReminderWhatsApp = [](QWidget *context, const VeterinaryReminderItem &item, StoreFace &store) {
        openVeterinaryReminderWhatsApp(context, item, store);
    };
    AreaRegistry *registry = &areas;
    areas.actions.openAgendaItemSource = [registry](QWidget *context, const VeterinaryAgendaItem &item,
                                                    StoreFace &store) {
        openVeterinaryAgendaItemSource(context, item, store, *registry);
    };
}
