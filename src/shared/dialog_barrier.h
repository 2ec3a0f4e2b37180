#pragma once

#include <QString>

class KeyboardSafeDialog;
class QDialog;
class QObject;
class QWidget;

// For dialogs shown without modality: keeps the rest of the application from taking input while the
// dialog is shown, and closes the dialog answering nothing (reject) when the user clicks outside it.
void dismissOnOutsideTap(QDialog *dialog);

// A dialog parented to the window for its placement still belongs to the page that opened it: it is
// rejected when that page goes away (the session ended, the shell was replaced).
void closeWithOwner(QDialog *dialog, QObject *owner);

// A page's panel shown centred in its window as a dialog at most `maxWidth` wide, which a tap outside
// dismisses and which closes with `owner`.
KeyboardSafeDialog *centredPanelDialog(QWidget *panel, int maxWidth, QWidget *owner, const QString &objectName);

// The menu or dialog open right now, if any: a page does not redraw the rows it was opened from.
QWidget *openMenuOrDialog();
