/*
 * Shows one appointment in a modal dialog: a header, a grid of labelled tiles, the note, the
 * ticket figures and a row of buttons chosen by the user's permissions. The records are looked up
 * once, before the widgets are made, and nothing redraws them later; a successful change of time
 * or staff therefore closes the dialog. The pickers and changes are coroutines that wait for one
 * dialog after another, so they hold QPointers to the widgets and test them after each wait. Moves
 * to the ticket or the customer's card are only noted while the dialog is open and carried out
 * once it has closed.
 */
#include "modules/appointments/appointment_detail_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "core/records/appointment.h"
#include "core/records/business.h"
#include "core/records/finance.h"
#include "core/rules/formatters.h"
#include "core/store/app_store_appointments.h"
#include "core/store/app_store_branches.h"
#include "core/store/app_store_lookups.h"
#include "core/store/app_store_tickets.h"
#include "core/store/store_face.h"
#include "kit/flow_layout.h"
#include "kit/keyboard_safe_dialog.h"
#include "kit/line_icons.h"
#include "kit/page_kit.h"
#include "kit/theme.h"
#include "kit/theme_icons.h"
#include "kit/time_of_day_edit.h"
#include "shared/appointment_status_flow.h"
#include "shared/area_registry.h"
#include "shared/compact_date_picker.h"
#include "shared/customer_avatar.h"

