/*
 * Lists the appointments of a date range together with clinical follow-ups as one schedule sorted
 * by time, with status filter, paging, search, export and a banner for waiting online bookings.
 * recompute() derives the page's rows, counts and look-up tables from the store; build() turns
 * them into widgets, in a form chosen by the page's or window's width. A kit::ListPage drives both
 * through hooks, and changes of range, filter or page are stored first and then announced to it.
 * Until the first show only data is computed. Dialog flows are coroutines that test whether the
 * page still exists after each wait.
 */
#include "modules/appointments/appointments_page.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

#include "core/records/appointment.h"
#include "core/records/business.h"
#include "core/records/customer.h"
#include "core/records/finance.h"
#include "core/records/veterinary_clinical.h"
#include "core/rules/formatters.h"
#include "core/rules/pagination.h"
#include "core/store/app_store_agenda.h"
#include "core/store/app_store_appointments.h"
#include "core/store/app_store_branches.h"
#include "core/store/app_store_customers.h"
#include "core/store/app_store_lookups.h"
#include "core/store/app_store_tickets.h"
#include "core/store/app_store_veterinary.h"
#include "core/store/appointment_ticket_index.h"
#include "core/store/clinical_kinds.h"
#include "core/store/store_face.h"
#include "core/store/veterinary_agenda_index.h"
#include "kit/alert_dialogs.h"
#include "kit/flow_layout.h"
#include "kit/line_icons.h"
#include "kit/page_kit.h"
#include "kit/theme.h"
#include "kit/theme_icons.h"
#include "modules/appointments/appointment_detail_dialog.h"
#include "modules/appointments/new_appointment_dialog.h"
#include "shared/appointment_note_dialog.h"
#include "shared/appointment_range_dialog.h"
#include "shared/appointment_status_flow.h"
#include "shared/customer_avatar.h"
#include "shared/customer_badges.h"
#include "shared/export_menu_button.h"
#include "shared/pagination_bar.h"
#include "shared/record_search_dialog.h"

namespace {

using appointmentrules::DayRange;
using kit::textLabel;

// From this window width the narrow list's rows stand in one line.
constexpr int kWideRowScreen = 850;
// From this window width a follow-up's card stands in one line.
constexpr int kWideClinicalScreen = 880;
// The date and time column of a wide card.
constexpr int kDesktopDateWidth = 62;
// The page's margins beside its list, together: a wide card is the page's width less these.
constexpr int kListMargins = 32;
// From this width of a wide card its action column takes 318 px instead of 286.
constexpr int kWideActionsCard = 980;

// The order in which the filters offer the statuses. The counts aren't stored in this order: they
// are indexed by the enum's own value, so moving an entry here changes only the display.
constexpr AppointmentStatus kStatusOrder[] = {AppointmentStatus::pending,   AppointmentStatus::confirmed,
                                              AppointmentStatus::arrived,   AppointmentStatus::completed,
                                              AppointmentStatus::cancelled, AppointmentStatus::noShow};

// Midnight at the start of the current day, so comparing a start with it takes in the whole of
// today, including hours already past.
LocalDateTime today() { return LocalDateTime::now().dateOnly(); }

// These overloads turn a record that wasn't found into "-", which lets the cards, the export and
// the search pass on look-up results without testing them.
QString nameOf(const std::shared_ptr<Customer> &customer) { return customer ? customer->name : QStringLiteral("-"); }
QString nameOf(const std::shared_ptr<ServiceItem> &service) { return service ? service->name : QStringLiteral("-"); }
QString nameOf(const std::shared_ptr<StaffMember> &member) { return member ? member->name : QStringLiteral("-"); }

// The object name must be set here, before compactCardButton is applied, because that function
// builds its style selector from it.
QPushButton *outlinedButton(const QString &text, const char *objectName, const QIcon &icon = {}) {
    auto *button = new QPushButton(icon, text);
    button->setObjectName(QLatin1String(objectName));
    setButtonKind(button, ButtonKind::outlined);
    return button;
}

// A one-line text that may be cut with "…"; the customer's name is a link when `onClick` is set.
QWidget *nameLink(const QString &text, double size, bool link, std::function<void()> onClick) {
    auto *label = new kit::ElidedLabel(text);
    label->setObjectName(QStringLiteral("customerName"));
    QFont font = theme::font(size, QFont::Black);
    font.setUnderline(link);
    label->setFont(font);
    // Without a link the bare label is returned and the callback is dropped, so a click on the
    // name falls to whatever lies beneath it, such as a card that opens on a tap.
    if (!link) return label;
    auto *button = new QPushButton;
    button->setObjectName(QStringLiteral("customerLink"));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton#customerLink { border: none; padding: 0; text-align: left; }"));
    auto *layout = new QHBoxLayout(button);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label);
    // The button has no text of its own and computes its size hint from that, not from the label
    // in its layout; without this minimum the name could be cut in height.
    button->setMinimumHeight(label->sizeHint().height());
    QObject::connect(button, &QPushButton::clicked, button, std::move(onClick));
    return button;
}

// The full-size note of buildRow, in a tinted frame. The icon is aligned to the top so it stays
// beside the first line of a long note; callers leave the box out when there is no note.
QWidget *noteBox(const QString &notes) {
    auto *box = new QFrame;
    box->setObjectName(QStringLiteral("noteBox"));
    theme::styleFrame(box, theme::warningTone.fill, theme::warningTone.border, 2);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(8);
    row->addWidget(kit::iconLabel(lineIcon(LineIcon::note, theme::note), 16), 0, Qt::AlignTop);
    row->addWidget(kit::paragraph(notes, 12.5, theme::onSurface), 1);
    return box;
}

// The note of a wide card: one line under the service, cut with "…", the whole note as its tooltip.
QWidget *noteLine(const QString &notes) {
    auto *line = new QWidget;
    line->setObjectName(QStringLiteral("noteLine"));
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 2, 0, 0);
    layout->setSpacing(5);
    layout->addWidget(kit::iconLabel(lineIcon(LineIcon::note, theme::note), 13));
    // Line breaks and runs of blanks become single spaces, so "Kısa\n  kesim" reads "Kısa kesim"
    // on the one line. The tooltip below keeps the note as it was written.
    const QString oneLine = notes.simplified();
    auto *text = new kit::ElidedLabel(oneLine);
    text->setObjectName(QStringLiteral("noteText"));
    text->setFont(theme::font(11));
    text->setToolTip(notes);
    layout->addWidget(text, 1);
    return line;
}

// The small buttons of a wide card: a fixed height, a 13 px icon and a 10 px bold label on one line.
void compactCardButton(QPushButton *button, int height, const QString &extraStyle = {}) {
    button->setFixedHeight(height);
    button->setIconSize(QSize(13, 13));
    button->setFont(theme::font(10, QFont::Bold));
    // The selector is made from the button's object name, which therefore has to be set already;
    // with an empty name the rule would match nothing. extraStyle is appended after it, for rules
    // such as the colour of a disabled button.
    const QString name = button->objectName();
    // The theme sizes button texts in points: 10 px are 7.5 pt.
    button->setStyleSheet(QStringLiteral("QPushButton#%1 { padding: 0px 8px; font-size: 7.5pt; }").arg(name) +
                          extraStyle);
}

// A ticket's state as the rows show it.
struct TicketState {
    QString label;
    QIcon icon;
    QColor colour;
    // True only for a ticket that isn't paid in full but has at least one payment. It implies that
    // ticket is set, and the cards rely on this when they read totals from it.
    bool partlyPaid = false;
    std::shared_ptr<SalesTicket> ticket;
};

// What a row shows of the records an appointment names.
struct RowRecords {
    // Each of the three may be null when the appointment names a record that isn't found; the
    // cards go through nameOf and leave out the avatar in that case.
    std::shared_ptr<Customer> customer;
    std::shared_ptr<ServiceItem> service;
    std::shared_ptr<StaffMember> member;
};

// The customers of the shown appointments in one walk of the customers, where a look-up each walks them once per
// row; the first of an id, as the look-up finds it.
QHash<QString, std::shared_ptr<Customer>> customersOf(const StoreFace &store,
                                                      const std::vector<std::shared_ptr<Appointment>> &rows) {
    // Collects the distinct ids first: ten rows of four customers leave four ids to find, and the
    // walk can stop as soon as four are found.
    QSet<QString> wanted;
    for (const auto &row : rows) wanted.insert(row->customerId);
    QHash<QString, std::shared_ptr<Customer>> found;
    for (const auto &customer : store.customers) {
        // An id that isn't in the list keeps the two sizes apart, so the walk then runs to the
        // end; rowRecords looks that one up by itself.
        if (found.size() == wanted.size()) break;
        if (wanted.contains(customer->id) && !found.contains(customer->id)) found.insert(customer->id, customer);
    }
    return found;
}

RowRecords rowRecords(const StoreFace &store, const QHash<QString, std::shared_ptr<Customer>> &customers,
                      const Appointment &appointment) {
    // A missing id gives a null pointer from value(), which leads to the single look-up below. The
    // map is the one recompute() filled for the rows of the current page.
    auto customer = customers.value(appointment.customerId);
    if (!customer) customer = customerByIdOrNull(store, appointment.customerId);  // a guest, or one not listed
    return {std::move(customer), serviceByIdOrNull(store, appointment.serviceId),
            staffByIdOrNull(store, appointment.staffId)};
}

// The tickets of the shown appointments from the kept index (as ticketForAppointment finds each: the first one
// not cancelled that names it, itself or on a line), so a page never reads the whole book of tickets.
QHash<QString, std::shared_ptr<SalesTicket>> ticketsOf(AppStore &store,
                                                       const std::vector<std::shared_ptr<Appointment>> &rows) {
    // Only appointments that have a ticket get an entry, so value() on this map answers null for
    // the others. That null is what ticketState and hasTicketAction take as "no ticket".
    QHash<QString, std::shared_ptr<SalesTicket>> found;
    AppointmentTicketIndex &index = AppointmentTicketIndex::of(store);
    for (const auto &row : rows)
        if (auto ticket = index.ticketOf(row->id)) found.insert(row->id, std::move(ticket));
    return found;
}

