/*
 * Runs the two attachment steps that need a file dialog: importing a chosen file for a record, and
 * writing a managed file to a chosen place. Both steps get their path through small helpers that
 * prefer a replacement dialog, when one is set, over the platform's. A closed dialog ends either
 * step with no value, while failures travel to the caller as exceptions.
 */
#include "modules/veterinary_diagnostics/veterinary_attachment_dialogs.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QWidget>

#include "kit/file_dialogs.h"

namespace {

// Built on first use with both functions empty, and an empty function tests false, so the
// platform's dialogs apply until a replacement is set.
AttachmentFileDialogs &dialogOverrides() {
    static AttachmentFileDialogs dialogs;
    return dialogs;
}

QCoro::Task<std::optional<QString>> chooseOpenPath(QWidget *context) {
    if (dialogOverrides().open) co_return dialogOverrides().open();
    co_return co_await kit::chooseOpenFile(context);
}

QCoro::Task<std::optional<QString>> chooseSavePath(QWidget *context, QString suggestedName) {
    if (dialogOverrides().save) co_return dialogOverrides().save(suggestedName);
    co_return co_await kit::chooseSaveFile(context, suggestedName);
}

}  // namespace

void setAttachmentFileDialogsForTesting(AttachmentFileDialogs dialogs) { dialogOverrides() = std::move(dialogs); }

template <class Kind>
QCoro::Task<std::optional<typename Kind::Attachment>> pickAndImportAttachment(QWidget *context,
                                                                              typename Kind::Record record,
                                                                              QString addedByName,
                                                                              std::optional<QString> addedByUserId) {
    const std::optional<QString> path = co_await chooseOpenPath(context);
    if (!path) co_return std::nullopt;
    // The bare name goes along beside the path: "/home/a/kan.pdf" is passed on as "kan.pdf".
    co_return VeterinaryAttachmentFiles<Kind>::importFile(*path, record, addedByName, addedByUserId,
                                                          QFileInfo(*path).fileName());
}

template <class Kind>
QCoro::Task<std::optional<QString>> saveAttachmentAs(QWidget *context, typename Kind::Attachment attachment) {
    using Files = VeterinaryAttachmentFiles<Kind>;
    // The bytes stay in the coroutine's frame during the dialog, so the write does not need the
    // managed file again.
    const QByteArray bytes = Files::readBytes(attachment);
    const std::optional<QString> path =
        co_await chooseSavePath(context, Files::safeSuggestedFileName(attachment.fileName));
    if (!path) co_return std::nullopt;
    QSaveFile file(*path);
    // QSaveFile writes to a temporary file and replaces the target at commit, so a failed or short
    // write leaves an existing target as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw AttachmentFileError(QStringLiteral("Dosya yazılamadı: ") + reason);
    }
    co_return path;
}

// The template bodies live in this source file, so each kind used elsewhere must be instantiated
// here or the program does not link.
template QCoro::Task<std::optional<VeterinaryLabAttachment>> pickAndImportAttachment<vetfiles::LabKind>(
    QWidget *, VeterinaryLabResult, QString, std::optional<QString>);
template QCoro::Task<std::optional<VeterinaryImagingAttachment>> pickAndImportAttachment<vetfiles::ImagingKind>(
    QWidget *, VeterinaryImagingRecord, QString, std::optional<QString>);
template QCoro::Task<std::optional<QString>> saveAttachmentAs<vetfiles::LabKind>(QWidget *, VeterinaryLabAttachment);
template QCoro::Task<std::optional<QString>> saveAttachmentAs<vetfiles::ImagingKind>(QWidget *,
                                                                                     VeterinaryImagingAttachment);
