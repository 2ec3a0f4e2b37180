/*
 * Shows what services cost: figures for the current month, a recipe row per service, and the
 * completed appointments of a chosen day range. Nothing is updated in place: store and session
 * changes, a new range or a crossed width limit all lead to a rebuild, where build() refills the
 * appointment list and buildContent() makes the widgets from it. The range lives in the page, so
 * it outlasts the rebuilds. The money in an appointment row comes from the appointment itself,
 * while the monthly figures are summed from the store.
 */
#include "modules/costs/cost_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTransform>
#include <QVBoxLayout>
#include <algorithm>

#include "core/records/appointment.h"
#include "core/records/business.h"
#include "core/rules/formatters.h"
#include "core/store/app_store_dashboard.h"
#include "core/store/app_store_lookups.h"
#include "core/store/period_figures.h"
#include "core/store/store_face.h"
#include "kit/flow_layout.h"
#include "kit/line_icons.h"
#include "kit/page_kit.h"
#include "kit/rebuilding_scroll.h"
#include "kit/stat_card.h"
#include "kit/theme.h"
#include "kit/theme_icons.h"
#include "modules/costs/service_recipe_editor.h"
#include "shared/appointment_range_dialog.h"

using kit::textLabel;

namespace {

LocalDateTime today() { return LocalDateTime::now().dateOnly(); }

// The falling trend turned upside down.
QIcon risingTrend() {
    return QIcon(
        lineIcon(LineIcon::trendingDown, theme::primary).pixmap(48, 48).transformed(QTransform().scale(1, -1)));
}

// The card's padding on both sides: what a recipe row has of the page's width.
constexpr int kCardPadding = 2 * 18;

// A range of one day reads as a single date, not as the same date twice.
QString rangeText(const LocalDateTime &start, const LocalDateTime &end) {
    return start == end ? formatDate(start) : formatDate(start) + QStringLiteral(" - ") + formatDate(end);
}

// Returns the box for the caller to place and hands its layout back through `column`, with the
// title already in it. The layout has no spacing, so callers add their own gaps.
QWidget *card(const char *objectName, const QString &title, QVBoxLayout **column) {
    auto *box = kit::cardBox(objectName);
    *column = new QVBoxLayout(box);
    (*column)->setContentsMargins(18, 16, 18, 16);
    (*column)->setSpacing(0);
    (*column)->addWidget(kit::paragraph(title, 17, theme::onSurface, QFont::Black));
    return box;
}

// Cost is the material and labor stored with the appointment, not worked out from the service's
// present recipe. With a price of 500, material 120 and labor 80 the row shows a cost of 200 and a
// gross profit of 300; a cost above the price gives a negative profit.
QWidget *appointmentRow(const StoreFace &store, const Appointment &appointment) {
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("appointmentCostRow"));
    row->setProperty("appointmentId", appointment.id);
    auto *outer = new QVBoxLayout(row);
    outer->setContentsMargins(0, 10, 0, 0);
    outer->setSpacing(10);
    auto *line = new QHBoxLayout;
    line->setSpacing(18);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    // A record changed from outside the store's operations may be gone: its name stays blank.
    const auto customer = customerByIdOrNull(store, appointment.customerId);
    const auto service = serviceByIdOrNull(store, appointment.serviceId);
    auto *title = new kit::ElidedLabel((customer ? customer->name : QStringLiteral("—")) + QStringLiteral(" · ") +
                                       (service ? service->name : QStringLiteral("—")));
    title->setFont(theme::font(14, QFont::Black));
    texts->addWidget(title);
    texts->addWidget(textLabel(formatDate(appointment.startAt) + QLatin1Char(' ') + formatTime(appointment.startAt),
                               12.5, QFont::Normal, theme::mutedText));
    if (!appointment.costWarning.isEmpty()) {
        auto *warning = kit::paragraph(appointment.costWarning, 12.5, theme::error, QFont::Bold);
        warning->setObjectName(QStringLiteral("costWarning"));
        texts->addWidget(warning);
    }
    // The stretch gives the texts the width left by the three amounts, and the title is cut short
    // when that is not enough.
    line->addLayout(texts, 1);
    const double cost = appointment.materialCost + appointment.laborCost;
    line->addWidget(costMiniValue(QStringLiteral("Satış"), money(appointment.price)), 0, Qt::AlignTop);
    line->addWidget(costMiniValue(QStringLiteral("Maliyet"), money(cost)), 0, Qt::AlignTop);
    line->addWidget(costMiniValue(QStringLiteral("Brüt kâr"), money(appointment.price - cost)), 0, Qt::AlignTop);
    outer->addLayout(line);
    outer->addWidget(kit::divider());
    return row;
}

}  // namespace