namespace {

// A bordered box whose content starts with an icon beside a heading; answers the box's column.
QVBoxLayout *headedBox(QFrame *box, const QColor &fill, const QColor &border, int margin, const QIcon &icon,
                       int iconSize, QLabel *heading) {
    // The spacing is derived from the two sizes passed in. A tile with margin 10 and a 16 px icon
    // gets 12 px at the sides, 7 px between its rows and 6 px between icon and heading; a section
    // with margin 12 and an 18 px icon gets 14, 8 and 7.
    theme::styleFrame(box, fill, border, 2);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(margin + 2, margin, margin + 2, margin);
    column->setSpacing(margin / 2 + 2);
    auto *head = new QHBoxLayout;
    head->setSpacing(iconSize / 2 - 2);
    head->addWidget(kit::iconLabel(icon, iconSize));
    head->addWidget(heading, 1);
    column->addLayout(head);
    return column;
}

// Builds one tile for DetailMetricGrid. It comes back without a parent, so the grid that takes it
// must adopt it; the trailing stretch keeps heading and value at the top when a taller neighbour
// stretches the row.
QWidget *metric(const QIcon &icon, const QString &label, const QString &value) {
    auto *box = new QFrame;
    box->setObjectName(QStringLiteral("detailMetric"));
    box->setMinimumHeight(78);
    QVBoxLayout *column = headedBox(box, theme::withAlpha(theme::primaryContainer, 0.35), theme::outlineVariant, 10,
                                    icon, 16, kit::textLabel(label, 11.5, QFont::Normal, theme::mutedText));
    auto *text = kit::paragraph(value, 13.5, theme::onSurface, QFont::Bold);
    text->setObjectName(QStringLiteral("detailMetricValue"));
    // Caps the value at two text lines plus 2 px, so that a long service or price source name
    // can't make one tile push its whole grid row taller.
    text->setMaximumHeight(text->fontMetrics().lineSpacing() * 2 + 2);
    column->addWidget(text);
    column->addStretch();
    box->setProperty("label", label);
    return box;
}

// The box already carries the QVBoxLayout from headedBox, and callers append their content through
// box->layout(). One of them casts that layout back to QVBoxLayout, so headedBox must keep
// installing this type.
QFrame *section(const QString &title, const QIcon &icon, const char *objectName) {
    auto *box = new QFrame;
    box->setObjectName(QLatin1String(objectName));
    headedBox(box, theme::surface, theme::outline, 12, icon, 18,
              kit::textLabel(title, 13.5, QFont::Bold, theme::onSurface));
    return box;
}

// The value is escaped because the chip is read as rich text: without it a "<" or "&" in the value
// would be taken as markup. The label goes in as it is, so it must be text that holds no markup
// itself.
QLabel *smallMetric(const QString &label, const QString &value) {
    auto *chip = kit::textLabel(label + QStringLiteral(": <b>") + value.toHtmlEscaped() + QStringLiteral("</b>"), 12.5,
                                QFont::Normal, theme::onSurface, "ticketMetric");
    chip->setTextFormat(Qt::RichText);
    chip->setStyleSheet(QStringLiteral("QLabel#ticketMetric { background: %1; border-radius: 2px; padding: 5px 9px; }")
                            .arg(theme::rgba(theme::chipBackground)));
    return chip;
}

// The button gets no parent here; the dialog or layout that receives it takes it over. The object
// name also serves style rules and look-ups by name.
QPushButton *actionButton(const QString &text, const char *objectName, ButtonKind kind) {
    auto *button = new QPushButton(text);
    button->setObjectName(QLatin1String(objectName));
    setButtonKind(button, kind);
    return button;
}

// The time of day for a new start: the toolkit's time field in a small dialog.
QCoro::Task<std::optional<QTime>> pickTimeOfDay(QWidget *context, QTime initial) {
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(kit::textLabel(QStringLiteral("Randevu saatini seç"), 12, QFont::Normal, theme::mutedText));
    auto *field = new TimeOfDayEdit(initial);
    field->setObjectName(QStringLiteral("appointmentTimeField"));
    column->addWidget(field);
    auto *cancel = actionButton(QStringLiteral("Vazgeç"), "timeCancel", ButtonKind::text);
    auto *accept = actionButton(QStringLiteral("Seç"), "timeAccept", ButtonKind::filled);
    KeyboardStableAlertOptions options;
    options.title = QStringLiteral("Randevu saati");
    options.content = content;
    options.actions = {cancel, accept};
    auto *dialog = new StandardAlertDialog(std::move(options), context->window());
    dialog->setObjectName(QStringLiteral("appointmentTimeDialog"));
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(accept, &QPushButton::clicked, dialog, &QDialog::accept);
    const int result = co_await showDialogAndWait(dialog);
    // The time is read before deleteLater, while the field inside the dialog still exists. It is
    // read for a cancelled dialog too and then dropped by the test below.
    const QTime chosen = field->time();
    dialog->deleteLater();
    if (result != QDialog::Accepted) co_return std::nullopt;
    co_return chosen;
}

// Asks for the day first and the time second; giving up at either step answers nullopt, so a
// caller never receives half a choice. Days run from 1 January 2020 to 1 January five years after
// the current year: opened in 2030, the last day offered is 1 January 2035.
QCoro::Task<std::optional<LocalDateTime>> showAppointmentSchedulePicker(QWidget *context, LocalDateTime start) {
    const QPointer<QWidget> view(context);
    const LocalDateTime today = LocalDateTime::now();
    const QString help = QStringLiteral("Randevu tarihini seç");
    const QString cancel = QStringLiteral("Vazgeç");
    const QString confirm = QStringLiteral("Seç");
    const LocalDateTime first(2020, 1, 1);
    const LocalDateTime last(today.year() + 5, 1, 1);
    const std::optional<LocalDateTime> day =
        co_await showCompactDatePicker(context, first, start.dateOnly(), last, help, cancel, confirm);
    // The context may have been destroyed while the date picker was open, and the time dialog
    // needs its window, so the pointer is tested before the second step.
    if (!day || !view) co_return std::nullopt;
    const std::optional<QTime> time = co_await pickTimeOfDay(context, QTime(start.hour(), start.minute()));
    if (!time) co_return std::nullopt;
    // Joins the chosen day with the hour and minute of the chosen time; the old start only served
    // as the preset of both pickers.
    co_return LocalDateTime(day->year(), day->month(), day->day(), time->hour(), time->minute());
}

// Lists the candidates as clickable rows; a click on a row is itself the choice, so the only
// button is the one that gives up. It answers null when nobody is eligible, after a message, and
// also when the dialog is left without a click.
QCoro::Task<std::shared_ptr<StaffMember>> showAppointmentStaffPicker(QWidget *context,
                                                                     std::shared_ptr<Appointment> appointment,
                                                                     AppStore &store) {
    const auto candidates = appointmentStaffCandidates(faceOf(store), *appointment);
    if (candidates.empty()) {
        showSnackBar(context, QStringLiteral("Bu hizmet için seçilebilecek aktif personel bulunmuyor."));
        co_return std::shared_ptr<StaffMember>();
    }
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("staffPickerList"));
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    auto *cancel = actionButton(QStringLiteral("Vazgeç"), "staffPickerCancel", ButtonKind::text);
    KeyboardStableAlertOptions options;
    options.title = QStringLiteral("Personeli değiştir");
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(list);
    // Keeps the list between 260 and 520 px, with 80 px of the window left free in between: a
    // window of 400 px gives 320, one of 300 px gives 260, and one of 900 px gives 520.
    scroll->setFixedWidth(std::min(520, std::max(260, context->window()->width() - 80)));
    options.content = scroll;
    options.actions = {cancel};
    auto *dialog = new StandardAlertDialog(std::move(options), context->window());
    dialog->setObjectName(QStringLiteral("staffPickerDialog"));
    std::shared_ptr<StaffMember> chosen;
    int height = 0;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const auto &member = candidates[i];
        // The present staff member stays in the list, marked with a check and "Mevcut", if they
        // still pass the candidate test. The row is clickable like the others.
        const bool current = member->id == appointment->staffId;
        auto *row = new QPushButton;
        row->setObjectName(QStringLiteral("staffPickerRow"));
        row->setProperty("staffId", member->id);
        row->setFlat(true);
        row->setCursor(Qt::PointingHandCursor);
        row->setStyleSheet(QStringLiteral("QPushButton#staffPickerRow { border: none; border-bottom: 1px solid %1; "
                                          "text-align: left; padding: 0; } QPushButton#staffPickerRow:hover { "
                                          "background: %2; }")
                               .arg(theme::rgba(theme::divider), theme::rgba(theme::chipBackground)));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(12, 9, 12, 9);
        line->setSpacing(10);
        line->addWidget(kit::iconLabel(
            current ? appIcon(AppIcon::check, theme::success) : appIcon(AppIcon::badge, theme::mutedText), 20));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        texts->addWidget(kit::textLabel(member->name, 13.5, QFont::Bold, theme::onSurface));
        if (!member->title.isEmpty())
            texts->addWidget(kit::textLabel(member->title, 12, QFont::Normal, theme::mutedText));
        line->addLayout(texts, 1);
        if (current) line->addWidget(kit::textLabel(QStringLiteral("Mevcut"), 12, QFont::DemiBold, theme::success));
        // A row is at least 52 px high. The same figure is added to the running height, from which
        // the scroll area is sized after the loop.
        row->setMinimumHeight(row->sizeHint().height() < 52 ? 52 : row->sizeHint().height());
        height += row->minimumHeight();
        rows->addWidget(row);
        // The handler writes into a local of this coroutine by reference. That holds because the
        // coroutine stays suspended at showDialogAndWait, with its locals alive, for as long as
        // the rows can be clicked. The choice must be stored before accept() lets the coroutine go
        // on.
        QObject::connect(row, &QPushButton::clicked, dialog, [dialog, member, &chosen] {
            chosen = member;
            dialog->accept();
        });
    }
    rows->addStretch();
    // Up to five rows are shown without scrolling: three rows of 52 px give 158 px, the 2 px being
    // spare room. From six rows on the area stays at 420 px and scrolls.
    scroll->setFixedHeight(candidates.size() >= 6 ? 420 : height + 2);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // The dialog's result isn't needed, since chosen stays null unless a row was clicked.
    co_await showDialogAndWait(dialog);
    dialog->deleteLater();
    co_return chosen;
}

