#pragma once

// Form pieces of the account dialogs: the user dialog and the staff editor's login.

#include <QString>

class QLabel;
class QLineEdit;
class QWidget;

namespace accountui {
// Characters hidden behind "•"; an eye button shows or hides them ("Şifreyi göster" / "Şifreyi gizle").
QLineEdit *passwordField(const char *objectName);
// Two fields side by side when wide, else one under the other.
QWidget *fieldPair(QWidget *first, QWidget *second, bool wide);
// A labelled field with a small help line under it; the line is handed out when asked for.
QWidget *helpedField(const QString &label, QWidget *field, const QString &help, QLabel **helpLine = nullptr);
}  // namespace accountui
