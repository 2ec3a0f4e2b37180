// The state document: the whole persisted state as one JSON object, written by AppStore::_stateJson
// and read back by AppStore::_loadStateJson.

#include <climits>

#include "core/persistence/finance_repairs.h"
#include "core/persistence/migrations.h"
#include "core/persistence/people_repairs.h"
#include "core/persistence/record_json.h"
#include "core/persistence/stock_repairs.h"
#include "core/persistence/veterinary_repairs.h"
#include "core/platform/platform.h"
#include "core/store/app_error.h"
#include "core/store/app_store.h"
#include "core/store/app_store_branches.h"
#include "core/store/app_store_users.h"

using recordjson::ObjectFields;
using recordjson::ReadContext;

namespace {

template <class T>
void writeCollection(JsonTextWriter &w, const char *key, const RecordList<T> &list) {
    w.key(key);
    w.beginArray();
    for (const auto &record : list) recordjson::writeRecord(w, *record);
    w.endArray();
}

template <class T, class Filter = std::nullptr_t>
void readCollection(ObjectFields &document, const char *key, RecordList<T> &list, ReadContext &ctx,
                    const Filter &filter = nullptr) {
    const JsonValue value = document.get(key);
    if (!value.isArray()) return;
    const auto array = value.array();
    list.reserve(list.size() + array.size());
    for (auto element : array) {
        // A filtered-out element is dropped before it is read, so it draws no id.
        if constexpr (!std::is_same_v<Filter, std::nullptr_t>)
            if (!filter(JsonValue(element))) continue;
        auto record = std::make_shared<T>();
        recordjson::readRecord(*record, JsonValue(element), ctx);
        if (!recordjson::keptAfterRead(record)) continue;
        list.push_back(std::move(record));
    }
}

QString makeFallbackId(const char *prefix, std::int64_t sequence) {
    return AppStore::formatRecordId(prefix, platform::nowMicros(), sequence, platform::secureRandomBelow(0xFFFFFF));
}

}  // namespace

std::string AppStore::_stateJson(std::string buffer) const {
    JsonTextWriter w(std::move(buffer), lastStateSize_ + lastStateSize_ / 8);
    w.beginObject();
    w.key("schemaVersion");
    w.integer(kSchemaVersion);
    w.key("sequence");
    w.integer(_sequence);

    w.key("settings");
    w.beginObject();
    w.key("loyaltySpendPerPoint");
    w.real(loyaltySpendPerPoint);
    w.key("loyaltyRedeemThreshold");
    w.integer(loyaltyRedeemThreshold);
    w.key("loyaltyPointValue");
    w.real(loyaltyPointValue);
    w.key("reminderTemplate");
    w.string(reminderTemplate);
    w.key("customerProfileSector");
    w.asciiString(enumName(customerProfileSector));
    w.key("customerProfileSectorConfirmed");
    w.boolean(customerProfileSectorConfirmed);
    w.key("currentBranchId");
    w.string(currentBranchId);
    w.key("automaticBackupEnabled");
    w.boolean(automaticBackupEnabled);
    w.key("automaticBackupRetention");
    w.integer(automaticBackupRetention);
    w.key("lastAutomaticBackupAt");
    recordjson::writeValue(w, lastAutomaticBackupAt);
    w.key("lastBackupPath");
    w.string(lastBackupPath);
    w.key("seenAnnouncementIds");
    recordjson::writeValue(w, seenAnnouncementIds);
    w.endObject();

    writeCollection(w, "branches", branches);
    writeCollection(w, "customers", customers);
    writeCollection(w, "services", services);
    writeCollection(w, "staff", staff);
    writeCollection(w, "appointments", appointments);
    writeCollection(w, "veterinaryExaminations", veterinaryExaminations);
    writeCollection(w, "veterinaryVaccinations", veterinaryVaccinations);
    writeCollection(w, "veterinaryImagingRecords", veterinaryImagingRecords);
    writeCollection(w, "veterinaryLabResults", veterinaryLabResults);
    writeCollection(w, "veterinaryPrescriptions", veterinaryPrescriptions);
    writeCollection(w, "veterinaryHospitalizations", veterinaryHospitalizations);
    writeCollection(w, "veterinarySurgeryRecords", veterinarySurgeryRecords);
    writeCollection(w, "veterinaryVitalRecords", veterinaryVitalRecords);
    writeCollection(w, "cashCategories", cashCategories);
    writeCollection(w, "cashEntries", cashEntries);
    writeCollection(w, "financialAccounts", financialAccounts);
    writeCollection(w, "financialTransfers", financialTransfers);
    writeCollection(w, "users", users);
    writeCollection(w, "membershipPlans", membershipPlans);
    writeCollection(w, "loyaltyTransactions", loyaltyTransactions);
    writeCollection(w, "reminderLogs", reminderLogs);
    writeCollection(w, "stockItems", stockItems);
    writeCollection(w, "branchStockBalances", branchStockBalances);
    writeCollection(w, "stockMovements", stockMovements);
    writeCollection(w, "stockTransfers", stockTransfers);
    writeCollection(w, "salesTickets", salesTickets);
    writeCollection(w, "staffLedgerEntries", staffLedgerEntries);
    writeCollection(w, "suppliers", suppliers);
    writeCollection(w, "supplierLedgerEntries", supplierLedgerEntries);
    w.endObject();
    lastStateSize_ = w.text().size();
    return w.take();
}

