#include "core/store/period_figures.h"

#include <QSet>
#include <algorithm>
#include <cmath>

#include "core/platform/kept_in_order.h"
#include "core/records/appointment.h"
#include "core/records/business.h"
#include "core/records/customer.h"
#include "core/records/finance.h"
#include "core/records/stock.h"
#include "core/rules/formatters.h"
#include "core/store/app_store.h"
#include "core/store/app_store_branches.h"
#include "core/store/app_store_cash.h"
#include "core/store/app_store_lookups.h"
#include "core/store/app_store_loyalty.h"

namespace reports {

namespace {

constexpr std::int64_t kDayMicros = 86'400'000'000LL;

bool inPeriod(const LocalDateTime &time, const LocalDateTime &start, const LocalDateTime &end) {
    return !(time < start) && time < end;
}

LocalDateTime lastDayOf(const LocalDateTime &end) { return end.addDays(-1); }

const QString kStockSalePrefix = QStringLiteral("Stok satışı • ");

bool isStockSale(const CashEntry &entry) {
    return entry.type == CashType::income && entry.category == CashCategory::productIncome &&
           entry.description.startsWith(kStockSalePrefix);
}

// A record's tax figures when the calculator takes its values; a damaged record counts as no tax.
double lineTax(const TaxSpec &spec, double quantity, double unitPrice) {
    const double rate = spec.rate();
    const bool usable = std::isfinite(quantity) && quantity >= 0 && std::isfinite(unitPrice) && unitPrice >= 0 &&
                        std::isfinite(rate) && rate >= 0 && rate <= 100;
    return usable ? TaxCalculator::calculateLine(spec, quantity, unitPrice).tax() : 0.0;
}

// Amounts by a key in the order the keys were first met, then sorted largest first (stable).
template <class Entry>
struct OrderedTotals {
    QHash<QString, std::size_t> index;
    std::vector<Entry> entries;

