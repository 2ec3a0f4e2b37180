/*
 * Shows an appointment's status as a coloured chip and carries out a change of it. A click on the
 * chip opens a menu of statuses, and the picked one goes through the request function, which
 * checks the right to change a completed appointment, asks for confirmation when completion is
 * entered or left, and only then calls the store. The confirmation shows who and what the
 * appointment concerns, with the state of its ticket. These steps are coroutines that wait for
 * dialogs, so the widget that started them is checked again before it is used afterwards.
 */
#include "shared/appointment_status_flow.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/records/appointment.h"
#include "core/records/finance.h"
#include "core/rules/formatters.h"
#include "core/store/app_store_appointments.h"
#include "core/store/app_store_lookups.h"
#include "core/store/store_face.h"
#include "kit/keyboard_safe_dialog.h"
#include "kit/page_kit.h"
#include "kit/theme.h"

namespace theme {

QColor appointmentStatusColour(AppointmentStatus status) {
    // There is no default case, which lets the compiler warn when a new status is added without a
    // colour. The return after the switch covers a value outside the enumeration.
    switch (status) {
        case AppointmentStatus::pending:
            return statusPending;
        case AppointmentStatus::confirmed:
            return statusConfirmed;
        case AppointmentStatus::arrived:
            return statusArrived;
        case AppointmentStatus::completed:
            return statusCompleted;
        case AppointmentStatus::cancelled:
            return statusCancelled;
        case AppointmentStatus::noShow:
            return statusNoShow;
    }
    return statusNoShow;
}

}  // namespace theme

