/*
 * Maps each appointment status to its Turkish label, kept apart from the English names that the
 * header gives the same values.
 */
#include "core/records/appointment.h"

QString appointmentStatusLabel(AppointmentStatus status) {
    switch (status) {
        case AppointmentStatus::pending:
            return QStringLiteral("Bekliyor");
        case AppointmentStatus::confirmed:
            return QStringLiteral("Onaylandı");
        case AppointmentStatus::arrived:
            return QStringLiteral("Geldi");
        case AppointmentStatus::completed:
            return QStringLiteral("Tamamlandı");
        case AppointmentStatus::cancelled:
            return QStringLiteral("İptal");
        case AppointmentStatus::noShow:
            return QStringLiteral("Gelmedi");
    }
    // Reached only by a value with no case above.
    return QString();
}
