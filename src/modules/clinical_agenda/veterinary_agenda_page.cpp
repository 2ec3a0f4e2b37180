/*
 * Shows the clinic's agenda as a filtered list and records arrivals and no-shows from its rows.
 * Store and session signals mark the cached entries stale and schedule a rebuild, while search,
 * filter and range changes rebuild at once from the cache. Each rebuild ends in buildBody(), which
 * reloads the cache if it is stale or the day has changed, computes the view and then makes the
 * summary, the chips and the list. The view holds indexes into places_ and entries_, and places_
 * holds positions in the snapshot, so these must be replaced together. Row actions are coroutines
 * that write a visit status or hand over to other areas.
 */
#include "modules/clinical_agenda/veterinary_agenda_page.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/records/customer.h"
#include "core/rules/formatters.h"
#include "core/store/app_store_agenda.h"
#include "core/store/app_store_lookups.h"
#include "core/store/app_store_veterinary.h"
#include "core/store/store_face.h"
#include "kit/alert_dialogs.h"
#include "kit/form_pieces.h"
#include "kit/growing_rows.h"
#include "kit/line_icons.h"
#include "kit/page_kit.h"
#include "kit/theme.h"
#include "kit/theme_icons.h"
#include "shared/compact_date_picker.h"

using kit::textLabel;
using Kind = VeterinaryAgendaKind;
using Status = VeterinaryAgendaWorkStatus;

namespace {

constexpr int kTableWidth = 900;
constexpr int kSnackMs = 4000;

// These names go into object names together with the source id, so they are spelled out here and
// do not hang on the order or the numbers of the enum.
QString kindName(Kind kind) {
    switch (kind) {
        case Kind::appointment:
            return QStringLiteral("appointment");
        case Kind::preventive:
            return QStringLiteral("preventive");
        case Kind::control:
            return QStringLiteral("control");
        case Kind::surgeryControl:
            break;
    }
    return QStringLiteral("surgeryControl");
}

// The source type of the store's visit status; none for appointments.
std::optional<QString> sourceType(Kind kind) { return agendaSourceType(kind); }

// The icon is already painted in colour; the colour is kept beside it for the badge's text and
// fill.
struct KindLook {
    QString label;
    QIcon icon;
    QColor colour;
};

// The surgery control leaves the switch and is answered by the return after it, so a value outside
// the enum would look like an operation too.
KindLook kindLook(Kind kind) {
    switch (kind) {
        case Kind::appointment:
            return {QStringLiteral("Randevu"), appIcon(AppIcon::calendarMonth, theme::agendaAppointment),
                    theme::agendaAppointment};
        case Kind::preventive:
            return {QStringLiteral("Aşı / Parazit"), lineIcon(LineIcon::vaccine, theme::agendaPreventive),
                    theme::agendaPreventive};
        case Kind::control:
            return {QStringLiteral("Kontrol"), lineIcon(LineIcon::eventRepeat, theme::agendaControl),
                    theme::agendaControl};
        case Kind::surgeryControl:
            break;
    }
    return {QStringLiteral("Operasyon"), appIcon(AppIcon::medicalBag, theme::agendaSurgeryControl),
            theme::agendaSurgeryControl};
}

// A visit that has an outcome is coloured by that outcome whatever its date. Waiting items alone
// go on to the date tests, where overdue comes before today; a waiting item that is neither is
// grey.
QColor statusColour(const VeterinaryAgendaItem &item, const LocalDateTime &today) {
    switch (item.workStatus) {
        case Status::noShow:
            return theme::statusCancelled;
        case Status::nextDateGiven:
            return theme::agendaControl;
        case Status::completed:
            return theme::agendaPreventive;
        case Status::arrived:
            return theme::note;
        case Status::waiting:
            break;
    }
    if (item.isOverdueAt(today)) return theme::error;
    if (item.isTodayAt(today)) return theme::agendaAppointment;
    return theme::mutedText;
}

// Each case drops what the reader can do without: an overdue item shows its date but no time, one
// of today its time but no date, and others both. The line break makes the text two lines high in
// the table's date column.
QString dateText(const VeterinaryAgendaItem &item, const LocalDateTime &today) {
    if (item.isOverdueAt(today)) return QStringLiteral("GECİKMİŞ\n") + formatDate(item.date);
    if (item.isTodayAt(today)) return QStringLiteral("BUGÜN\n") + formatTime(item.date);
    return formatDate(item.date) + QLatin1Char('\n') + formatTime(item.date);
}

QWidget *sourceBadge(Kind kind) {
    const KindLook look = kindLook(kind);
    auto *badge = new kit::PaintedBox(theme::withAlpha(look.colour, 0.10), theme::withAlpha(look.colour, 0.10), 1,
                                      "agendaSourceBadge", 6);
    auto *row = new QHBoxLayout(badge);
    row->setContentsMargins(8, 4, 9, 4);
    row->setSpacing(5);
    row->addWidget(kit::iconLabel(look.icon, 15));
    row->addWidget(textLabel(look.label, 11.5, QFont::Bold, look.colour));
    badge->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return badge;
}

// Null items are skipped, so a caller can pass an optional label without a test of its own. Adding
// the others to the layout makes them children of the returned box.
QWidget *column(std::initializer_list<QWidget *> items, int spacing = 2) {
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget *item : items)
        if (item) layout->addWidget(item);
    return box;
}

