/*
 * Checks that store operations tell the views exactly which records they changed, and that the
 * record texts the store keeps for its document stay in step with those records. The fixture seeds
 * a clinic, signs in its owner and collects StoreChange batches from the stateChanged signal. A
 * test gives expectEach a table of cases, which it runs in order against one shared store, so
 * later cases build on what earlier ones created. After an operation its expected batch is worked
 * out and compared with the announced one, and staleKeptTexts then compares kept texts and
 * checksums with freshly written ones. The last test edits a record silently to show that this
 * comparison does notice a change no batch named.
 */
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <vector>

#include "core/access_support.h"
#include "core/persistence/record_json.h"
#include "core/persistence/state_lists.h"
#include "core/records/appointment.h"
#include "core/records/business.h"
#include "core/records/customer.h"
#include "core/records/finance.h"
#include "core/records/stock.h"
#include "core/records/veterinary_clinical.h"
#include "core/records/veterinary_diagnostics.h"
#include "core/rules/permissions.h"
#include "core/store/app_store.h"
#include "core/store/app_store_accounts.h"
#include "core/store/app_store_announcements.h"
#include "core/store/app_store_backups.h"
#include "core/store/app_store_branches.h"
#include "core/store/app_store_cash.h"
#include "core/store/app_store_customers.h"
#include "core/store/app_store_dashboard.h"
#include "core/store/app_store_direct_sales.h"
#include "core/store/app_store_examinations.h"
#include "core/store/app_store_hospitalizations.h"
#include "core/store/app_store_imaging.h"
#include "core/store/app_store_lab_results.h"
#include "core/store/app_store_loyalty.h"
#include "core/store/app_store_online_booking.h"
#include "core/store/app_store_prescriptions.h"
#include "core/store/app_store_reminders.h"
#include "core/store/app_store_services.h"
#include "core/store/app_store_staff.h"
#include "core/store/app_store_stock.h"
#include "core/store/app_store_stock_transfers.h"
#include "core/store/app_store_suppliers.h"
#include "core/store/app_store_surgeries.h"
#include "core/store/app_store_tickets.h"
#include "core/store/app_store_users.h"
#include "core/store/app_store_vaccinations.h"
#include "core/store/app_store_veterinary.h"
#include "core/store/app_store_vitals.h"
#include "support/test_environment.h"

namespace {

// The records whose kept text (or checksum) is not the one written afresh now, as "collection/id".
// Each record named by the batch is first asked for alone, then every collection in list order.
QStringList staleKeptTexts(AppStore &store, const StoreChange &named = {}) {
    // A result entry is either "collection/id" for one record or just the collection key when the
    // sizes disagree. One record can appear twice, once from the single lookup and once from the
    // pass over its collection, so tests compare with an empty list or with an exact one.
    QStringList stale;
    // The callback is generic because each collection holds a different record type. It runs once
    // per collection, so a return inside it ends the work on that collection and the others are
    // still checked.
    forEachCollection(store, [&](const CollectionInfo &info, const auto &list) {
        auto wrong = [&](const KeptRecordPtr &kept, const auto &record) {
            // The text is written from the live record on the spot, so any edit since the kept
            // text was made shows as a difference. A null kept record also counts as wrong, and
            // the checksum is compared separately because it could be out of step even when the
            // text matches.
            const std::string fresh = recordjson::recordText(record);
            return !kept || kept->text != fresh || kept->checksum != AppStore::_recordChecksum(fresh);
        };
        auto name = [&](const QString &id) { return info.keyText() + QLatin1Char('/') + id; };
        // A null pointer means the batch names no single ids for this collection, as with the
        // default empty batch, and the single lookups are skipped. They come before the call to
        // _keptTextsOf, so the one-record path is tested before the whole collection has been
        // asked for.
        if (const QStringList *ids = named.idsOf(info.collection))
            for (const QString &id : *ids) {
                const KeptRecordPtr kept = store._keptRecord(info.collection, id);
                const auto listed = std::find_if(list.begin(), list.end(), [&](const auto &r) { return r->id == id; });
                // A named record may have been removed by the operation. It is then not in the
                // list, and the right answer is that no kept record exists for it; a leftover one
                // is reported. A record still in the list has to match its fresh text.
                if (listed == list.end() ? kept != nullptr : wrong(kept, **listed)) stale << name(id);
            }
        const auto kept = store._keptTextsOf(info.collection);
        // The kept texts and the list are matched by index below, so unequal sizes would pair the
        // wrong records or read past the end. The collection key alone is reported in that case.
        if (kept->size() != list.size()) {
            stale << info.keyText();
            return;
        }
        for (std::size_t i = 0; i < list.size(); ++i)
            if (wrong((*kept)[i], *list[i])) stale << name(list[i]->id);
    });
    return stale;
}

// The sample clinic signed in as its owner, with every batch the store announces collected.
struct AreaChanges : ::testing::Test {
    // Declared before the store, so the environment is built first and is destroyed only after the
    // store is gone.
    TestEnvironment env;
    AppStore store;
    // Filled by the signal handler in the order of emission. expectEach clears it before a case
    // runs, and a few cases clear it again themselves after a preparatory step.
    std::vector<StoreChange> announced;

    void SetUp() override {
        store._seed();
        _ensureBranchFoundation(store);
        accesstest::signIn(store, QStringLiteral("user-owner"));
        // Connected last, so whatever seeding, the branch set-up and the sign-in announce is not
        // collected. The handler copies the batch, since the reference it receives need not
        // outlive the signal.
        QObject::connect(&store, &AppStore::stateChanged,
                         [this](const StoreChange &change) { announced.push_back(change); });
    }

    // An operation and the one batch it must announce (read after it ran).
    struct Case {
        // Added to the failure messages, so a mismatch can be traced to its row in the table.
        // Names such as "delete it" refer to the row before.
        const char *what;
        std::function<void()> run;
        // A function rather than a ready value, because many ids exist only once run has created
        // the record. It also lets expressions such as "the newest movement" pick up what the
        // operation has just added.
        std::function<StoreChange()> expected;
    };
    // Runs each case in turn: it announces exactly one batch, the expected one, and leaves no kept record
    // text behind (every text is kept from the start, so an edit the batch does not name shows).
    void expectEach(const std::vector<Case> &cases) {
        // Tests change records directly before they get here, and no batch names those edits.
        // Dropping the texts discards what was kept before them, and asking for the document then
        // keeps a text for the records as they stand now.
        store._dropAllKeptTexts();  // the test's own set-up edits records directly
        store._keptDocument();
        for (const auto &c : cases) {
            announced.clear();
            c.run();
            // A fatal check: it returns from expectEach, because announced[0] below needs at least
            // one entry and later cases often rely on this one. Zero batches and two batches both
            // fail, so an operation that touches several records has to gather them into one
            // announcement.
            ASSERT_EQ(announced.size(), 1u) << c.what;
            const StoreChange expected = c.expected();
            EXPECT_EQ(announced[0].collections, expected.collections) << c.what;
            EXPECT_EQ(announced[0].ids, expected.ids) << c.what;
            // Repeats the comparison one collection at a time so a failure prints the differing
            // ids and the collection key. A null list is shown as "(all)", which keeps a
            // collection named without ids apart from one with an empty id list. The lists are
            // compared in order, not as sets.
            for (std::size_t i = 0; i < kCollectionCount; ++i) {
                const QStringList *named = announced[0].idsOf(Collection(i));
                const QStringList *wanted = expected.idsOf(Collection(i));
                EXPECT_EQ(named ? *named : QStringList{QStringLiteral("(all)")},
                          wanted ? *wanted : QStringList{QStringLiteral("(all)")})
                    << c.what << " in " << collectionInfo(Collection(i)).key;
            }
            EXPECT_EQ(announced[0].settings, expected.settings) << c.what;
            EXPECT_EQ(announced[0].currentBranch, expected.currentBranch) << c.what;
            // Passing the batch makes the named records get looked up singly first. A difference
            // here means either that the operation changed a record it did not name, or that a
            // named record's kept text was not made again.
            EXPECT_EQ(staleKeptTexts(store, announced[0]), QStringList{}) << c.what;
        }
    }
};

// Address and phone stay empty, so cases differ only in the name. The name is read as UTF-8, which
// lets callers pass plain string literals with Turkish letters.
BranchForm branchForm(const char *name) { return {.address = {}, .name = QString::fromUtf8(name), .phone = {}}; }

// One batch of records, each named with its id, in the order given.
StoreChange records(std::initializer_list<std::pair<Collection, QString>> changed) {
    StoreChange change;
    for (const auto &[collection, id] : changed) change.merge(StoreChange::record(collection, id));
    return change;
}

}  // namespace

