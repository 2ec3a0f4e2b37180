// The state cut into the records the cloud shares: the collections the cloud user may read, every
// record with an id (without a cloud user context, every shared collection).

#include "core/persistence/record_json.h"
#include "core/store/app_store.h"

namespace {

const QString kSettingsKey = QStringLiteral("settings/settings");

// Calls visit(key, record) for every shared record, in the order of the shared collections.
template <class Visit>
void forEachSharedRecord(const AppStore &s, Visit &&visit) {
    auto collection = [&s, &visit](const char *name, const auto &list) {
        if (!s._cloudEntityAllowed(QLatin1String(name))) return;
        const QString prefix = QLatin1String(name) + QLatin1Char('/');
        for (const auto &record : list) {
            if (record->id.isEmpty()) continue;
            visit(prefix + record->id, *record);
        }
    };
    collection("customers", s.customers);
    collection("services", s.services);
    collection("staff", s.staff);
    collection("branches", s.branches);
    collection("appointments", s.appointments);
    collection("veterinaryExaminations", s.veterinaryExaminations);
    collection("veterinaryVaccinations", s.veterinaryVaccinations);
    collection("veterinaryLabResults", s.veterinaryLabResults);
    collection("veterinaryImagingRecords", s.veterinaryImagingRecords);
    collection("veterinaryPrescriptions", s.veterinaryPrescriptions);
    collection("veterinaryHospitalizations", s.veterinaryHospitalizations);
    collection("veterinarySurgeryRecords", s.veterinarySurgeryRecords);
    collection("veterinaryVitalRecords", s.veterinaryVitalRecords);
    collection("cashEntries", s.cashEntries);
    collection("cashCategories", s.cashCategories);
    collection("membershipPlans", s.membershipPlans);
    collection("loyaltyTransactions", s.loyaltyTransactions);
    collection("reminderLogs", s.reminderLogs);
    collection("stockItems", s.stockItems);
    collection("branchStockBalances", s.branchStockBalances);
    collection("stockMovements", s.stockMovements);
    collection("stockTransfers", s.stockTransfers);
    collection("salesTickets", s.salesTickets);
    collection("staffLedgerEntries", s.staffLedgerEntries);
    collection("suppliers", s.suppliers);
    collection("supplierLedgerEntries", s.supplierLedgerEntries);
}

// The shared settings, as the state document writes them.
std::string settingsRecordText(const AppStore &s) {
    JsonTextWriter w(512);
    w.beginObject();
    w.key("loyaltySpendPerPoint");
    w.real(s.loyaltySpendPerPoint);
    w.key("loyaltyRedeemThreshold");
    w.integer(s.loyaltyRedeemThreshold);
    w.key("loyaltyPointValue");
    w.real(s.loyaltyPointValue);
    w.key("reminderTemplate");
    w.string(s.reminderTemplate);
    w.key("customerProfileSector");
    w.asciiString(enumName(s.customerProfileSector));
    w.key("customerProfileSectorConfirmed");
    w.boolean(s.customerProfileSectorConfirmed);
    w.key("automaticBackupEnabled");
    w.boolean(s.automaticBackupEnabled);
    w.key("automaticBackupRetention");
    w.integer(s.automaticBackupRetention);
    w.endObject();
    return w.take();
}

}  // namespace

AppStore::CloudRecordMap AppStore::_localCloudRecords() const {
    CloudRecordMap records;
    if (_cloudEntityAllowed(QStringLiteral("settings"))) records.emplace_back(kSettingsKey, settingsRecordText(*this));
    forEachSharedRecord(*this, [&records](QString key, const auto &record) {
        records.emplace_back(std::move(key), recordjson::recordText(record));
    });
    return records;
}

QSet<QString> AppStore::_localCloudRecordKeys() const {
    QSet<QString> keys;
    if (_cloudEntityAllowed(QStringLiteral("settings"))) keys.insert(kSettingsKey);
    forEachSharedRecord(*this, [&keys](QString key, const auto &) { keys.insert(std::move(key)); });
    return keys;
}