namespace {

// The order of the entries in the status menu; a status missing here could not be picked from it.
constexpr AppointmentStatus kStatusOrder[] = {AppointmentStatus::pending,   AppointmentStatus::confirmed,
                                              AppointmentStatus::arrived,   AppointmentStatus::completed,
                                              AppointmentStatus::cancelled, AppointmentStatus::noShow};

// Stands in for an empty name and, through the callers below, for a record that was not found.
QString nameOr(const QString &name) { return name.isEmpty() ? QStringLiteral("-") : name; }

// Builds the two-column summary inside the confirmation. A customer, service or staff member that
// cannot be looked up shows as a dash, while the ticket row is left out altogether when the
// appointment has no ticket.
QWidget *infoRows(AppStore &store, const Appointment &appointment) {
    auto *box = new QFrame;
    box->setObjectName(QStringLiteral("statusConfirmRows"));
    theme::styleFrame(box, theme::chipBackground, theme::outlineVariant, 2);
    auto *grid = new QGridLayout(box);
    grid->setContentsMargins(12, 10, 12, 10);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(6);
    grid->setColumnMinimumWidth(0, 86);
    const auto customer = customerByIdOrNull(faceOf(store), appointment.customerId);
    const auto service = serviceByIdOrNull(faceOf(store), appointment.serviceId);
    const auto member = staffByIdOrNull(faceOf(store), appointment.staffId);
    std::vector<std::pair<QString, QString>> rows = {
        {QStringLiteral("Müşteri"), nameOr(customer ? customer->name : QString())},
        {QStringLiteral("Hizmet"), nameOr(service ? service->name : QString())},
        {QStringLiteral("Personel"), nameOr(member ? member->name : QString())},
        {QStringLiteral("Randevu"),
         formatDate(appointment.startAt) + QLatin1Char(' ') + formatTime(appointment.startAt)},
    };
    if (const auto ticket = ticketForAppointment(faceOf(store), appointment.id)) {
        const double total = ticket->total();
        // A paid ticket shows its total alone; an open one also shows what remains. With a total
        // of 100 and a balance of 40 the row gives both amounts, and a balance of -5 is shown as
        // zero.
        rows.emplace_back(QStringLiteral("Adisyon"), ticket->status == TicketStatus::paid
                                                         ? QStringLiteral("Ödendi • ") + money(total)
                                                         : QStringLiteral("Açık • Toplam ") + money(total) +
                                                               QStringLiteral(" • Kalan ") +
                                                               money(std::max(0.0, ticket->balance())));
    }
    int row = 0;
    for (const auto &[label, value] : rows) {
        auto *name = kit::textLabel(label, 12, QFont::DemiBold, theme::mutedText);
        auto *text = kit::paragraph(value, 13, theme::onSurface, QFont::DemiBold);
        grid->addWidget(name, row, 0, Qt::AlignTop);
        grid->addWidget(text, row, 1, Qt::AlignTop);
        ++row;
    }
    grid->setColumnStretch(1, 1);
    return box;
}

// Asks before completing or leaving completed; true when confirmed.
QCoro::Task<bool> confirmCompletedChange(QWidget *context, AppStore &store, std::shared_ptr<Appointment> appointment,
                                         AppointmentStatus status) {
    // The caller comes here only when completion is entered or left, so false means that a
    // completed appointment is being changed to something else. The texts below rely on that.
    const bool completing = status == AppointmentStatus::completed;
    auto *content = new QWidget;
    // Follows the window between 260 and 510 pixels: a window 400 wide gives 320, and one 1000
    // wide gives 510.
    content->setMinimumWidth(std::min(510, std::max(260, context->window()->width() - 80)));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(infoRows(store, *appointment));
    column->addWidget(kit::paragraph(
        completing ? QStringLiteral("Tamamlandıktan sonra normal personel bu durumu değiştiremez. Yalnızca işletme "
                                    "sahibi, yönetici veya özel yetki verilmiş personel yeniden değiştirebilir.")
                   : QStringLiteral("Yeni durum: ") + appointmentStatusLabel(status) +
                         QStringLiteral(". Bu işlem yalnızca yetkili kullanıcılar tarafından yapılabilir."),
        13, theme::onSurface, QFont::Bold));
    const auto ticket = ticketForAppointment(faceOf(store), appointment->id);
    // Only a warning: the confirm button stays usable with an open ticket. An appointment without
    // a ticket gets no warning.
    if (completing && ticket && ticket->status != TicketStatus::paid) {
        auto *warning = kit::paragraph(QStringLiteral("Bu randevunun adisyonu henüz kapanmamış görünüyor. Randevuyu "
                                                      "tamamlamak adisyonu otomatik olarak kapatmaz."),
                                       12.5, theme::warningTone.text, QFont::DemiBold);
        warning->setObjectName(QStringLiteral("openTicketWarning"));
        warning->setStyleSheet(QStringLiteral("QLabel#openTicketWarning { background: %1; border: 1px solid %2; "
                                              "border-radius: 2px; padding: 8px 10px; }")
                                   .arg(theme::rgba(theme::warningTone.fill), theme::rgba(theme::warningTone.border)));
        column->addWidget(warning);
    }
    auto *cancel = new QPushButton(QStringLiteral("Vazgeç"));
    cancel->setObjectName(QStringLiteral("statusConfirmCancel"));
    setButtonKind(cancel, ButtonKind::text);
    auto *confirm = new QPushButton(completing ? QStringLiteral("Evet, tamamla") : QStringLiteral("Durumu değiştir"));
    confirm->setObjectName(QStringLiteral("statusConfirmAccept"));
    setButtonKind(confirm, ButtonKind::filled);
    KeyboardStableAlertOptions options;
    options.title = completing ? QStringLiteral("Randevu tamamlandı olarak işaretlensin mi?")
                               : QStringLiteral("Tamamlanmış randevunun durumu değiştirilsin mi?");
    options.content = content;
    options.actions = {cancel, confirm};
    auto *dialog = new StandardAlertDialog(std::move(options), context->window());
    dialog->setObjectName(QStringLiteral("statusConfirmDialog"));
    // The dialog deletes itself on closing, so after the wait only the returned result is read.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
    const int result = co_await showDialogAndWait(dialog);
    // Closing the dialog in some way other than the confirm button counts as a no.
    co_return result == QDialog::Accepted;
}

}  // namespace

