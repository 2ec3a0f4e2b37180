/*
 * Lists the branch's sales tickets as cards and starts new ones. Rows flow one way: model_ keeps
 * the eligible records, computeRows() narrows them by date and then by status, pageTickets() cuts
 * out one page, and build() draws from the result. Setters only store the new choice and tell
 * list_, which calls back through the hooks given in the constructor. The dialogs are coroutines:
 * the page may be destroyed while one waits, so they hold a QPointer to it and test that before
 * touching members again. Search and export read the same lists as the cards.
 */
#include "modules/tickets/tickets_page.h"

#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "core/records/appointment.h"
#include "core/records/business.h"
#include "core/records/customer.h"
#include "core/records/finance.h"
#include "core/rules/formatters.h"
#include "core/rules/pagination.h"
#include "core/rules/text_folding.h"
#include "core/store/app_store_branches.h"
#include "core/store/app_store_customers.h"
#include "core/store/app_store_lookups.h"
#include "core/store/app_store_tickets.h"
#include "core/store/store_face.h"
#include "kit/alert_dialogs.h"
#include "kit/dialog_barrier.h"
#include "kit/flow_layout.h"
#include "kit/form_pieces.h"
#include "kit/keyboard_safe_dialog.h"
#include "kit/line_icons.h"
#include "kit/page_kit.h"
#include "kit/picker_list.h"
#include "kit/theme.h"
#include "kit/theme_icons.h"
#include "modules/tickets/direct_sale_dialog.h"
#include "modules/tickets/direct_sale_history_dialog.h"
#include "modules/tickets/ticket_card.h"
#include "modules/tickets/ticket_widgets.h"
#include "shared/compact_date_picker.h"
#include "shared/customer_avatar.h"
#include "shared/customer_dialogs.h"
#include "shared/export_menu_button.h"
#include "shared/pagination_bar.h"

using kit::button;
using kit::textLabel;

namespace {

constexpr int kCardMaxWidth = 430;
// Applied only when the cards stand in more than one column, so that the cards of a grid row are
// equally high.
constexpr int kCardHeight = 136;
constexpr int kGridGap = 12;

// Midnight of the current day, so that it compares equal to other values cut with dateOnly().
LocalDateTime today() { return LocalDateTime::now().dateOnly(); }

// What the cards show besides the tickets: customers' names and photos.
bool touchesCards(const StoreChange &change) { return change.touchesAny({Collection::customers}); }

// Rounds up, so cards shrink below the maximum width rather than leave a gap: 900 px / (430 + 12)
// = 2.04 gives 3 columns of (900 - 24) / 3 = 292 px. A width of zero or less still gives one
// column, which keeps the divisions by the column count in buildList() valid.
int gridColumns(int width) { return std::max(1, int(std::ceil(double(width) / (kCardMaxWidth + kGridGap)))); }

// The range dialog's pending dates while it is open.
struct PendingRange {
    // An empty side leaves the range open at that end; both empty means every date.
    std::optional<LocalDateTime> start;
    std::optional<LocalDateTime> end;
    // Writes the pending dates on the dialog's two date buttons. Whoever changes start or end
    // calls it afterwards.
    std::function<void()> refresh;
};

// Lets the user pick one side of the pending range. The parameters are taken by value because they
// live in the coroutine's frame while the picker is open; references to the calling lambda's
// captures could dangle by then.
QCoro::Task<> pickPendingDay(QPointer<QDialog> dialog, std::shared_ptr<PendingRange> pending, bool start) {
    const LocalDateTime first(2020, 1, 1);
    // In 2025, for example, the last day on offer is 1 January 2028.
    const LocalDateTime last(LocalDateTime::now().year() + 3, 1, 1);
    // Both references point into *pending, which the shared pointer in this frame keeps alive
    // across the co_await.
    const auto &mine = start ? pending->start : pending->end;
    const auto &other = start ? pending->end : pending->start;
    // The picker starts on this side's own date, else on the other side's, else on the current
    // day.
    const LocalDateTime initial = mine ? *mine : other ? *other : LocalDateTime::now();
    const auto picked = co_await showCompactDatePicker(dialog, first, initial, last);
    // The range dialog may have closed while the picker was open. Its buttons are then gone, and
    // refresh() must not run on them.
    if (!dialog || !picked) co_return;
    const LocalDateTime day = picked->dateOnly();
    if (start) {
        pending->start = day;
        // Keeps start <= end by moving the other side along: with an end of 10 May, picking 20 May
        // as the start makes both 20 May.
        if (pending->end && *pending->end < day) pending->end = day;
    } else {
        pending->end = day;
        // The same rule from the other side: with a start of 20 May, picking 10 May as the end
        // pulls the start back to 10 May.
        if (pending->start && *pending->start > day) pending->start = day;
    }
    pending->refresh();
}

// The names of the staff on the ticket's lines in line order, or an empty string when there are
// none. Duplicates are judged by name and not by id, so two members who share a name appear once.
QString staffNames(const StoreFace &store, const SalesTicket &ticket) {
    QStringList names;
    for (const TicketLine &line : ticket.lines) {
        if (!line.staffId || line.staffId->trimmed().isEmpty()) continue;
        // An id that no longer leads to a staff member is passed over without a placeholder.
        if (const auto member = staffByIdOrNull(store, *line.staffId); member && !names.contains(member->name))
            names << member->name;
    }
    return names.join(QStringLiteral(", "));
}

// The customers by id, for the lists that name every ticket's customer at once (a look-up by id scans the
// customers).
class CustomerIndex {
public:
    // Copies the customers once, so build it for a single run over the tickets and don't keep it:
    // customers added later are not in it. The store must outlive it, as only a reference is held.
    explicit CustomerIndex(const StoreFace &store) : store_(store) {
        byId_.reserve(qsizetype(store.customers.size()));
        for (const auto &customer : store.customers) byId_.insert(customer->id, customer);
    }
    // Guests and vanished cards as the ticket dialogs name them.
    std::shared_ptr<Customer> of(const SalesTicket &ticket) const {
        // value() gives a null pointer for an unknown id, so tickets without a stored customer
        // card fall through to the slower look-up.
        if (auto customer = byId_.value(ticket.customerId)) return customer;
        return ticketui::ticketCustomer(store_, ticket);
    }

private:
    const StoreFace &store_;
    QHash<QString, std::shared_ptr<Customer>> byId_;
};

}  // namespace

