#pragma once

#include "shared/area_registry.h"

// The clinic agenda's actions (follow-ups, reminders, opening an item's record).
void registerAgendaArea(AreaRegistry &areas);
