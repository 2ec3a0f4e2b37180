/*
 * Works out the start page's figures from the records and reminder items handed in, keeping no
 * state between calls. The day's appointments are filtered by time and by the user's visibility
 * first, then sorted and tallied, so the counts cover just the appointments in the returned list.
 * The other functions stand alone and can be called in any order.
 */
#include "core/store/dashboard_figures.h"

#include <algorithm>

#include "core/records/appointment.h"
#include "core/records/business.h"
#include "core/records/customer.h"
#include "core/records/stock.h"
#include "core/rules/formatters.h"
#include "core/store/app_store.h"
#include "core/store/app_store_branches.h"

namespace {

constexpr std::int64_t kDayMicros = 86400LL * 1000000LL;
constexpr int kPreviewCount = 4;

}  // namespace

DashboardDay dashboardDay(const StoreFace &store, const LocalDateTime &now) {
    DashboardDay day;
    day.today = now.dateOnly();
    day.dayEnd = day.today.addMicros(kDayMicros);
    for (const auto &appointment : store.appointments) {
        // Half-open day: a start at exactly midnight counts, one at dayEnd belongs to the next
        // day.
        if (appointment->startAt < day.today || !(appointment->startAt < day.dayEnd)) continue;
        if (!appointmentVisibleToCurrentUser(store, *appointment)) continue;
        day.appointments.push_back(appointment);
    }
    // Stable, so appointments with the same start keep the store's order from one drawing to the
    // next.
    std::stable_sort(day.appointments.begin(), day.appointments.end(),
                     [](const auto &a, const auto &b) { return a->startAt < b->startAt; });
    for (const auto &appointment : day.appointments) {
        switch (appointment->status) {
            case AppointmentStatus::completed:
                ++day.completed;
                break;
            case AppointmentStatus::pending:
            case AppointmentStatus::confirmed:
                ++day.waiting;
                break;
            case AppointmentStatus::noShow:
                ++day.noShow;
                break;
            // These stay in the list, so completed, waiting and noShow may add up to less than its
            // size.
            case AppointmentStatus::arrived:
            case AppointmentStatus::cancelled:
                break;  // counted in the total only
        }
    }
    return day;
}

ReminderCounts reminderCounts(const std::vector<VeterinaryReminderItem> &items, const LocalDateTime &today) {
    ReminderCounts counts;
    const LocalDateTime lastNearDay = today.dateOnly().addDays(7);
    for (const auto &item : items) {
        if (item.overdue)
            ++counts.overdue;
        else if (item.date.dateOnly() <= lastNearDay)
            ++counts.near;
    }
    return counts;
}

QString lowStockPreview(const std::vector<std::shared_ptr<StockItem>> &items) {
    QStringList parts;
    // Takes the items in the caller's order; an empty list gives an empty text.
    for (std::size_t i = 0; i < items.size() && i < kPreviewCount; ++i) {
        const StockItem &item = *items[i];
        parts << item.name + QStringLiteral(": ") + quantityText(item.quantity) + QLatin1Char(' ') +
                     stockUnitLabel(item.unit);
    }
    return parts.join(QStringLiteral(" · "));
}

bool reminderWhatsAppEnabled(const StoreFace &store, const Customer &customer) {
    return store.hasPermission(UserPermission::engagementManage) && customer.whatsAppConsent &&
           customer.reminderEnabled && !customer.phone.trimmed().isEmpty();
}
