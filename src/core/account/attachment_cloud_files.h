#pragma once

// The cloud copies of the lab and imaging files, reached through the store: an area asks these and never calls
// the backend itself.

#include <qcoro/qcorotask.h>

#include "core/cloud/veterinary_attachment_files.h"
#include "core/store/app_store.h"

// The attachment's file on this device, fetched from the cloud first when it is missing here and the cloud is
// connected; false when it is not here afterwards.
template <class Kind>
QCoro::Task<bool> bringAttachmentFileLocal(AppStore &store, typename Kind::Record record,
                                           typename Kind::Attachment attachment) {
    if (VeterinaryAttachmentFiles<Kind>::exists(attachment)) co_return true;
    if (!store.cloudConnected()) co_return false;
    co_return co_await VeterinaryFileCloudSync<Kind>::ensureLocal(attachment, record, store.cloudSyncService());
}

// Removes the cloud copy of a synchronised attachment; nothing for another.
template <class Kind>
QCoro::Task<> deleteAttachmentCloudCopy(AppStore &store, typename Kind::Record record,
                                        typename Kind::Attachment attachment) {
    co_await VeterinaryFileCloudSync<Kind>::deleteCloud(attachment, record, store.cloudSyncService());
}
