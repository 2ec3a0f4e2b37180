#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <optional>

class QWidget;

namespace kit {

// The platform's file dialogs, opened as every dialog is (`showDialogAndWait`): on the heap over the owner's
// window, closed with the owner, awaited without a nested event loop. The chosen path, none when closed.
// The caller checks its own objects (QPointer) after the wait: the owner may have gone meanwhile.
QCoro::Task<std::optional<QString>> chooseOpenFile(QWidget *owner, QString title = {}, QString filter = {});
QCoro::Task<std::optional<QString>> chooseSaveFile(QWidget *owner, QString suggestedPath, QString filter = {});

}  // namespace kit