// Chooses text, icon and colour from three cases: no ticket, a paid one, or one still open.
// canOpen matters only in the first case, where the label becomes an invitation to open a ticket
// instead of a statement that there is none.
TicketState ticketState(std::shared_ptr<SalesTicket> ticket, bool canOpen = false) {
    TicketState state;
    state.ticket = std::move(ticket);
    if (!state.ticket) {
        state.label = canOpen ? QStringLiteral("Adisyon aç") : QStringLiteral("Adisyon yok");
        state.icon =
            canOpen ? lineIcon(LineIcon::addCard, theme::mutedText) : appIcon(AppIcon::receiptLong, theme::mutedText);
        state.colour = theme::mutedText;
    } else if (state.ticket->status == TicketStatus::paid) {
        state.label = QStringLiteral("Ödendi");
        state.icon = appIcon(AppIcon::check, theme::successTone.text);
        state.colour = theme::successTone.text;
    } else {
        // One recorded payment, of whatever size, is enough to turn the label from "Adisyon açık"
        // to "Kısmi ödeme" and to make the cards list total, paid and remaining amounts.
        state.partlyPaid = !state.ticket->payments.empty();
        state.label = state.partlyPaid ? QStringLiteral("Kısmi ödeme") : QStringLiteral("Adisyon açık");
        state.icon = appIcon(AppIcon::receiptLong, theme::infoTone.text);
        state.colour = theme::infoTone.text;
    }
    return state;
}

// Opens the detail dialog on a tap anywhere outside the card's buttons.
kit::PaintedBox *tapCard(std::function<void()> onTap, const char *objectName = "appointmentCard") {
    auto *card = new kit::PaintedBox(theme::surface, theme::outline, 1, objectName);
    kit::onTap(card, std::move(onTap));
    return card;
}

// A small dot in the status colour, for the filter chips and the filter box.
QIcon statusDot(AppointmentStatus status) {
    // 20 by 20 device pixels at a ratio of 2 make an icon of 10 by 10 units. The circle drawn from
    // 1 to 9 leaves one unit of margin on each side, so its smoothed edge isn't cut.
    QPixmap dot(20, 20);
    dot.setDevicePixelRatio(2.0);
    dot.fill(Qt::transparent);
    QPainter painter(&dot);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(theme::appointmentStatusColour(status));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(1, 1, 8, 8));
    // Painting has to end before the pixmap is handed to the icon, since a pixmap shouldn't be
    // copied while a painter is still active on it.
    painter.end();
    return QIcon(dot);
}

// The clinical follow-ups: what each kind is called, its colour and icon; the colours of the work statuses.
QString clinicalKindLabel(VeterinaryAgendaKind kind) {
    switch (kind) {
        case VeterinaryAgendaKind::appointment:
            return QStringLiteral("Randevu");
        case VeterinaryAgendaKind::preventive:
            return QStringLiteral("Aşı / Parazit");
        case VeterinaryAgendaKind::control:
            return QStringLiteral("Kontrol");
        case VeterinaryAgendaKind::surgeryControl:
            return QStringLiteral("Operasyon kontrolü");
    }
    return {};
}

QColor clinicalKindColour(VeterinaryAgendaKind kind) {
    switch (kind) {
        case VeterinaryAgendaKind::appointment:
            return theme::agendaAppointment;
        case VeterinaryAgendaKind::preventive:
            return theme::agendaPreventive;
        case VeterinaryAgendaKind::control:
            return theme::agendaControl;
        case VeterinaryAgendaKind::surgeryControl:
            return theme::agendaSurgeryControl;
    }
    return theme::agendaAppointment;
}

// Takes its colour from clinicalKindColour, so icon and side bar of a follow-up's card match. A
// kind without a case here would get an empty icon, while the colour function falls back to that
// of an appointment.
QIcon clinicalKindIcon(VeterinaryAgendaKind kind) {
    const QColor colour = clinicalKindColour(kind);
    switch (kind) {
        case VeterinaryAgendaKind::appointment:
            return lineIcon(LineIcon::event, colour);
        case VeterinaryAgendaKind::preventive:
            return lineIcon(LineIcon::vaccine, colour);
        case VeterinaryAgendaKind::control:
            return lineIcon(LineIcon::eventRepeat, colour);
        case VeterinaryAgendaKind::surgeryControl:
            return lineIcon(LineIcon::healing, colour);
    }
    return {};
}

// completed and nextDateGiven share a colour, just as ScheduleEntry::status() maps both to one
// appointment status.
QColor workStatusColour(VeterinaryAgendaWorkStatus status) {
    switch (status) {
        case VeterinaryAgendaWorkStatus::waiting:
            return theme::statusPending;
        case VeterinaryAgendaWorkStatus::arrived:
            return theme::statusArrived;
        case VeterinaryAgendaWorkStatus::completed:
        case VeterinaryAgendaWorkStatus::nextDateGiven:
            return theme::statusCompleted;
        case VeterinaryAgendaWorkStatus::noShow:
            return theme::statusCancelled;
    }
    return theme::statusPending;
}

// Without a height the bar stretches with the card it stands in, as in the narrow rows and the
// follow-ups; the wide card passes 40 px to get a short bar in its middle.
QWidget *statusBar(const QColor &colour, int width, int height = -1) {
    auto *bar = new QFrame;
    bar->setObjectName(QStringLiteral("statusBar"));
    theme::styleFrame(bar, colour, {}, 1);
    bar->setFixedWidth(width);
    if (height > 0) bar->setFixedHeight(height);
    return bar;
}

}  // namespace

AppointmentsPage::AppointmentsPage(AppStore &store, AreaRegistry &areas, QWidget *parent)
    : QWidget(parent),
      store_(store),
      areas_(areas),
      range_(appointmentrules::todayRange(today())),
      selectedDay_(today()) {
    setObjectName(QStringLiteral("appointmentsPage"));
    column_ = kit::scrollingBody(this, "appointmentsScroll", "appointmentsBody", {16, 14, 16, 16}, 10).column;

    kit::ListPage::Hooks hooks;
    // The rows become widgets once the page is on show, at its real width: before that a build would be made
    // again as soon as the page is laid out, so it only computes the rows and leaves the widgets to the show,
    // which takes them as they are unless something changed meanwhile.
    hooks.build = [this] {
        if (everShown_) return build();
        recompute();
        computedFor_ = computeKey();
        contentDue_ = true;
    };
    // Layouts change at 650 and 880 px of the list's width, a wide card's action column at 980 px of its own, the
    // narrow list's rows at 850 px of the window's and the follow-ups' cards at 880 px of the window's.
    hooks.band = [this] {
        const int screen = window()->width();
        return (width() >= 912 ? 3 : (width() >= 682 ? 1 : 0)) + (screen >= kWideRowScreen ? 4 : 0) +
               (screen >= kWideClinicalScreen ? 8 : 0) + (width() - kListMargins >= kWideActionsCard ? 16 : 0);
    };
    // The remaining hooks give the list its data without widgets: recompute() refreshes rows and
    // figures, shownRows returns the identity of each row on the page, in display order, and
    // refreshFigures() renews the parts around the rows.
    hooks.recompute = [this] { recompute(); };
    hooks.shownRows = [this] { return pageKeys_; };
    hooks.refreshFigures = [this] { refreshFigures(); };
    list_ = new kit::ListPage(this, faceOf(store_), std::move(hooks));
    // The follow-ups are built again only when their records, owners or pets may have changed.
    connect(&faceOf(store_), &StoreFace::stateChanged, this, [this](const StoreChange &change) {
        // Counts each store change, relevant or not, as part of computeKey(). Rows computed before
        // the first show are thus reused only if nothing at all happened in the store since.
        ++changes_;
        if (change.touchesAny({Collection::customers, Collection::users}) || touchesClinicalKind(change, true))
            clinicalKey_.clear();
    });
    // The user of the session decides which appointments are visible, so a change of session makes
    // rows computed earlier unusable. Clearing the key also has the follow-ups taken again, as the
    // key itself says nothing about the user.
    connect(&faceOf(store_), &StoreFace::sessionChanged, this, [this] {
        ++changes_;
        clinicalKey_.clear();
    });
    // The rows show names, tickets and creators of other collections, and the follow-ups.
    list_->rebuildOn([](const StoreChange &change) {
        return change.touchesAny({Collection::customers, Collection::services, Collection::staff,
                                  Collection::salesTickets, Collection::users}) ||
               touchesClinicalKind(change, true);
    });
    // Nothing is listed before the first build: a range set before the show lists the book once.
    contentDue_ = true;
}

// Makes the model on first need and does nothing after that. Delaying it means a range set before
// the first show is already in range_ when the book is read; later changes reach the model through
// applyModelFilter().
void AppointmentsPage::listIfDue() {
    if (model_) return;
    RecordQuery<Appointment> query{
        .collection = Collection::appointments, .list = &StoreFace::appointments, .branch = &Appointment::branchId};
    // The model is ordered by start time, which entries() then merges with the follow-ups.
    query.less = [](const Appointment &a, const Appointment &b) { return a.startAt < b.startAt; };
    query.keep = rangeKeep();  // listed for the shown range
    model_ = new RecordRowsModel<Appointment>(faceOf(store_), std::move(query), this);
    list_->followModel(model_);
}

// Describes everything the computed rows depend on: range, filter, page, current day and the count
// of store changes. The separator keeps an empty filter as a field of its own, and the key is
// never empty, so it can't equal the blank that build() leaves after using a stored key.
QString AppointmentsPage::computeKey() const {
    return QStringList{range_.start.toIso(),
                       range_.end.toIso(),
                       statusFilter_ ? QString::number(int(*statusFilter_)) : QString(),
                       QString::number(list_->page()),
                       today().toIso(),
                       QString::number(changes_)}
        .join(QLatin1Char('|'));
}