// Covers branches, an appointment, a user and settings in one chain. The branch cases depend on
// their order: the added branch is selected, then the main branch is renamed while it is not
// current, then the added one is deactivated while it is.
TEST_F(AreaChanges, EachOperationAnnouncesWhatItChanged) {
    const QString main = QStringLiteral("branch-main");
    const QString appointmentId = store.appointments.front()->id;
    const auto other = accesstest::addUser(store, QStringLiteral("user-2"), roles::staff);
    // Captured by reference and filled by the first case. The expected functions read it only
    // after run, so they see the new id and not the empty string it holds while the table is being
    // built.
    QString added;
    // Takes the batch by value and returns the altered copy, so one expression can ask for a
    // record change together with the current branch flag. Deactivating the selected branch needs
    // both, whereas renaming another branch must leave the flag unset.
    auto alsoCurrentBranch = [](StoreChange change) {
        change.currentBranch = true;
        return change;
    };
    expectEach({
        {"add a branch",
         [&] {
             EXPECT_EQ(addBranch(store, branchForm("Kuzey")), std::nullopt);
             added = store.branches.back()->id;
         },
         [&] { return StoreChange::record(Collection::branches, added); }},
        {"select it", [&] { selectBranch(store, added); }, [] { return StoreChange::ofCurrentBranch(); }},
        {"rename a branch that is not the current one",
         [&] { EXPECT_EQ(updateBranch(store, main, branchForm("Merkez"), true), std::nullopt); },
         [&] { return StoreChange::record(Collection::branches, main); }},
        {"deactivate the current branch",
         [&] { EXPECT_EQ(updateBranch(store, added, branchForm("Kuzey"), false), std::nullopt); },
         [&] { return alsoCurrentBranch(StoreChange::record(Collection::branches, added)); }},
        {"appointment notes",
         [&] { updateAppointmentNotes(store, *store.appointments.front(), QStringLiteral("Not")); },
         [&] { return StoreChange::record(Collection::appointments, appointmentId); }},
        {"toggle a user", [&] { EXPECT_EQ(toggleUserActive(store, *other), std::nullopt); },
         [] { return StoreChange::record(Collection::users, QStringLiteral("user-2")); }},
        {"mark an announcement seen", [&] { markAnnouncementSeen(store, QStringLiteral("announcement-1")); },
         [] { return StoreChange::ofSettings(); }},
        {"backup settings", [&] { runTask(updateBackupSettings(store, false, 5)); },
         [] { return StoreChange::ofSettings(); }},
    });
}

