#pragma once

// The clinic's figures of a period for one branch, against the period of equal length just before it. Computed
// from the records on every call; nothing is stored.

#include <QString>
#include <optional>
#include <vector>

#include "core/records/local_date_time.h"

class StoreFace;

namespace clinicalstats {

enum class Preset { today, thisMonth, thisYear, last30Days, custom };

// [start, end): whole calendar days; the label is what the page header shows.
struct Range {
    LocalDateTime start;
    LocalDateTime end;
    QString label;
};

// `now` is the clock; only the calendar dates of the custom ends count.
Range rangeFor(Preset preset, const LocalDateTime &now, const LocalDateTime &customStart,
               const LocalDateTime &customEnd);
// The period of equal length that ends where `range` starts ("Önceki dönem").
Range previousRange(const Range &range);

// One record behind a ranked label.
struct DetailEvent {
    QString label;
    LocalDateTime date;
    QString patient;  // "Pamuk · Ayşe Yılmaz", or "Hasta kaydı bulunamadı"
    QString detail;
    // The staff member of the record; none for records of no staff member (a pet's death).
    std::optional<QString> staffId;
};

struct RankBucket {
    QString label;  // the first event's label
    std::vector<DetailEvent> events;
    int count() const { return int(events.size()); }
};

struct TrendPoint {
    QString label;
    int count = 0;
};

struct Snapshot {
    int visits = 0;
    int uniquePatients = 0;
    int newPatients = 0;
    int vaccinations = 0;
    int surgeries = 0;
    int deaths = 0;
    std::vector<RankBucket> diagnosisBuckets;
    std::vector<RankBucket> vaccineBuckets;
    std::vector<RankBucket> surgeryBuckets;
    std::vector<RankBucket> medicineBuckets;
    std::vector<RankBucket> deathCauseBuckets;
    std::vector<RankBucket> speciesBuckets;
    std::vector<TrendPoint> trend;
};

// The figures of the branch's records in the range. A signed-in user who may not access the branch gets
// zeros, no buckets and a trend of zeros.
Snapshot snapshot(const StoreFace &store, const QString &branchId, const Range &range);
// The figures of the range and of its previous range, read in one walk of the records.
struct Periods {
    Snapshot current;
    Snapshot previous;
};
Periods periods(const StoreFace &store, const QString &branchId, const Range &range);

// Runs of blanks made one, trimmed; the fallback when nothing is left.
QString cleanLabel(const QString &text, const QString &fallback);
// Lower case with the Turkish letters folded and every run of other characters than a–z and 0–9 made one blank.
QString groupKey(const QString &text);
// Grouped by key (events of an empty key left out), most events first, then by label in character order.
std::vector<RankBucket> buckets(const std::vector<DetailEvent> &events);
// Visits counted by day (up to 45 days), by week (up to 150) or by month.
std::vector<TrendPoint> visitTrend(const std::vector<LocalDateTime> &visits, const Range &range);

enum class ChangeTone { neutral, good, bad };
// "Yeni hareket", "Değişim yok" or the rounded percentage, e.g. "+50%", "-67%", "-0%".
QString changeText(int value, int previous);
ChangeTone changeTone(int value, int previous, bool lowerIsBetter);

// The bucket's events that the signed-in user's staff scope shows, newest first.
std::vector<DetailEvent> visibleEvents(const StoreFace &store, const RankBucket &bucket);

}  // namespace clinicalstats
