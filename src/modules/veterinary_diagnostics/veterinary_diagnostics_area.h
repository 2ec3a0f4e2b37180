#pragma once

class AreaRegistry;

// The laboratory results and imaging studies of a pet: their pages and the openers of single records.
void registerVeterinaryDiagnosticsArea(AreaRegistry &areas);