// Runs through cash categories, manual entries, accounts, transfers, services and stock. The
// expected batches mark the borders between similar operations: editing a stock item names the
// item and its balance, archiving names the item alone, and a movement or sale adds the movement
// record.
TEST_F(AreaChanges, MoneyAndStockOperationsAnnounceTheRecordsTheyChanged) {
    // The expected batches below dereference the main branch's balance for a stock item, so those
    // balance records have to exist before any case runs.
    store._ensureDefaultBranchStockBalances();
    using C = Collection;
    // Both strings are reused from case to case for whichever record is current, so a case that
    // needs an id must set it before a later case overwrites it. Moving a case elsewhere in the
    // table can change what its expected batch refers to.
    QString id;
    QString other;
    // Which end holds the newest record depends on the list. Cash entries, accounts, transfers,
    // services and stock items are read from the back, stock movements from the front.
    auto last = [](const auto &list) { return list.back()->id; };
    auto first = [](const auto &list) { return list.front()->id; };
    // The id of the entry at index 1 of the seeded cash list, which the update and delete cases
    // address by position. Written out because after the deletion that position no longer leads to
    // it.
    const QString manualEntry = QStringLiteral("cash-2");
    CashEntryForm entryForm{.type = CashType::expense,
                            .amount = 80,
                            .description = QStringLiteral("Temizlik"),
                            .date = LocalDateTime::now(),
                            .categoryId = QStringLiteral("expense_cleaning"),
                            .category = CashCategory::shopExpense,
                            .paymentMethod = QStringLiteral("Nakit"),
                            .financialAccountId = std::nullopt};
    // A copy of the shared pointer, so it stays valid when later cases add stock items and the
    // list reallocates.
    const auto glove = store.stockItems[2];
    // Looks the balance up at the time of the call instead of keeping a pointer, so the id belongs
    // to the record the store holds after the operation.
    const auto balanceOf = [this](const StockItem &item) {
        return branchStockBalance(store, item.id, QStringLiteral("branch-main"))->id;
    };
    expectEach({
        {"add a cash category",
         [&] { id = addCashCategoryDefinition(store, QStringLiteral("Kurs"), CashType::income)->id; },
         [&] { return StoreChange::record(C::cashCategories, id); }},
        {"rename it",
         [&] { renameCashCategoryDefinition(store, *cashCategoryDefinitionById(store, id), QStringLiteral("Eğitim")); },
         [&] { return StoreChange::record(C::cashCategories, id); }},
        {"deactivate it", [&] { setCashCategoryActive(store, *cashCategoryDefinitionById(store, id), false); },
         [&] { return StoreChange::record(C::cashCategories, id); }},
        {"delete it", [&] { deleteCashCategoryDefinition(store, *cashCategoryDefinitionById(store, id)); },
         [&] { return StoreChange::record(C::cashCategories, id); }},
        {"update a manual entry",
         [&] { EXPECT_EQ(updateCashEntry(store, *store.cashEntries[1], entryForm), std::nullopt); },
         [&] { return StoreChange::record(C::cashEntries, manualEntry); }},
        {"delete it", [&] { EXPECT_EQ(deleteCashEntry(store, *store.cashEntries[1]), std::nullopt); },
         [&] { return StoreChange::record(C::cashEntries, manualEntry); }},
        {"add an account",
         [&] {
             EXPECT_EQ(addFinancialAccount(store, {.name = QStringLiteral("Vadesiz")}), std::nullopt);
             id = last(store.financialAccounts);
         },
         [&] { return StoreChange::record(C::financialAccounts, id); }},
        {"toggle it", [&] { toggleFinancialAccountActive(store, *store.financialAccounts.back()); },
         [&] { return StoreChange::record(C::financialAccounts, id); }},
        {"transfer from it to the cash box",
         [&] { EXPECT_EQ(addFinancialTransfer(store, {.amount = 10, .fromAccountId = id}), std::nullopt); },
         [&] {
             // One transfer is expected to produce two records: the transfer itself and the cash
             // entry for the cash box side. The form names only the source account.
             return records(
                 {{C::financialTransfers, last(store.financialTransfers)}, {C::cashEntries, last(store.cashEntries)}});
         }},
        {"delete the transfer",
         [&] {
             // Both ids are saved before the deletion, since afterwards the back of the list is no
             // longer this transfer and its link to the cash entry could not be read from there.
             // The link is an optional and must be set for the dereference to be valid.
             other = last(store.financialTransfers);
             id = *store.financialTransfers.back()->cashEntryId;
             deleteFinancialTransfer(store, *store.financialTransfers.back());
         },
         [&] {
             return records({{C::financialTransfers, other}, {C::cashEntries, id}});
         }},
        {"add a service",
         [&] {
             EXPECT_EQ(addService(store, {.name = QStringLiteral("Tırnak kesimi")}), std::nullopt);
             id = last(store.services);
             // Gives the later "delete it" case a staff member who offers the service, so that
             // deletion has a staff record to change as well. The edit bypasses the store's
             // operations and the service batch does not name it.
             store.staff.front()->serviceIds << id;
             // Drops the kept text of the staff record edited by hand above. Without this,
             // staleKeptTexts would report that staff member and the case would fail for a change
             // addService did not make.
             store._dropKeptTexts(StoreChange::record(C::staff, first(store.staff)));  // no operation's edit
         },
         [&] { return StoreChange::record(C::services, id); }},
        {"cost it",
         [&] {
             updateServiceCosting(store, *store.services.back(), {{glove->id, 1}}, 20);
         },
         [&] { return StoreChange::record(C::services, id); }},
        {"delete it", [&] { EXPECT_EQ(deleteService(store, *store.services.back()), std::nullopt); },
         [&] {
             // The staff member who was linked to the service by hand is part of the batch,
             // because removing the service also takes its id out of that member's list. The
             // service is named although it has been deleted.
             return records({{C::staff, first(store.staff)}, {C::services, id}});
         }},
        {"add a stock item",
         [&] { EXPECT_EQ(addStockItem(store, {.name = QStringLiteral("Gazlı bez"), .quantity = 3}), std::nullopt); },
         [&] {
             // A new item with an opening quantity of 3 brings a balance record for the branch and
             // a stock movement along with it, so three collections are named by one operation.
             return records({{C::stockItems, last(store.stockItems)},
                             {C::branchStockBalances, last(store.branchStockBalances)},
                             {C::stockMovements, first(store.stockMovements)}});
         }},
        {"edit a stock item",
         [&] { EXPECT_EQ(updateStockItem(store, *glove, {.name = QStringLiteral("Eldiven")}), std::nullopt); },
         [&] {
             return records({{C::stockItems, glove->id}, {C::branchStockBalances, balanceOf(*glove)}});
         }},
        {"archive it", [&] { toggleStockItemActive(store, *glove); },
         [&] { return StoreChange::record(C::stockItems, glove->id); }},
        {"a stock movement",
         [&] {
             // The item was toggled in the case before and is not toggled back, so this movement
             // and the direct sale after it run on the item in that state and are still expected
             // to succeed.
             EXPECT_EQ(addStockMovement(store, *glove, StockMovementType::stockIn, 2, {}, LocalDateTime::now()),
                       std::nullopt);
         },
         [&] {
             return records({{C::stockItems, glove->id},
                             {C::branchStockBalances, balanceOf(*glove)},
                             {C::stockMovements, first(store.stockMovements)}});
         }},
        {"a direct stock sale",
         [&] {
             EXPECT_EQ(
                 addDirectStockSale(store, *glove, {.quantity = 1, .unitPrice = 5, .soldAt = LocalDateTime::now()}),
                 std::nullopt);
         },
         [&] {
             return records({{C::stockItems, glove->id},
                             {C::branchStockBalances, balanceOf(*glove)},
                             {C::stockMovements, first(store.stockMovements)},
                             {C::cashEntries, last(store.cashEntries)}});
         }},
    });
}

// Follows one transfer from request to receipt, then cancels a second. The request and the
// cancellation name only the transfer, while shipping and receiving also name the item, a movement
// and the balance of the branch concerned: the sender's on shipping, the receiver's on receipt.
TEST_F(AreaChanges, StockTransferStepsAnnounceTheTransferAndTheStockTheyMoved) {
    store._ensureDefaultBranchStockBalances();
    using C = Collection;
    const QString north = accesstest::addBranch(store, QStringLiteral("branch-north"))->id;
    const auto glove = store.stockItems[2];
    // The requests move 0.5, so at least 1 in the sending branch leaves enough for both of them.
    // If the seeded quantity were lower, the test would stop here and not fail later in the
    // shipping step.
    ASSERT_GE(stockQuantityForBranch(store, *glove, QStringLiteral("branch-main")), 1.0);
    std::shared_ptr<StockTransfer> transfer;
    // New movements are placed at the front of the list. Read after shipping or receiving, this
    // gives the movement which that step has just booked.
    auto movement = [&] { return store.stockMovements.front()->id; };
    auto balanceIn = [&](const QString &branch) { return branchStockBalance(store, glove->id, branch)->id; };
    const StockTransferRequest request{.fromBranchId = QStringLiteral("branch-main"),
                                       .toBranchId = north,
                                       .quantities = {{glove->id, 0.5}},
                                       .note = {}};
    expectEach({
        {"request",
         [&] {
             EXPECT_EQ(requestStockTransfer(store, request), std::nullopt);
             // Kept as a shared pointer, because the ship and receive cases go on with this same
             // transfer. New transfers are placed at the front.
             transfer = store.stockTransfers.front();
         },
         [&] { return StoreChange::record(C::stockTransfers, transfer->id); }},
        {"ship", [&] { EXPECT_EQ(shipStockTransfer(store, *transfer), std::nullopt); },
         [&] {
             return records({{C::stockTransfers, transfer->id},
                             {C::stockItems, glove->id},
                             {C::branchStockBalances, balanceIn(QStringLiteral("branch-main"))},
                             {C::stockMovements, movement()}});
         }},
        {"receive", [&] { EXPECT_EQ(receiveStockTransfer(store, *transfer), std::nullopt); },
         [&] {
             return records({{C::stockTransfers, transfer->id},
                             {C::stockItems, glove->id},
                             {C::branchStockBalances, balanceIn(north)},
                             {C::stockMovements, movement()}});
         }},
        {"request another and cancel it",
         [&] {
             EXPECT_EQ(requestStockTransfer(store, request), std::nullopt);
             // The request announces a batch of its own. Clearing it leaves only the cancellation
             // to be counted, and expectEach requires exactly one.
             announced.clear();
             // The cancelled transfer is expected to stay in the list, since the expected batch
             // reads its id from the front after the call.
             EXPECT_EQ(cancelStockTransferRequest(store, *store.stockTransfers.front()), std::nullopt);
         },
         [&] { return StoreChange::record(C::stockTransfers, store.stockTransfers.front()->id); }},
    });
}

