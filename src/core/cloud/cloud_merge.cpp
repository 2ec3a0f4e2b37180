// Records changed on this device and in the cloud since they last agreed.

#include "core/cloud/cloud_merge.h"

#include <QDir>
#include <cmath>
#include <nlohmann/json.hpp>

#include "core/cloud/cloud_record_names.h"
#include "core/persistence/collection_registry.h"
#include "core/persistence/json_value.h"
#include "core/persistence/record_json.h"
#include "core/persistence/state_lists.h"
#include "core/rules/record_merge.h"

namespace {

using Json = nlohmann::ordered_json;

QString textOf(const Json &object, const char *key, const QString &fallback = {}) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() && !it->get_ref<const std::string &>().empty()
               ? QString::fromStdString(it->get<std::string>())
               : fallback;
}

double numberOf(const Json &object, const char *key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_number() ? it->get<double>() : 0.0;
}

QString balanceKey(const QString &branchId, const QString &stockItemId) {
    return branchId + QLatin1Char('/') + stockItemId;
}

// A whole quantity as the program writes it: without a fraction.
Json quantityValue(double quantity) {
    if (std::isfinite(quantity) && quantity == std::trunc(quantity) && std::abs(quantity) < 1e15)
        return Json(static_cast<std::int64_t>(quantity));
    return Json(quantity);
}

QString noFallbackId(const char *, std::int64_t) { return {}; }

// The record as this program writes it once read: the text both sides are to hold, so that the device that
// applies it finds its own text agreed. None when it does not read whole.
std::optional<std::string> programText(Collection collection, const std::string &text) {
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (parser.parse(text).get(root) != simdjson::SUCCESS || !root.is_object()) return std::nullopt;
    std::optional<std::string> out;
    std::apply(
        [&](const auto &...member) {
            (void)((member.collection == collection ? (
                                                          [&] {
                                                              using T = typename std::decay_t<decltype(member)>::Record;
                                                              std::int64_t sequence = 0;
                                                              recordjson::ReadContext ctx(sequence, noFallbackId,
                                                                                          LocalDateTime::now());
                                                              T record{};
                                                              recordjson::readRecord(record, JsonValue(root), ctx);
                                                              if (!ctx.madeIds() && recordjson::keptAfterRead(record))
                                                                  out = recordjson::recordText(record);
                                                          }(),
                                                          true)
                                                    : false) ||
                   ...);
        },
        kCollectionMembers);
    return out;
}

}  // namespace

bool keepCloudAgreedTexts(CloudAgreedTexts &agreed, const KeptTexts &kept, const CloudRecordStates &states,
                          const StoreChange &change) {
    if (states.isEmpty() || change.collections.all()) return false;
    const qsizetype before = agreed.size();
    for (std::size_t c = 0; c < kCollectionCount; ++c) {
        if (!change.collections.test(c)) continue;
        const CollectionInfo &info = collectionInfo(Collection(c));
        const KeptCollection &texts = kept.collections[c];
        if (!info.sharedWithCloud || texts.byId.isEmpty()) continue;
        const QString prefix = info.keyText() + QLatin1Char('/');
        auto keep = [&](const QString &id, const KeptRecordPtr &text) {
            if (!text) return;
            const QString key = prefix + id;
            if (agreed.contains(key)) return;
            const auto state = states.constFind(key);
            if (state == states.cend() || state->deleted || state->checksum != text->checksum) return;
            // Shares the kept text: nothing is copied.
            agreed.insert(key, {std::shared_ptr<const std::string>(text, &text->text), text->checksum});
        };
        if (const QStringList *ids = change.idsOf(Collection(c))) {
            for (const QString &id : *ids) keep(id, texts.byId.value(id));
        } else {
            for (auto it = texts.byId.cbegin(); it != texts.byId.cend(); ++it) keep(it.key(), it.value());
        }
    }
    return agreed.size() != before;
}

