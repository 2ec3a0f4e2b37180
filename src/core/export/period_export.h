#pragma once

// The export document of the reports page: the figures on screen, the period's tickets and cash entries.

#include "core/export/export_document.h"
#include "core/store/period_figures.h"

class AppStore;

namespace reports {

// Puts the system cash categories back, as the figures' category lookup does, before naming the entries'.
ExportDocumentData periodExportDocument(AppStore &store, const Period &period, PeriodMode mode,
                                        const PeriodFigures &figures);

}  // namespace reports
