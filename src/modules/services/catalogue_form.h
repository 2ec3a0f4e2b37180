#pragma once

// Form pieces the service and stock dialogs share.

#include <QString>
#include <functional>

#include "core/rules/tax.h"
#include "shared/theme.h"

class QComboBox;
class QDialog;
class QIcon;
class QPushButton;
class QLabel;
class QLineEdit;
class QWidget;

namespace catalogueui {

QPushButton *button(const QString &text, ButtonKind kind, const char *objectName);
QPushButton *button(const QString &text, ButtonKind kind, const char *objectName, const QIcon &icon);
// Opens a scrolling form dialog as wide as its content (and the title and actions tall), within the window.
void fitFormDialog(QDialog *dialog, QWidget *content);
// A small grey label above the field.
QWidget *labelled(const QString &label, QWidget *field, const QString &note = {});
QLineEdit *lineField(const char *objectName, const QString &hint = {}, const QString &suffix = {});
// The refusal line under a form: bold, in the error colour, hidden while empty.
QLabel *errorLine(const char *objectName);
void showError(QLabel *line, const QString &text);
// A drop-down of the rates of taxRateChoices(current), "%" and the rate, the rate as item data.
void fillRateCombo(QComboBox *combo, double current);
// The treatments ("Belirtilmemiş / eski kayıt" only when `legacy`), the treatment as item data.
QComboBox *treatmentCombo(TaxTreatment current, bool legacy, const char *objectName);
QComboBox *priceModeCombo(TaxPriceMode current, const char *objectName);

}  // namespace catalogueui
