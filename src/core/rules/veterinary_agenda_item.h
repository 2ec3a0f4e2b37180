#pragma once

#include <QString>

#include "core/records/local_date_time.h"
#include "core/records/veterinary_clinical.h"

// How far an agenda visit has come; never stored (derived from the records behind it).
enum class VeterinaryAgendaWorkStatus { waiting, arrived, completed, nextDateGiven, noShow };

// "Bekliyor", "Geldi", "Tamamlandı", "Sonraki tarih verildi", "Gelmedi".
QString veterinaryAgendaStatusLabel(VeterinaryAgendaWorkStatus status);
// Completed, given a next date or not come.
bool veterinaryAgendaStatusResolved(VeterinaryAgendaWorkStatus status);

// One row of the clinic's agenda: an appointment, a control, a vaccine or parasite repeat or a control
// after surgery. Made by the agenda builder from the records, never stored.
struct VeterinaryAgendaItem {
    VeterinaryAgendaKind kind = VeterinaryAgendaKind::appointment;
    QString sourceId;  // the appointment, vaccination, examination (control) or surgery
    QString branchId;
    QString customerId;
    QString petProfileId;  // empty for appointments
    LocalDateTime date;
    QString customerName;
    QString patientName;
    QString title;
    QString detail;
    VeterinaryAgendaWorkStatus workStatus = VeterinaryAgendaWorkStatus::waiting;

    bool isResolved() const;
    QString statusLabel() const { return veterinaryAgendaStatusLabel(workStatus); }
    // `day` is a local midnight (today's, for callers).
    bool isOverdueAt(const LocalDateTime &day) const;
    bool isTodayAt(const LocalDateTime &day) const;
};

struct Customer;

// An agenda item before its texts: what the kept agenda sorts, counts and filters by. It points at the records
// behind it (the kept agenda keeps them alive), so its item can be made when it is shown.
struct VeterinaryAgendaEntry {
    VeterinaryAgendaKind kind = VeterinaryAgendaKind::appointment;
    VeterinaryAgendaWorkStatus workStatus = VeterinaryAgendaWorkStatus::waiting;
    bool openFollowUp = false;  // an open control or repeat: its pet is named as written
    LocalDateTime date;
    const Customer *customer = nullptr;
    // The Appointment, VeterinaryExamination (control), VeterinaryVaccination (repeat) or VeterinarySurgeryRecord.
    const void *source = nullptr;

    bool isResolved() const { return veterinaryAgendaStatusResolved(workStatus); }
    bool isOverdueAt(const LocalDateTime &day) const { return !isResolved() && date.dateOnly() < day; }
    bool isTodayAt(const LocalDateTime &day) const { return date.dateOnly() == day; }
};
