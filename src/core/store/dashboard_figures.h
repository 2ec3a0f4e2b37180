#pragma once

#include <QString>
#include <memory>
#include <vector>

#include "core/records/appointment.h"
#include "core/records/customer.h"
#include "core/records/local_date_time.h"
#include "core/records/stock.h"
#include "core/rules/catalogue_texts.h"
#include "core/rules/veterinary_reminder_item.h"

class StoreFace;
struct Customer;

// The day's figures of the start page, taken afresh at every drawing.
struct DashboardDay {
    LocalDateTime today;   // local midnight
    LocalDateTime dayEnd;  // today plus 86,400 seconds
    // Today's appointments the signed-in user may see, in every branch he may access, earliest first.
    std::vector<std::shared_ptr<Appointment>> appointments;
    int completed = 0;
    int waiting = 0;  // pending or confirmed
    int noShow = 0;
};

DashboardDay dashboardDay(const StoreFace &store, const LocalDateTime &now);

struct ReminderCounts {
    int overdue = 0;
    int near = 0;  // not overdue, due at most 7 whole days after today
};

ReminderCounts reminderCounts(const std::vector<VeterinaryReminderItem> &items, const LocalDateTime &today);

// "Nitril eldiven: 1 kutu · Sarf sıvısı: 0,80 lt" for the first four items.
QString lowStockPreview(const std::vector<std::shared_ptr<StockItem>> &items);

// Whether the follow-up line may offer its WhatsApp button for this owner.
bool reminderWhatsAppEnabled(const StoreFace &store, const Customer &customer);