// Returns the widget it was given, so that the width can be set inside an addWidget call.
QWidget *fixedWidth(QWidget *widget, int width) {
    widget->setFixedWidth(width);
    return widget;
}

}  // namespace

// Makes the parts that last as long as the page, namely the scroll area, the header card, the
// search field and the slot for the body. What they show is left to the first scheduled rebuild.
VeterinaryAgendaPage::VeterinaryAgendaPage(AppStore &store, AreaRegistry &areas, QWidget *parent)
    : QWidget(parent), store_(store), areas_(areas) {
    setObjectName(QStringLiteral("veterinaryAgendaPage"));
    // The body lays out the page itself.
    const kit::ScrollBody body =
        kit::scrollingBody(this, "veterinary-agenda-natural-scroll", "veterinaryAgendaContent", {20, 20, 20, 20}, 14);
    scroll_ = body.scroll;

    // The header stays while the rest is rebuilt, so the search field keeps its focus while typing.
    header_ = kit::cardBox("agendaHeader");
    headerLayout_ = new QVBoxLayout(header_);
    headerLayout_->setContentsMargins(18, 16, 18, 16);
    search_ = new QLineEdit;
    search_->setObjectName(QStringLiteral("veterinary-agenda-search"));
    search_->setPlaceholderText(QStringLiteral("Hasta, sahibi veya işlem ara"));
    search_->addAction(lineIcon(LineIcon::search, theme::mutedText), QLineEdit::LeadingPosition);
    search_->setClearButtonEnabled(true);
    // A new search starts again from the first step of rows; a limit raised by the "more" button
    // belonged to the former result.
    connect(search_, &QLineEdit::textChanged, this, [this] {
        rowLimit_ = kRowStep;
        rebuild();
    });
    body.column->addWidget(header_);
    // The body is swapped inside this slot, so its place between the header and the stretch stays
    // the same over rebuilds.
    auto *slotBox = new QWidget;
    slot_ = new QVBoxLayout(slotBox);
    slot_->setContentsMargins(0, 0, 0, 0);
    body.column->addWidget(slotBox);
    body.column->addStretch(1);

    // The signals do no loading themselves. They mark the cache and schedule, so a burst of store
    // changes within one turn of the event loop costs one reload.
    const auto stale = [this] {
        itemsStale_ = true;
        scheduleRebuild();
    };
    connect(&faceOf(store_), &StoreFace::stateChanged, this, stale);
    connect(&faceOf(store_), &StoreFace::sessionChanged, this, stale);
    // Built once the page has its size.
    scheduleRebuild();
}

// Counts how many limits the width reaches after the 20 px margins on both sides: a page of 840 px
// leaves 800, which reaches 520 and 760 but not 900, and gives 2.
int VeterinaryAgendaPage::widthClass() const {
    const int w = width() - 40;
    return int(w >= 520) + int(w >= 760) + int(w >= kTableWidth);
}

void VeterinaryAgendaPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // builtClass_ is set by rebuild(), so dragging the window's edge within one class keeps the
    // widgets as they are.
    if (widthClass() != builtClass_) scheduleRebuild();
}

// pending_ folds several requests into one rebuild on the next turn of the event loop. A direct
// rebuild() in the meantime clears the flag, and the timer then finds nothing to do. With the page
// as the timer's context, the call is dropped if the page is destroyed first.
void VeterinaryAgendaPage::scheduleRebuild() {
    if (pending_) return;
    pending_ = true;
    QTimer::singleShot(0, this, [this] {
        if (pending_) rebuild();
    });
}

// range_ is left alone, so after a change to another time filter the range card still shows the
// dates last picked.
void VeterinaryAgendaPage::setTimeFilter(AgendaTimeFilter filter) {
    time_ = filter;
    rowLimit_ = kRowStep;
    rebuild();
}

void VeterinaryAgendaPage::setKindFilter(AgendaKindFilter filter) {
    kind_ = filter;
    rowLimit_ = kRowStep;
    rebuild();
}

// Setting a range also makes it the active time filter, so the caller need not call setTimeFilter.
// Passing none clears the dates but still switches to the range filter.
void VeterinaryAgendaPage::setRange(const std::optional<AgendaDayRange> &range) {
    range_ = range;
    time_ = AgendaTimeFilter::range;
    rowLimit_ = kRowStep;
    rebuild();
}

