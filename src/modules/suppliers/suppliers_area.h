/*
 * Declares the one call that adds the supplier views to an AreaRegistry.
 */
#pragma once

#include "shared/area_registry.h"

void registerSuppliersArea(AreaRegistry &areas);