// After a change from the dialog: a refusal shows over it and it stays open; a success closes it and
// tells the page.
QCoro::Task<> closeAfterChange(QPointer<QDialog> dialog, QPointer<QWidget> opener, std::optional<QString> refusal,
                               QString done) {
    // The change may have been awaited for some time; if the detail dialog has gone meanwhile,
    // neither the refusal nor the success is reported.
    if (!dialog) co_return;
    if (refusal) {
        showSnackBar(dialog, *refusal);
        co_return;
    }
    // Accepting wakes showAppointmentDetailDialog, whose next step is still none, so this close
    // leads nowhere else. The message then waits until the dialog has settled and appears on the
    // opener, because one shown over the dialog would vanish with it.
    dialog->accept();
    co_await waitForDialogRouteToSettle();
    if (opener) showSnackBar(opener, done);
}

// Picks a start, stores it and hands the outcome to closeAfterChange. The appointment is held by
// shared_ptr in the coroutine, so it outlives the click that started it; the store is only
// referenced and must outlive the whole flow.
QCoro::Task<> changeSchedule(QDialog *dialog, std::shared_ptr<Appointment> appointment, AppStore &store,
                             QPointer<QWidget> opener) {
    const QPointer<QDialog> alive(dialog);
    const std::optional<LocalDateTime> chosen = co_await showAppointmentSchedulePicker(dialog, appointment->startAt);
    // Lets the picker's closing finish first, then tests both the choice and the dialog, since
    // either may be missing after the wait.
    co_await waitForDialogRouteToSettle();
    if (!chosen || !alive) co_return;
    // An empty optional means the change was accepted; a text is the refusal to show. The success
    // text is built in either case, and closeAfterChange decides which of the two is used.
    const std::optional<QString> refusal = co_await updateAppointmentScheduleSafely(store, appointment, *chosen);
    const QString done = QStringLiteral("Randevu ") + formatDateTime(*chosen) + QStringLiteral(" olarak güncellendi.");
    co_await closeAfterChange(alive, opener, refusal, done);
}

