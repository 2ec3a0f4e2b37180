/*
 * Narrows agenda items or entries by kind, time and search text, and counts them for the filters
 * in the same pass. One template walks the list and hands the index of each match to a callback,
 * so the item views return pointers into the caller's list and the entry view returns indices.
 * Counting sits between the kind test and the other two. List order is kept, and no item is
 * copied.
 */
#include "core/rules/agenda_view.h"

#include "core/rules/text_folding.h"

namespace {

// The clock time is dropped from `date` only, so the bounds must already be midnights: an item of
// 7 March 15:00 becomes 7 March 00:00 and passes with that day as `last`. Bounds in reverse order
// admit nothing.
bool inDays(const LocalDateTime &date, const LocalDateTime &first, const LocalDateTime &last) {
    const LocalDateTime day = date.dateOnly();
    return !(day < first) && !(last < day);
}

// Items or entries alike: they answer the same tests of their kind, day and status.
template <class Item>
bool timeAdmits(AgendaTimeFilter filter, const Item &item, const LocalDateTime &today,
                const std::optional<AgendaDayRange> &range) {
    switch (filter) {
        case AgendaTimeFilter::today:
            return item.isTodayAt(today);
        case AgendaTimeFilter::range:
            // A missing range admits no item rather than all of them.
            return range && inDays(item.date, range->start, range->end);
        case AgendaTimeFilter::overdue:
            return item.isOverdueAt(today);
        case AgendaTimeFilter::week:
            // Both ends count, so from 1 March this spans eight dates, up to 8 March.
            return inDays(item.date, today, today.addDays(7));
        case AgendaTimeFilter::all:
            return true;
    }
    return false;
}

// Counts the kind's items and hands `keep` the place of each one the time filter and the search admit; `lineOf`
// gives an item's search line.
template <class Item, class LineOf, class Keep>
AgendaCounts filtered(const std::vector<const Item *> &items, AgendaKindFilter kind, AgendaTimeFilter time,
                      const std::optional<AgendaDayRange> &range, const QString &search, const LocalDateTime &today,
                      const LineOf &lineOf, const Keep &keep) {
    AgendaCounts counts;
    // Folded like agendaSearchLine, or capitals would stop a match. A search of only spaces
    // becomes empty and filters nothing.
    const QString query = simpleLower(search.trimmed());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Item &item = *items[i];
        if (!agendaKindKeeps(kind, item.kind)) continue;
        ++counts.all;
        if (item.isTodayAt(today)) ++counts.today;
        if (item.isOverdueAt(today)) ++counts.overdue;
        if (timeAdmits(AgendaTimeFilter::week, item, today, range)) ++counts.week;
        if (!timeAdmits(time, item, today, range)) continue;
        // Tested last, so a line is asked for only when there is a query and the time filter has
        // passed; agendaEntryView relies on this when it is given no lines.
        if (!query.isEmpty() && !lineOf(i).contains(query)) continue;
        keep(i);
    }
    return counts;
}

}  // namespace

bool agendaKindKeeps(AgendaKindFilter filter, VeterinaryAgendaKind kind) {
    switch (filter) {
        case AgendaKindFilter::all:
            return true;
        case AgendaKindFilter::appointment:
            return kind == VeterinaryAgendaKind::appointment;
        case AgendaKindFilter::preventive:
            return kind == VeterinaryAgendaKind::preventive;
        case AgendaKindFilter::control:
            return kind == VeterinaryAgendaKind::control;
        case AgendaKindFilter::surgery:
            return kind == VeterinaryAgendaKind::surgeryControl;
    }
    return false;
}

bool agendaTimeAdmits(AgendaTimeFilter filter, const VeterinaryAgendaItem &item, const LocalDateTime &today,
                      const std::optional<AgendaDayRange> &range) {
    return timeAdmits(filter, item, today, range);
}

// The spaces keep neighbouring fields apart, yet a query may run across them: "ali pamuk" finds
// owner Ali with patient Pamuk.
QString agendaSearchLine(const VeterinaryAgendaItem &item) {
    return simpleLower(item.customerName + QLatin1Char(' ') + item.patientName + QLatin1Char(' ') + item.title +
                       QLatin1Char(' ') + item.detail);
}

AgendaView agendaView(const std::vector<const VeterinaryAgendaItem *> &items, AgendaKindFilter kind,
                      AgendaTimeFilter time, const std::optional<AgendaDayRange> &range, const QString &search,
                      const LocalDateTime &today, const std::vector<QString> *searchLines) {
    AgendaView view;
    view.shown.reserve(items.size());
    // The same index reads both lists, so `searchLines` must match `items` in length and order;
    // there is no bounds check.
    view.counts = filtered(
        items, kind, time, range, search, today,
        [&](std::size_t i) { return searchLines ? (*searchLines)[i] : agendaSearchLine(*items[i]); },
        [&](std::size_t i) { view.shown.push_back(items[i]); });
    return view;
}

AgendaEntryView agendaEntryView(const std::vector<const VeterinaryAgendaEntry *> &entries, AgendaKindFilter kind,
                                AgendaTimeFilter time, const std::optional<AgendaDayRange> &range,
                                const QString &search, const LocalDateTime &today,
                                const std::vector<QString> *searchLines) {
    AgendaEntryView view;
    view.shown.reserve(entries.size());
    view.counts = filtered(
        entries, kind, time, range, search, today, [&](std::size_t i) -> const QString & { return (*searchLines)[i]; },
        [&](std::size_t i) { view.shown.push_back(i); });
    return view;
}

AgendaView agendaView(const std::vector<VeterinaryAgendaItem> &items, AgendaKindFilter kind, AgendaTimeFilter time,
                      const std::optional<AgendaDayRange> &range, const QString &search, const LocalDateTime &today,
                      const std::vector<QString> *searchLines) {
    // Only this list of pointers is temporary. The view's pointers lead to the caller's elements,
    // so they hold until that vector is destroyed or reallocates.
    std::vector<const VeterinaryAgendaItem *> pointers;
    pointers.reserve(items.size());
    for (const VeterinaryAgendaItem &item : items) pointers.push_back(&item);
    return agendaView(pointers, kind, time, range, search, today, searchLines);
}
