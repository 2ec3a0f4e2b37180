/*
 * Draws the day's overview: figures, low stock, veterinary follow-ups and today's appointments.
 * Store and session changes pass through scheduleRebuild and rebuildWhenNothingIsOpen to rebuild,
 * which puts up headings and figures at once and leaves follow-ups, appointment rows and the
 * removal of the old drawing to short queued steps. The steps share a Build that holds what is
 * left to add, and a step posted for a dropped drawing does nothing. A redraw waits while the page
 * is hidden or a menu or dialog is open. Other areas are reached through areas_.actions, whose
 * callbacks may be empty and are tested before use.
 */
#include "modules/dashboard/dashboard_page.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/records/appointment.h"
#include "core/records/business.h"
#include "core/records/customer.h"
#include "core/records/stock.h"
#include "core/rules/formatters.h"
#include "core/store/app_store_dashboard.h"
#include "core/store/app_store_lookups.h"
#include "core/store/clinical_kinds.h"
#include "core/store/dashboard_figures.h"
#include "core/store/store_face.h"
#include "kit/dialog_barrier.h"
#include "kit/flow_layout.h"
#include "kit/keyboard_safe_dialog.h"
#include "kit/line_icons.h"
#include "kit/page_kit.h"
#include "kit/stat_card.h"
#include "kit/theme.h"
#include "kit/theme_icons.h"
#include "shared/appointment_note_dialog.h"
#include "shared/appointment_status_flow.h"
#include "shared/customer_avatar.h"
#include "shared/customer_badges.h"

namespace {

// Passed to the follow-up search. The text for an empty summary spells out "30 gün", so the two
// have to change together.
constexpr int kReminderHorizonDays = 30;
// Limits only the follow-up lines drawn; the chips above them count the whole list.
constexpr int kPreviewCount = 4;

// The order of the status menu. A status left out of this array cannot be chosen from the
// dashboard.
constexpr AppointmentStatus kStatusOrder[] = {AppointmentStatus::pending,   AppointmentStatus::confirmed,
                                              AppointmentStatus::arrived,   AppointmentStatus::completed,
                                              AppointmentStatus::cancelled, AppointmentStatus::noShow};

LineIcon reminderIcon(VeterinaryReminderIcon icon) {
    switch (icon) {
        case VeterinaryReminderIcon::repeatCalendar:
            return LineIcon::eventRepeat;
        case VeterinaryReminderIcon::vaccine:
            return LineIcon::vaccine;
        case VeterinaryReminderIcon::liquidMedicine:
            return LineIcon::medicine;
        case VeterinaryReminderIcon::pestControl:
            return LineIcon::bug;
        case VeterinaryReminderIcon::healthShield:
            return LineIcon::healthShield;
    }
    // Reached only by a value outside the enumerators above. With no default case, a compiler that
    // checks switches can still point out an enumerator added later.
    return LineIcon::eventRepeat;
}

using kit::ElidedLabel;
using kit::PaintedBox;
using kit::textLabel;

QFont sizedFont(int pixelSize, int weight = QFont::Normal) {
    return theme::font(pixelSize, static_cast<QFont::Weight>(weight));
}

QLabel *iconLabel(LineIcon icon, int size, const QColor &colour = {}) {
    return kit::iconLabel(lineIcon(icon, colour), size);
}

QPushButton *outlinedButton(const QString &text, const char *name, const QIcon &icon = {}) {
    auto *button = new QPushButton(icon, text);
    button->setObjectName(QLatin1String(name));
    setButtonKind(button, ButtonKind::outlined);
    return button;
}

// The style is bound to the object name, so renaming the button drops its colours. The first arg
// call fills %1 to %3 and the second fills %4, the side padding: a dense button gets "10px 10px",
// the other "10px 14px".
QPushButton *detailButton(bool dense, std::function<void()> onPressed) {
    auto *button = new QPushButton(appIcon(AppIcon::visibility, theme::infoTone.text), QStringLiteral("Detay"));
    button->setObjectName(QStringLiteral("detailButton"));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        QStringLiteral("QPushButton#detailButton { background: %1; color: %2; border: 1px solid %3;"
                       " border-radius: 2px; padding: 10px %4px; font-weight: 700; }")
            .arg(theme::infoTone.fill.name(), theme::infoTone.text.name(), theme::infoTone.border.name())
            .arg(dense ? 10 : 14));
    // The button is also the context object, so the connection and the callback it holds go when
    // the button is deleted.
    QObject::connect(button, &QPushButton::clicked, button, [onPressed = std::move(onPressed)] { onPressed(); });
    return button;
}

// Expects a list with at least one item: the title states the count as it is, and buildContent
// leaves the box out when nothing is low.
QWidget *lowStockWarning(const RecordList<StockItem> &items) {
    auto *box = new PaintedBox(theme::dangerTone.fill, theme::error, 1.4, "lowStockWarning");
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    row->addWidget(iconLabel(LineIcon::warning, 24, theme::error), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(textLabel(QString::number(items.size()) + QStringLiteral(" stok kalemi minimum seviyede"), 14,
                               QFont::Black, theme::dangerText, "lowStockTitle"));
    auto *list = textLabel(lowStockPreview(items), 13, QFont::Normal, theme::dangerText, "lowStockItems");
    list->setWordWrap(true);
    texts->addWidget(list);
    row->addLayout(texts, 1);
    return box;
}

}  // namespace