void AppStore::readSettings(const JsonValue &settingsValue) {
    using namespace jsonread;
    ReadContext scratch(_sequence, makeFallbackId, LocalDateTime::now());
    ObjectFields settings(settingsValue, scratch);
    loyaltySpendPerPoint = doubleValue(settings.get("loyaltySpendPerPoint"), 10.0);
    loyaltyRedeemThreshold = static_cast<int>(
        std::clamp<std::int64_t>(intValue(settings.get("loyaltyRedeemThreshold"), 100), INT_MIN, INT_MAX));
    loyaltyPointValue = doubleValue(settings.get("loyaltyPointValue"), 1.0);
    if (const JsonValue v = settings.get("reminderTemplate"); v.isString()) reminderTemplate = v.toQString();
    // The sector is read but always ends as veterinary.
    customerProfileSector = enumValue(settings.get("customerProfileSector"), CustomerProfileSector::veterinary);
    customerProfileSectorConfirmed = boolValue(settings.get("customerProfileSectorConfirmed"), true);
    currentBranchId = stringValue(settings.get("currentBranchId"), QStringLiteral("branch-main"));
    automaticBackupEnabled = boolValue(settings.get("automaticBackupEnabled"), true);
    automaticBackupRetention =
        static_cast<int>(std::clamp<std::int64_t>(intValue(settings.get("automaticBackupRetention"), 15), 3, 30));
    lastAutomaticBackupAt = dateValue(settings.get("lastAutomaticBackupAt"));
    lastBackupPath = stringValue(settings.get("lastBackupPath"), QString());
    seenAnnouncementIds.clear();
    if (const JsonValue v = settings.get("seenAnnouncementIds"); v.isArray()) {
        for (auto element : v.array()) {
            const QString id = textForm(JsonValue(element));
            if (!seenAnnouncementIds.contains(id)) seenAnnouncementIds.append(id);
        }
    }
}

