#pragma once

#include <QString>
#include <QWidget>
#include <memory>

#include "core/records/appointment.h"

class AppStore;
class StoreFace;

// "Randevu notu": edits the note staff see on the appointment; a refusal keeps the dialog open with
// the text. Closes with its owner.
void showAppointmentNoteDialog(QWidget *owner, AppStore &store, std::shared_ptr<Appointment> appointment,
                               const QString &fieldLabel, const QString &hint = {});
