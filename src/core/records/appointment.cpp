#include "core/records/appointment.h"

#include "core/persistence/record_json.h"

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
    return QString();
}

namespace appointmentfields {

void TextOr::read(QString &member, const JsonValue &value, recordjson::ReadContext &ctx) const {
    member = value.isString() ? ctx.text(value) : *fallback;
}

}  // namespace appointmentfields
