#pragma once

#include <QStringList>

namespace kit {
// "Nakit", "Kredi kartı", "Banka kartı", "Havale / EFT", "Diğer" (the cash, ticket and bank forms).
const QStringList &paymentMethods();
// "Nakit", "Kredi Kartı", "Banka Kartı", "Havale / EFT", "Diğer": the methods the stock and supplier forms offer.
const QStringList &paymentMethodChoices();
}  // namespace kit
