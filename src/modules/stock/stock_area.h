#pragma once

#include "shared/area_registry.h"

// "Stok": the stock cards of a branch, their movements and the transfers between branches.
void registerStockArea(AreaRegistry &areas);
