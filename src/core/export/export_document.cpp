#include "core/export/export_document.h"

#include "core/rules/text_folding.h"

bool isVeterinaryExportTitle(const QString &title) {
    const QString lower = simpleLower(title);
    // Older clinical titles carried a different word; both mean the clinical layout.
    return lower.contains(simpleLower(QString(kVeterinaryTitleMarker))) || lower.contains(u"dizaroviv");
}

bool isStockExportTitle(const QString &title) { return simpleLower(title.trimmed()) == u"vorla • stok"; }

ExportPdfLayout exportPdfLayoutForTitle(const QString &title) {
    if (isVeterinaryExportTitle(title)) return ExportPdfLayout::Veterinary;
    if (isStockExportTitle(title)) return ExportPdfLayout::Stock;
    return ExportPdfLayout::General;
}