// Runs the same sequence as changeSchedule, with the staff picker in place of the date and time:
// pick, settle, test that the dialog still exists, store, report. Only the id of the chosen member
// goes to the store; the name is for the message.
QCoro::Task<> changeStaff(QDialog *dialog, std::shared_ptr<Appointment> appointment, AppStore &store,
                          QPointer<QWidget> opener) {
    const QPointer<QDialog> alive(dialog);
    const std::shared_ptr<StaffMember> chosen = co_await showAppointmentStaffPicker(dialog, appointment, store);
    co_await waitForDialogRouteToSettle();
    if (!chosen || !alive) co_return;
    const std::optional<QString> refusal = co_await updateAppointmentStaffSafely(store, appointment, chosen->id);
    const QString done = QStringLiteral("Randevu personeli ") + chosen->name + QStringLiteral(" olarak güncellendi.");
    co_await closeAfterChange(alive, opener, refusal, done);
}

}  // namespace

// All three conditions must hold: active, performing the appointment's service and available to
// the current user. The appointment's present staff member gets no exception, so someone made
// inactive since the booking isn't offered.
std::vector<std::shared_ptr<StaffMember>> appointmentStaffCandidates(const StoreFace &store,
                                                                     const Appointment &appointment) {
    std::vector<std::shared_ptr<StaffMember>> candidates;
    for (const auto &member : store.staff)
        if (member->isActive && member->serviceIds.contains(appointment.serviceId) &&
            staffAvailableToCurrentUser(store, *member))
            candidates.push_back(member);
    // Names are compared by character code, not by the rules of a language, so a name starting
    // with "Ç" comes after one starting with "Z". Members with equal names keep the order they
    // have in the store.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto &a, const auto &b) { return a->name < b->name; });
    return candidates;
}

// Takes the tiles over as children and lays them out at three columns before the width is known;
// the first resize event corrects this for a narrower dialog. The tiles must not be null.
DetailMetricGrid::DetailMetricGrid(std::vector<QWidget *> tiles, QWidget *parent)
    : QWidget(parent), tiles_(std::move(tiles)), grid_(new QGridLayout(this)) {
    setObjectName(QStringLiteral("detailMetrics"));
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(10);
    for (QWidget *tile : tiles_) tile->setParent(this);
    place(3);
}

// Moves the tiles only when the number of columns changes, so dragging the dialog from 700 to 800
// px causes no new layout, while going from 680 to 679 px changes three columns to two.
void DetailMetricGrid::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    const int wanted = columnsFor(event->size().width());
    if (wanted != columns_) place(wanted);
}

// Refills the grid in the tiles' own order. The tiles are taken out of the layout first, because
// adding a widget again without removing it would leave a second entry for it; removal from the
// layout neither deletes nor reparents them.
void DetailMetricGrid::place(int columns) {
    columns_ = columns;
    for (QWidget *tile : tiles_) grid_->removeWidget(tile);
    // All three columns are set each time, so a column no longer used loses its stretch. Otherwise
    // an empty third column would keep its share of the width after a change to two.
    for (int c = 0; c < 3; ++c) grid_->setColumnStretch(c, c < columns ? 1 : 0);
    // With seven tiles the last one, index 6, lands in row 2, column 0 at three columns, and in
    // row 3, column 0 at two.
    for (std::size_t i = 0; i < tiles_.size(); ++i) grid_->addWidget(tiles_[i], int(i) / columns, int(i) % columns);
}

