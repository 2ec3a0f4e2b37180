#pragma once

// The figures of the reports page for one period of the current branch, the period choice itself, and the cost
// figures of completed appointments. Nothing is stored: each call reads the store's lists afresh.

#include <QHash>
#include <QSet>
#include <QString>
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "core/records/finance.h"
#include "core/records/local_date_time.h"

class AppStore;
class StoreFace;
struct CashCategoryDefinition;
struct CashEntry;
struct SalesTicket;

namespace reports {

// ---- The period: a day, a calendar month, a calendar year or a free range of whole days
enum class PeriodMode { day = 0, month = 1, year = 2, custom = 3 };

struct DateSpan {
    LocalDateTime start;  // both ends are dates, both included
    LocalDateTime end;
    bool operator==(const DateSpan &) const = default;
};

struct Period {
    LocalDateTime start;  // included, midnight
    LocalDateTime end;    // excluded
    QString title;        // "Günlük rapor", "Aylık rapor", "Yıllık rapor", "Dönem raporu"
    QString rangeText;    // "01.03.2026 - 31.03.2026": the first and the last day
};

// The period choice of the reports page; it lives as long as the page.
struct PeriodChoice {
    PeriodMode mode = PeriodMode::day;
    LocalDateTime anchor;
    // Read only in the custom mode; kept when another mode is chosen until a picked range replaces it.
    std::optional<DateSpan> customRange;

    Period period() const;
    // One period back (-1) or on (+1); a custom range moves by its own length in whole days.
    void move(int step);
    // Day, month or year around the anchor; the anchor and a kept range stay.
    void selectMode(PeriodMode chosen);
    // The dates the range dialog opens with: the kept range, else the shown period.
    DateSpan dialogSpan() const;
    // A picked range: one day, a whole month or a whole year become that mode, anything else the custom mode.
    void applyPickedRange(const DateSpan &picked);
};

// ---- The figures
struct PerformanceEntry {
    QString name;
    int count = 0;
    double amount = 0.0;
};

struct MethodAmount {
    QString method;
    double amount = 0.0;
};

struct PeriodFigures {
    double income = 0.0;
    double expense = 0.0;
    double storeCash = 0.0;  // all time up to now, transfers included
    double serviceSales = 0.0;
    double productSales = 0.0;  // ticket products and direct stock sales
    double stockSales = 0.0;
    double discount = 0.0;
    double netSales = 0.0;
    double collected = 0.0;
    double receivable = 0.0;
    double customerCredit = 0.0;
    double salesVat = 0.0;
    double purchaseVat = 0.0;
    double vatDifference = 0.0;
    int unspecifiedSalesCount = 0;
    int unspecifiedPurchaseCount = 0;

    int appointmentTotal = 0;
    int waiting = 0;
    int completed = 0;
    int cancelled = 0;
    int noShow = 0;
    QString completionRate;  // "%33,3"

    int ticketCount = 0;
    int paymentCount = 0;
    double paymentTotal = 0.0;
    std::vector<MethodAmount> paymentMethods;  // largest first

    // The definitions shown (active, or inactive with a movement) and the totals by definition id.
    std::vector<std::shared_ptr<CashCategoryDefinition>> incomeCategories;
    std::vector<std::shared_ptr<CashCategoryDefinition>> expenseCategories;
    QHash<QString, double> categoryTotals;

    std::vector<PerformanceEntry> servicePerformance;  // largest amount first
    std::vector<PerformanceEntry> staffPerformance;
    std::array<double, 3> groupIncome{};  // standard, loyal, vip
    double groupTotal = 0.0;

    // The whole business, not only the branch.
    int activeMemberships = 0;
    int earnedPoints = 0;
    int usedPoints = 0;
    int reminders = 0;

    // The rows the export lists: the period's tickets with what each had collected by the period end, and its
    // cash entries.
    std::vector<std::shared_ptr<SalesTicket>> tickets;
    std::vector<double> ticketCollected;
    std::vector<std::shared_ptr<CashEntry>> cashEntries;
};

// The current branch's figures for [start, end) as of `now`. Takes the store as changeable only because the
// category lookup may put missing system categories back.
PeriodFigures periodFigures(AppStore &store, const LocalDateTime &start, const LocalDateTime &end,
                            const LocalDateTime &now);

// Cash-book income and expense of a branch in [from, to), internal transfers left out.
double incomeBetween(const StoreFace &store, const LocalDateTime &from, const LocalDateTime &to,
                     const QString &branchId);
double expenseBetween(const StoreFace &store, const LocalDateTime &from, const LocalDateTime &to,
                      const QString &branchId);

// First record of each id, as the store's lookups find them.
template <class T>
QHash<QString, const T *> byId(const std::vector<std::shared_ptr<T>> &records) {
    QHash<QString, const T *> map;
    map.reserve(qsizetype(records.size()));
    for (const auto &record : records)
        if (!map.contains(record->id)) map.insert(record->id, record.get());
    return map;
}

// First record of each wanted id, as the store's lookups find them; the others are passed over, unless the
// wanted are many.
template <class T>
QHash<QString, const T *> byIdAmong(const std::vector<std::shared_ptr<T>> &records, const QSet<QString> &wanted) {
    if (std::size_t(wanted.size()) * 8 >= records.size()) return byId(records);
    QHash<QString, const T *> map;
    if (wanted.isEmpty()) return map;
    for (const auto &record : records)
        if (wanted.contains(record->id) && !map.contains(record->id)) map.insert(record->id, record.get());
    return map;
}

// "Bugün toplam satış" … by mode: the titles of the net sales, income and expense figures.
QString netSalesTitle(PeriodMode mode);
QString incomeTitle(PeriodMode mode);
QString expenseTitle(PeriodMode mode);

}  // namespace reports

// ---- Costs of completed appointments, every branch, by the start of the appointment in [from, to)
// Material and total cost count costed appointments only; the gross profit counts every completed one.
double materialCostBetween(const StoreFace &store, const LocalDateTime &from, const LocalDateTime &to);
double totalCostBetween(const StoreFace &store, const LocalDateTime &from, const LocalDateTime &to);
double grossProfitBetween(const StoreFace &store, const LocalDateTime &from, const LocalDateTime &to);
