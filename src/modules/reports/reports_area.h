#pragma once

class AreaRegistry;

// "Rapor": the period report of the current branch.
void registerReportsArea(AreaRegistry &areas);
