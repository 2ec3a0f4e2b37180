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

constexpr std::int64_t kDayMicros = 24LL * 3600 * 1000 * 1000;
const QString kUnspecified = QStringLiteral("Belirtilmedi");
const QString kPatientMissing = QStringLiteral("Hasta kaydı bulunamadı");

LocalDateTime dayOf(const LocalDateTime &moment) { return moment.dateOnly(); }

QString twoDigits(int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }

QString spanLabel(const LocalDateTime &start, const LocalDateTime &end) {
    return formatDate(start) + QStringLiteral(" - ") + formatDate(end.addMicros(-kDayMicros));
}

struct Patient {
    const Customer *customer;
    const CustomerLinkedProfile *profile;
    QString label() const { return profile->name + QStringLiteral(" · ") + customer->name; }
};

// The active pets of the branch's active customers, in list order; the first of an id answers a lookup.
struct BranchPatients {
    std::vector<Patient> list;
    QHash<QString, Patient> byId;

    BranchPatients(const StoreFace &store, const QString &branchId) {
        for (const auto &customer : store.customers) {
            if (customer->branchId != branchId || customer->isArchived) continue;
            for (const CustomerLinkedProfile &profile : customer->linkedProfiles) {
                if (!profile.isPet() || profile.isArchived) continue;
                const Patient patient{customer.get(), &profile};
                list.push_back(patient);
                if (!byId.contains(profile.id)) byId.insert(profile.id, patient);
            }
        }
    }
    const Patient *find(const QString &petProfileId) const {
        const auto it = byId.constFind(petProfileId);
        return it == byId.constEnd() ? nullptr : &*it;
    }
    QString label(const QString &petProfileId) const {
        const Patient *patient = find(petProfileId);
        return patient ? patient->label() : kPatientMissing;
    }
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
            const LocalDateTime start = end.addMicros(-30 * kDayMicros);
            return {start, end, spanLabel(start, end)};
        }
        case Preset::custom:
            break;
    }
    const LocalDateTime start = dayOf(customStart);
    const LocalDateTime end = dayOf(customEnd).addMicros(kDayMicros);
    return {start, end, spanLabel(start, end)};
}

Range previousRange(const Range &range) {
    const std::int64_t length = range.end.toEpochMicros() - range.start.toEpochMicros();
    return {range.start.addMicros(-length), range.start, QStringLiteral("Önceki dönem")};
}

QString cleanLabel(const QString &text, const QString &fallback) {
    const QString cleaned = text.simplified();
    return cleaned.isEmpty() ? fallback : cleaned;
}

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
            if (gap && !key.isEmpty()) key += QLatin1Char(' ');
            gap = false;
            key += c;
        } else {
            gap = true;
        }
    }
    return key;
}

std::vector<RankBucket> buckets(const std::vector<DetailEvent> &events) {
    std::vector<RankBucket> result;
    QHash<QString, std::size_t> byKey;
    for (const DetailEvent &event : events) {
        const QString key = groupKey(event.label);
        if (key.isEmpty()) continue;
        const auto it = byKey.constFind(key);
        if (it == byKey.constEnd()) {
            byKey.insert(key, result.size());
            result.push_back({event.label, {event}});
        } else {
            result[*it].events.push_back(event);
        }
    }
    std::stable_sort(result.begin(), result.end(), [](const RankBucket &a, const RankBucket &b) {
        if (a.count() != b.count()) return a.count() > b.count();
        return a.label < b.label;
    });
    return result;
}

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
            const LocalDateTime next = std::min(cursor.addMicros(step), range.end);
            intervals.push_back({cursor, next, dayMonth(cursor)});
            cursor = next;
        }
    } else {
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
    for (const Interval &interval : intervals) points.push_back({interval.label, 0});
    for (const LocalDateTime &visit : visits) {
        // The intervals are in order and touch: the first whose end lies after the visit holds it.
        const auto it = std::upper_bound(intervals.begin(), intervals.end(), visit,
                                         [](const LocalDateTime &v, const Interval &i) { return v < i.to; });
        if (it != intervals.end() && !(visit < it->from)) ++points[std::size_t(it - intervals.begin())].count;
    }
    return points;
}

namespace {

// What the kinds' records add to a snapshot while it is read.
struct StatisticsReading {
    const QString &branchId;
    const Range &range;
    const BranchPatients &patients;
    Snapshot &result;
    std::vector<DetailEvent> diagnoses, vaccines, operations, medicines, species;
    std::vector<LocalDateTime> visitTimes;
    QSet<QString> patientIds;

