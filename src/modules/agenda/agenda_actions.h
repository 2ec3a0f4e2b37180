#pragma once

#include <qcoro/qcorotask.h>

#include "core/rules/veterinary_agenda_item.h"
#include "core/rules/veterinary_reminder_item.h"

class AppStore;
class StoreFace;
class QWidget;
class AreaRegistry;

// Opens the record behind an agenda item: an appointment in its detail dialog, a control, repeat or control
// after surgery through the opener registered for its collection. A record, customer or pet that cannot be found
// shows "İlgili kayıt bulunamadı veya erişilemiyor." over the context.
QCoro::Task<> openVeterinaryAgendaItemSource(QWidget *context, VeterinaryAgendaItem item, AppStore &store,
                                             const AreaRegistry &areas);

// Opens the WhatsApp chat with the owner carrying the follow-up's reminder and, once the user says it went
// out, logs it. True when a reminder was logged.
QCoro::Task<bool> openVeterinaryReminderWhatsApp(QWidget *context, VeterinaryReminderItem item, AppStore &store);
