#include "modules/settings/settings_area.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "modules/settings/cloud_sync_card.h"
#include "shared/area_registry.h"
#include "shared/theme.h"

namespace {

QWidget *makeSettingsPage(AppStore &store, QWidget *parent) {
    auto *scroll = new QScrollArea(parent);
    scroll->setObjectName(QStringLiteral("settingsPage"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(24, 22, 24, 24);
    layout->setSpacing(16);
    auto *title = new QLabel(QStringLiteral("Ayarlar"), content);
    theme::applyTextStyle(title, theme::TextStyle::headlineSmall);
    layout->addWidget(title);
    layout->addWidget(new CloudSyncCard(store, content));
    layout->addStretch();
    scroll->setWidget(content);
    return scroll;
}

}  // namespace

void registerSettingsArea(AreaRegistry &areas) {
    areas.addDestination(
        {.id = DestinationId::settings,
         .label = QStringLiteral("Ayarlar"),
         .icon = AppIcon::settings,
         .permission = UserPermission::settingsView,
         .makePage = [](PageContext context, QWidget *parent) { return makeSettingsPage(context.store, parent); }});
}
