/*
 * Asks the user for one file path and hands it to the awaiting coroutine. Both entry points share
 * one helper, which opens the dialog over the owner's window, ties it to the owner, waits, then
 * reads the choice. A proxy between the file system model and the dialog's view rewrites three
 * columns in Turkish. A dialog that is rejected, or destroyed during the wait, yields an empty
 * optional.
 */
#include "kit/file_dialogs.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QPointer>

#include "kit/dialog_barrier.h"
#include "kit/theme.h"

namespace kit {

namespace {

// The file list's size, kind and date as the program writes them. Qt's own list takes sizes and dates from the
// system's locale, English where the system's is (under "C": "bytes", "Dec"), and its Turkish texts lack the
// kinds ("Folder").
class TurkishFileColumns : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role) const override {
        const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
        // Columns 1 to 3 of QFileSystemModel are size, kind and date; names, icons and other roles
        // pass through.
        if (role != Qt::DisplayRole || !files || index.column() < 1 || index.column() > 3)
            return QIdentityProxyModel::data(index, role);
        // The file model understands its own indexes, not the proxy's.
        const QModelIndex source = mapToSource(index);
        const QLocale locale(QLocale::Turkish, QLocale::Turkey);
        switch (index.column()) {
            case 1:
                return files->isDir(source)
                           ? QString()
                           : locale.formattedDataSize(files->size(source), 1, QLocale::DataSizeTraditionalFormat);
            case 2: {
                if (files->isDir(source))
                    return files->fileInfo(source).isRoot() ? QStringLiteral("Sürücü") : QStringLiteral("Klasör");
                // The suffix is what follows the last dot: "a.tar.gz" gives "GZ dosyası".
                const QString suffix = files->fileInfo(source).suffix();
                return suffix.isEmpty() ? QStringLiteral("Dosya") : QStringLiteral("%1 dosyası").arg(suffix.toUpper());
            }
            default:
                return locale.toString(files->lastModified(source), QLocale::ShortFormat);
        }
    }
};

QCoro::Task<std::optional<QString>> chooseFile(QWidget *owner, QFileDialog::AcceptMode mode, QString title,
                                               QString path, QString filter) {
    // The dialog can be destroyed with its parent window during the wait, so it is tested again
    // afterwards.
    QPointer<QFileDialog> dialog = new QFileDialog(owner ? owner->window() : nullptr, title, path, filter);
    dialog->setObjectName(QStringLiteral("fileDialog"));
    dialog->setAcceptMode(mode);
    dialog->setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // Parented to the dialog, the proxy is deleted with it.
    dialog->setProxyModel(new TurkishFileColumns(dialog));
    if (owner) closeWithOwner(dialog, owner);
    const int result = co_await showDialogAndWait(dialog.data());
    std::optional<QString> chosen;
    if (dialog && result == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
        chosen = dialog->selectedFiles().constFirst();
    // Without an owner the dialog has no parent to delete it, so it is released here.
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
