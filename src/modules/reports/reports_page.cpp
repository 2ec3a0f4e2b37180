/*
 * Turns one chosen period into a column of cards, using free functions that take the computed
 * figures and return widgets. A toolbar action changes choice_ and rebuilds at once, while a store
 * or session change, or a resize across a breakpoint, schedules the rebuild instead. Either way
 * build() refreshes period_, figures_ and document_ in that order, notes the width class, and
 * returns the first cards with a list of makers for the sections below. Those makers read figures_
 * by reference, so they show what the page holds when they run.
 */
#include "modules/reports/reports_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QTransform>
#include <QVBoxLayout>
#include <algorithm>

#include "core/export/period_export.h"
#include "core/records/customer.h"
#include "core/records/finance.h"
#include "core/rules/formatters.h"
#include "core/store/app_store_branches.h"
#include "core/store/store_face.h"
#include "kit/flow_layout.h"
#include "kit/form_pieces.h"
#include "kit/line_icons.h"
#include "kit/page_kit.h"
#include "kit/plain_label.h"
#include "kit/rebuilding_scroll.h"
#include "kit/stat_card.h"
#include "kit/theme.h"
#include "kit/theme_icons.h"
#include "shared/appointment_range_dialog.h"
#include "shared/export_menu_button.h"

using kit::textLabel;
using reports::PeriodMode;

namespace {

// Both are compared with the content width, which is the page width less 40. Below the first the
// toolbar uses short labels and two rows of controls; from the second the title and the mode
// buttons share a line. Together with kSideBySide they form the steps that widthClass() counts.
constexpr int kCompactToolbar = 560;
constexpr int kWideToolbar = 780;

// The bar under a share row: the share of its width filled, the share limited to 0 … 1.
class ShareBar : public QWidget {
public:
    // The property takes the already limited share_, so a share of 1.25 is reported as 1, just as
    // it is painted.
    ShareBar(double share, const QColor &colour) : share_(std::clamp(share, 0.0, 1.0)), colour_(colour) {
        setObjectName(QStringLiteral("reportShareBar"));
        setProperty("share", share_);
        setFixedHeight(6);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme::chipBackground);
        painter.drawRoundedRect(rect(), 3, 3);
        // The full-width track is already painted, so a zero share leaves it bare. Otherwise the
        // fill goes over its left part: a share of 0.25 on a bar 200 wide covers the first 50.
        if (share_ <= 0) return;
        painter.setBrush(colour_);
        painter.drawRoundedRect(QRectF(0, 0, width() * share_, height()), 3, 3);
    }

private:
    double share_;
    QColor colour_;
};

// Puts the items under a new box in the order given; the box has no parent yet, so the caller must
// place it. buildContent() relies on the layout here being a box layout, because it casts to that
// type.
QWidget *stack(const std::vector<QWidget *> &items, int spacing) {
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    for (QWidget *item : items) column->addWidget(item);
    return box;
}

// The column's own spacing is 0 and each gap is added by hand, so a card without a subtitle loses
// the 3 pixel gap along with the text and keeps just the 14 above its content. The card takes over
// the content widget through its layout.
QWidget *sectionCard(const QString &title, const QString &subtitle, QWidget *content, const char *objectName) {
    auto *card = kit::cardBox(objectName);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(18, 16, 18, 18);
    column->setSpacing(0);
    column->addWidget(kit::paragraph(title, 16, theme::onSurface, QFont::ExtraBold));
    if (!subtitle.isEmpty()) {
        column->addSpacing(3);
        column->addWidget(kit::paragraph(subtitle, 12, theme::mutedText));
    }
    column->addSpacing(14);
    column->addWidget(content);
    return card;
}

// Columns by the grid's own width: all from 900, at most three from 680, two from 460, else one.
int gridColumns(int width, int most, int items) {
    // With most at 4, a grid 950 wide gets four columns, one 700 wide gets three and puts a fourth
    // card on a second row, and one 500 wide gets two.
    const int n = width >= 900 ? most : width >= 680 ? std::clamp(most, 1, 3) : width >= 460 ? 2 : 1;
    // There are no more columns than cards, so three cards in a grid 950 wide give three columns
    // even when most is 4. The inner max keeps the upper bound at 1 or more for an empty list,
    // since std::clamp is undefined when its bounds cross.
    return std::clamp(n, 1, std::max(items, 1));
}