// Runs as one coroutine from look-up to follow-up. Its parameters store and actions are references
// used again after the dialog has closed, so both must outlive the wait; the appointment is shared
// and the opener is watched by a QPointer.
QCoro::Task<> showAppointmentDetailDialog(QWidget *context, std::shared_ptr<Appointment> appointment, AppStore &store,
                                          const AreaActions &actions) {
    const QPointer<QWidget> opener(context);
    const auto customer = customerByIdOrNull(faceOf(store), appointment->customerId);
    const auto service = serviceByIdOrNull(faceOf(store), appointment->serviceId);
    const auto member = staffByIdOrNull(faceOf(store), appointment->staffId);
    const auto ticket = ticketForAppointment(faceOf(store), appointment->id);
    // The customer button needs a customer who isn't anonymous, the permission to view customers
    // and a record that was actually found, since that record is passed on after the dialog has
    // closed.
    const bool mayOpenCustomer = !isAnonymousCustomerId(appointment->customerId) &&
                                 faceOf(store).hasPermission(UserPermission::customersView) && customer;
    const bool maySeeTicket = faceOf(store).hasPermission(UserPermission::ticketsView);
    const bool mayManage = faceOf(store).hasPermission(UserPermission::appointmentsManage);
    const QString creator = appointmentCreatorName(faceOf(store), *appointment);
    const QString customerName = customer ? customer->name : QStringLiteral("-");

    auto *dialog = new QDialog(context->window());
    dialog->setObjectName(QStringLiteral("appointmentDetailDialog"));
    dialog->setWindowTitle(QStringLiteral("Randevu detayı"));
    theme::styleFrame(dialog, theme::surface);
    auto *outer = new QVBoxLayout(dialog);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(22, 18, 14, 12);
    header->setSpacing(12);
    if (customer) header->addWidget(new CustomerAvatar(*customer, 48));
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(kit::textLabel(QStringLiteral("Randevu detayı"), 19, QFont::Bold, theme::onSurface));
    auto *subtitle = new kit::ElidedLabel(customerName + QStringLiteral(" · ") + formatDateTime(appointment->startAt));
    subtitle->setObjectName(QStringLiteral("detailSubtitle"));
    subtitle->setFont(theme::font(13));
    titles->addWidget(subtitle);
    header->addLayout(titles, 1);
    auto *chip = kit::toneChip(appointmentStatusLabel(appointment->status),
                               theme::appointmentStatusColour(appointment->status), "detailStatusChip");
    QFont chipFont = chip->font();
    chipFont.setBold(true);
    chip->setFont(chipFont);
    QPalette chipPalette = chip->palette();
    chipPalette.setColor(QPalette::WindowText, theme::appointmentStatusColour(appointment->status));
    chip->setPalette(chipPalette);
    header->addWidget(chip, 0, Qt::AlignTop);
    auto *close = new QPushButton(appIcon(AppIcon::close, theme::mutedText), QString());
    close->setObjectName(QStringLiteral("detailClose"));
    close->setToolTip(QStringLiteral("Kapat"));
    close->setFlat(true);
    close->setFixedSize(34, 34);
    header->addWidget(close, 0, Qt::AlignTop);
    outer->addLayout(header);
    outer->addWidget(kit::divider());

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("detailBody"));
    theme::styleFrame(body, theme::surface);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(22, 16, 22, 16);
    column->setSpacing(12);
    // The end isn't a field read here but start plus duration: 14:30 with 45 minutes shows as
    // "14:30 - 15:15".
    const LocalDateTime end = appointmentrules::endOf(appointment->startAt, appointment->durationMinutes);
    std::vector<QWidget *> tiles = {
        metric(lineIcon(LineIcon::calendarDay, theme::primary), QStringLiteral("Tarih"),
               formatDate(appointment->startAt)),
        metric(lineIcon(LineIcon::hourglass, theme::primary), QStringLiteral("Saat"),
               formatTime(appointment->startAt) + QStringLiteral(" - ") + formatTime(end)),
        metric(appIcon(AppIcon::paw, theme::primary), QStringLiteral("Hizmet"),
               service ? service->name : QStringLiteral("-")),
        metric(appIcon(AppIcon::badge, theme::primary), QStringLiteral("Personel"),
               member ? member->name : QStringLiteral("-")),
        metric(lineIcon(LineIcon::payments, theme::primary), QStringLiteral("Randevu fiyatı"),
               money(appointment->price)),
        metric(appIcon(AppIcon::category, theme::primary), QStringLiteral("Fiyat kaynağı"), appointment->priceSource),
    };
    // This tile is added only when a creator's name is known, so the grid holds six or seven
    // tiles.
    if (!creator.isEmpty())
        tiles.push_back(metric(appIcon(AppIcon::people, theme::primary), QStringLiteral("Randevuyu açan"), creator));
    column->addWidget(new DetailMetricGrid(std::move(tiles)));

    QFrame *noteSection = section(QStringLiteral("Randevu notu ve müşteri isteği"),
                                  lineIcon(LineIcon::note, theme::primary), "detailNoteSection");
    // Testing for an empty note picks between a muted placeholder and the note in bold; a note
    // made only of blanks counts as present here.
    noteSection->layout()->addWidget(
        appointment->notes.isEmpty()
            ? kit::paragraph(QStringLiteral("Bu randevu için özel istek veya not girilmemiş."), 13, theme::mutedText)
            : kit::paragraph(appointment->notes, 13, theme::onSurface, QFont::Bold));
    column->addWidget(noteSection);

    if (maySeeTicket) {
        QFrame *ticketSection = section(QStringLiteral("Adisyon bilgisi"),
                                        appIcon(AppIcon::receiptLong, theme::primary), "detailTicketSection");
        // The cast is valid because section() got its layout from headedBox, which installs a
        // QVBoxLayout.
        auto *ticketColumn = static_cast<QVBoxLayout *>(ticketSection->layout());
        if (!ticket) {
            ticketColumn->addWidget(
                kit::paragraph(QStringLiteral("Bu randevu için henüz adisyon açılmadı."), 13, theme::mutedText));
        } else {
            auto *figures = new QWidget;
            auto *flow = new FlowLayout(8, 8, true, figures);
            // Adds up the payments for the collected figure: payments of 200 and 100 give 300. The
            // total and the balance come from the ticket itself.
            double collected = 0;
            for (const TicketPayment &payment : ticket->payments) collected += payment.amount;
            flow->addWidget(smallMetric(QStringLiteral("Durum"), ticket->status == TicketStatus::paid
                                                                     ? QStringLiteral("Ödendi")
                                                                     : QStringLiteral("Açık")));
            flow->addWidget(smallMetric(QStringLiteral("Toplam"), money(ticket->total())));
            flow->addWidget(smallMetric(QStringLiteral("Tahsil edilen"), money(collected)));
            // A negative balance is shown as zero, so a ticket paid beyond its total never
            // displays a negative remainder.
            flow->addWidget(smallMetric(QStringLiteral("Kalan"), money(std::max(0.0, ticket->balance()))));
            ticketColumn->addWidget(figures);
            if (!ticket->lines.empty()) {
                ticketColumn->addWidget(kit::textLabel(QStringLiteral("Adisyon kalemleri"), 13, QFont::Bold));
                int index = 0;
                for (const TicketLine &line : ticket->lines) {
                    auto *row = new QFrame;
                    row->setObjectName(QStringLiteral("ticketLineRow"));
                    // The counter alternates the background: rows 0, 2 and 4 get the surface
                    // colour, rows 1 and 3 the chip colour. It advances inside this expression and
                    // is used for nothing else.
                    theme::styleFrame(row, index++ % 2 ? theme::chipBackground : theme::surface);
                    auto *cells = new QHBoxLayout(row);
                    cells->setContentsMargins(8, 6, 8, 6);
                    cells->addWidget(kit::iconLabel(line.type == TicketLineType::service
                                                        ? appIcon(AppIcon::paw, theme::mutedText)
                                                        : appIcon(AppIcon::inventory, theme::mutedText),
                                                    16));
                    cells->addWidget(new kit::ElidedLabel(line.name + QStringLiteral(" · ") +
                                                          quantityText(line.quantity) + QStringLiteral(" adet")),
                                     1);
                    // The amount of a row is quantity times unit price, so 2 at 150 shows 300.
                    cells->addWidget(kit::textLabel(money(line.quantity * line.unitPrice), 13, QFont::Bold));
                    ticketColumn->addWidget(row);
                }
            }
        }
        column->addWidget(ticketSection);
    }
    column->addStretch();
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);
    outer->addWidget(kit::divider());

    auto *actionsRow = new QWidget;
    auto *actionsFlow = new FlowLayout(8, 8, true, actionsRow);
    // The buttons that lead elsewhere only record where to go and close the dialog. Opening the
    // target from the click handler would stack it on a dialog that is still closing.
    enum class Next { none, customerCard, ticket };
    Next next = Next::none;
    // Both changes start from the open dialog and keep it open while their pickers run. The
    // coroutine begins at once on the click and goes on by itself; its returned task isn't kept,
    // which is why it copies the appointment and the watched opener.
    if (mayManage) {
        auto *schedule = actionButton(QStringLiteral("Tarih / saat değiştir"), "detailSchedule", ButtonKind::outlined);
        auto *staffChange = actionButton(QStringLiteral("Personeli değiştir"), "detailStaff", ButtonKind::outlined);
        actionsFlow->addWidget(schedule);
        actionsFlow->addWidget(staffChange);
        QObject::connect(schedule, &QPushButton::clicked, dialog,
                         [dialog, appointment, &store, opener] { changeSchedule(dialog, appointment, store, opener); });
        QObject::connect(staffChange, &QPushButton::clicked, dialog,
                         [dialog, appointment, &store, opener] { changeStaff(dialog, appointment, store, opener); });
    }
    if (mayOpenCustomer && actions.showCustomerProfile) {
        auto *card = actionButton(QStringLiteral("Müşteri kartı"), "detailCustomerCard", ButtonKind::outlined);
        actionsFlow->addWidget(card);
        // The reference to next points into the suspended coroutine, which lives until the dialog
        // has finished. The value must be set before accept(), since that lets the coroutine read
        // it.
        QObject::connect(card, &QPushButton::clicked, dialog, [dialog, &next] {
            next = Next::customerCard;
            dialog->accept();
        });
    }
    // With an existing ticket the view permission is enough. Without one the button would create a
    // ticket, so it also asks for the permission to manage tickets.
    if (maySeeTicket && (ticket || faceOf(store).hasPermission(UserPermission::ticketsManage)) &&
        actions.showSalesTicket) {
        auto *ticketButton = actionButton(QStringLiteral("Adisyon"), "detailTicket", ButtonKind::filled);
        actionsFlow->addWidget(ticketButton);
        QObject::connect(ticketButton, &QPushButton::clicked, dialog, [dialog, &next] {
            next = Next::ticket;
            dialog->accept();
        });
    }
    auto *closeButton = actionButton(QStringLiteral("Kapat"), "detailCloseButton", ButtonKind::filled);
    actionsFlow->addWidget(closeButton);
    auto *actionsBar = new QHBoxLayout;
    actionsBar->setContentsMargins(22, 12, 22, 16);
    actionsBar->addStretch();
    actionsBar->addWidget(actionsRow, 0);
    outer->addLayout(actionsBar);
    // Both ways to close leave next at none, so no follow-up is opened.
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(closeButton, &QPushButton::clicked, dialog, &QDialog::reject);

    const QSize window = context->window()->size();
    // The dialog takes the window less 36 px, within limits of 320 to 820 px in width and 360 to
    // 760 px in height. A window of 1000 by 700 gives 820 by 664; one of 400 by 380 gives 364 by
    // 360.
    dialog->resize(std::min(820, std::max(320, window.width() - 36)),
                   std::min(760, std::max(360, window.height() - 36)));
    co_await showDialogAndWait(dialog);
    dialog->deleteLater();
    // The follow-ups wait until the closing has settled, then test the opener again, because the
    // page may have been destroyed while the dialog was open.
    co_await waitForDialogRouteToSettle();
    if (next == Next::ticket && opener && actions.showSalesTicket) {
        // The ticket found at opening, else a new one (or a line on the customer's open ticket of that day).
        const auto opened = ticket ? ticket : openTicketForAppointment(store, *appointment);
        actions.showSalesTicket(opener, opened, store);
    }
    // The permission to manage customers is read now, not at opening, and tells the profile
    // whether the user may do more than look. The customer is the record found at opening and
    // can't be null here, as the button exists only with one.
    if (next == Next::customerCard && opener && actions.showCustomerProfile)
        actions.showCustomerProfile(opener, faceOf(store).hasPermission(UserPermission::customersManage), customer,
                                    store, appointment);
}
