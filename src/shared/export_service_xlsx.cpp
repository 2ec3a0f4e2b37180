#include "core/export/workbook_export.h"
#include "core/platform/app_error.h"
#include "shared/export_service.h"

QCoro::Task<std::optional<QString>> ExportService::exportExcel(ExportDocumentData document) {
    // The workbook is complete before the dialog opens: a writer failure never shows a dialog.
    std::optional<QByteArray> bytes = buildWorkbookBytes(document);
    if (!bytes) throw AppError(QStringLiteral("Excel dosyası oluşturulamadı."));
    co_return co_await _saveBytes(std::move(*bytes), QStringLiteral("xlsx"),
                                  _safeFileName(document.fileName) + ".xlsx");
}