// The one time that sorting, date filtering, search and export agree on. A ticket opened on 3 May
// and closed on 5 May counts as 5 May; while still open it counts as 3 May.
LocalDateTime ticketListTime(const SalesTicket &ticket) {
    return ticket.closedAt ? *ticket.closedAt : ticket.createdAt;
}

// Two equal days shrink to a single date. A range with one open side still gets both halves, the
// missing one in words. The page header, the range button and the export's file name use this
// text.
QString ticketsDateLabel(const std::optional<LocalDateTime> &start, const std::optional<LocalDateTime> &end) {
    if (!start && !end) return QStringLiteral("Tüm tarihler");
    if (start && end && start->dateOnly() == end->dateOnly()) return formatDate(*start);
    return (start ? formatDate(*start) : QStringLiteral("Başlangıç")) + QStringLiteral(" – ") +
           (end ? formatDate(*end) : QStringLiteral("Bugün"));
}

// Compares whole days with both ends included. With an end of 5 May, a ticket closed on 5 May at
// 23:30 is cut to 5 May 00:00 and stays in; compared with its time it would fall out.
bool ticketMatchesDates(const SalesTicket &ticket, const std::optional<LocalDateTime> &start,
                        const std::optional<LocalDateTime> &end) {
    if (!start && !end) return true;
    const LocalDateTime day = ticketListTime(ticket).dateOnly();
    if (start && day < start->dateOnly()) return false;
    if (end && day > end->dateOnly()) return false;
    return true;
}

// "Closed" means paid. A cancelled ticket matches neither open nor closed, only the filter for
// all.
bool ticketMatchesFilter(const SalesTicket &ticket, TicketFilter filter) {
    switch (filter) {
        case TicketFilter::all:
            return true;
        case TicketFilter::open:
            return ticket.status == TicketStatus::open;
        case TicketFilter::closed:
            return ticket.status == TicketStatus::paid;
    }
    // Reached only by a value outside the cases above. Leaving out a default lets compilers warn
    // when a new filter has no case.
    return true;
}

// Goes by the status alone, so a partly collected ticket still reads "Açık" here. An unknown value
// gives an empty string.
QString ticketStatusLabel(TicketStatus status) {
    switch (status) {
        case TicketStatus::open:
            return QStringLiteral("Açık");
        case TicketStatus::paid:
            return QStringLiteral("Ödendi");
        case TicketStatus::cancelled:
            return QStringLiteral("İptal");
    }
    return {};
}

// Both dates start as the current day, so the page opens on today's tickets.
TicketsPage::TicketsPage(AppStore &store, AreaRegistry &areas, TicketOpener openTicket, QWidget *parent)
    : QWidget(parent),
      store_(store),
      areas_(areas),
      openTicket_(std::move(openTicket)),
      start_(today()),
      end_(today()) {
    setObjectName(QStringLiteral("ticketsPage"));
    RecordQuery<SalesTicket> query{
        .collection = Collection::salesTickets, .list = &StoreFace::salesTickets, .branch = &SalesTicket::branchId};
    // Applied before everything else on the page: a direct sale or a cancelled ticket reaches
    // neither the cards, the counts, the search nor the export, since all of them start from
    // model_'s records.
    query.keep = [](const SalesTicket &t) {
        return t.origin != TicketOrigin::directSale && t.status != TicketStatus::cancelled;
    };
    // Newest first, by the same time the date filter uses. The strict > matters: a comparison that
    // is true for equal times would not be a valid sort order.
    query.less = [](const SalesTicket &a, const SalesTicket &b) { return ticketListTime(a) > ticketListTime(b); };
    model_ = new RecordRowsModel<SalesTicket>(faceOf(store_), std::move(query), this);
    kit::ListPage::Hooks hooks;
    hooks.build = [this] { build(); };
    // Packs two layout facts into one number, so that a change in either one changes it: band 2
    // with 3 columns gives 2003. They stay apart as long as there are fewer than 1000 columns.
    hooks.band = [this] { return layoutBand() * 1000 + gridColumnCount(); };
    hooks.recompute = [this] { computeRows(); };
    hooks.shownRows = [this] { return kit::ListPage::rowsOf(pageTickets()); };
    hooks.refreshFigures = [this] { refreshListHeader(); };
    list_ = new kit::ListPage(this, faceOf(store_), std::move(hooks));
    list_->followModel(model_);
    list_->rebuildOn(touchesCards);

    const kit::ScrollBody body = kit::scrollingBody(this, "ticketsScroll", "ticketsContent", {20, 20, 20, 20}, 0);
    scroll_ = body.scroll;
    // Holds the current content_, which build() swaps as a whole; the stretch added after it keeps
    // a short list at the top.
    slot_ = new QVBoxLayout;
    body.column->addLayout(slot_);
    body.column->addStretch(1);
    // Must come last: build() measures through scroll_ and puts its widget into slot_, and both
    // are set just above.
    rebuild();
}

// Fills the lists and counts in one pass, keeping the model's order. Open and closed are counted
// after the date test but before the status test, so the chips keep their numbers whichever one is
// chosen. With 5 open and 3 paid tickets in the range and the open filter set, dated_ holds 8, the
// counts are 5 and 3, and shown_ holds 5.
void TicketsPage::computeRows() {
    dated_.clear();
    shown_.clear();
    openCount_ = closedCount_ = 0;
    for (const auto &ticket : model_->records()) {
        if (!ticketMatchesDates(*ticket, start_, end_)) continue;
        dated_.push_back(ticket);
        if (ticket->status == TicketStatus::open) ++openCount_;
        if (ticket->status == TicketStatus::paid) ++closedCount_;
        if (ticketMatchesFilter(*ticket, filter_)) shown_.push_back(ticket);
    }
}

