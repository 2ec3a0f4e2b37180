#pragma once

// The orders the reader gives its ordered lists. Sorted stably: records with equal keys keep their stored order.

#include <algorithm>

#include "core/persistence/store_state.h"
#include "core/records/appointment.h"
#include "core/records/finance.h"
#include "core/records/stock.h"

inline bool listedBefore(const Appointment &a, const Appointment &b) { return a.startAt < b.startAt; }
// Newest first.
inline bool listedBefore(const SalesTicket &a, const SalesTicket &b) { return b.createdAt < a.createdAt; }
inline bool listedBefore(const StaffLedgerEntry &a, const StaffLedgerEntry &b) { return b.createdAt < a.createdAt; }
inline bool listedBefore(const SupplierLedgerEntry &a, const SupplierLedgerEntry &b) { return b.date < a.date; }

template <class T>
concept OrderedRecord = requires(const T &a) {
    listedBefore(a, a);
};

template <OrderedRecord T>
void sortListed(RecordList<T> &list) {
    std::stable_sort(list.begin(), list.end(), [](const auto &a, const auto &b) { return listedBefore(*a, *b); });
}
