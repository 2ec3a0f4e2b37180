/*
 * Signs logins in and out, reads a business's records and user rows in pages, pushes changed
 * records and stock transfer steps, and keeps what this device last agreed with the backend.
 * initialize() comes first: it loads the metadata and makes the client, and until then calls that
 * go through _requireClient throw. localMeta is the state the methods share; its business id goes
 * into the requests, and changes are made on a copy that then replaces it. Record reads run
 * through _selectRecords and readPages to workers that decode and join the pages, so the calling
 * thread just waits between steps.
 */
#include "core/cloud/cloud_sync_service.h"

#include <qcoro/qcorofuture.h>

#include <QDir>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>

#include "core/cloud/answer_fields.h"
#include "core/cloud/cloud_meta_store.h"
#include "core/cloud/row_pages.h"
#include "core/cloud/session_store.h"
#include "core/cloud/supabase_client.h"
#include "core/cloud/veterinary_attachment_files.h"
#include "core/persistence/json_numbers.h"
#include "core/persistence/json_value.h"
#include "core/persistence/local_data_service.h"
#include "core/persistence/product_config.h"
#include "core/platform/platform.h"
#include "core/rules/text_folding.h"

namespace {

using json = nlohmann::ordered_json;

// An answer of a remote procedure or function as one object: a list gives its first object.
json asMap(const json &value) {
    if (value.is_object()) return value;
    if (value.is_array() && !value.empty() && value.front().is_object()) return value.front();
    // Null, an unreadable answer or an empty list ends here as an empty object, so a caller's
    // find() misses and its result keeps the defaults.
    return json::object();
}

json parseAnswer(const QByteArray &bytes) {
    // The last argument turns exceptions off: text that is no JSON, an empty answer included,
    // gives a discarded value. That value is neither null nor an object nor a list, so callers
    // test for the type they need.
    return json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
}

// The answer's parts joined here, on the worker that decodes them.
std::vector<CloudRecord> decodeRecordAnswer(QByteArrayList parts) {
    std::string answer;
    qsizetype size = 0;
    for (const QByteArray &part : parts) size += part.size();
    answer.reserve(std::size_t(size));
    for (QByteArray &part : parts) {
        answer.append(part.constData(), std::size_t(part.size()));
        // Lets go of each part once it is copied, so that the parts do not stay in memory beside
        // the joined text while it is decoded.
        part = QByteArray();
    }
    return CloudSyncService::decodeRecords(answer);
}

// Gives a JSON string literal with its outer quotes, inner quotes and backslashes escaped, so that
// a text can be joined into hand-built parameters: a"b becomes "a\"b".
std::string quoted(const QString &text) { return json(text.toStdString()).dump(); }

// Null counts as version 0. A fraction is cut towards zero, so 3.7 gives 3; a text, a boolean or a
// number past the bound throws. The double serves the range test, while a whole number is read
// again as an integer so that it loses no digits.
std::int64_t versionOf(const json &value) {
    if (value.is_null()) return 0;
    if (value.is_number_integer() || value.is_number_float()) {
        const double number = value.get<double>();
        if (std::isfinite(number) && std::fabs(number) <= jsonnumbers::kLargestNumber)
            return value.is_number_integer() ? value.get<std::int64_t>() : static_cast<std::int64_t>(number);
    }
    throw CloudStateError(QStringLiteral("Bulut kaydının sürümü okunamadı."));
}

}  // namespace

// Reads both the answer about the current login and, for listBusinessUsers, a row of the user
// table, since the field names are the same. Text that is no JSON object gives a default context
// instead of an error; currentUserContext therefore tests the login's id before it calls this.
CloudUserContext CloudUserContext::fromJson(std::string_view objectText) {
    const json answer = json::parse(objectText, nullptr, false);
    CloudUserContext context;
    if (!answer.is_object()) return context;
    if (const auto business = answer.find("business"); business != answer.end() && business->is_object()) {
        context.business.id = textOf(*business, "id");
        context.business.code = textOf(*business, "code");
        context.business.name = textOf(*business, "name");
    }
    context.authUserId = textOf(answer, "auth_user_id");
    context.appUserId = textOf(answer, "app_user_id");
    context.email = textOf(answer, "email");
    // The test keeps the context's default role when the answer has none or null; a plain
    // assignment would overwrite it.
    if (answer.contains("role") && !answer["role"].is_null()) context.role = textOf(answer, "role");
    if (const auto permissions = answer.find("permissions"); permissions != answer.end() && permissions->is_array())
        for (const auto &name : *permissions) {
            // A permission that is not a string is kept as its JSON text, so the number 5 becomes
            // "5". Repeated names are dropped and the first one keeps its place.
            const QString text = name.is_string() ? QString::fromStdString(name.get<std::string>())
                                                  : QString::fromStdString(name.dump());
            if (!context.permissions.contains(text)) context.permissions.append(text);
        }
    if (const auto staff = answer.find("linked_staff_id"); staff != answer.end() && !staff->is_null())
        context.linkedStaffId = textOf(answer, "linked_staff_id");
    // A missing or null list leaves branchIds as constructed, while an empty list is assigned as
    // an empty one. Items that are not strings are skipped here, unlike in the permissions.
    if (const auto branches = answer.find("branch_ids"); branches != answer.end() && branches->is_array()) {
        QStringList ids;
        for (const auto &id : *branches)
            if (id.is_string()) ids.append(QString::fromStdString(id.get<std::string>()));
        context.branchIds = ids;
    }
    if (const auto active = answer.find("is_active"); active != answer.end() && active->is_boolean())
        context.isActive = active->get<bool>();
    if (const auto change = answer.find("must_change_password"); change != answer.end() && change->is_boolean())
        context.mustChangePassword = change->get<bool>();
    return context;
}

// Touches neither files nor the network: the paths and the client come with initialize().
CloudSyncService::CloudSyncService(CloudConfig config)
    : config_(std::move(config)), metaStore_(std::make_unique<CloudMetaStore>()), rowsPerPage_(kRowsPerPage) {}

CloudSyncService::~CloudSyncService() = default;

SupabaseClient *CloudSyncService::_client() const { return client_.get(); }

void CloudSyncService::close() {
    // Remembered because initialize() may still be on its way to making the client; it looks at
    // the flag and closes the new client at once.
    closed_ = true;
    if (client_) client_->close();
    if (startingClient_) startingClient_->close();
}

// Throws when the configuration is incomplete or initialize() has not yet finished restoring the
// session. Methods call it before their first request, so nothing has been sent when it throws.
SupabaseClient &CloudSyncService::_requireClient() const {
    if (!client_) throw CloudStateError(QStringLiteral("Supabase bağlantı bilgileri uygulamaya eklenmemiş."));
    return *client_;
}

bool CloudSyncService::hasSession() const { return client_ && client_->hasSession(); }

