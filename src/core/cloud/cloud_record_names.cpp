#include "core/cloud/cloud_record_names.h"

#include <array>
#include <string_view>

#include "core/persistence/clinical_kinds.h"
#include "core/persistence/json_value.h"
#include "core/persistence/store_state.h"
#include "core/records/business.h"
#include "core/records/customer.h"
#include "core/records/stock.h"
#include "core/rules/formatters.h"

namespace {

// Whose record it is, as the lists name it.
enum class Whose { nobody, customer, customerAndPet, staff, supplier, stockItem, stockItemAndBranch, route };

// How a collection's records are named: the kind (the clinical kinds take theirs from their table), the first
// of its own words for itself that it fills in, its date (the first set) and whose it is.
struct Naming {
    std::string_view collection;
    const char *kind;
    std::array<const char *, 4> titleKeys;
    std::array<const char *, 2> dateKeys;
    bool withTime;
    Whose whose;
};

constexpr std::array kNamings = {
    Naming{"branches", "Şube", {"name"}, {}, false, Whose::nobody},
    Naming{"customers", "Müşteri", {"name"}, {}, false, Whose::nobody},
    Naming{"services", "Hizmet", {"name"}, {}, false, Whose::nobody},
    Naming{"staff", "Personel", {"name"}, {}, false, Whose::nobody},
    Naming{"appointments", "Randevu", {}, {"startAt"}, true, Whose::customer},
    Naming{"veterinaryExaminations", nullptr, {}, {"examinedAt"}, false, Whose::customerAndPet},
    Naming{"veterinaryVaccinations", nullptr, {"vaccineName"}, {"appliedAt"}, false, Whose::customerAndPet},
    Naming{"veterinaryLabResults", nullptr, {"testName"}, {"requestedAt"}, false, Whose::customerAndPet},
    Naming{"veterinaryImagingRecords",
           nullptr,
           {"studyName"},
           {"performedAt", "requestedAt"},
           false,
           Whose::customerAndPet},
    Naming{"veterinaryPrescriptions", nullptr, {}, {"prescribedAt"}, false, Whose::customerAndPet},
    Naming{"veterinaryHospitalizations", nullptr, {}, {"admittedAt"}, false, Whose::customerAndPet},
    Naming{"veterinarySurgeryRecords",
           nullptr,
           {"operationName"},
           {"performedAt", "scheduledAt"},
           false,
           Whose::customerAndPet},
    Naming{"veterinaryVitalRecords", nullptr, {}, {"recordedAt"}, false, Whose::customerAndPet},
    Naming{"cashCategories", "Kasa kategorisi", {"name"}, {}, false, Whose::nobody},
    Naming{"cashEntries", "Kasa hareketi", {"description"}, {"date"}, false, Whose::nobody},
    Naming{"membershipPlans", "Üyelik planı", {"name"}, {}, false, Whose::nobody},
    Naming{"loyaltyTransactions", "Puan hareketi", {"description"}, {"createdAt"}, false, Whose::customer},
    Naming{"reminderLogs", "Hatırlatma kaydı", {}, {"sentAt"}, true, Whose::customerAndPet},
    Naming{"stockItems", "Stok kartı", {"name"}, {}, false, Whose::nobody},
    Naming{"branchStockBalances", "Şube stok bakiyesi", {}, {}, false, Whose::stockItemAndBranch},
    Naming{"stockMovements", "Stok hareketi", {}, {"createdAt"}, false, Whose::stockItem},
    Naming{"stockTransfers", "Stok transferi", {}, {"createdAt"}, false, Whose::route},
    Naming{"salesTickets", "Adisyon", {}, {"createdAt"}, false, Whose::customer},
    Naming{"staffLedgerEntries", "Personel hesap hareketi", {"description"}, {"createdAt"}, false, Whose::staff},
    Naming{"suppliers", "Tedarikçi", {"name"}, {}, false, Whose::nobody},
    Naming{"supplierLedgerEntries", "Tedarikçi hareketi", {"description"}, {"date"}, false, Whose::supplier},
};

// A collection this program does not know: its record's usual words and date.
constexpr Naming kUnknown{{},    "Kayıt",      {"name", "title", "description", "testName"}, {"createdAt"},
                          false, Whose::nobody};

// A text as a message shows it: blanks folded, cut short (never inside a character).
QString shown(const QString &text) {
    QString out = text.simplified();
    constexpr qsizetype kLongest = 60;
    if (out.size() > kLongest) {
        qsizetype cut = kLongest - 1;
        if (out.at(cut - 1).isHighSurrogate()) --cut;
        out = out.left(cut) + QChar(0x2026);
    }
    return out;
}

// The field's text as it stands; empty when it is missing or no text.
QString rawText(const simdjson::dom::object &record, const char *key) {
    simdjson::dom::element value;
    if (!key || record.at_key(key).get(value)) return {};
    const JsonValue text(value);
    return text.isString() ? text.toQString() : QString();
}

QString textField(const simdjson::dom::object &record, const char *key) { return shown(rawText(record, key)); }

template <class List>
auto *byId(const List &list, const QString &id) {
    using Record = typename List::value_type::element_type;
    if (id.isEmpty()) return static_cast<const Record *>(nullptr);
    for (const auto &record : list)
        if (record && record->id == id) return static_cast<const Record *>(record.get());
    return static_cast<const Record *>(nullptr);
}

// Whose record it is, by the names the state holds: the pet and its owner, a member, an item and its branch.
QStringList owners(const Naming &naming, const simdjson::dom::object &record, const StoreState &state) {
    auto id = [&record](const char *key) { return rawText(record, key); };
    auto nameOf = [](const auto *found) { return found ? shown(found->name) : QString(); };
    QStringList names;
    switch (naming.whose) {
        case Whose::nobody:
            break;
        case Whose::customer:
        case Whose::customerAndPet: {
            const Customer *owner = byId(state.customers, id("customerId"));
            if (owner && naming.whose == Whose::customerAndPet) {
                const QString petId = id("petProfileId");
                for (const CustomerLinkedProfile &pet : owner->linkedProfiles)
                    if (!petId.isEmpty() && pet.id == petId) names << shown(pet.name);
            }
            names << nameOf(owner);
            break;
        }
        case Whose::staff:
            names << nameOf(byId(state.staff, id("staffId")));
            break;
        case Whose::supplier:
            names << nameOf(byId(state.suppliers, id("supplierId")));
            break;
        case Whose::stockItem:
        case Whose::stockItemAndBranch:
            names << nameOf(byId(state.stockItems, id("stockItemId")));
            if (naming.whose == Whose::stockItemAndBranch) names << nameOf(byId(state.branches, id("branchId")));
            break;
        case Whose::route: {
            const QString from = nameOf(byId(state.branches, id("fromBranchId")));
            const QString to = nameOf(byId(state.branches, id("toBranchId")));
            if (!from.isEmpty() && !to.isEmpty()) names << from + QStringLiteral(" → ") + to;
            break;
        }
    }
    names.removeAll(QString());
    return names;
}

QString dateOf(const Naming &naming, const simdjson::dom::object &record) {
    for (const char *key : naming.dateKeys) {
        simdjson::dom::element value;
        if (!key || record.at_key(key).get(value)) continue;
        const JsonValue text(value);
        if (!text.isString()) continue;
        if (const auto at = LocalDateTime::parse(text.stringView()))
            return naming.withTime ? formatDateTime(*at) : formatDate(*at);
    }
    return {};
}

}  // namespace