void VeterinaryAgendaPage::rebuild() {
    // Cleared first, so that a change signalled while the widgets are being made can schedule
    // another rebuild.
    pending_ = false;
    builtClass_ = widthClass();
    // The header: title and search side by side from 760 px, else the search under the title.
    while (QLayoutItem *item = headerLayout_->takeAt(0)) {
        // In the wide header the search field is a child of the old title row. Deleting that row
        // later, and not here, leaves time to move the field to its new parent further down; an
        // immediate delete would take the field with it.
        if (QWidget *w = item->widget(); w && w != search_) w->deleteLater();
        // takeAt() hands the layout item to the caller, so it is deleted here. That does not
        // delete the widget it stood for, and a spacing item has none.
        delete item;
    }
    // 76 is the page's 20 px and the header card's 18 px margins, each on both sides. A page of
    // 836 px leaves exactly 760 and is the narrowest to get the wide header.
    const bool wideHeader = width() - 76 >= 760;
    auto *titleRow = new QWidget;
    auto *row = new QHBoxLayout(titleRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto *mark = new kit::PaintedBox(theme::primaryContainer, theme::primaryContainer, 1, "agendaMark", 10);
    auto *markLayout = new QHBoxLayout(mark);
    markLayout->setContentsMargins(9, 9, 9, 9);
    markLayout->addWidget(kit::iconLabel(appIcon(AppIcon::eventAvailable, theme::primary), 24));
    row->addWidget(mark, 0, Qt::AlignTop);
    row->addWidget(
        column({textLabel(QStringLiteral("Ridudizud Ajanda"), 20, QFont::ExtraBold, theme::onSurface, "agendaTitle"),
                kit::paragraph(QStringLiteral("Randevu, aşı/parazit ve klinik kontrol planı"), 12.5, theme::mutedText)},
               3),
        1);
    // Equal minimum and maximum pin the field at 320 px beside the title. The narrow header must
    // undo both, as the same field comes back from a wide build with its limits still set.
    search_->setMinimumWidth(wideHeader ? 320 : 0);
    search_->setMaximumWidth(wideHeader ? 320 : QWIDGETSIZE_MAX);
    if (wideHeader) row->addWidget(search_, 0, Qt::AlignVCenter);
    headerLayout_->addWidget(titleRow);
    if (!wideHeader) {
        headerLayout_->addSpacing(10);
        headerLayout_->addWidget(search_);
    }

    // A rebuild is often started by a click on a card, a chip or the "more" button inside this
    // very body. deleteLater() keeps the old widgets alive until that click has been handled.
    if (body_) {
        slot_->removeWidget(body_);
        body_->deleteLater();
    }
    body_ = buildBody();
    slot_->addWidget(body_);
}

// The order matters here: the cache comes first, then the search lines, then shown_, and the three
// builders last, since they read shown_ and the cache.
QWidget *VeterinaryAgendaPage::buildBody() {
    const LocalDateTime today = LocalDateTime::now().dateOnly();
    // The day is checked as well as the flag because the page may stay open past midnight: without
    // any change in the store, an item of yesterday must stop counting as today's and the window
    // of days must move on.
    if (itemsStale_ || itemsDay_ != today) {
        // The default agenda reaches 90 days ahead.
        snapshot_ = VeterinaryAgendaIndex::of(store_).snapshot();
        // places_ holds positions in the snapshot and entries_ the entry at each position, in the
        // same order, so one index serves both.
        places_ = VeterinaryAgendaIndex::agendaOrder(*snapshot_, today, today.addDays(91));
        entries_.clear();
        entries_.reserve(places_.size());
        for (const std::size_t place : places_) entries_.push_back(snapshot_->byDate[place]);
        // The size test below is all that tells whether the lines are current. If 40 items gave
        // way to 40 others and the old lines were still here, the search would go on matching the
        // old texts.
        searchLines_.clear();
        itemsDay_ = today;
        itemsStale_ = false;
    }
    // The search reads every item's texts: they are made at its first letter and kept for the next.
    const bool searching = !search_->text().trimmed().isEmpty();
    // Equal sizes mean that the lines were made for the present places_. An empty agenda has zero
    // of each and skips the loop.
    if (searching && searchLines_.size() != places_.size()) {
        searchLines_.reserve(places_.size());
        for (const std::size_t place : places_) searchLines_.push_back(agendaSearchLine(snapshot_->item(place)));
    }
    // Filters the light entries and not the full items. The result is a list of indexes into
    // entries_, and the search lines go along only while there is a search.
    shown_ =
        agendaEntryView(entries_, kind_, time_, range_, search_->text(), today, searching ? &searchLines_ : nullptr);
    // view_ keeps pointers to the items of the former result, so it is dropped as soon as shown_
    // changes and made anew when next asked for.
    view_.reset();
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("agendaBody"));
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(buildSummary(today));
    layout->addWidget(buildKindChips());
    layout->addWidget(buildList(today));
    return body;
}

