#pragma once

struct StoreState;

// The sample clinic of a first start; appends to empty lists, draws no ids.
void seedSampleClinic(StoreState &state);