    bool inRange(const LocalDateTime &moment) const { return !(moment < range.start) && moment < range.end; }
};

// Each kind that the statistics count reads its records here; the others count nothing.
template <class T>
void readStatistics(const RecordList<T> &, StatisticsReading &) {}

void readStatistics(const RecordList<VeterinaryExamination> &examinations, StatisticsReading &r) {
    for (const auto &exam : examinations) {
        if (!ofBranch(*exam, r.branchId) || !r.inRange(exam->examinedAt)) continue;
        ++r.result.visits;
        r.visitTimes.push_back(exam->examinedAt);
        if (!exam->petProfileId.trimmed().isEmpty()) r.patientIds.insert(exam->petProfileId);
        const QString patient = r.patients.label(exam->petProfileId);
        const QString label = cleanLabel(
            exam->diagnosisCategory.trimmed().isEmpty() ? exam->diagnosis : exam->diagnosisCategory, kUnspecified);
        if (label != kUnspecified)
            r.diagnoses.push_back({label, exam->examinedAt, patient, exam->diagnosis.trimmed(), exam->staffId});
        const Patient *pet = r.patients.find(exam->petProfileId);
        r.species.push_back(
            {cleanLabel(pet ? pet->profile->fieldValue(QStringLiteral("species")) : QString(), kUnspecified),
             exam->examinedAt, patient, QString(), exam->staffId});
    }
}

void readStatistics(const RecordList<VeterinaryVaccination> &vaccinations, StatisticsReading &r) {
    for (const auto &vaccination : vaccinations) {
        if (!ofBranch(*vaccination, r.branchId) || vaccination->careType != VeterinaryPreventiveCareType::vaccine ||
            !r.inRange(vaccination->appliedAt))
            continue;
        ++r.result.vaccinations;
        r.vaccines.push_back({cleanLabel(vaccination->vaccineName, kUnspecified), vaccination->appliedAt,
                              r.patients.label(vaccination->petProfileId), vaccination->manufacturer.trimmed(),
                              vaccination->staffId});
    }
}

void readStatistics(const RecordList<VeterinarySurgeryRecord> &surgeries, StatisticsReading &r) {
    for (const auto &surgery : surgeries) {
        if (!ofBranch(*surgery, r.branchId) || surgery->status != VeterinarySurgeryStatus::completed) continue;
        const LocalDateTime when = surgery->performedAt ? *surgery->performedAt : surgery->scheduledAt;
        if (!r.inRange(when)) continue;
        ++r.result.surgeries;
        const QString typeLabel = surgeryTypeLabel(surgery->surgeryType);
        const QString name = surgery->operationName.trimmed().isEmpty() ? typeLabel : surgery->operationName;
        r.operations.push_back(
            {cleanLabel(name, typeLabel), when, r.patients.label(surgery->petProfileId), typeLabel, surgery->staffId});
    }
}

void readStatistics(const RecordList<VeterinaryPrescription> &prescriptions, StatisticsReading &r) {
    for (const auto &prescription : prescriptions) {
        if (!ofBranch(*prescription, r.branchId) || !r.inRange(prescription->prescribedAt)) continue;
        const QString patient = r.patients.label(prescription->petProfileId);
        for (const VeterinaryPrescriptionItem &item : prescription->items) {
            const QString label = cleanLabel(item.medicineName, kUnspecified);
            if (label == kUnspecified) continue;
            QStringList parts;
            for (const QString &part : {item.dose.trimmed(), item.frequency.trimmed()})
                if (!part.isEmpty()) parts << part;
            r.medicines.push_back(
                {label, prescription->prescribedAt, patient, parts.join(QStringLiteral(" · ")), prescription->staffId});
        }
    }
}

}  // namespace

Snapshot snapshot(const StoreFace &store, const QString &branchId, const Range &range) {
    Snapshot result;
    const auto inRange = [&range](const LocalDateTime &moment) {
        return !(moment < range.start) && moment < range.end;
    };
    if (store.isAuthenticated() && !branchAvailableToCurrentUser(store, branchId)) {
        result.trend = visitTrend({}, range);
        return result;
    }
    const BranchPatients patients(store, branchId);

    StatisticsReading reading{branchId, range, patients, result, {}, {}, {}, {}, {}, {}, {}};
    forEachClinicalList(store,
                        [&reading](const ClinicalKindInfo &, const auto &list) { readStatistics(list, reading); });
    result.uniquePatients = int(reading.patientIds.size());
    std::vector<DetailEvent> deathCauses;

    for (const Patient &patient : patients.list) {
        if (inRange(patient.profile->createdAt)) ++result.newPatients;
        const QString lifeStatus = patient.profile->fieldValue(QStringLiteral("lifeStatus"));
        if (lifeStatus != QLatin1String("deceased")) continue;
        const auto deathDate = LocalDateTime::parse(patient.profile->fieldValue(QStringLiteral("deathDate")).trimmed());
        if (!deathDate || !inRange(*deathDate)) continue;
        ++result.deaths;
        deathCauses.push_back({cleanLabel(patient.profile->fieldValue(QStringLiteral("deathCause")), kUnspecified),
                               *deathDate, patient.label(),
                               patient.profile->fieldValue(QStringLiteral("deathNotes")).trimmed(), std::nullopt});
    }

    result.diagnosisBuckets = buckets(reading.diagnoses);
    result.vaccineBuckets = buckets(reading.vaccines);
    result.surgeryBuckets = buckets(reading.operations);
    result.medicineBuckets = buckets(reading.medicines);
    result.deathCauseBuckets = buckets(deathCauses);
    result.speciesBuckets = buckets(reading.species);
    result.trend = visitTrend(reading.visitTimes, range);
    return result;
}

QString changeText(int value, int previous) {
    if (previous == 0) return value > 0 ? QStringLiteral("Yeni hareket") : QStringLiteral("Değişim yok");
    const double percent = double(value - previous) / double(previous) * 100.0;
    const QString sign = percent > 0 ? QStringLiteral("+") : percent < 0 ? QStringLiteral("-") : QString();
    return sign + QString::number(std::llround(std::abs(percent))) + QLatin1Char('%');
}

ChangeTone changeTone(int value, int previous, bool lowerIsBetter) {
    if (value == previous) return ChangeTone::neutral;
    return (value > previous) != lowerIsBetter ? ChangeTone::good : ChangeTone::bad;
}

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
