/*
 * Turns the keys of conflicting fields into readable names, asks whether the user's values should
 * replace them, and on yes presses the save button again. The answer arrives through a coroutine,
 * so the button may be gone by then and is held by a QPointer.
 */
#include "shared/edit_conflicts.h"

#include <QAbstractButton>

#include "core/records/record_edit.h"
#include "kit/alert_dialogs.h"

QStringList toldFields(const QStringList &conflicts, const std::function<QString(const QString &)> &label) {
    QStringList told;
    for (const QString &name : conflicts) {
        QString text;
        if (name == kWholeRecord) {
            text = QStringLiteral("tüm kayıt");
        } else {
            text = label(name);
            // For "phones/2" with no label of its own, the label of "phones" is tried; the raw
            // name is the last resort.
            if (text.isEmpty() && name.contains(QLatin1Char('/'))) text = label(name.section(QLatin1Char('/'), 0, 0));
            if (text.isEmpty()) text = name;
        }
        // Several entries of one list can end in the same label, which is then told once.
        if (!told.contains(text)) told.append(text);
    }
    return told;
}

QCoro::Task<bool> confirmReplacingOtherDesk(QWidget *owner, QString record, QStringList fields) {
    QStringList quoted;
    for (const QString &field : fields) quoted.append(QStringLiteral("“%1”").arg(field));
    const QString text =
        QStringLiteral(
            "%1 siz düzenlerken başka bir cihazda da değiştirildi: %2.\n\nKaydederseniz bu alanlarda diğer "
            "cihazın kaydettiği değerin yerine sizinki geçer.")
            .arg(record, quoted.join(QStringLiteral(", ")));
    co_return co_await kit::confirm(owner, QStringLiteral("editConflictDialog"),
                                    QStringLiteral("Kayıt başka bir cihazda değiştirildi"), text,
                                    QStringLiteral("Benimkini kaydet"));
}

QCoro::Task<> replaceOtherDeskAndSaveAgain(QWidget *owner, QString record, QStringList fields,
                                           std::function<void()> agree, QPointer<QAbstractButton> save) {
    const bool replace = co_await confirmReplacingOtherDesk(owner, std::move(record), std::move(fields));
    if (!replace || !save) co_return;
    // agree() must run before the click, since the click starts the save that relies on the
    // agreement.
    agree();
    save->click();
}
