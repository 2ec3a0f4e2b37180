#include "modules/veterinary_diagnostics/veterinary_attachments_section.h"

LabAttachmentsSection::LabAttachmentsSection(AppStore &store, QString resultId, QWidget *parent)
    : QWidget(parent), store_(store), resultId_(std::move(resultId)) {}

void LabAttachmentsSection::setCanManage(bool canManage) { canManage_ = canManage; }

ImagingAttachmentsSection::ImagingAttachmentsSection(AppStore &store, QString recordId, QWidget *parent)
    : QWidget(parent), store_(store), recordId_(std::move(recordId)) {}

ImagingAttachmentsSection::ImagingAttachmentsSection(AppStore &store, std::shared_ptr<VeterinaryImagingRecord> draft,
                                                     QWidget *parent)
    : QWidget(parent), store_(store), draft_(std::move(draft)) {}
