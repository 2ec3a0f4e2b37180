/*
 * Gives a cash category its look: an icon and a colour chosen from its id and type, and two labels
 * built from them, a badge with the name and a square box with the icon. Both labels take their
 * colour from categoryColour, so a category is tinted alike in either. An id not listed falls back
 * on its type, so it still gets an icon and a colour.
 */
#include "shared/cash_category_pieces.h"

#include <QLabel>

#include "kit/line_icons.h"
#include "kit/page_kit.h"
#include "kit/theme.h"
#include "kit/theme_icons.h"

namespace kit {

QIcon categoryIcon(const CashCategoryDefinition &definition, const QColor &colour) {
    // The id is compared exactly, case included, and before the type, which counts only when no id
    // matched.
    const QString &id = definition.id;
    if (id == QLatin1String("income_service")) return appIcon(AppIcon::scissors, colour);
    if (id == QLatin1String("income_product")) return lineIcon(LineIcon::shoppingBag, colour);
    if (id == QLatin1String("income_other")) return lineIcon(LineIcon::addCard, colour);
    if (id == QLatin1String("expense_supplier_purchase")) return appIcon(AppIcon::truck, colour);
    if (id == QLatin1String("expense_rent")) return lineIcon(LineIcon::homeWork, colour);
    if (id == QLatin1String("expense_utilities")) return lineIcon(LineIcon::bolt, colour);
    if (id == QLatin1String("expense_cleaning")) return lineIcon(LineIcon::cleaning, colour);
    if (id == QLatin1String("expense_meals")) return lineIcon(LineIcon::restaurant, colour);
    if (id == QLatin1String("expense_staff")) return lineIcon(LineIcon::group, colour);
    if (id == QLatin1String("expense_marketing")) return lineIcon(LineIcon::campaign, colour);
    if (id == QLatin1String("expense_maintenance")) return lineIcon(LineIcon::handyman, colour);
    if (id == QLatin1String("expense_tax")) return lineIcon(LineIcon::accountBalance, colour);
    return definition.type == CashType::income ? lineIcon(LineIcon::arrowIn, colour)
                                               : lineIcon(LineIcon::receipt, colour);
}

QColor categoryColour(const CashCategoryDefinition &definition) {
    const QString &id = definition.id;
    // Here the type comes first, unlike in categoryIcon: a definition with the id "expense_rent"
    // but the type income would get the rent icon in the plain income colour. Ids without a colour
    // of their own, such as "income_service" or "expense_meals", share the general one of their
    // type.
    if (definition.type == CashType::income) {
        if (id == QLatin1String("income_product")) return theme::cashProductIncome;
        if (id == QLatin1String("income_other")) return theme::cashOtherIncome;
        return theme::cashIncome;
    }
    if (id == QLatin1String("expense_supplier_purchase")) return theme::cashSupplierExpense;
    if (id == QLatin1String("expense_staff")) return theme::cashStaffExpense;
    if (id == QLatin1String("expense_tax")) return theme::cashTaxExpense;
    if (id == QLatin1String("expense_rent")) return theme::cashRentExpense;
    return theme::cashExpense;
}

QLabel *categoryBadge(const CashCategoryDefinition &definition, const char *objectName) {
    const QColor colour = categoryColour(definition);
    auto *label = textLabel(definition.name, 11, QFont::Bold, colour, objectName);
    // Fixed both ways, so a layout cannot stretch the tinted pill beyond its text and padding.
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The rule selects by object name, so objectName must be usable as a style sheet id.
    label->setStyleSheet(QStringLiteral("QLabel#%1 { background: %2; border-radius: 9px; padding: 2px 8px; }")
                             .arg(QLatin1String(objectName), theme::rgba(colour, 0.09)));
    return label;
}

QLabel *categoryIconBox(const CashCategoryDefinition &definition, int side, double fillAlpha, double borderAlpha) {
    const QColor colour = categoryColour(definition);
    auto *box = iconLabel(categoryIcon(definition, colour), 20);
    // Has to match the id in the style rule below, or the box loses its fill and border.
    box->setObjectName(QStringLiteral("categoryIconBox"));
    box->setFixedSize(side, side);
    box->setAlignment(Qt::AlignCenter);
    box->setStyleSheet(QStringLiteral("QLabel#categoryIconBox { background: %1; border: 1px solid %2;"
                                      " border-radius: 8px; }")
                           .arg(theme::rgba(colour, fillAlpha), theme::rgba(colour, borderAlpha)));
    return box;
}

}  // namespace kit