QString cloudRecordName(const QString &key, const std::string &payload, const StoreState *state) {
    const qsizetype slash = key.indexOf(QLatin1Char('/'));
    const QString collection = key.left(slash);
    if (collection == QLatin1String("settings")) return QStringLiteral("Ortak ayarlar");
    const Naming *naming = &kUnknown;
    for (const Naming &n : kNamings)
        if (collection == QLatin1String(n.collection.data(), qsizetype(n.collection.size()))) naming = &n;
    QString kind = QString::fromUtf8(naming->kind ? naming->kind : "Kayıt");
    if (const CollectionInfo *info = collectionByKey(collection); info && isClinicalCollection(info->collection))
        kind = clinicalKind(info->collection).recordNameText();

    QString title;
    QStringList details;
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (!parser.parse(payload).get(root) && root.is_object()) {
        const simdjson::dom::object record = root.get_object().value_unsafe();
        for (const char *field : naming->titleKeys)
            if (title.isEmpty()) title = textField(record, field);
        if (state) details = owners(*naming, record, *state);
        if (const QString date = dateOf(*naming, record); !date.isEmpty()) details << date;
    }
    QString name = kind;
    if (!title.isEmpty()) name += QStringLiteral(" “") + title + QStringLiteral("”");
    if (!details.isEmpty()) name += QStringLiteral(" (") + details.join(QStringLiteral(" · ")) + QLatin1Char(')');
    return name;
}

QString shortenedText(const QString &text, qsizetype longest) {
    if (text.size() <= longest) return text;
    qsizetype cut = longest - 1;
    if (cut > 0 && text.at(cut - 1).isHighSurrogate()) --cut;  // never half a character
    return text.left(cut) + QChar(0x2026);
}

QString firstNamed(const QStringList &all, const QString &unit, qsizetype shown) {
    QString list = all.mid(0, shown).join(QStringLiteral(", "));
    if (all.size() > shown) list += QStringLiteral(" ve %1 %2 daha").arg(all.size() - shown).arg(unit);
    return list;
}
