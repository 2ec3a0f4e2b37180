#pragma once

#include "shared/area_registry.h"

// Registers the customer relations page (memberships, loyalty, WhatsApp reminders).
void registerEngagementArea(AreaRegistry &areas);