bool pruneCloudAgreedTexts(CloudAgreedTexts &agreed, const CloudRecordStates &states) {
    const qsizetype before = agreed.size();
    for (auto it = agreed.begin(); it != agreed.end();) {
        const auto state = states.constFind(it.key());
        if (state == states.cend() || state->deleted || state->checksum != it->checksum)
            it = agreed.erase(it);
        else
            ++it;
    }
    return agreed.size() != before;
}

bool ticketTextDeleted(std::string_view text) {
    const Json ticket = Json::parse(text, nullptr, false);
    if (!ticket.is_object()) return false;
    const auto at = ticket.find("deletedAt");
    return at != ticket.end() && !at->is_null();
}

StockMovementEffects stockMovementEffects(const std::vector<std::string_view> &movements) {
    StockMovementEffects effects;
    for (std::string_view text : movements) {
        const Json movement = Json::parse(text, nullptr, false);
        if (!movement.is_object()) continue;
        const double quantity = numberOf(movement, "quantity");
        // Stock in and out are kept positive; an adjustment holds its signed change.
        const QString type = textOf(movement, "type", QStringLiteral("adjustment"));
        const double change = type == QLatin1String("stockOut") ? -quantity : quantity;
        const QString item = textOf(movement, "stockItemId");
        effects.byBalance[balanceKey(textOf(movement, "branchId", QStringLiteral("branch-main")), item)] += change;
        effects.byItem[item] += change;
    }
    return effects;
}

std::optional<CloudMerge> mergeCloudChange(const CloudMergeInput &input) {
    const qsizetype slash = input.key.indexOf(QLatin1Char('/'));
    const CollectionInfo *info = collectionByKey(input.key.left(slash));
    if (!info) return std::nullopt;
    const bool balance = info->collection == Collection::branchStockBalances;
    const bool item = info->collection == Collection::stockItems;
    const bool stock = (balance || item) && input.stock;
    // The deletion of a closed ticket put its stock and loyalty points back and took its money and commissions out,
    // each in records of its own that a change of the ticket cannot take back: the deleted ticket stands whole.
    if (info->collection == Collection::salesTickets) {
        const bool localDeleted = ticketTextDeleted(input.local);
        if (localDeleted && ticketTextDeleted(input.remote)) {
            // Deleted on both: one deletion, whose records both desks booked under the same ids; the cloud's stands
            // and nothing of this desk's gave way.
            CloudMerge out;
            out.text = std::string(input.remote);
            out.checksum = recordChecksum(out.text);
            out.sameAsRemote = out.remoteWhole = true;
            return out;
        }
        if (localDeleted != ticketTextDeleted(input.remote)) {
            CloudMerge out;
            if (localDeleted) {
                out.text = std::string(input.local);
                out.checksum = recordChecksum(out.text);
            } else {
                out.text = std::string(input.remote);
                out.checksum = recordChecksum(out.text);
                out.localReplaced = !sameApartFromChangeTimes(input.local, input.remote);
                out.sameAsRemote = out.remoteWhole = true;
            }
            return out;
        }
    }
    std::vector<std::string> derived;
    if (stock) derived.emplace_back("quantity");

    RecordMergeInput merge{{}, input.local, input.remote, input.localLater, derived};
    bool localLost = false;
    if (input.agreed) {
        merge.base = *input.agreed;
    } else {
        // Without the agreed text the later record stands whole, as the time rule has it; the stock quantities
        // still follow the movements.
        if (!input.localLater) return std::nullopt;
        merge.base = *input.localLater ? input.remote : input.local;
        localLost = !*input.localLater && !sameApartFromChangeTimes(input.local, input.remote, derived);
    }
    RecordMergeResult merged = mergeRecordChanges(merge);
    if (!merged.merged) return std::nullopt;
    const bool sameAsRemote = sameApartFromChangeTimes(merged.text, input.remote, derived);
    if (stock) {
        // What the cloud holds, with what the movements this device has not sent yet add to it.
        Json record = Json::parse(merged.text, nullptr, false);
        const Json remote = Json::parse(input.remote, nullptr, false);
        if (!record.is_object() || !remote.is_object()) return std::nullopt;
        const double effect =
            balance ? input.stock->byBalance.value(balanceKey(textOf(record, "branchId", QStringLiteral("branch-main")),
                                                              textOf(record, "stockItemId")),
                                                   0.0)
                    : input.stock->byItem.value(textOf(record, "id"), 0.0);
        record["quantity"] = quantityValue(numberOf(remote, "quantity") + effect);
        merged.text = record.dump();
    }
    std::optional<std::string> text = programText(info->collection, merged.text);
    if (!text) return std::nullopt;
    CloudMerge out;
    out.checksum = recordChecksum(*text);
    out.text = std::move(*text);
    out.localReplaced = localLost || !merged.localReplaced.isEmpty();
    out.sameAsRemote = sameAsRemote;
    return out;
}

