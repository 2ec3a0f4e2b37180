/*
 * Adds up a business's figures for a half-open span of time and turns the user's choice of day,
 * month, year or free range into such a span. PeriodChoice yields a Period, whose start and end
 * are what periodFigures expects. That function fills one PeriodFigures by passing it through a
 * chain of helpers: cash book, tickets, purchases, categories, appointments, customer relations.
 * The cash step comes first because its stock sales, tax and category sums feed the later totals.
 * The income, expense and appointment cost sums at the top level walk the store's lists directly
 * and share just the period test with the rest.
 */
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

// Length of a 24-hour day in microseconds, the unit of toEpochMicros. PeriodChoice::move divides
// by it to count the days of a custom range.
constexpr std::int64_t kDayMicros = 86'400'000'000LL;

// The start belongs to the period and the end does not, so neighbouring periods share no record:
// midnight on 01.04 falls in April and not in March.
bool inPeriod(const LocalDateTime &time, const LocalDateTime &start, const LocalDateTime &end) {
    return !(time < start) && time < end;
}

// Turns the excluded end into the last included date for texts and dialogs: an end of 01.04 gives
// 31.03.
LocalDateTime lastDayOf(const LocalDateTime &end) { return end.addDays(-1); }

// Stock sales are recognised by this text at the head of the description. It has to match what is
// written into the cash entry to the letter, bullet and trailing space included, or the sale drops
// out of the stock sales while still counting as income.
const QString kStockSalePrefix = QStringLiteral("Stok satışı • ");

// The type and category alone are not enough, because product income can also be entered without
// the prefix. Such an entry stays plain income and is not added to net sales.
bool isStockSale(const CashEntry &entry) {
    return entry.type == CashType::income && entry.category == CashCategory::productIncome &&
           entry.description.startsWith(kStockSalePrefix);
}

// A record's tax figures when the calculator takes its values; a damaged record counts as no tax.
double lineTax(const TaxSpec &spec, double quantity, double unitPrice) {
    // The rate is tested along with the quantity and price, because one infinite or NaN value
    // would spoil the whole purchase VAT sum. A rate of 0 or 100 is still accepted, and so is a
    // quantity or price of 0.
    const double rate = spec.rate();
    const bool usable = std::isfinite(quantity) && quantity >= 0 && std::isfinite(unitPrice) && unitPrice >= 0 &&
                        std::isfinite(rate) && rate >= 0 && rate <= 100;
    return usable ? TaxCalculator::calculateLine(spec, quantity, unitPrice).tax() : 0.0;
}

// Amounts by a key in the order the keys were first met, then sorted largest first (stable).
template <class Entry>
struct OrderedTotals {
    // Maps a key to its position in entries. Positions stay right when the vector grows, where
    // pointers would not.
    QHash<QString, std::size_t> index;
    std::vector<Entry> entries;

    // Finds the entry of a key or appends one with a zero amount. The reference points into the
    // vector, so it must be used before the next call, which may move the entries.
    Entry &at(const QString &key) {
        const auto found = index.constFind(key);
        if (found != index.cend()) return entries[*found];
        index.insert(key, entries.size());
        // The key fills the first member of Entry, so that member has to be the name or method
        // text. The remaining members keep their defaults.
        entries.push_back(Entry{key});
        return entries.back();
    }
    // Can be called on an rvalue only, since it moves the entries out and leaves the index
    // pointing at nothing. Equal amounts keep the order in which their keys were first met.
    std::vector<Entry> sorted() && {
        std::stable_sort(entries.begin(), entries.end(),
                         [](const Entry &a, const Entry &b) { return a.amount > b.amount; });
        return std::move(entries);
    }
};

