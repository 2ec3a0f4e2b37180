#pragma once

// The imaging studies of a pet: the list, the detail page with the attached files and the editor, whose new
// study holds its files on a draft until it is saved.

#include <qcoro/qcorotask.h>

#include <memory>

#include "core/records/veterinary_diagnostics.h"
#include "shared/clinical_page.h"

class QWidget;

// The pet's list of studies.
QCoro::Task<> openVeterinaryImagingPage(QWidget *context, PatientContext patient);
// The detail page of one study; completes when it is closed.
QCoro::Task<> openVeterinaryImagingDetailPage(QWidget *context, PatientContext patient,
                                              std::shared_ptr<VeterinaryImagingRecord> record);