QWidget *statGrid(std::vector<QWidget *> cards, int most, bool shortCells) {
    // Counted before the vector is moved into the grid, after which its size can no longer be
    // relied on. The rule below captures both numbers by value, so it stays valid once this
    // function has returned.
    const int items = int(cards.size());
    kit::FigureGrid::Rule rule{[most, items](int width) { return gridColumns(width, most, items); }, 12, 12,
                               shortCells ? 118 : 126};
    auto *grid = new kit::FigureGrid(std::move(cards), std::move(rule));
    grid->setObjectName(QStringLiteral("reportStatGrid"));
    return grid;
}

// An empty subtitle leaves the option at its own default instead of setting it to an empty text.
// The title is also kept as a property, so a card can be identified without reading its labels.
QWidget *stat(const QString &title, const QString &value, const QIcon &icon, const QColor &accent,
              const QString &subtitle = {}) {
    StatCard::Options options;
    if (!subtitle.isEmpty()) options.subtitle = subtitle;
    options.accent = accent;
    auto *card = new StatCard(title, value, icon, options);
    card->setProperty("title", title);
    return card;
}

// The name takes the spare width and is the part that gets shortened, while the amount beside it
// has no stretch. The share may lie outside 0 to 1 here, because ShareBar limits it.
QWidget *progressRow(const QString &label, const QString &value, double share, const QColor &colour) {
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("reportProgressRow"));
    row->setProperty("label", label);
    row->setProperty("value", value);
    auto *column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *line = new QHBoxLayout;
    line->setSpacing(10);
    auto *name = new kit::ElidedLabel(label);
    name->setFont(theme::font(13));
    line->addWidget(name, 1);
    line->addWidget(textLabel(value, 13, QFont::ExtraBold, theme::onSurface));
    column->addLayout(line);
    column->addWidget(new ShareBar(share, colour));
    return row;
}

QWidget *emptyText(const QString &text) {
    auto *label = kit::paragraph(text, 12.5, theme::mutedText);
    label->setObjectName(QStringLiteral("emptyReportText"));
    label->setAlignment(Qt::AlignCenter);
    label->setContentsMargins(0, 12, 0, 12);
    return label;
}

// A zero or negative total gives 0 instead of a division, so a period without movements shows bare
// tracks. For example, 250 of 1000 gives 0.25. The result is not limited here: an amount above the
// total gives more than 1.
double shareOf(double amount, double total) { return total > 0 ? amount / total : 0.0; }

// Makes a row for each category in the order given, then a divider and the total. The total is the
// figure passed in, not a sum of the rows, and it is also what the bars are measured against.
QWidget *categoryBreakdown(const QString &title, double total,
                           const std::vector<std::shared_ptr<CashCategoryDefinition>> &categories,
                           const QHash<QString, double> &totals, const QColor &accent, const char *objectName) {
    std::vector<QWidget *> rows;
    for (const auto &category : categories) {
        // A category with no entry in the hash yields 0.0, so it still gets a row, with a zero
        // amount and an empty bar.
        const double amount = totals.value(category->id);
        rows.push_back(progressRow(category->name, money(amount), shareOf(amount, total), accent));
    }
    rows.push_back(kit::divider());
    auto *sum = new QWidget;
    auto *line = new QHBoxLayout(sum);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(textLabel(QStringLiteral("Toplam"), 14, QFont::Black, theme::onSurface), 1);
    line->addWidget(textLabel(money(total), 16, QFont::Black, accent, "breakdownTotal"));
    rows.push_back(sum);
    return sectionCard(title, QStringLiteral("Seçilen dönemdeki kasa hareketleri"), stack(rows, 12), objectName);
}

QWidget *performanceCard(const QString &title, const std::vector<reports::PerformanceEntry> &entries,
                         const QString &empty, const char *objectName) {
    // This must come before entries.front() below, which is undefined on an empty list. The card
    // itself stays, with a text in place of the rows, so the pair it belongs to keeps both halves.
    if (entries.empty()) return sectionCard(title, {}, emptyText(empty), objectName);
    std::vector<QWidget *> rows;
    // Bars are scaled to the first entry, not to a total: amounts of 800, 400 and 200 give 1, 0.5
    // and 0.25. This compares the rows correctly when the list arrives with the largest amount
    // first, since a larger later entry would be cut off at a full bar.
    const double first = entries.front().amount;
    // At most eight entries get a row; a longer list is cut there without a note on the card.
    for (std::size_t i = 0; i < entries.size() && i < 8; ++i) {
        const reports::PerformanceEntry &entry = entries[i];
        rows.push_back(
            progressRow(entry.name + QStringLiteral(" · ") + QString::number(entry.count) + QStringLiteral(" işlem"),
                        money(entry.amount), shareOf(entry.amount, first), theme::cashNet));
    }
    return sectionCard(title, {}, stack(rows, 12), objectName);
}