QString cloudReplacementText(const CloudReplacements &replaced, const QString &backupPath) {
    auto named = [](const QStringList &records) { return firstNamed(records, QStringLiteral("kayıt")); };
    QStringList sentences;
    if (!replaced.deletedHereChangedElsewhere.isEmpty())
        sentences << QStringLiteral(
                         "Bu cihazda silinen adisyon başka bir cihazda değiştirilmişti; o değişikliğin yerine bu "
                         "cihazdaki silme geçti ve adisyonun tahsilat ve prim kayıtları iki tarafta da silindi: %1.")
                         .arg(named(replaced.deletedHereChangedElsewhere));
    // A deletion that gave way to a change loses nothing typed: it is told, and may be made again.
    if (!replaced.deletionUndoneHere.isEmpty())
        sentences << QStringLiteral(
                         "Bu cihazda silinen kayıt başka bir cihazda değiştirildiği için silinmedi; değiştirilmiş hâli "
                         "iki tarafta da duruyor: %1. Yine de silinmesi gerekiyorsa kaydı yeniden silin.")
                         .arg(named(replaced.deletionUndoneHere));
    if (!replaced.keptOverDeletion.isEmpty())
        sentences << QStringLiteral(
                         "Bu cihazda değiştirilen kayıt başka bir cihazda silinmişti; değişiklik korundu ve kayıt iki "
                         "tarafta da duruyor: %1. Silinmesi gerekiyorsa kaydı yeniden silin.")
                         .arg(named(replaced.keptOverDeletion));
    if (!replaced.cameBack.isEmpty())
        sentences << QStringLiteral(
                         "Silinen kayıt başka bir cihazda değiştirildiği için geri geldi: %1. Silinmesi gerekiyorsa "
                         "kaydı yeniden silin.")
                         .arg(named(replaced.cameBack));
    const qsizetype ownFrom = sentences.size();
    // The time rule weighs the time of the change made here against the time the other device's change was
    // written to the cloud, not the time it was made there.
    if (!replaced.byLaterChange.isEmpty())
        sentences << QStringLiteral(
                         "Başka bir cihazdan buluta daha sonra yazılan değişiklik bu cihazdakinin yerine geçti: %1.")
                         .arg(named(replaced.byLaterChange));
    if (!replaced.notWritable.isEmpty())
        sentences << QStringLiteral(
                         "Bu kullanıcının değiştirme yetkisi olmadığı için bu cihazdaki değişikliğin yerine buluttaki "
                         "kayıt alındı: %1.")
                         .arg(named(replaced.notWritable));
    if (!replaced.changedHereDeletedElsewhere.isEmpty())
        sentences << QStringLiteral(
                         "Bu cihazda değiştirilen adisyon başka bir cihazda silindiği için değişikliğin yerine silme "
                         "geçti; adisyonun tahsilat ve prim kayıtları da silindi: %1.")
                         .arg(named(replaced.changedHereDeletedElsewhere));
    // What this device had is in the backup; the other device's change, in that device's.
    if (sentences.size() > ownFrom)
        sentences << (backupPath.isEmpty()
                          ? QStringLiteral("Değişiklikten önceki hâli eşitleme öncesi yedekte duruyor.")
                          : QStringLiteral("Değişiklikten önceki hâli şu yedekte duruyor: %1.")
                                .arg(QDir::toNativeSeparators(backupPath)));
    return sentences.join(QLatin1Char(' '));
}
