#pragma once

#include "shared/area_registry.h"

// The clinic's agenda page, its statistics page and each pet's health timeline ("Geçmiş").
void registerClinicalAgendaArea(AreaRegistry &areas);
