#pragma once

#include "modules/help/help_public.h"

class AppStore;
class AreaRegistry;
class QWidget;

// "Yardım" inside the shell, for everybody.
void registerHelpArea(AreaRegistry &areas);
