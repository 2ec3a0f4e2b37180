#pragma once

// The laboratory results of a pet: the list, the editor with its measurements, the detail page with the
// structured results, the trend of one parameter and the attached files.

#include <qcoro/qcorotask.h>

#include <memory>

#include "core/records/veterinary_diagnostics.h"
#include "shared/clinical_page.h"

class QWidget;

// The pet's list of results.
QCoro::Task<> openVeterinaryLabResultsPage(QWidget *context, PatientContext patient);
// The detail page of one result; completes when it is closed.
QCoro::Task<> openVeterinaryLabDetailPage(QWidget *context, PatientContext patient,
                                          std::shared_ptr<VeterinaryLabResult> result);
