/*
 * Drives a sales store through 400 random money operations and checks its books after each one.
 * step picks an operation and a fitting ticket, runs it, and compares the state before and after
 * when it was refused; expectBooksAgree then works out cash, stock, commissions and points from
 * the tickets and movements and compares them with what the store holds. Tickets, amounts and
 * choices come from one generator, so adding or removing a draw changes everything after it.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <random>

#include "core/records/finance.h"
#include "core/rules/stock_rules.h"
#include "core/store/app_store_direct_sales.h"
#include "core/ticket_support.h"

using tickettest::Clinic;

namespace {

// Random sequences of the money operations on the small clinic; after every step the cash book, the stock and
// the staff ledger must agree with the tickets, and a refused operation must have changed nothing.
struct TicketLedger : ::testing::Test, Clinic {
    // The fixed seed repeats the same draws, so a failure at some step can be reached again.
    std::mt19937 rng{20261214};
    std::map<QString, double> opening;  // item id → opening quantity in the main branch
    int appointments = 0;
    std::map<int, int> applied;  // operation → how often it went through

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
    // Rounds to whole cents and lifts the result to at least 0.01, so a max of 0 still gives 0.01.
    double amount(double max) {
        return std::max(0.01, std::round(std::uniform_real_distribution<double>(0, max)(rng) * 100) / 100);
    }

    // Collects the tickets that pass the filter and draws one of them; null means none fits, and
    // the step then has no effect. The empty check also keeps pick from being called with 0.
    std::shared_ptr<SalesTicket> anyTicket(const std::function<bool(const SalesTicket &)> &filter) {
        RecordList<SalesTicket> fits;
        for (const auto &t : store.salesTickets)
            if (filter(*t)) fits.push_back(t);
        return fits.empty() ? nullptr : fits[std::size_t(pick(int(fits.size())))];
    }

    // Cuts the id counter out of the serialized state, so a refused operation may use up ids and
    // still count as having changed nothing.
    std::string stateWithoutSequence() const {
        static const QRegularExpression sequence(QStringLiteral("\"sequence\":\\d+"));
        return QString::fromStdString(store._stateJson()).remove(sequence).toStdString();
    }

    // Pays in one cash sum or splits 40 percent cash and the rest on the card. The second part is
    // a difference, so the parts add up to the total: 50.03 gives 20.01 and 30.02. A total of 0.01
    // rounds the cash part to 0, a payment the store refuses.
    std::vector<TicketPayment> paymentsFor(double total) {
        if (pick(2) == 0) return {payment(total)};
        const double first = std::round(total * 40) / 100;
        return {payment(first), payment(total - first, "Kredi kartı", card->id)};
    }

    void step() {
        const std::string before = stateWithoutSequence();
        const QString nothingToDo = QStringLiteral("nothing to do");
        // Starts as a marker, so a step that found no fitting ticket is neither counted as applied
        // nor checked as a refusal. An operation overwrites it with nullopt on success or with its
        // message.
        std::optional<QString> refusal = nothingToDo;
        const int operation = pick(9);
        switch (operation) {
            case 0: {
                const auto visit =
                    appointment(QStringLiteral("appointment-%1").arg(++appointments).toUtf8().constData(), amount(120));
                openTicketForAppointment(store, *visit);
                ++applied[operation];
                return;
            }
            case 1:
                if (auto t = anyTicket([](const SalesTicket &t) {
                        return t.status == TicketStatus::open && !ticketHasFinancialActivity(t);
                    }))
                    refusal = addProductToTicket(store, pick(2) ? *food : *glove,
                                                 pick(2) ? std::optional(vet->id) : std::nullopt, *t, 1 + pick(3), 0,
                                                 amount(30));
                break;
            case 2:
            case 3:
                if (auto t = anyTicket([](const SalesTicket &t) { return t.status == TicketStatus::open; })) {
                    const double owed = t->balance();
                    // Half the time the exact balance is paid; otherwise the sum can reach 20 more
                    // than owed, so some payments overshoot and must be refused.
                    refusal = collectTicketPayments(store, *t, paymentsFor(pick(2) ? owed : amount(owed + 20)));
                }
                break;
            case 4:
                if (auto t = anyTicket([](const SalesTicket &t) { return t.status == TicketStatus::open; }))
                    refusal = applyTicketDiscountBeforeCollection(store, *t, amount(t->grossSubtotal()));
                break;
            case 5:
                if (auto t = anyTicket([](const SalesTicket &t) {
                        return (t.status == TicketStatus::paid || ticketHasFinancialActivity(t)) && !t.deletedAt;
                    })) {
                    // Edits go to a draft, and the ticket changes only when the correction is
                    // applied.
                    auto draft = createClosedTicketCorrectionDraft(*t);
                    if (draft.lines.size() > 1 && pick(2))
                        draft.lines.erase(draft.lines.begin() + pick(int(draft.lines.size())));
                    if (pick(2))
                        addProductToTicket(store, pick(2) ? *food : *glove, vet->id, draft, 1 + pick(2),
                                           quantityOf(ticketProductStockCredits(store, *t), food->id), amount(30),
                                           true);
                    const bool paymentsChanged = pick(2);
                    if (paymentsChanged) draft.payments = paymentsFor(draft.grossSubtotal());
                    refusal = applyClosedTicketCorrection(store, *t, draft, {}, 0, paymentsChanged);
                }
                break;
            case 6:
                if (auto t = anyTicket([](const SalesTicket &t) { return !t.deletedAt; }))
                    refusal = deleteClosedTicket(store, *t);
                break;
            case 7: {
                std::vector<TicketLine> lines{product(*food, 1 + pick(3), amount(30), vet->id)};
                if (pick(2)) lines.push_back(product(*glove, 1, amount(10)));
                double total = 0;
                // Prices include tax, so quantity times price is the gross and the payments cover
                // the sale in full.
                for (const auto &line : lines) total += line.quantity * line.unitPrice;
                refusal = createDirectSale(store, QStringLiteral("branch-main"),
                                           pick(2) ? std::optional(customer->id) : std::nullopt, LocalDateTime::now(),
                                           lines, {}, 0, paymentsFor(total), std::nullopt);
                break;
            }
            case 8:
                if (auto t = anyTicket([](const SalesTicket &t) { return t.origin == TicketOrigin::directSale; }))
                    refusal =
                        refundDirectSale(store, *t, QStringLiteral("Nakit"), std::nullopt, QStringLiteral("iade"));
                break;
        }
        if (!refusal) {
            ++applied[operation];
        } else if (refusal != nothingToDo) {
            EXPECT_EQ(stateWithoutSequence(), before) << refusal->toStdString();
        }
    }

    void expectBooksAgree() {
        double cashTotal = 0;
        for (const auto &entry : store.cashEntries)
            cashTotal += entry->type == CashType::income ? entry->amount : -entry->amount;
        double expectedCash = 0;
        for (const auto &t : store.salesTickets) {
            double refunded = 0;
            for (const auto &refund : t->refunds) refunded += refund.amount;
            // A deleted ticket must have had its cash booked back to 0; otherwise payments less
            // refunds must remain.
            const double booked = t->deletedAt ? 0 : t->paidAmount() - refunded;
            EXPECT_NEAR(cashFor(*t), booked, 1e-6) << t->id.toStdString();
            expectedCash += booked;

            const ItemQuantities needs = t->stockApplied ? ticketStockNeeds(t->lines) : ItemQuantities{};
            for (const auto &item : {food, glove}) {
                // Refund movements are recognised by their exact reason text and taken off the
                // credits; the bool factor makes movements of the other item count as 0.
                double refundedOut = 0;
                for (const auto &m : store.stockMovements)
                    if (m->reason == t->id + QStringLiteral(" direkt satış iadesi"))
                        refundedOut += m->quantity * (m->stockItemId == item->id);
                EXPECT_NEAR(quantityOf(ticketProductStockCredits(store, *t), item->id) - refundedOut,
                            quantityOf(needs, item->id), 1e-9)
                    << t->id.toStdString();
            }

            // The rates are those Clinic gives vet. A ticket that is not paid must net to 0, so
            // commissions taken back have to cancel out.
            double commissions = 0;
            if (t->status == TicketStatus::paid)
                for (const auto &line : t->lines)
                    if (line.staffId == vet->id)
                        commissions += lineCommission(line, line.type == TicketLineType::service ? 10 : 5);
            EXPECT_NEAR(commissionsFor(*t), commissions, 1e-9) << t->id.toStdString();
        }
        // Also catches cash entries that carry no ticket's prefix, which the check per ticket
        // cannot see.
        EXPECT_NEAR(cashTotal, expectedCash, 1e-6);

        for (const auto &item : {food, glove}) {
            // The opening movement of 10 from Clinic is skipped because the test sets the balance
            // to 200 directly; counting it would give 210.
            double fromMovements = opening[item->id];
            for (const auto &m : store.stockMovements)
                if (m->stockItemId == item->id && !m->reason.endsWith(QStringLiteral("Açılış stoğu")))
                    fromMovements += stockMovementChange(m->type, m->quantity);
            EXPECT_NEAR(inBranch(*item), fromMovements, 1e-9);
            EXPECT_NEAR(item->quantity, inBranch(*item), 1e-9);
            EXPECT_GE(inBranch(*item), -1e-9);
        }
        for (const auto &a : store.appointments)
            if (!a->costCalculated) {
                // An appointment whose cost is not calculated must hold no recipe material, so
                // undoing a ticket has to return the gloves.
                EXPECT_TRUE(appointmentMaterialOutstandingOf(a->id, a->branchId, store.stockMovements).empty());
            }
        int points = 0;
        for (const auto &transaction : store.loyaltyTransactions) points += transaction->points;
        EXPECT_EQ(customer->loyaltyPoints, points);
    }
};

}  // namespace

TEST_F(TicketLedger, AnySequenceKeepsCashStockAndLedgerInLineWithTheTickets) {
    for (const auto &item : {food, glove}) {
        auto balance = _branchStockBalanceOrCreate(store, *item, QStringLiteral("branch-main"));
        balance->quantity = 200;
        // The balance is written past the store's operations, so the item's total has to be
        // brought in line by hand.
        _recalculateStockItemTotal(store, *item);
        opening[item->id] = 200;
    }
    for (int i = 0; i < 400; ++i) {
        step();
        expectBooksAgree();
        if (HasFailure()) FAIL() << "after step " << i;
    }
    // Guards against a run that passes because nearly everything was refused: each operation must
    // have gone through at least 5 times.
    for (int operation = 0; operation < 9; ++operation) EXPECT_GE(applied[operation], 5) << operation;
}