QWidget *VeterinaryAgendaPage::buildSummary(const LocalDateTime &today) {
    Q_UNUSED(today);
    // Makes one tappable card. Its "count" property repeats the text shown as the value, which on
    // the range card is a date or a prompt and not a number.
    const auto card = [this](const QString &label, const QString &value, const QIcon &icon, bool chosen,
                             const QColor &accent, const char *name, std::function<void()> tap) {
        const QColor border = chosen ? theme::primary : theme::outline;
        auto *box =
            new kit::PaintedBox(chosen ? theme::primaryContainer : theme::surface, border, chosen ? 1.6 : 1, name, 10);
        box->setProperty("chosen", chosen);
        box->setProperty("count", value);
        auto *row = new QHBoxLayout(box);
        row->setContentsMargins(12, 10, 12, 10);
        row->setSpacing(10);
        row->addWidget(kit::iconLabel(icon, 22));
        auto *caption = new kit::ElidedLabel(label);
        caption->setFont(theme::font(12.5));
        row->addWidget(column({caption, textLabel(value, 18, QFont::ExtraBold, accent)}, 1), 1);
        kit::onTap(box, std::move(tap));
        return box;
    };
    const AgendaCounts &c = shown_.counts;
    // The overdue card turns red only when there is something overdue; at zero its icon is grey
    // and its figure has the usual text colour.
    const bool late = c.overdue > 0;
    QString rangeText = QStringLiteral("Tarih seç");
    // A range of one day shows a single date: from 3 May to 3 May reads as one, from 3 May to 9
    // May as two with a dash.
    if (range_)
        rangeText = range_->start == range_->end
                        ? formatDate(range_->start)
                        : formatDate(range_->start) + QStringLiteral(" – ") + formatDate(range_->end);
    std::vector<QWidget *> cards{
        card(QStringLiteral("Bugün"), QString::number(c.today), lineIcon(LineIcon::calendarDay, theme::primary),
             time_ == AgendaTimeFilter::today, theme::onSurface, "agendaTodayCard",
             [this] { setTimeFilter(AgendaTimeFilter::today); }),
        card(QStringLiteral("Tarih aralığı"), rangeText, lineIcon(LineIcon::calendar, theme::primary),
             time_ == AgendaTimeFilter::range, theme::onSurface, "veterinary-agenda-date-range-picker",
             [this] { chooseRange(); }),
        card(QStringLiteral("Geciken"), QString::number(c.overdue),
             lineIcon(LineIcon::warning, late ? theme::error : theme::mutedText), time_ == AgendaTimeFilter::overdue,
             late ? theme::error : theme::onSurface, "agendaOverdueCard",
             [this] { setTimeFilter(AgendaTimeFilter::overdue); }),
        card(QStringLiteral("Bu hafta"), QString::number(c.week), lineIcon(LineIcon::event, theme::primary),
             time_ == AgendaTimeFilter::week, theme::onSurface, "agendaWeekCard",
             [this] { setTimeFilter(AgendaTimeFilter::week); }),
        card(QStringLiteral("Tümü"), QString::number(c.all), lineIcon(LineIcon::calendarCheck, theme::primary),
             time_ == AgendaTimeFilter::all, theme::onSurface, "agendaAllCard",
             [this] { setTimeFilter(AgendaTimeFilter::all); }),
    };
    // Five cards fit in one row from 900 px. From 520 px they go in pairs, which makes rows of 2,
    // 2 and 1, and below that they are stacked.
    kit::FigureGrid::Rule rule{[](int w) { return w >= 900 ? 5 : w >= 520 ? 2 : 1; }, 8, 8, 0};
    auto *grid = new kit::FigureGrid(std::move(cards), std::move(rule));
    grid->setObjectName(QStringLiteral("agendaSummary"));
    return grid;
}

QWidget *VeterinaryAgendaPage::buildKindChips() {
    const std::pair<AgendaKindFilter, const char *> chips[] = {{AgendaKindFilter::all, "Tümü"},
                                                               {AgendaKindFilter::appointment, "Randevu"},
                                                               {AgendaKindFilter::preventive, "Aşı / Parazit"},
                                                               {AgendaKindFilter::control, "Kontrol"},
                                                               {AgendaKindFilter::surgery, "Operasyon"}};
    std::vector<QWidget *> buttons;
    for (const auto &[filter, text] : chips) {
        auto *chip = kit::filterChip(QString::fromUtf8(text), "agendaKindChip");
        // The mark comes from kind_ in each build, so clicking the chip that is already on leaves
        // it on.
        chip->setChecked(filter == kind_);
        chip->setProperty("kind", int(filter));
        // clicked is sent for the user's clicks and not for setChecked(), so restoring the mark
        // above cannot set off another rebuild.
        connect(chip, &QPushButton::clicked, this, [this, filter] { setKindFilter(filter); });
        buttons.push_back(chip);
    }
    kit::FigureGrid::Rule rule{[](int w) { return w >= 760 ? 5 : 2; }, 6, 6, 36};
    auto *grid = new kit::FigureGrid(std::move(buttons), std::move(rule));
    grid->setObjectName(QStringLiteral("agendaKindChips"));
    return grid;
}

