/*
 * Keeps the cash book's entries and their categories inside the store. Operations that can refuse
 * return a Turkish text for the user, or nullopt once the change is made, and run their checks
 * before they change a record. An entry names its category by id and also carries a legacy
 * category value, which leads back to a default category when the id finds none. Changes to
 * existing records first make sure the record is still listed and end by announcing the touched
 * id. Entries that belong to a transfer or were booked by another record can be neither edited nor
 * deleted here.
 */
#include "core/store/app_store_cash.h"

#include <algorithm>

#include "core/records/business.h"
#include "core/records/edit_merge.h"
#include "core/records/finance.h"
#include "core/rules/cash_rules.h"
#include "core/rules/number_input.h"
#include "core/store/app_store.h"
#include "core/store/app_store_accounts.h"

namespace {

// The category about to be changed is still counted, so for an active one a result of 1 means it
// is the last of its type.
int activeOfType(const StoreFace &store, CashType type) {
    return static_cast<int>(std::count_if(store.cashCategories.begin(), store.cashCategories.end(),
                                          [type](const auto &c) { return c->type == type && c->isActive; }));
}

QString lastActiveText(CashType type) {
    return type == CashType::income ? QStringLiteral("En az bir gelir kategorisi aktif kalmalıdır.")
                                    : QStringLiteral("En az bir gider kategorisi aktif kalmalıdır.");
}

// Only the closing advice depends on `deleting`: the delete text also offers deleting the linked
// record on its own screen, the edit text only editing it there.
QString linkedRefusal(const QString &source, bool deleting) {
    return QStringLiteral("Bu hareket ") + source +
           (deleting ? QStringLiteral(" kaydına bağlıdır. Tutarlılığı korumak için ilgili kaydı kendi ekranından "
                                      "düzenleyin veya silin.")
                     : QStringLiteral(" kaydına bağlıdır. Tutarlılığı korumak için ilgili kaydı kendi ekranından "
                                      "düzenleyin."));
}

const QString kTransferEntryText = QStringLiteral("Hesap transferi Bankalar bölümünden yönetilmelidir.");

}  // namespace

std::vector<std::shared_ptr<CashCategoryDefinition>> cashCategoryDefinitionsForType(AppStore &store, CashType type,
                                                                                    bool includeInactive) {
    // This may add categories to the store, so it has to run before the loop walks the list; it is
    // also why a plain query needs AppStore and not the read-only StoreFace.
    ensureDefaultCashCategories(store);
    std::vector<std::shared_ptr<CashCategoryDefinition>> result;
    for (const auto &definition : store.cashCategories)
        if (definition->type == type && (includeInactive || definition->isActive)) result.push_back(definition);
    // Stable, so categories the comparison cannot tell apart keep their order in the store from
    // call to call.
    std::stable_sort(result.begin(), result.end(),
                     [](const auto &a, const auto &b) { return cashCategoryOrderedBefore(*a, *b); });
    return result;
}

std::shared_ptr<CashCategoryDefinition> cashCategoryDefinitionById(const StoreFace &store, const QString &id) {
    for (const auto &definition : store.cashCategories)
        if (definition->id == id) return definition;
    return nullptr;
}

std::shared_ptr<CashCategoryDefinition> cashCategoryDefinitionForEntry(AppStore &store, const CashEntry &entry) {
    // The legacy lookup at the end counts on the default categories being present, so they are put
    // back first.
    ensureDefaultCashCategories(store);
    // An empty id or one that matches no listed category falls through to the legacy value.
    if (auto definition = cashCategoryDefinitionById(store, entry.categoryId)) return definition;
    return cashCategoryDefinitionById(store, cashCategoryIdForLegacy(entry.category));
}

std::shared_ptr<CashCategoryDefinition> addCashCategoryDefinition(AppStore &store, const QString &name, CashType type) {
    // The result is kept for the notice at the end: after a repair more than one category is new,
    // and a notice naming only the added id would leave the others out.
    const bool repaired = ensureDefaultCashCategories(store);
    // Collected from this type alone, inactive categories included, so the new sort order is
    // worked out among the categories it will be listed with.
    std::vector<int> orders;
    for (const auto &definition : store.cashCategories)
        if (definition->type == type) orders.push_back(definition->sortOrder);
    auto definition = std::make_shared<CashCategoryDefinition>();
    definition->id = store.nextId("cash-category");
    definition->businessId = AppStore::kBusinessId;
    definition->name = name.trimmed();
    definition->type = type;
    // Entries filed under this category copy this value into their own legacy field, so a user
    // category needs one too.
    definition->legacyCategory = defaultCashCategory(type);
    definition->isActive = true;
    definition->isSystem = false;
    definition->sortOrder = nextCashCategorySortOrder(type, orders);
    store.cashCategories.push_back(definition);
    // The system categories put back are part of the change.
    store.notifyListeners(repaired ? StoreChange::of({Collection::cashCategories})
                                   : StoreChange::record(Collection::cashCategories, definition->id));
    return definition;
}