// Before the model exists it answers a shared empty list, which allows a reference to be returned
// in both cases.
const std::vector<std::shared_ptr<Appointment>> &AppointmentsPage::appointments() const {
    static const std::vector<std::shared_ptr<Appointment>> none;
    return model_ ? model_->records() : none;
}

// The days are inclusive for the user but tested as a half-open span. A range of 3 to 5 May gives
// from = 3 May 00:00 and until = 6 May 00:00: a start on 5 May at 23:30 is kept, one on 6 May at
// 00:00 isn't. The limits are copied into the predicate, so a later change of range_ needs a new
// predicate.
RecordQuery<Appointment>::Keep AppointmentsPage::rangeKeep() const {
    const LocalDateTime from = range_.start.dateOnly();
    const LocalDateTime until = range_.end.dateOnly().addDays(1);
    const StoreFace *store = &faceOf(store_);
    // The range test first: over a large book it leaves only a few records for the access test.
    return [from, until, store](const Appointment &a) {
        return !(a.startAt < from) && a.startAt < until && appointmentVisibleToCurrentUser(*store, a);
    };
}

// Without a model nothing has to be done, because listIfDue() takes the range as it stands when
// the model is made.
void AppointmentsPage::applyModelFilter() {
    if (model_) model_->setKeep(rangeKeep());
}

// An entry holds either an appointment or a follow-up. With no appointment the optional item is
// read unchecked, so an entry with neither must not be created.
LocalDateTime ScheduleEntry::date() const { return appointment ? appointment->startAt : clinicalItem->date; }

// Translates a follow-up's work status into an appointment status, so one filter and one set of
// counts serve both kinds. No follow-up maps to confirmed or cancelled; filtering by either of
// these shows appointments only.
AppointmentStatus ScheduleEntry::status() const {
    if (appointment) return appointment->status;
    switch (clinicalItem->workStatus) {
        case VeterinaryAgendaWorkStatus::waiting:
            return AppointmentStatus::pending;
        case VeterinaryAgendaWorkStatus::arrived:
            return AppointmentStatus::arrived;
        case VeterinaryAgendaWorkStatus::completed:
        case VeterinaryAgendaWorkStatus::nextDateGiven:
            return AppointmentStatus::completed;
        case VeterinaryAgendaWorkStatus::noShow:
            return AppointmentStatus::noShow;
    }
    return AppointmentStatus::pending;
}

// Appointments are added before follow-ups and the sort is stable, so of two entries at the same
// minute the appointment comes first. Entries of one kind with equal times keep the order of their
// source.
std::vector<ScheduleEntry> AppointmentsPage::entries() const {
    std::vector<ScheduleEntry> all;
    all.reserve(appointments().size() + clinical_.size());
    for (const auto &appointment : appointments()) all.push_back({appointment, std::nullopt});
    for (const auto &item : clinical_) all.push_back({nullptr, item});
    std::stable_sort(all.begin(), all.end(), [](const auto &a, const auto &b) { return a.date() < b.date(); });
    return all;
}

// Answers the filtered entries of the whole range, not just of the current page; the export is
// built from it. It uses the same status test as recompute(), and the two must stay alike for the
// export to match the list.
std::vector<ScheduleEntry> AppointmentsPage::filteredEntries() const {
    std::vector<ScheduleEntry> all = entries();
    if (!statusFilter_) return all;
    std::erase_if(all, [this](const ScheduleEntry &entry) { return entry.status() != *statusFilter_; });
    return all;
}

void AppointmentsPage::refreshClinicalItems() {
    // The shown range's follow-ups from the kept agenda, taken again only when the range, the day, the branch or
    // the records behind them changed since.
    const LocalDateTime now = LocalDateTime::now();
    // Uses the same half-open span as rangeKeep(), so appointments and follow-ups cover exactly
    // the same days.
    const LocalDateTime from = range_.start.dateOnly();
    const LocalDateTime until = range_.end.dateOnly().addDays(1);
    const QString key =
        QStringList{from.toIso(), until.toIso(), now.dateOnly().toIso(), faceOf(store_).currentBranchId}.join(
            QLatin1Char('|'));
    // Changes in the records themselves aren't part of the key. The handlers in the constructor
    // clear clinicalKey_ for those, and since a built key is never empty the next call then
    // fetches again.
    if (key == clinicalKey_) return;
    clinicalKey_ = key;
    clinical_ = VeterinaryAgendaIndex::of(store_).clinicalBetween(from, until);
}

// Looks at the whole book, independent of the shown range and filter, for pending online bookings
// from today on. Bookings earlier today still count, because the limit is midnight and not the
// present time.
std::vector<std::shared_ptr<Appointment>> AppointmentsPage::waitingOnlineBookings() const {
    const LocalDateTime midnight = today();
    std::vector<std::shared_ptr<Appointment>> waiting;
    for (const auto &appointment : faceOf(store_).appointments) {
        // The status and the day first: over a large book they leave few ids to read.
        if (appointment->status != AppointmentStatus::pending || appointment->startAt < midnight) continue;
        if (!appointmentrules::isOnlineBookingId(appointment->id)) continue;
        // The store's list also holds appointments of other branches, so branch and visibility are
        // tested here; the model takes care of the branch for the normal list.
        if (appointment->branchId != faceOf(store_).currentBranchId ||
            !appointmentVisibleToCurrentUser(faceOf(store_), *appointment))
            continue;
        waiting.push_back(appointment);
    }
    // Date order matters to the callers: the banner names the first booking, and
    // showWaitingBookings() takes its range from the first and last.
    std::stable_sort(waiting.begin(), waiting.end(),
                     [](const auto &a, const auto &b) { return a->startAt < b->startAt; });
    return waiting;
}

// Exports every filtered entry of the range, across all pages. The summary sets the filtered count
// beside the unfiltered one, so a list of 3 out of 12 records can be recognised as such.
ExportDocumentData AppointmentsPage::exportDocument() const {
    const std::vector<ScheduleEntry> shown = filteredEntries();
    ExportDocumentData document;
    document.title = QStringLiteral("Vorla • Randevular");
    document.fileName =
        QStringLiteral("Vorla_Randevular_") + formatDate(range_.start) + QLatin1Char('_') + formatDate(range_.end);
    document.subtitle = appointmentrules::rangeLabel(range_);
    document.summary = {
        {QStringLiteral("Gösterilen kayıt"), QString::number(shown.size())},
        {QStringLiteral("Toplam kayıt"), QString::number(appointments().size() + clinical_.size())},
        {QStringLiteral("Durum filtresi"),
         statusFilter_ ? appointmentStatusLabel(*statusFilter_) : QStringLiteral("Tümü")},
    };
    ExportSection section;
    section.title = QStringLiteral("Randevular");
    // Eight columns; each row appended below must supply its values in this order, for
    // appointments and follow-ups alike.
    section.headers = {QStringLiteral("Tarih"),
                       QStringLiteral("Saat"),
                       QStringLiteral("Müşteri"),
                       QStringLiteral("Hizmet / Takip"),
                       QStringLiteral("Personel / Hasta"),
                       QStringLiteral("Durum"),
                       QStringLiteral("Tutar"),
                       QStringLiteral("Not")};
    for (const ScheduleEntry &entry : shown) {
        if (const auto &a = entry.appointment) {
            section.rows.append({formatDate(a->startAt), formatTime(a->startAt),
                                 nameOf(customerByIdOrNull(faceOf(store_), a->customerId)),
                                 nameOf(serviceByIdOrNull(faceOf(store_), a->serviceId)),
                                 nameOf(staffByIdOrNull(faceOf(store_), a->staffId)), appointmentStatusLabel(a->status),
                                 money(a->price), a->notes});
            continue;
        }
        // A follow-up fills the same columns with its own data: kind and title stand for the
        // service, the patient for the staff member and its detail for the note. It has no amount,
        // hence the "-".
        const VeterinaryAgendaItem &item = *entry.clinicalItem;
        section.rows.append({formatDate(item.date), formatTime(item.date), item.customerName,
                             clinicalKindLabel(item.kind) + QStringLiteral(" • ") + item.title, item.patientName,
                             item.statusLabel(), QStringLiteral("-"), item.detail});
    }
    document.sections = {section};
    return document;
}

// The central way to change the range; the arrows, the range dialog, the banner and a new booking
// all end here. Times are cut off, the model gets its new predicate, and only then does the list
// go to page 1, so that it works with the new records.
void AppointmentsPage::setRange(const DayRange &range) {
    range_ = {range.start.dateOnly(), range.end.dateOnly()};
    // The first day of the range becomes the day proposed when a new appointment is added.
    selectedDay_ = range_.start;
    applyModelFilter();
    list_->setPage(1);
}

void AppointmentsPage::shiftRange(int direction) { setRange(appointmentrules::shiftRange(range_, direction)); }

// The model isn't touched, since the status is applied in recompute() after the counts are taken.
// The page returns to 1 because a filtered list may have fewer pages.
void AppointmentsPage::setStatusFilter(std::optional<AppointmentStatus> status) {
    statusFilter_ = status;
    list_->setPage(1);
}

void AppointmentsPage::setPage(int page) { list_->setPage(page); }

int AppointmentsPage::page() const { return list_->page(); }

void AppointmentsPage::showWaitingBookings() {
    const auto waiting = waitingOnlineBookings();
    if (waiting.empty()) return;
    // The filter is set directly rather than through setStatusFilter(), as setRange() already
    // resets the page and one reset is enough. Bookings from 3 May 10:00 to 9 May 16:00 give the
    // range 3 to 9 May, with other pending entries of those days shown as well.
    statusFilter_ = AppointmentStatus::pending;
    setRange({waiting.front()->startAt, waiting.back()->startAt});
}

void AppointmentsPage::rebuildNow() { list_->buildNow(); }

