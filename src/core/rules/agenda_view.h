#pragma once

// What the agenda page shows of the agenda: its kind and time filters, the search and the counts.

#include <optional>
#include <vector>

#include "core/rules/veterinary_agenda_item.h"

enum class AgendaTimeFilter { today, range, overdue, week, all };
enum class AgendaKindFilter { all, appointment, preventive, control, surgery };

// Both ends are calendar dates (local midnights), both included.
struct AgendaDayRange {
    LocalDateTime start;
    LocalDateTime end;
};

struct AgendaCounts {
    int today = 0;
    int overdue = 0;
    int week = 0;  // today and the seven days after it
    int all = 0;
};

struct AgendaView {
    std::vector<const VeterinaryAgendaItem *> shown;  // into the list given
    AgendaCounts counts;                              // of the kind's items, whatever the time filter and the search
};

bool agendaKindKeeps(AgendaKindFilter filter, VeterinaryAgendaKind kind);
// `today` is today's local midnight.
bool agendaTimeAdmits(AgendaTimeFilter filter, const VeterinaryAgendaItem &item, const LocalDateTime &today,
                      const std::optional<AgendaDayRange> &range);
// `searchLines`, when given, holds agendaSearchLine of each item, made once for many searches.
AgendaView agendaView(const std::vector<VeterinaryAgendaItem> &items, AgendaKindFilter kind, AgendaTimeFilter time,
                      const std::optional<AgendaDayRange> &range, const QString &search, const LocalDateTime &today,
                      const std::vector<QString> *searchLines = nullptr);
// The same over items kept elsewhere, in the order given.
AgendaView agendaView(const std::vector<const VeterinaryAgendaItem *> &items, AgendaKindFilter kind,
                      AgendaTimeFilter time, const std::optional<AgendaDayRange> &range, const QString &search,
                      const LocalDateTime &today, const std::vector<QString> *searchLines = nullptr);
// The same over entries whose items are made only when shown: `shown` holds places in `entries`, and
// `searchLines` (agendaSearchLine of each entry's item, in the same order) is needed when the search is not empty.
struct AgendaEntryView {
    std::vector<std::size_t> shown;
    AgendaCounts counts;
};
AgendaEntryView agendaEntryView(const std::vector<const VeterinaryAgendaEntry *> &entries, AgendaKindFilter kind,
                                AgendaTimeFilter time, const std::optional<AgendaDayRange> &range,
                                const QString &search, const LocalDateTime &today,
                                const std::vector<QString> *searchLines);
// Owner, patient, title and detail, lower-cased: what the search looks in.
QString agendaSearchLine(const VeterinaryAgendaItem &item);
