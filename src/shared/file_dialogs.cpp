#include "shared/file_dialogs.h"

#include <QFileDialog>
#include <QPointer>

#include "shared/dialog_barrier.h"
#include "shared/theme.h"

namespace kit {

namespace {

QCoro::Task<std::optional<QString>> chooseFile(QWidget *owner, QFileDialog::AcceptMode mode, QString title,
                                               QString path, QString filter) {
    QPointer<QFileDialog> dialog = new QFileDialog(owner ? owner->window() : nullptr, title, path, filter);
    dialog->setObjectName(QStringLiteral("fileDialog"));
    dialog->setAcceptMode(mode);
    dialog->setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    if (owner) closeWithOwner(dialog, owner);
    const int result = co_await showDialogAndWait(dialog.data());
    std::optional<QString> chosen;
    if (dialog && result == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
        chosen = dialog->selectedFiles().constFirst();
    if (dialog) dialog->deleteLater();
    if (chosen && chosen->isEmpty()) chosen.reset();
    co_return chosen;
}

}  // namespace

QCoro::Task<std::optional<QString>> chooseOpenFile(QWidget *owner, QString title, QString filter) {
    co_return co_await chooseFile(owner, QFileDialog::AcceptOpen, std::move(title), QString(), std::move(filter));
}

QCoro::Task<std::optional<QString>> chooseSaveFile(QWidget *owner, QString suggestedPath, QString filter) {
    co_return co_await chooseFile(owner, QFileDialog::AcceptSave, QString(), std::move(suggestedPath),
                                  std::move(filter));
}

}  // namespace kit