// Falls back to the address kept in the metadata, which signOut() carries over. An address here is
// therefore no sign of a session; hasSession() answers that.
QString CloudSyncService::signedInEmail() const {
    if (client_ && client_->session() && !client_->session()->email.isEmpty()) return client_->session()->email;
    return localMeta.cachedEmail;
}

QCoro::Task<> CloudSyncService::initialize() {
    // Sets the flag from its destructor, so that it is set however the coroutine ends, by return
    // or by an exception from one of the steps below.
    struct Ended {
        bool &flag;
        ~Ended() { flag = true; }
    } ended{initializeEnded_};
    const QString support = platform::applicationSupportDirectory();
    const QString dataFolder = QDir(support).filePath(ProductConfig::localDataDirectory());
    const QString identityFolder = QDir(support).filePath(ProductConfig::identityDirectory());
    // Both folders have to exist before the metadata store is given its paths: the metadata lies
    // in one, the device id in the other.
    if (!makeOwnerOnlyFolder(dataFolder) || !makeOwnerOnlyFolder(identityFolder))
        throw CloudStateError(QStringLiteral("Bulut klasörleri oluşturulamadı."));
    vetfiles::protectAttachmentsFolder();
    // From here on the path is not empty, which saveAgreedTexts() and keepUnsentDeletions() take
    // as the sign that they may write.
    metaFile_ = QDir(dataFolder).filePath(QStringLiteral("cloud_meta.json"));
    metaStore_->setPaths(metaFile_, QDir(identityFolder).filePath(QStringLiteral("device_id.txt")));
    localMeta = co_await metaStore_->load(localMeta);
    localMeta = co_await metaStore_->stabilizeDeviceIdentity(localMeta);
    // Those of records still at the state they were agreed at; any kept since the start stand.
    CloudAgreedTexts stored = co_await metaStore_->loadAgreedTexts();
    // Taken after the last wait above, and no wait follows inside the loop: while a coroutine
    // waits, another call may replace localMeta.recordStates and leave this reference without its
    // map.
    const CloudRecordStates &states = *localMeta.recordStates;
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        const auto state = states.constFind(it.key());
        if (state != states.cend() && !state->deleted && state->checksum == it->checksum &&
            !agreedTexts.contains(it.key()))
            agreedTexts.insert(it.key(), it.value());
    }

    // Without a configuration no client is made and calls to the backend throw in _requireClient.
    // A second call keeps the client that is already there.
    if (config_.isConfigured() && !client_) {
        const QString key = ProductConfig::veterinarySessionKey(SupabaseClient::hostOf(config_.projectUrl));
        auto client = std::make_unique<SupabaseClient>(config_, makeSessionStore(), key);
        if (closed_) client->close();
        // A close while the session is restored reaches the client too.
        startingClient_ = client.get();
        // Declared after the client and therefore destroyed before it: when the restore throws,
        // startingClient_ is cleared before the client is freed, and close() does not meet a
        // dangling pointer.
        struct Made {
            SupabaseClient *&starting;
            ~Made() { starting = nullptr; }
        } made{startingClient_};
        co_await client->restoreSession();
        // Handed over after the restore, so that until then hasSession() answers false, and a
        // restore that throws leaves client_ empty.
        client_ = std::move(client);
    }
}

// The caller waits for this write, whereas keepRecordStates() and keepUnsentDeletions() leave
// theirs to the background.
QCoro::Task<> CloudSyncService::_saveMeta() { co_await metaStore_->save(localMeta); }

void CloudSyncService::saveAgreedTexts() {
    if (!metaFile_.isEmpty()) metaStore_->saveAgreedTexts(agreedTexts);
}

QCoro::Task<> CloudSyncService::agreedTextsSaved() { co_await metaStore_->agreedTextsSaved(); }

QCoro::Task<> CloudSyncService::flushMetaWrites() { co_await metaStore_->flushWrites(); }

// Asks the backend who the session belongs to. A null or unreadable answer, or one without a login
// id, gives no context and clears the held one; an exception clears it too and is passed on, so
// the context of an earlier answer does not stay. A found context is adopted through _setContext,
// which may replace and write the metadata.
QCoro::Task<std::optional<CloudUserContext>> CloudSyncService::currentUserContext() {
    try {
        SupabaseClient &client = _requireClient();
        const QByteArray answer =
            co_await client.rpc(QString::fromUtf8("current_user_context_v2"), R"({"p_product_code":"veterinary"})");
        const json parsed = parseAnswer(answer);
        if (parsed.is_null() || parsed.is_discarded()) {
            userContext.reset();
            co_return std::nullopt;
        }
        const json object = asMap(parsed);
        if (textOf(object, "auth_user_id").isEmpty()) {
            userContext.reset();
            co_return std::nullopt;
        }
        CloudUserContext context = CloudUserContext::fromJson(object.dump());
        co_await _setContext(context);
        co_return context;
    } catch (...) {
        userContext.reset();
        throw;
    }
}

// Makes the context the held one and brings the metadata in line. For another business it starts
// from fresh metadata and carries over just the device id, because record states, change mark and
// unsent deletions of one business mean nothing for the records of another. For the same business
// the business fields and the cached login fields are renewed.
QCoro::Task<> CloudSyncService::_setContext(CloudUserContext context) {
    userContext = context;
    CloudLocalMeta next;
    if (localMeta.businessId != context.business.id) {
        next = CloudLocalMeta::fresh();
        next.deviceId = localMeta.deviceId;
    } else {
        // Copies the pointer to the record states, not the map. The comparison below is therefore
        // one of pointers, cheap however many records there are.
        next = localMeta;
    }
    next.businessId = context.business.id;
    next.businessCode = context.business.code;
    next.businessName = context.business.name;
    next.cachedAppUserId = context.appUserId;
    next.cachedEmail = context.email;
    next.cachedRole = context.role;
    next.cachedPermissions = context.permissions;
    next.cachedLinkedStaffId = context.linkedStaffId;
    // Every poll asks for the context: the metadata (with every record state) is written only when
    // the answer changed something.
    const bool same = next.recordStates == localMeta.recordStates && next.businessId == localMeta.businessId &&
                      next.businessCode == localMeta.businessCode && next.businessName == localMeta.businessName &&
                      next.cachedAppUserId == localMeta.cachedAppUserId && next.cachedEmail == localMeta.cachedEmail &&
                      next.cachedRole == localMeta.cachedRole &&
                      next.cachedPermissions == localMeta.cachedPermissions &&
                      next.cachedLinkedStaffId == localMeta.cachedLinkedStaffId && next.deviceId == localMeta.deviceId;
    // Replaced before the wait, so that code running while the file is written already sees the
    // new business and login.
    localMeta = std::move(next);
    if (!same) co_await _saveMeta();
}