// Either side may be empty on its own. Times are cut off, and the sides are not put in order here:
// a start after the end matches no ticket, so callers pass them ordered.
void TicketsPage::setDates(std::optional<LocalDateTime> start, std::optional<LocalDateTime> end) {
    start_ = start ? std::optional(start->dateOnly()) : std::nullopt;
    end_ = end ? std::optional(end->dateOnly()) : std::nullopt;
    // A new range may have fewer pages than the old one, so the list goes back to the first.
    list_->setPage(1);
}

void TicketsPage::setFilter(TicketFilter filter) {
    filter_ = filter;
    list_->setPage(1);
}

// Unlike setDates() this does not ask for page 1: without dates the list can only gain tickets, so
// the page being looked at still exists.
void TicketsPage::clearDates() {
    start_.reset();
    end_.reset();
    list_->schedule();
}

void TicketsPage::setPage(int page) { list_->setPage(page); }

int TicketsPage::shownPage() const { return list_->shownPage(int(shown_.size())); }

// Cuts from shown_ as computeRows() last left it, so after a change of dates or filter that has to
// run first.
std::vector<std::shared_ptr<SalesTicket>> TicketsPage::pageTickets() const {
    return paginateItems(shown_, list_->page());
}

QString TicketsPage::dateLabel() const { return ticketsDateLabel(start_, end_); }

QString TicketsPage::filterLabel() const {
    switch (filter_) {
        case TicketFilter::all:
            return QStringLiteral("Tümü");
        case TicketFilter::open:
            return QStringLiteral("Açık");
        case TicketFilter::closed:
            return QStringLiteral("Kapalı");
    }
    return {};
}

// The 40 px are the left and right margins of 20 given to the scroll body in the constructor;
// change them together. A page 1000 px wide with a 14 px scroll bar has 946 px for its content.
int TicketsPage::availableWidth() const {
    // The vertical scroll bar is counted whether it shows or not: taking it into account only while it shows
    // would switch the layout back and forth as the rebuilt list comes and goes.
    return width() - 40 - scroll_->verticalScrollBar()->sizeHint().width();
}

// Counts how many of the two width thresholds are reached, giving 0, 1 or 2. Each comparison adds
// 1 when true.
int TicketsPage::layoutBand() const {
    const int available = availableWidth();
    return (available >= kWideHeader) + (available >= kGrid);
}

// Below kGrid the cards go in a single column, even where gridColumns() would find room for more.
int TicketsPage::gridColumnCount() const {
    const int available = availableWidth();
    return available >= kGrid ? gridColumns(available) : 1;
}

void TicketsPage::rebuild() { list_->buildNow(); }

// Builds the whole content anew. The order counts: computeRows() comes first because the header,
// the list and the pager read its results, and builtColumns_ is set before buildList() uses it.
void TicketsPage::build() {
    computeRows();
    const int available = availableWidth();
    builtColumns_ = gridColumnCount();
    if (content_) {
        // Should the rebuild start from a click on one of the old content's own buttons,
        // deleteLater() lets that signal finish before the button goes. Until then hide() keeps
        // the old content out of sight.
        content_->hide();
        content_->deleteLater();
    }
    content_ = new QWidget;
    content_->setObjectName(QStringLiteral("ticketsBody"));
    auto *layout = new QVBoxLayout(content_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(buildToolbar());
    if (faceOf(store_).hasPermission(UserPermission::ticketsManage)) layout->addWidget(buildCreationRow());
    // Kept in a member so that refreshListHeader() can exchange this card alone.
    listHeader_ = buildListHeader(available >= kWideHeader);
    layout->addWidget(listHeader_);
    layout->addWidget(buildList());
    // Without rows the empty card stands alone, with no pager under it.
    if (!shown_.empty()) layout->addWidget(list_->pager(int(shown_.size()), "ticketsPager"));
    // content_ was made without a parent; adding it to the layout gives it one, and with that an
    // owner.
    slot_->addWidget(content_);
}

// Renews the dates, filter and counts in the header without touching the toolbar or the cards. It
// shows what computeRows() last found.
void TicketsPage::refreshListHeader() {
    kit::ListPage::replaceWidget(listHeader_, buildListHeader(availableWidth() >= kWideHeader));
}

QWidget *TicketsPage::buildToolbar() {
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("ticketsToolbar"));
    auto *flow = new FlowLayout(8, 8, true, bar);
    flow->setContentsMargins(0, 0, 0, 0);
    auto *search = button(QStringLiteral("Adisyon ara"), "ticketsSearch", ButtonKind::outlined);
    search->setIcon(pickerGlyph(PickerGlyph::search, theme::primary));
    connect(search, &QPushButton::clicked, this, [this] { showTicketSearch(); });
    flow->addWidget(search);
    // Handed over as a function, so the document is made from the lists as they stand when it is
    // called, not as they were when the button was built.
    auto *exportButton =
        new ExportMenuButton([this] { return exportDocument(); }, QStringLiteral("Dışa aktar"), true, true);
    exportButton->setObjectName(QStringLiteral("ticketsExport"));
    flow->addWidget(exportButton);
    // Only starting a sale depends on this right; the history button below is there for everyone
    // who sees the page.
    if (faceOf(store_).canCreateDirectSale()) {
        auto *sale = button(QStringLiteral("Direkt Satış"), "ticketsDirectSale", ButtonKind::outlined);
        sale->setIcon(appIcon(AppIcon::pointOfSale, theme::primary));
        connect(sale, &QPushButton::clicked, this, [this] { openDirectSale(); });
        flow->addWidget(sale);
    }
    auto *history = button(QStringLiteral("Satış geçmişi"), "ticketsSaleHistory", ButtonKind::outlined);
    history->setIcon(lineIcon(LineIcon::history, theme::primary));
    connect(history, &QPushButton::clicked, this, [this] { showDirectSaleHistory(); });
    flow->addWidget(history);
    // Evens out the heights once the optional buttons are in. The cast gives null for an item that
    // is not a push button, which is then left alone.
    for (int i = 0; i < flow->count(); ++i)
        if (auto *b = qobject_cast<QPushButton *>(flow->itemAt(i)->widget())) b->setMinimumHeight(40);
    return bar;
}

