#pragma once

#include <QString>

class KeyboardSafeDialog;
class QDialog;
class QObject;
class QWidget;

// For dialogs shown without modality: keeps the windows under the dialog from taking input while it is
// shown, and closes the dialog answering nothing (reject) when the user clicks on one of them. What the
// dialog opened (its pages and their dialogs, file dialogs, pop-ups, completer lists) is inside it.
void dismissOnOutsideTap(QDialog *dialog);

// A dialog parented to the window for its placement still belongs to the page that opened it: it is
// rejected when that page goes away (the session ended, the shell was replaced).
void closeWithOwner(QDialog *dialog, QObject *owner);

// Ties an open dialog to the widgets it hangs from: when one of their windows hides, the dialog closes
// (rejected, after the dialogs it opened itself); when one of them is being destroyed before the dialog's
// waiter is done with it, the dialog is first taken off it, so the waiter finds it whole. `showDialogAndWait`
// applies it.
void closeWithItsParents(QDialog *dialog);
// Said once the waiter has resumed; true when the dialog was taken off its parent and is the waiter's to delete.
bool dialogWaitEnded(QDialog *dialog);

// Closes the dialogs and pop-ups opened over `window` (the windows whose parents lead to it), the
// innermost first: dialogs are rejected.
void closeChildWindows(QWidget *window);

// A page's panel shown centred in its window as a dialog at most `maxWidth` wide, which a tap outside
// dismisses and which closes with `owner`.
KeyboardSafeDialog *centredPanelDialog(QWidget *panel, int maxWidth, QWidget *owner, const QString &objectName);

// The menu or dialog open right now, if any: a page does not redraw the rows it was opened from.
QWidget *openMenuOrDialog();
