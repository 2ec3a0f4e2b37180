/*
 * Reduces appointments and tickets to figures for staff members within one branch and period. The
 * raw counts feed the score, which measures one member against the best of a group, while the
 * sales report walks the tickets again and spreads each ticket's discount and payments over the
 * member's lines. Raw revenue is therefore before ticket discounts and report revenue after them,
 * so the two need not agree. The file-local filters are shared, which keeps the choice of tickets
 * the same in both paths.
 */
#include "core/rules/staff_figures.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "core/records/appointment.h"
#include "core/records/finance.h"
#include "core/rules/formatters.h"

namespace {

// The end is excluded, so a moment on the border of two adjoining periods counts in the later one
// and not twice.
bool inPeriod(const LocalDateTime &at, const StaffPeriod &period) { return at >= period.start && at < period.end; }

// A ticket belongs to the moment it was closed, or to its creation while it has no closing time.
// One created on 31 March and closed on 1 April counts in April.
bool countsInPeriod(const SalesTicket &ticket, const StaffPeriod &period) {
    return ticket.branchId == period.branchId && ticket.status != TicketStatus::cancelled &&
           inPeriod(ticket.closedAt.value_or(ticket.createdAt), period);
}

bool isMemberLine(const TicketLine &line, const QString &staffId) { return line.staffId && *line.staffId == staffId; }

bool appointmentCounts(const Appointment &appointment, const StaffPeriod &period) {
    return appointment.branchId == period.branchId && inPeriod(appointment.startAt, period);
}

// Any other status leaves the counters alone, so closed stays the sum of completed, cancelled and
// noShow.
void countAppointment(StaffPerformanceRaw &raw, const Appointment &appointment) {
    switch (appointment.status) {
        case AppointmentStatus::completed:
            ++raw.completed;
            ++raw.closed;
            break;
        case AppointmentStatus::cancelled:
            ++raw.cancelled;
            ++raw.closed;
            break;
        case AppointmentStatus::noShow:
            ++raw.noShow;
            ++raw.closed;
            break;
        default:
            break;
    }
}

// Every line type other than service counts as product revenue.
void countLine(StaffPerformanceRaw &raw, const TicketLine &line) {
    (line.type == TicketLineType::service ? raw.serviceRevenue : raw.productRevenue) += line.grossTotal();
}

// When nobody in the group has a figure above 0, the share is 0 instead of a division by zero.
double ratio(double value, double best) { return best > 0 ? value / best : 0.0; }

void sortLines(std::vector<StaffReportLine> &lines) {
    std::ranges::stable_sort(lines, [](const StaffReportLine &a, const StaffReportLine &b) {
        // Comparing the amounts for exact equality keeps the ordering consistent, as
        // std::stable_sort requires; a tolerance here could make a equal b and b equal c, but a
        // differ from c.
        if (a.amount != b.amount) return a.amount > b.amount;
        return a.name < b.name;
    });
}

}  // namespace

StaffPerformanceRaw staffRawPerformance(const std::vector<std::shared_ptr<Appointment>> &appointments,
                                        const std::vector<std::shared_ptr<SalesTicket>> &tickets,
                                        const QString &staffId, const StaffPeriod &period) {
    StaffPerformanceRaw raw;
    for (const auto &appointment : appointments)
        if (appointment->staffId == staffId && appointmentCounts(*appointment, period))
            countAppointment(raw, *appointment);
    for (const auto &ticket : tickets) {
        if (!countsInPeriod(*ticket, period)) continue;
        for (const TicketLine &line : ticket->lines)
            if (isMemberLine(line, staffId)) countLine(raw, line);
    }
    return raw;
}

// Uses the same filters and counters as staffRawPerformance, so both give a member the same
// figures. A member without an appointment or line in the period has no key here, where the single
// version returns zeros. An appointment that is not closed still creates a key with zero counts.
QHash<QString, StaffPerformanceRaw> staffRawPerformances(const std::vector<std::shared_ptr<Appointment>> &appointments,
                                                         const std::vector<std::shared_ptr<SalesTicket>> &tickets,
                                                         const StaffPeriod &period) {
    QHash<QString, StaffPerformanceRaw> all;
    for (const auto &appointment : appointments)
        if (appointmentCounts(*appointment, period)) countAppointment(all[appointment->staffId], *appointment);
    for (const auto &ticket : tickets) {
        if (!countsInPeriod(*ticket, period)) continue;
        for (const TicketLine &line : ticket->lines)
            if (line.staffId) countLine(all[*line.staffId], line);
    }
    return all;
}

// The weights add up to 100. With 8 completed of 10 closed, service revenue 3000 and no product
// sales, against bests of 10, 6000 and 500, the score is 30 * 0.8 + 35 * 0.5 + 20 * 0.8 + 0 =
// 57.5.
double staffPerformanceScore(const StaffPerformanceRaw &member, const std::vector<StaffPerformanceRaw> &group) {
    if (member.closed == 0 && !(member.productRevenue > 0)) return 0.0;
    int bestCompleted = 0;
    double bestService = 0;
    double bestProduct = 0;
    for (const auto &other : group) {
        bestCompleted = std::max(bestCompleted, other.completed);
        bestService = std::max(bestService, other.serviceRevenue);
        bestProduct = std::max(bestProduct, other.productRevenue);
    }
    const double completionRate = member.closed > 0 ? double(member.completed) / member.closed : 0.0;
    const double score = 30 * ratio(member.completed, bestCompleted) + 35 * ratio(member.serviceRevenue, bestService) +
                         20 * completionRate + 15 * ratio(member.productRevenue, bestProduct);
    // A group that leaves out the member can have lower bests than the member's own figures, which
    // lifts a ratio above 1; the clamp keeps the total at 100.
    return std::clamp(score, 0.0, 100.0);
}