QWidget *TicketsPage::buildCreationRow() {
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("ticketsCreation"));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    auto *quick = button(QStringLiteral("Hızlı adisyon"), "ticketsQuick", ButtonKind::filled);
    quick->setIcon(lineIcon(LineIcon::bolt, theme::onPrimary));
    connect(quick, &QPushButton::clicked, this, [this] { createQuickTicket(); });
    line->addWidget(quick, 1);
    // This way in shows a list of customers, so it needs the right to view them. Each button in
    // the row has stretch 1, so two or three of them share the width equally.
    if (faceOf(store_).hasPermission(UserPermission::customersView)) {
        auto *customer = button(QStringLiteral("Müşterili"), "ticketsCustomer", ButtonKind::outlined);
        customer->setIcon(pickerGlyph(PickerGlyph::person, theme::primary));
        connect(customer, &QPushButton::clicked, this, [this] { createCustomerTicket(); });
        line->addWidget(customer, 1);
    }
    auto *appointment = button(QStringLiteral("Randevulu"), "ticketsAppointment", ButtonKind::outlined);
    appointment->setIcon(lineIcon(LineIcon::calendar, theme::primary));
    connect(appointment, &QPushButton::clicked, this, [this] { createAppointmentTicket(); });
    line->addWidget(appointment, 1);
    for (int i = 0; i < line->count(); ++i)
        if (auto *b = qobject_cast<QPushButton *>(line->itemAt(i)->widget())) b->setMinimumHeight(44);
    return row;
}

// When wide, title and controls stand side by side, with the chips among the controls. Otherwise
// there are three rows: title, date controls, chips. The caller decides, by the same threshold in
// build() and refreshListHeader().
QWidget *TicketsPage::buildListHeader(bool wide) {
    auto *card = kit::cardBox("ticketsListHeader");
    auto *outer = new QBoxLayout(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, card);
    outer->setContentsMargins(16, 12, 16, 12);
    outer->setSpacing(wide ? 16 : 10);

    auto *title = new QHBoxLayout;
    title->setSpacing(10);
    title->addWidget(kit::iconLabel(lineIcon(LineIcon::history, theme::primary), 24), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(textLabel(QStringLiteral("Adisyon geçmişi"), 17, QFont::Bold, theme::onSurface, "ticketsTitle"));
    // The number covers the tickets of all pages, not just the cards in view.
    texts->addWidget(textLabel(dateLabel() + QStringLiteral(" · ") + filterLabel() + QStringLiteral(" · ") +
                                   QString::number(shown_.size()) + QStringLiteral(" kayıt"),
                               13, QFont::Normal, theme::mutedText, "ticketsSummary"));
    title->addLayout(texts, 1);
    outer->addLayout(title, wide ? 1 : 0);

    auto *controls = new QWidget;
    auto *controlsLine = new QHBoxLayout(controls);
    controlsLine->setContentsMargins(0, 0, 0, 0);
    controlsLine->setSpacing(8);
    auto *range = kit::dateButton(dateLabel(), "ticketsRange");
    connect(range, &QPushButton::clicked, this, [this] { chooseDateRange(); });
    controlsLine->addWidget(range);
    // There is something to clear as soon as one side of the range is set.
    if (start_ || end_) {
        auto *clear = button(QStringLiteral("Temizle"), "ticketsClearDates", ButtonKind::text);
        clear->setIcon(pickerGlyph(PickerGlyph::close, theme::primary));
        connect(clear, &QPushButton::clicked, this, [this] { clearDates(); });
        controlsLine->addWidget(clear);
    }
    auto *chips = new kit::PaintedBox(theme::chipBackground, theme::outlineVariant, 1, "ticketsChips", 6);
    auto *chipLine = new QHBoxLayout(chips);
    chipLine->setContentsMargins(4, 4, 4, 4);
    chipLine->setSpacing(4);
    // The first chip counts dated_ and not shown_; otherwise its number would fall to that of
    // whichever filter is chosen.
    const std::array<std::tuple<TicketFilter, QString, int, const char *>, 3> filters{
        {{TicketFilter::all, QStringLiteral("Tümü"), int(dated_.size()), "ticketsChipAll"},
         {TicketFilter::open, QStringLiteral("Açık"), openCount_, "ticketsChipOpen"},
         {TicketFilter::closed, QStringLiteral("Kapalı"), closedCount_, "ticketsChipClosed"}}};
    for (const auto &[value, label, count, name] : filters) {
        auto *chip = kit::filterChip(label + QStringLiteral(" (") + QString::number(count) + QLatin1Char(')'), name);
        // setChecked() does not emit clicked, so marking the current filter here cannot set it
        // again and start another rebuild.
        chip->setChecked(value == filter_);
        // value is captured by copy because filters is a local that is gone by the time a chip is
        // pressed.
        connect(chip, &QPushButton::clicked, this, [this, value] { setFilter(value); });
        chipLine->addWidget(chip);
    }
    if (wide) {
        controlsLine->addWidget(chips);
        auto *sideways = kit::plainScroll("ticketsControlsScroll");
        sideways->setWidget(controls);
        sideways->setWidgetResizable(true);
        sideways->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        sideways->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // Room under the controls for the scroll bar only when they do not fit beside the title.
        const int needed = controls->sizeHint().width();
        // 32 is the card's left and right margins of 16, the other 16 the gap between title and
        // controls. With 900 px available and a title of 250, 602 px are left; controls needing
        // 640 then get room for a scroll bar.
        const int room = availableWidth() - 32 - 16 - title->sizeHint().width();
        const int bar = room < needed ? sideways->horizontalScrollBar()->sizeHint().height() + 2 : 0;
        sideways->setFixedHeight(controls->sizeHint().height() + bar);
        // Narrow windows may squeeze the controls to 200 px, the rest being reached by scrolling,
        // while the maximum stops them from growing past their content. Controls needing only 180
        // px get exactly 180.
        sideways->setMinimumWidth(std::min(needed, 200));
        sideways->setMaximumWidth(needed);
        outer->addWidget(sideways, 0, Qt::AlignVCenter);
    } else {
        // Below the wide threshold nothing scrolls sideways: the chips get a row of their own, and
        // the stretches keep both rows to the left.
        controlsLine->addStretch(1);
        outer->addWidget(controls);
        auto *chipRow = new QHBoxLayout;
        chipRow->addWidget(chips);
        chipRow->addStretch(1);
        outer->addLayout(chipRow);
    }
    return card;
}

// Draws the current page of shown_ as a grid or a single column. Relies on builtColumns_ and
// shown_ from the build() that calls it.
QWidget *TicketsPage::buildList() {
    if (shown_.empty())
        return kit::emptyCard(QStringLiteral("Seçilen tarih ve filtrede adisyon bulunamadı."), "ticketsEmpty",
                              "ticketsEmptyText", 18, true);
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("ticketsList"));
    const int columns = builtColumns_;
    // Makes one card, now and again later through placeRow(). columns is captured by value, so a
    // card made later gets the same size rules as the ones around it. The click handler holds the
    // shared pointer, which keeps the ticket alive as long as its card.
    auto card = [this, columns](const std::shared_ptr<SalesTicket> &ticket) -> QWidget * {
        auto *made = new TicketCard(store_, ticket, [this, ticket] { openTicket_(this, ticket, false); });
        // In a single column the card keeps its natural height and may take the full width.
        if (columns > 1) {
            made->setFixedHeight(kCardHeight);
            made->setMaximumWidth(kCardMaxWidth);
        }
        return made;
    };
    QGridLayout *grid = nullptr;
    QVBoxLayout *column = nullptr;
    if (columns > 1) {
        grid = new QGridLayout(list);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setHorizontalSpacing(kGridGap);
        grid->setVerticalSpacing(kGridGap);
        // Equal stretch gives the columns equal shares of the width, also when the page has fewer
        // cards than columns.
        for (int c = 0; c < columns; ++c) grid->setColumnStretch(c, 1);
    } else {
        column = new QVBoxLayout(list);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);
    }
    const auto tickets = pageTickets();
    for (std::size_t i = 0; i < tickets.size(); ++i) {
        const auto &ticket = tickets[i];
        QWidget *made = card(ticket);
        // Fills row by row: with 3 columns the ticket at index 4 goes to row 4 / 3 = 1, column 4 %
        // 3 = 1.
        if (grid)
            grid->addWidget(made, int(i) / columns, int(i) % columns);
        else
            column->addWidget(made);
        // The function for making the card anew captures card and ticket by copy, as both are
        // locals of this method that it outlives.
        list_->placeRow(ticket.get(), ticket->id, made, [card, ticket] { return card(ticket); });
    }
    return list;
}