// The emphasis changes just the font weight of the amount; it marks the two results that the
// equation below them sets equal.
QWidget *formulaMetric(const QString &label, double amount, bool emphasised) {
    auto *box = new QWidget;
    auto *line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    line->addWidget(textLabel(label + QStringLiteral(": "), 12, QFont::Normal, theme::mutedText));
    line->addWidget(textLabel(money(amount), 13.5, emphasised ? QFont::Black : QFont::ExtraBold, theme::onSurface));
    return box;
}

// Shows the same sales from two sides. With services of 700, products of 300 and a discount of
// 100, the net is 900; if 650 of it is collected, 250 is receivable and the second side is 900
// too. The gross and the second side are added up here, while the net and the discount are taken
// from the figures as they stand.
QWidget *reconciliation(const reports::PeriodFigures &f) {
    auto *box = new kit::PaintedBox(theme::windowBackground, theme::outline, 1, "salesReconciliation");
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(8);
    auto *metrics = new QWidget;
    auto *flow = new FlowLayout(18, 8, false, metrics);
    flow->addWidget(formulaMetric(QStringLiteral("Brüt satış"), f.serviceSales + f.productSales, false));
    flow->addWidget(formulaMetric(QStringLiteral("İndirim"), f.discount, false));
    flow->addWidget(formulaMetric(QStringLiteral("Net satış"), f.netSales, true));
    flow->addWidget(formulaMetric(QStringLiteral("Tahsil + alacak"), f.collected + f.receivable, true));
    column->addWidget(metrics);
    column->addWidget(
        kit::paragraph(QStringLiteral("Hizmet + ürün - indirim = net satış; tahsil edilen + alacak = net satış."), 12,
                       theme::onSurface, QFont::Bold));
    // The limit sits just under 0.01, so a floating-point remainder such as 0.004 adds no line
    // while a credit of 0.01 does. The credit has its own line because it is not a term of the
    // equation above.
    if (f.customerCredit > 0.009) {
        auto *credit = kit::paragraph(QStringLiteral("Fazla tahsilat / müşteri avansı: ") + money(f.customerCredit),
                                      12.5, theme::cashOtherIncome, QFont::ExtraBold);
        credit->setObjectName(QStringLiteral("customerCreditLine"));
        column->addWidget(credit);
    }
    return box;
}

QWidget *inlineMetric(const QString &label, const QString &value) {
    auto *box = new kit::PaintedBox(theme::surface, theme::outline, 1, "inlineMetric");
    box->setProperty("label", label);
    box->setProperty("value", value);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(2);
    column->addWidget(textLabel(label, 12, QFont::Normal, theme::mutedText));
    column->addWidget(textLabel(value, 15, QFont::Black, theme::onSurface));
    return box;
}

// The direction is fixed when the pair is made and does not follow a later resize. The page makes
// a new pair when its width class changes, and the property records which form was chosen.
QWidget *sideBySide(QWidget *first, QWidget *second, bool wide) {
    auto *pair = new QWidget;
    pair->setObjectName(QStringLiteral("reportPair"));
    pair->setProperty("sideBySide", wide);
    auto *layout = new QBoxLayout(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, pair);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    // Side by side, equal stretch shares out the width, and the top alignment keeps a short card
    // at its own height instead of stretching it to match its neighbour. Stacked cards keep the
    // default alignment.
    layout->addWidget(first, 1, wide ? Qt::AlignTop : Qt::Alignment());
    layout->addWidget(second, 1, wide ? Qt::AlignTop : Qt::Alignment());
    return pair;
}

QString countText(int n) { return QString::number(n); }

// The colour of each card serves both its icon and its accent, so the two must be changed
// together.
QWidget *appointmentSection(const reports::PeriodFigures &f) {
    const QColor status = theme::primary;
    return sectionCard(QStringLiteral("Randevu durumu"), QStringLiteral("Seçilen dönemdeki operasyon dağılımı"),
                       statGrid({stat(QStringLiteral("Toplam"), countText(f.appointmentTotal),
                                      lineIcon(LineIcon::calendar, status), status),
                                 stat(QStringLiteral("Bekleyen"), countText(f.waiting),
                                      lineIcon(LineIcon::hourglass, theme::note), theme::note),
                                 stat(QStringLiteral("İptal"), countText(f.cancelled),
                                      lineIcon(LineIcon::event, theme::statusCancelled), theme::statusCancelled),
                                 stat(QStringLiteral("Gelmedi"), countText(f.noShow),
                                      lineIcon(LineIcon::personOff, theme::statusNoShow), theme::statusNoShow)},
                                4, true),
                       "appointmentStatusCard");
}