// Needs shown_, places_ and snapshot_ from the same pass of buildBody(). With nothing to show, a
// card with a note takes the place of the whole list.
QWidget *VeterinaryAgendaPage::buildList(const LocalDateTime &today) {
    if (shown_.shown.empty()) {
        auto *empty = kit::cardBox("agendaEmpty");
        auto *layout = new QVBoxLayout(empty);
        layout->setContentsMargins(18, 30, 18, 30);
        layout->setSpacing(8);
        layout->addWidget(kit::iconLabel(lineIcon(LineIcon::calendarCheck, theme::hintText), 36), 0, Qt::AlignHCenter);
        auto *text = kit::paragraph(QStringLiteral("Bu filtrede ajanda kaydı yok."), 13.5, theme::mutedText);
        text->setObjectName(QStringLiteral("agendaEmptyText"));
        text->setAlignment(Qt::AlignCenter);
        layout->addWidget(text);
        return empty;
    }
    const bool wide = width() >= kTableWidth;
    auto *box = kit::cardBox("agendaList");
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(0);
    if (wide) {
        auto *head = new QWidget;
        head->setObjectName(QStringLiteral("agendaTableHeader"));
        auto *row = new QHBoxLayout(head);
        row->setContentsMargins(16, 10, 16, 10);
        row->setSpacing(12);
        const auto caption = [](const char *text) {
            return textLabel(QString::fromUtf8(text), 11, QFont::Bold, theme::mutedText);
        };
        // Widths, stretches, margins and spacing here must equal those in the wide branch of
        // buildRow(), or the captions no longer stand over their columns. In a list of 860 px the
        // fixed columns take 512, the five gaps 60 and the side margins 32, which leaves about 256
        // px to be split 3 to 4 between patient and procedure.
        row->addWidget(fixedWidth(caption("TARİH / SAAT"), 96));
        row->addWidget(caption("HASTA / SAHİBİ"), 3);
        row->addWidget(fixedWidth(caption("KAYNAK"), 128));
        row->addWidget(caption("İŞLEM / AÇIKLAMA"), 4);
        row->addWidget(fixedWidth(caption("DURUM"), 120));
        row->addWidget(fixedWidth(caption("AKSİYON"), 168));
        layout->addWidget(head);
        layout->addWidget(kit::divider());
    }
    // With 130 results and a limit of 50, for instance, 50 rows are offered and the button under
    // them speaks of 80 more.
    const int shown = std::min(int(shown_.shown.size()), rowLimit_);
    // Rows are made as they come into sight; each keeps the snapshot and places it was made for, so a row made
    // after a later rebuild began still shows its own list.
    std::vector<std::size_t> places;
    places.reserve(std::size_t(shown));
    // Resolves the view's index to a snapshot position now, because shown_ and places_ may have
    // been replaced by the time a row is made.
    for (int i = 0; i < shown; ++i) places.push_back(places_[shown_.shown[std::size_t(i)]]);
    // The day and the layout are captured along with the places, so a row made late matches the
    // header and the rows already there.
    const auto make = [this, snapshot = snapshot_, places = std::move(places), today, wide](int i) -> QWidget * {
        QWidget *row = buildRow(snapshot->item(places[std::size_t(i)]), today, wide);
        // Each later row brings the divider above it, so lines stand between rows and none follows
        // the last.
        if (i == 0) return row;
        auto *divided = new QWidget;
        auto *column = new QVBoxLayout(divided);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(kit::divider());
        column->addWidget(row);
        return divided;
    };
    layout->addWidget(new kit::GrowingRows(scroll_, shown, make, 0));
    if (shown < int(shown_.shown.size())) {
        layout->addWidget(kit::divider());
        auto *more =
            new QPushButton(QStringLiteral("Daha fazla göster (%1 kayıt daha)").arg(int(shown_.shown.size()) - shown));
        more->setObjectName(QStringLiteral("agendaMoreRows"));
        setButtonKind(more, ButtonKind::text);
        // Raises the limit where the filters reset it. Rebuilds after a store change leave it
        // alone, so a list the user has lengthened does not shrink on its own.
        connect(more, &QPushButton::clicked, this, [this] {
            rowLimit_ += kRowStep;
            rebuild();
        });
        layout->addWidget(more, 0, Qt::AlignHCenter);
    }
    return box;
}

// Goes from the shown index to the place and on to the snapshot without a bounds check, so at must
// be below the size of shown_.shown. The reference points into the snapshot and should not be kept
// over a reload.
const VeterinaryAgendaItem &VeterinaryAgendaPage::shownItem(std::size_t at) const {
    return snapshot_->item(places_[shown_.shown[at]]);
}