std::optional<QString> renameCashCategoryDefinition(AppStore &store, CashCategoryDefinition &definition,
                                                    const QString &name) {
    // The caller may hold a definition that has left the list since; writing to it would change an
    // object the store no longer keeps.
    if (!AppStore::isListed(store.cashCategories, definition)) return AppStore::kRecordNoLongerListed;
    definition.name = name.trimmed();
    store.notifyListeners(StoreChange::record(Collection::cashCategories, definition.id));
    return std::nullopt;
}

std::optional<QString> setCashCategoryActive(AppStore &store, CashCategoryDefinition &definition, bool isActive) {
    if (!AppStore::isListed(store.cashCategories, definition)) return AppStore::kRecordNoLongerListed;
    // Guards only the step from active to inactive. With two active income categories the count is
    // 2 and switching one off passes; for the remaining one 1 <= 1 refuses. Switching off a
    // category that is already inactive is let through.
    if (!isActive && definition.isActive && activeOfType(store, definition.type) <= 1)
        return lastActiveText(definition.type);
    definition.isActive = isActive;
    store.notifyListeners(StoreChange::record(Collection::cashCategories, definition.id));
    return std::nullopt;
}

std::optional<QString> deleteCashCategoryDefinition(AppStore &store, CashCategoryDefinition &definition) {
    if (!AppStore::isListed(store.cashCategories, definition)) return AppStore::kRecordNoLongerListed;
    if (definition.isSystem) return QStringLiteral("Sistem kategorileri silinemez. İsterseniz pasif yapabilirsiniz.");
    if (cashCategoryInUse(store, definition.id))
        return QStringLiteral("Bu kategori geçmiş hareketlerde kullanıldığı için silinemez. Pasif yapabilirsiniz.");
    // Deleting an inactive category cannot lower the active count, so it skips this check.
    if (definition.isActive && activeOfType(store, definition.type) <= 1) return lastActiveText(definition.type);
    const QString id = definition.id;  // the definition goes with the erase
    std::erase_if(store.cashCategories, [&id](const auto &c) { return c->id == id; });
    store.notifyListeners(StoreChange::record(Collection::cashCategories, id));
    return std::nullopt;
}

bool cashCategoryNameExists(const StoreFace &store, const QString &name, CashType type,
                            const std::optional<QString> &exceptId) {
    const QString key = cashCategoryNameKey(name);
    return std::any_of(store.cashCategories.begin(), store.cashCategories.end(), [&](const auto &c) {
        // `exceptId` leaves out the category being renamed, so keeping its own name is no clash.
        // The same name under the other type is allowed.
        return c->type == type && (!exceptId || c->id != *exceptId) && cashCategoryNameKey(c->name) == key;
    });
}

bool cashCategoryInUse(const StoreFace &store, const QString &categoryId) {
    return std::any_of(store.cashEntries.begin(), store.cashEntries.end(),
                       [&categoryId](const auto &e) { return e->categoryId == categoryId; });
}

std::optional<QString> addCashEntry(AppStore &store, const CashEntryForm &form) {
    // Both amount checks come before nextId and the append, so a refused form leaves no trace in
    // the store.
    if (!isPositiveNumber(form.amount)) return QStringLiteral("Sıfırdan büyük geçerli bir tutar girin.");
    if (auto refusal = amountRefusal(form.amount)) return refusal;
    auto entry = std::make_shared<CashEntry>();
    entry->id = store.nextId("cash");
    entry->businessId = AppStore::kBusinessId;
    entry->branchId = store.currentBranchId.trimmed();
    entry->description = form.description.trimmed();
    entry->amount = form.amount;
    entry->type = form.type;
    // The id and the legacy value are taken from one source so that they agree: a listed category
    // gives both, otherwise the form's legacy category gives both and the form's unmatched id is
    // dropped.
    if (const auto definition = cashCategoryDefinitionById(store, form.categoryId)) {
        entry->category = definition->legacyCategory;
        entry->categoryId = definition->id;
    } else {
        entry->category = form.category;
        entry->categoryId = cashCategoryIdForLegacy(form.category);
    }
    entry->paymentMethod = form.paymentMethod;
    entry->date = form.date;
    entry->financialAccountId = form.financialAccountId;
    entry->isInternalTransfer = false;
    // Copied out because the move on the next line leaves `entry` null.
    const QString id = entry->id;
    store.cashEntries.push_back(std::move(entry));
    store.saveChange(StoreChange::record(Collection::cashEntries, id));
    return std::nullopt;
}