// Takes one customer from creation to permanent deletion. Notes, photos, custom prices and pets
// are stored inside the customer, so changing any of them names the customer and no record of
// their own. The profile sector is the exception in the table: it is a setting and names no
// customer.
TEST_F(AreaChanges, CustomerOperationsAnnounceTheirCustomer) {
    std::shared_ptr<Customer> added;
    QString addedId;
    // Shared by most of the cases. It holds a reference to addedId, so it gives the right batch
    // although the id is still empty while the table is being built.
    const auto customerChange = [&] { return StoreChange::record(Collection::customers, addedId); };
    expectEach({
        {"add",
         [&] {
             // The shared pointer keeps the customer alive after the permanent deletion in the
             // last case, and the id is held apart in its own string for the expected batch.
             added = addCustomer(store, QStringLiteral("Yeni"), QStringLiteral("1"), CustomerGroup::standard, {});
             addedId = added->id;
         },
         customerChange},
        {"update", [&] { EXPECT_EQ(updateCustomerDetails(store, *added, {}), std::nullopt); }, customerChange},
        {"archive", [&] { archiveCustomer(store, *added); }, customerChange},
        {"restore", [&] { restoreCustomer(store, *added); }, customerChange},
        {"note", [&] { addCustomerNote(store, *added, QStringLiteral("n"), false); }, customerChange},
        {"photo", [&] { addCustomerPhoto(store, *added, {}, {}, ClientPhotoCategory::after); }, customerChange},
        {"remove photo", [&] { removeCustomerPhoto(store, *added, added->photos.front().id); }, customerChange},
        {"custom price", [&] { setCustomerCustomPrice(store, *added, QStringLiteral("s"), 5); }, customerChange},
        {"add pet",
         [&] { EXPECT_EQ(addCustomerLinkedProfile(store, *added, {}, QStringLiteral("Pamuk"), {}), std::nullopt); },
         customerChange},
        {"edit pet",
         [&] {
             // The pet's id is read when the case runs. It cannot be taken earlier, because the
             // pet exists only after the "add pet" case.
             EXPECT_EQ(updateCustomerLinkedProfile(store, *added, {}, QStringLiteral("Pamuk"), {},
                                                   added->linkedProfiles.front().id),
                       std::nullopt);
         },
         customerChange},
        {"archive pet",
         [&] {
             EXPECT_EQ(setCustomerLinkedProfileArchived(store, true, *added, added->linkedProfiles.front().id),
                       std::nullopt);
         },
         customerChange},
        {"sector", [&] { EXPECT_EQ(setCustomerProfileSector(store, CustomerProfileSector::veterinary), std::nullopt); },
         [] { return StoreChange::ofSettings(); }},
        {"delete", [&] { EXPECT_EQ(deleteCustomerPermanently(store, *added), std::nullopt); }, customerChange},
    });
}

// Follows tickets through payment, deletion, direct sale, refund and cancellation, then loyalty
// points and memberships. Adding a product names only the ticket; stock, cash and loyalty records
// first appear in the batch when the payment is collected.
TEST_F(AreaChanges, SalesTicketOperationsAnnounceEveryRecordTheyMoved) {
    store._ensureDefaultBranchStockBalances();
    using C = Collection;
    const auto customer = store.customers.front();
    const auto item = store.stockItems[2];
    std::shared_ptr<SalesTicket> ticket;
    // Holds the id of the cash entry made by the payment, because deleting the ticket takes that
    // entry out of the list while the batch still has to name it.
    QString removedEntry;
    std::shared_ptr<MembershipPlan> plan;
    auto first = [](const auto &list) { return list.front()->id; };
    const auto balanceOf = [this](const StockItem &stock) {
        return branchStockBalance(store, stock.id, QStringLiteral("branch-main"))->id;
    };
    // The ticket, the item's stock, the newest movement and the last cash entry.
    auto ticketStockAndCash = [&] {
        // Used for both the direct sale and its refund, which touch the same five collections. The
        // movement and the cash entry are looked up after the operation, so each case gets its own
        // newest ones.
        return records({{C::salesTickets, ticket->id},
                        {C::stockItems, item->id},
                        {C::branchStockBalances, balanceOf(*item)},
                        {C::stockMovements, first(store.stockMovements)},
                        {C::cashEntries, store.cashEntries.back()->id}});
    };
    expectEach({
        {"open a customer's ticket", [&] { ticket = createWalkInTicket(store, *customer); },
         [&] { return StoreChange::record(C::salesTickets, ticket->id); }},
        {"add a product",
         [&] { EXPECT_EQ(addProductToTicket(store, *item, std::nullopt, *ticket, 1, 0, 100), std::nullopt); },
         [&] { return StoreChange::record(C::salesTickets, ticket->id); }},
        {"collect it whole",
         [&] {
             // The payment of 100 covers the one product, added at 100, so the ticket closes. That
             // is the point where stock moves, cash is booked and the customer earns points, which
             // gives seven records in one batch.
             EXPECT_EQ(collectTicketPayment(store, *ticket, 100, QStringLiteral("Nakit"), {}, std::nullopt),
                       std::nullopt);
             removedEntry = store.cashEntries.back()->id;
         },
         [&] {
             return records({{C::salesTickets, ticket->id},
                             {C::stockItems, item->id},
                             {C::branchStockBalances, balanceOf(*item)},
                             {C::stockMovements, first(store.stockMovements)},
                             {C::cashEntries, removedEntry},
                             {C::customers, customer->id},
                             {C::loyaltyTransactions, first(store.loyaltyTransactions)}});
         }},
        {"delete it", [&] { EXPECT_EQ(deleteClosedTicket(store, *ticket), std::nullopt); },
         [&] {
             // The customer and the loyalty transactions are absent from this batch although
             // collecting the payment named them. Deleting the closed ticket is expected to touch
             // the stock and the cash entry but to leave the points as they are.
             return records({{C::salesTickets, ticket->id},
                             {C::stockItems, item->id},
                             {C::branchStockBalances, balanceOf(*item)},
                             {C::stockMovements, first(store.stockMovements)},
                             {C::cashEntries, removedEntry}});
         }},
        {"a direct sale",
         [&] {
             // Edits the stock item directly, yet its kept text need not be dropped by hand: the
             // sale that follows names this same item, so its text is made again anyway. The price
             // is tax inclusive, so one unit at 50 totals 50 and the single payment of 50 covers
             // it.
             item->saleTaxSpec = TaxSpec{20, TaxPriceMode::inclusive, TaxTreatment::taxable};
             TicketLine line;
             line.type = TicketLineType::product;
             line.referenceId = item->id;
             line.quantity = 1;
             line.unitPrice = 50;
             TicketPayment payment;
             payment.amount = 50;
             EXPECT_EQ(createDirectSale(store, QStringLiteral("branch-main"), std::nullopt, LocalDateTime::now(),
                                        {line}, {}, 0, {payment}, std::nullopt),
                       std::nullopt);
             // The direct sale adds its ticket at the back of the list. The pointer is then used
             // by the refund case as well as by the expected batch.
             ticket = store.salesTickets.back();
         },
         ticketStockAndCash},
        {"its refund",
         [&] {
             EXPECT_EQ(refundDirectSale(store, *ticket, QStringLiteral("Nakit"), std::nullopt, QStringLiteral("x")),
                       std::nullopt);
         },
         ticketStockAndCash},
        {"cancel an untouched ticket",
         [&] {
             ticket = createAnonymousWalkInTicket(store, QStringLiteral("Ali"), {});
             // Creating the ticket announces a batch too. It is discarded so that only the one
             // from cancelTicket is compared.
             announced.clear();
             EXPECT_TRUE(cancelTicket(store, *ticket));
         },
         [&] { return StoreChange::record(C::salesTickets, ticket->id); }},
        {"take points by hand",
         [&] {
             // Changing points by hand names two records: the customer, who carries the balance,
             // and the loyalty transaction that logs the change, newest first.
             EXPECT_EQ(adjustLoyaltyPoints(store, *customer, -1, {}, LoyaltyTransactionType::redeem), std::nullopt);
         },
         [&] {
             return records({{C::customers, customer->id}, {C::loyaltyTransactions, first(store.loyaltyTransactions)}});
         }},
        {"add a membership plan",
         [&] {
             // The 20 bonus points are what makes the later assignment name a loyalty transaction
             // next to the customer. Cancelling the membership afterwards names the customer
             // alone, so no loyalty transaction is booked for taking the bonus back.
             plan = addMembershipPlan(store, {.name = QStringLiteral("Altın"),
                                              .durationDays = 30,
                                              .price = 0,
                                              .discountPercent = 0,
                                              .bonusPoints = 20,
                                              .description = {}});
         },
         [&] { return StoreChange::record(C::membershipPlans, plan->id); }},
        {"assign it with its bonus", [&] { assignMembership(store, *customer, *plan, LocalDateTime::now()); },
         [&] {
             return records({{C::customers, customer->id}, {C::loyaltyTransactions, first(store.loyaltyTransactions)}});
         }},
        {"deactivate the plan", [&] { toggleMembershipPlan(store, *plan); },
         [&] { return StoreChange::record(C::membershipPlans, plan->id); }},
        {"cancel the membership", [&] { cancelMembership(store, *customer); },
         [&] { return StoreChange::record(C::customers, customer->id); }},
        {"loyalty settings", [&] { EXPECT_EQ(updateLoyaltySettings(store, 5, 10, 1), std::nullopt); },
         [] { return StoreChange::ofSettings(); }},
    });
}