// Derives all figures and rows from the store without making a widget, so it can run while the
// page is hidden. Model and follow-ups must be up to date before entries() joins them.
void AppointmentsPage::recompute() {
    listIfDue();
    // This comes before the keys are built because follow-up keys are addresses of elements of
    // clinical_, and a refresh replaces those elements.
    refreshClinicalItems();
    const std::vector<ScheduleEntry> all = entries();
    // The row objects: an appointment, or a follow-up of clinical_ (the entries keep their order).
    std::vector<const void *> keys;
    keys.reserve(all.size());
    // Holds positions in the full list instead of copies, so that one index finds both the entry
    // and its key when the page is cut out below.
    std::vector<std::size_t> kept;
    std::size_t clinicalAt = 0;
    counts_ = {};
    for (std::size_t i = 0; i < all.size(); ++i) {
        const ScheduleEntry &entry = all[i];
        // Counted before the filter is applied, so each filter button shows its own number
        // whichever one is chosen. The index is the enum value, which must stay within the six
        // slots of counts_.
        ++counts_[std::size_t(entry.status())];
        // An appointment is identified by the address of its record, a follow-up by the address of
        // its element in clinical_. The running index pairs the right ones only while clinical_ is
        // in date order, since the stable sort then leaves the follow-ups in sequence.
        keys.push_back(entry.appointment ? static_cast<const void *>(entry.appointment.get())
                                         : static_cast<const void *>(&clinical_[clinicalAt++]));
        if (!statusFilter_ || entry.status() == *statusFilter_) kept.push_back(i);
    }
    // total_ is the count before the filter and shownTotal_ the count after it; the header prints
    // both when a filter is set, and paging goes by shownTotal_.
    total_ = int(all.size());
    shownTotal_ = int(kept.size());
    pageEntries_.clear();
    pageKeys_.clear();
    std::vector<std::shared_ptr<Appointment>> pageAppointments;
    // shownPage() receives the filtered total and answers the page to cut out. Entries and keys
    // are appended together, so index i means the same row in pageEntries_ and pageKeys_.
    for (std::size_t at : paginateItems(kept, list_->shownPage(shownTotal_))) {
        pageEntries_.push_back(all[at]);
        pageKeys_.push_back(keys[at]);
        if (all[at].appointment) pageAppointments.push_back(all[at].appointment);
    }
    // Tickets and customers are gathered only for the appointments of this page. The cards read
    // these maps, so they have to be filled before any card is built.
    pageTickets_ = ticketsOf(store_, pageAppointments);
    pageCustomers_ = customersOf(faceOf(store_), pageAppointments);
    waiting_ = waitingOnlineBookings();
}

// everShown_ is set first because the build hook tests it: with false it would compute rows again
// and leave the page without widgets. contentDue_ is cleared before the build, so a second show
// doesn't repeat it.
void AppointmentsPage::showEvent(QShowEvent *event) {
    everShown_ = true;
    if (contentDue_) {
        contentDue_ = false;
        list_->buildNow();
    }
    QWidget::showEvent(event);
}

void AppointmentsPage::refreshFigures() {
    if (contentDue_) return;  // the show builds all
    // The two sides are equal when a banner stands but no booking waits, or when bookings wait but
    // no banner stands. In both cases the layout gains or loses a widget, so everything is built
    // anew; otherwise the existing parts are swapped in place.
    if (bool(banner_) == waiting_.empty()) return list_->buildNow();
    // The replacements use the figures already held in the members and the widths of the last
    // build, so they keep the arrangement of the rows around them.
    if (banner_) kit::ListPage::replaceWidget(banner_, buildBanner(waiting_));
    kit::ListPage::replaceWidget(header_, buildHeader(shownTotal_, total_));
    kit::ListPage::replaceWidget(filters_, buildFilters(counts_, total_));
}

