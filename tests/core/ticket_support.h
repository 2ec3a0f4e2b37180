/*
 * Builds the store that the ticket tests inherit as part of their fixture, and gives them makers
 * and readers. The constructor fills the store in an order where later records use ids of earlier
 * ones; appointment and ticket then put records into the store, while product, service and payment
 * only build values for the caller to pass on. inBranch, cashFor and commissionsFor read the store
 * back, so a test can compare what was booked with the ticket.
 */
#pragma once

// A small clinic for the sales ticket tests: two branches, a customer, two staff members, a service with a
// recipe, two products with stock in the main branch, a bank account and a credit card, signed in as the owner.
// Every tax rate is 20 % price-inclusive, so a line's gross is its plain price.

#include <memory>

#include "core/access_support.h"
#include "core/records/appointment.h"
#include "core/records/business.h"
#include "core/records/customer.h"
#include "core/records/finance.h"
#include "core/records/stock.h"
#include "core/rules/permissions.h"
#include "core/store/app_store.h"
#include "core/store/app_store_branches.h"
#include "core/store/app_store_stock.h"
#include "core/store/app_store_tickets.h"
#include "support/test_environment.h"

namespace tickettest {

inline const TaxSpec kTax{20, TaxPriceMode::inclusive, TaxTreatment::taxable};

struct Clinic {
    // Declared before the store so that it is set up first and torn down last.
    TestEnvironment env;
    AppStore store;
    std::shared_ptr<Customer> customer;
    std::shared_ptr<StaffMember> vet;    // 10 % on services, 5 % on products
    std::shared_ptr<StaffMember> nurse;  // no commission
    std::shared_ptr<ServiceItem> exam;   // 60 TL, uses 1 glove
    std::shared_ptr<StockItem> food;     // 20 TL, 10 in the main branch
    std::shared_ptr<StockItem> glove;    // 5 TL, 10 in the main branch
    std::shared_ptr<FinancialAccount> bank;
    std::shared_ptr<FinancialAccount> card;

    Clinic() {
        // Comes before staff and stock, which use branch-main although nothing here adds that
        // branch by name.
        _ensureBranchFoundation(store);
        accesstest::addBranch(store, QStringLiteral("branch-2"));
        accesstest::addUser(store, QStringLiteral("owner"), roles::owner,
                            AppStore::normalizePermissions({}, roles::owner));
        accesstest::signIn(store, QStringLiteral("owner"));
        customer = std::make_shared<Customer>();
        customer->id = QStringLiteral("customer-1");
        customer->name = QStringLiteral("Ayşe Kaya");
        store.customers.push_back(customer);
        vet = accesstest::addStaff(store, QStringLiteral("staff-vet"), {QStringLiteral("branch-main")});
        vet->name = QStringLiteral("Dr. Deniz");
        vet->serviceCommissionPercent = 10;
        vet->productCommissionPercent = 5;
        nurse = accesstest::addStaff(store, QStringLiteral("staff-nurse"), {QStringLiteral("branch-main")});
        nurse->name = QStringLiteral("Selin");
        food = addItem("Mama", 20, 8, 10);
        glove = addItem("Eldiven", 5, 1, 10);
        exam = std::make_shared<ServiceItem>();
        exam->id = QStringLiteral("service-exam");
        exam->name = QStringLiteral("Muayene");
        // The three prices are equal, so the customer's group makes no difference until a test
        // changes one of them.
        exam->standardPrice = exam->loyalPrice = exam->vipPrice = 60;
        exam->taxSpec = kTax;
        exam->laborCost = 15;
        // Needs the glove to exist already. At a cost of 1 it makes an exam cost 16 together with
        // the 15 of labour.
        exam->recipe = {{glove->id, 1}};
        store.services.push_back(exam);
        bank = addAccount("account-bank", FinancialAccountType::bankAccount);
        card = addAccount("account-card", FinancialAccountType::creditCard);
    }

    // Goes through addStockItem, not a direct push, so the opening quantity leaves a stock
    // movement that tests must count. The result is read from the back of the list, which holds
    // only while new items are appended there.
    std::shared_ptr<StockItem> addItem(const char *name, double price, double cost, double quantity) {
        StockItemForm form;
        form.name = QString::fromUtf8(name);
        form.quantity = quantity;
        form.unitCost = cost;
        form.salePrice = price;
        form.saleTaxSpec = kTax;
        EXPECT_EQ(addStockItem(store, form), std::nullopt);
        return store.stockItems.back();
    }

