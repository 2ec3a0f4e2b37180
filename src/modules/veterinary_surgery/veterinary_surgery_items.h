#pragma once

// The drugs and materials used in a surgery: the row that shows one, the surgery editor's section, the detail
// page's list, the page that edits one item and the page on which the list is entered quickly.

#include <qcoro/qcorotask.h>

#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "core/records/veterinary_surgery.h"
#include "shared/clinical_page.h"

// Three decimals at most in the Turkish form, trailing zeros dropped (2 → "2", 0.125 → "0,125", 1500 → "1.500").
QString usedItemNumber(double value);
// A typed number read as every amount field reads it (readTypedNumber); none when refused.
std::optional<double> typedNumber(const QString &text);

// The section of the surgery editor: heading with "Ürün ekle", then the rows with their buttons.
QWidget *surgeryUsedItemsSection(bool canEdit, const std::vector<VeterinarySurgeryUsedItem> &items,
                                 std::function<void()> onAdd,
                                 std::function<void(const VeterinarySurgeryUsedItem &)> onEdit,
                                 std::function<void(const VeterinarySurgeryUsedItem &)> onDelete);
// The read-only list of the detail page, with each item's details.
QWidget *surgeryUsedItemsDetail(const std::vector<VeterinarySurgeryUsedItem> &items);

// Edits one item; the edited item, or none when left without saving.
QCoro::Task<std::optional<VeterinarySurgeryUsedItem>> openSurgeryUsedItemEditorPage(QWidget *context,
                                                                                    PatientContext patient,
                                                                                    QString operationName,
                                                                                    VeterinarySurgeryUsedItem item);
// Enters the list line by line; the whole new list, or none when left without applying it.
QCoro::Task<std::optional<std::vector<VeterinarySurgeryUsedItem>>> openSurgeryUsedItemsBatchEditorPage(
    QWidget *context, PatientContext patient, QString operationName, std::vector<VeterinarySurgeryUsedItem> items);