StaffSalesReport staffSalesReport(const std::vector<std::shared_ptr<SalesTicket>> &tickets, const QString &staffId,
                                  const StaffPeriod &period) {
    StaffSalesReport report;
    // Keyed by service or product id, or by the name when a line has none; first line names it.
    std::map<QString, std::size_t> serviceIndex;
    // The maps hold positions, not pointers, because push_back may move the report lines in
    // memory.
    std::map<QString, std::size_t> productIndex;
    for (const auto &ticket : tickets) {
        if (!countsInPeriod(*ticket, period)) continue;
        if (std::ranges::none_of(ticket->lines, [&](const TicketLine &l) { return isMemberLine(l, staffId); }))
            continue;
        const double before = ticket->taxTotalsBeforeDiscount().gross();
        const double after = ticket->taxTotals().gross();
        // The share of the ticket's gross that its discounts leave. With 200 before and 150 after,
        // the factor is 0.75 and a line of 80 counts as 60. A ticket worth nothing before discount
        // gives 0.
        const double factor = before > 0 ? std::clamp(after / before, 0.0, 1.0) : 0.0;
        double memberTotal = 0;
        for (const TicketLine &line : ticket->lines) {
            if (!isMemberLine(line, staffId)) continue;
            const double value = line.grossTotal() * factor;
            const bool service = line.type == TicketLineType::service;
            (service ? report.serviceQuantity : report.productQuantity) += line.quantity;
            (service ? report.serviceRevenue : report.productRevenue) += value;
            // This amount is already in productRevenue: it is a part of that sum, not an addition
            // to it.
            if (!service && ticket->origin == TicketOrigin::directSale) report.directSaleRevenue += value;
            auto &lines = service ? report.serviceLines : report.productLines;
            auto &index = service ? serviceIndex : productIndex;
            const QString key = line.referenceId.isEmpty() ? line.name : line.referenceId;
            // lines.size() is the position a new line is about to get. For a known key try_emplace
            // changes nothing and hands back the earlier position.
            auto [it, added] = index.try_emplace(key, lines.size());
            if (added) lines.push_back({line.name, 0, 0});
            lines[it->second].quantity += line.quantity;
            lines[it->second].amount += value;
            memberTotal += value;
        }
        // The member takes part in the payments in proportion to the ticket total. With 150 due,
        // 100 paid and 60 of it the member's, the share is 60 * 100 / 150 = 40. Overpayment is cut
        // to the total, so the share cannot exceed the member's own sales.
        if (after > 0 && memberTotal > 0) {
            double paid = 0;
            for (const TicketPayment &payment : ticket->payments) paid += payment.amount;
            paid = std::clamp(paid, 0.0, after);
            report.collectedShare += memberTotal * paid / after;
        }
    }
    sortLines(report.serviceLines);
    sortLines(report.productLines);
    return report;
}

QString staffQuantityText(double quantity) {
    const double whole = std::round(quantity);
    // Sums of fractions can miss a whole number by a hair; anything closer than 0.0001 is written
    // without decimals.
    if (std::abs(quantity - whole) < 0.0001) return QString::number(static_cast<long long>(whole));
    QString text = QString::number(quantity, 'f', 2).replace(u'.', u',');
    while (text.endsWith(u'0')) text.chop(1);
    // 2.999 is rounded to "3,00" and loses its zeros, which leaves "3,"; the comma then goes too.
    // That comma is also what stops the loop above from eating zeros of the whole part, as in
    // "10,00".
    if (text.endsWith(u',')) text.chop(1);
    return text;
}

bool isFullMonth(const LocalDateTime &start, const LocalDateTime &end) {
    // Both ends must be midnight on a first of the month; a period starting at 09:00 on the 1st is
    // not a full month.
    if (start.day() != 1 || start != start.dateOnly() || end != end.dateOnly() || end.day() != 1) return false;
    // December runs into January of the next year, so month and year are stepped together.
    const int nextMonth = start.month() == 12 ? 1 : start.month() + 1;
    const int nextYear = start.month() == 12 ? start.year() + 1 : start.year();
    return end.year() == nextYear && end.month() == nextMonth;
}

QString staffPeriodText(const LocalDateTime &start, const LocalDateTime &end, bool bothDates) {
    // The end is excluded: 1 April as the end makes 31 March the last day shown.
    const LocalDateTime lastDay = end.addDays(-1);
    if (!bothDates && lastDay.dateOnly() == start.dateOnly()) return formatDate(start);
    return formatDate(start) + QStringLiteral(" – ") + formatDate(lastDay);
}
