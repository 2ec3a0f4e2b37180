#pragma once

// The question an editor asks when its save meets fields another desk changed while it was open.

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "core/records/record_edit.h"

class QAbstractButton;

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

// For a dialog's save refused with kEditConflictText: asks about the fields `opened` names, as above.
template <class R>
void askAboutOtherDeskAndSaveAgain(QWidget *dialog, std::shared_ptr<OpenedRecord<R>> opened, QString record,
                                   const std::function<QString(const QString &)> &label,
                                   QPointer<QAbstractButton> save) {
    const QStringList fields = toldFields(opened->conflicts, label);
    auto task = replaceOtherDeskAndSaveAgain(
        dialog, std::move(record), fields, [opened] { opened->agreed += opened->conflicts; }, std::move(save));
}

// For a page's save with the record its editor opened (`opened`; none for a new record): runs `save` and, while it
// answers kEditConflictText, asks as above and runs it again with those fields agreed to. Answers the refusal, or
// kEditConflictText when the user kept the other desk's values or `owner` went while asking.
template <class R>
QCoro::Task<std::optional<QString>> saveAskingAboutOtherDesk(QWidget *owner, std::optional<OpenedRecord<R>> &opened,
                                                             QString record,
                                                             std::function<QString(const QString &)> label,
                                                             std::function<std::optional<QString>()> save) {
    const QPointer<QWidget> alive(owner);
    for (;;) {
        std::optional<QString> refusal = save();
        if (!opened || refusal != kEditConflictText) co_return refusal;
        const bool replace = co_await confirmReplacingOtherDesk(owner, record, toldFields(opened->conflicts, label));
        if (!alive || !replace) co_return kEditConflictText;
        opened->agreed += opened->conflicts;
    }
}
