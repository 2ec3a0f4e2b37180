/*
 * Tests changing or deleting a sales ticket after money was collected on it. The fixture builds
 * one paid ticket; a test copies it into a draft, edits the draft and applies it, and then checks
 * that stock, cash, commissions, loyalty points and the appointment agree with the new content. A
 * refusal comes back as a text and must leave the ticket and its bookings as they were, while
 * success is an empty optional. The tests share the fixture's store within one run, so later steps
 * in a test depend on the earlier ones.
 */
#include <gtest/gtest.h>

#include "core/records/appointment.h"
#include "core/records/finance.h"
#include "core/store/app_store.h"
#include "core/store/app_store_direct_sales.h"
#include "core/store/app_store_loyalty.h"
#include "core/ticket_support.h"

using tickettest::Clinic;

namespace {

struct Corrections : ::testing::Test, Clinic {
    std::shared_ptr<Appointment> visit;
    std::shared_ptr<SalesTicket> paid;  // exam 60 (appointment) and 2 × food 20, paid 100

    // Leaves the state the tests count from: 8 food and 9 gloves in the branch, since the exam
    // uses up one glove, and 10 loyalty points for the 100 paid.
    void SetUp() override {
        visit = appointment("appointment-1");
        paid = openTicketForAppointment(store, *visit);
        EXPECT_EQ(addProductToTicket(store, *food, vet->id, *paid, 2, 0, 20), std::nullopt);
        EXPECT_EQ(collectTicketPayment(store, *paid, 100, QStringLiteral("Nakit"), {}, std::nullopt), std::nullopt);
    }

    // Applies a draft to the paid ticket, which is changed in place. The note has spaces around it
    // on purpose: a later test expects it to be stored trimmed.
    std::optional<QString> correct(const SalesTicket &draft, double discount = 0, bool paymentsChanged = false) {
        return applyClosedTicketCorrection(store, *paid, draft, QStringLiteral(" düzeltildi "), discount,
                                           paymentsChanged);
    }

    // Replaces the signed-in user, so the calls that follow are judged by the default permissions
    // of this role until the next sign-in.
    void signInAs(const QString &role) {
        accesstest::addUser(store, role, role,
                            AppStore::normalizePermissions(AppStore::defaultPermissionsForRole(role), role));
        accesstest::signIn(store, role);
    }
};

}  // namespace

