#pragma once

#include "core/persistence/store_state.h"

// Makes sure a usable default branch exists and the current branch is an active one.
void _ensureBranchFoundation(StoreState &state);
