#pragma once

class AreaRegistry;

// The pet's hospital stays page and the opener of a stay found by id.
void registerVeterinaryHospitalizationsArea(AreaRegistry &areas);
