#pragma once

#include <qcoro/qcorotask.h>

#include <QIcon>
#include <QString>
#include <functional>

struct KeyboardStableAlertOptions;
class QDialog;
class QWidget;

namespace kit {

// Shows an alert dialog of the window (a click outside dismisses it, it closes with its owner); `wire`
// connects its buttons before it shows. Completes with its result once it has closed and settled.
QCoro::Task<int> showAlertDialog(QWidget *owner, KeyboardStableAlertOptions options, QString objectName,
                                 std::function<void(QDialog *)> wire);
// Asks a yes/no question in an alert dialog; false when it is dismissed. The filled yes button carries
// `yesIcon` when one is given.
QCoro::Task<bool> confirm(QWidget *owner, QString objectName, QString title, QString text, QString yesText,
                          QString noText = QStringLiteral("Vazgeç"), QIcon yesIcon = {});
// Shows a message with one "Tamam" button and waits for it to close.
QCoro::Task<> tell(QWidget *owner, QString objectName, QString title, QString text);

}  // namespace kit
