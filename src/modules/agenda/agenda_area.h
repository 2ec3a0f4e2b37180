#pragma once

#include "shared/area_registry.h"

// The clinic agenda's actions (follow-ups, reminders, opening an item's record) and the navigation's badge.
void registerAgendaArea(AreaRegistry &areas);
