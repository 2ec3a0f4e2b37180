/*
 * Counts a branch's visits, vaccinations, completed surgeries, new patients and deaths for a
 * period and the equally long one before it, and ranks diagnoses, vaccines, operations, medicines,
 * species and death causes. periods() sets both ranges and walks the clinical lists, where
 * readStatistics puts each record into the period that holds its date and notes its pet; then it
 * walks the customers for names, species, new pets and deaths. Only then can finished() fill in
 * the patients, group the events by folded label and count the visit trend. Ranges include their
 * start and exclude their end throughout.
 */
#include "core/store/clinical_statistics.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <cmath>

#include "core/persistence/state_lists.h"
#include "core/records/business.h"
#include "core/records/customer.h"
#include "core/records/veterinary_clinical.h"
#include "core/records/veterinary_surgery.h"
#include "core/rules/formatters.h"
#include "core/rules/text_folding.h"
#include "core/rules/veterinary_labels.h"
#include "core/store/app_store.h"
#include "core/store/app_store_branches.h"
#include "core/store/app_store_veterinary.h"

namespace clinicalstats {

namespace {

// 86,400,000,000, too large for 32 bits, so the product has to begin with a 64-bit factor.
constexpr std::int64_t kDayMicros = 24LL * 3600 * 1000 * 1000;
// Also serves as a marker: diagnoses and medicines with this label are left out of the ranking,
// while vaccines, species and death causes keep it as a bucket of their own.
const QString kUnspecified = QStringLiteral("Belirtilmedi");
const QString kPatientMissing = QStringLiteral("Hasta kaydı bulunamadı");

LocalDateTime dayOf(const LocalDateTime &moment) { return moment.dateOnly(); }

QString twoDigits(int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }

// The end is exclusive, so one day is taken off for display: 1 March to 1 April is shown as ending
// on 31 March.
QString spanLabel(const LocalDateTime &start, const LocalDateTime &end) {
    return formatDate(start) + QStringLiteral(" - ") + formatDate(end.addMicros(-kDayMicros));
}

// Borrows both pointers from the customer being walked; only the text of label() is kept beyond
// that step.
struct Patient {
    const Customer *customer;
    const CustomerLinkedProfile *profile;
    QString label() const { return profile->name + QStringLiteral(" · ") + customer->name; }
};

template <class Record>
bool ofBranch(const Record &record, const QString &branchId) {
    return record.branchId == branchId && !record.isArchived;
}

}  // namespace

Range rangeFor(Preset preset, const LocalDateTime &now, const LocalDateTime &customStart,
               const LocalDateTime &customEnd) {
    const LocalDateTime today = dayOf(now);
    switch (preset) {
        case Preset::today:
            return {today, today.addDays(1), formatDate(today)};
        case Preset::thisMonth: {
            const LocalDateTime start(now.year(), now.month(), 1);
            // December has to roll over into January of the next year, since there is no month 13
            // to build a date from.
            const LocalDateTime end =
                now.month() == 12 ? LocalDateTime(now.year() + 1, 1, 1) : LocalDateTime(now.year(), now.month() + 1, 1);
            return {start, end, spanLabel(start, end)};
        }
        case Preset::thisYear: {
            const LocalDateTime start(now.year(), 1, 1);
            const LocalDateTime end(now.year() + 1, 1, 1);
            return {start, end, spanLabel(start, end)};
        }
        case Preset::last30Days: {
            const LocalDateTime end = today.addMicros(kDayMicros);
            // Today is one of the thirty days: on 31 March the range runs from 2 March up to, but
            // not including, 1 April.
            const LocalDateTime start = end.addMicros(-30 * kDayMicros);
            return {start, end, spanLabel(start, end)};
        }
        case Preset::custom:
            break;
    }
    // The times of day are dropped and the chosen end day counts in full, so the same day for both
    // gives a range of one day.
    const LocalDateTime start = dayOf(customStart);
    const LocalDateTime end = dayOf(customEnd).addMicros(kDayMicros);
    return {start, end, spanLabel(start, end)};
}

Range previousRange(const Range &range) {
    // The length is taken over, not the calendar unit: March, with 31 days, is compared with the
    // 31 days before it, which in a year with a 28-day February begin on 29 January.
    const std::int64_t length = range.end.toEpochMicros() - range.start.toEpochMicros();
    return {range.start.addMicros(-length), range.start, QStringLiteral("Önceki dönem")};
}

// Trims the text and joins inner runs of white space into one space; the fallback stands in when
// nothing is left.
QString cleanLabel(const QString &text, const QString &fallback) {
    const QString cleaned = text.simplified();
    return cleaned.isEmpty() ? fallback : cleaned;
}

// Makes spellings of one name equal: lower case, Turkish letters as their Latin base, and each run
// of other characters as one space. "Karma-Aşı" and "karma  asi" both give "karma asi". Text
// without a Latin letter or digit gives an empty key.
QString groupKey(const QString &text) {
    QString folded = simpleLower(text.trimmed());
    static const std::pair<char16_t, char16_t> kFolds[] = {{u'ı', u'i'}, {u'İ', u'i'}, {u'ş', u's'}, {u'ğ', u'g'},
                                                           {u'ü', u'u'}, {u'ö', u'o'}, {u'ç', u'c'}};
    for (const auto &[from, to] : kFolds) folded.replace(QChar(from), QChar(to));
    QString key;
    key.reserve(folded.size());
    bool gap = false;
    for (const QChar c : folded) {
        const char16_t u = c.unicode();
        if ((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9')) {
            // A gap is written only when another kept character follows, so the key neither begins
            // nor ends with a space.
            if (gap && !key.isEmpty()) key += QLatin1Char(' ');
            gap = false;
            key += c;
        } else {
            gap = true;
        }
    }
    return key;
}

// Groups the events whose labels share a groupKey and shows each group under the label of its
// first event: "Karma Aşı" followed by "karma-aşı" is one bucket of two, named "Karma Aşı".
std::vector<RankBucket> buckets(const std::vector<DetailEvent> &events) {
    std::vector<RankBucket> result;
    QHash<QString, std::size_t> byKey;
    // Labels repeat (a species, a vaccine): each is folded once.
    QHash<QString, QString> keyOfLabel;
    for (const DetailEvent &event : events) {
        auto known = keyOfLabel.constFind(event.label);
        if (known == keyOfLabel.constEnd()) known = keyOfLabel.insert(event.label, groupKey(event.label));
        const QString &key = *known;
        // Without a key there is nothing to group by, so the event appears in no bucket, although
        // the period's counters still include its record.
        if (key.isEmpty()) continue;
        const auto it = byKey.constFind(key);
        if (it == byKey.constEnd()) {
            // The position is stored, not a pointer, because a later push_back may move the
            // buckets. The positions hold only until the sort below.
            byKey.insert(key, result.size());
            result.push_back({event.label, {event}});
        } else {
            result[*it].events.push_back(event);
        }
    }
    std::stable_sort(result.begin(), result.end(), [](const RankBucket &a, const RankBucket &b) {
        if (a.count() != b.count()) return a.count() > b.count();
        // Breaks ties by character code, not by the Turkish alphabet, so "Çoban" comes after
        // "Zona".
        return a.label < b.label;
    });
    return result;
}

// Chooses the width of the points by the length of the range: days up to 45, weeks up to 150,
// calendar months beyond that.
std::vector<TrendPoint> visitTrend(const std::vector<LocalDateTime> &visits, const Range &range) {
    struct Interval {
        LocalDateTime from;
        LocalDateTime to;
        QString label;
    };
    std::vector<Interval> intervals;
    const std::int64_t days = (range.end.toEpochMicros() - range.start.toEpochMicros()) / kDayMicros;
    const auto dayMonth = [](const LocalDateTime &d) {
        return twoDigits(d.day()) + QLatin1Char('.') + twoDigits(d.month());
    };
    if (days <= 150) {
        const std::int64_t step = (days <= 45 ? 1 : 7) * kDayMicros;
        for (LocalDateTime cursor = range.start; cursor < range.end;) {
            // The last step is cut at the end of the range: 60 days give eight full weeks and a
            // ninth point of four days.
            const LocalDateTime next = std::min(cursor.addMicros(step), range.end);
            intervals.push_back({cursor, next, dayMonth(cursor)});
            cursor = next;
        }
    } else {
        // The cursor starts on the first of the month, which may lie before the range, so that
        // each step lands on a month boundary. Clipping below keeps the intervals inside: from 10
        // January to 20 August the first point covers 10 to 31 January and the last 1 to 19
        // August.
        for (LocalDateTime cursor(range.start.year(), range.start.month(), 1); cursor < range.end;) {
            const LocalDateTime next = cursor.month() == 12 ? LocalDateTime(cursor.year() + 1, 1, 1)
                                                            : LocalDateTime(cursor.year(), cursor.month() + 1, 1);
            intervals.push_back({std::max(cursor, range.start), std::min(next, range.end),
                                 twoDigits(cursor.month()) + QLatin1Char('.') + QString::number(cursor.year())});
            cursor = next;
        }
    }
    std::vector<TrendPoint> points;
    points.reserve(intervals.size());
    // Every interval gets a point in the same order, so quiet ones show zero and an interval's
    // position is also its point's.
    for (const Interval &interval : intervals) points.push_back({interval.label, 0});
    for (const LocalDateTime &visit : visits) {
        // The intervals are in order and touch: the first whose end lies after the visit holds it.
        const auto it = std::upper_bound(intervals.begin(), intervals.end(), visit,
                                         [](const LocalDateTime &v, const Interval &i) { return v < i.to; });
        // Visits may come in any order. One at or after the range's end finds no interval, and one
        // before its start finds the first interval but fails the second test; neither is counted.
        if (it != intervals.end() && !(visit < it->from)) ++points[std::size_t(it - intervals.begin())].count;
    }
    return points;
}

namespace {

// Events whose patient is filled in once the records are read: the pets are looked up only for the records of
// the periods, in one walk of the customers for both.
struct PendingEvents {
    // events[i] belongs to pets[i]: add() extends both lists together and withPatients pairs them
    // by position, so neither may be sorted or filtered alone.
    std::vector<DetailEvent> events;
    std::vector<QString> pets;
    void add(DetailEvent event, const QString &petProfileId) {
        events.push_back(std::move(event));
        pets.push_back(petProfileId);
    }
};

// What one period's records add to its snapshot while they are read.
struct StatisticsReading {
    Range range;
    Snapshot result;
    PendingEvents diagnoses, vaccines, operations, medicines, species;
    std::vector<DetailEvent> deathCauses;
    std::vector<LocalDateTime> visitTimes;
    // A set, so a pet with three visits counts once as a patient but three times in visits.
    QSet<QString> patientIds;

    // Midnight at the end belongs to the following period, so the two touching periods never both
    // take a record.
    bool inRange(const LocalDateTime &moment) const { return !(moment < range.start) && moment < range.end; }
};

// The period and the one just before it, read together: each list and the customers are walked once.
struct PeriodsReading {
    // Only a reference: the caller's string has to outlive the reading.
    const QString &branchId;
    StatisticsReading current;
    StatisticsReading previous;
    // Filled by the readStatistics overloads and read by readPatients, which therefore has to run
    // after them.
    QSet<QString> wantedPets;

    StatisticsReading *at(const LocalDateTime &moment) {
        if (current.inRange(moment)) return &current;
        if (previous.inRange(moment)) return &previous;
        return nullptr;
    }
};

// Each kind that the statistics count reads its records here; the others count nothing.
template <class T>
void readStatistics(const RecordList<T> &, PeriodsReading &) {}

// For its own list type a plain overload is preferred to the empty template above; a kind without
// one is passed over silently. Each examination is a visit and a species event, but a diagnosis
// event only when it names a diagnosis.
void readStatistics(const RecordList<VeterinaryExamination> &examinations, PeriodsReading &p) {
    for (const auto &exam : examinations) {
        if (!ofBranch(*exam, p.branchId)) continue;
        StatisticsReading *r = p.at(exam->examinedAt);
        if (!r) continue;
        p.wantedPets.insert(exam->petProfileId);
        ++r->result.visits;
        r->visitTimes.push_back(exam->examinedAt);
        if (!exam->petProfileId.trimmed().isEmpty()) r->patientIds.insert(exam->petProfileId);
        // The category wins over the free text. With a blank category and the diagnosis " Otitis
        // externa " the label becomes "Otitis externa".
        const QString label = cleanLabel(
            exam->diagnosisCategory.trimmed().isEmpty() ? exam->diagnosis : exam->diagnosisCategory, kUnspecified);
        if (label != kUnspecified)
            r->diagnoses.add({label, exam->examinedAt, {}, exam->diagnosis.trimmed(), exam->staffId},
                             exam->petProfileId);
        // The label is the pet's species, found with the patient.
        r->species.add({{}, exam->examinedAt, {}, QString(), exam->staffId}, exam->petProfileId);
    }
}

void readStatistics(const RecordList<VeterinaryVaccination> &vaccinations, PeriodsReading &p) {
    for (const auto &vaccination : vaccinations) {
        // The list holds other preventive care too, which is not counted as a vaccination.
        if (!ofBranch(*vaccination, p.branchId) || vaccination->careType != VeterinaryPreventiveCareType::vaccine)
            continue;
        StatisticsReading *r = p.at(vaccination->appliedAt);
        if (!r) continue;
        p.wantedPets.insert(vaccination->petProfileId);
        ++r->result.vaccinations;
        r->vaccines.add({cleanLabel(vaccination->vaccineName, kUnspecified),
                         vaccination->appliedAt,
                         {},
                         vaccination->manufacturer.trimmed(),
                         vaccination->staffId},
                        vaccination->petProfileId);
    }
}

void readStatistics(const RecordList<VeterinarySurgeryRecord> &surgeries, PeriodsReading &p) {
    for (const auto &surgery : surgeries) {
        if (!ofBranch(*surgery, p.branchId) || surgery->status != VeterinarySurgeryStatus::completed) continue;
        // A completed surgery without a time of performance is counted at its planned time.
        const LocalDateTime when = surgery->performedAt ? *surgery->performedAt : surgery->scheduledAt;
        StatisticsReading *r = p.at(when);
        if (!r) continue;
        p.wantedPets.insert(surgery->petProfileId);
        ++r->result.surgeries;
        const QString typeLabel = surgeryTypeLabel(surgery->surgeryType);
        // A surgery without a name is ranked under its type, which is also the detail text of
        // every surgery event.
        const QString name = surgery->operationName.trimmed().isEmpty() ? typeLabel : surgery->operationName;
        r->operations.add({cleanLabel(name, typeLabel), when, {}, typeLabel, surgery->staffId}, surgery->petProfileId);
    }
}

void readStatistics(const RecordList<VeterinaryPrescription> &prescriptions, PeriodsReading &p) {
    for (const auto &prescription : prescriptions) {
        if (!ofBranch(*prescription, p.branchId)) continue;
        StatisticsReading *r = p.at(prescription->prescribedAt);
        if (!r) continue;
        p.wantedPets.insert(prescription->petProfileId);
        // Each named medicine is an event of its own, so a prescription with three of them adds
        // three.
        for (const VeterinaryPrescriptionItem &item : prescription->items) {
            const QString label = cleanLabel(item.medicineName, kUnspecified);
            if (label == kUnspecified) continue;
            QStringList parts;
            // Blank parts are skipped, so a dose of "5 mg" without a frequency gives "5 mg" and no
            // dangling separator.
            for (const QString &part : {item.dose.trimmed(), item.frequency.trimmed()})
                if (!part.isEmpty()) parts << part;
            r->medicines.add(
                {label, prescription->prescribedAt, {}, parts.join(QStringLiteral(" · ")), prescription->staffId},
                prescription->petProfileId);
        }
    }
}

// The active pets of the branch's active customers, in list order: the new ones and the deaths of each period
// are counted, and the first pet of each wanted id answers for it.
struct FoundPatient {
    QString label;    // "Pamuk · Ayşe Yılmaz"
    QString species;  // as the species buckets name it
};

QHash<QString, FoundPatient> readPatients(const StoreFace &store, PeriodsReading &p) {
    QHash<QString, FoundPatient> found;
    for (const auto &customer : store.customers) {
        // Pets passed over here and below get no entry in the result, so their clinical events are
        // still counted but appear with kPatientMissing.
        if (customer->branchId != p.branchId || customer->isArchived) continue;
        for (const CustomerLinkedProfile &profile : customer->linkedProfiles) {
            if (!profile.isPet() || profile.isArchived) continue;
            const Patient patient{customer.get(), &profile};
            if (p.wantedPets.contains(profile.id) && !found.contains(profile.id))
                found.insert(profile.id, {patient.label(),
                                          cleanLabel(profile.fieldValue(QStringLiteral("species")), kUnspecified)});
            // At most one of the two ranges holds the moment, so a pet is new in one period only.
            for (StatisticsReading *r : {&p.current, &p.previous})
                if (r->inRange(profile.createdAt)) ++r->result.newPatients;
            if (profile.fieldValue(QStringLiteral("lifeStatus")) != QLatin1String("deceased")) continue;
            // A death whose date cannot be read falls into neither period and is not counted.
            const auto deathDate = LocalDateTime::parse(profile.fieldValue(QStringLiteral("deathDate")).trimmed());
            StatisticsReading *r = deathDate ? p.at(*deathDate) : nullptr;
            if (!r) continue;
            ++r->result.deaths;
            // The patient is at hand, so these events need no PendingEvents. Having no staff
            // member, they pass the filter of visibleEvents for every user.
            r->deathCauses.push_back({cleanLabel(profile.fieldValue(QStringLiteral("deathCause")), kUnspecified),
                                      *deathDate, patient.label(),
                                      profile.fieldValue(QStringLiteral("deathNotes")).trimmed(), std::nullopt});
        }
    }
    return found;
}

// Fills the patient of each event and, for the species list, the label too, which was left empty
// while reading. The events are moved out, so each pending list can be used once.
std::vector<DetailEvent> withPatients(PendingEvents &pending, const QHash<QString, FoundPatient> &patients,
                                      bool speciesLabels) {
    for (std::size_t i = 0; i < pending.events.size(); ++i) {
        const auto it = patients.constFind(pending.pets[i]);
        const bool known = it != patients.constEnd();
        pending.events[i].patient = known ? it->label : kPatientMissing;
        if (speciesLabels) pending.events[i].label = known ? it->species : kUnspecified;
    }
    return std::move(pending.events);
}

// Empties the reading as it goes, so it may be called only once for each period and after
// readPatients has added its counts.
Snapshot finished(StatisticsReading &r, const QHash<QString, FoundPatient> &patients) {
    Snapshot result = std::move(r.result);
    result.uniquePatients = int(r.patientIds.size());
    result.diagnosisBuckets = buckets(withPatients(r.diagnoses, patients, false));
    result.vaccineBuckets = buckets(withPatients(r.vaccines, patients, false));
    result.surgeryBuckets = buckets(withPatients(r.operations, patients, false));
    result.medicineBuckets = buckets(withPatients(r.medicines, patients, false));
    result.deathCauseBuckets = buckets(r.deathCauses);
    result.speciesBuckets = buckets(withPatients(r.species, patients, true));
    result.trend = visitTrend(r.visitTimes, r.range);
    return result;
}

}  // namespace

Periods periods(const StoreFace &store, const QString &branchId, const Range &range) {
    const Range before = previousRange(range);
    if (store.isAuthenticated() && !branchAvailableToCurrentUser(store, branchId)) {
        Periods empty;
        // A signed-in user without access to the branch gets zeros, but the trend still has all
        // its points, so both answers have the same shape.
        empty.current.trend = visitTrend({}, range);
        empty.previous.trend = visitTrend({}, before);
        return empty;
    }
    PeriodsReading reading{branchId, {}, {}, {}};
    // Both ranges have to be set before the first list is read, since at() sorts the records by
    // them.
    reading.current.range = range;
    reading.previous.range = before;
    forEachClinicalList(store,
                        [&reading](const ClinicalKindInfo &, const auto &list) { readStatistics(list, reading); });
    const QHash<QString, FoundPatient> patients = readPatients(store, reading);
    return {finished(reading.current, patients), finished(reading.previous, patients)};
}

Snapshot snapshot(const StoreFace &store, const QString &branchId, const Range &range) {
    // The earlier period is read as well and dropped; a caller that needs both should ask
    // periods() once.
    return periods(store, branchId, range).current;
}

QString changeText(int value, int previous) {
    // There is no percentage of zero, so words take its place.
    if (previous == 0) return value > 0 ? QStringLiteral("Yeni hareket") : QStringLiteral("Değişim yok");
    const double percent = double(value - previous) / double(previous) * 100.0;
    const QString sign = percent > 0 ? QStringLiteral("+") : percent < 0 ? QStringLiteral("-") : QString();
    // Rounds the absolute value and puts the sign in front: 15 after 12 gives "+25%", 5 after 8 is
    // -37.5 and gives "-38%".
    return sign + QString::number(std::llround(std::abs(percent))) + QLatin1Char('%');
}

ChangeTone changeTone(int value, int previous, bool lowerIsBetter) {
    if (value == previous) return ChangeTone::neutral;
    // The comparison flips when fewer is better: a rise from 2 to 3 is good for visits and bad
    // with lowerIsBetter.
    return (value > previous) != lowerIsBetter ? ChangeTone::good : ChangeTone::bad;
}

// Narrows only the detail rows to the staff members the user may see, newest first. The bucket's
// own count is untouched, so the list can be shorter than the number shown for it.
std::vector<DetailEvent> visibleEvents(const StoreFace &store, const RankBucket &bucket) {
    const ClinicalStaffScope scope(store);
    std::vector<DetailEvent> events;
    for (const DetailEvent &event : bucket.events)
        if (!event.staffId || scope.admits(*event.staffId)) events.push_back(event);
    std::stable_sort(events.begin(), events.end(),
                     [](const DetailEvent &a, const DetailEvent &b) { return b.date < a.date; });
    return events;
}

}  // namespace clinicalstats