// Recording a reminder has to name two records in one batch, the appointment that was marked and
// the new log entry. Changing the message template counts as a settings change and names no
// record.
TEST_F(AreaChanges, ReminderOperationsAnnounceTheAppointmentAndTheLog) {
    // A reference to the object behind the shared pointer. It stays valid because the store keeps
    // the appointment in its list for the whole test.
    Appointment &appointment = *store.appointments.front();
    expectEach({
        {"record a reminder", [&] { markReminderSent(store, appointment); },
         [&] {
             StoreChange change = StoreChange::record(Collection::appointments, appointment.id);
             // The newest log entry is at the front, and its id is known only after the reminder
             // has been recorded. merge returns the combined batch, so it can be handed straight
             // back.
             return change.merge(StoreChange::record(Collection::reminderLogs, store.reminderLogs.front()->id));
         }},
        {"reminder template", [&] { updateReminderTemplate(store, QStringLiteral("Selam {musteri}")); },
         [] { return StoreChange::ofSettings(); }},
    });
}

// Shows that one status function updates three kinds of record. The source constant passed along
// with the id decides which collection is changed, and only the record from that collection may be
// named.
TEST_F(AreaChanges, AgendaOperationsAnnounceTheirSourceRecordAndTheLog) {
    using C = Collection;
    // Puts a nearly empty record straight into any of the store's lists. The record type is worked
    // out from the list: its value type is a shared pointer, whose element type is the record, and
    // the reference has to be stripped first. Since expectEach keeps the texts afresh afterwards,
    // these unannounced additions are not reported as stale.
    const auto add = [this](auto &list, const char *id) {
        auto record = std::make_shared<typename std::decay_t<decltype(list)>::value_type::element_type>();
        record->id = QString::fromUtf8(id);
        // The record is placed in the current branch, the one the signed-in user is working in
        // when the cases run.
        record->branchId = store.currentBranchId;
        list.push_back(record);
        return record->id;
    };
    const QString exam = add(store.veterinaryExaminations, "vet-exam-agenda");
    const QString vaccine = add(store.veterinaryVaccinations, "vet-vaccine-agenda");
    const QString surgery = add(store.veterinarySurgeryRecords, "vet-surgery-agenda");
    const auto arrived = VeterinaryAgendaVisitStatus::arrived;
    expectEach({
        {"a control's visit",
         [&] {
             EXPECT_EQ(updateVeterinaryAgendaVisitStatus(store, exam, kAgendaSourceExamination, arrived), std::nullopt);
         },
         [&] { return StoreChange::record(C::veterinaryExaminations, exam); }},
        {"a repeat's visit",
         [&] {
             EXPECT_EQ(updateVeterinaryAgendaVisitStatus(store, vaccine, kAgendaSourcePreventive, arrived),
                       std::nullopt);
         },
         [&] { return StoreChange::record(C::veterinaryVaccinations, vaccine); }},
        {"a surgery control's visit",
         [&] {
             EXPECT_EQ(updateVeterinaryAgendaVisitStatus(store, surgery, kAgendaSourceSurgery, arrived), std::nullopt);
         },
         [&] { return StoreChange::record(C::veterinarySurgeryRecords, surgery); }},
        {"a clinical reminder",
         [&] {
             // The reminder refers to the examination by id, but only the log entry is expected in
             // the batch. Unlike the appointment reminder, it leaves its source record unchanged.
             EXPECT_EQ(markVeterinaryReminderSent(store, store.currentBranchId, {}, QStringLiteral("m"), {},
                                                  LocalDateTime::now(), exam, kReminderSourceControl),
                       std::nullopt);
         },
         [&] { return StoreChange::record(C::reminderLogs, store.reminderLogs.front()->id); }},
    });
}

