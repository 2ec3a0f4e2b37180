#pragma once

#include "shared/area_registry.h"

// The pet pages and record openers of the clinical areas still to come. Each stands in until its area
// registers the same page key or collection.
void registerClinicalStandIns(AreaRegistry &areas);
