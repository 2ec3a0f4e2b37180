#pragma once

// The dashboard's own operations.

#include <memory>

#include "core/records/appointment.h"
#include "core/records/stock.h"
#include "core/store/store_face.h"

// The trimmed notes; refused (nothing changes) without appointmentsManage, for an appointment the user may not
// see, or after the session ended.
std::optional<QString> updateAppointmentNotes(AppStore &store, Appointment &appointment, const QString &notes);
// Active items at or below their minimum level: those at or below zero first, then by quantity.
RecordList<StockItem> lowStockItems(const StoreFace &store);