// Edits a copy of the page's dates. Presets and pickers change only this copy, and the page takes
// it over after the dialog is accepted, so cancelling leaves the list as it was.
QCoro::Task<> TicketsPage::chooseDateRange() {
    QPointer<TicketsPage> self = this;
    // Shared because the button handlers, the day pickers and this coroutine use it, and a day
    // picker can outlast the dialog.
    auto pending = std::make_shared<PendingRange>();
    pending->start = start_;
    pending->end = end_;
    const LocalDateTime day = today();
    // Goes back to the day whose weekday() is 1: with a weekday of 3, two days are taken off, and
    // the week ends six days after that start.
    const LocalDateTime weekStart = day.addDays(-(day.weekday() - 1));
    const LocalDateTime weekEnd = weekStart.addDays(6);
    const LocalDateTime monthStart(day.year(), day.month(), 1);
    // The day before the first of the next month, which spares a table of month lengths. In
    // December the month passed is 13, so this needs LocalDateTime to carry it over into January.
    const LocalDateTime monthEnd = LocalDateTime(day.year(), day.month() + 1, 1).addDays(-1);

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("ticketsRangeForm"));
    const int width = kit::dialogWidth(this, 470);
    content->setFixedWidth(width);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(
        kit::paragraph(QStringLiteral("Geçmiş adisyonları tek gün veya tarih aralığına göre listeleyin."), 14));
    auto *presets = new QHBoxLayout;
    presets->setSpacing(8);
    const std::array<std::tuple<QString, LocalDateTime, LocalDateTime, const char *>, 3> choices{
        {{QStringLiteral("Bugün"), day, day, "rangeToday"},
         {QStringLiteral("Bu hafta"), weekStart, weekEnd, "rangeWeek"},
         {QStringLiteral("Bu ay"), monthStart, monthEnd, "rangeMonth"}}};
    for (const auto &[label, from, until, name] : choices) {
        auto *preset = button(label, name, ButtonKind::outlined);
        // A preset only fills in the two dates; the dialog stays open, so they can still be
        // adjusted before "Uygula".
        connect(preset, &QPushButton::clicked, content, [pending, from, until] {
            pending->start = from;
            pending->end = until;
            pending->refresh();
        });
        presets->addWidget(preset);
    }
    presets->addStretch(1);
    layout->addLayout(presets);
    auto *startButton = kit::dateButton(QString(), "rangeStart");
    auto *endButton = kit::dateButton(QString(), "rangeEnd");
    // With less than 410 px the two date buttons go one under the other.
    auto *dates = new QBoxLayout(width >= 410 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    dates->setSpacing(8);
    dates->addWidget(startButton, 1);
    dates->addWidget(endButton, 1);
    layout->addLayout(dates);
    // Captures a plain pointer because the function is stored inside *pending itself; a shared
    // pointer here would form a cycle and the object would never be freed.
    pending->refresh = [p = pending.get(), startButton, endButton] {
        startButton->setText(p->start ? formatDate(*p->start) : QStringLiteral("Başlangıç tarihi"));
        endButton->setText(p->end ? formatDate(*p->end) : QStringLiteral("Bitiş tarihi"));
    };
    // The buttons were made with empty texts, so this first call gives them their dates or
    // placeholders.
    pending->refresh();

    auto *all = button(QStringLiteral("Tüm tarihler"), "rangeAll", ButtonKind::text);
    auto *cancel = button(QStringLiteral("Vazgeç"), "rangeCancel", ButtonKind::text);
    auto *apply = button(QStringLiteral("Uygula"), "rangeApply", ButtonKind::filled);
    KeyboardStableAlertOptions options;
    options.title = QStringLiteral("Adisyon tarihi");
    options.content = content;
    options.actions = {all, cancel, apply};
    // Connects the buttons once the dialog exists. Everything is captured by copy, so the handlers
    // don't depend on this function's locals.
    auto wire = [=](QDialog *dialog) {
        QPointer<QDialog> guard = dialog;
        // Unlike the presets this takes effect at once: both sides are emptied and the dialog is
        // accepted, so setDates() below receives an open range.
        QObject::connect(all, &QPushButton::clicked, dialog, [pending, dialog] {
            pending->start.reset();
            pending->end.reset();
            dialog->accept();
        });
        QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
        QObject::connect(apply, &QPushButton::clicked, dialog, &QDialog::accept);
        // The picker gets the QPointer and not the raw dialog, so that it can tell after its wait
        // whether the dialog is still there.
        QObject::connect(startButton, &QPushButton::clicked, dialog,
                         [guard, pending] { pickPendingDay(guard, pending, true); });
        QObject::connect(endButton, &QPushButton::clicked, dialog,
                         [guard, pending] { pickPendingDay(guard, pending, false); });
    };
    const QString dialogKey = QStringLiteral("ticketsRangeDialog");
    const int result = co_await kit::showAlertDialog(this, std::move(options), dialogKey, wire);
    // self comes first: the page may have been destroyed along with the dialog, and then no member
    // may be used.
    if (!self || result != QDialog::Accepted) co_return;
    setDates(pending->start, pending->end);
}

