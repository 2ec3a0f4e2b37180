#pragma once

// The question an editor asks when its save meets fields another desk changed while it was open.

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

class QAbstractButton;
class QWidget;

// The conflicting fields as the user reads them: `label` names a field by its key or, for an entry of a map or
// list ("key/entry"), by the whole name or else its list's key; the whole record reads "tüm kayıt".
QStringList toldFields(const QStringList &conflicts, const std::function<QString(const QString &)> &label);
// Asks, naming the record and the fields, whether the user's values replace what another desk saved in them
// meanwhile; false when the user keeps them or the dialog is dismissed.
QCoro::Task<bool> confirmReplacingOtherDesk(QWidget *owner, QString record, QStringList fields);
// For a dialog's save: asks as above and, on yes while `save` is still there, runs `agree` (the fields taken as
// agreed to) and presses `save` again.
QCoro::Task<> replaceOtherDeskAndSaveAgain(QWidget *owner, QString record, QStringList fields,
                                           std::function<void()> agree, QPointer<QAbstractButton> save);
