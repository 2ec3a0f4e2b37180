#pragma once

// The attachment steps that ask the user: choosing a file to copy into the managed folder, and choosing where a
// managed file is saved elsewhere. The dialogs are the platform's; tests replace them.

#include <qcoro/qcorotask.h>

#include <QString>
#include <functional>
#include <optional>

#include "core/cloud/veterinary_attachment_files.h"

class QWidget;

struct AttachmentFileDialogs {
    // Answers the chosen file's path, none when closed.
    std::function<std::optional<QString>()> open;
    // Gets the suggested name; answers the chosen path, none when cancelled.
    std::function<std::optional<QString>(const QString &suggestedName)> save;
};
// Empty functions restore the platform's dialogs.
void setAttachmentFileDialogsForTesting(AttachmentFileDialogs dialogs);

// Opens the open-file dialog (any type: the kind judges the extension) and imports the chosen file for the
// record; none when the dialog was closed. The rejections and file failures of importFile pass on.
template <class Kind>
QCoro::Task<std::optional<typename Kind::Attachment>> pickAndImportAttachment(QWidget *context,
                                                                              typename Kind::Record record,
                                                                              QString addedByName,
                                                                              std::optional<QString> addedByUserId);

// Reads the managed file (a missing one fails before any dialog), offers its safe name in the save-file dialog and
// writes it there; the chosen path, none when cancelled. The managed file stays.
template <class Kind>
QCoro::Task<std::optional<QString>> saveAttachmentAs(QWidget *context, typename Kind::Attachment attachment);