// Replaces the whole content. Rows computed before the first show are used once, if computeKey()
// still matches; the stored key is blanked at that moment, so each later build recomputes. The
// sequence is banner, header, filters, then rows or the empty text.
void AppointmentsPage::build() {
    // Both widths are fixed for this build and read by all the builders, so header, filters and
    // cards agree on one arrangement even if the window changes size afterwards.
    builtWidth_ = width();
    builtScreenWidth_ = window()->width();
    // The old content is hidden at once, so it doesn't show beside the new one, but deleted later:
    // a button inside it may still be handling the click that led to this build.
    if (content_) {
        content_->hide();
        content_->deleteLater();
    }
    content_ = new QWidget;
    column_->addWidget(content_);
    auto *layout = new QVBoxLayout(content_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    // The rows computed before the show serve it when nothing changed since.
    if (std::exchange(computedFor_, QString()) != computeKey()) recompute();
    banner_ = waiting_.empty() ? nullptr : buildBanner(waiting_);
    if (banner_) layout->addWidget(banner_);
    header_ = buildHeader(shownTotal_, total_);
    layout->addWidget(header_);
    filters_ = buildFilters(counts_, total_);
    layout->addWidget(filters_);

    // The permissions are read once per build and copied into the card factories, so a row made
    // again later uses the same answers.
    const bool mayManage = faceOf(store_).hasPermission(UserPermission::appointmentsManage);
    const bool maySeeCustomers = faceOf(store_).hasPermission(UserPermission::customersView);
    // The empty text depends on the cause: with a filter it names the status that has no records,
    // without one it says the range itself is empty.
    if (pageEntries_.empty()) {
        auto *empty = kit::cardBox("appointmentsEmpty");
        auto *row = new QVBoxLayout(empty);
        row->setContentsMargins(20, 28, 20, 28);
        row->setSpacing(8);
        row->addWidget(kit::iconLabel(lineIcon(LineIcon::calendarCheck, theme::hintText), 36), 0, Qt::AlignHCenter);
        auto *text = kit::paragraph(
            statusFilter_ ? appointmentStatusLabel(*statusFilter_) + QStringLiteral(" durumunda kayıt bulunmuyor.")
                          : QStringLiteral("Seçilen tarih aralığında randevu veya klinik "
                                           "takip bulunmuyor."),
            13.5, theme::mutedText);
        text->setObjectName(QStringLiteral("emptyText"));
        text->setAlignment(Qt::AlignCenter);
        row->addWidget(text);
        layout->addWidget(empty);
    } else {
        // 912 px of page width are 880 px of list plus the 32 px of margins, the same limit the
        // band hook uses for its highest base value. The two must be changed together.
        const bool wide = builtWidth_ >= 912;
        auto *list = new QWidget;
        list->setObjectName(QStringLiteral("appointmentList"));
        auto *listLayout = new QVBoxLayout(list);
        listLayout->setContentsMargins(0, 0, 0, 0);
        listLayout->setSpacing(7);
        for (std::size_t i = 0; i < pageEntries_.size(); ++i) {
            const ScheduleEntry &entry = pageEntries_[i];
            // Each row is described by a function that can make its card again, and the list
            // receives it along with the finished widget. The function outlives this loop, so it
            // captures the appointment or the follow-up by value and not through the loop's
            // reference.
            std::function<QWidget *()> card;
            if (entry.appointment)
                card = [this, appointment = entry.appointment, wide, mayManage, maySeeCustomers] {
                    return wide ? buildDesktopCard(appointment, mayManage, maySeeCustomers)
                                : buildRow(appointment, mayManage, maySeeCustomers);
                };
            else
                card = [this, item = *entry.clinicalItem, mayManage, maySeeCustomers] {
                    return buildClinicalCard(item, mayManage, maySeeCustomers);
                };
            QWidget *made = card();
            // Ties the widget to its key and, for appointments, to the record's id; follow-ups
            // pass an empty id. The key has to come from the same index as the entry.
            list_->placeRow(pageKeys_[i], entry.appointment ? entry.appointment->id : QString(), made, card);
            listLayout->addWidget(made);
        }
        layout->addWidget(list);
        layout->addWidget(new PaginationBar(list_->shownPage(shownTotal_), shownTotal_, kPageSize,
                                            [this](int page) { setPage(page); }));
    }
    layout->addStretch();
}

// Needs at least one waiting booking, because the first one is read for the second line. build()
// and refreshFigures() call it only when waiting_ isn't empty.
QWidget *AppointmentsPage::buildBanner(const std::vector<std::shared_ptr<Appointment>> &waiting) {
    auto *card = new kit::PaintedBox(theme::warningTone.fill, theme::warningTone.border, 1, "onlineBookingBanner");
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(12);
    row->addWidget(kit::iconLabel(lineIcon(LineIcon::bell, theme::warningTone.text), 22));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(textLabel(QString::number(waiting.size()) + QStringLiteral(" online randevu onay bekliyor"), 14,
                               QFont::Bold, theme::warningTone.text, "bannerTitle"));
    const auto &first = waiting.front();
    texts->addWidget(new kit::ElidedLabel(formatDate(first->startAt) + QLatin1Char(' ') + formatTime(first->startAt) +
                                          QStringLiteral(" • ") +
                                          nameOf(customerByIdOrNull(faceOf(store_), first->customerId))));
    row->addLayout(texts, 1);
    auto *show = outlinedButton(QStringLiteral("Göster"), "bannerShow");
    connect(show, &QPushButton::clicked, this, [this] { showWaitingBookings(); });
    row->addWidget(show);
    return card;
}

// Makes the range navigation, the count and the actions, in one row from 682 px of page width,
// which is 650 px of list, and in two rows below that. With a filter the count reads "3/12 kayıt",
// without one "12 kayıt".
QWidget *AppointmentsPage::buildHeader(int shown, int total) {
    auto *card = kit::cardBox("appointmentsHeader");
    const bool oneRow = builtWidth_ >= 682;
    auto *outer = new QVBoxLayout(card);
    outer->setContentsMargins(12, 10, 12, 10);
    outer->setSpacing(8);

    auto *nav = new QHBoxLayout;
    nav->setSpacing(6);
    auto *previous = new QToolButton;
    previous->setObjectName(QStringLiteral("previousRange"));
    previous->setText(QStringLiteral("‹"));
    previous->setToolTip(QStringLiteral("Önceki dönem"));
    previous->setAutoRaise(true);
    previous->setFont(theme::font(22, QFont::Bold));
    connect(previous, &QToolButton::clicked, this, [this] { shiftRange(-1); });
    auto *rangeButton =
        new QPushButton(lineIcon(LineIcon::calendarDay, theme::primary), appointmentrules::rangeLabel(range_));
    rangeButton->setObjectName(QStringLiteral("rangeButton"));
    setButtonKind(rangeButton, ButtonKind::text);
    rangeButton->setFont(theme::font(14, QFont::Bold));
    connect(rangeButton, &QPushButton::clicked, this, [this] { selectRange(); });
    auto *count = textLabel(
        statusFilter_ ? QString::number(shown) + QLatin1Char('/') + QString::number(total) + QStringLiteral(" kayıt")
                      : QString::number(total) + QStringLiteral(" kayıt"),
        12.5, QFont::DemiBold, theme::mutedText, "rangeCount");
    count->setStyleSheet(QStringLiteral("QLabel#rangeCount { background: %1; border-radius: 2px; padding: 4px 9px; }")
                             .arg(theme::rgba(theme::chipBackground)));
    auto *next = new QToolButton;
    next->setObjectName(QStringLiteral("nextRange"));
    next->setText(QStringLiteral("›"));
    next->setToolTip(QStringLiteral("Sonraki dönem"));
    next->setAutoRaise(true);
    next->setFont(theme::font(22, QFont::Bold));
    connect(next, &QToolButton::clicked, this, [this] { shiftRange(1); });
    nav->addWidget(previous);
    nav->addWidget(rangeButton);
    nav->addWidget(count);
    nav->addWidget(next);
    nav->addStretch();

    auto *search = outlinedButton(QStringLiteral("Ara"), "searchButton", appIcon(AppIcon::visibility, theme::primary));
    connect(search, &QPushButton::clicked, this, [this] { showSearch(); });
    // The document is produced by a callback and not handed over ready-made, so it can reflect the
    // range and filter as they are when it is called.
    auto *exporter =
        new ExportMenuButton([this] { return exportDocument(); }, QStringLiteral("Dışa aktar"), true, true);
    // Stays null without the permission to manage appointments, and both arrangements below test
    // it before use.
    QPushButton *add = nullptr;
    if (faceOf(store_).hasPermission(UserPermission::appointmentsManage)) {
        add = new QPushButton(QStringLiteral("+  Randevu ekle"));
        add->setObjectName(QStringLiteral("addAppointment"));
        setButtonKind(add, ButtonKind::filled);
        connect(add, &QPushButton::clicked, this, [this] { addAppointment(); });
    }
    if (oneRow) {
        nav->addWidget(search);
        nav->addWidget(exporter);
        if (add) nav->addWidget(add);
        outer->addLayout(nav);
        return card;
    }
    outer->addLayout(nav);
    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    // The stretch factors share out the width: of 340 px free of spacing, export, search and add
    // get about 100, 90 and 150. Without the add button the first two divide the row 10 to 9.
    actions->addWidget(exporter, 10);
    actions->addWidget(search, 9);
    if (add) actions->addWidget(add, 15);
    // The list may contain a null for the add button, so each pointer is tested before its height
    // is set.
    for (QWidget *w : {static_cast<QWidget *>(search), static_cast<QWidget *>(add)})
        if (w) w->setFixedHeight(40);
    outer->addLayout(actions);
    return card;
}

// Narrow pages get a drop-down, wider ones a row of chips. Both show the unfiltered counts and
// pass the choice to setStatusFilter(), so they behave alike.
QWidget *AppointmentsPage::buildFilters(const std::array<int, 6> &counts, int total) {
    auto *card = kit::cardBox("statusFilters");
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(10, 8, 10, 8);
    if (builtWidth_ < 682) {
        auto *box = new QComboBox;
        box->setObjectName(QStringLiteral("statusFilterBox"));
        // The value -1 stands for "all statuses", which works because the handler treats negative
        // values as no filter; the other items carry the enum's number.
        box->addItem(QStringLiteral("Durum: Tümü (") + QString::number(total) + QLatin1Char(')'), -1);
        for (AppointmentStatus status : kStatusOrder) {
            box->addItem(statusDot(status),
                         QStringLiteral("Durum: ") + appointmentStatusLabel(status) + QStringLiteral(" (") +
                             QString::number(counts[std::size_t(status)]) + QLatin1Char(')'),
                         int(status));
        }
        // The item is found by its stored number and not by its position, since the display order
        // differs from the enum as a matter of principle. Without a filter the first item is
        // selected.
        box->setCurrentIndex(statusFilter_ ? box->findData(int(*statusFilter_)) : 0);
        // activated is sent only for a choice made by the user, so setting the current item from
        // code can't start another round of filtering.
        connect(box, &QComboBox::activated, this, [this, box](int index) {
            const int value = box->itemData(index).toInt();
            setStatusFilter(value < 0 ? std::nullopt : std::optional(AppointmentStatus(value)));
        });
        row->addWidget(box, 1);
        return card;
    }
    auto *chips = new QWidget;
    auto *flow = new FlowLayout(6, 6, false, chips);
    // Makes one chip; an empty status is the chip for all records, which gets no dot and uses the
    // primary colour. A chosen chip is bold, with border and text in its status colour on a fill
    // of the same colour at 12 % opacity.
    const auto chip = [this](const QString &text, std::optional<AppointmentStatus> status, bool selected) {
        auto *button = new QPushButton(text);
        button->setObjectName(QStringLiteral("statusFilterChip"));
        button->setCheckable(true);
        button->setChecked(selected);
        button->setFont(theme::font(12.5, selected ? QFont::Bold : QFont::Normal));
        if (status) button->setIcon(statusDot(*status));
        button->setIconSize(QSize(10, 10));
        button->setCursor(Qt::PointingHandCursor);
        const QColor colour = status ? theme::appointmentStatusColour(*status) : theme::primary;
        button->setStyleSheet(
            QStringLiteral(
                "QPushButton#statusFilterChip { border: 1px solid %1; border-radius: 14px; padding: 4px 12px; "
                "background: %2; color: %3; } QPushButton#statusFilterChip:checked { background: %4; "
                "border-color: %5; color: %5; }")
                .arg(theme::rgba(theme::outline), theme::rgba(theme::surface), theme::rgba(theme::onSurface),
                     theme::rgba(colour, 0.12), theme::rgba(colour)));
        connect(button, &QPushButton::clicked, this, [this, status] { setStatusFilter(status); });
        return button;
    };
    flow->addWidget(
        chip(QStringLiteral("Tümü (") + QString::number(total) + QLatin1Char(')'), std::nullopt, !statusFilter_));
    // An empty filter equals none of the statuses, so without a filter only the first chip is
    // checked.
    for (AppointmentStatus status : kStatusOrder)
        flow->addWidget(chip(appointmentStatusLabel(status) + QStringLiteral(" (") +
                                 QString::number(counts[std::size_t(status)]) + QLatin1Char(')'),
                             status, statusFilter_ == status));
    row->addWidget(chips, 1);
    return card;
}

// The wide card, in columns from left to right: status bar, date and time, avatar, texts, amount
// and actions. Columns with a fixed width keep the cards aligned under each other, while the texts
// take what is left.
QWidget *AppointmentsPage::buildDesktopCard(const std::shared_ptr<Appointment> &appointment, bool mayManage,
                                            bool maySeeCustomers) {
    const auto [customer, service, member] = rowRecords(faceOf(store_), pageCustomers_, *appointment);
    // Decides both whether the ticket button can be clicked and which label a missing ticket gets,
    // so "Adisyon aç" appears only to a user who may open one.
    const bool ticketAction = hasTicketAction(appointment);
    const TicketState ticket = ticketState(pageTickets_.value(appointment->id), ticketAction);
    // A tap on the card itself opens the details. The appointment is captured by shared_ptr, so it
    // stays valid even if the store drops the record while the card is on show.
    auto *card = tapCard([this, appointment] { openDetail(appointment); });
    card->setProperty("appointmentId", appointment->id);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(10);
    row->addWidget(statusBar(theme::appointmentStatusColour(appointment->status), 3, 40), 0, Qt::AlignVCenter);
    // The texts stand together in the middle of the row, however tall its buttons make it.
    auto *when = new QVBoxLayout;
    when->setContentsMargins(0, 0, 0, 0);  // the column is as wide as its date
    when->setSpacing(0);
    when->addStretch();
    QLabel *date = textLabel(formatDate(appointment->startAt), 11, QFont::Normal, theme::mutedText);
    when->addWidget(date);
    when->addWidget(textLabel(formatTime(appointment->startAt), 13, QFont::Black, theme::onSurface, "startTime"));
    when->addStretch();
    auto *whenBox = new QWidget;
    whenBox->setLayout(when);
    // The column is 62 px wide unless the date needs more in the font in use, in which case it
    // grows to the date's own width instead of cutting it.
    whenBox->setFixedWidth(std::max(kDesktopDateWidth, date->sizeHint().width()));
    row->addWidget(whenBox);
    if (customer) row->addWidget(new CustomerAvatar(*customer, 27), 0, Qt::AlignVCenter);
    auto *names = new QVBoxLayout;
    names->setSpacing(1);
    names->addStretch();
    // The name is a link only if the user may see customers and a profile action has been
    // registered; openCustomer() tests both again on the click.
    names->addWidget(nameLink(nameOf(customer), 11.5, maySeeCustomers && areas_.actions.showCustomerProfile,
                              [this, appointment] { openCustomer(appointment); }));
    auto *detail = new kit::ElidedLabel(nameOf(service) + QStringLiteral(" • ") + nameOf(member));
    detail->setFont(theme::font(11));
    detail->setStyleSheet(QStringLiteral("color: %1;").arg(theme::rgba(theme::mutedText)));
    names->addWidget(detail);
    // A note of blanks only is treated as none here, so it leaves no empty line in the card.
    if (!appointment->notes.trimmed().isEmpty()) names->addWidget(noteLine(appointment->notes));
    names->addStretch();
    row->addLayout(names, 1);

    auto *amount = new QVBoxLayout;
    amount->setSpacing(0);
    amount->addStretch();
    // partlyPaid guarantees a ticket, so reading it needs no further test. A total of 500 with 200
    // paid shows 500, 200 and the remainder; in all other cases the appointment's own price is
    // shown.
    if (ticket.partlyPaid) {
        amount->addWidget(textLabel(QStringLiteral("TOPLAM"), 9.5, QFont::Bold, theme::mutedText), 0, Qt::AlignRight);
        amount->addWidget(textLabel(money(ticket.ticket->total()), 12, QFont::Bold), 0, Qt::AlignRight);
        amount->addWidget(textLabel(QStringLiteral("Ödenen ") + money(ticket.ticket->paidAmount()), 10.5, QFont::Normal,
                                    theme::success),
                          0, Qt::AlignRight);
        amount->addWidget(textLabel(QStringLiteral("Kalan ") + money(ticket.ticket->balance()), 10.5, QFont::Normal,
                                    theme::dangerText),
                          0, Qt::AlignRight);
    } else {
        amount->addWidget(textLabel(QStringLiteral("TUTAR"), 9.5, QFont::Bold, theme::mutedText), 0, Qt::AlignRight);
        amount->addWidget(textLabel(money(appointment->price), 12, QFont::Bold, theme::onSurface, "amount"), 0,
                          Qt::AlignRight);
    }
    amount->addStretch();
    auto *amountBox = new QWidget;
    amountBox->setObjectName(QStringLiteral("amountColumn"));
    amountBox->setLayout(amount);
    // A price alone keeps 108 px: at 67 one of five digits and more would be cut.
    amountBox->setFixedWidth(ticket.partlyPaid ? 118 : 108);
    row->addWidget(amountBox);

    auto *actions = new QVBoxLayout;
    actions->setSpacing(5);
    auto *first = new QHBoxLayout;
    first->setSpacing(6);
    // The status badge gets the permission to manage, the page and the store, as it is shared with
    // buildRow(). It expands here, so it and the ticket button split the first line evenly.
    QWidget *badge = appointmentStatusBadge(this, store_, appointment, mayManage);
    badge->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    first->addWidget(badge, 1, Qt::AlignVCenter);
    auto *ticketButton = new QPushButton(ticket.icon, ticket.label);
    ticketButton->setObjectName(QStringLiteral("ticketStateButton"));
    setButtonKind(ticketButton, ButtonKind::outlined);
    // The extra rule keeps the ticket state's colour when the button is disabled, because for a
    // user without the action the button still serves as the display of that state.
    compactCardButton(
        ticketButton, 30,
        QStringLiteral("QPushButton#ticketStateButton:disabled { color: %1; }").arg(theme::rgba(ticket.colour)));
    ticketButton->setEnabled(ticketAction);
    connect(ticketButton, &QPushButton::clicked, this, [this, appointment] { openTicket(appointment); });
    ticketButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    first->addWidget(ticketButton, 1);
    actions->addLayout(first);
    auto *second = new QHBoxLayout;
    second->setSpacing(6);
    second->addStretch();
    auto *detailButton =
        outlinedButton(QStringLiteral("Detay"), "detailButton", appIcon(AppIcon::visibility, theme::primary));
    compactCardButton(detailButton, 29);
    connect(detailButton, &QPushButton::clicked, this, [this, appointment] { openDetail(appointment); });
    second->addWidget(detailButton);
    if (maySeeCustomers && areas_.actions.showCustomerProfile) {
        auto *customerButton =
            outlinedButton(QStringLiteral("Müşteri"), "customerButton", lineIcon(LineIcon::personCard));
        compactCardButton(customerButton, 29);
        connect(customerButton, &QPushButton::clicked, this, [this, appointment] { openCustomer(appointment); });
        second->addWidget(customerButton);
    }
    auto *more = new QToolButton;
    more->setObjectName(QStringLiteral("moreActions"));
    more->setText(QStringLiteral("⋯"));
    more->setToolTip(QStringLiteral("Diğer işlemler"));
    more->setFixedSize(31, 29);
    // Hides the small arrow that a tool button with a menu draws by itself, which would otherwise
    // crowd the "⋯" in a button 31 px wide.
    more->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    more->setPopupMode(QToolButton::InstantPopup);
    // The menu is a child of its button and is removed along with the card. The ticket entry
    // repeats the button above and is left out when the user has no ticket action.
    auto *menu = new QMenu(more);
    if (ticketAction)
        connect(menu->addAction(ticket.icon, ticket.label), &QAction::triggered, this,
                [this, appointment] { openTicket(appointment); });
    // The text depends on whether a note exists; the entry stays visible without the permission to
    // manage but can't be chosen.
    QAction *noteAction =
        menu->addAction(lineIcon(LineIcon::note),
                        appointment->notes.isEmpty() ? QStringLiteral("Not ekle") : QStringLiteral("Notu düzenle"));
    noteAction->setEnabled(mayManage);
    connect(noteAction, &QAction::triggered, this, [this, appointment] { editNote(appointment); });
    more->setMenu(menu);
    second->addWidget(more);
    actions->addLayout(second);
    auto *actionBox = new QWidget;
    actionBox->setObjectName(QStringLiteral("actionColumn"));
    actionBox->setLayout(actions);
    // With a page of 1012 px the card has 980 px and the actions get 318; at 1011 px they get 286.
    // The band hook tests the same limit, so both have to change together.
    actionBox->setFixedWidth(builtWidth_ - kListMargins >= kWideActionsCard ? 318 : 286);
    row->addWidget(actionBox, 0, Qt::AlignVCenter);
    return card;
}

// The card for lists narrower than 880 px. Its two forms depend on the window's width and not on
// the page's; the property oneLine records which one was built. Date, names and buttons are made
// once and then arranged for the form in use.
QWidget *AppointmentsPage::buildRow(const std::shared_ptr<Appointment> &appointment, bool mayManage,
                                    bool maySeeCustomers) {
    // On a wide window the narrow list's row stands in one line; narrower, in a column.
    const bool oneLine = builtScreenWidth_ >= kWideRowScreen;
    const auto [customer, service, member] = rowRecords(faceOf(store_), pageCustomers_, *appointment);
    // canOpen is left at false because this card doesn't show the state's label; it uses only the
    // ticket and the partlyPaid flag.
    const TicketState ticket = ticketState(pageTickets_.value(appointment->id));
    const QString creator = appointmentCreatorName(faceOf(store_), *appointment);
    const bool customerAction = maySeeCustomers && areas_.actions.showCustomerProfile;
    auto *card = new kit::PaintedBox(theme::surface, theme::outline, 1, "appointmentRow");
    card->setProperty("appointmentId", appointment->id);
    card->setProperty("oneLine", oneLine);
    auto *outer = new QHBoxLayout(card);
    outer->setContentsMargins(0, 0, 10, 0);
    outer->setSpacing(10);
    // This bar has no fixed height and fills the card from top to bottom; the zero margins on the
    // left, above and below let it touch the edge.
    outer->addWidget(statusBar(theme::appointmentStatusColour(appointment->status), oneLine ? 5 : 4));
    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 10, 0, 10);
    column->setSpacing(8);
    auto *top = new QHBoxLayout;
    top->setSpacing(10);
    auto *when = new QVBoxLayout;
    when->setSpacing(0);
    when->addWidget(textLabel(formatDate(appointment->startAt), 11, QFont::DemiBold, theme::mutedText));
    when->addWidget(textLabel(formatTime(appointment->startAt), 17, QFont::Black, theme::onSurface, "startTime"));
    // The end is computed from start and duration: 10:15 with 30 minutes shows 10:45 under the
    // start.
    when->addWidget(textLabel(formatTime(appointmentrules::endOf(appointment->startAt, appointment->durationMinutes)),
                              11, QFont::Normal, theme::mutedText));
    auto *whenBox = new QWidget;
    whenBox->setLayout(when);
    whenBox->setFixedWidth(88);  // the date in the fonts at hand needs more than 78 px
    top->addWidget(whenBox, 0, Qt::AlignTop);
    if (customer) top->addWidget(new CustomerAvatar(*customer, oneLine ? 36 : 38), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(nameLink(nameOf(customer), oneLine ? 16 : 15, customerAction,
                              [this, appointment] { openCustomer(appointment); }));
    // Badges are only for real customers; an anonymous guest or a record that wasn't found gets
    // none.
    if (customer && !isAnonymousCustomerId(customer->id))
        texts->addWidget(new CustomerBadges(faceOf(store_), *customer, true, 3));
    // Empty unless the ticket is partly paid, when it replaces the appointment's price in the text
    // line. It starts with a separator, as it is joined directly to the staff member's name.
    const QString amounts = ticket.partlyPaid ? QStringLiteral(" · Toplam ") + money(ticket.ticket->total()) +
                                                    QStringLiteral(" · Ödenen ") + money(ticket.ticket->paidAmount()) +
                                                    QStringLiteral(" · Kalan ") + money(ticket.ticket->balance())
                                              : QString();
    if (oneLine) {
        texts->addWidget(kit::paragraph(nameOf(service), 12.5, theme::onSurface));
        texts->addWidget(
            kit::paragraph(nameOf(member) + (ticket.partlyPaid ? amounts
                                                               : QStringLiteral(" · ") + money(appointment->price) +
                                                                     QStringLiteral(" · ") + appointment->priceSource),
                           12.5, theme::mutedText));
    } else {
        texts->addWidget(
            kit::paragraph(nameOf(service) + QStringLiteral(" · ") + nameOf(member) +
                               (ticket.partlyPaid ? amounts : QStringLiteral(" · ") + money(appointment->price)),
                           12.5, theme::mutedText));
    }
    if (!creator.isEmpty())
        texts->addWidget(textLabel(QStringLiteral("Randevuyu açan: ") + creator, 11.5, QFont::Normal, theme::hintText,
                                   "creatorLine"));
    // In the one-line form the note stands under the texts; the column form adds it further down
    // across the full width. Each form adds it once.
    if (oneLine && !appointment->notes.isEmpty()) texts->addWidget(noteBox(appointment->notes));
    top->addLayout(texts, 1);

    QWidget *badge = appointmentStatusBadge(this, store_, appointment, mayManage);
    auto *detailButton =
        outlinedButton(QStringLiteral("Detay"), "detailButton", appIcon(AppIcon::visibility, theme::primary));
    connect(detailButton, &QPushButton::clicked, this, [this, appointment] { openDetail(appointment); });
    QPushButton *customerButton = nullptr;
    if (customerAction) {
        customerButton =
            outlinedButton(QStringLiteral("Müşteri kartı"), "customerButton", lineIcon(LineIcon::personCard));
        connect(customerButton, &QPushButton::clicked, this, [this, appointment] { openCustomer(appointment); });
    }
    // Chooses only the label or tooltip of the ticket button; a paid ticket can still be opened
    // from here.
    const bool paid = ticket.ticket && ticket.ticket->status == TicketStatus::paid;
    const QString noteTip = appointment->notes.isEmpty() ? QStringLiteral("Not ekle") : QStringLiteral("Notu düzenle");

    // Completes and returns the one-line form, where ticket and note shrink to icons with tooltips
    // so that everything fits beside the texts. The code after this block is reached only for the
    // column form.
    if (oneLine) {
        badge->setFixedWidth(160);
        top->addWidget(badge, 0, Qt::AlignTop);
        top->addWidget(detailButton, 0, Qt::AlignTop);
        if (customerButton) top->addWidget(customerButton, 0, Qt::AlignTop);
        const auto iconButton = [](const QIcon &icon, const QString &tip, const char *name) {
            auto *button = new QToolButton;
            button->setObjectName(QLatin1String(name));
            button->setIcon(icon);
            button->setIconSize(QSize(18, 18));
            button->setToolTip(tip);
            button->setAutoRaise(true);
            button->setCursor(Qt::PointingHandCursor);
            return button;
        };
        if (hasTicketAction(appointment)) {
            auto *ticketButton =
                iconButton(lineIcon(LineIcon::receipt, theme::primary),
                           paid ? QStringLiteral("Ödendi") : QStringLiteral("Adisyon"), "rowTicketButton");
            connect(ticketButton, &QToolButton::clicked, this, [this, appointment] { openTicket(appointment); });
            top->addWidget(ticketButton, 0, Qt::AlignTop);
        }
        auto *note = iconButton(lineIcon(LineIcon::note, theme::primary), noteTip, "noteButton");
        note->setEnabled(mayManage);
        connect(note, &QToolButton::clicked, this, [this, appointment] { editNote(appointment); });
        top->addWidget(note, 0, Qt::AlignTop);
        column->addLayout(top);
        outer->addLayout(column, 1);
        return card;
    }

    column->addLayout(top);
    if (!appointment->notes.isEmpty()) column->addWidget(noteBox(appointment->notes));
    // In the column form the badge takes the full width on a line of its own, and the buttons
    // below it wrap to further lines as the card gets narrower.
    badge->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(badge);
    auto *buttons = new QWidget;
    auto *flow = new FlowLayout(6, 6, false, buttons);
    flow->addWidget(detailButton);
    if (customerButton) flow->addWidget(customerButton);
    if (hasTicketAction(appointment)) {
        auto *ticketButton = outlinedButton(paid ? QStringLiteral("Ödendi") : QStringLiteral("Adisyon"),
                                            "rowTicketButton", lineIcon(LineIcon::receipt));
        connect(ticketButton, &QPushButton::clicked, this, [this, appointment] { openTicket(appointment); });
        flow->addWidget(ticketButton);
    }
    auto *note = outlinedButton(QStringLiteral("Not"), "noteButton", lineIcon(LineIcon::note));
    note->setToolTip(noteTip);
    note->setEnabled(mayManage);
    connect(note, &QPushButton::clicked, this, [this, appointment] { editNote(appointment); });
    flow->addWidget(note);
    column->addWidget(buttons);
    outer->addLayout(column, 1);
    return card;
}

// The card of a follow-up, in one line from 880 px of window width and in a column below. The item
// is copied into each handler, because clinical_ may be replaced by a refresh while the card is
// still on screen.
QWidget *AppointmentsPage::buildClinicalCard(const VeterinaryAgendaItem &item, bool mayManage, bool maySeeCustomers) {
    const bool oneLine = builtScreenWidth_ >= kWideClinicalScreen;
    const bool customerAction = maySeeCustomers && areas_.actions.showCustomerProfile;
    auto *card = tapCard(
        [this, item] {
            if (areas_.actions.openAgendaItemSource) areas_.actions.openAgendaItemSource(this, item, store_);
        },
        "clinicalCard");
    card->setProperty("sourceId", item.sourceId);
    card->setProperty("oneLine", oneLine);

    // The visit status: a menu for those who may manage while the follow-up is still open.
    const bool menu = mayManage && item.workStatus != VeterinaryAgendaWorkStatus::completed &&
                      item.workStatus != VeterinaryAgendaWorkStatus::nextDateGiven;
    // The chip acts as a menu only for users who may manage and while no result has been reached.
    // A follow-up marked as not attended still has the menu, so that mark can be changed back.
    auto *status = new kit::StatusChip(item.statusLabel(), workStatusColour(item.workStatus), menu, false);
    status->setObjectName(QStringLiteral("clinicalStatusButton"));
    if (menu) {
        status->setToolTip(QStringLiteral("Klinik takip durumunu değiştir"));
        connect(status, &QPushButton::clicked, this, [this, status, item] {
            auto *choices = new QMenu(status);
            choices->setObjectName(QStringLiteral("clinicalStatusMenu"));
            // popup() returns at once, so the menu can't be a local object; it is created on each
            // click and removes itself when it closes.
            choices->setAttribute(Qt::WA_DeleteOnClose);
            const std::pair<const char *, VeterinaryAgendaVisitStatus> options[] = {
                {"Bekliyor", VeterinaryAgendaVisitStatus::waiting},
                {"Geldi", VeterinaryAgendaVisitStatus::arrived},
                {"Gelmedi", VeterinaryAgendaVisitStatus::noShow}};
            // The labels are byte strings in the source's UTF-8 and are converted here. Each entry
            // copies the item and its value, since the loop and its array are gone by the time one
            // is chosen.
            for (const auto &[label, value] : options)
                connect(choices->addAction(QString::fromUtf8(label)), &QAction::triggered, this,
                        [this, item, value] { changeClinicalVisitStatus(item, value); });
            // Places the menu directly under the chip's lower left corner, in screen coordinates
            // as popup() needs them.
            choices->popup(status->mapToGlobal(QPoint(0, status->height())));
        });
    }
    const QString who = item.customerName + QStringLiteral(" • ") + item.patientName;
    auto *name = nameLink(who, 11.5, customerAction, [this, item] { openClinicalCustomer(item); });
    // Trimmed, so that a detail made only of blanks adds neither text nor a dangling separator in
    // either form.
    const QString detail = item.detail.trimmed();
    const QString kindLine = clinicalKindLabel(item.kind) + QStringLiteral(" • ") + item.title;

    auto *outer = new QHBoxLayout(card);
    outer->setContentsMargins(0, 0, 10, 0);
    outer->setSpacing(10);
    outer->addWidget(statusBar(clinicalKindColour(item.kind), 4));
    if (oneLine) {
        auto *when = new QVBoxLayout;
        when->setSpacing(0);
        when->addWidget(textLabel(formatDate(item.date), 11, QFont::Normal, theme::mutedText));
        when->addWidget(textLabel(formatTime(item.date), 13, QFont::Black, theme::onSurface, "startTime"));
        auto *whenBox = new QWidget;
        whenBox->setLayout(when);
        whenBox->setFixedWidth(86);
        outer->addWidget(whenBox);
        outer->addWidget(kit::iconLabel(clinicalKindIcon(item.kind), 23));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        texts->addWidget(name);
        auto *line = new kit::ElidedLabel(detail.isEmpty() ? kindLine : kindLine + QStringLiteral(" • ") + detail);
        line->setObjectName(QStringLiteral("clinicalDetail"));
        line->setFont(theme::font(11));
        line->setStyleSheet(QStringLiteral("color: %1;").arg(theme::rgba(theme::mutedText)));
        texts->addWidget(line);
        outer->addLayout(texts, 1);
        // All chips are at least 115 px wide, which lines them up from card to card; a longer
        // status text widens its own chip instead of being cut.
        status->setFixedWidth(std::max(115, status->sizeHint().width()));
        outer->addWidget(status);
        auto *open = outlinedButton(QStringLiteral("Detay"), "clinicalDetailButton",
                                    appIcon(AppIcon::visibility, theme::primary));
        connect(open, &QPushButton::clicked, this, [this, item] {
            if (areas_.actions.openAgendaItemSource) areas_.actions.openAgendaItemSource(this, item, store_);
        });
        outer->addWidget(open);
        card->setMinimumHeight(58);
        return card;
    }
    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 10, 0, 10);
    column->setSpacing(4);
    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    top->addWidget(kit::iconLabel(clinicalKindIcon(item.kind), 21));
    auto *kind = new kit::ElidedLabel(kindLine);
    kind->setObjectName(QStringLiteral("clinicalKind"));
    kind->setFont(theme::font(12.5, QFont::Black));
    top->addWidget(kind, 1);
    top->addWidget(status);
    column->addLayout(top);
    column->addWidget(name);
    const QString when = formatDateTime(item.date);
    column->addWidget(
        kit::paragraph(detail.isEmpty() ? when : when + QStringLiteral(" • ") + detail, 11.5, theme::mutedText));
    outer->addLayout(column, 1);
    return card;
}