// Decides which store changes are worth a redraw. It has to cover what the page reads: when a new
// part of the page shows another collection, add it here, or that part stays out of date until
// something else triggers a drawing.
bool DashboardPage::shows(const StoreChange &change) {
    // Money, suppliers and stock movements never show here.
    return change.settings || change.currentBranch ||
           change.touchesAny({Collection::branches, Collection::customers, Collection::services, Collection::staff,
                              Collection::appointments, Collection::users, Collection::membershipPlans,
                              Collection::reminderLogs, Collection::stockItems, Collection::branchStockBalances}) ||
           touchesClinicalKind(change);
}

// Sets up the scroll area and the subscriptions but draws no content; rebuild fills slot_ later.
// The holder and slot_ stay for the life of the page, and only the content inside them is
// replaced.
DashboardPage::DashboardPage(AppStore &store, AreaRegistry &areas, QWidget *parent)
    : QWidget(parent), store_(store), areas_(areas) {
    setObjectName(QStringLiteral("dashboardPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("dashboardScroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Each drawing goes in its place; the one before is hidden there and taken apart in later steps, since
    // deleting a whole drawing at once holds the window for tens of milliseconds on a busy day.
    auto *holder = new QWidget;
    slot_ = new QVBoxLayout(holder);
    slot_->setContentsMargins(0, 0, 0, 0);
    slot_->setSpacing(0);
    scroll_->setWidget(holder);
    layout->addWidget(scroll_);
    connect(&faceOf(store_), &StoreFace::stateChanged, this, [this](const StoreChange &change) {
        if (shows(change)) scheduleRebuild();
    });
    // Not filtered as store changes are, because the permissions asked for while drawing decide
    // which boxes and buttons exist and which are enabled.
    connect(&faceOf(store_), &StoreFace::sessionChanged, this, &DashboardPage::scheduleRebuild);
}

// The way in for redraws caused by changes or by a new window width. It drops a drawing still
// under way, then either marks the hidden page as stale or queues one check that leads to rebuild.
// Nothing is drawn inside the call itself.
void DashboardPage::scheduleRebuild() {
    // The steps left read the records as they were: they stop here and the drawing starts again.
    if (build_) {
        build_.reset();
        // A step of the dropped drawing may still be in the event queue. Moving the count on makes
        // its number out of date, so it returns even if a new Build exists by the time it runs.
        ++builds_;
    }
    // A hidden page draws when it is shown again.
    if (!isVisible()) {
        staleWhileHidden_ = true;
        return;
    }
    // The notification may come from a button of the rows about to be replaced: draw after it returns.
    if (rebuildPending_) return;
    // Merges requests: three changes in one turn of the event loop queue a single call. The flag
    // stays set while an open menu or dialog holds the drawing back, so changes arriving then
    // queue nothing more and are covered by the drawing that follows.
    rebuildPending_ = true;
    QMetaObject::invokeMethod(this, &DashboardPage::rebuildWhenNothingIsOpen, Qt::QueuedConnection);
}

void DashboardPage::rebuildWhenNothingIsOpen() {
    // The check can be queued twice for one overlay, once for its hiding and once for its
    // destruction. The first that reaches rebuild clears the flag, and the later one ends here.
    if (!rebuildPending_) return;
    // A status menu or a dialog open over the rows would lose the row it came from: draw once it closes.
    if (QWidget *open = openMenuOrDialog()) {
        // The same overlay is hooked only once, however often the check runs while it is open.
        // When a menu has led to a dialog, the check after the menu's closing finds the dialog and
        // waits for that in turn.
        if (open != awaitedOverlay_) {
            if (awaitedOverlay_) awaitedOverlay_->removeEventFilter(this);
            awaitedOverlay_ = open;
            open->installEventFilter(this);
            // Destruction is watched as well as hiding, so the waiting drawing is not lost if the
            // overlay goes without the filter seeing it hide. The call is queued, so it runs after
            // the destructor has finished.
            connect(open, &QObject::destroyed, this, &DashboardPage::rebuildWhenNothingIsOpen, Qt::QueuedConnection);
        }
        return;
    }
    rebuild();
}

// Moves the resize filter to the window the page is in now. The page can be given another parent
// after it is made, so this is repeated on each show and each rebuild instead of being done once
// in the constructor.
void DashboardPage::watchWindow() {
    QWidget *current = window();
    if (current == watchedWindow_) return;
    if (watchedWindow_) watchedWindow_->removeEventFilter(this);
    watchedWindow_ = current;
    if (current != this) current->installEventFilter(this);
}

// Catches up on what was missed while hidden: changed records, or a window that has crossed the
// wide limit. It calls rebuild directly, not through the queue, so the page does not first appear
// with the old content.
void DashboardPage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    watchWindow();
    if (staleWhileHidden_ || wideWindow() != builtWide_) rebuild();
}

// Watches two objects: the overlay a redraw is waiting for and the window that holds the page. It
// only observes, and hands the event on to QWidget in either case.
bool DashboardPage::eventFilter(QObject *watched, QEvent *event) {
    if (watched == awaitedOverlay_ && event->type() == QEvent::Hide) {
        awaitedOverlay_->removeEventFilter(this);
        awaitedOverlay_ = nullptr;
        // Queued so that the hiding is over before the check looks again for an open menu or
        // dialog.
        QMetaObject::invokeMethod(this, &DashboardPage::rebuildWhenNothingIsOpen, Qt::QueuedConnection);
    }
    // Only crossing the limit matters, as the rows have just two layouts. Resizing from one wide
    // width to another redraws nothing, since the existing layouts stretch by themselves.
    if (watched == watchedWindow_ && event->type() == QEvent::Resize && wideWindow() != builtWide_) scheduleRebuild();
    return QWidget::eventFilter(watched, event);
}

// Measures the whole window, not the page, and counts a width of exactly kWideWindow as wide.
// builtWide_ keeps the answer the current drawing was made with, so comparing the two tells
// whether the layout still fits.
bool DashboardPage::wideWindow() const { return window()->width() >= kWideWindow; }

// The drawing under way: what its steps have left to add.
struct DashboardPage::Build {
    // Taken once when the drawing starts, so the figures, the count in the heading and the rows
    // added by later steps all come from the same list.
    DashboardDay day;
    bool veterinary = false;
    AreaActions::ReminderSteps reminders;  // empty once the follow-ups are found, or when none are asked
    std::optional<std::vector<VeterinaryReminderItem>> found;  // the follow-ups, once found
    QVBoxLayout *reminderLines = nullptr;                      // the summary's, once it is drawn
    std::size_t nextReminder = 0;
    // The layouts pointed to here and in reminderLines belong to content_'s widgets, not to Build.
    // They stay valid because rebuild replaces Build and content_ together.
    QVBoxLayout *column = nullptr;  // the content's column
    // An index counted before the appointments are added. With a low stock box it is 3 (heading,
    // figures, warning), without one 2. Nothing is inserted above it later, so it still holds when
    // the summary arrives some steps on.
    int reminderPlace = 0;          // the summary's place in it
    QVBoxLayout *rows = nullptr;    // the appointments card's rows
    std::size_t nextRow = 0;
};

// Defined here, below Build, because destroying build_ needs the complete type, which the header
// does not have.
DashboardPage::~DashboardPage() = default;

// Starts a new drawing: clears the waiting flags, remembers the scroll position, reads the day,
// swaps the content and posts the first step. What buildContent makes is visible straight away;
// the rest follows from the event queue.
void DashboardPage::rebuild() {
    rebuildPending_ = false;
    staleWhileHidden_ = false;
    watchWindow();
    // A drawing that starts again before the last one reached the kept position keeps that position.
    if (!heldPosition_) heldPosition_ = scroll_->verticalScrollBar()->value();
    builtWide_ = wideWindow();
    // Must come before postStep, which copies the count into the step it queues.
    ++builds_;
    build_ = std::make_unique<Build>();
    // The day is read afresh for each drawing, so a drawing made after midnight shows the new date
    // and its appointments.
    build_->day = dashboardDay(faceOf(store_), LocalDateTime::now());
    build_->veterinary = faceOf(store_).customerProfileSector == CustomerProfileSector::veterinary;
    if (content_) {
        // The old content leaves the layout and is hidden but stays a child of the holder, so it
        // is still owned while discarded_ waits to take it apart. If a second drawing starts
        // before that is done, its predecessor simply joins the list.
        slot_->removeWidget(content_);
        content_->hide();
        discarded_.emplace_back(content_);
    }
    content_ = buildContent(*build_);
    slot_->addWidget(content_);
    holdPosition();
    content_->show();
    // A veterinary business with a registered search gets its follow-ups from the steps. Without a
    // search, found becomes an empty list, so the summary still appears with its empty text. In
    // another sector both stay unset and no summary is drawn.
    if (build_->veterinary && areas_.actions.reminderSteps)
        build_->reminders = areas_.actions.reminderSteps(store_, kReminderHorizonDays, faceOf(store_).currentBranchId);
    else if (build_->veterinary)
        build_->found.emplace();
    postStep();
}

// Works from the end of discarded_ and returns true once the list is empty, false when time ran
// out. Say the old content holds one card with 10 rows of 20 widgets: 211 widgets are too many, so
// the card is listed; its 210 are still too many, so the rows are listed; then the rows go one by
// one, and after them the emptied card and content.
bool DashboardPage::discardSome(const std::function<bool()> &spent) {
    // A row's worth of widgets at a time: a small part goes whole, a larger one is taken apart first.
    constexpr qsizetype kSmallPart = 64;
    while (!discarded_.empty()) {
        // A copy, since the entry is popped before the widget is deleted. The guarded pointer
        // turns null if the widget was already deleted through its parent, and such entries are
        // just dropped.
        const QPointer<QWidget> last = discarded_.back();
        if (!last) {
            discarded_.pop_back();
            continue;
        }
        if (last->findChildren<QWidget *>().size() <= kSmallPart) {
            discarded_.pop_back();
            delete last;
        } else {
            // The part itself stays on the list beneath its children. It comes up again once they
            // are gone and is then small enough to delete.
            const auto inside = last->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
            discarded_.insert(discarded_.end(), inside.begin(), inside.end());
        }
        // Asked after the work, so a call with anything left always gets one part further, even
        // when the step's time was already used up.
        if (spent()) return false;
    }
    return true;
}

// Queues the next step behind events already waiting, such as input and painting, which keeps the
// window responsive between steps. The step carries the present count by value, and Qt drops the
// call if the page is deleted first.
void DashboardPage::postStep() {
    QMetaObject::invokeMethod(
        this, [this, number = builds_] { step(number); }, Qt::QueuedConnection);
}

// Does the remaining work in a fixed order: find the follow-ups, draw their summary and lines, add
// the appointment rows, then take apart the old drawing. Progress is kept in Build, so the next
// step passes the finished loops and goes on where this one stopped.
void DashboardPage::step(quint64 number) {
    if (!build_ || number != builds_) return;
    Build &build = *build_;
    // Each step ends once its share of the turn is spent (the widgets it made are shown and laid out in the next),
    // but makes something first.
    QElapsedTimer clock;
    clock.start();
    const auto spent = [&clock] { return clock.nsecsElapsed() >= stepNanos(); };
    // The follow-ups: their walk, their summary, then its lines one by one.
    while (build.reminders) {
        // A call to reminders does one part of the search and yields an empty optional until the
        // list is complete. Clearing the function then ends the loop and marks the search as done
        // for later steps.
        if ((build.found = build.reminders())) build.reminders = nullptr;
        if (spent()) return postStep();
    }
    // reminderLines is set by buildReminderSummary, so it also serves as the sign that the summary
    // is already in place and must not be added again.
    if (build.found && !build.reminderLines) {
        QWidget *summary = buildReminderSummary(*build.found, build.day.today, build.reminderLines);
        build.column->insertWidget(build.reminderPlace, summary);
        summary->show();
        if (spent()) return postStep();
    }
    // The lower of the two counts ends the loop: 6 follow-ups give 4 lines, 2 give 2, and an empty
    // list gives none.
    while (build.found && build.nextReminder < std::min<std::size_t>(build.found->size(), kPreviewCount)) {
        QWidget *line = buildReminderLine((*build.found)[build.nextReminder++]);
        build.reminderLines->addWidget(line);
        line->show();
        if (spent()) return postStep();
    }
    const auto &appointments = build.day.appointments;
    while (build.nextRow < appointments.size()) {
        // Dividers go before a row, not after it, so 3 rows get 2 dividers and none trails at the
        // bottom of the card.
        if (build.nextRow > 0) build.rows->addWidget(kit::divider());
        QWidget *row = buildAppointmentRow(appointments[build.nextRow++], builtWide_);
        build.rows->addWidget(row);
        row->show();  // polished here, so the step's clock counts it
        // After the last row the clock is not asked, so the step goes straight on to the old
        // drawing instead of queuing another turn for it.
        if (build.nextRow < appointments.size() && spent()) {
            holdPosition();
            return postStep();
        }
    }
    if (!discardSome(spent)) {
        holdPosition();
        return postStep();
    }
    // Cleared before holdPosition, which then gives up the kept position even if the new content
    // is too short to reach it.
    build_.reset();
    holdPosition();
}

// How long a step may work before it yields: 2.5 ms, held in nanoseconds. The static is shared by
// all dashboard pages, and the returned reference lets a caller change it. With 0 a step stops at
// the first check it meets.
qint64 &DashboardPage::stepNanos() {
    static qint64 nanos = 2'500'000;
    return nanos;
}

void DashboardPage::holdPosition() {
    // The content grows as the steps add to it: the kept position is set again until the rows reach it.
    if (!heldPosition_) return;
    QScrollBar *bar = scroll_->verticalScrollBar();
    // Brings the holder to the size of its new content now, so the scroll bar's range is up to
    // date before the value is set.
    if (QWidget *content = scroll_->widget()) content->adjustSize();
    bar->setValue(*heldPosition_);
    // The bar cuts a value off at its maximum. With 900 kept and a range of 400 so far it lands on
    // 400 and the position stays held; once the range passes 900 the value fits and is released.
    // After that the user's own scrolling is left alone.
    if (bar->value() == *heldPosition_ || !build_) heldPosition_.reset();
}

// Builds what can be shown at once, in the order it appears, and stores in build the places the
// steps fill later. The appointment count and figures are already final here, although the rows
// are still to come.
QWidget *DashboardPage::buildContent(Build &build) {
    const DashboardDay &day = build.day;

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("dashboardContent"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);

    // 1. Heading and today's date.
    auto *heading = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(textLabel(QStringLiteral("Bugünün özeti"), 22, QFont::ExtraBold, {}, "dashboardTitle"));
    titles->addWidget(textLabel(QStringLiteral("İşletmenin günlük randevu ve operasyon görünümü"), 13, QFont::Normal,
                                theme::mutedText, "dashboardSubtitle"));
    heading->addLayout(titles, 1);
    auto *dateBox = kit::cardBox("dashboardDateBox");
    auto *dateRow = new QHBoxLayout(dateBox);
    dateRow->setContentsMargins(12, 8, 14, 8);
    dateRow->setSpacing(8);
    dateRow->addWidget(iconLabel(LineIcon::calendarDay, 18));
    dateRow->addWidget(textLabel(formatDate(day.today), 14, QFont::Bold, {}, "dashboardDate"));
    heading->addWidget(dateBox, 0, Qt::AlignVCenter);
    column->addLayout(heading);

    // 2. The four figures.
    auto figure = [](const char *title, int value, LineIcon icon, const char *subtitle, std::function<void()> tap) {
        StatCard::Options options;
        options.subtitle = QString::fromUtf8(subtitle);
        options.onTap = std::move(tap);
        options.compact = true;
        auto *card = new StatCard(QString::fromUtf8(title), QString::number(value), lineIcon(icon), options);
        card->setProperty("dashboardFigure", QString::fromUtf8(title));
        card->setProperty("tappable", static_cast<bool>(options.onTap));
        return card;
    };
    // Stays empty without the permission or without a registered action, and the "Randevu" card is
    // then not tappable. The other three cards are given no tap action.
    std::function<void()> openAppointments;
    if (faceOf(store_).hasPermission(UserPermission::appointmentsView) && areas_.actions.openDestination)
        openAppointments = [this] { areas_.actions.openDestination(DestinationId::appointments); };
    auto *figures = new kit::FigureGrid({
        figure("Randevu", static_cast<int>(day.appointments.size()), LineIcon::event, "Bugünkü toplam",
               openAppointments),
        figure("Tamamlanan", day.completed, LineIcon::checkCircle, "Bitirilen işlemler", {}),
        figure("Bekleyen", day.waiting, LineIcon::hourglass, "Bekliyor veya onaylandı", {}),
        figure("Gelmeyen", day.noShow, LineIcon::personOff, "Bugünkü gelmeme kaydı", {}),
    });
    figures->setObjectName(QStringLiteral("dashboardFigures"));
    column->addWidget(figures);

    // 3. Low stock.
    if (faceOf(store_).hasPermission(UserPermission::stockView)) {
        const auto low = lowStockItems(faceOf(store_));
        if (!low.empty()) column->addWidget(lowStockWarning(low));
    }

    // 4. The clinic's open follow-ups: their summary comes here once they are found.
    build.reminderPlace = column->count();

    // 5. Today's appointments.
    auto *listHeading = new QHBoxLayout;
    listHeading->addWidget(textLabel(QStringLiteral("Bugünkü randevular"), 16, QFont::Bold, {}, "appointmentsHeading"),
                           1);
    listHeading->addWidget(textLabel(QString::number(day.appointments.size()) + QStringLiteral(" kayıt"), 13,
                                     QFont::DemiBold, theme::mutedText, "appointmentsCount"));
    column->addLayout(listHeading);

    auto *card = kit::cardBox("appointmentsCard");
    auto *rows = new QVBoxLayout(card);
    rows->setContentsMargins(1, 1, 1, 1);
    rows->setSpacing(0);
    if (day.appointments.empty()) {
        auto *empty = textLabel(QStringLiteral("Bugün için randevu bulunmuyor."), 13, QFont::Normal, theme::mutedText,
                                "appointmentsEmpty");
        empty->setAlignment(Qt::AlignCenter);
        empty->setContentsMargins(0, 28, 0, 28);
        rows->addWidget(empty);
    } else {
        // Only wide rows have columns to head; narrow ones stack their parts, so they get no
        // header. With no appointments the notice stands alone in either width.
        if (builtWide_) rows->addWidget(buildAppointmentHeader());
    }
    build.column = column;
    build.rows = rows;
    column->addWidget(card);
    // Takes up the spare height of a tall window, so the boxes above stay together at the top
    // instead of being spread out.
    column->addStretch(1);
    return content;
}

// Makes the box with its title row and hands its layout back through lines, to which step adds the
// follow-up lines. With no follow-ups the empty text goes in instead, and step then has no lines
// to add.
QWidget *DashboardPage::buildReminderSummary(const std::vector<VeterinaryReminderItem> &reminders,
                                             const LocalDateTime &today, QVBoxLayout *&lines) {
    auto *box = kit::cardBox("reminderSummary");
    auto *inner = lines = new QVBoxLayout(box);
    inner->setContentsMargins(14, 10, 10, 12);
    inner->setSpacing(6);
    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    top->addWidget(iconLabel(LineIcon::bell, 20));
    top->addWidget(textLabel(QStringLiteral("Ridudizud Ajanda özeti"), 15, QFont::Bold, {}, "reminderTitle"));
    // Counted over all follow-ups, not just those drawn: with 6 found, the chips speak for 6 while
    // 4 lines appear below. A chip with a count of 0 is left out.
    const ReminderCounts counts = reminderCounts(reminders, today);
    if (counts.overdue > 0)
        top->addWidget(kit::toneChip(QString::number(counts.overdue) + QStringLiteral(" geciken"), theme::error,
                                     "reminderOverdueChip"));
    if (counts.near > 0)
        top->addWidget(
            kit::toneChip(QString::number(counts.near) + QStringLiteral(" yakın"), theme::note, "reminderNearChip"));
    top->addStretch(1);
    auto *openAgenda = new QToolButton;
    openAgenda->setObjectName(QStringLiteral("openAgendaButton"));
    openAgenda->setText(QStringLiteral("Ajandayı aç"));
    openAgenda->setIcon(lineIcon(LineIcon::calendarCheck));
    openAgenda->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    openAgenda->setAutoRaise(true);
    openAgenda->setCursor(Qt::PointingHandCursor);
    connect(openAgenda, &QToolButton::clicked, this, [this] {
        if (areas_.actions.openDestination) areas_.actions.openDestination(DestinationId::agenda);
    });
    top->addWidget(openAgenda);
    inner->addLayout(top);
    if (reminders.empty()) {
        inner->addWidget(textLabel(QStringLiteral("30 gün içinde bekleyen veteriner takibi yok."), 13, QFont::Normal,
                                   theme::mutedText, "reminderEmpty"));
    }
    return box;
}

// One follow-up as a single line: icon, date or overdue mark, text, an optional sent mark and the
// WhatsApp button. The text is shortened to fit, so the parts to its right keep their room.
QWidget *DashboardPage::buildReminderLine(const VeterinaryReminderItem &item) {
    auto *line = new QWidget;
    line->setObjectName(QStringLiteral("reminderRow"));
    line->setProperty("sourceId", item.sourceId);
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(10);
    row->addWidget(iconLabel(reminderIcon(item.icon), 18, item.overdue ? theme::error : QColor()));
    auto *when = item.overdue ? textLabel(QStringLiteral("GECİKMİŞ"), 11, QFont::Black, theme::error)
                              : textLabel(formatDate(item.date), 11, QFont::Black);
    when->setObjectName(QStringLiteral("reminderWhen"));
    // A fixed width, so the texts start at the same place whether a line shows a date or the
    // overdue mark.
    when->setFixedWidth(90);
    row->addWidget(when);
    const QString customerName = item.customer ? item.customer->name : QStringLiteral("Bilinmeyen müşteri");
    auto *text = new ElidedLabel(item.petProfile.name + QStringLiteral(" • ") + item.title + QStringLiteral(" • ") +
                                 customerName);
    text->setObjectName(QStringLiteral("reminderText"));
    row->addWidget(text, 1);
    if (areas_.actions.reminderLastSent) {
        // The mark needs both a registered lookup and a time returned by it. Its tooltip shows
        // that time.
        if (const auto sent = areas_.actions.reminderLastSent(store_, item)) {
            auto *check = iconLabel(LineIcon::checkCircle, 18, theme::success);
            check->setObjectName(QStringLiteral("reminderSent"));
            check->setToolTip(QStringLiteral("Son WhatsApp: ") + formatDateTime(*sent));
            row->addWidget(check);
        }
    }
    auto *whatsApp = new QPushButton(lineIcon(LineIcon::send, theme::onSecondaryContainer), QStringLiteral("WhatsApp"));
    whatsApp->setObjectName(QStringLiteral("reminderWhatsApp"));
    whatsApp->setFixedHeight(32);
    whatsApp->setStyleSheet(QStringLiteral("QPushButton#reminderWhatsApp { background: %1; color: %2; border: none;"
                                           " border-radius: 2px; padding: 0 12px; font-weight: 700; }"
                                           " QPushButton#reminderWhatsApp:disabled { background: %3; color: %4; }")
                                .arg(theme::secondaryContainer.name(), theme::onSecondaryContainer.name(),
                                     theme::chipBackground.name(), theme::mutedText.name()));
    // The customer is tested first, so the second check is never given a null pointer.
    whatsApp->setEnabled(item.customer && reminderWhatsAppEnabled(faceOf(store_), *item.customer));
    // Copies the item, because the list it comes from is destroyed with Build when the drawing
    // ends, while the button lives on.
    connect(whatsApp, &QPushButton::clicked, this, [this, item] {
        if (areas_.actions.openReminderWhatsApp) areas_.actions.openReminderWhatsApp(this, item, store_);
    });
    row->addWidget(whatsApp);
    return line;
}

// Heads the wide rows and must match buildAppointmentRow in margins, spacing, fixed widths and
// stretch. In a row 1268 px wide, the fixed columns take 592 (82 + 150 + 360), the margins 28 and
// the four gaps 48. The remaining 600 split 4 to 2: 400 for customer and service, 200 for staff.
QWidget *DashboardPage::buildAppointmentHeader() {
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("appointmentHeader"));
    header->setAutoFillBackground(true);
    QPalette band = header->palette();
    band.setColor(QPalette::Window, theme::chipBackground);
    header->setPalette(band);
    auto *titles = new QHBoxLayout(header);
    titles->setContentsMargins(14, 8, 14, 8);
    titles->setSpacing(12);
    auto title = [](const char *text, Qt::Alignment align = Qt::AlignLeft) {
        auto *label = textLabel(QString::fromUtf8(text), 11, QFont::Bold, theme::mutedText);
        label->setAlignment(align | Qt::AlignVCenter);
        return label;
    };
    auto *time = title("SAAT");
    time->setFixedWidth(82);
    titles->addWidget(time);
    // The shared columns split by their stretch alone, as the rows' cells do.
    for (const auto &[text, stretch] : {std::pair{"MÜŞTERİ / HİZMET", 4}, std::pair{"PERSONEL", 2}}) {
        QLabel *column = title(text);
        column->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        titles->addWidget(column, stretch);
    }
    auto *status = title("DURUM");
    status->setFixedWidth(150);
    titles->addWidget(status);
    auto *actions = title("İŞLEMLER", Qt::AlignRight);
    actions->setFixedWidth(360);
    titles->addWidget(actions);
    return header;
}