// Made on first request after a build and then kept until the next one. The pointers in it lead
// into the current snapshot, so a caller must ask again after a rebuild.
const AgendaView &VeterinaryAgendaPage::view() const {
    if (!view_) {
        view_.emplace();
        view_->counts = shown_.counts;
        view_->shown.reserve(shown_.shown.size());
        for (std::size_t at = 0; at < shown_.shown.size(); ++at) view_->shown.push_back(&shownItem(at));
    }
    return *view_;
}

QWidget *VeterinaryAgendaPage::buildActions(const VeterinaryAgendaItem &item) {
    // The kind is part of the name because a source id alone need not be unique: a control and a
    // surgery control with the same id still get different buttons.
    const QString suffix = kindName(item.kind) + QLatin1Char('-') + item.sourceId;
    auto *box = new QWidget;
    box->setProperty("compactForm", true);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    const bool control = item.kind == Kind::control || item.kind == Kind::surgeryControl;
    auto *arrived = new QPushButton(control ? QStringLiteral("Kontrole geldi") : QStringLiteral("Geldi"));
    arrived->setObjectName(QStringLiteral("veterinary-agenda-arrived-") + suffix);
    setButtonKind(arrived, ButtonKind::outlined);
    arrived->setFixedHeight(36);
    // The item is captured by value because the click may come after a reload has replaced the
    // snapshot. A control goes on to its follow-up examination, whereas other kinds just have the
    // arrival recorded.
    connect(arrived, &QPushButton::clicked, this, [this, item, control] {
        if (control)
            openControlArrival(item);
        else
            markArrived(item);
    });
    auto *noShow = new QToolButton;
    noShow->setObjectName(QStringLiteral("veterinary-agenda-no-show-") + suffix);
    noShow->setIcon(lineIcon(LineIcon::personOff, theme::statusCancelled));
    noShow->setIconSize(QSize(18, 18));
    noShow->setToolTip(QStringLiteral("Gelmedi olarak işaretle"));
    noShow->setAutoRaise(true);
    noShow->setFixedSize(36, 36);
    // The task is not awaited. QCoro starts it at the call, and it runs on by itself while the
    // confirmation is open.
    connect(noShow, &QToolButton::clicked, this, [this, item] { markNoShow(item); });
    row->addWidget(arrived);
    row->addWidget(noShow);
    return box;
}

