/*
 * Adds the settings entry to the registry passed in, under the settingsView permission and with
 * order 170; its page is built from the context's store only when makePage is called.
 */
#include "modules/settings/settings_area.h"

#include "core/records/business.h"
#include "core/store/store_face.h"
#include "kit/theme.h"
#include "modules/settings/settings_page.h"
#include "shared/area_registry.h"

void registerSettingsArea(AreaRegistry &areas) {
    areas.addDestination(
        {.id = DestinationId::settings,
         .order = 170,
         .label = QStringLiteral("Ayarlar"),
         .icon = AppIcon::settings,
         .permission = UserPermission::settingsView,
         .makePage = [](PageContext context, QWidget *parent) { return new SettingsPage(context.store, parent); }});
}
