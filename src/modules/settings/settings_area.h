#pragma once

class AreaRegistry;

// "Ayarlar": until the whole settings page arrives, a page holding the cloud sync card.
void registerSettingsArea(AreaRegistry &areas);