// Builds the whole row for one appointment in either of two layouts. The lookups, permissions and
// small helper functions at the top serve both; the wide branch returns early and the narrow
// layout follows it. Permissions are read now, and a session change redraws the rows.
QWidget *DashboardPage::buildAppointmentRow(const std::shared_ptr<Appointment> &appointment, bool wide) {
    // Records from another device may name a customer, service or staff member this one does not hold.
    const auto found = customerByIdOrNull(faceOf(store_), appointment->customerId);
    const auto service = serviceByIdOrNull(faceOf(store_), appointment->serviceId);
    const auto member = staffByIdOrNull(faceOf(store_), appointment->staffId);
    const QString customerName = found ? found->name : QStringLiteral("Bilinmeyen müşteri");
    const QString serviceName = service ? service->name : QStringLiteral("Bilinmeyen hizmet");
    const QString staffName = member ? member->name : QStringLiteral("Bilinmeyen personel");
    const Customer avatarCustomer = found ? *found : Customer{};  // a blank name shows "?"
    const bool mayManage = faceOf(store_).hasPermission(UserPermission::appointmentsManage);
    const bool maySeeCustomers = faceOf(store_).hasPermission(UserPermission::customersView);
    const bool hasNotes = !appointment->notes.isEmpty();

    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("appointmentRow"));
    row->setProperty("appointmentId", appointment->id);

    // Holds its own share of the appointment, so the record stays alive as long as the button that
    // may open it.
    auto onDetail = [this, appointment] {
        if (areas_.actions.showAppointmentDetail) areas_.actions.showAppointmentDetail(this, appointment, store_);
    };
    // Captures by reference, as it is called only while this method runs. The click handler inside
    // outlives the method and therefore copies what it needs.
    auto customerCard = [&](bool fullWidth) {
        auto *button =
            outlinedButton(QStringLiteral("Müşteri kartı"), "customerCardButton", lineIcon(LineIcon::personCard));
        // A customer who is not held here leaves nothing to open. The button stays visible but
        // disabled, which keeps the row's shape.
        button->setEnabled(static_cast<bool>(found));
        if (fullWidth) button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(button, &QPushButton::clicked, this, [this, appointment, found] { openCustomer(appointment, found); });
        return button;
    };
    // The customer's name takes the line first (shrinking only when it alone is too long); the badges follow
    // it, or wrap below it when the line is full.
    auto nameLine = [&](int size) {
        auto *line = new FlowLayout(6, 4, true, nullptr);
        auto *name = new ElidedLabel(customerName);
        name->setObjectName(QStringLiteral("appointmentCustomer"));
        name->setFont(sizedFont(size, QFont::Black));
        name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        line->addWidget(name);
        if (found) line->addWidget(new CustomerBadges(faceOf(store_), *found, true, 3));
        return line;
    };

    if (wide) {
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(14, 10, 14, 10);
        layout->setSpacing(12);

        auto *time = textLabel(formatTime(appointment->startAt), 16, QFont::Bold, {}, "appointmentTime");
        time->setFixedWidth(82);
        layout->addWidget(time, 0, Qt::AlignVCenter);

        // Its width comes from the column's stretch alone, so the columns line up with the header.
        auto *whoCell = new QWidget;
        whoCell->setObjectName(QStringLiteral("appointmentWho"));
        whoCell->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        auto *who = new QHBoxLayout(whoCell);
        who->setContentsMargins(0, 0, 0, 0);
        who->setSpacing(10);
        who->addWidget(new CustomerAvatar(avatarCustomer, 34, 2), 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(3);
        texts->addLayout(nameLine(14));
        auto *serviceLabel = new ElidedLabel(serviceName);
        serviceLabel->setObjectName(QStringLiteral("appointmentService"));
        serviceLabel->setFont(sizedFont(13));
        texts->addWidget(serviceLabel);
        texts->addWidget(textLabel(money(appointment->price) + QStringLiteral(" · ") + appointment->priceSource, 11,
                                   QFont::Normal, theme::mutedText, "appointmentPriceLine"));
        // The line appears only when there is a note, so rows with notes are taller. simplified()
        // turns line breaks and runs of spaces into single spaces, so a note typed over several
        // lines fits on one.
        if (hasNotes) {
            auto *notes = new QHBoxLayout;
            notes->setSpacing(5);
            notes->addWidget(iconLabel(LineIcon::note, 14, theme::note));
            auto *text = new ElidedLabel(appointment->notes.simplified());
            text->setObjectName(QStringLiteral("appointmentNotes"));
            text->setFont(sizedFont(12));
            notes->addWidget(text, 1);
            texts->addLayout(notes);
        }
        who->addLayout(texts, 1);
        layout->addWidget(whoCell, 4);

        auto *staffLabel = new ElidedLabel(staffName);
        staffLabel->setObjectName(QStringLiteral("appointmentStaff"));
        staffLabel->setFont(sizedFont(13));
        staffLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        layout->addWidget(staffLabel, 2);

        auto *statusCell = new QWidget;
        statusCell->setFixedWidth(150);
        auto *statusLayout = new QHBoxLayout(statusCell);
        statusLayout->setContentsMargins(0, 0, 0, 0);
        statusLayout->addWidget(buildStatusButton(appointment, mayManage));
        statusLayout->addStretch(1);
        layout->addWidget(statusCell);

        auto *actionCell = new QWidget;
        actionCell->setFixedWidth(360);
        auto *actions = new QHBoxLayout(actionCell);
        actions->setContentsMargins(0, 0, 0, 0);
        actions->setSpacing(6);
        // Pushes the buttons to the right edge, under the right-aligned "İŞLEMLER" title. A
        // missing button then leaves its gap on the left.
        actions->addStretch(1);
        actions->addWidget(detailButton(true, onDetail));
        // Without the permission to see customers the button is left out, whereas the note button
        // further on is only disabled when appointments may not be managed.
        if (maySeeCustomers) actions->addWidget(customerCard(false));
        auto *note = new QToolButton;
        note->setObjectName(QStringLiteral("noteButton"));
        note->setIcon(lineIcon(LineIcon::note, hasNotes ? theme::note : QColor()));
        note->setIconSize(QSize(18, 18));
        note->setAutoRaise(true);
        note->setToolTip(hasNotes ? QStringLiteral("Notu düzenle") : QStringLiteral("Not ekle"));
        note->setEnabled(mayManage);
        connect(note, &QToolButton::clicked, this, [this, appointment] { showNote(appointment); });
        actions->addWidget(note);
        if (mayManage) {
            auto *complete = outlinedButton(QStringLiteral("Tamamla"), "completeButton");
            if (appointment->status == AppointmentStatus::completed) {
                // Its place stays empty, so the other buttons line up with the rows above and below.
                complete->setObjectName(QStringLiteral("completeSlot"));
                QSizePolicy keep = complete->sizePolicy();
                keep.setRetainSizeWhenHidden(true);
                complete->setSizePolicy(keep);
                complete->hide();
            }
            // Asks for the change and does not touch the row itself. When the status is stored,
            // the store's notification brings the redraw.
            connect(complete, &QPushButton::clicked, this, [this, appointment] {
                if (areas_.actions.requestStatusChange)
                    areas_.actions.requestStatusChange(this, appointment, store_, AppointmentStatus::completed);
            });
            actions->addWidget(complete);
        }
        layout->addWidget(actionCell);
        return row;
    }

    // The narrow layout stacks time, avatar and texts above the buttons. It has no button for
    // completing, so that goes through the status menu, and it shows no note text, only the button
    // that opens it.
    auto *layout = new QVBoxLayout(row);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);
    auto *top = new QHBoxLayout;
    top->setSpacing(10);
    auto *timeBox = new PaintedBox(theme::surfaceHighest, Qt::transparent, 0, "appointmentTimeBox");
    timeBox->setFixedWidth(62);
    auto *timeLayout = new QVBoxLayout(timeBox);
    timeLayout->setContentsMargins(4, 8, 4, 8);
    auto *time = textLabel(formatTime(appointment->startAt), 15, QFont::Bold, {}, "appointmentTime");
    time->setAlignment(Qt::AlignCenter);
    timeLayout->addWidget(time);
    top->addWidget(timeBox);
    top->addWidget(new CustomerAvatar(avatarCustomer, 38, 2), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addLayout(nameLine(14));
    auto *summary = new ElidedLabel(serviceName + QStringLiteral(" · ") + staffName + QStringLiteral(" · ") +
                                    money(appointment->price));
    summary->setObjectName(QStringLiteral("appointmentSummary"));
    summary->setFont(sizedFont(12));
    texts->addWidget(summary);
    top->addLayout(texts, 1);
    layout->addLayout(top);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    QWidget *status = buildStatusButton(appointment, mayManage);
    // Expanding, together with the equal stretch given to both below, makes the status and detail
    // buttons share the width in halves.
    status->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);  // as tall as the detail button
    QPushButton *detail = detailButton(false, onDetail);
    detail->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    buttons->addWidget(status, 1);
    buttons->addWidget(detail, 1);
    layout->addLayout(buttons);
    // Takes a full line of its own, since the line above is already shared by two buttons.
    if (maySeeCustomers) layout->addWidget(customerCard(true));
    auto *note = outlinedButton(QStringLiteral("Not"), "noteButton", lineIcon(LineIcon::note));
    note->setEnabled(mayManage);
    connect(note, &QPushButton::clicked, this, [this, appointment] { showNote(appointment); });
    layout->addWidget(note);
    return row;
}

