#include "modules/agenda/agenda_area.h"

#include "core/store/app_store_agenda.h"
#include "core/store/store_face.h"
#include "modules/agenda/agenda_actions.h"

void registerAgendaArea(AreaRegistry &areas) {
    areas.actions.reminderItems = [](AppStore &store, int horizonDays, const QString &branchId) {
        return buildVeterinaryReminderItems(faceOf(store), horizonDays, branchId);
    };
    areas.actions.reminderLastSent = [](AppStore &store, const VeterinaryReminderItem &item) {
        return veterinaryReminderLastSent(faceOf(store), item);
    };
    areas.actions.openReminderWhatsApp = [](QWidget *context, const VeterinaryReminderItem &item, AppStore &store) {
        openVeterinaryReminderWhatsApp(context, item, store);
    };
    AreaRegistry *registry = &areas;
    areas.actions.openAgendaItemSource = [registry](QWidget *context, const VeterinaryAgendaItem &item,
                                                    AppStore &store) {
        openVeterinaryAgendaItemSource(context, item, store, *registry);
    };
}
