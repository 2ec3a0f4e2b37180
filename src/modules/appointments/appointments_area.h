#pragma once

#include "shared/area_registry.h"

// The "Randevular" destination, and the detail dialog and status flow other areas call.
void registerAppointmentsArea(AreaRegistry &areas);
