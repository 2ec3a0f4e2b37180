#pragma once

class AreaRegistry;

// The examinations and prescriptions of a pet: their pet pages and the openers of their single records.
void registerVeterinaryRecordsArea(AreaRegistry &areas);