QWidget *vatSection(const reports::PeriodFigures &f) {
    // Held in a vector so that the warning can be added under the cards when it is needed.
    std::vector<QWidget *> vat{
        statGrid({stat(QStringLiteral("Satış KDV"), money(f.salesVat), lineIcon(LineIcon::receipt, theme::cashNet),
                       theme::cashNet),
                  stat(QStringLiteral("Kayıtlı alış KDV"), money(f.purchaseVat),
                       lineIcon(LineIcon::shoppingBag, theme::cashSupplierExpense), theme::cashSupplierExpense),
                  stat(QStringLiteral("KDV farkı (bilgi)"), money(f.vatDifference),
                       appIcon(AppIcon::calculator, theme::primary), theme::primary)},
                 3, true)};
    // One nonzero count is enough to show the warning, and the text then names both, so it can
    // read 0 sales and 2 purchases.
    if (f.unspecifiedSalesCount > 0 || f.unspecifiedPurchaseCount > 0) {
        auto *warning = kit::paragraph(QStringLiteral("KDV bilgisi belirtilmemiş kayıtlar: satış ") +
                                           countText(f.unspecifiedSalesCount) + QStringLiteral(", alış ") +
                                           countText(f.unspecifiedPurchaseCount) +
                                           QStringLiteral(". Bu kayıtlar KDV toplamına eklenmez."),
                                       12.5, theme::onSurface, QFont::Bold);
        warning->setObjectName(QStringLiteral("vatWarning"));
        vat.push_back(warning);
    }
    return sectionCard(QStringLiteral("KDV özeti"),
                       QStringLiteral("Satış KDV ile kayıtlı alış KDV ayrı gösterilir. Fark bilgi amaçlıdır; "
                                      "indirilebilir KDV muhasebe durumuna göre değişebilir."),
                       stack(vat, 8), "vatCard");
}

// By their captions, the collected and receivable cards concern this period's own sales, while the
// payment method card covers payments received during the period. A payment taken now for an
// earlier sale is therefore a reason for the two to differ. The reconciliation box below the cards
// uses the same fields and so agrees with them.
QWidget *salesSection(const reports::PeriodFigures &f) {
    return sectionCard(
        QStringLiteral("Adisyon ve satış özeti"),
        QStringLiteral("Satışlar işlem tarihine, tahsilat ve alacak dönem sonundaki duruma göre hesaplanır."),
        stack({statGrid({stat(QStringLiteral("Hizmet satışı"), money(f.serviceSales),
                              appIcon(AppIcon::scissors, theme::cashNet), theme::cashNet),
                         stat(QStringLiteral("Ürün satışı"), money(f.productSales),
                              lineIcon(LineIcon::shoppingBag, theme::cashOtherIncome), theme::cashOtherIncome),
                         stat(QStringLiteral("Tahsil edilen"), money(f.collected),
                              lineIcon(LineIcon::payments, theme::cashIncome), theme::cashIncome,
                              QStringLiteral("Bu dönem satışlarından")),
                         stat(QStringLiteral("Alacak"), money(f.receivable),
                              lineIcon(LineIcon::hourglass, theme::cashStaffExpense), theme::cashStaffExpense,
                              QStringLiteral("Bu dönem satışlarından kalan"))},
                        4, true),
               reconciliation(f)},
              12),
        "salesCard");
}

