#pragma once

#include <QColor>
#include <QIcon>
#include <string_view>

// The icons the clinical kinds' table and the health history name by text (the core names no widget): "medicalBag",
// "vaccine", "homeWork", … An unknown name draws the theme's monitor icon.
QIcon clinicalKindIcon(std::string_view name, const QColor &colour);