// Signs in, fetches the context and adopts it, or puts everything back: after a failure the
// session is signed out, and the context and metadata noted at the start are restored in memory
// and on disk. A login without a context whose sign-up data asks for a registration gets its
// business made here, after which the context is asked for again.
QCoro::Task<CloudBusiness> CloudSyncService::signIn(QString email, QString password) {
    SupabaseClient &client = _requireClient();
    const CloudLocalMeta previousMeta = localMeta;
    const std::optional<CloudUserContext> previousContext = userContext;
    std::exception_ptr failure;
    CloudBusiness business;
    try {
        co_await client.signInWithPassword(email.trimmed().toLower(), password);
        std::optional<CloudUserContext> context = co_await currentUserContext();
        if (!context) {
            const json metadata =
                client.session() ? json::parse(client.session()->userMetadata, nullptr, false) : json::object();
            const QString businessName = textOf(metadata, "business_name").trimmed();
            // Reads what signUpMetadata() sent with the sign-up. This is how an account that first
            // had to confirm its email gets its business, as createAccount() returned before
            // registering one.
            if (textOf(metadata, "vorla_self_registration") == QLatin1String("true") && !businessName.isEmpty()) {
                // The owner's name is taken from the first of three that is not empty: the owner
                // name, the display name, then the part of the email before the @.
                QString ownerName = textOf(metadata, "owner_name");
                if (ownerName.isEmpty()) ownerName = textOf(metadata, "display_name");
                if (ownerName.isEmpty()) ownerName = email.section(QLatin1Char('@'), 0, 0);
                const std::string params = "{\"p_name\":" + quoted(businessName) +
                                           ",\"p_owner_name\":" + quoted(ownerName) +
                                           ",\"p_phone\":" + quoted(textOf(metadata, "phone")) +
                                           ",\"p_city\":" + quoted(textOf(metadata, "city")) + "}";
                co_await client.rpc(QString::fromUtf8("complete_self_registration"), params);
                context = co_await currentUserContext();
            }
        }
        if (!context)
            throw CloudStateError(QStringLiteral("Bu bulut hesabına bağlı aktif bir salon kullanıcısı bulunamadı."));
        if (!context->isActive)
            throw CloudInactiveUserError(QStringLiteral("Bu kullanıcı hesabı yönetici tarafından pasife alınmış."));
        co_await _setContext(*context);
        business = context->business;
    } catch (...) {
        // Kept for later because C++ allows no co_await inside a catch handler, and undoing the
        // sign-in has to wait for the sign-out and the file.
        failure = std::current_exception();
    }
    if (!failure) co_return business;
    try {
        // A failed sign-out is passed over: the context and metadata below still have to be put
        // back, and the caller is to get the first failure.
        co_await client.signOut();
    } catch (...) {
    }
    userContext = previousContext;
    // An inactive user of another business, for example, has by now replaced the metadata with
    // fresh ones through currentUserContext(). The copy brings back the earlier record states and
    // unsent deletions, and the save below puts them on disk again.
    localMeta = previousMeta;
    co_await _saveMeta();
    std::rethrow_exception(failure);
}

// signIn() leaves the context in userContext. The second question is for the case that another
// call cleared it in the meantime.
QCoro::Task<CloudUserContext> CloudSyncService::signInUser(QString email, QString password) {
    co_await signIn(email, password);
    std::optional<CloudUserContext> context = userContext;
    if (!context) context = co_await currentUserContext();
    if (!context) throw CloudStateError(QStringLiteral("Bulut kullanıcı profili bulunamadı."));
    co_return *context;
}

// Keeps the device id, the business, the record states, what was set aside and the unsent
// deletions, so that a later sign-in to the same business goes on from them. The cached role,
// permissions, user id and linked staff are not carried over, and neither is the change mark.
QCoro::Task<> CloudSyncService::signOut() {
    SupabaseClient *client = client_.get();
    userContext.reset();
    CloudLocalMeta next = CloudLocalMeta::fresh();
    next.deviceId = localMeta.deviceId;
    next.businessId = localMeta.businessId;
    next.businessCode = localMeta.businessCode;
    next.businessName = localMeta.businessName;
    next.cachedEmail = localMeta.cachedEmail;
    next.recordStates = localMeta.recordStates;
    next.setAside = localMeta.setAside;
    next.unsentDeletions = localMeta.unsentDeletions;
    localMeta = std::move(next);
    co_await _saveMeta();
    // Comes last, so that the context is gone and the metadata are written even when the backend
    // cannot be reached.
    if (client) co_await client->signOut();
}

// ---- Records

std::vector<CloudRecord> CloudSyncService::decodeRecords(const std::string &answer) {
    // One row's number past the bound would fail the whole answer (or read as something else): it is marked in its
    // payload (`jsonnumbers::holdsRefusedNumber`), and the run leaves that row alone.
    const std::optional<std::string> bounded = jsonnumbers::refuseUnboundedNumbers(answer);
    // The elements below point into this parser's memory, so it has to live as long as they are
    // used. The records hold their own copies and may outlive it.
    simdjson::dom::parser parser;
    // simdjson reads a little past the end of its input and needs spare bytes there, hence the
    // padded copy.
    simdjson::padded_string padded(bounded ? *bounded : answer);
    simdjson::dom::element root;
    if (parser.parse(padded).get(root)) throw CloudStateError(QStringLiteral("Bulut kayıtları okunamadı."));
    std::vector<CloudRecord> records;
    // JSON that is no list gives no records, while text that cannot be parsed has already thrown
    // above.
    if (!root.is_array()) return records;
    simdjson::dom::array rows = root.get_array().value_unsafe();
    records.reserve(rows.size());
    // A missing or null field gives an empty text, a string its value, and anything else its JSON
    // text, so a record id sent as the number 12 is read as "12".
    auto text = [](simdjson::dom::object row, const char *key) -> QString {
        simdjson::dom::element value;
        if (row.at_key(key).get(value) || value.is_null()) return {};
        if (value.is_string()) return JsonValue(value).toQString();
        return QString::fromStdString(simdjson::minify(value));
    };
    for (simdjson::dom::element element : rows) {
        // A skipped row is also missing from the count that decodeRecordPage() hands to the page
        // check.
        if (!element.is_object()) continue;
        simdjson::dom::object row = element.get_object().value_unsafe();
        CloudRecord record;
        record.entityType = text(row, "entity_type");
        record.recordId = text(row, "record_id");
        simdjson::dom::element value;
        // get() answers an error code, so the ! means that the field is there. A missing or null
        // version leaves the record's default; one of another type fails the whole answer.
        if (!row.at_key("version").get(value) && !value.is_null()) {
            if (!value.is_number()) throw CloudStateError(QStringLiteral("Bulut kaydının sürümü sayı değil."));
            record.version = JsonValue(value).numberAsInt();
        }
        // Kept as compact JSON text. A payload that is missing or no object leaves the text empty.
        if (!row.at_key("payload").get(value) && value.is_object()) record.payload = simdjson::minify(value);
        record.checksum = text(row, "checksum");
        // The presence of a time is what marks a deletion; the time itself is not read, so a
        // malformed one still counts.
        record.deleted = !row.at_key("deleted_at").get(value) && !value.is_null();
        const QString updatedAt = text(row, "updated_at");
        if (const auto time = LocalDateTime::parse(updatedAt)) record.updatedAtMicros = time->toEpochMicros();
        if (!row.at_key("change_seq").get(value) && value.is_number())
            record.changeSeq = JsonValue(value).numberAsInt();
        records.push_back(std::move(record));
    }
    return records;
}

