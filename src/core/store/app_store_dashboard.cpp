/*
 * Changes the notes of one appointment and picks out the stock items that are running low. The
 * first works on the store itself and tells listeners which record changed; the second only reads
 * a StoreFace.
 */
#include "core/store/app_store_dashboard.h"

#include <algorithm>

#include "core/platform/app_error.h"
#include "core/records/appointment.h"
#include "core/records/business.h"
#include "core/records/stock.h"
#include "core/store/app_store.h"
#include "core/store/app_store_branches.h"

std::optional<QString> updateAppointmentNotes(AppStore &store, Appointment &appointment, const QString &notes) {
    // A holder whose record went away with a remote change would edit a copy nobody saves.
    if (!AppStore::isListed(store.appointments, appointment)) return AppStore::kRecordNoLongerListed;
    if (!store.hasPermission(UserPermission::appointmentsManage) ||
        !appointmentVisibleToCurrentUser(store, appointment))
        return QStringLiteral("Bu randevunun notunu değiştirme yetkiniz yok; not kaydedilmedi.");
    appointment.notes = notes.trimmed();
    appointment.updatedAt = LocalDateTime::now();
    store.notifyListeners(StoreChange::record(Collection::appointments, appointment.id));
    return std::nullopt;
}

RecordList<StockItem> lowStockItems(const StoreFace &store) {
    RecordList<StockItem> low;
    for (const auto &item : store.stockItems)
        if (item->isActive && item->quantity <= item->minimumLevel) low.push_back(item);
    // Quantities 3, 0 and -2 come out as -2, 0, 3, with the two empty items at the front. The sort
    // is stable, so items with the same quantity keep the order they have in the store.
    std::stable_sort(low.begin(), low.end(), [](const auto &a, const auto &b) {
        const bool aEmpty = a->quantity <= 0;
        const bool bEmpty = b->quantity <= 0;
        if (aEmpty != bEmpty) return aEmpty;
        return a->quantity < b->quantity;
    });
    return low;
}
