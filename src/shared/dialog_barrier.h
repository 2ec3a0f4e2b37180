#pragma once

class QDialog;

// For dialogs shown without modality: keeps the rest of the application from taking input while the
// dialog is shown, and closes the dialog answering nothing (reject) when the user clicks outside it.
void dismissOnOutsideTap(QDialog *dialog);