QWidget *paymentSections(const reports::PeriodFigures &f, bool wide) {
    std::vector<QWidget *> methods;
    for (const reports::MethodAmount &method : f.paymentMethods)
        methods.push_back(progressRow(method.method, money(method.amount), shareOf(method.amount, f.paymentTotal),
                                      theme::cashIncome));
    // The text takes the place of the rows inside the same stack, so the card keeps its title and
    // frame. Nothing similar is needed for the groups, which have a row each even at zero.
    if (methods.empty()) methods.push_back(emptyText(QStringLiteral("Bu dönemde tahsilat bulunmuyor.")));
    std::vector<QWidget *> groups;
    // The group's enum value is the index into groupIncome, so the array must have a slot for each
    // value in enum order. A group missing from this list gets no row, although its amount could
    // still be part of groupTotal.
    for (const CustomerGroup group : {CustomerGroup::standard, CustomerGroup::loyal, CustomerGroup::vip}) {
        const double amount = f.groupIncome[std::size_t(group)];
        groups.push_back(
            progressRow(customerGroupLabel(group), money(amount), shareOf(amount, f.groupTotal), theme::cashNet));
    }
    return sideBySide(
        sectionCard(QStringLiteral("Ödeme yöntemleri"), QStringLiteral("Dönem içinde alınan tahsilatlar"),
                    stack(methods, 12), "paymentMethodsCard"),
        sectionCard(QStringLiteral("Müşteri grubu geliri"), QStringLiteral("Tamamlanan randevu tutarları"),
                    stack(groups, 12), "customerGroupsCard"),
        wide);
}

QWidget *performanceSections(const reports::PeriodFigures &f, bool wide) {
    return sideBySide(
        performanceCard(QStringLiteral("En çok gelir getiren hizmetler"), f.servicePerformance,
                        QStringLiteral("Bu dönemde tamamlanan hizmet bulunmuyor."), "servicePerformanceCard"),
        performanceCard(QStringLiteral("Personel performansı"), f.staffPerformance,
                        QStringLiteral("Bu dönemde tamamlanan personel işlemi bulunmuyor."), "staffPerformanceCard"),
        wide);
}

// These are counts and points, not money, so they go through countText() and carry no currency
// formatting.
QWidget *relationsSection(const reports::PeriodFigures &f) {
    const QColor relations = theme::cashOtherIncome;
    return sectionCard(QStringLiteral("Müşteri ilişkileri"),
                       QStringLiteral("Üyelik, sadakat ve hatırlatma faaliyetleri"),
                       statGrid({stat(QStringLiteral("Aktif üyelik"), countText(f.activeMemberships),
                                      lineIcon(LineIcon::personCard, relations), relations),
                                 stat(QStringLiteral("Kazanılan puan"), countText(f.earnedPoints),
                                      lineIcon(LineIcon::checkCircle, theme::cashIncome), theme::cashIncome),
                                 stat(QStringLiteral("Kullanılan puan"), countText(f.usedPoints),
                                      lineIcon(LineIcon::minus, theme::cashStaffExpense), theme::cashStaffExpense),
                                 stat(QStringLiteral("Hatırlatma"), countText(f.reminders),
                                      lineIcon(LineIcon::send, theme::cashNet), theme::cashNet)},
                                4, true),
                       "relationsCard");
}

// The branch name and range come in separately because they belong to the page's state and not to
// the figures. The completion rate is passed on directly, being text already, whereas the other
// three are numbers.
QWidget *periodInfoSection(const reports::PeriodFigures &f, const QString &branchName, const QString &range) {
    auto *metrics = new QWidget;
    auto *flow = new FlowLayout(24, 10, false, metrics);
    flow->addWidget(inlineMetric(QStringLiteral("Toplam randevu"), countText(f.appointmentTotal)));
    flow->addWidget(inlineMetric(QStringLiteral("Tamamlanma oranı"), f.completionRate));
    flow->addWidget(inlineMetric(QStringLiteral("Adisyon sayısı"), countText(f.ticketCount)));
    flow->addWidget(inlineMetric(QStringLiteral("Dönem tahsilat adedi"), countText(f.paymentCount)));
    return sectionCard(QStringLiteral("Dönem bilgisi"), branchName + QStringLiteral(" · ") + range, metrics,
                       "periodInfoCard");
}

// Flips the icon left to right by painting it once at 40 by 40, twice the 20 the toolbar shows it
// at. The result is a fixed pixmap and is not drawn afresh for other sizes.
QIcon mirrored(const QIcon &icon) { return QIcon(icon.pixmap(40, 40).transformed(QTransform().scale(-1, 1))); }

}  // namespace