// The total counts every appointment of the period, waiting and cancelled ones too. With 1
// completed of 3 the value 33.33 is printed as 33.3 and becomes "%33,3"; a total of 0 is answered
// first to avoid dividing by zero.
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
            // The first day of the next month is the excluded end, which spares the code from
            // knowing month lengths. In December this asks for month 13 and relies on
            // LocalDateTime to carry it into January of the next year.
            p.end = LocalDateTime(anchor.year(), anchor.month() + 1, 1);
            p.title = QStringLiteral("Aylık rapor");
            break;
        case PeriodMode::year:
            p.start = LocalDateTime(anchor.year(), 1, 1);
            p.end = LocalDateTime(anchor.year() + 1, 1, 1);
            p.title = QStringLiteral("Yıllık rapor");
            break;
        case PeriodMode::custom: {
            // Without a range the custom mode falls back to the single day of the anchor.
            const DateSpan span = customRange.value_or(DateSpan{anchor.dateOnly(), anchor.dateOnly()});
            p.start = span.start.dateOnly();
            // The range includes its last day while a Period excludes its end, hence the added
            // day: 05.03 to 10.03 becomes [05.03, 11.03).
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
            // Going to the first of the month avoids dates that don't exist, such as 31.01 moved
            // on by one month. The month may leave 1 to 12 here, so the constructor's carrying is
            // needed in both directions.
            anchor = LocalDateTime(anchor.year(), anchor.month() + step, 1);
            break;
        case PeriodMode::year:
            anchor = LocalDateTime(anchor.year() + step, 1, 1);
            break;
        case PeriodMode::custom:
            // In the custom mode without a range there is nothing to move, and the anchor stays as
            // well.
            if (customRange) {
                const LocalDateTime start = customRange->start.dateOnly();
                const LocalDateTime end = customRange->end.dateOnly();
                // Both dates are included, so the difference is one day short of the length: 01.03
                // to 10.03 differ by 9 days and make 10. One step on then gives 11.03 to 20.03,
                // with no gap and no overlap. The half day added before the division absorbs a
                // clock change: 9 days less an hour still counts as 9.
                const std::int64_t span = end.toEpochMicros() - start.toEpochMicros();
                // Whole days, rounded down; an hour of a clock change does not make a day.
                const int days = int((span + kDayMicros / 2) / kDayMicros) + 1;
                customRange = DateSpan{start.addDays(step * days), end.addDays(step * days)};
            }
            break;
    }
}

// The custom mode needs dates, so asking for it here does nothing; it is entered through
// applyPickedRange.
void PeriodChoice::selectMode(PeriodMode chosen) {
    if (chosen != PeriodMode::custom) mode = chosen;
}

DateSpan PeriodChoice::dialogSpan() const {
    // A kept range wins here even while another mode is shown, so the dialog reopens with the
    // dates picked last.
    if (customRange) return {customRange->start.dateOnly(), customRange->end.dateOnly()};
    const Period p = period();
    return {p.start.dateOnly(), lastDayOf(p.end).dateOnly()};
}

void PeriodChoice::applyPickedRange(const DateSpan &picked) {
    const LocalDateTime s = picked.start.dateOnly();
    const LocalDateTime e = picked.end.dateOnly();
    // The anchor follows the pick in every case, so that choosing day, month or year afterwards
    // shows the period around the first picked date.
    anchor = s;
    // The last day of a month is known by the next day lying in another month, which covers
    // February in leap years too: 01.02 to 28.02 is whole only when 29.02 does not exist.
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
        // Returns before the reset below, which would otherwise drop the range just set.
        customRange = DateSpan{s, e};
        return;
    }
    // The pick became a plain day, month or year, so an older range is dropped; dialogSpan would
    // otherwise offer it instead of the new pick.
    customRange.reset();
}

// ---- The figures

double incomeBetween(const StoreFace &store, const LocalDateTime &from, const LocalDateTime &to,
                     const QString &branchId) {
    double sum = 0.0;
    // Works for whichever branch is asked for, unlike periodFigures, which uses the current one.
    // No matching entry gives 0.
    for (const auto &entry : store.cashEntries)
        if (entry->branchId == branchId && entry->type == CashType::income && !entry->isInternalTransfer &&
            inPeriod(entry->date, from, to))
            sum += entry->amount;
    return sum;
}

double expenseBetween(const StoreFace &store, const LocalDateTime &from, const LocalDateTime &to,
                      const QString &branchId) {
    double sum = 0.0;
    // The amounts are added with the sign they are stored with, so an expense stored as 250 raises
    // the result by 250.
    for (const auto &entry : store.cashEntries)
        if (entry->branchId == branchId && entry->type == CashType::expense && !entry->isInternalTransfer &&
            inPeriod(entry->date, from, to))
            sum += entry->amount;
    return sum;
}

