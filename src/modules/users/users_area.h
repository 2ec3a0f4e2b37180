#pragma once

#include "shared/area_registry.h"

// "Kullanıcılar": the accounts page for holders of usersManage.
void registerUsersArea(AreaRegistry &areas);