// Sets up the scroll and the connections but builds no cards: builtClass_ stays at -1 until the
// first build, which showEvent() starts.
ReportsPage::ReportsPage(AppStore &store, AreaRegistry &areas, QWidget *parent) : QWidget(parent), store_(store) {
    Q_UNUSED(areas);
    setObjectName(QStringLiteral("reportsPage"));
    choice_.anchor = LocalDateTime::now();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The callback captures the page by plain pointer. That holds because the scroll is a child of
    // the page and is destroyed with it.
    scroll_ = new RebuildingScroll(
        "reportsScroll", [this] { return build(); }, this);
    outer->addWidget(scroll_);
    // Nearly every collection feeds a figure: any change rebuilds. A page not built yet builds when shown.
    connect(&faceOf(store_), &StoreFace::stateChanged, this, [this](const StoreChange &) {
        if (builtClass_ >= 0) scroll_->scheduleRebuild();
    });
    // The same test as above applies: while builtClass_ is -1 there is nothing on screen to
    // refresh, and the first build reads the state as it is by then.
    connect(&faceOf(store_), &StoreFace::sessionChanged, this, [this] {
        if (builtClass_ >= 0) scroll_->scheduleRebuild();
    });
}

// The choice has to change before the rebuild, because build() derives the period and everything
// after it from choice_. The other toolbar actions keep the same order.
void ReportsPage::selectMode(PeriodMode mode) {
    choice_.selectMode(mode);
    rebuild();
}

// The toolbar passes -1 for the previous period and 1 for the next; how far one step reaches is
// left to choice_.
void ReportsPage::movePeriod(int step) {
    choice_.move(step);
    rebuild();
}

// Moves just the anchor and keeps the mode, so a monthly report of a past month jumps to the
// current month and not to today.
void ReportsPage::showCurrentPeriod() {
    choice_.anchor = LocalDateTime::now();
    rebuild();
}

QCoro::Task<> ReportsPage::selectCustomRange() {
    // The page can be destroyed while the dialog is open and this coroutine is suspended. The
    // QPointer then turns null, which a plain this would not reveal.
    const QPointer<ReportsPage> self(this);
    const reports::DateSpan span = choice_.dialogSpan();
    RangeDialogSetup setup = RangeDialogSetup::forPeriods(QStringLiteral("Rapor tarih aralığı"));
    const appointmentrules::DayRange initial{span.start, span.end};
    const auto chosen = co_await showAppointmentRangeDialog(this, initial, std::move(setup));
    // The page is tested before any member is touched. A dialog closed without a range also ends
    // here, leaving the choice and the cards as they were.
    if (!self || !chosen) co_return;
    choice_.applyPickedRange({chosen->start, chosen->end});
    rebuild();
}

// Counts the breakpoints reached, so widths of 500, 600, 800 and 820 give 0, 1, 2 and 3. Widths of
// one class share the same toolbar and pair layout, which lets a resize within a class pass
// without a build. A new breakpoint in the build code has to be counted here as well, or crossing
// it would not rebuild the page.
int ReportsPage::widthClass(int width) const {
    return int(width >= kCompactToolbar) + int(width >= kWideToolbar) + int(width >= kSideBySide);
}

// Built at the width it is shown at: the shell lays the page out before it shows it.
void ReportsPage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // The first show always builds, since no class equals -1. Later shows build again only if the
    // page was resized into another class while hidden, because resizeEvent() ignores a hidden
    // page.
    if (widthClass(width() - 40) != builtClass_) rebuild();
}

void ReportsPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // A page 859 wide has 819 for content and is in class 2; one more pixel puts it in class 3 and
    // schedules a build. The 40 taken off must match the amount build() takes off, or the classes
    // would be compared for different widths.
    if (isVisible() && builtClass_ >= 0 && widthClass(width() - 40) != builtClass_) scroll_->scheduleRebuild();
}

// Goes through the scroll, which calls build() by way of the callback given in the constructor, so
// build() is not called directly.
void ReportsPage::rebuild() { scroll_->rebuild(); }

// The first test rules out a page that has not been built yet, whatever the scroll reports about
// its empty state.
bool ReportsPage::isComplete() const { return builtClass_ >= 0 && scroll_->isComplete(); }

// Every build computes the period, the figures and the export afresh; the export holds every section, made or not.
RebuildingScroll::Built ReportsPage::build() {
    // The order matters: the figures need the period's bounds, and the export needs both the
    // period and the figures. The toolbar and cards made at the end read these members.
    period_ = choice_.period();
    figures_ = reports::periodFigures(store_, period_.start, period_.end, LocalDateTime::now());
    document_ = reports::periodExportDocument(store_, period_, choice_.mode, figures_);
    // A very narrow page is laid out as if it had 320. This cannot upset the comparison in
    // showEvent() and resizeEvent(), because 320 and any smaller width are both class 0.
    const int width = std::max(320, this->width() - 40);
    builtClass_ = widthClass(width);
    return buildContent(width);
}