// Both ends start as today, so the first list holds today's completed appointments. The scroll
// must exist before the connections and the first rebuild, as they all go through it.
CostPage::CostPage(AppStore &store, QWidget *parent)
    : QWidget(parent), store_(store), startDate_(today()), endDate_(today()) {
    setObjectName(QStringLiteral("costPage"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new RebuildingScroll(
        "costScroll", [this] { return build(); }, this);
    outer->addWidget(scroll_);
    // Customers and services count too, because the rows show their names; changes to other
    // collections leave the page as it is.
    connect(&faceOf(store_), &StoreFace::stateChanged, this, [this](const StoreChange &change) {
        if (change.touchesAny(
                {Collection::appointments, Collection::services, Collection::stockItems, Collection::customers}))
            scroll_->scheduleRebuild();
    });
    // The right to manage costs is read while building, so a changed session needs new rows.
    connect(&faceOf(store_), &StoreFace::sessionChanged, scroll_, &RebuildingScroll::scheduleRebuild);
    rebuild();
}

// Times are dropped because build() adds a whole day to the end: an end of 5 March 15:00 would
// otherwise let in appointments up to 15:00 on the 6th. A start after the end is not swapped and
// lists nothing.
void CostPage::setRange(const LocalDateTime &start, const LocalDateTime &end) {
    startDate_ = start.dateOnly();
    endDate_ = end.dateOnly();
    rebuild();
}

// The page can be destroyed while the dialog is open, so `self` is checked before any member is
// touched. Closing without a choice keeps the current range.
QCoro::Task<> CostPage::chooseDateRange() {
    const QPointer<CostPage> self(this);
    RangeDialogSetup setup = RangeDialogSetup::forPeriods(QStringLiteral("Maliyet tarih aralığı"));
    const appointmentrules::DayRange initial{startDate_, endDate_};
    const auto chosen = co_await showAppointmentRangeDialog(this, initial, std::move(setup));
    if (!self || !chosen) co_return;
    setRange(chosen->start, chosen->end);
}

void CostPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // Rebuilds only when the width crosses the limit between narrow and wide recipe rows, not at
    // each step of a resize. The sum must stay in line with the one in build(), or the two would
    // disagree on which layout is shown.
    if (int(width() - 40 - kCardPadding >= ServiceCostRow::kWide) != builtWide_) scroll_->scheduleRebuild();
}

void CostPage::rebuild() { scroll_->rebuild(); }

QWidget *CostPage::build() {
    appointments_.clear();
    // The end day counts in full by comparing with the start of the next one: for an end of 5
    // March, 23:30 that day is listed and 00:00 on the 6th is not.
    const LocalDateTime until = endDate_.addDays(1);
    for (const auto &appointment : faceOf(store_).appointments)
        if (appointment->status == AppointmentStatus::completed && !(appointment->startAt < startDate_) &&
            appointment->startAt < until)
            appointments_.push_back(appointment);
    // Newest first, which also decides what is left when buildContent() cuts the list at kListed.
    // Appointments starting at the same moment keep the store's order.
    std::stable_sort(appointments_.begin(), appointments_.end(),
                     [](const auto &a, const auto &b) { return b->startAt < a->startAt; });
    // A page narrower than 360, as it may be before its first layout, is built as if 320 were
    // available.
    const int width = std::max(320, this->width() - 40);
    // Kept for resizeEvent(), which compares the new width with what was last built.
    builtWide_ = int(width - kCardPadding >= ServiceCostRow::kWide);
    return buildContent(width);
}

QWidget *CostPage::buildContent(int width) {
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);

    // The current calendar month, whatever the list's range.
    const LocalDateTime now = LocalDateTime::now();
    const LocalDateTime from(now.year(), now.month(), 1);
    const LocalDateTime to(now.year(), now.month() + 1, 1);
    // Counts services with at least one recipe line; 3 of 10 shows as "3" above "10 hizmetten".
    int withRecipe = 0;
    for (const auto &service : faceOf(store_).services)
        if (!service->recipe.empty()) ++withRecipe;
    auto stat = [](const QString &title, const QString &value, const QIcon &icon, const QString &subtitle) {
        StatCard::Options options;
        options.subtitle = subtitle;
        options.accent = theme::primary;
        auto *card = new StatCard(title, value, icon, options);
        card->setProperty("title", title);
        return static_cast<QWidget *>(card);
    };
    // Four figures in a row from 920 up, two from 620 to 919, one below that.
    kit::FigureGrid::Rule rule{[](int w) { return w >= 920 ? 4 : w >= 620 ? 2 : 1; }, 12, 12, 0};
    auto *figures = new kit::FigureGrid(
        {stat(QStringLiteral("Aylık malzeme"), money(materialCostBetween(faceOf(store_), from, to)),
              appIcon(AppIcon::inventory, theme::primary), QStringLiteral("Tamamlanan işlemlerin sarfı")),
         stat(QStringLiteral("Aylık toplam maliyet"), money(totalCostBetween(faceOf(store_), from, to)),
              appIcon(AppIcon::calculator, theme::primary), QStringLiteral("Malzeme + işçilik payı")),
         stat(QStringLiteral("Aylık brüt kâr"), money(grossProfitBetween(faceOf(store_), from, to)), risingTrend(),
              QStringLiteral("Satış - tanımlı maliyet")),
         stat(QStringLiteral("Reçeteli hizmet"), QString::number(withRecipe),
              lineIcon(LineIcon::receipt, theme::primary),
              QString::number(faceOf(store_).services.size()) + QStringLiteral(" hizmetten"))},
        std::move(rule));
    figures->setObjectName(QStringLiteral("costFigures"));
    column->addWidget(figures);

    // Every service, active or not, in the store's order.
    QVBoxLayout *recipes = nullptr;
    column->addWidget(card("recipeCard", QStringLiteral("Hizmet reçeteleri"), &recipes));
    recipes->addSpacing(4);
    recipes->addWidget(
        kit::paragraph(QStringLiteral("Her hizmette kullanılan stok miktarını ve sabit işçilik payını tanımlayın."), 13,
                       theme::mutedText));
    recipes->addSpacing(10);
    recipes->addWidget(kit::divider());
    // Read once for all rows of this build, as is the width class below.
    const bool manage = faceOf(store_).hasPermission(UserPermission::costManage);
    const bool wide = width - kCardPadding >= ServiceCostRow::kWide;
    for (const auto &service : faceOf(store_).services)
        recipes->addWidget(new ServiceCostRow(store_, service, manage, wide));

    QVBoxLayout *list = nullptr;
    column->addWidget(card("completedCard", QStringLiteral("Son tamamlanan işlemler"), &list));
    list->addSpacing(10);
    auto *range = new QPushButton;
    range->setObjectName(QStringLiteral("costRangeButton"));
    setButtonKind(range, ButtonKind::outlined);
    range->setFixedHeight(40);
    auto *rangeLabel = new kit::ElidedLabel(rangeText(startDate_, endDate_));
    rangeLabel->setObjectName(QStringLiteral("costRangeText"));
    rangeLabel->setFont(theme::font(13.5, QFont::Bold));
    // The button has no text of its own: icon and label sit in a layout inside it, so that a long
    // range can be shortened.
    auto *rangeRow = new QHBoxLayout(range);
    rangeRow->setContentsMargins(14, 0, 14, 0);
    rangeRow->setSpacing(8);
    rangeRow->addWidget(kit::iconLabel(lineIcon(LineIcon::calendar, theme::primary), 18));
    rangeRow->addWidget(rangeLabel, 1);
    // The 56 covers the margins (14 + 14), the icon (18) and the gap (8), with 2 to spare: a label
    // of 150 asks for 206. The card's inner width caps it, so a narrow page is not pushed wider.
    range->setMinimumWidth(std::min(width - kCardPadding, rangeLabel->sizeHint().width() + 56));
    // Gives the whole range where the label had to shorten it.
    range->setToolTip(rangeLabel->fullText());
    connect(range, &QPushButton::clicked, this, [this] { chooseDateRange(); });
    list->addWidget(range, 0, Qt::AlignLeft);
    list->addSpacing(12);
    list->addWidget(kit::divider());
    // Only this card reports an empty range; the monthly figures and recipes above do not depend
    // on it.
    if (appointments_.empty()) {
        auto *empty =
            kit::paragraph(QStringLiteral("Seçilen dönemde tamamlanmış işlem bulunmuyor."), 13, theme::mutedText);
        empty->setObjectName(QStringLiteral("costEmptyText"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setContentsMargins(0, 18, 0, 8);
        list->addWidget(empty);
    }
    // Makes widgets for the newest kListed appointments at most, however long the range is.
    for (std::size_t i = 0; i < appointments_.size() && i < std::size_t(kListed); ++i)
        list->addWidget(appointmentRow(faceOf(store_), *appointments_[i]));
    return content;
}