// Permission and action are tested again at the click, as the card may have been built before they
// changed. A missing customer is reported with a message for 4 seconds.
void AppointmentsPage::openClinicalCustomer(const VeterinaryAgendaItem &item) {
    if (!faceOf(store_).hasPermission(UserPermission::customersView) || !areas_.actions.showCustomerProfile) return;
    const auto customer = customerByIdOrNull(faceOf(store_), item.customerId);
    if (!customer) {
        showSnackBar(this, QStringLiteral("Müşteri kartı bulunamadı."), 4000);
        return;
    }
    // A follow-up has no appointment to pass on, so the last argument is null, where
    // openCustomer() hands over its appointment.
    areas_.actions.showCustomerProfile(this, faceOf(store_).hasPermission(UserPermission::customersManage), customer,
                                       store_, nullptr);
}

// The item is taken by value because this coroutine may wait for an answer longer than the card
// that started it exists.
QCoro::Task<> AppointmentsPage::changeClinicalVisitStatus(VeterinaryAgendaItem item,
                                                          VeterinaryAgendaVisitStatus status) {
    // Only kinds with a source type can store a visit status; for the others the function ends
    // without a change or message.
    const std::optional<QString> sourceType = agendaSourceType(item.kind);
    if (!sourceType) co_return;
    const QPointer<AppointmentsPage> alive(this);
    // Only the mark for not attending asks first; waiting and arrived are stored at once. After
    // the question the page must still exist, since store_ is reached through it.
    if (status == VeterinaryAgendaVisitStatus::noShow) {
        const bool sure = co_await kit::confirm(
            this, QStringLiteral("clinicalNoShowDialog"), QStringLiteral("Gelmedi olarak işaretle"),
            item.patientName + QStringLiteral(" / ") + item.customerName +
                QStringLiteral(" için bu klinik takip Gelmedi olarak işaretlensin mi?"),
            QStringLiteral("Gelmedi"), QStringLiteral("Vazgeç"));
        if (!sure || !alive) co_return;
    }
    // The update runs as part of the condition, and a returned text means it was refused. A
    // success shows nothing here; the list learns of it through the store's change signal.
    if (const std::optional<QString> refusal =
            updateVeterinaryAgendaVisitStatus(store_, item.sourceId, *sourceType, status);
        refusal && alive) {
        // Removes a message that is still showing, so the refusal appears without delay.
        hideSnackBar(this);
        showSnackBar(this, *refusal, 4000);
    }
}

