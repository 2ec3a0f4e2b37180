/*
 * Names an agenda visit's work status and answers the questions asked of it: settled, late, or due
 * today. Both day tests cut the visit's own date to its day first.
 */
#include "core/rules/veterinary_agenda_item.h"

QString veterinaryAgendaStatusLabel(VeterinaryAgendaWorkStatus status) {
    switch (status) {
        case VeterinaryAgendaWorkStatus::waiting:
            return QStringLiteral("Bekliyor");
        case VeterinaryAgendaWorkStatus::arrived:
            return QStringLiteral("Geldi");
        case VeterinaryAgendaWorkStatus::completed:
            return QStringLiteral("Tamamlandı");
        case VeterinaryAgendaWorkStatus::nextDateGiven:
            return QStringLiteral("Sonraki tarih verildi");
        case VeterinaryAgendaWorkStatus::noShow:
            return QStringLiteral("Gelmedi");
    }
    // Reached only by a value outside the enumeration, which gives an empty label.
    return {};
}

bool veterinaryAgendaStatusResolved(VeterinaryAgendaWorkStatus status) {
    return status == VeterinaryAgendaWorkStatus::completed || status == VeterinaryAgendaWorkStatus::nextDateGiven ||
           status == VeterinaryAgendaWorkStatus::noShow;
}

bool VeterinaryAgendaItem::isResolved() const { return veterinaryAgendaStatusResolved(workStatus); }

bool VeterinaryAgendaItem::isOverdueAt(const LocalDateTime &day) const {
    // A visit at 09:00 today is not overdue at 18:00, and a settled one never is.
    return !isResolved() && date.dateOnly() < day;
}

bool VeterinaryAgendaItem::isTodayAt(const LocalDateTime &day) const { return date.dateOnly() == day; }