// Repeats the same pattern for six kinds of clinical record: add, edit and archive, each naming
// just that record. Lab results and imaging studies also gain and lose a file, which is stored
// within the record and so names its owner. Billing an examination names the ticket and not the
// examination.
TEST_F(AreaChanges, ClinicalOperationsAnnounceTheirRecord) {
    using C = Collection;
    // The customer and pet are put into the store directly, before expectEach takes its fresh set
    // of kept texts. The operations receive a separate copy of the pet, while the owner holds the
    // one the store knows.
    auto owner = std::make_shared<Customer>();
    owner->id = QStringLiteral("customer-clinical");
    owner->branchId = store.currentBranchId;
    CustomerLinkedProfile pet;
    pet.id = QStringLiteral("pet-clinical");
    pet.name = QStringLiteral("Pamuk");
    pet.profileType = QStringLiteral("pet");
    owner->linkedProfiles.push_back(pet);
    store.customers.push_back(owner);
    const auto now = LocalDateTime::now();
    const auto last = [](const auto &list) { return list.back()->id; };
    // Builds the expected function for one record. The id is captured by reference to the caller's
    // string, so it is read after the case has filled it. Pass a named variable that outlives the
    // table; a temporary would leave the reference dangling.
    const auto one = [](C collection, const QString &id) {
        return [collection, &id] { return StoreChange::record(collection, id); };
    };
    // Works for both the lab and the imaging attachment type, which share these field names. The
    // argument is taken by value, filled in and returned, so a freshly built attachment can be
    // passed in place.
    const auto file = [](auto attachment) {
        attachment.fileName = QStringLiteral("f.pdf");
        attachment.localRelativePath = QStringLiteral("a/f.pdf");
        attachment.sizeBytes = 10;
        attachment.sha256 = QStringLiteral("ab");
        return attachment;
    };
    QString exam, rx, vaccine, vital, lab, imaging, ticket;
    const ExaminationForm examForm{.examinedAt = now, .diagnosis = QStringLiteral("Otitis")};
    VeterinaryPrescriptionItem medicine;
    medicine.medicineName = QStringLiteral("İlaç");
    const PrescriptionForm rxForm{.staffId = store.staff.front()->id, .prescribedAt = now, .items = {medicine}};
    const VaccinationForm vaccineForm{.vaccineName = QStringLiteral("Kuduz"), .appliedAt = now};
    const VitalForm vitalForm{.recordedAt = now, .weightKg = 7.5};
    const LabResultForm labForm{.testName = QStringLiteral("Hemogram"), .requestedAt = now};
    const ImagingForm imagingForm{.studyName = QStringLiteral("Toraks"), .requestedAt = now};
    // rxForm names this staff member, who is therefore made active and assigned to the current
    // branch first. It is a direct edit, so it belongs here ahead of expectEach and not inside a
    // case.
    store.staff.front()->branchIds = {store.currentBranchId};
    store.staff.front()->isActive = true;
    expectEach({
        {"add an examination",
         [&] {
             EXPECT_EQ(addVeterinaryExamination(store, *owner, pet, examForm), std::nullopt);
             exam = last(store.veterinaryExaminations);
         },
         one(C::veterinaryExaminations, exam)},
        {"edit it",
         [&] {
             // The same form as in the add case is saved again, so none of its values differ. A
             // batch is expected all the same: an edit is announced because it was saved, not
             // because something changed. The other edit cases here work alike.
             EXPECT_EQ(updateVeterinaryExamination(store, *store.veterinaryExaminations.back(), *owner, pet, examForm),
                       std::nullopt);
         },
         one(C::veterinaryExaminations, exam)},
        {"bill it",
         [&] {
             EXPECT_EQ(addVeterinaryExaminationToTicket(store, *owner, *store.veterinaryExaminations.back(), pet,
                                                        *store.services.front()),
                       std::nullopt);
             // Billing opens a ticket that is placed at the front of the list, unlike a direct
             // sale, which is added at the back.
             ticket = store.salesTickets.front()->id;
         },
         one(C::salesTickets, ticket)},
        {"archive it",
         [&] {
             EXPECT_EQ(setVeterinaryExaminationArchived(store, *store.veterinaryExaminations.back(), true),
                       std::nullopt);
         },
         one(C::veterinaryExaminations, exam)},
        {"add a prescription",
         [&] {
             EXPECT_EQ(addVeterinaryPrescription(store, *owner, pet, rxForm), std::nullopt);
             rx = last(store.veterinaryPrescriptions);
         },
         one(C::veterinaryPrescriptions, rx)},
        {"edit it",
         [&] {
             EXPECT_EQ(updateVeterinaryPrescription(store, *store.veterinaryPrescriptions.back(), *owner, pet, rxForm),
                       std::nullopt);
         },
         one(C::veterinaryPrescriptions, rx)},
        {"archive it",
         [&] {
             EXPECT_EQ(setVeterinaryPrescriptionArchived(store, *store.veterinaryPrescriptions.back(), true),
                       std::nullopt);
         },
         one(C::veterinaryPrescriptions, rx)},
        {"add a vaccination",
         [&] {
             EXPECT_EQ(addVeterinaryVaccination(store, *owner, pet, vaccineForm), std::nullopt);
             vaccine = last(store.veterinaryVaccinations);
         },
         one(C::veterinaryVaccinations, vaccine)},
        {"edit it",
         [&] {
             EXPECT_EQ(
                 updateVeterinaryVaccination(store, *store.veterinaryVaccinations.back(), *owner, pet, vaccineForm),
                 std::nullopt);
         },
         one(C::veterinaryVaccinations, vaccine)},
        {"archive it",
         [&] {
             EXPECT_EQ(setVeterinaryVaccinationArchived(store, *store.veterinaryVaccinations.back(), true),
                       std::nullopt);
         },
         one(C::veterinaryVaccinations, vaccine)},
        {"add a vital record",
         [&] {
             EXPECT_EQ(addVeterinaryVitalRecord(store, *owner, pet, vitalForm), std::nullopt);
             vital = last(store.veterinaryVitalRecords);
         },
         one(C::veterinaryVitalRecords, vital)},
        {"edit it",
         [&] {
             EXPECT_EQ(updateVeterinaryVitalRecord(store, *store.veterinaryVitalRecords.back(), *owner, pet, vitalForm),
                       std::nullopt);
         },
         one(C::veterinaryVitalRecords, vital)},
        {"archive it",
         [&] {
             EXPECT_EQ(setVeterinaryVitalRecordArchived(store, *store.veterinaryVitalRecords.back(), true),
                       std::nullopt);
         },
         one(C::veterinaryVitalRecords, vital)},
        {"add a lab result",
         [&] {
             EXPECT_EQ(addVeterinaryLabResult(store, *owner, pet, labForm), std::nullopt);
             lab = last(store.veterinaryLabResults);
         },
         one(C::veterinaryLabResults, lab)},
        {"edit it",
         [&] {
             EXPECT_EQ(updateVeterinaryLabResult(store, *store.veterinaryLabResults.back(), *owner, pet, labForm),
                       std::nullopt);
         },
         one(C::veterinaryLabResults, lab)},
        {"attach a file",
         [&] {
             // The attachment has no collection of its own. It lives in the lab result's
             // attachments list, so the batch names the result, and the same holds when the file
             // is removed.
             EXPECT_EQ(
                 addVeterinaryLabAttachment(store, *store.veterinaryLabResults.back(), file(VeterinaryLabAttachment{})),
                 std::nullopt);
         },
         one(C::veterinaryLabResults, lab)},
        {"remove it",
         [&] {
             auto &result = *store.veterinaryLabResults.back();
             EXPECT_EQ(removeVeterinaryLabAttachment(store, result, result.attachments.front()), std::nullopt);
         },
         one(C::veterinaryLabResults, lab)},
        {"archive the result",
         [&] {
             EXPECT_EQ(setVeterinaryLabResultArchived(store, *store.veterinaryLabResults.back(), true), std::nullopt);
         },
         one(C::veterinaryLabResults, lab)},
        {"add an imaging study",
         [&] {
             EXPECT_EQ(addVeterinaryImagingRecord(store, *owner, pet, imagingForm), std::nullopt);
             imaging = last(store.veterinaryImagingRecords);
         },
         one(C::veterinaryImagingRecords, imaging)},
        {"edit it",
         [&] {
             EXPECT_EQ(
                 updateVeterinaryImagingRecord(store, *store.veterinaryImagingRecords.back(), *owner, pet, imagingForm),
                 std::nullopt);
         },
         one(C::veterinaryImagingRecords, imaging)},
        {"attach a file",
         [&] {
             EXPECT_EQ(addVeterinaryImagingAttachment(store, *store.veterinaryImagingRecords.back(),
                                                      file(VeterinaryImagingAttachment{})),
                       std::nullopt);
         },
         one(C::veterinaryImagingRecords, imaging)},
        {"remove it",
         [&] {
             auto &record = *store.veterinaryImagingRecords.back();
             EXPECT_EQ(removeVeterinaryImagingAttachment(store, record, record.attachments.front()), std::nullopt);
         },
         one(C::veterinaryImagingRecords, imaging)},
        {"archive the study",
         [&] {
             EXPECT_EQ(setVeterinaryImagingRecordArchived(store, *store.veterinaryImagingRecords.back(), true),
                       std::nullopt);
         },
         one(C::veterinaryImagingRecords, imaging)},
    });
}

