#pragma once

class QDialog;
class QObject;
class QWidget;

// For dialogs shown without modality: keeps the rest of the application from taking input while the
// dialog is shown, and closes the dialog answering nothing (reject) when the user clicks outside it.
void dismissOnOutsideTap(QDialog *dialog);

// A dialog parented to the window for its placement still belongs to the page that opened it: it is
// rejected when that page goes away (the session ended, the shell was replaced).
void closeWithOwner(QDialog *dialog, QObject *owner);

// The menu or dialog open right now, if any: a page does not redraw the rows it was opened from.
QWidget *openMenuOrDialog();
