/*
 * Builds and shows the small window in which staff edit the note on an appointment. The text field
 * starts from the note already held by the appointment, and the save button hands its plain text
 * to the store. A refusal from the store comes back as a message shown under the field, while
 * success closes the window. The function returns as soon as the window is shown, so the click
 * handlers do the rest later.
 */
#include "shared/appointment_note_dialog.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/records/appointment.h"
#include "core/store/app_store_dashboard.h"
#include "core/store/store_face.h"
#include "kit/dialog_barrier.h"
#include "kit/keyboard_safe_dialog.h"
#include "kit/page_kit.h"
#include "kit/theme.h"

// `owner` must not be null, because its window supplies both the parent and the width. `store` is
// held by reference in the save handler and so has to outlive the dialog, whereas the shared
// pointer keeps the appointment alive by itself.
void showAppointmentNoteDialog(QWidget *owner, AppStore &store, std::shared_ptr<Appointment> appointment,
                               const QString &fieldLabel, const QString &hint) {
    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(kit::textLabel(fieldLabel, 12, QFont::Normal, theme::mutedText));
    auto *field = new QPlainTextEdit(appointment->notes);
    field->setObjectName(QStringLiteral("appointmentNoteField"));
    // Tab moves on to the buttons instead of typing a tab character into the note.
    field->setTabChangesFocus(true);
    field->setPlaceholderText(hint);
    const int lineHeight = field->fontMetrics().lineSpacing();
    // Room for four lines of text: with a line spacing of 16 and a document margin of 4 this is 64
    // + 8 + 6 = 78 pixels.
    field->setFixedHeight(4 * lineHeight + 2 * static_cast<int>(field->document()->documentMargin()) + 6);
    // Follows the window between 200 and 500 pixels: a window 375 wide gives 295, one 250 wide
    // gives 200, and one 1200 wide gives 500.
    field->setMinimumWidth(std::min(500, std::max(200, owner->window()->width() - 80)));
    field->setMaximumWidth(500);
    layout->addWidget(field);
    // Shown when the note cannot be kept; the dialog stays open with the text.
    auto *refusal = kit::textLabel(QString(), 12, QFont::DemiBold, theme::error, "appointmentNoteError");
    refusal->setWordWrap(true);
    refusal->hide();
    layout->addWidget(refusal);

    auto *cancel = new QPushButton(QStringLiteral("Vazgeç"));
    cancel->setObjectName(QStringLiteral("noteCancel"));
    setButtonKind(cancel, ButtonKind::text);
    auto *save = new QPushButton(QStringLiteral("Kaydet"));
    save->setObjectName(QStringLiteral("noteSave"));
    setButtonKind(save, ButtonKind::filled);
    save->setDefault(true);

    KeyboardStableAlertOptions options;
    options.title = QStringLiteral("Randevu notu");
    options.content = body;
    options.actions = {cancel, save};
    options.scrollable = true;
    auto *dialog = new KeyboardStableAlertDialog(std::move(options), owner->window());
    dialog->setObjectName(QStringLiteral("appointmentNoteDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);  // takes the text field with it
    dialog->setWindowModality(Qt::NonModal);     // the outside-tap barrier stands in for modality
    dismissOnOutsideTap(dialog);
    closeWithOwner(dialog, owner);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(save, &QPushButton::clicked, dialog, [&store, dialog, field, refusal, appointment] {
        // A returned value is the reason for refusal and skips accept(), so the typed text
        // survives for another try.
        if (const std::optional<QString> failure = updateAppointmentNotes(store, *appointment, field->toPlainText())) {
            refusal->setText(*failure);
            refusal->show();
            return;
        }
        dialog->accept();
    });
    dialog->show();
    field->setFocus();
}