QCoro::Task<> TicketsPage::createQuickTicket() {
    QPointer<TicketsPage> self = this;
    const QString message = QStringLiteral(
        "Müşteri kartı oluşturmadan hızlı satış açın. Telefon isteğe bağlıdır. "
        "Gerekirse geçmiş tarih seçebilirsiniz.");
    const QString title = QStringLiteral("Hızlı adisyon");
    const auto guest = co_await showGuestIdentityDialog(this, message, title, true);
    co_await waitForDialogRouteToSettle();
    if (!guest || !self) co_return;
    // The ticket is created before its dialog opens, as the dialog works on an existing one. The
    // true passed below tells the dialog that something has already changed.
    const auto ticket = createAnonymousWalkInTicket(store_, guest->name, guest->phone, guest->date);
    co_await openTicket_(this, ticket, true);
    // Runs after the ticket dialog has closed, since lines can be added there. store_ is a member,
    // hence the test of self before it.
    if (self) discardEmptyAnonymousWalkInTicket(store_, *ticket);
}

// Picks a customer and opens a ticket for them. With nobody to choose from it shows a message in
// place of an empty picker.
QCoro::Task<> TicketsPage::createCustomerTicket() {
    QPointer<TicketsPage> self = this;
    std::vector<std::shared_ptr<Customer>> customers;
    for (const auto &customer : customersForBranch(faceOf(store_), std::nullopt, false)) customers.push_back(customer);
    if (customers.empty()) {
        showSnackBar(this, QStringLiteral("Seçilebilecek aktif müşteri bulunmuyor."));
        co_return;
    }
    const QString title = QStringLiteral("Adisyon için müşteri seç");
    const auto customer = co_await showCustomerPickerDialog(this, std::move(customers), title);
    co_await waitForDialogRouteToSettle();
    if (!customer || !self) co_return;
    // Has to be looked up before createWalkInTicket(): afterwards a ticket made just now could be
    // found and pass for an older one. The dialog is told of a change only when there was none
    // before.
    const auto existing = openTicketForCustomer(faceOf(store_), customer->id, LocalDateTime::now());
    const auto ticket = createWalkInTicket(store_, *customer);
    co_await openTicket_(this, ticket, !existing);
}

// Today's appointments that can lead to a ticket, earliest first. One that already has an open
// ticket stays in, so it can be reopened from here; one with a ticket in another state drops out.
std::vector<std::shared_ptr<Appointment>> TicketsPage::appointmentCandidates() const {
    const LocalDateTime from = today();
    const LocalDateTime until = from.addDays(1);
    std::vector<std::shared_ptr<Appointment>> candidates;
    for (const auto &appointment : faceOf(store_).appointments) {
        // The day runs from midnight up to but not including the next midnight, so an appointment
        // at 00:00 tomorrow is left out.
        if (appointment->startAt < from || appointment->startAt >= until) continue;
        if (appointment->status == AppointmentStatus::cancelled || appointment->status == AppointmentStatus::noShow)
            continue;
        if (!appointmentVisibleToCurrentUser(faceOf(store_), *appointment)) continue;
        if (const auto ticket = ticketForAppointment(faceOf(store_), appointment->id);
            ticket && ticket->status != TicketStatus::open)
            continue;
        // createAppointmentTicket() uses the customer without a null test and relies on this
        // check.
        if (const auto customer = customerByIdOrNull(faceOf(store_), appointment->customerId);
            !customer || customer->isArchived)
            continue;
        candidates.push_back(appointment);
    }
    // Stable, so appointments that start at the same time keep the store's order.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto &a, const auto &b) { return a->startAt < b->startAt; });
    return candidates;
}