// Three cases: with the right to manage, an open appointment gets a chip with a menu; without it
// the chip is disabled; and a completed appointment is locked unless the user may change completed
// ones. A user who may do so gets the menu for completed appointments too.
QWidget *DashboardPage::buildStatusButton(const std::shared_ptr<Appointment> &appointment, bool mayManage) {
    const bool locked =
        appointment->status == AppointmentStatus::completed && !faceOf(store_).canChangeCompletedAppointments();
    const bool enabled = mayManage && !locked;
    auto *chip = new kit::StatusChip(appointmentStatusLabel(appointment->status),
                                     theme::appointmentStatusColour(appointment->status), enabled, locked);
    chip->setObjectName(QStringLiteral("statusButton"));
    chip->setToolTip(locked ? QStringLiteral("Tamamlanmış randevu kilitli")
                            : QStringLiteral("Randevu durumunu değiştir"));
    // A disabled chip gets no click handler, so no menu is ever made for it.
    if (!enabled) return chip;
    connect(chip, &QPushButton::clicked, this, [this, chip, appointment] {
        // Made anew for each click and deleted when it closes, so menus do not pile up on the
        // chip. While it is open, rebuildWhenNothingIsOpen holds redraws back, which keeps the
        // chip it belongs to alive.
        auto *menu = new QMenu(chip);
        menu->setObjectName(QStringLiteral("statusMenu"));
        menu->setAttribute(Qt::WA_DeleteOnClose);
        for (AppointmentStatus status : kStatusOrder) {
            QAction *action = menu->addAction(appointmentStatusLabel(status));
            // The flow itself decides what choosing the current status means.
            connect(action, &QAction::triggered, this, [this, appointment, status] {
                if (areas_.actions.requestStatusChange)
                    areas_.actions.requestStatusChange(this, appointment, store_, status);
            });
        }
        kit::popupWithinWindow(menu, chip);
    });
    return chip;
}

// Asks for the permission again at the click, since it may have changed after the row was drawn.
// The right to manage customers is passed along to the profile, and so is the appointment the user
// came from.
void DashboardPage::openCustomer(const std::shared_ptr<Appointment> &appointment,
                                 const std::shared_ptr<Customer> &customer) {
    if (!customer || !faceOf(store_).hasPermission(UserPermission::customersView)) return;
    if (areas_.actions.showCustomerProfile)
        areas_.actions.showCustomerProfile(this, faceOf(store_).hasPermission(UserPermission::customersManage),
                                           customer, store_, appointment);
}

// Reached from the note buttons of both layouts, which are enabled only with appointmentsManage.
// The last argument is the one text the dashboard supplies to the shared dialog.
void DashboardPage::showNote(const std::shared_ptr<Appointment> &appointment) {
    showAppointmentNoteDialog(this, store_, appointment, QStringLiteral("Personelin göreceği not"));
}
