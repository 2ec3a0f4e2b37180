#include "core/cloud/cloud_record_names.h"

#include <array>
#include <string_view>
#include <utility>

#include "core/persistence/clinical_kinds.h"
#include "core/persistence/json_value.h"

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

// The first of the record's own words for itself that it fills in.
QString titleOf(const std::string &payload) {
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (parser.parse(payload).get(root) || !root.is_object()) return {};
    for (const char *field : {"name", "title", "description", "testName"}) {
        simdjson::dom::element value;
        if (root.get_object().value_unsafe().at_key(field).get(value)) continue;
        const JsonValue text(value);
        if (text.isString() && !text.toQString().trimmed().isEmpty()) return text.toQString().simplified();
    }
    return {};
}

}  // namespace

QString cloudRecordName(const QString &key, const std::string &payload) {
    const qsizetype slash = key.indexOf(QLatin1Char('/'));
    const QString collection = key.left(slash);
    if (collection == QLatin1String("settings")) return QStringLiteral("Ortak ayarlar");
    QString kind = QStringLiteral("Kayıt");
    for (const auto &[name, label] : kKinds)
        if (collection == QLatin1String(name.data(), qsizetype(name.size()))) kind = QString::fromUtf8(label);
    if (const CollectionInfo *info = collectionByKey(collection); info && isClinicalCollection(info->collection))
        kind = clinicalKind(info->collection).recordNameText();
    QString title = titleOf(payload);
    if (title.isEmpty()) title = key.mid(slash + 1).trimmed();
    if (title.isEmpty()) return kind + QStringLiteral(" (kimliği boş)");
    return kind + QStringLiteral(" “") + shortenedText(title, 60) + QStringLiteral("”");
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
