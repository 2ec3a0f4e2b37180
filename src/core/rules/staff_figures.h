#pragma once

// A staff member's figures for a period [start, end) in one branch: the performance score of the staff cards
// and the staff report's sales.

#include <QHash>
#include <QString>
#include <memory>
#include <vector>

#include "core/records/appointment.h"
#include "core/records/finance.h"

struct StaffPerformanceRaw {
    int completed = 0;
    int closed = 0;  // completed, cancelled or no-show
    int noShow = 0;
    int cancelled = 0;
    double serviceRevenue = 0;  // line gross, before ticket discounts
    double productRevenue = 0;
};

struct StaffPeriod {
    QString branchId;
    LocalDateTime start;
    LocalDateTime end;  // excluded
};

StaffPerformanceRaw staffRawPerformance(const std::vector<std::shared_ptr<Appointment>> &appointments,
                                        const std::vector<std::shared_ptr<SalesTicket>> &tickets,
                                        const QString &staffId, const StaffPeriod &period);
// Every member's figures at once, by staff id, in one pass over the appointments and the tickets.
QHash<QString, StaffPerformanceRaw> staffRawPerformances(const std::vector<std::shared_ptr<Appointment>> &appointments,
                                                         const std::vector<std::shared_ptr<SalesTicket>> &tickets,
                                                         const StaffPeriod &period);

// 0..100 against the best figures of the comparison group; 0 for a member with no closed appointment and no
// product sale.
double staffPerformanceScore(const StaffPerformanceRaw &member, const std::vector<StaffPerformanceRaw> &group);

struct StaffReportLine {
    QString name;
    double quantity = 0;
    double amount = 0;
};

struct StaffSalesReport {
    double serviceQuantity = 0;
    double serviceRevenue = 0;
    double productQuantity = 0;
    double productRevenue = 0;
    double directSaleRevenue = 0;
    double collectedShare = 0;                  // the part of the member's (discounted) sales the payments cover
    std::vector<StaffReportLine> serviceLines;  // highest amount first, then by name
    std::vector<StaffReportLine> productLines;
};

// The member's lines at their gross times the ticket's discount factor; cancelled tickets count nowhere.
StaffSalesReport staffSalesReport(const std::vector<std::shared_ptr<SalesTicket>> &tickets, const QString &staffId,
                                  const StaffPeriod &period);

// 3 stays "3", 2.5 is "2,5", 1.25 is "1,25".
QString staffQuantityText(double quantity);

// Whether [start, end) is one whole calendar month.
bool isFullMonth(const LocalDateTime &start, const LocalDateTime &end);
// "07.03.2026" for a single day, else "01.03.2026 – 31.03.2026" (the last day is end minus one day).
QString staffPeriodText(const LocalDateTime &start, const LocalDateTime &end, bool bothDates = false);