// Reads period_ and choice_, so it must run after build() has set the period. The controls are
// made first and then arranged by width; their handlers are the same in each arrangement.
QWidget *ReportsPage::buildToolbar(int width) {
    auto *card = kit::cardBox("reportToolbar");
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(18, 16, 18, 16);
    column->setSpacing(0);

    auto *header = new QWidget;
    auto *headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(0, 0, 0, 0);
    headerColumn->setSpacing(3);
    auto *title = new kit::PlainLabel(period_.title);
    title->setObjectName(QStringLiteral("reportTitle"));
    theme::applyTextStyle(title, theme::TextStyle::titleLarge);
    headerColumn->addWidget(title);
    headerColumn->addWidget(kit::paragraph(
        QStringLiteral("Dönemi değiştirerek geçmiş raporları karşılaştırabilirsiniz."), 12, theme::mutedText));

    const bool compact = width < kCompactToolbar;
    auto *segments = new QWidget;
    segments->setObjectName(QStringLiteral("reportModes"));
    auto *segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(0, 0, 0, 0);
    segmentRow->setSpacing(0);
    // The index serves as the PeriodMode value, so day, month and year must stay numbered 0, 1 and
    // 2. A free range matches none of them and leaves the three buttons unchosen.
    const std::pair<const char *, const char *> labels[] = {{"Günlük", "Gün"}, {"Aylık", "Ay"}, {"Yıllık", "Yıl"}};
    for (int value = 0; value < 3; ++value) {
        auto *segment = new QPushButton(QString::fromUtf8(compact ? labels[value].second : labels[value].first));
        segment->setObjectName(QStringLiteral("reportMode%1").arg(value));
        kit::setSegmentChosen(segment, int(choice_.mode) == value);
        connect(segment, &QPushButton::clicked, this, [this, value] { selectMode(PeriodMode(value)); });
        segmentRow->addWidget(segment, compact ? 1 : 0);
    }

    // Makes both arrow buttons; the step is captured by value, since the handler runs long after
    // this call has ended.
    auto iconButton = [this](const QIcon &icon, const QString &tip, const char *name, int step) {
        auto *button = new QToolButton;
        button->setObjectName(QLatin1String(name));
        button->setIcon(icon);
        button->setIconSize(QSize(20, 20));
        button->setToolTip(tip);
        button->setAutoRaise(true);
        button->setFixedSize(36, 36);
        connect(button, &QToolButton::clicked, this, [this, step] { movePeriod(step); });
        return button;
    };
    const QIcon chevron = lineIcon(LineIcon::chevronRight, theme::primary);
    auto *previous = iconButton(mirrored(chevron), QStringLiteral("Önceki dönem"), "reportPrevious", -1);
    auto *next = iconButton(chevron, QStringLiteral("Sonraki dönem"), "reportNext", 1);
    auto *range = new QPushButton(lineIcon(LineIcon::calendar, theme::primary), period_.rangeText);
    range->setObjectName(QStringLiteral("reportRangeButton"));
    setButtonKind(range, ButtonKind::outlined);
    // The returned task is not kept. A QCoro task starts at once and runs to its end without an
    // owner, and the coroutine itself checks that the page still exists.
    connect(range, &QPushButton::clicked, this, [this] { selectCustomRange(); });
    // Stays null for a free range, which has no current period to return to and no entry in the
    // texts below. The layouts further down therefore test it before adding it.
    QPushButton *current = nullptr;
    if (choice_.mode != PeriodMode::custom) {
        const char *texts[] = {"Bugün", "Bu ay", "Bu yıl"};
        current = new QPushButton(QString::fromUtf8(texts[int(choice_.mode)]));
        current->setObjectName(QStringLiteral("reportCurrentButton"));
        setButtonKind(current, ButtonKind::text);
        connect(current, &QPushButton::clicked, this, &ReportsPage::showCurrentPeriod);
    }
    // The callback reads document_ when it is run, so the export matches the latest build and not
    // a copy taken while the toolbar was made.
    auto *exportButton = new ExportMenuButton([this] { return document_; }, QStringLiteral("Dışa aktar"), true, true);
    exportButton->setObjectName(QStringLiteral("reportExport"));

    auto *controls = new QWidget;
    if (!compact) {
        auto *flow = new FlowLayout(6, 6, false, controls);
        flow->addWidget(previous);
        flow->addWidget(range);
        flow->addWidget(next);
        if (current) flow->addWidget(current);
        flow->addWidget(exportButton);
    } else {
        auto *rows = new QVBoxLayout(controls);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(8);
        auto *first = new QHBoxLayout;
        first->setSpacing(6);
        first->addWidget(previous);
        // With the width hint ignored, a long date range cannot force the row wider than a narrow
        // page. The stretch then gives the button the room the two arrows leave.
        range->setMinimumWidth(0);
        range->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        first->addWidget(range, 1);
        first->addWidget(next);
        rows->addLayout(first);
        auto *second = new QHBoxLayout;
        if (current) second->addWidget(current);
        // The stretch keeps the export button at the right edge, also when there is no
        // current-period button on the left.
        second->addStretch(1);
        second->addWidget(exportButton);
        rows->addLayout(second);
    }

    // Widths from 560 to 779 fall between the two limits: the title stands above the mode buttons,
    // yet these keep their long labels and the controls sit in the flow layout.
    if (width >= kWideToolbar) {
        auto *top = new QHBoxLayout;
        top->addWidget(header, 1);
        top->addWidget(segments, 0, Qt::AlignTop);
        column->addLayout(top);
        column->addSpacing(12);
        column->addWidget(controls);
    } else {
        column->addWidget(header);
        column->addSpacing(12);
        column->addWidget(segments);
        column->addSpacing(10);
        column->addWidget(controls);
    }
    return card;
}

