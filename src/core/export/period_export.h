#pragma once

// The export document of the reports page: the figures on screen, the period's tickets and cash entries.

#include "core/export/export_document.h"
#include "core/store/period_figures.h"

class StoreFace;

namespace reports {

ExportDocumentData periodExportDocument(StoreFace &store, const Period &period, PeriodMode mode,
                                        const PeriodFigures &figures);

}  // namespace reports
