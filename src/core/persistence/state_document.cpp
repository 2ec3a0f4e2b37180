#include "core/persistence/state_document.h"

#include <QScopeGuard>
#include <QtConcurrent/QtConcurrentMap>
#include <climits>
#include <functional>
#include <limits>

#include "core/persistence/branch_foundation.h"
#include "core/persistence/finance_repairs.h"
#include "core/persistence/json_numbers.h"
#include "core/persistence/list_orders.h"
#include "core/persistence/migrations.h"
#include "core/persistence/people_repairs.h"
#include "core/persistence/record_json.h"
#include "core/persistence/state_lists.h"
#include "core/persistence/stock_repairs.h"
#include "core/persistence/user_records.h"
#include "core/persistence/veterinary_repairs.h"
#include "core/platform/app_error.h"
#include "core/platform/platform.h"
#include "core/records/business.h"
#include "core/records/customer.h"
#include "core/records/finance.h"
#include "core/records/stock.h"
#include "core/rules/permissions.h"
#include "core/rules/ticket_rules.h"

using recordjson::ObjectFields;
using recordjson::ReadContext;

namespace {

template <class T>
void writeCollection(JsonTextWriter &w, std::string_view key, const RecordList<T> &list) {
    w.key(key);
    w.beginArray();
    for (const auto &record : list) recordjson::writeRecord(w, *record);
    w.endArray();
}

// Appends the records of the collection's array, one by one.
template <Collection C, class Filter = std::nullptr_t>
void readCollectionValue(StoreState &store, const JsonValue &value, ReadContext &ctx, const Filter &filter = nullptr) {
    auto &list = store.*(std::get<std::size_t(C)>(kCollectionMembers).list);
    using T = typename std::remove_reference_t<decltype(list)>::value_type::element_type;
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

QString makeFallbackId(const char *prefix, std::int64_t sequence);

// The records of one collection read apart from the store, on worker threads: its array in parts, each
// part with a context of its own. The store then takes them where the one-by-one read would have read them,
// moving its sequence on by the numbers the parts drew, so that the result is that read's to the last
// number. A part that made up an id (a record stored without a usable one) gave it a number of its own:
// such a collection is read again one by one in its place.
template <Collection C>
struct ReadApart {
    static constexpr Collection collection = C;
    using T = typename std::remove_reference_t<
        decltype(std::declval<StoreState &>().*
                 (std::get<std::size_t(C)>(kCollectionMembers).list))>::value_type::element_type;
    struct Part {
        std::size_t begin = 0;
        std::size_t end = 0;
        RecordList<T> records;
        std::int64_t draws = 0;
        bool madeIds = false;
        bool datedNow = false;
    };
    JsonValue value;
    std::vector<simdjson::dom::element> elements;
    std::vector<Part> parts;

    ReadApart(const JsonValue &stored, std::size_t partSize) : value(stored) {
        if (!value.isArray()) return;
        const auto array = value.array();
        elements.reserve(array.size());
        for (auto element : array) elements.push_back(element);
        for (std::size_t begin = 0; begin < elements.size(); begin += partSize)
            parts.push_back({begin, begin + std::min(elements.size() - begin, partSize), {}, 0, false, false});
    }

    // Reads the part; run on any thread (the parsed document is only read).
    template <class Filter>
    void read(Part &part, const LocalDateTime &now, const Filter &filter) const {
        std::int64_t drawn = 0;
        ReadContext ctx(drawn, makeFallbackId, now);
        part.records.reserve(part.end - part.begin);
        for (std::size_t i = part.begin; i < part.end; ++i) {
            if constexpr (!std::is_same_v<Filter, std::nullptr_t>)
                if (!filter(JsonValue(elements[i]))) continue;
            auto record = std::make_shared<T>();
            recordjson::readRecord(*record, JsonValue(elements[i]), ctx);
            if (!recordjson::keptAfterRead(record)) continue;
            part.records.push_back(std::move(record));
        }
        part.draws = drawn;
        part.madeIds = ctx.madeIds();
        part.datedNow = ctx.datedNow();
    }

    // Appends the records to the store's list as the one-by-one read would.
    template <class Filter>
    void takeInto(StoreState &store, std::int64_t &sequence, ReadContext &ctx, const Filter &filter) {
        auto &list = store.*(std::get<std::size_t(C)>(kCollectionMembers).list);
        const bool madeIds = std::any_of(parts.begin(), parts.end(), [](const Part &p) { return p.madeIds; });
        if (madeIds) {
            readCollectionValue<C>(store, value, ctx, filter);
            return;
        }
        std::size_t count = 0;
        std::int64_t draws = 0;
        for (const Part &part : parts) {
            count += part.records.size();
            draws += part.draws;
            if (part.datedNow) ctx.noteDatedNow();
        }
        list.reserve(list.size() + count);
        for (Part &part : parts)
            for (auto &record : part.records) list.push_back(std::move(record));
        // Each draw moves the number on, up to the top of its range where it stays.
        constexpr std::int64_t top = std::numeric_limits<std::int64_t>::max();
        sequence = top - sequence <= draws ? top : sequence + draws;
    }
};

// The reads of the clinical kinds, in the order of their table.
template <class Stored, std::size_t... K>
auto clinicalReadsApart(const Stored &stored, std::size_t partSize, std::index_sequence<K...>) {
    return std::tuple<ReadApart<kClinicalKinds[K].collection>...>(
        ReadApart<kClinicalKinds[K].collection>(stored(kClinicalKinds[K].collection), partSize)...);
}

// The reads of parts, run at once on the worker threads (the caller's among them) or one after the other.
class PartReads {
public:
    PartReads(const LocalDateTime &now, bool atOnce) : now_(now), atOnce_(atOnce) {}
    template <class Apart, class Filter = std::nullptr_t>
    void add(Apart &apart, Filter filter = nullptr) {
        for (auto &part : apart.parts)
            tasks_.emplace_back([&apart, &part, this, filter] { apart.read(part, now_, filter); });
    }
    void run() {
        if (atOnce_)
            QtConcurrent::blockingMap(tasks_, [](const std::function<void()> &task) { task(); });
        else
            for (const auto &task : tasks_) task();
        tasks_.clear();
    }

private:
    LocalDateTime now_;
    bool atOnce_;
    std::vector<std::function<void()>> tasks_;
};

// Gives the records of a new state whose ids were listed before the old objects back, with the new
// values moved in, so that a view holding a record across a reload keeps a live one.
template <class T>
void keepIdentities(RecordList<T> &fresh, RecordList<T> &previous) {
    if (previous.empty() || fresh.empty()) return;
    QHash<QString, std::shared_ptr<T> *> byId;
    byId.reserve(static_cast<qsizetype>(previous.size()));
    for (auto &record : previous)
        if (!byId.contains(record->id)) byId.insert(record->id, &record);
    for (auto &record : fresh) {
        const auto it = byId.constFind(record->id);
        if (it == byId.cend()) continue;
        std::shared_ptr<T> &held = **it;
        *held = std::move(*record);
        record = std::move(held);
        byId.erase(it);  // a repeated id takes no object twice
    }
}

QString makeFallbackId(const char *prefix, std::int64_t sequence) {
    return StoreState::formatRecordId(prefix, platform::nowMicros(), sequence, platform::secureRandomBelow(0xFFFFFF));
}

void writeHead(JsonTextWriter &w, const StoreState &s) {
    w.beginObject();
    w.key("schemaVersion");
    w.integer(StoreState::kSchemaVersion);
    w.key("sequence");
    w.integer(s._sequence);

    w.key("settings");
    w.beginObject();
    for (std::size_t i = 0; i < kSharedSettingKeys.size(); ++i) {
        const auto setting = SharedSetting(i);
        // The device's own branch stands among the shared settings in the document.
        if (setting == SharedSetting::automaticBackupEnabled) {
            w.key("currentBranchId");
            w.string(s.currentBranchId);
        }
        w.key(kSharedSettingKeys[i]);
        writeSharedSetting(w, s, setting);
    }
    w.key("lastAutomaticBackupAt");
    recordjson::writeValue(w, s.lastAutomaticBackupAt);
    w.key("lastBackupPath");
    w.string(s.lastBackupPath);
    w.key("seenAnnouncementIds");
    recordjson::writeValue(w, s.seenAnnouncementIds);
    w.endObject();
}

}  // namespace

std::string writeStateHead(const StoreState &state) {
    JsonTextWriter w(4096);
    writeHead(w, state);
    return w.take();
}

std::string writeStateDocument(const StoreState &state, std::string buffer, std::size_t expectedSize) {
    JsonTextWriter w(std::move(buffer), expectedSize + expectedSize / 8);
    writeHead(w, state);

    forEachCollection(state,
                      [&w](const CollectionInfo &info, const auto &list) { writeCollection(w, info.key, list); });
    w.endObject();
    return w.take();
}

void writeSharedSetting(JsonTextWriter &w, const StoreState &s, SharedSetting setting) {
    switch (setting) {
        case SharedSetting::loyaltySpendPerPoint:
            return w.real(s.loyaltySpendPerPoint);
        case SharedSetting::loyaltyRedeemThreshold:
            return w.integer(s.loyaltyRedeemThreshold);
        case SharedSetting::loyaltyPointValue:
            return w.real(s.loyaltyPointValue);
        case SharedSetting::reminderTemplate:
            return w.string(s.reminderTemplate);
        case SharedSetting::customerProfileSector:
            return w.asciiString(enumName(s.customerProfileSector));
        case SharedSetting::customerProfileSectorConfirmed:
            return w.boolean(s.customerProfileSectorConfirmed);
        case SharedSetting::automaticBackupEnabled:
            return w.boolean(s.automaticBackupEnabled);
        case SharedSetting::automaticBackupRetention:
            return w.integer(s.automaticBackupRetention);
    }
}

void readSharedSetting(StoreState &s, SharedSetting setting, const JsonValue &v) {
    using namespace jsonread;
    switch (setting) {
        case SharedSetting::loyaltySpendPerPoint: {
            // A divisor: a value that cannot divide keeps the default.
            const double spend = doubleValue(v, 10.0);
            s.loyaltySpendPerPoint = isValidLoyaltySpendPerPoint(spend) ? spend : 10.0;
            return;
        }
        case SharedSetting::loyaltyRedeemThreshold:
            s.loyaltyRedeemThreshold = static_cast<int>(std::clamp<std::int64_t>(intValue(v, 100), INT_MIN, INT_MAX));
            return;
        case SharedSetting::loyaltyPointValue:
            s.loyaltyPointValue = doubleValue(v, 1.0);
            return;
        case SharedSetting::reminderTemplate:
            if (v.isString()) s.reminderTemplate = v.toQString();
            return;
        // The sector is read but always ends as veterinary.
        case SharedSetting::customerProfileSector:
            s.customerProfileSector = enumValue(v, CustomerProfileSector::veterinary);
            return;
        case SharedSetting::customerProfileSectorConfirmed:
            s.customerProfileSectorConfirmed = boolValue(v, true);
            return;
        case SharedSetting::automaticBackupEnabled:
            s.automaticBackupEnabled = boolValue(v, true);
            return;
        case SharedSetting::automaticBackupRetention:
            s.automaticBackupRetention = static_cast<int>(std::clamp<std::int64_t>(intValue(v, 15), 3, 30));
            return;
    }
}

namespace {

void readSettings(StoreState &s, const JsonValue &settingsValue) {
    using namespace jsonread;
    ReadContext scratch(s._sequence, makeFallbackId, LocalDateTime::now());
    ObjectFields settings(settingsValue, scratch);
    for (std::size_t i = 0; i < kSharedSettingKeys.size(); ++i)
        readSharedSetting(s, SharedSetting(i), settings.get(kSharedSettingKeys[i]));
    s.currentBranchId = stringValue(settings.get("currentBranchId"), QStringLiteral("branch-main"));
    s.lastAutomaticBackupAt = dateValue(settings.get("lastAutomaticBackupAt"));
    s.lastBackupPath = stringValue(settings.get("lastBackupPath"), QString());
    s.seenAnnouncementIds.clear();
    if (const JsonValue v = settings.get("seenAnnouncementIds"); v.isArray()) {
        for (auto element : v.array()) {
            const QString id = textForm(JsonValue(element));
            if (!s.seenAnnouncementIds.contains(id)) s.seenAnnouncementIds.append(id);
        }
    }
}

}  // namespace

// The parser and the document it fills: the document outlives the parser's working buffers.
struct StateParser {
    simdjson::dom::parser parser;
    simdjson::dom::document document;
};

std::shared_ptr<StateParser> newStateParser() { return std::make_shared<StateParser>(); }

bool readStateDocument(StoreState &state, StateParser &reader, const std::string &text, std::string *releasedAfterParse,
                       const StateReadSteps &steps, std::size_t &documentSize) {
    using namespace jsonread;
    // Read as if its texts were stored now (json_text_writer.h): no U+0000, no lone surrogate.
    std::optional<std::string> storable = storableJsonText(text);
    // A number past the bound reads as null, as a value of the wrong kind does: its field takes its default,
    // and the user is told how many did.
    int refusedNumbers = 0;
    if (std::optional<std::string> bounded =
            jsonnumbers::refuseUnboundedNumbers(storable ? *storable : text, &refusedNumbers, "null", "sequence"))
        storable = std::move(bounded);
    if (refusedNumbers > 0 && steps.numbersRefused) steps.numbersRefused(refusedNumbers);
    if (storable) storable->reserve(storable->size() + simdjson::SIMDJSON_PADDING);
    const std::string &source = storable ? *storable : text;
    if (reader.document.capacity() < source.size()) {
        // The document's buffers are several times the text and all fresh: large pages spare most
        // of their page faults (the tape is 8 bytes and the text buffer 5/3 of a byte per input byte).
        if (reader.document.allocate(source.size()) != simdjson::SUCCESS) throw std::bad_alloc();
        platform::adviseLargePages(reader.document.tape.get(), (source.size() + 3) * sizeof(std::uint64_t));
        platform::adviseLargePages(reader.document.string_buf.get(), 5 * source.size() / 3);
    }
    simdjson::dom::element root;
    if (reader.parser.parse_into_document(reader.document, source).get(root))
        throw StateReadError("Durum belgesi JSON değil.");
    if (!root.is_object()) throw StateReadError("Durum belgesi bir JSON nesnesi değil.");
    // The next save writes about as much: its buffer is reserved once, not doubled up to it.
    documentSize = source.size();
    // The parsed document holds its own copy of every text.
    if (storable) std::string().swap(*storable);
    if (releasedAfterParse) {
        std::string().swap(*releasedAfterParse);
        // A read that is not repeated soon: the parser's working buffers (its index of the text, 4 bytes
        // per input byte) are given back before the records are built.
        reader.parser = simdjson::dom::parser();
        // The records take about twice the text, nearly all of it fresh memory.
        platform::growHeapInLargePages(2 * documentSize);
    }

    ReadContext ctx(state._sequence, makeFallbackId, LocalDateTime::now());
    ObjectFields document(JsonValue(root), ctx);
    using C = Collection;
    const std::int64_t schemaVersion = intValue(document.get("schemaVersion"), 1);
    // What makes the state other than what the text stands for (a later read of it would differ): a text
    // mended before the parse, a migration, an id made or a date taken from the moment, a record added.
    bool asStored = !storable && refusedNumbers == 0 && schemaVersion == StoreState::kSchemaVersion;
    const std::uint64_t idsMadeBefore = state._idsMade;

    auto previous = std::apply(
        [&state](const auto &...member) { return std::make_tuple(std::exchange(state.*(member.list), {})...); },
        kCollectionMembers);
    // A read that fails puts the previous records back, so that the caller's reload of the state it
    // kept finds their objects again.
    auto putBack = [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((state.*(std::get<I>(kCollectionMembers).list) = std::move(std::get<I>(previous))), ...);
    };
    auto restoreOnFailure = qScopeGuard([&] { putBack(std::make_index_sequence<kCollectionCount>{}); });
    if (steps.cleared) steps.cleared();
    state._sequence = intValue(document.get("sequence"), 100);
    readSettings(state, document.get("settings"));

    // Every collection but the users is read on the worker threads, the clinical ones once the customers they
    // belong to are in; the store takes each where it always did, between the repairs that follow them.
    // A one-off read (start-up, restore) goes into a fresh heap: its page faults bound it, and threads would
    // only contend for them (and grow heaps of their own beside the one grown for it), so it reads each
    // collection whole on this thread. A reload, into a heap that holds a state already, is bound by the
    // reading itself: its parts are read at once.
    const bool atOnce = releasedAfterParse == nullptr;
    const std::size_t partSize = atOnce ? 2048 : std::numeric_limits<std::size_t>::max();
    auto stored = [&document](Collection c) { return document.get(collectionInfo(c).key); };
    ReadApart<C::branches> branchesRead(stored(C::branches), partSize);
    ReadApart<C::customers> customersRead(stored(C::customers), partSize);
    ReadApart<C::services> servicesRead(stored(C::services), partSize);
    ReadApart<C::staff> staffRead(stored(C::staff), partSize);
    ReadApart<C::appointments> appointmentsRead(stored(C::appointments), partSize);
    auto clinicalRead = clinicalReadsApart(stored, partSize, std::make_index_sequence<kClinicalKindCount>{});
    ReadApart<C::cashCategories> cashCategoriesRead(stored(C::cashCategories), partSize);
    ReadApart<C::cashEntries> cashEntriesRead(stored(C::cashEntries), partSize);
    ReadApart<C::financialAccounts> financialAccountsRead(stored(C::financialAccounts), partSize);
    ReadApart<C::financialTransfers> financialTransfersRead(stored(C::financialTransfers), partSize);
    const JsonValue storedUsers = stored(C::users);
    ReadApart<C::membershipPlans> membershipPlansRead(stored(C::membershipPlans), partSize);
    ReadApart<C::loyaltyTransactions> loyaltyTransactionsRead(stored(C::loyaltyTransactions), partSize);
    ReadApart<C::reminderLogs> reminderLogsRead(stored(C::reminderLogs), partSize);
    ReadApart<C::stockItems> stockItemsRead(stored(C::stockItems), partSize);
    ReadApart<C::branchStockBalances> branchStockBalancesRead(stored(C::branchStockBalances), partSize);
    ReadApart<C::stockMovements> stockMovementsRead(stored(C::stockMovements), partSize);
    ReadApart<C::stockTransfers> stockTransfersRead(stored(C::stockTransfers), partSize);
    ReadApart<C::salesTickets> salesTicketsRead(stored(C::salesTickets), partSize);
    ReadApart<C::staffLedgerEntries> staffLedgerEntriesRead(stored(C::staffLedgerEntries), partSize);
    ReadApart<C::suppliers> suppliersRead(stored(C::suppliers), partSize);
    ReadApart<C::supplierLedgerEntries> supplierLedgerEntriesRead(stored(C::supplierLedgerEntries), partSize);
    {
        PartReads reads(ctx.now(), atOnce);
        reads.add(branchesRead);
        reads.add(customersRead);
        reads.add(servicesRead);
        reads.add(staffRead);
        reads.add(appointmentsRead);
        reads.add(cashCategoriesRead);
        reads.add(cashEntriesRead);
        reads.add(financialAccountsRead);
        reads.add(financialTransfersRead);
        reads.add(membershipPlansRead);
        reads.add(loyaltyTransactionsRead);
        reads.add(reminderLogsRead);
        reads.add(stockItemsRead);
        reads.add(branchStockBalancesRead);
        reads.add(stockMovementsRead);
        reads.add(stockTransfersRead);
        reads.add(salesTicketsRead);
        reads.add(staffLedgerEntriesRead);
        reads.add(suppliersRead);
        reads.add(supplierLedgerEntriesRead);
        reads.run();
    }

    branchesRead.takeInto(state, state._sequence, ctx, nullptr);
    asStored = asStored && !state.branches.empty();
    _ensureBranchFoundation(state);
    customersRead.takeInto(state, state._sequence, ctx, nullptr);
    servicesRead.takeInto(state, state._sequence, ctx, nullptr);
    staffRead.takeInto(state, state._sequence, ctx, nullptr);
    appointmentsRead.takeInto(state, state._sequence, ctx, nullptr);
    {
        // Clinical records survive only with their pet: its owner in the same branch must hold it.
        const ClinicalRecordOwners owners(state);
        auto hasOwner = [&owners](const JsonValue &element) { return owners.hasOwner(element); };
        auto manualVital = [&owners](const JsonValue &element) {
            return owners.hasOwner(element) && !isDerivedVitalRecord(element);
        };
        auto filterOf = [&](const auto &read) {
            if constexpr (std::remove_cvref_t<decltype(read)>::collection == C::veterinaryVitalRecords)
                return manualVital;
            else
                return hasOwner;
        };
        PartReads reads(ctx.now(), atOnce);
        std::apply([&](auto &...read) { (reads.add(read, filterOf(read)), ...); }, clinicalRead);
        reads.run();
        std::apply([&](auto &...read) { (read.takeInto(state, state._sequence, ctx, filterOf(read)), ...); },
                   clinicalRead);
    }
    cashCategoriesRead.takeInto(state, state._sequence, ctx, nullptr);
    ensureDefaultCashCategories(state);
    cashEntriesRead.takeInto(state, state._sequence, ctx, nullptr);
    financialAccountsRead.takeInto(state, state._sequence, ctx, nullptr);
    financialTransfersRead.takeInto(state, state._sequence, ctx, nullptr);
    readUsers(storedUsers, state.users, ctx, [&asStored](AppUser &user, const std::optional<QString> &password) {
        asStored = false;
        _rebuildLegacyUser(user, password);
    });
    applyLegacyUserGates(state.users, schemaVersion);
    membershipPlansRead.takeInto(state, state._sequence, ctx, nullptr);
    loyaltyTransactionsRead.takeInto(state, state._sequence, ctx, nullptr);
    reminderLogsRead.takeInto(state, state._sequence, ctx, nullptr);
    stockItemsRead.takeInto(state, state._sequence, ctx, nullptr);
    branchStockBalancesRead.takeInto(state, state._sequence, ctx, nullptr);
    addLegacyDefaultBranchStockBalances(state, schemaVersion);
    stockMovementsRead.takeInto(state, state._sequence, ctx, nullptr);
    stockTransfersRead.takeInto(state, state._sequence, ctx, nullptr);
    salesTicketsRead.takeInto(state, state._sequence, ctx, nullptr);
    repairSurgeryTicketCreatedDates(state);
    addLegacyTicketPayments(state);
    repairMixedPartialTicketVisits(state, schemaVersion);  // below 14
    splitLegacyTicketIncome(state);
    staffLedgerEntriesRead.takeInto(state, state._sequence, ctx, nullptr);
    suppliersRead.takeInto(state, state._sequence, ctx, nullptr);
    linkStockItemsToSuppliersByName(state);
    supplierLedgerEntriesRead.takeInto(state, state._sequence, ctx, nullptr);
    recategoriseLegacyExpenses(state);
    migrateCashCategoryIds(state, schemaVersion);    // below 16
    addLegacyUserPermissions(state, schemaVersion);  // below 5, 15, 12
    for (const auto &user : state.users) user->permissions = normalizePermissions(user->permissions, user->role);
    _ensureBranchFoundation(state);  // again, now with the staff read
    // Below 23, with the branches settled; the clinical records by the table of kinds.
    bindCustomersToBranches(state, schemaVersion, [&state](const auto &f) { forEachClinicalRecord(state, f); });
    ensureDefaultBranchStockBalances(state);

    // Lists with an order; stable, so equal keys keep the stored order.
    sortListed(state.appointments);
    sortListed(state.salesTickets);
    sortListed(state.staffLedgerEntries);
    sortListed(state.supplierLedgerEntries);

    asStored = asStored && !state.users.empty();
    _ensureDefaultOwner(state);
    state._enforceVeterinaryState();
    if (steps.settled) steps.settled();

    auto keepAll = [&]<std::size_t... I>(std::index_sequence<I...>) {
        (keepIdentities(state.*(std::get<I>(kCollectionMembers).list), std::get<I>(previous)), ...);
    };
    keepAll(std::make_index_sequence<kCollectionCount>{});
    restoreOnFailure.dismiss();
    return asStored && !ctx.tookTheMoment() && state._idsMade == idsMadeBefore;
}
