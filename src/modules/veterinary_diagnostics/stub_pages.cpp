/*
 * Answers both requests to open an imaging page with a short notice that the page has not been
 * added yet; nothing opens and the task completes without waiting.
 */
#include "modules/veterinary_diagnostics/veterinary_imaging_page.h"
#include "shared/theme.h"

namespace {
const QString kPageMissing = QStringLiteral("Bu klinik sayfa henüz eklenmedi.");
}

QCoro::Task<> openVeterinaryImagingPage(QWidget *context, PatientContext) {
    showSnackBar(context, kPageMissing, 4000);
    co_return;
}
QCoro::Task<> openVeterinaryImagingDetailPage(QWidget *context, PatientContext,
                                              std::shared_ptr<VeterinaryImagingRecord>) {
    showSnackBar(context, kPageMissing, 4000);
    co_return;
}
