#include "modules/veterinary_diagnostics/veterinary_lab_results_page.h"
#include "shared/theme.h"

namespace {
const QString kPageMissing = QStringLiteral("Bu klinik sayfa henüz eklenmedi.");
}

QCoro::Task<> openVeterinaryLabResultsPage(QWidget *context, PatientContext) {
    showSnackBar(context, kPageMissing, 4000);
    co_return;
}
QCoro::Task<> openVeterinaryLabDetailPage(QWidget *context, PatientContext, std::shared_ptr<VeterinaryLabResult>) {
    showSnackBar(context, kPageMissing, 4000);
    co_return;
}
