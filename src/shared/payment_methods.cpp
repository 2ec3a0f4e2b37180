/*
 * Holds two fixed lists of payment names, built on first use and returned by reference; they
 * differ only in the capital K of the card entries, so a case-sensitive lookup across them misses
 * "Kredi kartı".
 */
#include "shared/payment_methods.h"

namespace kit {

const QStringList &paymentMethods() {
    static const QStringList methods{QStringLiteral("Nakit"), QStringLiteral("Kredi kartı"),
                                     QStringLiteral("Banka kartı"), QStringLiteral("Havale / EFT"),
                                     QStringLiteral("Diğer")};
    return methods;
}

const QStringList &paymentMethodChoices() {
    static const QStringList methods = {QStringLiteral("Nakit"), QStringLiteral("Kredi Kartı"),
                                        QStringLiteral("Banka Kartı"), QStringLiteral("Havale / EFT"),
                                        QStringLiteral("Diğer")};
    return methods;
}

}  // namespace kit