    std::shared_ptr<FinancialAccount> addAccount(const char *id, FinancialAccountType type) {
        auto account = std::make_shared<FinancialAccount>();
        account->id = QString::fromUtf8(id);
        account->type = type;
        account->name = QString::fromUtf8(id);
        store.financialAccounts.push_back(account);
        return account;
    }

    // Adds a visit for the exam with the vet. The id is taken as given, so the caller keeps it
    // unique; the default start is read at each call.
    std::shared_ptr<Appointment> appointment(const char *id, double price = 60,
                                             LocalDateTime start = LocalDateTime::now()) {
        auto a = std::make_shared<Appointment>();
        a->id = QString::fromUtf8(id);
        a->customerId = customer->id;
        a->serviceId = exam->id;
        a->staffId = vet->id;
        a->price = price;
        a->startAt = start;
        store.appointments.push_back(a);
        return a;
    }

    // A new open ticket of the customer in the main branch with the lines given.
    std::shared_ptr<SalesTicket> ticket(std::vector<TicketLine> lines) {
        auto t = std::make_shared<SalesTicket>();
        t->id = store.nextId("ticket");
        t->customerId = customer->id;
        t->createdAt = t->updatedAt = LocalDateTime::now();
        store.salesTickets.insert(store.salesTickets.begin(), t);
        for (auto &line : lines) {
            // The makers below leave the id unset, so it is given here; lines a test pushes on by
            // itself do not get one this way.
            line.id = store.nextId("ticket-line");
            t->lines.push_back(line);
        }
        return t;
    }

    // The price is passed in and the item's sale price is not looked at. Without a staff id the
    // line earns nobody a commission.
    static TicketLine product(const StockItem &item, double quantity, double price,
                              std::optional<QString> staffId = std::nullopt) {
        TicketLine line;
        line.type = TicketLineType::product;
        line.referenceId = item.id;
        line.name = item.name;
        line.quantity = quantity;
        line.unitPrice = price;
        line.taxSpec = kTax;
        line.staffId = std::move(staffId);
        return line;
    }

    // Quantity stays at its default, which counts as one: service(100) grosses 100. The line is
    // always the vet's, so it earns 10 percent once the ticket is paid.
    TicketLine service(double price, std::optional<QString> appointmentId = std::nullopt) const {
        TicketLine line;
        line.type = TicketLineType::service;
        line.referenceId = exam->id;
        line.name = exam->name;
        line.unitPrice = price;
        line.taxSpec = kTax;
        line.staffId = vet->id;
        line.appointmentId = std::move(appointmentId);
        return line;
    }

    // Leaves paidAt unset, and the collection fills it in. Cash needs no account, whereas a card
    // payment without one is refused.
    static TicketPayment payment(double amount, const char *method = "Nakit",
                                 std::optional<QString> account = std::nullopt) {
        TicketPayment p;
        p.amount = amount;
        p.paymentMethod = QString::fromUtf8(method);
        p.financialAccountId = std::move(account);
        return p;
    }

    double inBranch(const StockItem &item, const char *branch = "branch-main") const {
        return stockQuantityForBranch(store, item, QString::fromUtf8(branch));
    }

    // The cash book's income less expense booked for the ticket.
    double cashFor(const SalesTicket &t) const {
        double sum = 0;
        // The start of the description is what ties an entry to its ticket. Money given back is an
        // expense, so 100 in and 100 out sum to 0.
        for (const auto &entry : store.cashEntries)
            if (entry->description.startsWith(ticketCashPrefix(t.id)))
                sum += entry->type == CashType::income ? entry->amount : -entry->amount;
        return sum;
    }

    // Adds signed amounts, so a commission taken back cancels the one it reverses.
    double commissionsFor(const SalesTicket &t) const {
        double sum = 0;
        for (const auto &entry : store.staffLedgerEntries)
            if (entry->ticketId == t.id) sum += entry->signedAmount();
        return sum;
    }
};

}  // namespace tickettest
