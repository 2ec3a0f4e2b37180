#pragma once

class AreaRegistry;

// The surgeries of a pet: its pet page and the opener of a single surgery record.
void registerVeterinarySurgeryArea(AreaRegistry &areas);