namespace {

// change_seq, entity_type and record_id have to stay among these columns: decodeRecordPage()
// builds the start of the next page from them.
const QString kRecordColumns =
    QStringLiteral("entity_type,record_id,version,payload,checksum,deleted_at,updated_at,updated_by_device,change_seq");
// The record table's rows in the order they were written: the change number is unique above 0, and rows written
// before it was kept (all 0) stand in the order of their key.
const std::vector<RowKeyColumn> kRecordKey{
    {QStringLiteral("change_seq"), true}, {QStringLiteral("entity_type")}, {QStringLiteral("record_id")}};

// A value of an "in.(…)" list, quoted so that commas and quotes in ids stay inside it.
QString listItem(const QString &value) {
    // Backslashes are doubled first; the other way round, those just added before the quotes would
    // be doubled too. An id a"b comes out as "a\"b" with its outer quotes.
    QString escaped = value;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// One page as a worker decoded it: its rows, how many the answer held and the key of the last.
template <class Rows>
struct DecodedPage {
    Rows rows;
    // Kept apart from the rows because a decoder may leave some out, and the page check needs the
    // number the answer held.
    qsizetype count = 0;
    // One value for each key column, in the order of the key; empty for a page without rows.
    QStringList lastKey;
};

// Every row of a read, in pages (row_pages.h), each decoded on a worker by `decode` (QByteArrayList →
// DecodedPage<Rows>). A page whose answer does not hold the rows its range names, or that the backend cut short,
// fails the read: it is never taken for the whole.
template <class Rows, class Decode>
QCoro::Task<std::vector<Rows>> readPages(SupabaseClient &client, QString table, QString columns,
                                         SupabaseClient::Filters filters, std::vector<RowKeyColumn> key, int pageSize,
                                         Decode decode) {
    // The order has to follow the same key the pages continue from. As each page asks for the rows
    // after the last key seen, and not for an offset, rows added or removed during the read do not
    // shift the later pages.
    filters.emplace_back(QStringLiteral("order"), rowKeyOrder(key));
    filters.emplace_back(QStringLiteral("limit"), QString::number(pageSize));
    std::vector<Rows> pages;
    QStringList last;
    for (;;) {
        // A fresh copy for each page, since the conditions for its start would otherwise pile up
        // from one request to the next.
        SupabaseClient::Filters asked = filters;
        for (auto &filter : rowsAfter(key, last)) asked.push_back(std::move(filter));
        // The first page asks for the total as well: a backend that answers fewer rows than a page at once says so.
        const bool first = last.isEmpty();
        SupabaseClient::RowsPage page = co_await client.selectPage(table, columns, std::move(asked), first);
        // The parts are moved into the task, and the page comes back behind a shared pointer, so
        // neither the answer nor the decoded rows are copied between the threads.
        auto work = [decode, parts = std::move(page.parts)]() mutable {
            return std::make_shared<DecodedPage<Rows>>(decode(std::move(parts)));
        };
        QFuture<std::shared_ptr<DecodedPage<Rows>>> decoding = QtConcurrent::run(&platform::workers(), std::move(work));
        const std::shared_ptr<DecodedPage<Rows>> decoded = co_await decoding;
        // Tested before the rows are kept: a refused page throws away the whole read, the pages
        // before it included.
        if (const std::optional<QString> refusal = pageRefusal(page.contentRange, decoded->count, pageSize))
            throw CloudStateError(*refusal);
        const bool ends = pageEndsRead(page.contentRange, decoded->count, pageSize);
        pages.push_back(std::move(decoded->rows));
        // Stands before the test of the key, because an empty last page has no key and would be
        // refused there.
        if (ends) break;
        // Each page starts after the last row of the one before; one that does not move on would never end.
        if (decoded->lastKey.size() != qsizetype(key.size()) || decoded->lastKey == last)
            throw CloudStateError(QStringLiteral("Bulut sunucusu kayıtları sırasıyla vermedi; liste alınmadı."));
        last = std::move(decoded->lastKey);
    }
    co_return pages;
}

DecodedPage<std::vector<CloudRecord>> decodeRecordPage(QByteArrayList parts) {
    DecodedPage<std::vector<CloudRecord>> page;
    page.rows = decodeRecordAnswer(std::move(parts));
    page.count = qsizetype(page.rows.size());
    if (!page.rows.empty()) {
        const CloudRecord &last = page.rows.back();
        // In the order of kRecordKey, which has to change together with this line. A last row with
        // change number 57, collection "patients" and id "p9" gives 57, patients, p9, and the next
        // page starts after it.
        page.lastKey = {QString::number(last.changeSeq), last.entityType, last.recordId};
    }
    return page;
}

}  // namespace

// Joins the pages into one list that holds each record key once, in the order of first sight. The
// pages are used up: rows are moved out, and each page is freed once it has been gone through.
std::vector<CloudRecord> CloudSyncService::joinRecordPages(std::vector<std::vector<CloudRecord>> pages) {
    // A single page is handed back as it is, without the cost of an index.
    if (pages.size() == 1) return std::move(pages.front());
    std::size_t total = 0;
    for (const auto &page : pages) total += page.size();
    std::vector<CloudRecord> records;
    records.reserve(total);
    // A row rewritten while the pages were read comes again in a later page, with a higher change number.
    QHash<QString, std::size_t> at;
    at.reserve(qsizetype(total));
    for (auto &page : pages) {
        for (CloudRecord &record : page) {
            QString key = record.key();
            // Example: a record read on the first page with change number 12 and again on the
            // third with 90 keeps its first place in the list but gets the content of 90. On equal
            // numbers the later page wins.
            const auto seen = at.constFind(key);
            if (seen == at.cend()) {
                at.insert(std::move(key), records.size());
                records.push_back(std::move(record));
            } else if (record.changeSeq >= records[*seen].changeSeq) {
                records[*seen] = std::move(record);
            }
        }
        page = {};
    }
    return records;
}

// The way by which the three fetchRecords methods read, limited here to the current business.
// Callers return early while the business id is empty, as the filter would otherwise compare with
// nothing. Deleted records are not filtered out; they come with their deleted flag set.
QCoro::Task<std::vector<CloudRecord>> CloudSyncService::_selectRecords(SupabaseClient::Filters filters) {
    SupabaseClient &client = _requireClient();
    filters.insert(filters.begin(), {QStringLiteral("business_id"), QStringLiteral("eq.") + localMeta.businessId});
    // A whole business's records can be large: each page decoded off the UI thread, and the pages joined there
    // too, handed over whole (a future's result is copied).
    std::vector<std::vector<CloudRecord>> pages =
        co_await readPages<std::vector<CloudRecord>>(client, QStringLiteral("salon_records"), kRecordColumns,
                                                     std::move(filters), kRecordKey, rowsPerPage_, decodeRecordPage);
    auto join = [pages = std::move(pages)]() mutable {
        return std::make_shared<std::vector<CloudRecord>>(joinRecordPages(std::move(pages)));
    };
    QFuture<std::shared_ptr<std::vector<CloudRecord>>> joining =
        QtConcurrent::run(&platform::workers(), std::move(join));
    // The worker is done with the list by now, so its rows can be moved out instead of copied.
    std::vector<CloudRecord> records = std::move(*co_await joining);
    // Counted after the join, so a row that came on two pages counts once.
    recordRowsFetched_ += static_cast<std::int64_t>(records.size());
    co_return records;
}

// Reads the pages in the order of keyColumn, because paging needs a unique and steady key, and
// sorts by creation time afterwards. The columns therefore have to contain both keyColumn and
// created_at, and the values of keyColumn have to be unique.
QCoro::Task<std::vector<std::string>> CloudSyncService::_selectRowsNewestFirst(
    QString table, QString columns, std::vector<std::pair<QString, QString>> filters, QString keyColumn) {
    SupabaseClient &client = _requireClient();
    using Rows = std::vector<std::pair<std::int64_t, std::string>>;  // created_at (micros), the row's text
    auto decode = [keyColumn](QByteArrayList parts) {
        DecodedPage<Rows> page;
        const QByteArray text = parts.join();
        const json rows = parseAnswer(text);
        if (!rows.is_array()) throw CloudStateError(QStringLiteral("Bulut yanıtı okunamadı."));
        // Counts every item of the answer, including those the loop skips because they are no
        // objects.
        page.count = qsizetype(rows.size());
        for (const json &row : rows) {
            if (!row.is_object()) continue;
            const std::optional<LocalDateTime> created = LocalDateTime::parse(textOf(row, "created_at"));
            // The smallest number stands in for a missing or unreadable time, which sends the row
            // to the end of the descending sort below.
            page.rows.emplace_back(created ? created->toEpochMicros() : std::numeric_limits<std::int64_t>::min(),
                                   row.dump());
        }
        if (!rows.empty()) page.lastKey = {textOf(rows.back(), keyColumn.toUtf8().constData())};
        return page;
    };
    // Named before the wait: a braced list inside a co_await expression does not compile with GCC 12.
    std::vector<RowKeyColumn> key{RowKeyColumn{keyColumn}};
    std::vector<Rows> pages =
        co_await readPages<Rows>(client, table, columns, std::move(filters), std::move(key), rowsPerPage_, decode);
    Rows all;
    for (Rows &page : pages) std::move(page.begin(), page.end(), std::back_inserter(all));
    // Newest first, those without a time last.
    std::stable_sort(all.begin(), all.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    std::vector<std::string> rows;
    rows.reserve(all.size());
    for (auto &[created, text] : all) rows.push_back(std::move(text));
    co_return rows;
}

// Without a business nothing is asked, so an empty list can mean that as well as a business
// without records.
QCoro::Task<std::vector<CloudRecord>> CloudSyncService::fetchRecords() {
    if (localMeta.businessId.isEmpty()) co_return std::vector<CloudRecord>{};
    co_return co_await _selectRecords({});
}

// The mark itself is left out: 120 gives the rows from 121 on. Rows still at change number 0 are
// therefore not found with a mark of 0 or more; fetchRecords() reads those.
QCoro::Task<std::vector<CloudRecord>> CloudSyncService::fetchRecordsChangedSince(std::int64_t mark) {
    if (localMeta.businessId.isEmpty()) co_return std::vector<CloudRecord>{};
    SupabaseClient::Filters filters;
    filters.emplace_back(QStringLiteral("change_seq"), QStringLiteral("gt.") + QString::number(mark));
    co_return co_await _selectRecords(std::move(filters));
}

// Takes keys of the form "collection/id" and asks for them collection by collection, as one list
// of ids can be matched against just one collection. Keys the backend does not hold are simply
// missing from the result, with no error.
QCoro::Task<std::vector<CloudRecord>> CloudSyncService::fetchRecordsByKeys(QStringList keys) {
    std::vector<CloudRecord> records;
    if (localMeta.businessId.isEmpty()) co_return records;
    std::map<QString, QStringList> idsByCollection;
    for (const QString &key : keys) {
        // Split at the first slash, so an id may contain more of them: "a/b/c" is id "b/c" of
        // collection "a". A key without a slash, or with nothing before it, is passed over.
        const qsizetype slash = key.indexOf(QLatin1Char('/'));
        if (slash > 0) idsByCollection[key.left(slash)].append(listItem(key.mid(slash + 1)));
    }
    // With 250 ids of one collection, three calls are made, for 100, 100 and 50. Each call may
    // itself be read in pages.
    constexpr qsizetype kIdsPerCall = 100;  // keeps the address short
    for (const auto &[collection, ids] : idsByCollection)
        for (qsizetype start = 0; start < ids.size(); start += kIdsPerCall) {
            SupabaseClient::Filters filters;
            filters.emplace_back(QStringLiteral("entity_type"), QStringLiteral("eq.") + collection);
            filters.emplace_back(
                QStringLiteral("record_id"),
                QStringLiteral("in.(") + ids.mid(start, kIdsPerCall).join(QLatin1Char(',')) + QLatin1Char(')'));
            std::vector<CloudRecord> part = co_await _selectRecords(std::move(filters));
            std::move(part.begin(), part.end(), std::back_inserter(records));
        }
    co_return records;
}

// Accepts the mark as a whole number or as a text of digits. Anything else throws, null included,
// so a missing mark is not mistaken for 0, from which fetchRecordsChangedSince() would read.
QCoro::Task<std::int64_t> CloudSyncService::fetchChangeMark() {
    SupabaseClient &client = _requireClient();
    const QByteArray answer = co_await client.rpc(QStringLiteral("salon_record_change_mark"),
                                                  "{\"p_business_id\":" + quoted(localMeta.businessId) + "}");
    const json value = parseAnswer(answer);
    if (value.is_number_integer()) co_return value.get<std::int64_t>();
    if (value.is_string()) co_return std::stoll(value.get<std::string>());
    throw std::runtime_error("Bulut değişiklik işareti okunamadı.");
}

// Sends one record with the version this device believes the backend holds. A version conflict
// comes back in the result and not as an exception, so callers have to look at ok and conflict.
// Exceptions are left for a failed call or a version that cannot be read.
QCoro::Task<CloudRecordPushResult> CloudSyncService::pushRecord(QString checksum, bool deleted, QString entityType,
                                                                std::int64_t expectedVersion, std::string payload,
                                                                QString recordId) {
    SupabaseClient &client = _requireClient();
    std::string params;
    // Room for the payload and the short fields around it, so that a large payload is not copied
    // again and again as the text grows.
    params.reserve(payload.size() + 512);
    params += "{\"p_business_id\":" + quoted(localMeta.businessId);
    params += ",\"p_entity_type\":" + quoted(entityType);
    params += ",\"p_record_id\":" + quoted(recordId);
    params += ",\"p_expected_version\":" + std::to_string(expectedVersion);
    params += ",\"p_payload\":";
    // Joined in as it is, without parsing or quoting, so it has to be valid JSON already. An empty
    // one, as a deletion may have, becomes an empty object.
    params += payload.empty() ? std::string("{}") : payload;
    params += ",\"p_checksum\":" + quoted(checksum);
    params += ",\"p_device_id\":" + quoted(localMeta.deviceId);
    params += deleted ? ",\"p_deleted\":true}" : ",\"p_deleted\":false}";
    const QByteArray answer = co_await client.rpc(QString::fromUtf8("upsert_salon_record"), std::move(params));
    const json object = asMap(parseAnswer(answer));
    CloudRecordPushResult result;
    // An answer without a boolean ok leaves the default of the result; the same holds for conflict
    // below.
    if (const auto ok = object.find("ok"); ok != object.end() && ok->is_boolean()) result.ok = ok->get<bool>();
    if (const auto version = object.find("version"); version != object.end()) result.version = versionOf(*version);
    result.checksum = textOf(object, "checksum");
    if (const auto conflict = object.find("conflict"); conflict != object.end() && conflict->is_boolean())
        result.conflict = conflict->get<bool>();
    co_return result;
}

// Sends the transfer and the balance, movement and stock item changes that belong to it in one
// call instead of pushing them as separate records. The payload and the list items have to be JSON
// texts already, as they are joined in unquoted.
QCoro::Task<CloudStockTransferAnswer> CloudSyncService::applyStockTransferTransition(CloudStockTransferStep step) {
    SupabaseClient &client = _requireClient();
    auto list = [](const std::vector<std::string> &items) {
        std::string text = "[";
        // The items {"a":1} and {"b":2} become [{"a":1},{"b":2}], and an empty list becomes [].
        for (std::size_t i = 0; i < items.size(); ++i) text += (i ? "," : "") + items[i];
        return text + "]";
    };
    std::string params = "{\"p_business_id\":" + quoted(localMeta.businessId);
    params += ",\"p_action\":" + quoted(step.action);
    params += ",\"p_transfer_id\":" + quoted(step.transferId);
    params += ",\"p_expected_transfer_version\":" + std::to_string(step.expectedTransferVersion);
    params += ",\"p_transfer_payload\":" + (step.transferPayload.empty() ? std::string("{}") : step.transferPayload);
    params += ",\"p_transfer_checksum\":" + quoted(step.transferChecksum);
    params += ",\"p_balance_changes\":" + list(step.balanceChanges);
    params += ",\"p_movement_changes\":" + list(step.movementChanges);
    params += ",\"p_stock_item_changes\":" + list(step.stockItemChanges);
    params += ",\"p_device_id\":" + quoted(localMeta.deviceId) + "}";
    const QString name = QStringLiteral("apply_stock_transfer_transition_v2");
    const QByteArray answer = co_await client.rpc(name, std::move(params));
    const json object = asMap(parseAnswer(answer));
    CloudStockTransferAnswer result;
    if (const auto ok = object.find("ok"); ok != object.end() && ok->is_boolean()) result.ok = ok->get<bool>();
    // Set just when the backend sent a text, so the default message of the answer type stands
    // otherwise.
    if (const QString message = textOf(object, "message"); !message.isEmpty()) result.message = message;
    co_return result;
}

// Gives nothing when there is no business or the answer is no single row object; a failed call
// throws instead.
QCoro::Task<std::optional<CloudSnapshot>> CloudSyncService::fetchSnapshot() {
    if (localMeta.businessId.isEmpty()) co_return std::nullopt;
    SupabaseClient &client = _requireClient();
    SupabaseClient::Filters filters;
    filters.emplace_back(QStringLiteral("business_id"), QStringLiteral("eq.") + localMeta.businessId);
    const QString table = QStringLiteral("salon_snapshots");
    const QString columns = QStringLiteral("version,payload,checksum,updated_at,updated_by_device");
    const QByteArray answer = co_await client.select(table, columns, std::move(filters), true);
    const json row = parseAnswer(answer);
    if (!row.is_object()) co_return std::nullopt;
    // Called for its check alone: a version that cannot be read throws, and the number is not
    // kept.
    if (const auto version = row.find("version"); version != row.end()) versionOf(*version);
    CloudSnapshot snapshot;
    snapshot.payload = textOf(row, "payload").toStdString();
    snapshot.checksum = textOf(row, "checksum");
    co_return snapshot;
}

QCoro::Task<std::vector<CloudBusinessUser>> CloudSyncService::listBusinessUsers() {
    std::vector<CloudBusinessUser> profiles;
    if (localMeta.businessId.isEmpty()) co_return profiles;
    SupabaseClient::Filters filters;
    filters.emplace_back(QStringLiteral("business_id"), QStringLiteral("eq.") + localMeta.businessId);
    const QString table = QStringLiteral("business_user_profiles");
    const QString columns = QStringLiteral(
        "auth_user_id,app_user_id,display_name,email,role,permissions,linked_staff_id,is_active,"
        "must_change_password,last_login_at,created_at");
    // The table is read in the order of auth_user_id, which is why that column and created_at have
    // to stay in the list above.
    const std::vector<std::string> rows =
        co_await _selectRowsNewestFirst(table, columns, std::move(filters), QStringLiteral("auth_user_id"));
    for (const std::string &text : rows) {
        const json row = json::parse(text, nullptr, false);
        if (!row.is_object()) continue;
        // The fields a row shares with a login's context are read by the same function, so role
        // defaults and repeated permissions are treated alike in both.
        const CloudUserContext asContext = CloudUserContext::fromJson(text);
        CloudBusinessUser profile;
        profile.authUserId = asContext.authUserId;
        profile.appUserId = asContext.appUserId;
        profile.displayName = textOf(row, "display_name");
        profile.email = asContext.email;
        profile.role = asContext.role;
        profile.permissions = asContext.permissions;
        profile.linkedStaffId = asContext.linkedStaffId;
        profile.isActive = asContext.isActive;
        profile.mustChangePassword = asContext.mustChangePassword;
        profile.lastLoginAt = LocalDateTime::parse(textOf(row, "last_login_at"));
        profiles.push_back(std::move(profile));
    }
    co_return profiles;
}

QCoro::Task<std::string> CloudSyncService::manageBusinessUser(std::string payloadObject) {
    const QString name = QString::fromUtf8("manage-business-user");
    const QString failure = QStringLiteral("Bulut kullanıcı işlemi tamamlanamadı (%1).");
    co_return co_await _invokeBusinessFunction(name, std::move(payloadObject), failure);
}

// Calls a backend function for the current business and gives its answer as the text of one
// object: a list gives its first object, and an unreadable answer gives "{}". A payload that is no
// JSON object is left out, and the function then gets the business id alone.
QCoro::Task<std::string> CloudSyncService::_invokeBusinessFunction(QString name, std::string payloadObject,
                                                                   QString failureText) {
    SupabaseClient &client = _requireClient();
    json body = json::object();
    body["businessId"] = localMeta.businessId.toStdString();
    const json payload = json::parse(payloadObject, nullptr, false);
    if (payload.is_object())
        for (const auto &[key, value] : payload.items()) body[key] = value;
    const SupabaseClient::FunctionAnswer answer = co_await client.invokeFunction(name, body.dump());
    const json parsed = parseAnswer(answer.body);
    if (answer.status < 200 || answer.status > 299) {
        // The backend's own message goes to the user when there is one. Otherwise the caller's
        // text is used with the status in place of %1, so a 503 ends in "(503).".
        if (parsed.is_object() && parsed.contains("message") && !parsed["message"].is_null())
            throw CloudHttpError(answer.status, textOf(parsed, "code"), textOf(parsed, "message"), answer.body);
        throw CloudHttpError(answer.status, {}, failureText.arg(answer.status), answer.body);
    }
    co_return asMap(parsed).dump();
}

// Answers false for a wrong password, and also when there is no session email or the password is
// empty, in which case nothing is sent.
QCoro::Task<bool> CloudSyncService::confirmCurrentPassword(QString password) {
    SupabaseClient &client = _requireClient();
    const QString email = client.session() ? client.session()->email : QString();
    if (email.isEmpty() || password.isEmpty()) co_return false;
    try {
        // The same login signs in again: its session is renewed, nothing else changes.
        co_await client.signInWithPassword(email, password);
    } catch (const CloudHttpError &error) {
        // A 400 or 401 from the sign-in itself means the password was refused. Other failures are
        // passed on, so that a lost connection is not shown as a wrong password.
        if (error.fromAuth() && (error.status() == 400 || error.status() == 401)) co_return false;
        throw;
    }
    co_return true;
}

// Three steps in a fixed order: the password is changed, the backend notes that it was, and the
// context is read again. When the second step throws, the new password is already in force.
QCoro::Task<> CloudSyncService::updateCurrentPassword(QString newPassword) {
    // Tested before anything is sent. size() counts UTF-16 units, so a character outside the basic
    // plane counts as two.
    if (newPassword.size() < 8) throw CloudStateError(QStringLiteral("Bulut şifresi en az 8 karakter olmalıdır."));
    SupabaseClient &client = _requireClient();
    co_await client.updatePassword(newPassword);
    const QByteArray answer = co_await client.rpc(QString::fromUtf8("mark_current_password_changed"), "{}");
    const json object = asMap(parseAnswer(answer));
    const auto ok = object.find("ok");
    if (ok == object.end() || !ok->is_boolean() || !ok->get<bool>())
        throw CloudStateError(QStringLiteral("Şifre durumu sunucuda güncellenemedi."));
    // Brings mustChangePassword and the rest of the held context up to date with what the backend
    // has just noted.
    co_await currentUserContext();
}

// Replaces the record states, the change mark and the time of the last run, and waits for the
// file; keepRecordStates() does the same without waiting. A missing mark clears the one held.
QCoro::Task<> CloudSyncService::saveRecordStates(std::shared_ptr<const CloudRecordStates> states,
                                                 std::optional<CloudChangeMark> mark) {
    CloudLocalMeta next = localMeta;
    // Null becomes an empty map, because other methods use recordStates without testing the
    // pointer.
    next.recordStates = states ? std::move(states) : std::make_shared<const CloudRecordStates>();
    next.changeMark = std::move(mark);
    next.lastSyncAt = LocalDateTime::now();
    localMeta = std::move(next);
    co_await _saveMeta();
}

// Null states mean that the map stays as it is, for instance after it was changed in place, and
// just the mark and the time are renewed. The file is written in the background, and a failure is
// picked up later through takeRecordStatesWriteFailure().
void CloudSyncService::keepRecordStates(std::shared_ptr<CloudRecordStates> states,
                                        std::optional<CloudChangeMark> mark) {
    CloudLocalMeta next = localMeta;
    if (states) {
        // A second, writable hold on the same map, as localMeta is given it for reading;
        // recordStatesToChangeInPlace() hands out this one.
        ownStates_ = std::move(states);
        next.recordStates = ownStates_;
    }
    next.changeMark = std::move(mark);
    next.lastSyncAt = LocalDateTime::now();
    localMeta = std::move(next);
    metaStore_->saveInBackground(localMeta);
}

// Gives the map for changes without a copy, or null when somebody else holds it too. A background
// write that still keeps its copy of the metadata raises the count from 2 to 3 and gives null; the
// caller then has to build a new map and pass it to keepRecordStates(). The pointer is for use at
// once, since a later copy of localMeta shares the map again.
CloudRecordStates *CloudSyncService::recordStatesToChangeInPlace() {
    // Held by localMeta and ownStates_ alone: no copy of the metadata, no write, no worker reads them.
    if (!ownStates_ || localMeta.recordStates != ownStates_ || ownStates_.use_count() != 2) return nullptr;
    return ownStates_.get();
}

// Nobody waits for a background write, so its exception is kept by the metadata store until it is
// asked for here.
std::exception_ptr CloudSyncService::takeRecordStatesWriteFailure() { return metaStore_->takeBackgroundFailure(); }

void CloudSyncService::keepUnsentDeletions(const QSet<QString> &keys) {
    // Spares a write of the whole metadata, record states included, when the set is the same.
    if (localMeta.unsentDeletions == keys) return;
    CloudLocalMeta next = localMeta;
    next.unsentDeletions = keys;
    localMeta = std::move(next);
    // Before the file is read there is nothing to write over; without a business no run sends them.
    if (!metaFile_.isEmpty() && !localMeta.businessId.isEmpty()) metaStore_->saveInBackground(localMeta);
}

// Gives what to add to this device's change times. A clock five minutes ahead makes the server's
// lead -300,000,000, which is returned and moves the times back. Half a minute ahead, any time
// behind, or 40 days ahead gives 0, as does a client that has not measured yet.
std::int64_t CloudSyncService::changeTimeCorrectionMicros() const {
    constexpr std::int64_t kMinute = 60'000'000;
    constexpr std::int64_t kMonth = 31LL * 24 * 60 * kMinute;
    const std::optional<std::int64_t> ahead = client_ ? client_->serverClockAheadMicros() : std::nullopt;
    // Only a clock ahead is moved back: its changes would otherwise win over later ones without a word to anyone.
    // A clock behind loses to earlier changes, and its desk is told each time. An answer's date more than a month
    // off is no clock to go by (a proxy's, a broken header): nothing is moved.
    return ahead && *ahead <= -kMinute && *ahead >= -kMonth ? *ahead : 0;
}

// Adds states for records that have none and leaves the existing ones untouched. Nothing is
// written here; the next save of the metadata takes them along. After an addition localMeta holds
// another map than ownStates_, so recordStatesToChangeInPlace() answers null until
// keepRecordStates() is given a map again.
void CloudSyncService::keepMissingRecordStates(const CloudRecordStates &states) {
    std::optional<CloudRecordStates> merged;
    for (auto it = states.cbegin(); it != states.cend(); ++it) {
        if (localMeta.recordStates->contains(it.key())) continue;
        // The held map is shared and read-only, so it is copied, but not before the first missing
        // state turns up; when none is missing, no copy is made.
        if (!merged) merged = *localMeta.recordStates;
        merged->insert(it.key(), it.value());
    }
    if (!merged) return;
    CloudLocalMeta next = localMeta;
    next.recordStates = std::make_shared<const CloudRecordStates>(std::move(*merged));
    localMeta = std::move(next);
}

QCoro::Task<> CloudSyncService::sendPasswordResetEmail(QString email) {
    SupabaseClient &client = _requireClient();
    co_await client.resetPasswordForEmail(simpleLower(email.trimmed()), config_.passwordResetUrl);
}

// ---- Accounts

QString CloudSyncService::ownerDisplayName(const QString &ownerName, const QString &email) {
    const QString name = ownerName.trimmed();
    if (!name.isEmpty()) return name;
    // Without a name, the part of the lowered address before the @ serves as one.
    return simpleLower(email.trimmed()).section(QLatin1Char('@'), 0, 0);
}

std::string CloudSyncService::signUpMetadata(const QString &businessName, const QString &ownerName,
                                             const QString &email, const QString &phone, const QString &city) {
    const std::string owner = ownerDisplayName(ownerName, email).toStdString();
    json metadata = json::object();
    // The text "true" and not a boolean, the form signIn() compares with. The names of this mark
    // and of the business, owner, phone, city and display name fields have to match those signIn()
    // reads back after the email is confirmed.
    metadata["vorla_self_registration"] = "true";
    metadata["registration_product_code"] = "veterinary";
    metadata["business_name"] = businessName.trimmed().toStdString();
    metadata["owner_name"] = owner;
    metadata["phone"] = phone.trimmed().toStdString();
    metadata["city"] = city.trimmed().toStdString();
    // This program keeps veterinary records only, whatever sector a caller names.
    metadata["customer_profile_sector"] = "veterinary";
    metadata["display_name"] = owner;
    return metadata.dump();
}

// Creates the login and, when the backend opens a session at once, its business too. Otherwise the
// result just says that the email has to be confirmed, and the registration is left to the first
// signIn(), which finds the details in the sign-up metadata.
QCoro::Task<CloudAccountCreationResult> CloudSyncService::createAccount(QString businessName, QString city,
                                                                        QString email, QString ownerName,
                                                                        QString password, QString phone,
                                                                        QString customerProfileSector) {
    Q_UNUSED(customerProfileSector);
    SupabaseClient &client = _requireClient();
    const QString address = simpleLower(email.trimmed());
    const QString name = businessName.trimmed();
    const QString owner = ownerDisplayName(ownerName, address);
    const QByteArray answer =
        co_await client.signUp(address, password, signUpMetadata(name, owner, address, phone, city));
    const json parsed = parseAnswer(answer);
    CloudAccountCreationResult result;
    // The token in the answer is the sign that a session is open; without it the calls below would
    // have no login to act for.
    if (!parsed.is_object() || !parsed.contains("access_token")) {
        result.needsEmailConfirmation = true;
        co_return result;
    }
    std::optional<CloudUserContext> context = co_await currentUserContext();
    // The registration is sent just when the new login has no context yet, so a business that
    // already exists is not registered a second time.
    if (!context) {
        json params = json::object();
        params["p_name"] = name.toStdString();
        params["p_owner_name"] = owner.toStdString();
        params["p_phone"] = phone.trimmed().toStdString();
        params["p_city"] = city.trimmed().toStdString();
        co_await client.rpc(QString::fromUtf8("complete_self_registration"), params.dump());
        context = co_await currentUserContext();
    }
    if (!context)
        throw CloudStateError(QStringLiteral("İşletme kaydı oluşturuldu ancak kullanıcı profili hazırlanamadı."));
    // currentUserContext has made it the held context and written the new business into the metadata.
    result.business = context->business;
    co_return result;
}

// ---- Announcements

std::vector<CloudAnnouncement> CloudSyncService::decodeAnnouncements(const std::string &answer) {
    std::vector<CloudAnnouncement> list;
    const json parsed = json::parse(answer, nullptr, false);
    // Text that is no JSON or no list gives no announcements and no error.
    if (!parsed.is_array()) return list;
    for (const json &element : parsed) {
        if (!element.is_object()) continue;
        auto present = [&element](const char *key) {
            const auto it = element.find(key);
            return it != element.end() && !it->is_null();
        };
        CloudAnnouncement announcement;
        announcement.id = textOf(element, "id");
        if (announcement.id.isEmpty()) continue;
        // A missing or null title or severity keeps the default of the announcement type.
        if (present("title")) announcement.title = textOf(element, "title");
        announcement.message = textOf(element, "message");
        if (present("severity")) announcement.severity = textOf(element, "severity");
        const auto login = element.find("show_on_login");
        // Just a real boolean true counts; the text "true" or the number 1 leaves the announcement
        // off the login window.
        announcement.showOnLogin = login != element.end() && login->is_boolean() && login->get<bool>();
        const std::optional<LocalDateTime> published = LocalDateTime::parse(textOf(element, "published_at"));
        // An announcement without a readable time is dated to the moment it is decoded, so its
        // time differs from one call to the next.
        announcement.publishedAt = published ? *published : LocalDateTime::now();
        list.push_back(std::move(announcement));
    }
    return list;
}

// Answers an empty list without a call while no business is known. The call itself carries no
// parameters, so the business is not named in it.
QCoro::Task<std::vector<CloudAnnouncement>> CloudSyncService::listAnnouncements() {
    if (localMeta.businessId.isEmpty()) co_return std::vector<CloudAnnouncement>{};
    SupabaseClient &client = _requireClient();
    const QByteArray answer = co_await client.rpc(QString::fromUtf8("current_announcements"), "{}");
    co_return decodeAnnouncements(answer.toStdString());
}
