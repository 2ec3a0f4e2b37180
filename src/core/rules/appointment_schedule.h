#pragma once

// The appointment book's pure rules: the half-hour grid, clashes, the status steps the booking guard
// tells apart, the server's refusal codes, and the date ranges of the appointments page.

#include <QString>
#include <vector>

#include "core/records/appointment.h"
#include "core/records/local_date_time.h"

namespace appointmentrules {

// Cancelled and no-show appointments free their staff member's time; the others occupy it.
bool isActiveStatus(AppointmentStatus status);
// Completed, cancelled and no-show appointments keep their date.
bool canReschedule(AppointmentStatus status);
LocalDateTime endOf(const LocalDateTime &start, int durationMinutes);
// Half-open intervals: one ending exactly when the other starts does not overlap it.
bool overlaps(const LocalDateTime &aStart, int aMinutes, const LocalDateTime &bStart, int bMinutes);

// Starts every 30 minutes from 08:00 of the day's date whose end falls by 21:00.
std::vector<LocalDateTime> slotsOfDay(const LocalDateTime &day, int durationMinutes);

inline const QString kClashText = QStringLiteral("Seçilen personelin bu saatte başka randevusu var.");
inline const QString kOfflineGuardText =
    QStringLiteral("Online randevu açık olduğu için saat uygunluğu doğrulanamadı. İnternet bağlantısını kontrol edin.");
// The text of a refusal code of the server's booking guard.
QString bookingGuardReason(const QString &code);

// What a status change means to the server's guard.
struct StatusStep {
    bool reactivates = false;    // an inactive appointment of the future becomes active: reserve again
    bool deactivates = false;    // an active one of the future (or an online one) is freed: release
    bool reportsOnline = false;  // an online booking stays active: its request follows the status
};
// `future`: the start lies after now; `online`: imported from an online booking request.
StatusStep statusStep(AppointmentStatus from, AppointmentStatus to, bool future, bool online);
bool isOnlineBookingId(const QString &appointmentId);

// ---- Date ranges of the appointments page (both ends inclusive, date-only)
struct DayRange {
    LocalDateTime start;
    LocalDateTime end;
    bool operator==(const DayRange &) const = default;
};
DayRange todayRange(const LocalDateTime &today);
DayRange thisWeekRange(const LocalDateTime &today);  // Monday to Sunday
DayRange thisMonthRange(const LocalDateTime &today);
DayRange next90DaysRange(const LocalDateTime &today);
// Moved by its own length in whole days, backwards for a negative direction.
DayRange shiftRange(const DayRange &range, int direction);
// "dd.MM.yyyy", or both ends joined by the separator when they differ.
QString rangeLabel(const DayRange &range, const QString &separator = QStringLiteral(" – "));
int wholeDaysBetween(const LocalDateTime &from, const LocalDateTime &to);

}  // namespace appointmentrules