// Hospital stays name only themselves, through admission, a care entry, discharge and archiving. A
// surgery that uses a drug reaches much further: it takes stock and bills the customer, so its
// batch spans five collections, and taking the drug off again has to name the same five.
TEST_F(AreaChanges, WardAndSurgeryOperationsAnnounceEveryRecordTheyMove) {
    using C = Collection;
    auto owner = std::make_shared<Customer>();
    owner->id = QStringLiteral("customer-ward");
    owner->branchId = store.currentBranchId;
    CustomerLinkedProfile pet;
    pet.id = QStringLiteral("pet-ward");
    pet.profileType = QStringLiteral("pet");
    owner->linkedProfiles.push_back(pet);
    store.customers.push_back(owner);
    StockItemForm drug{.name = QStringLiteral("Ketamin"), .quantity = 5};
    // Stops the test if the drug cannot be added, because the next line takes the last stock item
    // to be this one.
    ASSERT_EQ(addStockItem(store, drug), std::nullopt);
    const auto item = store.stockItems.back();
    // Fetched once, since both surgery cases change the balance of the same item in the same
    // branch and only its id is needed.
    const auto balance = branchStockBalance(store, item->id);

    std::shared_ptr<VeterinaryHospitalization> stay;
    // Reads the stay when called. The pointer is still null while the table is built and is set by
    // the "admit" case.
    const auto theStay = [&] { return StoreChange::record(C::veterinaryHospitalizations, stay->id); };
    std::shared_ptr<VeterinarySurgeryRecord> surgery;
    QString ticketId;
    // Deliberately not const: the second surgery case empties the used items of this very form and
    // saves the surgery with it again.
    SurgeryForm form{.operationName = QStringLiteral("Kastrasyon"),
                     .scheduledAt = LocalDateTime::now(),
                     .performedAt = LocalDateTime::now(),
                     .status = VeterinarySurgeryStatus::completed};
    VeterinarySurgeryUsedItem used;
    used.id = QStringLiteral("vet-surgery-item-1");
    used.name = QStringLiteral("Ketamin");
    used.quantity = 1;
    used.unit = QStringLiteral("ml");
    // Links the used drug to the stock item. With the two flags set, one unit is taken from the 5
    // in stock and one unit is billed at 80, which is why the surgery's batch includes stock
    // records and a ticket.
    used.stockItemId = item->id;
    used.deductFromStock = true;
    used.stockQuantity = 1;
    used.addToTicket = true;
    used.ticketQuantity = 1;
    used.ticketUnitPrice = 80;
    form.usedItems = {used};
    // Serves both the surgery and its later edit. The movement is looked up afresh at the front of
    // the list, whereas the ticket id stays the one saved when the surgery was added.
    const auto surgeryAndStock = [&] {
        return records({{C::veterinarySurgeryRecords, surgery->id},
                        {C::stockItems, item->id},
                        {C::branchStockBalances, balance->id},
                        {C::stockMovements, store.stockMovements.front()->id},
                        {C::salesTickets, ticketId}});
    };
    expectEach({
        {"admit",
         [&] {
             EXPECT_EQ(addVeterinaryHospitalization(store, *owner, owner->linkedProfiles.front(),
                                                    {.admittedAt = LocalDateTime::now(), .admissionReason = "Gözlem"}),
                       std::nullopt);
             stay = store.veterinaryHospitalizations.back();
         },
         theStay},
        {"a care entry",
         [&] {
             EXPECT_EQ(addVeterinaryHospitalizationCareEntry(store, *stay,
                                                             {.recordedAt = LocalDateTime::now(), .note = "Su içti"}),
                       std::nullopt);
         },
         theStay},
        {"discharge",
         [&] {
             EXPECT_EQ(dischargeVeterinaryHospitalization(store, *stay, LocalDateTime::now(), QStringLiteral("İyi")),
                       std::nullopt);
         },
         theStay},
        {"archive the stay", [&] { EXPECT_EQ(setVeterinaryHospitalizationArchived(store, *stay, true), std::nullopt); },
         theStay},
        {"a surgery using and billing a drug",
         [&] {
             EXPECT_EQ(addVeterinarySurgeryRecord(store, *owner, owner->linkedProfiles.front(), form), std::nullopt);
             surgery = store.veterinarySurgeryRecords.back();
             // Saved here because the edit that takes the drug off must name this same ticket,
             // whatever then stands at the front of the list.
             ticketId = store.salesTickets.front()->id;
         },
         surgeryAndStock},
        {"the drug taken off again",
         [&] {
             // Saving without the drug undoes its effect on stock and on the ticket. The batch
             // must therefore still name the item, the balance, a movement and the ticket,
             // although the form no longer mentions any of them.
             form.usedItems.clear();
             EXPECT_EQ(updateVeterinarySurgeryRecord(store, *surgery, *owner, owner->linkedProfiles.front(), form),
                       std::nullopt);
         },
         surgeryAndStock},
        {"archive the surgery", [&] { EXPECT_EQ(setVeterinarySurgeryArchived(store, *surgery, true), std::nullopt); },
         [&] { return StoreChange::record(C::veterinarySurgeryRecords, surgery->id); }},
    });
}

// Covers a staff member with a login, whose user record changes along with the staff record.
// Archiving names both, restoring names only the member, so bringing someone back leaves the login
// untouched.
TEST_F(AreaChanges, StaffOperationsAnnounceTheMemberItsLoginAndTheLedger) {
    using C = Collection;
    std::shared_ptr<StaffMember> member;
    // Holds the login's id at first, then the ledger entry's id in the "delete it" case, and the
    // login's id again before the member is deleted. Each case that changes its meaning sets it
    // itself.
    QString userId;
    StaffForm form{.name = QStringLiteral("Deniz"), .title = QStringLiteral("Asistan")};
    // With the login enabled, adding the member also creates a user, which the first case picks up
    // from the back of the user list.
    form.loginEnabled = true;
    form.username = QStringLiteral("deniz");
    form.password = QStringLiteral("Sifre-123");
    form.permissions = {UserPermission::dashboardView};
    const auto memberAndUser = [&] { return records({{C::staff, member->id}, {C::users, userId}}); };
    expectEach({
        {"add a member with a login",
         [&] {
             EXPECT_EQ(addStaff(store, form), std::nullopt);
             member = store.staff.back();
             userId = store.users.back()->id;
         },
         memberAndUser},
        {"update it", [&] { EXPECT_EQ(updateStaff(store, *member, form), std::nullopt); }, memberAndUser},
        {"archive it", [&] { EXPECT_EQ(runTask(toggleStaffActive(store, member)), std::nullopt); }, memberAndUser},
        {"restore it", [&] { EXPECT_EQ(runTask(toggleStaffActive(store, member)), std::nullopt); },
         [&] { return StoreChange::record(C::staff, member->id); }},
        {"book a bonus",
         [&] { addStaffLedgerEntry(store, *member, StaffLedgerType::bonus, 10, LocalDateTime::now(), {}); },
         [&] { return StoreChange::record(C::staffLedgerEntries, store.staffLedgerEntries.front()->id); }},
        {"delete it",
         [&] {
             // Saved before the deletion, because the front of the ledger is a different entry, or
             // nothing at all, once this one is gone.
             userId = store.staffLedgerEntries.front()->id;
             EXPECT_EQ(deleteStaffLedgerEntry(store, *store.staffLedgerEntries.front()), std::nullopt);
         },
         [&] { return StoreChange::record(C::staffLedgerEntries, userId); }},
        {"delete the member",
         [&] {
             // The login is looked up through the member while both still exist. After the
             // deletion neither could be found, yet the batch has to name them.
             userId = userForStaff(store, member->id)->id;
             EXPECT_EQ(runTask(deleteStaff(store, member)), std::nullopt);
         },
         [&] {
             return records({{C::users, userId}, {C::staff, member->id}});
         }},
    });
}

