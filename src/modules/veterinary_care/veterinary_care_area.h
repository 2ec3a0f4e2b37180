#pragma once

class AreaRegistry;

// The vaccinations and the vital signs of a pet: its two pages and the openers of their single records.
void registerVeterinaryCareArea(AreaRegistry &areas);
