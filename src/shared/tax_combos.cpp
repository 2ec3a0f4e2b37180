#include "shared/tax_combos.h"

#include <QComboBox>

#include "core/rules/catalogue_texts.h"

namespace kit {

void fillRateCombo(QComboBox *combo, double current) {
    const QSignalBlocker quiet(combo);
    combo->clear();
    for (double rate : taxRateChoices(current)) combo->addItem(QStringLiteral("%") + plainRateText(rate), rate);
    combo->setCurrentIndex(combo->findData(current));
}

QComboBox *treatmentCombo(TaxTreatment current, bool legacy, const char *objectName) {
    auto *combo = new QComboBox;
    combo->setObjectName(QLatin1String(objectName));
    if (legacy) combo->addItem(QStringLiteral("Belirtilmemiş / eski kayıt"), int(TaxTreatment::unspecified));
    combo->addItem(QStringLiteral("KDV uygulanır"), int(TaxTreatment::taxable));
    combo->addItem(QStringLiteral("KDV %0"), int(TaxTreatment::zeroRated));
    combo->addItem(QStringLiteral("KDV istisna / muaf"), int(TaxTreatment::exempt));
    combo->setCurrentIndex(std::max(0, combo->findData(int(current))));
    return combo;
}

QComboBox *priceModeCombo(TaxPriceMode current, const char *objectName) {
    auto *combo = new QComboBox;
    combo->setObjectName(QLatin1String(objectName));
    combo->addItem(QStringLiteral("KDV dahil"), int(TaxPriceMode::inclusive));
    combo->addItem(QStringLiteral("KDV hariç"), int(TaxPriceMode::exclusive));
    combo->setCurrentIndex(current == TaxPriceMode::exclusive ? 1 : 0);
    return combo;
}

}  // namespace kit
