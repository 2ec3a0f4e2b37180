#pragma once

// The tax drop-downs of the service and stock forms.

#include "core/records/tax.h"

class QComboBox;

namespace kit {

// A drop-down of the rates of taxRateChoices(current), "%" and the rate, the rate as item data.
void fillRateCombo(QComboBox *combo, double current);
// The treatments ("Belirtilmemiş / eski kayıt" only when `legacy`), the treatment as item data.
QComboBox *treatmentCombo(TaxTreatment current, bool legacy, const char *objectName);
QComboBox *priceModeCombo(TaxPriceMode current, const char *objectName);

}  // namespace kit