RebuildingScroll::Built ReportsPage::buildContent(int width) {
    // This names the member itself, so the section makers below can capture it by reference and
    // run after this function has returned. The width flag, branch name and range text are copied
    // into them instead, because they are locals or must stay as they were for this build.
    const reports::PeriodFigures &f = figures_;
    const PeriodMode mode = choice_.mode;
    const bool wide = width >= kSideBySide;
    const auto branch = branchById(faceOf(store_), faceOf(store_).currentBranchId);
    // A branch that cannot be found gives an empty name instead of a null access.
    const QString branchName = branch ? branch->name : QString();

    // The first screen: the toolbar, the period's four figures and the cash breakdowns.
    std::vector<QWidget *> items;
    items.push_back(buildToolbar(width));
    // Three of these titles follow the mode. The fourth card has a fixed one and, by its caption,
    // covers all time, so changing the period is not expected to move it.
    items.push_back(statGrid(
        {stat(reports::netSalesTitle(mode), money(f.netSales), lineIcon(LineIcon::receipt, theme::cashNet),
              theme::cashNet, QStringLiteral("Hizmet + ürün - indirim")),
         stat(reports::incomeTitle(mode), money(f.income), lineIcon(LineIcon::arrowIn, theme::cashIncome),
              theme::cashIncome, QStringLiteral("Kasaya giren toplam tutar")),
         stat(reports::expenseTitle(mode), money(f.expense), lineIcon(LineIcon::arrowOut, theme::cashExpense),
              theme::cashExpense, QStringLiteral("Kasadan çıkan toplam tutar")),
         stat(QStringLiteral("Mağaza kasası"), money(f.storeCash), lineIcon(LineIcon::wallet, theme::cashOtherIncome),
              theme::cashOtherIncome, branchName + QStringLiteral(" · tüm zamanlar"))},
        4, false));
    // Both cards look up the same totals hash; the category list given to each decides which
    // entries it shows.
    items.push_back(sideBySide(categoryBreakdown(QStringLiteral("Gelir dağılımı"), f.income, f.incomeCategories,
                                                 f.categoryTotals, theme::cashIncome, "incomeBreakdown"),
                               categoryBreakdown(QStringLiteral("Gider dağılımı"), f.expense, f.expenseCategories,
                                                 f.categoryTotals, theme::cashExpense, "expenseBreakdown"),
                               wide));
    auto *content = stack(items, 16);
    RebuildingScroll::Built built(content);
    // The cast is valid because stack() gives its box a vertical box layout; another kind of
    // layout there would make this undefined.
    built.column = static_cast<QBoxLayout *>(content->layout());
    // The sections below it come in later steps; a store change stops them before they read it again.
    built.later = {[&f] { return appointmentSection(f); },
                   [&f] { return vatSection(f); },
                   [&f] { return salesSection(f); },
                   [&f, wide] { return paymentSections(f, wide); },
                   [&f, wide] { return performanceSections(f, wide); },
                   [&f] { return relationsSection(f); },
                   [&f, branchName, range = period_.rangeText] { return periodInfoSection(f, branchName, range); }};
    return built;
}
