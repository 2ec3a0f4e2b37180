#include "core/rules/agenda_view.h"

#include "core/rules/text_folding.h"

namespace {

bool inDays(const VeterinaryAgendaItem &item, const LocalDateTime &first, const LocalDateTime &last) {
    const LocalDateTime day = item.date.dateOnly();
    return !(day < first) && !(last < day);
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
    switch (filter) {
        case AgendaTimeFilter::today:
            return item.isTodayAt(today);
        case AgendaTimeFilter::range:
            return range && inDays(item, range->start, range->end);
        case AgendaTimeFilter::overdue:
            return item.isOverdueAt(today);
        case AgendaTimeFilter::week:
            return inDays(item, today, today.addDays(7));
        case AgendaTimeFilter::all:
            return true;
    }
    return false;
}

QString agendaSearchLine(const VeterinaryAgendaItem &item) {
    return simpleLower(item.customerName + QLatin1Char(' ') + item.patientName + QLatin1Char(' ') + item.title +
                       QLatin1Char(' ') + item.detail);
}

AgendaView agendaView(const std::vector<const VeterinaryAgendaItem *> &items, AgendaKindFilter kind,
                      AgendaTimeFilter time, const std::optional<AgendaDayRange> &range, const QString &search,
                      const LocalDateTime &today, const std::vector<QString> *searchLines) {
    AgendaView view;
    view.shown.reserve(items.size());
    const QString query = simpleLower(search.trimmed());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const VeterinaryAgendaItem &item = *items[i];
        if (!agendaKindKeeps(kind, item.kind)) continue;
        ++view.counts.all;
        if (item.isTodayAt(today)) ++view.counts.today;
        if (item.isOverdueAt(today)) ++view.counts.overdue;
        if (agendaTimeAdmits(AgendaTimeFilter::week, item, today, range)) ++view.counts.week;
        if (!agendaTimeAdmits(time, item, today, range)) continue;
        if (!query.isEmpty() && !(searchLines ? (*searchLines)[i] : agendaSearchLine(item)).contains(query)) continue;
        view.shown.push_back(&item);
    }
    return view;
}

AgendaView agendaView(const std::vector<VeterinaryAgendaItem> &items, AgendaKindFilter kind, AgendaTimeFilter time,
                      const std::optional<AgendaDayRange> &range, const QString &search, const LocalDateTime &today,
                      const std::vector<QString> *searchLines) {
    std::vector<const VeterinaryAgendaItem *> pointers;
    pointers.reserve(items.size());
    for (const VeterinaryAgendaItem &item : items) pointers.push_back(&item);
    return agendaView(pointers, kind, time, range, search, today, searchLines);
}
