/*
 * Answers questions about appointment times, statuses and date ranges by plain calculation, with
 * no state between calls. endOf carries the clash test and the slot grid, isActiveStatus carries
 * the rescheduling and server-step rules, and wholeDaysBetween measures the range that shiftRange
 * moves.
 */
#include "core/rules/appointment_schedule.h"

#include <cmath>

#include "core/records/appointment.h"
#include "core/rules/formatters.h"

namespace appointmentrules {

namespace {
constexpr std::int64_t kMinuteMicros = 60'000'000;
constexpr std::int64_t kDayMicros = 24 * 60 * kMinuteMicros;
}  // namespace

bool isActiveStatus(AppointmentStatus status) {
    return status != AppointmentStatus::cancelled && status != AppointmentStatus::noShow;
}

bool canReschedule(AppointmentStatus status) {
    return status != AppointmentStatus::completed && isActiveStatus(status);
}

LocalDateTime endOf(const LocalDateTime &start, int durationMinutes) {
    return start.addMicros(std::int64_t{durationMinutes} * kMinuteMicros);
}

bool overlaps(const LocalDateTime &aStart, int aMinutes, const LocalDateTime &bStart, int bMinutes) {
    return aStart < endOf(bStart, bMinutes) && bStart < endOf(aStart, aMinutes);
}

std::vector<LocalDateTime> slotsOfDay(const LocalDateTime &day, int durationMinutes) {
    std::vector<LocalDateTime> slots;
    const LocalDateTime limit(day.year(), day.month(), day.day(), 21, 0);
    // The end is tested, not the start: a 45-minute visit gets 20:00 as its last slot, since 20:30
    // would end at 21:15. One longer than 13 hours gets an empty list.
    for (LocalDateTime candidate(day.year(), day.month(), day.day(), 8, 0);
         !(endOf(candidate, durationMinutes) > limit); candidate = endOf(candidate, 30))
        slots.push_back(candidate);
    return slots;
}

QString bookingGuardReason(const QString &code) {
    if (code == QLatin1String("slot_taken")) return kClashText;
    if (code == QLatin1String("service_unavailable")) return QStringLiteral("Seçilen hizmet artık aktif değil.");
    if (code == QLatin1String("staff_unavailable")) return QStringLiteral("Seçilen personel artık aktif değil.");
    if (code == QLatin1String("invalid_duration"))
        return QStringLiteral("Hizmet süresi online randevu kontrolüne uygun değil.");
    if (code == QLatin1String("invalid_ids") || code == QLatin1String("invalid_id"))
        return QStringLiteral("Randevu bilgileri doğrulanamadı.");
    return QStringLiteral("Randevu saati sunucuda doğrulanamadı (") + code + QStringLiteral(").");
}

// The flags are not symmetrical: an online booking of the past can be released but not reserved
// again, and reportsOnline looks at the target status alone, so it is also set when a cancelled
// booking becomes active.
StatusStep statusStep(AppointmentStatus from, AppointmentStatus to, bool future, bool online) {
    const bool wasActive = isActiveStatus(from);
    const bool willBeActive = isActiveStatus(to);
    StatusStep step;
    step.reactivates = !wasActive && willBeActive && future;
    step.deactivates = wasActive && !willBeActive && (future || online);
    step.reportsOnline = online && willBeActive;
    return step;
}

bool isOnlineBookingId(const QString &appointmentId) { return appointmentId.startsWith(QLatin1String("booking-")); }

DayRange todayRange(const LocalDateTime &today) { return {today.dateOnly(), today.dateOnly()}; }

DayRange thisWeekRange(const LocalDateTime &today) {
    // weekday() is 1 on Monday, so Wednesday goes back two days and Sunday six.
    const LocalDateTime monday = today.dateOnly().addDays(-(today.weekday() - 1));
    return {monday, monday.addDays(6)};
}

DayRange thisMonthRange(const LocalDateTime &today) {
    const LocalDateTime first(today.year(), today.month(), 1);
    // The day before the next month's first is this month's last, whatever its length. December
    // passes month 13, which LocalDateTime has to carry into January.
    return {first, LocalDateTime(today.year(), today.month() + 1, 1).addDays(-1)};
}

DayRange next90DaysRange(const LocalDateTime &today) { return {today.dateOnly(), today.dateOnly().addDays(89)}; }

// A 23-hour day divides to about 0.96; truncating would give 0 days instead of 1.
int wholeDaysBetween(const LocalDateTime &from, const LocalDateTime &to) {
    // Rounded: a day of a clock change is 23 or 25 hours long.
    return static_cast<int>(std::llround(
        static_cast<double>(to.dateOnly().toEpochMicros() - from.dateOnly().toEpochMicros()) / kDayMicros));
}

// The length counts both ends, so 3 to 9 March is 7 days and moves on to 10 to 16 March. A month
// moves by its days, not to the next month: 1 to 31 March becomes 1 April to 1 May.
DayRange shiftRange(const DayRange &range, int direction) {
    const int length = wholeDaysBetween(range.start, range.end) + 1;
    return {range.start.dateOnly().addDays(direction * length), range.end.dateOnly().addDays(direction * length)};
}

QString rangeLabel(const DayRange &range, const QString &separator) {
    const QString start = formatDate(range.start);
    const QString end = formatDate(range.end);
    return start == end ? start : start + separator + end;
}

}  // namespace appointmentrules
