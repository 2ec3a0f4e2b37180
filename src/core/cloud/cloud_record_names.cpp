#include "core/cloud/cloud_record_names.h"

#include <array>
#include <string_view>
#include <utility>

#include "core/persistence/clinical_kinds.h"
#include "core/persistence/json_value.h"
#include "core/persistence/store_state.h"
#include "core/records/customer.h"
#include "core/records/stock.h"

namespace {

// The other collections; the clinical kinds are named by their table.
using Kind = std::pair<std::string_view, const char *>;
constexpr std::array kKinds = {
    Kind{"branches", "Şube"},
    Kind{"customers", "Müşteri"},
    Kind{"services", "Hizmet"},
    Kind{"staff", "Personel"},
    Kind{"appointments", "Randevu"},
    Kind{"cashCategories", "Kasa kategorisi"},
    Kind{"cashEntries", "Kasa hareketi"},
    Kind{"membershipPlans", "Üyelik planı"},
    Kind{"loyaltyTransactions", "Puan hareketi"},
    Kind{"reminderLogs", "Hatırlatma kaydı"},
    Kind{"stockItems", "Stok kartı"},
    Kind{"branchStockBalances", "Şube stok bakiyesi"},
    Kind{"stockMovements", "Stok hareketi"},
    Kind{"stockTransfers", "Stok transferi"},
    Kind{"salesTickets", "Adisyon"},
    Kind{"staffLedgerEntries", "Personel hesap hareketi"},
    Kind{"suppliers", "Tedarikçi"},
    Kind{"supplierLedgerEntries", "Tedarikçi hareketi"},
};

// The text of a field of the payload; empty when it holds none.
QString textField(simdjson::dom::element root, const char *field) {
    simdjson::dom::element value;
    if (root.get_object().value_unsafe().at_key(field).get(value)) return {};
    const JsonValue text(value);
    return text.isString() ? text.toQString() : QString();
}

// The first of the record's own words for itself that it fills in.
QString titleOf(simdjson::dom::element root) {
    for (const char *field : {"name", "title", "description", "testName"}) {
        const QString text = textField(root, field);
        if (!text.trimmed().isEmpty()) return text.simplified();
    }
    return {};
}

// The names of what the record belongs to, as the state holds them: its stock item, else its pet with the pet's
// owner, else its customer.
QString ownerTitleOf(simdjson::dom::element root, const StoreState &state) {
    if (const QString itemId = textField(root, "stockItemId"); !itemId.isEmpty())
        for (const auto &item : state.stockItems)
            if (item->id == itemId && !item->name.trimmed().isEmpty()) return item->name.simplified();
    const QString customerId = textField(root, "customerId");
    if (customerId.isEmpty()) return {};
    for (const auto &customer : state.customers) {
        if (customer->id != customerId) continue;
        const QString owner = customer->name.simplified();
        const QString petId = textField(root, "petProfileId");
        for (const auto &pet : customer->linkedProfiles)
            if (!petId.isEmpty() && pet.id == petId && !pet.name.trimmed().isEmpty())
                return owner.isEmpty() ? pet.name.simplified()
                                       : QStringLiteral("%1 (%2)").arg(pet.name.simplified(), owner);
        return owner;
    }
    return {};
}

QString recordName(const QString &key, const std::string &payload, const StoreState *state) {
    const qsizetype slash = key.indexOf(QLatin1Char('/'));
    const QString collection = key.left(slash);
    if (collection == QLatin1String("settings")) return QStringLiteral("Ortak ayarlar");
    QString kind = QStringLiteral("Kayıt");
    for (const auto &[name, label] : kKinds)
        if (collection == QLatin1String(name.data(), qsizetype(name.size()))) kind = QString::fromUtf8(label);
    if (const CollectionInfo *info = collectionByKey(collection); info && isClinicalCollection(info->collection))
        kind = clinicalKind(info->collection).recordNameText();
    QString title;
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (!parser.parse(payload).get(root) && root.is_object()) {
        title = titleOf(root);
        if (title.isEmpty() && state) title = ownerTitleOf(root, *state);
    }
    if (title.isEmpty()) title = key.mid(slash + 1).trimmed();
    if (title.isEmpty()) return kind + QStringLiteral(" (kimliği boş)");
    constexpr qsizetype kLongest = 60;
    if (title.size() > kLongest) {
        qsizetype cut = kLongest - 1;
        if (title.at(cut - 1).isHighSurrogate()) --cut;  // never half a character
        title = title.left(cut) + QChar(0x2026);
    }
    return kind + QStringLiteral(" “") + title + QStringLiteral("”");
}

}  // namespace

QString cloudRecordName(const QString &key, const std::string &payload) { return recordName(key, payload, nullptr); }

QString cloudRecordName(const QString &key, const std::string &payload, const StoreState &state) {
    return recordName(key, payload, &state);
}
