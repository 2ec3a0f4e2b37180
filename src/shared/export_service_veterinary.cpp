#include "shared/export_service.h"

// Clinical documents are laid out like every other list until their own layout is in place.
std::vector<pdf::Block> ExportService::_veterinaryPdfWidgets(const ExportDocumentData &document) {
    return _generalPdfWidgets(document);
}