// Builds one entry either as a table row or as a compact block. Both share the customer link, the
// title and the status label, and the handlers keep their own copy of the item, as rows outlive
// the reference passed in.
QWidget *VeterinaryAgendaPage::buildRow(const VeterinaryAgendaItem &item, const LocalDateTime &today, bool wide) {
    auto *rowBox = new QWidget;
    rowBox->setObjectName(QStringLiteral("veterinary-agenda-open-") + kindName(item.kind) + QLatin1Char('-') +
                          item.sourceId);
    rowBox->setProperty("sourceId", item.sourceId);
    const QColor colour = statusColour(item, today);
    // Buttons appear for an unresolved item whose day has come: with today the 10th, a control of
    // the 9th or 10th gets them and one of the 11th does not. Appointments are left out because
    // they have no source type under which a visit status could be stored.
    const bool actions = !item.isResolved() && !(today < item.date.dateOnly()) && item.kind != Kind::appointment;

    // A tap on the customer stays with it: the row behind opens the record, this the customer card.
    auto *customer = new QWidget;
    customer->setObjectName(QStringLiteral("agendaCustomerLink"));
    customer->setToolTip(QStringLiteral("Müşteri kartını aç"));
    auto *customerLayout = new QVBoxLayout(customer);
    customerLayout->setContentsMargins(0, 0, 0, 0);
    customerLayout->setSpacing(1);
    kit::onTap(customer, [this, item] { openCustomerCard(item); });

    auto *title = new kit::ElidedLabel(item.title);
    title->setFont(theme::font(13, QFont::Bold));
    const QString detail = item.detail.trimmed();
    auto *status = textLabel(item.statusLabel(), 12, QFont::Bold, colour, "agendaStatus");
    // A function and not a label, since a wide row with buttons has no chevron and a label made in
    // advance would be left without a parent.
    const auto chevron = [] { return kit::iconLabel(lineIcon(LineIcon::chevronRight, theme::hintText), 18); };

    if (wide) {
        auto *row = new QHBoxLayout(rowBox);
        row->setContentsMargins(16, 10, 16, 10);
        row->setSpacing(12);
        auto *date = textLabel(dateText(item, today), 12, QFont::Bold, colour, "agendaDate");
        row->addWidget(fixedWidth(date, 96));
        auto *patient = new kit::ElidedLabel(item.patientName);
        patient->setFont(theme::font(13, QFont::Bold));
        auto *ownerLine = new QWidget;
        auto *ownerRow = new QHBoxLayout(ownerLine);
        ownerRow->setContentsMargins(0, 0, 0, 0);
        ownerRow->setSpacing(4);
        ownerRow->addWidget(kit::iconLabel(appIcon(AppIcon::people, theme::mutedText), 14));
        auto *owner = new kit::ElidedLabel(item.customerName);
        owner->setFont(theme::font(12));
        ownerRow->addWidget(owner, 1);
        customerLayout->addWidget(patient);
        customerLayout->addWidget(ownerLine);
        customer->setMinimumHeight(38);
        row->addWidget(customer, 3);
        row->addWidget(fixedWidth(column({sourceBadge(item.kind)}), 128));
        // Stays null when there is no detail; column() then skips it and the title stands alone in
        // its cell.
        QLabel *detailLabel = nullptr;
        if (!detail.isEmpty()) {
            detailLabel = new kit::ElidedLabel(detail);
            detailLabel->setFont(theme::font(12));
        }
        row->addWidget(column({title, detailLabel}), 4);
        row->addWidget(fixedWidth(status, 120));
        // Buttons or chevron sit in a box of the same fixed width, so rows with and without
        // actions keep their columns in line.
        auto *end = new QWidget;
        auto *endRow = new QHBoxLayout(end);
        endRow->setContentsMargins(0, 0, 0, 0);
        if (actions)
            endRow->addWidget(buildActions(item));
        else
            endRow->addWidget(chevron());
        endRow->addStretch(1);
        row->addWidget(fixedWidth(end, 168));
    } else {
        auto *layout = new QVBoxLayout(rowBox);
        layout->setContentsMargins(14, 10, 14, 10);
        layout->setSpacing(6);
        auto *top = new QHBoxLayout;
        top->setSpacing(8);
        top->addWidget(sourceBadge(item.kind));
        auto *who = new kit::ElidedLabel(item.patientName + QStringLiteral(" • ") + item.customerName);
        who->setFont(theme::font(12.5, QFont::DemiBold));
        customerLayout->addWidget(who);
        customer->setMinimumHeight(22);
        top->addWidget(customer, 1);
        // The compact row has room for one short line here, so an overdue item shows the word in
        // place of its date.
        auto *when = textLabel(item.isOverdueAt(today) ? QStringLiteral("Gecikmiş") : formatDate(item.date), 11,
                               QFont::Normal, theme::mutedText);
        auto *state = column({status, when}, 0);
        status->setAlignment(Qt::AlignRight);
        when->setAlignment(Qt::AlignRight);
        top->addWidget(state);
        top->addWidget(chevron());
        layout->addLayout(top);
        layout->addWidget(title);
        if (!detail.isEmpty()) {
            auto *detailLabel = kit::paragraph(detail, 12, theme::mutedText);
            // Room for two lines of detail; what goes beyond is cut off.
            detailLabel->setMaximumHeight(detailLabel->fontMetrics().lineSpacing() * 2 + 4);
            layout->addWidget(detailLabel);
        }
        if (actions) layout->addWidget(buildActions(item), 0, Qt::AlignRight);
    }
    // Covers the whole row. If no area has supplied the action, a tap does nothing.
    kit::onTap(rowBox, [this, item] {
        if (areas_.actions.openAgendaItemSource) areas_.actions.openAgendaItemSource(this, item, store_);
    });
    return rowBox;
}

// Removes a message that is still showing first, so the new one takes its place.
void VeterinaryAgendaPage::tell(const QString &text) {
    hideSnackBar(this);
    showSnackBar(this, text, kSnackMs);
}

// The update returns the text of a refusal or nothing on success, and a refusal is all that is
// told. No rebuild is asked for here: the list follows when the store signals its change.
QCoro::Task<> VeterinaryAgendaPage::markArrived(VeterinaryAgendaItem item) {
    const std::optional<QString> type = sourceType(item.kind);
    if (!type) co_return;
    if (const auto refusal =
            updateVeterinaryAgendaVisitStatus(store_, item.sourceId, *type, VeterinaryAgendaVisitStatus::arrived))
        tell(*refusal);
}

// Asks before it writes. Appointments, which have no source type, and items that already have an
// outcome end here without a dialog.
QCoro::Task<> VeterinaryAgendaPage::markNoShow(VeterinaryAgendaItem item) {
    const std::optional<QString> type = sourceType(item.kind);
    if (!type || item.isResolved()) co_return;
    const QPointer<VeterinaryAgendaPage> self(this);
    const QString text = item.patientName + QStringLiteral(" / ") + item.customerName +
                         QStringLiteral(" için bugünkü kayıt Gelmedi olarak işaretlensin mi?");
    const bool yes =
        co_await kit::confirm(this, QStringLiteral("agendaNoShowDialog"), QStringLiteral("Gelmedi olarak işaretle"),
                              text, QStringLiteral("Gelmedi"), QStringLiteral("Vazgeç"));
    // The page may have been closed while the dialog was open, so self is tested before any member
    // is touched again.
    if (!yes || !self) co_return;
    if (const auto refusal =
            updateVeterinaryAgendaVisitStatus(store_, item.sourceId, *type, VeterinaryAgendaVisitStatus::noShow))
        tell(*refusal);
}

