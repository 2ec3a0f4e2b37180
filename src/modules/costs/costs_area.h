#pragma once

class AreaRegistry;

// "Maliyet": the costs of completed appointments and the services' recipes.
void registerCostArea(AreaRegistry &areas);
