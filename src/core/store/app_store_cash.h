#pragma once

// Cash book entries and the categories that classify them.

#include <memory>
#include <optional>
#include <vector>

#include "core/persistence/finance_repairs.h"
#include "core/records/finance.h"
#include "core/records/record_edit.h"
#include "core/store/store_face.h"

// ---- Categories
// The categories of one type, active only unless asked, by sort order and then name.
std::vector<std::shared_ptr<CashCategoryDefinition>> cashCategoryDefinitionsForType(AppStore &store, CashType type,
                                                                                    bool includeInactive = false);
std::shared_ptr<CashCategoryDefinition> cashCategoryDefinitionById(const StoreFace &store, const QString &id);
// The entry's category, else the default category of its legacy category; never null.
std::shared_ptr<CashCategoryDefinition> cashCategoryDefinitionForEntry(AppStore &store, const CashEntry &entry);
// A user category of the type with the trimmed name; the caller has checked the name.
std::shared_ptr<CashCategoryDefinition> addCashCategoryDefinition(AppStore &store, const QString &name, CashType type);
std::optional<QString> renameCashCategoryDefinition(AppStore &store, CashCategoryDefinition &definition,
                                                    const QString &name);
// Refused when it would leave the type without an active category.
std::optional<QString> setCashCategoryActive(AppStore &store, CashCategoryDefinition &definition, bool isActive);
// Refused for a system category, one an entry names, and the last active one of its type.
std::optional<QString> deleteCashCategoryDefinition(AppStore &store, CashCategoryDefinition &definition);
// Whether another category of the type (inactive ones too) has the name, trimmed and case ignored.
bool cashCategoryNameExists(const StoreFace &store, const QString &name, CashType type,
                            const std::optional<QString> &exceptId = std::nullopt);
// Whether an entry carries exactly this category id.
bool cashCategoryInUse(const StoreFace &store, const QString &categoryId);

// ---- Entries
struct CashEntryForm {
    CashType type = CashType::income;
    double amount = 0.0;
    QString description{};
    LocalDateTime date{};
    QString categoryId{};
    CashCategory category = CashCategory::otherIncome;  // stands in when the id names no category
    QString paymentMethod{};
    std::optional<QString> financialAccountId{};
};

// Appends a manual entry in the current branch and saves it. Checks only that the amount is a number above 0; does
// not notify: the editor validates first and notifies afterwards.
std::optional<QString> addCashEntry(AppStore &store, const CashEntryForm &form);
// Changes a manual entry (not a transfer's, none that another record booked) in place; needs cashManage.
// The form's legacy category is not used: the chosen category gives it.
// With `edit` (the entry as its editor opened it), only what the form changed is put on (putEdit).
std::optional<QString> updateCashEntry(AppStore &store, CashEntry &entry, const CashEntryForm &form,
                                       OpenedRecord<CashEntry> *edit = nullptr);
std::optional<QString> deleteCashEntry(AppStore &store, CashEntry &entry);
// "Adisyon", "Direkt Satış", "Randevu", "Stok satışı" or "Toptancı" from the description; none for a manual entry.
std::optional<QString> cashEntryLinkedSource(const StoreFace &store, const CashEntry &entry);
bool cashEntryCanBeEditedDirectly(const StoreFace &store, const CashEntry &entry);