// Starts the dialog's coroutine and lets it run on its own. It refers to the store and the
// actions, which belong to objects outside the page, so it doesn't depend on the card that was
// clicked.
void AppointmentsPage::openDetail(const std::shared_ptr<Appointment> &appointment) {
    showAppointmentDetailDialog(this, appointment, store_, areas_.actions);
}

// The ticket map covers only the appointments of the current page, so this answer is meant for
// cards being built from it. Someone who may only view gets the action if a ticket exists; someone
// who may manage gets it also without one, as it can then be created.
bool AppointmentsPage::hasTicketAction(const std::shared_ptr<Appointment> &appointment) const {
    if (!faceOf(store_).hasPermission(UserPermission::ticketsView) || !areas_.actions.showSalesTicket) return false;
    return pageTickets_.value(appointment->id) || faceOf(store_).hasPermission(UserPermission::ticketsManage);
}

void AppointmentsPage::openTicket(const std::shared_ptr<Appointment> &appointment) {
    if (!faceOf(store_).hasPermission(UserPermission::ticketsView) || !areas_.actions.showSalesTicket) return;
    // The ticket is looked up in the store again and not taken from pageTickets_, because it may
    // have been opened or cancelled since the card was built. Relying on the old map could create
    // a second ticket or show an outdated one.
    auto ticket = ticketForAppointment(faceOf(store_), appointment->id);
    // Creating needs the permission to manage tickets, while showing an existing one needs only
    // the permission to view; the order of these tests keeps a viewer from creating one by a
    // click.
    if (!ticket && !faceOf(store_).hasPermission(UserPermission::ticketsManage)) return;
    // Creating the ticket (or the line on the customer's open ticket of the day) announces it.
    if (!ticket) ticket = openTicketForAppointment(store_, *appointment);
    areas_.actions.showSalesTicket(this, ticket, store_);
}