// Runs the checks in order: nothing to do, no right, not confirmed, refused by the store. Moving
// from pending to confirmed goes straight to the store, while moving from completed to pending
// needs the right and then the confirmation. The shared pointer keeps the appointment alive across
// the waits; `store` is a reference and must outlive them.
QCoro::Task<> requestAppointmentStatusChange(QWidget *context, std::shared_ptr<Appointment> appointment,
                                             AppStore &store, AppointmentStatus status) {
    // Follows the widget across the waits below, where the plain `context` pointer could be left
    // dangling.
    const QPointer<QWidget> view(context);
    // Picking the current status again ends here, before any question or write.
    if (!appointment || status == appointment->status) co_return;
    const bool completing = status == AppointmentStatus::completed;
    const bool leavingCompleted = appointment->status == AppointmentStatus::completed;
    // Tested before the dialog, so a user without the right is told at once instead of after
    // confirming.
    if (leavingCompleted && !faceOf(store).canChangeCompletedAppointments()) {
        showSnackBar(context, QStringLiteral("Tamamlanmış randevunun durumunu değiştirme yetkiniz yok."));
        co_return;
    }
    if (completing || leavingCompleted) {
        const bool confirmed = co_await confirmCompletedChange(context, store, appointment, status);
        // Lets the closed dialog finish before the store changes or a snack bar appears, whatever
        // the answer was.
        co_await waitForDialogRouteToSettle();
        // If the widget went away during the question, the change is dropped even when it was
        // confirmed.
        if (!confirmed || !view) co_return;
    }
    const std::optional<QString> refusal = co_await updateAppointmentStatusSafely(store, appointment, status);
    // By now the store has answered, so a vanished widget costs only the message.
    if (refusal && view) showSnackBar(view, *refusal);
}

// The chip reflects the status and the user's rights at the time it is built, so it has to be
// built anew to show a change. A locked chip is never interactive, even when `enabled` is true.
QWidget *appointmentStatusBadge(QWidget *context, AppStore &store, std::shared_ptr<Appointment> appointment,
                                bool enabled) {
    const bool locked =
        appointment->status == AppointmentStatus::completed && !faceOf(store).canChangeCompletedAppointments();
    const bool interactive = enabled && !locked;
    auto *chip = new kit::StatusChip(appointmentStatusLabel(appointment->status),
                                     theme::appointmentStatusColour(appointment->status), interactive, locked);
    chip->setObjectName(QStringLiteral("statusButton"));
    chip->setToolTip(locked ? QStringLiteral("Tamamlanmış randevu kilitli")
                            : QStringLiteral("Randevu durumunu değiştir"));
    // Without a click handler the chip is a plain display of the status.
    if (!interactive) return chip;
    // The handlers copy this pointer; capturing the reference by value would copy the store
    // itself.
    AppStore *storePtr = &store;
    QObject::connect(chip, &QPushButton::clicked, chip, [chip, context, storePtr, appointment] {
        auto *menu = new QMenu(chip);
        menu->setObjectName(QStringLiteral("statusMenu"));
        menu->setAttribute(Qt::WA_DeleteOnClose);
        for (AppointmentStatus status : kStatusOrder) {
            QAction *action = menu->addAction(appointmentStatusLabel(status));
            // Tied to `context`, so the handler is disconnected if that widget is destroyed while
            // the menu is open.
            QObject::connect(action, &QAction::triggered, context, [context, storePtr, appointment, status] {
                // The rights are checked again inside, at the moment of the choice, so the check
                // made when the chip was built is not the last word. The task runs on after its
                // handle is dropped.
                requestAppointmentStatusChange(context, appointment, *storePtr, status);
            });
        }
        kit::popupWithinWindow(menu, chip);
    });
    return chip;
}