    Entry &at(const QString &key) {
        const auto found = index.constFind(key);
        if (found != index.cend()) return entries[*found];
        index.insert(key, entries.size());
        entries.push_back(Entry{key});
        return entries.back();
    }
    std::vector<Entry> sorted() && {
        std::stable_sort(entries.begin(), entries.end(),
                         [](const Entry &a, const Entry &b) { return a.amount > b.amount; });
        return std::move(entries);
    }
};

QString completionRateText(int completed, int total) {
    if (total == 0) return QStringLiteral("%0");
    return QLatin1Char('%') + QString::number(double(completed) * 100.0 / double(total), 'f', 1).replace('.', ',');
}

}  // namespace

// ---- The period

Period PeriodChoice::period() const {
    Period p;
    switch (mode) {
        case PeriodMode::day:
            p.start = anchor.dateOnly();
            p.end = p.start.addDays(1);
            p.title = QStringLiteral("Günlük rapor");
            break;
        case PeriodMode::month:
            p.start = LocalDateTime(anchor.year(), anchor.month(), 1);
            p.end = LocalDateTime(anchor.year(), anchor.month() + 1, 1);
            p.title = QStringLiteral("Aylık rapor");
            break;
        case PeriodMode::year:
            p.start = LocalDateTime(anchor.year(), 1, 1);
            p.end = LocalDateTime(anchor.year() + 1, 1, 1);
            p.title = QStringLiteral("Yıllık rapor");
            break;
        case PeriodMode::custom: {
            const DateSpan span = customRange.value_or(DateSpan{anchor.dateOnly(), anchor.dateOnly()});
            p.start = span.start.dateOnly();
            p.end = span.end.dateOnly().addDays(1);
            p.title = QStringLiteral("Dönem raporu");
            break;
        }
    }
    p.rangeText = formatDate(p.start) + QStringLiteral(" - ") + formatDate(lastDayOf(p.end));
    return p;
}

void PeriodChoice::move(int step) {
    switch (mode) {
        case PeriodMode::day:
            anchor = anchor.addDays(step);
            break;
        case PeriodMode::month:
            anchor = LocalDateTime(anchor.year(), anchor.month() + step, 1);
            break;
        case PeriodMode::year:
            anchor = LocalDateTime(anchor.year() + step, 1, 1);
            break;
        case PeriodMode::custom:
            if (customRange) {
                const LocalDateTime start = customRange->start.dateOnly();
                const LocalDateTime end = customRange->end.dateOnly();
                const std::int64_t span = end.toEpochMicros() - start.toEpochMicros();
                // Whole days, rounded down; an hour of a clock change does not make a day.
                const int days = int((span + kDayMicros / 2) / kDayMicros) + 1;
                customRange = DateSpan{start.addDays(step * days), end.addDays(step * days)};
            }
            break;
    }
}

void PeriodChoice::selectMode(PeriodMode chosen) {
    if (chosen != PeriodMode::custom) mode = chosen;
}

DateSpan PeriodChoice::dialogSpan() const {
    if (customRange) return {customRange->start.dateOnly(), customRange->end.dateOnly()};
    const Period p = period();
    return {p.start.dateOnly(), lastDayOf(p.end).dateOnly()};
}

void PeriodChoice::applyPickedRange(const DateSpan &picked) {
    const LocalDateTime s = picked.start.dateOnly();
    const LocalDateTime e = picked.end.dateOnly();
    anchor = s;
    const bool wholeMonth =
        s.day() == 1 && e.year() == s.year() && e.month() == s.month() && e.addDays(1).month() != e.month();
    const bool wholeYear = s.month() == 1 && s.day() == 1 && e.year() == s.year() && e.month() == 12 && e.day() == 31;
    if (s == e) {
        mode = PeriodMode::day;
    } else if (wholeMonth) {
        mode = PeriodMode::month;
    } else if (wholeYear) {
        mode = PeriodMode::year;
    } else {
        mode = PeriodMode::custom;
        customRange = DateSpan{s, e};
        return;
    }
    customRange.reset();
}

// ---- The figures

double incomeBetween(const StoreFace &store, const LocalDateTime &from, const LocalDateTime &to,
                     const QString &branchId) {
    double sum = 0.0;
    for (const auto &entry : store.cashEntries)
        if (entry->branchId == branchId && entry->type == CashType::income && !entry->isInternalTransfer &&
            inPeriod(entry->date, from, to))
            sum += entry->amount;
    return sum;
}

double expenseBetween(const StoreFace &store, const LocalDateTime &from, const LocalDateTime &to,
                      const QString &branchId) {
    double sum = 0.0;
    for (const auto &entry : store.cashEntries)
        if (entry->branchId == branchId && entry->type == CashType::expense && !entry->isInternalTransfer &&
            inPeriod(entry->date, from, to))
            sum += entry->amount;
    return sum;
}

PeriodFigures periodFigures(AppStore &store, const LocalDateTime &start, const LocalDateTime &end,
                            const LocalDateTime &now) {
    PeriodFigures f;
    const QString &branch = store.currentBranchId;

    // The long lists are filtered on the worker threads; what is kept is summed here in the list's order.
    // Cash book: income, expense, store cash, stock sales, their VAT and the period's entries.
    const auto branchCash = platform::keptInOrder(store.cashEntries, [&](const CashEntry &entry) {
        return entry.branchId == branch && (!(now < entry.date) || inPeriod(entry.date, start, end));
    });
    for (const auto &entry : branchCash) {
        if (entry->isInternalTransfer || !inPeriod(entry->date, start, end)) continue;
        if (entry->type == CashType::income) f.income += entry->amount;
        if (entry->type == CashType::expense) f.expense += entry->amount;
    }
    QHash<QString, double> byCategoryId;
    OrderedTotals<MethodAmount> methods;
    std::vector<const CashEntry *> stockSales;
    double entryVat = 0.0;
    for (const auto &entry : branchCash) {
        if (!(now < entry->date)) f.storeCash += entry->type == CashType::income ? entry->amount : -entry->amount;
        if (!inPeriod(entry->date, start, end)) continue;
        f.cashEntries.push_back(entry);
        if (!entry->isInternalTransfer) byCategoryId[entry->categoryId] += entry->amount;
        if (entry->type != CashType::income) continue;
        entryVat += entry->taxAmount;
        const bool stockSale = isStockSale(*entry);
        if (stockSale) {
            f.stockSales += entry->amount;
            stockSales.push_back(entry.get());
        }
        if (entry->taxSpec.treatment() == TaxTreatment::unspecified && (entry->taxAmount != 0.0 || stockSale))
            ++f.unspecifiedSalesCount;
    }

    // Tickets created in the period, and every payment of the branch's live tickets taken in it.
    double ticketProducts = 0.0;
    double ticketVat = 0.0;
    double ticketNet = 0.0;
    double ticketCollected = 0.0;
    const auto branchTickets = platform::keptInOrder(store.salesTickets, [&](const SalesTicket &ticket) {
        if (ticket.status == TicketStatus::cancelled || ticket.branchId != branch) return false;
        if (inPeriod(ticket.createdAt, start, end)) return true;
        for (const TicketPayment &payment : ticket.payments)
            if (inPeriod(payment.paidAt, start, end)) return true;
        return false;
    });
    for (const auto &ticket : branchTickets) {
        for (const TicketPayment &payment : ticket->payments) {
            if (!inPeriod(payment.paidAt, start, end)) continue;
            ++f.paymentCount;
            f.paymentTotal += payment.amount;
            methods.at(payment.paymentMethod).amount += payment.amount;
        }
        if (!inPeriod(ticket->createdAt, start, end)) continue;
        f.tickets.push_back(ticket);
        for (const TicketLine &line : ticket->lines) {
            const double gross = line.grossTotal();
            if (line.type == TicketLineType::service)
                f.serviceSales += gross;
            else
                ticketProducts += gross;
            if (line.taxSpec.treatment() == TaxTreatment::unspecified) ++f.unspecifiedSalesCount;
        }
        f.discount += ticket->discountAmount;
        const TaxTotals totals = ticket->taxTotals();
        const double gross = totals.gross();
        ticketNet += gross;
        ticketVat += totals.tax();
        double collected = 0.0;
        for (const TicketPayment &payment : ticket->payments)
            if (payment.paidAt < end) collected += payment.amount;
        f.ticketCollected.push_back(collected);
        ticketCollected += std::min(collected, gross);
        if (gross - collected > 0) f.receivable += gross - collected;
        if (collected - gross > 0) f.customerCredit += collected - gross;
    }
    for (const CashEntry *sale : stockSales) methods.at(sale->paymentMethod).amount += sale->amount;
    f.ticketCount = int(f.tickets.size());
    f.productSales = ticketProducts + f.stockSales;
    f.netSales = ticketNet + f.stockSales;
    f.collected = ticketCollected + f.stockSales;
    f.paymentMethods = std::move(methods).sorted();

    // Purchases of the period.
    const auto purchases = platform::keptInOrder(store.supplierLedgerEntries, [&](const SupplierLedgerEntry &p) {
        return p.branchId == branch && p.type == SupplierLedgerType::purchase && inPeriod(p.date, start, end) &&
               p.quantity > 0;
    });
    for (const auto &purchase : purchases) {
        f.purchaseVat += lineTax(purchase->taxSpec, purchase->quantity, purchase->unitCost);
        if (purchase->taxSpec.treatment() == TaxTreatment::unspecified) ++f.unspecifiedPurchaseCount;
    }
    f.salesVat = ticketVat + entryVat;
    f.vatDifference = f.salesVat - f.purchaseVat;

    // Categories: every definition of both types, shown when active or moved.
    const auto incomeDefinitions = cashCategoryDefinitionsForType(store, CashType::income, true);
    const auto expenseDefinitions = cashCategoryDefinitionsForType(store, CashType::expense, true);
    auto shown = [&](const std::vector<std::shared_ptr<CashCategoryDefinition>> &definitions,
                     std::vector<std::shared_ptr<CashCategoryDefinition>> &into) {
        for (const auto &definition : definitions) {
            const double total = byCategoryId.value(definition->id, 0.0);
            f.categoryTotals.insert(definition->id, total);
            if (definition->isActive || total > 0.0001) into.push_back(definition);
        }
    };
    shown(incomeDefinitions, f.incomeCategories);
    shown(expenseDefinitions, f.expenseCategories);

    // Appointments of the period, earliest first.
    std::vector<const Appointment *> appointments;
    for (const auto &appointment : platform::keptInOrder(store.appointments, [&](const Appointment &a) {
             return a.branchId == branch && inPeriod(a.startAt, start, end);
         }))
        appointments.push_back(appointment.get());
    std::stable_sort(appointments.begin(), appointments.end(),
                     [](const Appointment *a, const Appointment *b) { return a->startAt < b->startAt; });
    const auto services = byId(store.services);
    const auto staff = byId(store.staff);
    // The customers of the period's completed appointments are found in the walk that counts the memberships, the
    // first of an id as the store's lookups find it. Only those are kept, unless they are many.
    const auto completed = [](const Appointment *a) { return a->status == AppointmentStatus::completed; };
    const bool few =
        std::size_t(std::count_if(appointments.begin(), appointments.end(), completed)) * 8 < store.customers.size();
    QSet<QString> wantedCustomers;
    if (few)
        for (const Appointment *appointment : appointments)
            if (completed(appointment)) wantedCustomers.insert(appointment->customerId);
    QHash<QString, const Customer *> customers;
    const LocalDateTime clock = LocalDateTime::now();
    for (const auto &customer : store.customers) {
        if (activeMembershipForCustomer(store, *customer, clock)) ++f.activeMemberships;
        if ((!few || wantedCustomers.contains(customer->id)) && !customers.contains(customer->id))
            customers.insert(customer->id, customer.get());
    }
    OrderedTotals<PerformanceEntry> byService;
    OrderedTotals<PerformanceEntry> byStaff;
    for (const Appointment *appointment : appointments) {
        switch (appointment->status) {
            case AppointmentStatus::pending:
            case AppointmentStatus::confirmed:
            case AppointmentStatus::arrived:
                ++f.waiting;
                continue;
            case AppointmentStatus::cancelled:
                ++f.cancelled;
                continue;
            case AppointmentStatus::noShow:
                ++f.noShow;
                continue;
            case AppointmentStatus::completed:
                break;
        }
        ++f.completed;
        // A record gone from the store leaves its row out (a guest counts as standard).
        if (const ServiceItem *service = services.value(appointment->serviceId)) {
            PerformanceEntry &row = byService.at(service->name);
            ++row.count;
            row.amount += appointment->price;
        }
        if (const StaffMember *member = staff.value(appointment->staffId)) {
            PerformanceEntry &row = byStaff.at(member->name);
            ++row.count;
            row.amount += appointment->price;
        }
        const Customer *customer = customers.value(appointment->customerId);
        const CustomerGroup group =
            customer && !isAnonymousCustomerId(appointment->customerId) ? customer->group : CustomerGroup::standard;
        f.groupIncome[std::size_t(group)] += appointment->price;
    }
    f.appointmentTotal = int(appointments.size());
    f.completionRate = completionRateText(f.completed, f.appointmentTotal);
    f.servicePerformance = std::move(byService).sorted();
    f.staffPerformance = std::move(byStaff).sorted();
    f.groupTotal = f.groupIncome[0] + f.groupIncome[1] + f.groupIncome[2];

    // Customer relations over the whole business (the memberships were counted above).
    const auto transactions = platform::keptInOrder(
        store.loyaltyTransactions, [&](const LoyaltyTransaction &t) { return inPeriod(t.createdAt, start, end); });
    for (const auto &transaction : transactions) {
        if (transaction->points > 0) f.earnedPoints += transaction->points;
        if (transaction->points < 0) f.usedPoints += -transaction->points;
    }
    f.reminders = int(platform::keptInOrder(store.reminderLogs, [&](const ReminderLog &log) {
                          return inPeriod(log.sentAt, start, end);
                      }).size());
    return f;
}

// ---- Titles

namespace {

QString byMode(PeriodMode mode, const char *day, const char *month, const char *year, const char *custom) {
    switch (mode) {
        case PeriodMode::day:
            return QString::fromUtf8(day);
        case PeriodMode::month:
            return QString::fromUtf8(month);
        case PeriodMode::year:
            return QString::fromUtf8(year);
        case PeriodMode::custom:
            break;
    }
    return QString::fromUtf8(custom);
}

}  // namespace

QString netSalesTitle(PeriodMode mode) {
    return byMode(mode, "Bugün toplam satış", "Bu ay toplam satış", "Bu yıl toplam satış", "Dönem toplam satış");
}

QString incomeTitle(PeriodMode mode) {
    return byMode(mode, "Bugünkü gelir", "Aylık gelir", "Yıllık gelir", "Dönem geliri");
}

QString expenseTitle(PeriodMode mode) {
    return byMode(mode, "Bugünkü kasa çıkışı", "Aylık kasa çıkışı", "Yıllık kasa çıkışı", "Dönem kasa çıkışı");
}

}  // namespace reports

// ---- Costs of completed appointments

namespace {

template <class Amount>
double sumCompleted(const StoreFace &store, const LocalDateTime &from, const LocalDateTime &to, bool costedOnly,
                    Amount amount) {
    double sum = 0.0;
    for (const auto &appointment : store.appointments)
        if (appointment->status == AppointmentStatus::completed && (!costedOnly || appointment->costCalculated) &&
            reports::inPeriod(appointment->startAt, from, to))
            sum += amount(*appointment);
    return sum;
}

}  // namespace

double materialCostBetween(const StoreFace &store, const LocalDateTime &from, const LocalDateTime &to) {
    return sumCompleted(store, from, to, true, [](const Appointment &a) { return a.materialCost; });
}

double totalCostBetween(const StoreFace &store, const LocalDateTime &from, const LocalDateTime &to) {
    return sumCompleted(store, from, to, true, [](const Appointment &a) { return a.materialCost + a.laborCost; });
}

double grossProfitBetween(const StoreFace &store, const LocalDateTime &from, const LocalDateTime &to) {
    return sumCompleted(store, from, to, false, [](const Appointment &a) { return a.grossProfit(); });
}