// Checks all that could stop the examination first, then records the arrival and opens the editor
// last. The visit status is therefore already stored when the editor appears, and leaving the
// editor without saving does not take it back.
QCoro::Task<> VeterinaryAgendaPage::openControlArrival(VeterinaryAgendaItem item) {
    if (item.kind != Kind::control && item.kind != Kind::surgeryControl) co_return;
    if (!faceOf(store_).hasPermission(UserPermission::appointmentsManage)) {
        tell(QStringLiteral("Kontrol muayenesi oluşturma yetkiniz yok."));
        co_return;
    }
    const auto customer = customerByIdOrNull(faceOf(store_), item.customerId);
    std::optional<CustomerLinkedProfile> pet;
    if (customer) {
        // The profile must be the item's own, be a pet and not be archived. If none fits, pet
        // stays empty and the method ends with the message below.
        for (const CustomerLinkedProfile &profile : customer->linkedProfiles)
            if (profile.id == item.petProfileId && profile.isPet() && !profile.isArchived) {
                pet = profile;
                break;
            }
    }
    // Nothing is recorded for a control whose follow-up examination cannot be opened.
    if (!pet || !areas_.actions.openFollowUpExamination) {
        tell(QStringLiteral("Kontrol için bağlı klinik kayıt açılamadı."));
        co_return;
    }
    const QString type = item.kind == Kind::surgeryControl ? kAgendaSourceSurgery : kAgendaSourceExamination;
    // A refusal ends the method here, so no examination is opened for an arrival that was not
    // recorded.
    if (const auto refusal =
            updateVeterinaryAgendaVisitStatus(store_, item.sourceId, type, VeterinaryAgendaVisitStatus::arrived)) {
        tell(*refusal);
        co_return;
    }
    const QPointer<VeterinaryAgendaPage> self(this);
    const QString complaint = item.kind == Kind::surgeryControl ? QStringLiteral("Operasyon sonrası kontrol")
                                                                : QStringLiteral("Kontrol muayenesi");
    // The callback is handed to the editor and may be called after this page has gone. It
    // therefore holds plain pointers to registry and store, and tests self before it uses the page
    // as a parent.
    AreaRegistry *areas = &areas_;
    AppStore *store = &store_;
    std::function<void()> showPrevious = [self, areas, store, item] {
        if (self && areas->actions.openAgendaItemSource) areas->actions.openAgendaItemSource(self, item, *store);
    };
    // Copied into the coroutine frame, so the function object lives for as long as its task is
    // awaited, even if the page goes away meanwhile.
    auto editor = areas_.actions.openFollowUpExamination;
    const bool saved = co_await editor(this, store_, customer, *pet, item.sourceId, type, complaint, showPrevious);
    // Nothing is redrawn if the editor was left without saving, and self is tested because the
    // page may have closed during the wait.
    if (saved && self) rebuild();
}

// The right to view decides whether the card opens at all; the right to manage is merely passed on
// as a flag, so a user without it still gets the card.
QCoro::Task<> VeterinaryAgendaPage::openCustomerCard(VeterinaryAgendaItem item) {
    if (!faceOf(store_).hasPermission(UserPermission::customersView)) {
        tell(QStringLiteral("Müşteri kartını görüntüleme yetkiniz yok."));
        co_return;
    }
    const auto customer = customerByIdOrNull(faceOf(store_), item.customerId);
    if (!customer || !areas_.actions.showCustomerProfile) {
        tell(QStringLiteral("Müşteri kartı bulunamadı veya erişilemiyor."));
        co_return;
    }
    areas_.actions.showCustomerProfile(this, faceOf(store_).hasPermission(UserPermission::customersManage), customer,
                                       store_, nullptr);
}

QCoro::Task<> VeterinaryAgendaPage::chooseRange() {
    const QPointer<VeterinaryAgendaPage> self(this);
    const LocalDateTime today = LocalDateTime::now().dateOnly();
    // Whole calendar years, five to either side: in 2025 the picker runs from 1 January 2020 to 31
    // December 2030.
    const LocalDateTime first(today.year() - 5, 1, 1);
    const LocalDateTime last(today.year() + 5, 12, 31);
    // Opens on the range picked last, even if another time filter is active now, or on today alone
    // when there is none.
    const CompactDateRange initial =
        range_ ? CompactDateRange{range_->start, range_->end} : CompactDateRange{today, today};
    const QString help = QStringLiteral("Tarih aralığı seç");
    const QString dialogKey = QStringLiteral("veterinary-agenda-date-range-dialog");
    const QString applyKey = QStringLiteral("veterinary-agenda-date-range-apply");
    const auto chosen = co_await showCompactDateRangePicker(this, first, initial, last, help, dialogKey, applyKey);
    // Cancelling leaves both the former range and the active filter as they were, because
    // setRange() is not reached.
    if (!chosen || !self) co_return;
    setRange(AgendaDayRange{chosen->start.dateOnly(), chosen->end.dateOnly()});
}