TEST_F(Corrections, RefusalsComeBeforeAnyChange) {
    // Compared again after the refusals to show that none of them booked any cash.
    const auto before = store.cashEntries.size();
    auto draft = createClosedTicketCorrectionDraft(*paid);
    auto noLines = draft;
    noLines.lines.clear();
    auto tooMuchFood = draft;
    tooMuchFood.lines[1].quantity = 13;  // 8 left + 2 held by the ticket
    auto zeroPayment = draft;
    zeroPayment.payments[0].amount = 0;
    // The ticket comes to 100, so one hundredth more is already too much.
    auto overPaid = draft;
    overPaid.payments[0].amount = 100.01;
    auto cardPayment = draft;
    cardPayment.payments[0].paymentMethod = QStringLiteral("Havale / EFT");
    // The exam at 10 plus food at 40 makes 50, while 100 has been collected.
    auto cheaper = draft;
    cheaper.lines[0].unitPrice = 10;
    struct Case {
        const char *what;
        const SalesTicket *draft;
        bool paymentsChanged;
        const char *refusal;
    };
    const Case cases[] = {
        {"no lines", &noLines, false, "Adisyonda en az bir hizmet veya ürün olmalıdır."},
        {"payment of 0", &zeroPayment, true, "Tahsilat tutarları sıfırdan büyük olmalıdır."},
        {"payments above the total", &overPaid, true, "Tahsilat toplamı adisyonun düzeltilmiş net toplamını aşamaz."},
        {"transfer without account", &cardPayment, true, "Tahsilat hesabı seçin."},
        {"more food than all branches hold", &tooMuchFood, false, "Mama için yeterli stok yok."},
        {"total below what was collected", &cheaper, false,
         "Yeni adisyon toplamı mevcut tahsilat toplamının altına düşemez. Önce fazla tahsilatı iade/düzeltin."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(correct(*c.draft, 0, c.paymentsChanged), QString::fromUtf8(c.refusal)) << c.what;

    // The other branch holds food too, but the ticket's branch does not hold enough: refused before any change.
    const auto other = _branchStockBalanceOrCreate(store, *food, QStringLiteral("branch-2"));
    // Now 8 + 5 are in stock and the ticket holds 2, so 11 would be covered by the branches
    // together. The ticket's own branch reaches only 8 + 2 = 10, which brings up the second
    // refusal.
    other->quantity = 5;
    // The balance was written directly, so the item's total must catch up. Otherwise the check
    // across the branches would refuse first, with the other message.
    _recalculateStockItemTotal(store, *food);
    auto moreFood = draft;
    moreFood.lines[1].quantity = 11;
    EXPECT_EQ(correct(moreFood), QStringLiteral("Mama için bu mağazada yeterli stok yok."));
    EXPECT_EQ(paid->lines[1].quantity, 2);
    EXPECT_EQ(store.cashEntries.size(), before);
    EXPECT_TRUE(paid->stockApplied);
    EXPECT_DOUBLE_EQ(inBranch(*food), 8);
    EXPECT_FALSE(paid->correctedAt);

    signInAs(roles::reception);
    // The draft is unedited, so the refusal can only come from the role.
    EXPECT_EQ(correct(draft), QStringLiteral("Tahsilat yapılmış adisyon düzenleme yetkiniz yok."));
    EXPECT_EQ(deleteClosedTicket(store, *paid), QStringLiteral("Tahsilat yapılmış adisyon silme yetkiniz yok."));
    // Back to a role with the permission, so that the next two refusals come from the state of the
    // ticket and not from the user.
    signInAs(QStringLiteral("Yönetici"));
    auto open = ticket({service(5)});
    open->customerId = QStringLiteral("customer-x");
    EXPECT_EQ(applyClosedTicketCorrection(store, *open, createClosedTicketCorrectionDraft(*open), {}, 0, false),
              QStringLiteral("Yalnızca tahsilat başlamış veya kapanmış adisyon düzenlenebilir."));
    EXPECT_EQ(deleteClosedTicket(store, *open),
              QStringLiteral("Yalnızca tahsilat başlamış veya kapanmış adisyon silinebilir."));
}

TEST_F(Corrections, ReplacingLinesRebooksStockCashAndCommissions) {
    auto draft = createClosedTicketCorrectionDraft(*paid);
    // The food out and two gloves in at the same 40 TL.
    draft.lines.erase(draft.lines.begin() + 1);
    ASSERT_EQ(addProductToTicket(store, *glove, vet->id, draft, 2, 0, 20, true), std::nullopt);
    // The total stays at 100, so the payment still covers it and the ticket remains paid.
    ASSERT_EQ(correct(draft, 0, true), std::nullopt);

    EXPECT_EQ(paid->status, TicketStatus::paid);
    EXPECT_EQ(paid->notes, QStringLiteral("düzeltildi"));
    // Compares with a fresh call of now(), so the test needs a clock that gives the same value as
    // during the correction.
    EXPECT_EQ(paid->correctedAt, LocalDateTime::now());
    EXPECT_EQ(paid->correctedByUserId, QStringLiteral("owner"));
    EXPECT_DOUBLE_EQ(inBranch(*food), 10);
    EXPECT_DOUBLE_EQ(inBranch(*glove), 7);  // one for the exam, two sold
    // The newest movement stands first. The return is therefore booked before the new sale, and
    // has to be searched for below.
    EXPECT_EQ(store.stockMovements[0]->reason, paid->id + QStringLiteral(" ürün satışı"));
    const bool returned = std::any_of(store.stockMovements.begin(), store.stockMovements.end(), [&](const auto &m) {
        return m->reason == paid->id + QStringLiteral(" kapalı adisyon düzeltme iadesi") && m->quantity == 2;
    });
    EXPECT_TRUE(returned);
    EXPECT_DOUBLE_EQ(cashFor(*paid), 100);
    EXPECT_DOUBLE_EQ(commissionsFor(*paid), 6 + 2);
    // Counts the two gloves sold as a product but not the one the exam used up, which belongs to
    // the appointment.
    EXPECT_TRUE(ticketProductStockCredits(store, *paid) == (ItemQuantities{{glove->id, 2.0}}));
    EXPECT_EQ(visit->priceSource, QStringLiteral("Kapanmış adisyonda düzeltildi"));
}

TEST_F(Corrections, RaisingTheTotalReopensAndLoweringItMovesThePoints) {
    ASSERT_EQ(customer->loyaltyPoints, 10);
    auto raised = createClosedTicketCorrectionDraft(*paid);
    // 110 for the exam and 40 for food make 150 against 100 paid, so 50 is open and the ticket is
    // no longer closed. Commissions and points belong to a closed ticket and are taken back.
    raised.lines[0].unitPrice = 110;
    ASSERT_EQ(correct(raised), std::nullopt);
    EXPECT_EQ(paid->status, TicketStatus::open);
    EXPECT_FALSE(paid->closedAt);
    EXPECT_DOUBLE_EQ(paid->balance(), 50);
    EXPECT_DOUBLE_EQ(commissionsFor(*paid), 0);
    EXPECT_EQ(customer->loyaltyPoints, 0);  // a reopened ticket holds no points
    EXPECT_FALSE(visit->loyaltyAwarded);

    ASSERT_EQ(collectTicketPayment(store, *paid, 50, QStringLiteral("Nakit"), {}, std::nullopt), std::nullopt);
    // One point per 10 paid: closing at 150 gives 15, not the earlier 10 plus more.
    EXPECT_EQ(customer->loyaltyPoints, 15);
    auto lowered = createClosedTicketCorrectionDraft(*paid);
    lowered.lines[0].unitPrice = 50;  // 90 in all
    // Refused because the draft still carries payments of 100 and 50, well above the new total of
    // 90.
    EXPECT_NE(correct(lowered), std::nullopt);
    lowered.payments[0].amount = 50;
    lowered.payments[1].amount = 40;
    ASSERT_EQ(correct(lowered, 0, true), std::nullopt);
    EXPECT_EQ(paid->status, TicketStatus::paid);
    EXPECT_EQ(customer->loyaltyPoints, 9);
    EXPECT_EQ(store.loyaltyTransactions[0]->description, QStringLiteral("Kapanmış adisyon düzeltmesi • ") + paid->id);
    // The points move by the difference in a single entry: 9 for the new total less the 15 held
    // before.
    EXPECT_EQ(store.loyaltyTransactions[0]->points, -6);
    EXPECT_DOUBLE_EQ(cashFor(*paid), 90);
}

TEST_F(Corrections, RemovingAnAppointmentReturnsOnlyItsNetMaterial) {
    auto withoutVisit = createClosedTicketCorrectionDraft(*paid);
    withoutVisit.lines.erase(withoutVisit.lines.begin());
    // With the exam erased, the food is now the first line. Five at 20 make 100 again, so the
    // payment still covers the ticket exactly.
    withoutVisit.lines[0].quantity = 5;  // 100 again
    ASSERT_EQ(correct(withoutVisit), std::nullopt);
    // The exam's glove is back, and the appointment loses its price and its calculated cost with
    // it.
    EXPECT_DOUBLE_EQ(inBranch(*glove), 10);
    EXPECT_DOUBLE_EQ(visit->price, 0);
    EXPECT_FALSE(visit->costCalculated);
    EXPECT_EQ(visit->priceSource, QStringLiteral("Kapanmış adisyondan hizmet kaldırıldı"));

    // Billed again (consuming one glove) and removed again: one glove comes back, not two.
    auto again = createClosedTicketCorrectionDraft(*paid);
    // The exam goes in front, which moves the food to index 1. 60 plus 2 * 20 is again 100.
    again.lines.insert(again.lines.begin(), service(60, visit->id));
    again.lines[1].quantity = 2;
    ASSERT_EQ(correct(again), std::nullopt);
    EXPECT_DOUBLE_EQ(inBranch(*glove), 9);
    // The first draft is used once more. The movements now hold two uses and one return for this
    // visit, so what comes back must be the net of them: 10 gloves, not 11.
    ASSERT_EQ(correct(withoutVisit), std::nullopt);
    EXPECT_DOUBLE_EQ(inBranch(*glove), 10);
    // The total over the branches must agree with the balance of the one branch.
    EXPECT_DOUBLE_EQ(glove->quantity, 10);
}

TEST_F(Corrections, DeletionTakesBackEverythingOnce) {
    // The user now works in another branch, yet the food must return to the branch the ticket took
    // it from.
    store.currentBranchId = QStringLiteral("branch-2");
    ASSERT_EQ(deleteClosedTicket(store, *paid), std::nullopt);
    EXPECT_EQ(paid->status, TicketStatus::cancelled);
    EXPECT_EQ(paid->deletedAt, LocalDateTime::now());
    EXPECT_EQ(paid->deletedByUserId, QStringLiteral("owner"));
    EXPECT_FALSE(paid->stockApplied);
    // The payment stays on the deleted ticket as a record, although its cash is taken back to 0
    // below.
    EXPECT_EQ(paid->payments.size(), 1u);
    EXPECT_DOUBLE_EQ(inBranch(*food), 10);
    EXPECT_EQ(store.stockMovements[0]->reason, paid->id + QStringLiteral(" kapalı adisyon silme iadesi"));
    EXPECT_DOUBLE_EQ(cashFor(*paid), 0);
    EXPECT_DOUBLE_EQ(commissionsFor(*paid), 0);
    EXPECT_EQ(customer->loyaltyPoints, 0);
    EXPECT_EQ(store.loyaltyTransactions[0]->description,
              QStringLiteral("Silinen kapanmış adisyon düzeltmesi • ") + paid->id);
    EXPECT_FALSE(visit->loyaltyAwarded);
    EXPECT_EQ(visit->status, AppointmentStatus::completed);
    // A cancelled ticket can be neither deleted nor corrected again. A second return would raise
    // the food to 12, so the stock is checked once more at the end.
    EXPECT_EQ(deleteClosedTicket(store, *paid),
              QStringLiteral("Yalnızca tahsilat başlamış veya kapanmış adisyon silinebilir."));
    EXPECT_EQ(applyClosedTicketCorrection(store, *paid, createClosedTicketCorrectionDraft(*paid), {}, 0, false),
              QStringLiteral("Yalnızca tahsilat başlamış veya kapanmış adisyon düzenlenebilir."));
    EXPECT_DOUBLE_EQ(inBranch(*food), 10);
}

TEST_F(Corrections, ARefundedSaleIsFinal) {
    ASSERT_EQ(createDirectSale(store, QStringLiteral("branch-main"), std::nullopt, LocalDateTime::now(),
                               {product(*food, 1, 20)}, {}, 0, {payment(20)}, std::nullopt),
              std::nullopt);
    // Tickets are appended, so the new sale is the last one, unlike movements and loyalty entries,
    // whose newest stands first.
    auto sale = store.salesTickets.back();
    ASSERT_EQ(refundDirectSale(store, *sale, QStringLiteral("Nakit"), std::nullopt, QStringLiteral("bozuk")),
              std::nullopt);
    EXPECT_EQ(applyClosedTicketCorrection(store, *sale, createClosedTicketCorrectionDraft(*sale), {}, 0, false),
              QStringLiteral("İadesi yapılmış satış düzenlenemez; iade satışı kesinleştirir."));
    EXPECT_EQ(deleteClosedTicket(store, *sale),
              QStringLiteral("İadesi yapılmış satış silinemez; iade satışı kesinleştirir."));
    EXPECT_DOUBLE_EQ(inBranch(*food), 8);  // the appointment ticket's two; the sale's one came back
}

// What a correction books again for the same payment part or the same line keeps its id, so the cloud sees
// changed records; only the entries of a removed payment or line are deleted. Every payment is split between
// service and product income by the gross of the corrected lines.
TEST_F(Corrections, RebookedEntriesKeepTheirIdsAndEachPaymentIsSplitByTheCorrectedLines) {
    // Keeps the order of the store, so comparing two of these lists also notices an entry that
    // moved.
    auto cashIds = [&] {
        QStringList ids;
        for (const auto &entry : store.cashEntries)
            if (entry->description.startsWith(ticketCashPrefix(paid->id))) ids << entry->id;
        return ids;
    };
    auto commissionIds = [&] {
        QStringList ids;
        for (const auto &entry : store.staffLedgerEntries)
            if (entry->ticketId == paid->id) ids << entry->id;
        return ids;
    };
    // Finds the entry by the payment id at the end of its description; the space before it keeps a
    // longer id with the same ending from matching. It returns the stored pointer, so the test can
    // tell a kept object from a new one with equal content.
    auto entryOf = [&](const QString &paymentId, CashCategory category) -> std::shared_ptr<CashEntry> {
        for (const auto &entry : store.cashEntries)
            if (entry->description.endsWith(QLatin1Char(' ') + paymentId) && entry->category == category) return entry;
        return nullptr;
    };
    const QString firstPayment = paid->payments[0].id;
    const auto serviceEntry = entryOf(firstPayment, CashCategory::serviceIncome);
    const auto productEntry = entryOf(firstPayment, CashCategory::productIncome);
    ASSERT_TRUE(serviceEntry && productEntry);
    const QStringList cashBefore = cashIds();
    const QStringList commissionsBefore = commissionIds();
    ASSERT_EQ(cashBefore.size(), 2);
    ASSERT_EQ(commissionsBefore.size(), 2);

    // The day's correction: a discount of 10 and the payment edited down to 90.
    QSet<QString> announced;
    // Gathers the ids the store reports as changed during the first correction. The slot writes to
    // a local set, so it is disconnected as soon as that correction is done.
    const auto connection = QObject::connect(&store, &AppStore::stateChanged, [&](const StoreChange &change) {
        for (Collection c : {Collection::cashEntries, Collection::staffLedgerEntries})
            if (const QStringList *ids = change.idsOf(c))
                for (const QString &id : *ids) announced.insert(id);
    });
    auto draft = createClosedTicketCorrectionDraft(*paid);
    draft.payments[0].amount = 90;
    // 100 less the discount of 10 is 90, which the edited payment covers exactly, so the ticket
    // stays paid.
    ASSERT_EQ(correct(draft, 10, true), std::nullopt);
    QObject::disconnect(connection);
    EXPECT_EQ(paid->status, TicketStatus::paid);
    EXPECT_EQ(cashIds(), cashBefore);
    EXPECT_EQ(commissionIds(), commissionsBefore);
    // The kept objects are the ones listed, written afresh: 60 of 100 gross is services.
    EXPECT_EQ(entryOf(firstPayment, CashCategory::serviceIncome), serviceEntry);
    // The split follows the gross of the lines before the discount: 90 * 60 / 100 = 54 for
    // services and 90 * 40 / 100 = 36 for products.
    EXPECT_DOUBLE_EQ(serviceEntry->amount, 54);
    EXPECT_EQ(serviceEntry->categoryId, QStringLiteral("income_service"));
    EXPECT_TRUE(serviceEntry->description.endsWith(QStringLiteral(" • Hizmet tahsilatı ") + firstPayment));
    EXPECT_DOUBLE_EQ(productEntry->amount, 36);
    EXPECT_EQ(productEntry->categoryId, QStringLiteral("income_product"));
    EXPECT_TRUE(productEntry->description.endsWith(QStringLiteral(" • Ürün tahsilatı ") + firstPayment));
    // The same 8 as for lines of 60 and 40 without a discount: the discount does not lower the
    // commissions.
    EXPECT_DOUBLE_EQ(commissionsFor(*paid), 6 + 2);
    // Nothing it announced is gone: the batch names changed records only.
    for (const QString &id : announced)
        EXPECT_TRUE(cashIds().contains(id) || commissionIds().contains(id)) << id.toStdString();

    QString examCommission;
    // The id must be read before the second correction, which has to leave this one entry in
    // place.
    for (const auto &entry : store.staffLedgerEntries)
        if (entry->ticketLineId == paid->lines[0].id) examCommission = entry->id;
    // The food line out and the payment replaced by two new ones: only the food's share, its commission and the
    // old payment's entries go; the exam's commission stays the same record.
    auto second = createClosedTicketCorrectionDraft(*paid);
    // Only the exam at 60 is left, and the discount is back to 0, so the payments of 20 and 40
    // cover it.
    second.lines.erase(second.lines.begin() + 1);
    second.payments = {payment(20), payment(40)};
    // The new payments need ids of their own, because cash entries are matched to a payment by its
    // id.
    second.payments[0].id = store.nextId("payment");
    second.payments[1].id = store.nextId("payment");
    ASSERT_EQ(correct(second, 0, true), std::nullopt);
    EXPECT_EQ(commissionIds(), QStringList{examCommission});
    for (const QString &id : cashBefore) EXPECT_FALSE(cashIds().contains(id)) << id.toStdString();
    // Services only: one entry per payment, the whole amount as service income.
    ASSERT_EQ(cashIds().size(), 2);
    for (const auto &p : paid->payments) {
        const auto entry = entryOf(p.id, CashCategory::serviceIncome);
        ASSERT_TRUE(entry);
        EXPECT_DOUBLE_EQ(entry->amount, p.amount);
        // Without products there is no product entry at all, not even one with an amount of 0.
        EXPECT_FALSE(entryOf(p.id, CashCategory::productIncome));
    }
}