namespace {

// What the cash book's entries leave for the steps after them.
struct CashPass {
    QHash<QString, double> byCategoryId;
    // Plain pointers to entries that PeriodFigures::cashEntries also holds, so they stay valid
    // while the figures are being built.
    std::vector<const CashEntry *> stockSales;
    double vat = 0.0;
};

// Cash book: income, expense, store cash, stock sales, their VAT and the period's entries.
CashPass addCashFigures(PeriodFigures &f, const StoreFace &store, const QString &branch, const LocalDateTime &start,
                        const LocalDateTime &end, const LocalDateTime &now) {
    CashPass pass;
    // Keeps what either use below needs: entries up to now for the store cash, and entries of the
    // period, which may lie after now. The test runs on worker threads, so it must only read.
    const auto branchCash = platform::keptInOrder(store.cashEntries, [&](const CashEntry &entry) {
        return entry.branchId == branch && (!(now < entry.date) || inPeriod(entry.date, start, end));
    });
    // Income and expense leave transfers out, since money moved within the business is neither
    // earned nor spent.
    for (const auto &entry : branchCash) {
        if (entry->isInternalTransfer || !inPeriod(entry->date, start, end)) continue;
        if (entry->type == CashType::income) f.income += entry->amount;
        if (entry->type == CashType::expense) f.expense += entry->amount;
    }
    for (const auto &entry : branchCash) {
        // Runs ahead of the period test because the store cash covers everything up to and
        // including now. With now at 10.03 and March shown, an entry of 20.03 counts as income of
        // the month but not as store cash.
        if (!(now < entry->date)) f.storeCash += entry->type == CashType::income ? entry->amount : -entry->amount;
        if (!inPeriod(entry->date, start, end)) continue;
        // Transfers are kept in this list although the category totals below leave them out.
        f.cashEntries.push_back(entry);
        if (!entry->isInternalTransfer) pass.byCategoryId[entry->categoryId] += entry->amount;
        if (entry->type != CashType::income) continue;
        pass.vat += entry->taxAmount;
        const bool stockSale = isStockSale(*entry);
        if (stockSale) {
            f.stockSales += entry->amount;
            pass.stockSales.push_back(entry.get());
        }
        // An income entry with no tax treatment is counted when it carries tax or is a stock sale.
        // Other income without a treatment and without tax raises no count.
        if (entry->taxSpec.treatment() == TaxTreatment::unspecified && (entry->taxAmount != 0.0 || stockSale))
            ++f.unspecifiedSalesCount;
    }
    return pass;
}

// What the tickets leave for the totals.
struct TicketPass {
    // Sums that are not yet final: periodFigures adds the stock sales or the cash book's VAT to
    // them.
    double products = 0.0;
    double vat = 0.0;
    double net = 0.0;
    double collected = 0.0;
};

// A ticket created in the period: its lines, discount, tax and what was collected of it by the period's end.
void addCreatedTicket(PeriodFigures &f, TicketPass &pass, const SalesTicket &ticket, const LocalDateTime &end) {
    // Lines are split into services and everything else, so a new line type would land in the
    // products unless handled here.
    for (const TicketLine &line : ticket.lines) {
        const double gross = line.grossTotal();
        if (line.type == TicketLineType::service)
            f.serviceSales += gross;
        else
            pass.products += gross;
        if (line.taxSpec.treatment() == TaxTreatment::unspecified) ++f.unspecifiedSalesCount;
    }
    f.discount += ticket.discountAmount;
    const TaxTotals totals = ticket.taxTotals();
    const double gross = totals.gross();
    pass.net += gross;
    pass.vat += totals.tax();
    // Payments from before the start would count as well; only the end of the period is a limit. A
    // payment made later leaves the ticket open in this report: 100 gross with 60 paid in time and
    // 40 afterwards shows 40 receivable.
    double collected = 0.0;
    for (const TicketPayment &payment : ticket.payments)
        if (payment.paidAt < end) collected += payment.amount;
    // Stored without the cap applied below, and at the same position as the ticket in f.tickets,
    // because the caller appends the ticket just before this call. The two lists must grow
    // together.
    f.ticketCollected.push_back(collected);
    // Overpayment is kept apart from collected sales: 120 paid on a gross of 100 gives 100
    // collected and 20 customer credit. One ticket's credit does not reduce another's receivable.
    pass.collected += std::min(collected, gross);
    if (gross - collected > 0) f.receivable += gross - collected;
    if (collected - gross > 0) f.customerCredit += collected - gross;
}

// Tickets created in the period, and every payment of the branch's live tickets taken in it.
TicketPass addTicketFigures(PeriodFigures &f, OrderedTotals<MethodAmount> &methods, const StoreFace &store,
                            const QString &branch, const LocalDateTime &start, const LocalDateTime &end) {
    TicketPass pass;
    // A ticket is kept for its creation date or for one payment in the period, so an older ticket
    // paid now is still found.
    const auto branchTickets = platform::keptInOrder(store.salesTickets, [&](const SalesTicket &ticket) {
        if (ticket.status == TicketStatus::cancelled || ticket.branchId != branch) return false;
        if (inPeriod(ticket.createdAt, start, end)) return true;
        for (const TicketPayment &payment : ticket.payments)
            if (inPeriod(payment.paidAt, start, end)) return true;
        return false;
    });
    for (const auto &ticket : branchTickets) {
        // Payments are counted by their own date. A February ticket paid in March adds to March's
        // payment figures, but not to its ticket count or net sales, which the creation test below
        // guards.
        for (const TicketPayment &payment : ticket->payments) {
            if (!inPeriod(payment.paidAt, start, end)) continue;
            ++f.paymentCount;
            f.paymentTotal += payment.amount;
            methods.at(payment.paymentMethod).amount += payment.amount;
        }
        if (!inPeriod(ticket->createdAt, start, end)) continue;
        f.tickets.push_back(ticket);
        addCreatedTicket(f, pass, *ticket, end);
    }
    return pass;
}

// Purchases of the period.
void addPurchaseFigures(PeriodFigures &f, const StoreFace &store, const QString &branch, const LocalDateTime &start,
                        const LocalDateTime &end) {
    // Entries with a quantity of zero or less add neither tax nor an unspecified count.
    const auto purchases = platform::keptInOrder(store.supplierLedgerEntries, [&](const SupplierLedgerEntry &p) {
        return p.branchId == branch && p.type == SupplierLedgerType::purchase && inPeriod(p.date, start, end) &&
               p.quantity > 0;
    });
    for (const auto &purchase : purchases) {
        f.purchaseVat += lineTax(purchase->taxSpec, purchase->quantity, purchase->unitCost);
        if (purchase->taxSpec.treatment() == TaxTreatment::unspecified) ++f.unspecifiedPurchaseCount;
    }
}

// Categories: every definition of both types, shown when active or moved.
void addCategoryFigures(PeriodFigures &f, AppStore &store, const QHash<QString, double> &byCategoryId) {
    const auto incomeDefinitions = cashCategoryDefinitionsForType(store, CashType::income, true);
    const auto expenseDefinitions = cashCategoryDefinitionsForType(store, CashType::expense, true);
    auto shown = [&](const std::vector<std::shared_ptr<CashCategoryDefinition>> &definitions,
                     std::vector<std::shared_ptr<CashCategoryDefinition>> &into) {
        for (const auto &definition : definitions) {
            // The total is stored for hidden definitions too, as 0 when nothing moved. The small
            // threshold keeps rounding residue from bringing an inactive category back into view.
            const double total = byCategoryId.value(definition->id, 0.0);
            f.categoryTotals.insert(definition->id, total);
            if (definition->isActive || total > 0.0001) into.push_back(definition);
        }
    };
    shown(incomeDefinitions, f.incomeCategories);
    shown(expenseDefinitions, f.expenseCategories);
}

// Appointments of the period, earliest first.
std::vector<const Appointment *> periodAppointments(const StoreFace &store, const QString &branch,
                                                    const LocalDateTime &start, const LocalDateTime &end) {
    // The store owns the appointments; these pointers serve within the calculation and are not put
    // into the figures.
    std::vector<const Appointment *> appointments;
    for (const auto &appointment : platform::keptInOrder(store.appointments, [&](const Appointment &a) {
             return a.branchId == branch && inPeriod(a.startAt, start, end);
         }))
        appointments.push_back(appointment.get());
    std::stable_sort(appointments.begin(), appointments.end(),
                     [](const Appointment *a, const Appointment *b) { return a->startAt < b->startAt; });
    return appointments;
}

bool isCompleted(const Appointment *a) { return a->status == AppointmentStatus::completed; }

// The customers of the period's completed appointments are found in the walk that counts the memberships, the
// first of an id as the store's lookups find it. Only those are kept, unless they are many.
QHash<QString, const Customer *> customersCounted(PeriodFigures &f, const StoreFace &store,
                                                  const std::vector<const Appointment *> &appointments) {
    // The factor 8 weighs the cost of a set lookup against keeping everyone. With 1000 customers,
    // 124 completed appointments give 992 and filter the customers; 125 give 1000 and keep them
    // all.
    const bool few =
        std::size_t(std::count_if(appointments.begin(), appointments.end(), isCompleted)) * 8 < store.customers.size();
    QSet<QString> wantedCustomers;
    if (few)
        for (const Appointment *appointment : appointments)
            if (isCompleted(appointment)) wantedCustomers.insert(appointment->customerId);
    QHash<QString, const Customer *> customers;
    // Read once, so that all customers are judged at the same moment.
    const LocalDateTime clock = LocalDateTime::now();
    for (const auto &customer : store.customers) {
        // Counted for every customer in the store, whatever the period and branch, so this walk
        // can't stop once the wanted customers are found.
        if (activeMembershipForCustomer(store, *customer, clock)) ++f.activeMemberships;
        if ((!few || wantedCustomers.contains(customer->id)) && !customers.contains(customer->id))
            customers.insert(customer->id, customer.get());
    }
    return customers;
}

void addAppointmentFigures(PeriodFigures &f, const StoreFace &store, const QString &branch, const LocalDateTime &start,
                           const LocalDateTime &end) {
    const std::vector<const Appointment *> appointments = periodAppointments(store, branch, start, end);
    const auto services = byId(store.services);
    const auto staff = byId(store.staff);
    const QHash<QString, const Customer *> customers = customersCounted(f, store, appointments);
    OrderedTotals<PerformanceEntry> byService;
    OrderedTotals<PerformanceEntry> byStaff;
    for (const Appointment *appointment : appointments) {
        // The waiting, cancelled and missed cases go straight to the next appointment; a completed
        // one leaves the switch and reaches the amounts below.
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
            // Rows are keyed by name and not by id, so two services with the same name share one
            // row. The same holds for staff.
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
        // The group's numeric value is the array index, so the enum must stay within 0 to 2 unless
        // groupIncome and the sum below grow with it. The price is added even when the service or
        // staff row was left out, so groupTotal may exceed the sum of those rows.
        f.groupIncome[std::size_t(group)] += appointment->price;
    }
    f.appointmentTotal = int(appointments.size());
    f.completionRate = completionRateText(f.completed, f.appointmentTotal);
    f.servicePerformance = std::move(byService).sorted();
    f.staffPerformance = std::move(byStaff).sorted();
    f.groupTotal = f.groupIncome[0] + f.groupIncome[1] + f.groupIncome[2];
}

// Customer relations over the whole business (the memberships are counted with the appointments).
void addRelationFigures(PeriodFigures &f, const StoreFace &store, const LocalDateTime &start,
                        const LocalDateTime &end) {
    const auto transactions = platform::keptInOrder(
        store.loyaltyTransactions, [&](const LoyaltyTransaction &t) { return inPeriod(t.createdAt, start, end); });
    for (const auto &transaction : transactions) {
        // Gains and uses are summed apart, both as positive numbers: movements of +50 and -20 give
        // 50 earned and 20 used.
        if (transaction->points > 0) f.earnedPoints += transaction->points;
        if (transaction->points < 0) f.usedPoints += -transaction->points;
    }
    f.reminders = int(platform::keptInOrder(store.reminderLogs, [&](const ReminderLog &log) {
                          return inPeriod(log.sentAt, start, end);
                      }).size());
}

}  // namespace