std::optional<QString> updateCashEntry(AppStore &store, CashEntry &entry, const CashEntryForm &form,
                                       OpenedRecord<CashEntry> *edit) {
    if (!AppStore::isListed(store.cashEntries, entry)) return AppStore::kRecordNoLongerListed;
    if (!store.hasPermission(UserPermission::cashManage))
        return QStringLiteral("Kasa hareketlerini düzenleme yetkiniz bulunmuyor.");
    if (entry.isInternalTransfer) return kTransferEntryText;
    // Tested on the entry as it stands, before the form's description can replace the text that
    // the link is read from.
    if (const auto source = cashEntryLinkedSource(store, entry)) return linkedRefusal(*source, false);
    const QString description = form.description.trimmed();
    if (description.isEmpty()) return QStringLiteral("Açıklama girin.");
    if (!isPositiveNumber(form.amount)) return QStringLiteral("Sıfırdan büyük geçerli bir tutar girin.");
    if (auto refusal = amountRefusal(form.amount)) return refusal;
    const auto definition = cashCategoryDefinitionById(store, form.categoryId);
    // Unlike addCashEntry, an id that names no category is refused here instead of falling back.
    // Whether the category is active is not asked, so an entry can keep one that was switched off
    // later.
    if (!definition || definition->type != form.type)
        return QStringLiteral("Seçilen kategori işlem türüyle uyumlu değil.");
    if (auto refusal =
            validateFinancialAccountForPayment(store, form.type, form.financialAccountId, form.paymentMethod))
        return refusal;
    const QString method = form.paymentMethod.trimmed();
    // Handed to putEdit, which decides what it is run on. It must therefore write through
    // `written` alone and take its values from the form and the locals, not from `entry`.
    const auto write = [&](CashEntry &written) {
        written.description = description;
        written.amount = form.amount;
        written.type = form.type;
        written.category = definition->legacyCategory;
        written.categoryId = definition->id;
        // A blank payment method is stored as "Nakit", so the field does not end up empty.
        written.paymentMethod = method.isEmpty() ? QStringLiteral("Nakit") : method;
        written.financialAccountId = form.financialAccountId;
        written.date = form.date;
    };
    // A category belongs to its type, and an account to its payment method.
    static const editmerge::FieldGroups together = {{"type", "category", "categoryId"},
                                                    {"paymentMethod", "financialAccountId"}};
    // An edit refused here returns before the notice, so listeners hear only of edits that went
    // through.
    if (auto refusal = putEdit(entry, edit, write, together)) return refusal;
    store.notifyListeners(StoreChange::record(Collection::cashEntries, entry.id));
    return std::nullopt;
}

std::optional<QString> deleteCashEntry(AppStore &store, CashEntry &entry) {
    if (!AppStore::isListed(store.cashEntries, entry)) return AppStore::kRecordNoLongerListed;
    if (!store.hasPermission(UserPermission::cashManage))
        return QStringLiteral("Kasa hareketlerini silme yetkiniz bulunmuyor.");
    if (entry.isInternalTransfer) return kTransferEntryText;
    if (const auto source = cashEntryLinkedSource(store, entry)) return linkedRefusal(*source, true);
    // `entry` refers to an object the list holds, and the erase may free it; the predicate and the
    // notice both need the id, so they use this copy.
    const QString id = entry.id;
    std::erase_if(store.cashEntries, [&id](const auto &e) { return e->id == id; });
    store.notifyListeners(StoreChange::record(Collection::cashEntries, id));
    return std::nullopt;
}

std::optional<QString> cashEntryLinkedSource(const StoreFace &store, const CashEntry &entry) {
    // The link is worked out afresh on each call from the description and the current tickets,
    // appointments and suppliers, so a changed description can change the answer.
    return cashLinkedSource(entry.description, store.salesTickets, store.appointments, store.suppliers);
}

// The same two conditions that updateCashEntry and deleteCashEntry refuse on. The cashManage
// permission is not part of it, so a true result does not mean the user may edit.
bool cashEntryCanBeEditedDirectly(const StoreFace &store, const CashEntry &entry) {
    return !entry.isInternalTransfer && !cashEntryLinkedSource(store, entry);
}