QCoro::Task<> TicketsPage::createAppointmentTicket() {
    QPointer<TicketsPage> self = this;
    const auto candidates = appointmentCandidates();
    if (candidates.empty()) {
        showSnackBar(this, QStringLiteral("Bugün adisyon açılabilecek randevu bulunmuyor. Önce randevu oluşturun."));
        co_return;
    }
    // rows, texts and customers run parallel to candidates: index i means the same appointment in
    // all four. An entry skipped in one of them would shift the picture, the search hit or the
    // opened ticket.
    std::vector<PickerRow> rows;
    QStringList texts;
    std::vector<std::shared_ptr<Customer>> customers;
    for (const auto &appointment : candidates) {
        const auto customer = customerByIdOrNull(faceOf(store_), appointment->customerId);
        const auto service = serviceByIdOrNull(faceOf(store_), appointment->serviceId);
        const auto member = staffByIdOrNull(faceOf(store_), appointment->staffId);
        const QString serviceName = service ? service->name : QString();
        const QString memberName = member ? member->name : QString();
        const QString time = formatTime(appointment->startAt);
        QString subtitle = QStringList{time, serviceName, memberName}.join(QStringLiteral(" · "));
        // A ticket found here is an open one, because appointmentCandidates() drops appointments
        // with any other.
        if (ticketForAppointment(faceOf(store_), appointment->id)) subtitle += QStringLiteral(" · Açık adisyon");
        if (!customer->phone.trimmed().isEmpty()) subtitle += QLatin1Char('\n') + customer->phone;
        rows.push_back({customer->name, subtitle, {}});
        // Lowered once here and matched against a query lowered the same way, so the search
        // ignores case. The time is included, so typing "14:30" finds an appointment if that is
        // how formatTime() writes it.
        texts << simpleLower(
            QStringList{customer->name, customer->phone, serviceName, memberName, time}.join(QLatin1Char(' ')));
        customers.push_back(customer);
    }

    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("ticketsAppointmentPanel"));
    theme::styleFrame(panel, theme::surface, {}, 12);
    QWidget *window = this->window();
    // Leaves 48 px of the window free, within fixed limits: a window 1000 px wide gives min(680,
    // 952) = 680, one of 500 gives 452, and one of 300 gives 280, as the lower limit beats the
    // margin.
    panel->setFixedSize(std::min(680, std::max(280, window->width() - 48)),
                        std::min(520, std::max(320, window->height() - 48)));
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(18, 14, 18, 12);
    column->setSpacing(10);
    QPointer<KeyboardSafeDialog> dialog =
        centredPanelDialog(panel, 680, this, QStringLiteral("ticketsAppointmentDialog"));
    column->addWidget(
        pickerHeader(QStringLiteral("Randevudan adisyon aç"), [target = dialog.data()] { target->reject(); }));
    auto *field = new QLineEdit;
    field->setObjectName(QStringLiteral("ticketsAppointmentSearch"));
    column->addWidget(labelledField(QStringLiteral("Randevuda ara"), field,
                                    pickerGlyph(PickerGlyph::search, theme::mutedText),
                                    QStringLiteral("Müşteri, telefon, hizmet veya personel")));
    auto *count = pickerCountLine();
    count->setObjectName(QStringLiteral("ticketsAppointmentCount"));
    column->addWidget(count);
    PickerList::Look look;
    look.leading = PickerLeading::picture;
    look.leadingSize = 42;
    look.subtitleLines = 2;
    auto *list = new PickerList(std::move(rows), look, QStringLiteral("Aramaya uygun randevu bulunamadı."));
    list->setObjectName(QStringLiteral("ticketsAppointmentList"));
    // Takes the row's place in the full list, the numbering that setShownRows() gets below, and
    // not its place among the filtered rows. The copied vector keeps the customers alive for the
    // list.
    list->setPictureSource([customers](int row) { return CustomerAvatar(*customers[std::size_t(row)], 42, 2).grab(); });
    column->addWidget(list, 1);
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    auto *cancel = button(QStringLiteral("Vazgeç"), "ticketsAppointmentCancel", ButtonKind::text);
    connect(cancel, &QPushButton::clicked, dialog.data(), &QDialog::reject);
    actions->addWidget(cancel);
    column->addLayout(actions);
    const QString dayText = formatDate(today());
    // Gives the list the original indexes of the matching rows, so a picked row still points into
    // candidates. An empty query shows them all.
    auto filter = [list, field, count, texts, dayText] {
        const QString query = simpleLower(field->text().trimmed());
        std::vector<int> shown;
        for (int i = 0; i < texts.size(); ++i)
            if (query.isEmpty() || texts[i].contains(query)) shown.push_back(i);
        count->setText(dayText + QStringLiteral(" · ") + QString::number(shown.size()) +
                       QStringLiteral(" uygun randevu"));
        list->setShownRows(std::move(shown));
    };
    // Run once by hand: textChanged comes only when the user types, and the count line would stay
    // empty until then.
    filter();
    connect(field, &QLineEdit::textChanged, panel, filter);
    // Stays empty when the dialog is cancelled. The handler may hold a reference to it because
    // this coroutine's frame lives on while the dialog is awaited.
    std::optional<int> picked;
    list->onPicked = [&picked, target = dialog.data()](int row) {
        picked = row;
        target->accept();
    };
    field->setFocus();
    co_await showDialogAndWait(dialog.data());
    // The pointer is null if the dialog was destroyed during the wait, for instance together with
    // the page.
    if (dialog) dialog->deleteLater();
    co_await waitForDialogRouteToSettle();
    if (!picked || !self) co_return;
    const auto &appointment = candidates[std::size_t(*picked)];
    // Looked up again rather than remembered from the list, because a ticket may have been opened
    // for this appointment while the dialog was up. A new one is created only if there is still
    // none.
    auto ticket = ticketForAppointment(faceOf(store_), appointment->id);
    // Noted before ticket is filled in below; afterwards it would be true in both cases.
    const bool existing = bool(ticket);
    if (!ticket) ticket = openTicketForAppointment(store_, *appointment);
    co_await openTicket_(this, ticket, !existing);
}