PeriodFigures periodFigures(AppStore &store, const LocalDateTime &start, const LocalDateTime &end,
                            const LocalDateTime &now) {
    // Starts from zeros, which the helpers rely on because they add to the fields.
    PeriodFigures f;
    const QString &branch = store.currentBranchId;

    // The long lists are filtered on the worker threads; what is kept is summed here in the list's order.
    const CashPass cash = addCashFigures(f, store, branch, start, end, now);
    OrderedTotals<MethodAmount> methods;
    const TicketPass tickets = addTicketFigures(f, methods, store, branch, start, end);
    // Added after the ticket payments, so on equal amounts a method first met on a ticket is
    // listed ahead. Stock sales have no ticket and would otherwise be missing from the methods.
    for (const CashEntry *sale : cash.stockSales) methods.at(sale->paymentMethod).amount += sale->amount;
    f.ticketCount = int(f.tickets.size());
    // A stock sale is its own cash entry and so counts as sold and collected in full: 100
    // collected on tickets and 30 of stock sales give 130.
    f.productSales = tickets.products + f.stockSales;
    f.netSales = tickets.net + f.stockSales;
    f.collected = tickets.collected + f.stockSales;
    f.paymentMethods = std::move(methods).sorted();

    addPurchaseFigures(f, store, branch, start, end);
    f.salesVat = tickets.vat + cash.vat;
    // Negative when the period's purchases carried more tax than its sales.
    f.vatDifference = f.salesVat - f.purchaseVat;

    addCategoryFigures(f, store, cash.byCategoryId);
    addAppointmentFigures(f, store, branch, start, end);
    addRelationFigures(f, store, start, end);
    return f;
}

// ---- Titles

namespace {

// The texts hold Turkish letters, hence the UTF-8 decoding. The custom text sits after the switch,
// so the function returns a text for unexpected values too.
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

// Shared walk of the three cost figures; the caller supplies what to take from an appointment.
// With costedOnly set, appointments whose cost has not been worked out are passed over.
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
    // Uncosted appointments are let in here, so this sum may cover more appointments than the two
    // cost sums for the same dates.
    return sumCompleted(store, from, to, false, [](const Appointment &a) { return a.grossProfit(); });
}