// Repeats the permission test of the card at the time of the click, and does nothing if the
// customer can't be found. The appointment goes along so the profile knows where it was opened
// from; the flag says whether the user may manage customers.
void AppointmentsPage::openCustomer(const std::shared_ptr<Appointment> &appointment) {
    if (!faceOf(store_).hasPermission(UserPermission::customersView) || !areas_.actions.showCustomerProfile) return;
    const auto customer = customerByIdOrNull(faceOf(store_), appointment->customerId);
    if (!customer) return;
    areas_.actions.showCustomerProfile(this, faceOf(store_).hasPermission(UserPermission::customersManage), customer,
                                       store_, appointment);
}

void AppointmentsPage::editNote(const std::shared_ptr<Appointment> &appointment) {
    showAppointmentNoteDialog(this, store_, appointment, QStringLiteral("Personelin randevuda göreceği not"),
                              QStringLiteral("Örn. Katlı kesim istiyor; önler kısa olmasın."));
}

// The page may be closed while the dialog waits, so it is tested before setRange() touches its
// members. Leaving the dialog without a choice keeps the present range.
QCoro::Task<> AppointmentsPage::selectRange() {
    const QPointer<AppointmentsPage> alive(this);
    const std::optional<DayRange> chosen = co_await showAppointmentRangeDialog(this, range_);
    co_await waitForDialogRouteToSettle();
    if (chosen && alive) setRange(*chosen);
}

// Proposes the first day of the shown range as the date. After saving, the page moves to the day
// of the new appointment, so a booking for 12 May at 14:30 shows the range 12 to 12 May.
QCoro::Task<> AppointmentsPage::addAppointment() {
    const QPointer<AppointmentsPage> alive(this);
    const std::optional<LocalDateTime> saved = co_await showNewAppointmentDialog(this, store_, areas_, selectedDay_);
    if (!saved || !alive) co_return;
    // The filter is cleared so that the new appointment can't be hidden by it; this comes before
    // setRange(), which makes the list take up both changes at once.
    statusFilter_.reset();
    setRange({*saved, *saved});
}

// Searches beyond the shown range and ignores the status filter. The entries are collected and
// turned into search texts before the dialog opens, so changes made in the store while it is open
// don't appear in it.
QCoro::Task<> AppointmentsPage::showSearch() {
    const QPointer<AppointmentsPage> alive(this);
    std::vector<ScheduleEntry> found;
    for (const auto &a : faceOf(store_).appointments)
        if (appointmentVisibleToCurrentUser(faceOf(store_), *a)) found.push_back({a, std::nullopt});
    // Follow-ups of the current branch only, ten years ahead.
    for (VeterinaryAgendaItem &item : buildVeterinaryAgendaItems(
             faceOf(store_),
             {.branchId = faceOf(store_).currentBranchId, .horizonDays = 3650, .withAppointments = false}))
        if (item.kind != VeterinaryAgendaKind::appointment) found.push_back({nullptr, std::move(item)});
    // Newest first, the reverse of the list on the page: the comparison has its sides swapped.
    std::stable_sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return b.date() < a.date(); });

    std::vector<RecordSearchEntry<ScheduleEntry>> entries;
    entries.reserve(found.size());
    const QIcon icon = lineIcon(LineIcon::event, theme::primary);
    const QString dot = QStringLiteral(" · ");
    for (ScheduleEntry &entry : found) {
        if (const auto &a = entry.appointment) {
            const auto customer = customerByIdOrNull(faceOf(store_), a->customerId);
            const QString service = nameOf(serviceByIdOrNull(faceOf(store_), a->serviceId));
            const QString member = nameOf(staffByIdOrNull(faceOf(store_), a->staffId));
            const QString status = appointmentStatusLabel(a->status);
            const QString when = formatDateTime(a->startAt);
            const QString subtitle = when + dot + service + dot + member + dot + status;
            // The text searched is wider than what is displayed: phone number, note and id can be
            // found although the result line doesn't show them.
            const QString text = QStringList{nameOf(customer), customer ? customer->phone : QString(),
                                             service,          member,
                                             status,           when,
                                             a->notes,         a->id}
                                     .join(QLatin1Char(' '));
            // The entry is moved into the result, which empties the one the reference a belongs
            // to. Everything needed from the appointment is therefore read into locals first, and
            // the loop continues without touching it again.
            entries.push_back({std::move(entry), nameOf(customer), subtitle, text, icon});
            continue;
        }
        const VeterinaryAgendaItem &item = *entry.clinicalItem;
        const QString kind = clinicalKindLabel(item.kind);
        const QString when = formatDateTime(item.date);
        const QString subtitle = when + dot + kind + dot + item.title + dot + item.statusLabel();
        const QString text =
            QStringList{item.customerName, item.patientName, item.title, item.detail, item.statusLabel(), kind, when,
                        item.sourceId}
                .join(QLatin1Char(' '));
        // Icon and title are taken before the move below, because item refers to data inside the
        // entry that is moved away.
        const QIcon kindIcon = clinicalKindIcon(item.kind);
        const QString title = item.customerName + QStringLiteral(" • ") + item.patientName;
        entries.push_back({std::move(entry), title, subtitle, text, kindIcon});
    }
    const QString noun = QStringLiteral("kayıt");
    const QString empty = QStringLiteral("Aramaya uygun randevu veya klinik takip bulunamadı.");
    const QString hint = QStringLiteral("Müşteri, hasta, hizmet, kontrol, aşı, personel veya tarih");
    const QString label = QStringLiteral("Kayıt ara");
    const QString title = QStringLiteral("Randevu / klinik takip bul");
    const std::optional<ScheduleEntry> picked =
        co_await showRecordSearchDialog(this, noun, empty, std::move(entries), hint, label, title);
    // The result is opened only after the search dialog has settled and if the page still exists,
    // since both ways use it as their parent.
    co_await waitForDialogRouteToSettle();
    if (!picked || !alive) co_return;
    // An appointment opens the detail dialog of this area, a follow-up goes to the registered
    // action for its source; if none is registered, nothing happens.
    if (picked->appointment)
        co_await showAppointmentDetailDialog(this, picked->appointment, store_, areas_.actions);
    else if (areas_.actions.openAgendaItemSource)
        areas_.actions.openAgendaItemSource(this, *picked->clinicalItem, store_);
}