QCoro::Task<> TicketsPage::openDirectSale() {
    QPointer<TicketsPage> self = this;
    const bool saved = co_await showDirectSaleDialog(this, store_);
    // The message needs both a completed sale and a page to show it on.
    if (saved && self) showSnackBar(this, QStringLiteral("Direkt satış kaydedildi."));
}

QCoro::Task<> TicketsPage::showDirectSaleHistory() { co_await showDirectSaleHistoryDialog(this, store_); }

// Covers all of model_'s records, so a ticket can be found whatever dates, filter or page the list
// is showing.
std::vector<RecordSearchEntry<std::shared_ptr<SalesTicket>>> TicketsPage::searchEntries() const {
    std::vector<RecordSearchEntry<std::shared_ptr<SalesTicket>>> entries;
    const QIcon icon = lineIcon(LineIcon::receipt, theme::primary);
    const CustomerIndex customers(faceOf(store_));
    entries.reserve(model_->records().size());
    for (const auto &ticket : model_->records()) {
        const auto customer = customers.of(*ticket);
        const QString when = formatDateTime(ticketListTime(*ticket));
        const QString status = ticketStatusLabel(ticket->status);
        const QString staff = staffNames(faceOf(store_), *ticket);
        QString subtitle = QStringList{when, status, money(ticket->total())}.join(QStringLiteral(" · "));
        if (!staff.isEmpty()) subtitle += QStringLiteral(" · ") + staff;
        QStringList lineNames;
        for (const TicketLine &line : ticket->lines) lineNames << line.name;
        // Holds more than the row displays: the id, phone, line names, payment method and notes
        // can be searched too.
        const QString search =
            QStringList{ticket->id,   customer->name, customer->phone,       lineNames.join(QLatin1Char(' ')),
                        staff,        status,         ticket->paymentMethod, when,
                        ticket->notes}
                .join(QLatin1Char(' '));
        entries.push_back({ticket, customer->name, subtitle, search, icon});
    }
    return entries;
}

QCoro::Task<> TicketsPage::showTicketSearch() {
    QPointer<TicketsPage> self = this;
    // The entries are a snapshot taken when the search opens. They hold shared pointers, so a
    // picked ticket stays valid even if the model has since dropped it.
    auto entries = searchEntries();
    const QString noun = QStringLiteral("adisyon");
    const QString empty = QStringLiteral("Aramaya uygun adisyon bulunamadı.");
    const QString hint = QStringLiteral("Müşteri, telefon, hizmet/ürün, personel, tarih veya durum");
    const QString label = QStringLiteral("Adisyon ara");
    const QString title = QStringLiteral("Adisyon bul");
    const auto picked = co_await showRecordSearchDialog(this, noun, empty, std::move(entries), hint, label, title);
    co_await waitForDialogRouteToSettle();
    // Two tests on the result: the first for a choice having been made, the second for the ticket
    // pointer in it not being null.
    if (picked && *picked && self) co_await openTicket_(this, *picked, false);
}

// Exports every ticket in shown_, not just the current page, under the same date and filter labels
// as the header.
ExportDocumentData TicketsPage::exportDocument() const {
    ExportDocumentData document;
    const QString label = dateLabel();
    document.title = QStringLiteral("Vorla • Adisyonlar");
    // replace() changes the string in place, so it works on a copy; label is const and still
    // needed with its spaces in the subtitle.
    document.fileName =
        QStringLiteral("Vorla_Adisyonlar_") + QString(label).replace(QLatin1Char(' '), QLatin1Char('_'));
    document.subtitle = label + QStringLiteral(" • ") + filterLabel() + QStringLiteral(" • ") +
                        QString::number(shown_.size()) + QStringLiteral(" kayıt");
    double total = 0.0;
    for (const auto &ticket : shown_) total += ticket->total();
    // The open and closed figures cover the whole date range while the first and last follow the
    // filter. With 5 open and 3 paid tickets and the open filter set, the summary reads 5 shown, 5
    // open, 3 closed, and the total adds up the 5.
    document.summary = {{QStringLiteral("Gösterilen adisyon"), QString::number(shown_.size())},
                        {QStringLiteral("Açık"), QString::number(openCount_)},
                        {QStringLiteral("Kapalı"), QString::number(closedCount_)},
                        {QStringLiteral("Liste satış toplamı"), money(total)}};
    ExportSection section;
    section.title = QStringLiteral("Adisyonlar");
    section.headers = {QStringLiteral("Tarih"),      QStringLiteral("Müşteri"),       QStringLiteral("Durum"),
                       QStringLiteral("Kalem"),      QStringLiteral("Ara toplam"),    QStringLiteral("İndirim"),
                       QStringLiteral("Net toplam"), QStringLiteral("Tahsil edilen"), QStringLiteral("Kalan")};
    const CustomerIndex customers(faceOf(store_));
    // The nine cells must stay in the order of the nine headers above, as nothing but their
    // position ties them together.
    for (const auto &ticket : shown_)
        section.rows.append({formatDateTime(ticketListTime(*ticket)), customers.of(*ticket)->name,
                             ticketStatusLabel(ticket->status), QString::number(ticket->lines.size()),
                             money(ticket->grossSubtotal()), money(ticket->discountAmount), money(ticket->total()),
                             money(ticket->paidAmount()), money(ticket->balance())});
    document.sections = {section};
    return document;
}
