#pragma once

// The clinical records of a pet: examinations, vaccinations, prescriptions and vital signs;
// laboratory results and imaging studies; surgeries and hospital stays.
#include "core/records/veterinary_clinical.h"
#include "core/records/veterinary_diagnostics.h"
#include "core/records/veterinary_surgery.h"
