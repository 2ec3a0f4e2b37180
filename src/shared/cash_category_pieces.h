#pragma once

#include <QColor>
#include <QIcon>

#include "core/records/finance.h"

class QLabel;

// How a cash category shows: its icon and colour (the cash book, the ticket, bank and staff dialogs).
namespace kit {

QIcon categoryIcon(const CashCategoryDefinition &definition, const QColor &colour);
QColor categoryColour(const CashCategoryDefinition &definition);
// The category's name in its colour on a pill of that colour at 9 %.
QLabel *categoryBadge(const CashCategoryDefinition &definition, const char *objectName = "categoryBadge");
// The icon in the category's colour in a square box of the colour at `fillAlpha`, bordered at `borderAlpha`.
QLabel *categoryIconBox(const CashCategoryDefinition &definition, int side, double fillAlpha, double borderAlpha);

}  // namespace kit