// Shows how far supplier operations spread: a purchase reaches stock and cash, a rename reaches
// linked stock items and cash entries, and an invoice number reaches the ledger entries of one
// purchase. Expected records are found by counting back from the end of the lists, so the cases
// must stay in this order.
TEST_F(AreaChanges, SupplierOperationsAnnounceTheLedgerAndWhatFollowed) {
    store._ensureDefaultBranchStockBalances();
    using C = Collection;
    const auto glove = store.stockItems[2];
    const auto supplier = store.suppliers.front();
    // Links the item to the supplier directly, so the rename case has at least one stock item that
    // must follow the new name.
    glove->supplierId = supplier->id;
    // Counts from the end: 1 gives the newest record and 2 the one before it. For a list of five,
    // a value of 2 reads index 3. The list must hold at least that many records.
    auto last = [](const auto &list, std::size_t back = 1) { return list[list.size() - back]->id; };
    const QString balance = branchStockBalance(store, glove->id, QStringLiteral("branch-main"))->id;
    SupplierPurchase purchase;
    purchase.date = LocalDateTime::now();
    purchase.lines = {{glove, 2, 10, {}}};
    // A part payment makes the purchase book two ledger entries, one for the purchase and one for
    // the money paid, and also a cash entry for the payment.
    purchase.paidAmount = 5;
    purchase.paymentMethod = QStringLiteral("Nakit");
    expectEach({
        {"add a supplier", [&] { EXPECT_EQ(addSupplier(store, {.name = QStringLiteral("Yeni Ecza")}), std::nullopt); },
         [&] { return StoreChange::record(C::suppliers, last(store.suppliers)); }},
        {"switch it off", [&] { toggleSupplierActive(store, *store.suppliers.back()); },
         [&] { return StoreChange::record(C::suppliers, last(store.suppliers)); }},
        {"a purchase paid in part",
         [&] { EXPECT_EQ(addSupplierPurchaseBatch(store, *supplier, purchase), std::nullopt); },
         [&] {
             // The purchase entry is second to last and its payment entry last. They are named in
             // that order, with the stock records in between, because the ids within one
             // collection are compared in sequence.
             return records({{C::supplierLedgerEntries, last(store.supplierLedgerEntries, 2)},
                             {C::stockItems, glove->id},
                             {C::branchStockBalances, balance},
                             {C::stockMovements, store.stockMovements.front()->id},
                             {C::supplierLedgerEntries, last(store.supplierLedgerEntries)},
                             {C::cashEntries, last(store.cashEntries)}});
         }},
        {"a payment",
         [&] {
             EXPECT_EQ(addSupplierPayment(store, *supplier, {.amount = 5, .paymentMethod = QStringLiteral("Nakit")}),
                       std::nullopt);
         },
         [&] {
             // From here on the ledger ends with three entries made by this test: the purchase,
             // its part payment and this separate payment. Cash ends with the two entries for
             // those payments.
             return records({{C::supplierLedgerEntries, last(store.supplierLedgerEntries)},
                             {C::cashEntries, last(store.cashEntries)}});
         }},
        {"rename it",
         [&] { EXPECT_EQ(updateSupplier(store, *supplier, {.name = QStringLiteral("Yeni ad")}), std::nullopt); },
         [&] {
             StoreChange change = StoreChange::record(C::suppliers, supplier->id);
             for (const auto &item : store.stockItems)  // the sample links more cards to it
                 if (item->supplierId == supplier->id) change.merge(StoreChange::record(C::stockItems, item->id));
             // The two cash entries come from the part payment and the separate payment, older
             // first. The supplier's ledger entries are not expected in the rename's batch.
             change.merge(
                 records({{C::cashEntries, last(store.cashEntries, 2)}, {C::cashEntries, last(store.cashEntries)}}));
             return change;
         }},
        {"an invoice number",
         [&] {
             // Third from the end is the purchase itself, as the separate payment and the part
             // payment were added after it and the rename added nothing to the ledger. Its batch
             // id selects the entries that receive the invoice number.
             EXPECT_EQ(updateSupplierInvoiceInfo(
                           store, *supplier,
                           *store.supplierLedgerEntries[store.supplierLedgerEntries.size() - 3]->purchaseBatchId,
                           QStringLiteral("F-9"), {}),
                       std::nullopt);
         },
         [&] {
             // Only the purchase and its own part payment share the batch id. The separate payment
             // at the very end belongs to no part of this purchase and must not be named.
             return records({{C::supplierLedgerEntries, last(store.supplierLedgerEntries, 3)},
                             {C::supplierLedgerEntries, last(store.supplierLedgerEntries, 2)}});
         }},
    });
}

// Importing one booking row creates or changes two records, a customer and an appointment, and has
// to announce them together in a single batch. Both carry the ids given in the row, so the
// expected batch can be written out in full.
TEST_F(AreaChanges, TheBookingImportAnnouncesItsCustomersAndAppointments) {
    const auto &member = store.staff.front();
    // The row below takes the first service of this member, and reading the front of an empty list
    // is undefined, so the test stops here if there is none.
    ASSERT_FALSE(member->serviceIds.isEmpty());
    const nlohmann::json row = {
        {"appointment_record_id", "booking-x"},
        {"status", "pending"},
        {"branch_record_id", member->branchIds.value(0, QStringLiteral("branch-main")).toStdString()},
        {"service_record_id", member->serviceIds.front().toStdString()},
        {"staff_record_id", member->id.toStdString()},
        {"starts_at", "2026-04-01T10:00:00Z"},
        {"customer_record_id", "cust-online"}};
    expectEach({
        {"importOnlineBookingRows", [&] { importOnlineBookingRows(store, {row.dump()}); },
         [] {
             return records({{Collection::customers, QStringLiteral("cust-online")},
                             {Collection::appointments, QStringLiteral("booking-x")}});
         }},
    });
}

// Tests the check itself. A record is edited without any announcement, and staleKeptTexts must
// report that record and nothing else; otherwise the same check in expectEach would pass whatever
// the operations did.
TEST_F(AreaChanges, AnEditNoBatchNamesLeavesItsKeptTextBehind) {
    // Makes the store keep its texts before the edit. Without this the text could be written for
    // the first time afterwards, already holding the new name, and nothing would be stale.
    store._keptDocument();
    const auto customer = store.customers.front();
    customer->name = QStringLiteral("Sessiz değişiklik");
    // Called without a batch, so only the pass over the collections runs. The exact one-entry list
    // also shows that the other records' texts match.
    EXPECT_EQ(staleKeptTexts(store), QStringList{QStringLiteral("customers/") + customer->id});
    // Announced, it is made again; the document joined from the kept texts is the one written afresh.
    store.notifyViews(StoreChange::record(Collection::customers, customer->id));
    // Announcing the customer was enough to have its text made again; the record itself was not
    // touched a second time.
    EXPECT_EQ(staleKeptTexts(store), QStringList{});
    std::string joined;
    store._keptDocument().joinInto(joined);
    // Comparing the whole document also covers what the per-record check cannot see, such as the
    // order of the records and the text that joins them.
    EXPECT_EQ(joined, store._stateJson());
}
