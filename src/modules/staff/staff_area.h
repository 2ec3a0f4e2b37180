#pragma once

#include "shared/area_registry.h"

// "Personel": the staff cards for holders of staffView.
void registerStaffArea(AreaRegistry &areas);