void AppStore::_loadStateJson(const std::string &text) {
    using namespace jsonread;
    if (!stateParser_) stateParser_ = std::make_shared<simdjson::dom::parser>();
    auto &parser = *static_cast<simdjson::dom::parser *>(stateParser_.get());
    simdjson::dom::element root;
    if (auto error = parser.parse(text).get(root))
        throw StateReadError(std::string("Durum belgesi JSON değil: ") + simdjson::error_message(error));
    if (!root.is_object()) throw StateReadError("Durum belgesi bir JSON nesnesi değil.");

    ReadContext ctx(_sequence, makeFallbackId, LocalDateTime::now());
    ObjectFields document(JsonValue(root), ctx);
    const std::int64_t schemaVersion = intValue(document.get("schemaVersion"), 1);

    _clearState();
    _sequence = intValue(document.get("sequence"), 100);
    readSettings(document.get("settings"));

    readCollection(document, "branches", branches, ctx);
    _ensureBranchFoundation(*this);
    readCollection(document, "customers", customers, ctx);
    readCollection(document, "services", services, ctx);
    readCollection(document, "staff", staff, ctx);
    readCollection(document, "appointments", appointments, ctx);
    {
        // Clinical records survive only with their pet: its owner in the same branch must hold it.
        const ClinicalRecordOwners owners(*this);
        auto hasOwner = [&owners](const JsonValue &element) { return owners.hasOwner(element); };
        readCollection(document, "veterinaryExaminations", veterinaryExaminations, ctx, hasOwner);
        readCollection(document, "veterinaryVaccinations", veterinaryVaccinations, ctx, hasOwner);
        readCollection(document, "veterinaryImagingRecords", veterinaryImagingRecords, ctx, hasOwner);
        readCollection(document, "veterinaryLabResults", veterinaryLabResults, ctx, hasOwner);
        readCollection(document, "veterinaryPrescriptions", veterinaryPrescriptions, ctx, hasOwner);
        readCollection(document, "veterinaryHospitalizations", veterinaryHospitalizations, ctx, hasOwner);
        readCollection(document, "veterinarySurgeryRecords", veterinarySurgeryRecords, ctx, hasOwner);
        readCollection(
            document, "veterinaryVitalRecords", veterinaryVitalRecords, ctx,
            [&owners](const JsonValue &element) { return owners.hasOwner(element) && !isDerivedVitalRecord(element); });
    }
    readCollection(document, "cashCategories", cashCategories, ctx);
    _ensureDefaultCashCategories();
    readCollection(document, "cashEntries", cashEntries, ctx);
    readCollection(document, "financialAccounts", financialAccounts, ctx);
    readCollection(document, "financialTransfers", financialTransfers, ctx);
    readUsers(document.get("users"), users, ctx,
              [](AppUser &user, const std::optional<QString> &password) { _rebuildLegacyUser(user, password); });
    applyLegacyUserGates(users, schemaVersion);
    readCollection(document, "membershipPlans", membershipPlans, ctx);
    readCollection(document, "loyaltyTransactions", loyaltyTransactions, ctx);
    readCollection(document, "reminderLogs", reminderLogs, ctx);
    readCollection(document, "stockItems", stockItems, ctx);
    readCollection(document, "branchStockBalances", branchStockBalances, ctx);
    addLegacyDefaultBranchStockBalances(*this, schemaVersion);
    readCollection(document, "stockMovements", stockMovements, ctx);
    readCollection(document, "stockTransfers", stockTransfers, ctx);
    readCollection(document, "salesTickets", salesTickets, ctx);
    repairSurgeryTicketCreatedDates(*this);
    addLegacyTicketPayments(*this);
    repairMixedPartialTicketVisits(*this, schemaVersion);  // below 14
    splitLegacyTicketIncome(*this);
    readCollection(document, "staffLedgerEntries", staffLedgerEntries, ctx);
    readCollection(document, "suppliers", suppliers, ctx);
    linkStockItemsToSuppliersByName(*this);
    readCollection(document, "supplierLedgerEntries", supplierLedgerEntries, ctx);
    recategoriseLegacyExpenses(*this);
    migrateCashCategoryIds(*this, schemaVersion);    // below 16
    addLegacyUserPermissions(*this, schemaVersion);  // below 5, 15, 12
    _normalizeAllUserPermissions();
    _ensureBranchFoundation(*this);                 // again, now with the staff read
    bindCustomersToBranches(*this, schemaVersion);  // below 23, with the branches settled
    _ensureDefaultBranchStockBalances();

    // Lists with an order; stable, so equal keys keep the stored order.
    sortAppointmentsByStart(appointments);
    auto newestFirst = [](auto key) { return [key](const auto &a, const auto &b) { return key(*b) < key(*a); }; };
    std::stable_sort(salesTickets.begin(), salesTickets.end(),
                     newestFirst([](const SalesTicket &t) { return t.createdAt; }));
    std::stable_sort(staffLedgerEntries.begin(), staffLedgerEntries.end(),
                     newestFirst([](const StaffLedgerEntry &e) { return e.createdAt; }));
    std::stable_sort(supplierLedgerEntries.begin(), supplierLedgerEntries.end(),
                     newestFirst([](const SupplierLedgerEntry &e) { return e.date; }));

    signedIn = false;
    currentUserId.clear();
    _ensureDefaultOwner(*this);
    _enforceVeterinaryState();
}
