#pragma once

#include "core/records/customer.h"
#include "kit/theme_icons.h"

class AppStore;
class StoreFace;
class AreaRegistry;
class QWidget;

// Every area of the program in the registry: the modules' destinations, pet pages, record openers and actions.
void registerProgramAreas(AreaRegistry &areas);
// The services destination's icon for the business's sector.
AppIcon servicesIcon(CustomerProfileSector sector);
// The request to delete one's own account (users other than the owner); the caller does not wait for it.
void openStaffAccountDeletionDialog(AppStore &store, QWidget *parent);
