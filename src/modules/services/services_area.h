#pragma once

#include <functional>

#include "shared/area_registry.h"

// "Hizmetler": its icon follows the business's sector.
void registerServicesArea(AreaRegistry &areas, std::function<AppIcon(const StoreFace &)> iconFor);
