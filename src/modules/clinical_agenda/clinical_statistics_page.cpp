/*
 * Shows the clinic's figures for a chosen period next to those of the period before, with a visit
 * trend and ranked lists whose rows open their single events. The state is the preset, the two
 * custom dates and the snapshots computed from them. A change of preset, store, session or width
 * class leads to build(), which recomputes range and snapshots first and then makes all widgets
 * anew from them. Nothing is updated in place, so state has to be set before a rebuild is asked
 * for, and widget pointers must not be kept across one.
 */
#include "modules/clinical_agenda/clinical_statistics_page.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "core/records/business.h"
#include "core/rules/formatters.h"
#include "core/store/store_face.h"
#include "kit/alert_dialogs.h"
#include "kit/form_pieces.h"
#include "kit/keyboard_safe_dialog.h"
#include "kit/line_icons.h"
#include "kit/page_kit.h"
#include "kit/rebuilding_scroll.h"
#include "kit/theme.h"
#include "kit/theme_icons.h"
#include "shared/compact_date_picker.h"

using kit::textLabel;
using namespace clinicalstats;

namespace {

// Limits the rows of a ranked card. The bar lengths do not depend on it, since they are measured
// against the first bucket.
constexpr int kBucketRows = 7;
// Limits the rows of the detail dialog, where each event costs several widgets.
constexpr int kDetailRows = 50;

// The switch has no default, so a compiler that warns about unhandled enum values points here when
// a tone is added. Until it gets a case, such a tone falls through to the muted colour.
QColor toneColour(ChangeTone tone) {
    switch (tone) {
        case ChangeTone::good:
            return theme::success;
        case ChangeTone::bad:
            return theme::error;
        case ChangeTone::neutral:
            break;
    }
    return theme::mutedText;
}

// One figure with its value in the comparison period. lowerIsBetter turns the judgement of a rise
// around; build() sets it for deaths alone.
struct Metric {
    QString label;
    int value;
    int previous;
    QIcon icon;
    bool lowerIsBetter;
};

// The fixed size policy keeps the square at icon plus padding; the header's 24 px icon with a pad
// of 9 needs 42 px, and a layout cannot stretch it.
QWidget *iconSquare(const QIcon &icon, int size, int pad) {
    auto *mark = new kit::PaintedBox(theme::primaryContainer, theme::primaryContainer, 1, "statIconSquare", 8);
    auto *layout = new QHBoxLayout(mark);
    layout->setContentsMargins(pad, pad, pad, pad);
    layout->addWidget(kit::iconLabel(icon, size));
    mark->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return mark;
}

// changeText and changeTone both compare the value with the previous one, so the wording and the
// colour of the change rest on the same two numbers. cardWidth is an estimate from build(),
// because the card has no real width before it is laid out.
QWidget *metricCard(const Metric &m, int cardWidth) {
    auto *card = kit::cardBox("clinicalMetricCard");
    card->setProperty("label", m.label);
    card->setProperty("value", m.value);
    const QString delta = changeText(m.value, m.previous);
    const QColor colour = toneColour(changeTone(m.value, m.previous, m.lowerIsBetter));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(6);
    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    top->addWidget(kit::iconLabel(m.icon, 20));
    auto *label = new kit::ElidedLabel(m.label);
    label->setFont(theme::font(12.5, QFont::DemiBold));
    top->addWidget(label, 1);
    auto *change = new kit::ElidedLabel(delta);
    change->setObjectName(QStringLiteral("clinicalMetricDelta"));
    change->setProperty("tone", int(changeTone(m.value, m.previous, m.lowerIsBetter)));
    change->setFont(theme::font(12, QFont::Bold));
    // The palette is copied, changed and set back, so only the text colour differs from what the
    // label had.
    QPalette palette = change->palette();
    palette.setColor(QPalette::WindowText, colour);
    change->setPalette(palette);
    // The change stands beside the label only where both fit without cutting the label.
    const bool inline_ = cardWidth >= 260;
    if (inline_) {
        change->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Label and change have the same stretch and share the space left by the icon; both are
        // elided labels, so a long text is cut instead of widening the card.
        top->addWidget(change, 1);
    }
    column->addLayout(top);
    column->addWidget(textLabel(QString::number(m.value), 26, QFont::Black, theme::onSurface, "clinicalMetricValue"));
    if (!inline_) column->addWidget(change);
    return card;
}

// The visit trend: grid lines, a dot per point, the line through them and at most five labels.
class TrendChart : public QWidget {
public:
    // Takes its own copy of the points, so the chart can still paint after the page has replaced
    // its snapshot.
    explicit TrendChart(std::vector<TrendPoint> points) : points_(std::move(points)) {
        setObjectName(QStringLiteral("clinicalTrendChart"));
        setFixedHeight(170);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double W = width();
        const double H = height();
        // The plot keeps 8 px free at the left, right and top, and 26 px below for the labels,
        // which makes 34 in height. The floor of 1 keeps both sizes positive in a very small
        // widget.
        const double w = std::max(W - 16, 1.0);
        const double h = std::max(H - 34, 1.0);
        p.setPen(QPen(theme::divider, 1));
        // Draws four lines at thirds of the plot. At the fixed height of 170, h is 136 and they
        // lie at about 8, 53, 99 and 144.
        for (int i = 0; i <= 3; ++i) {
            const double y = 8 + i * h / 3;
            p.drawLine(QPointF(8, y), QPointF(8 + w, y));
        }
        const int n = int(points_.size());
        // Stands after the grid, so a chart without points still shows its lines, and before the
        // path, because at.front() needs at least one point.
        if (n == 0) return;
        // Starts at 1 so that a period with only zero counts does not divide by zero; its points
        // then lie on the bottom line.
        int largest = 1;
        for (const TrendPoint &point : points_) largest = std::max(largest, point.count);
        std::vector<QPointF> at;
        for (int i = 0; i < n; ++i) {
            // A single point is centred, as n - 1 would be zero in the spacing. With more points
            // the first and last lie on the two edges of the plot.
            const double x = n == 1 ? 8 + w / 2 : 8 + i * w / (n - 1);
            // Screen y grows downwards, so the share of the largest count is subtracted from the
            // bottom line. With h 136, largest 4 and count 1 this is 8 + 136 - 34 = 110.
            at.emplace_back(x, 8 + h - double(points_[std::size_t(i)].count) / largest * h);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(theme::primary);
        // Smaller dots keep a long period from running into a solid band.
        const double radius = n <= 20 ? 2.5 : 1.5;
        for (const QPointF &point : at) p.drawEllipse(point, radius, radius);
        QPainterPath line;
        line.moveTo(at.front());
        for (std::size_t i = 1; i < at.size(); ++i) line.lineTo(at[i]);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(theme::primary, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(line);
        QFont font = theme::font(12.5);
        // Replaces the size given to theme::font; the other traits of the font stay.
        font.setPointSizeF(9.5);
        p.setFont(font);
        p.setPen(theme::mutedText);
        const QFontMetricsF metrics(font);
        // Label step, rounded up so that no more than five labels are drawn: 12 points give a step
        // of 3 and labels at 0, 3, 6 and 9, 30 points give a step of 6 and five labels.
        const int k = std::max(1, int(std::ceil(n / 5.0)));
        for (int i = 0; i < n; i += k) {
            const QString text = metrics.elidedText(points_[std::size_t(i)].label, Qt::ElideRight, 70);
            const double tw = metrics.horizontalAdvance(text);
            // Centres the label under its point but keeps it inside the widget at both ends. The
            // inner max stops the upper bound from falling below 0 when the text is wider than the
            // widget, since std::clamp needs ordered bounds.
            const double x = std::clamp(at[std::size_t(i)].x() - tw / 2, 0.0, std::max(0.0, W - tw));
            p.drawText(QPointF(x, H - metrics.descent()), text);
        }
    }

private:
    std::vector<TrendPoint> points_;
};

QWidget *shareBar(double share) {
    class Bar : public QWidget {
    public:
        // The clamp keeps the filled part within the track even if a bucket's count were larger
        // than the one it is measured against.
        explicit Bar(double share) : share_(std::clamp(share, 0.0, 1.0)) {
            setFixedHeight(6);
            setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        }

    protected:
        void paintEvent(QPaintEvent *) override {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(theme::surfaceHighest);
            p.drawRoundedRect(rect(), 3, 3);
            // A share of zero leaves the bare track; otherwise the fill is that part of the width,
            // for example 50 px of 200 at 0.25.
            if (share_ <= 0) return;
            p.setBrush(theme::primary);
            p.drawRoundedRect(QRectF(0, 0, width() * share_, height()), 3, 3);
        }

    private:
        double share_;
    };
    return new Bar(share);
}

}  // namespace

ClinicalStatisticsPage::ClinicalStatisticsPage(const StoreFace &store, AreaRegistry &areas, QWidget *parent)
    : QWidget(parent), store_(store) {
    Q_UNUSED(areas);
    setObjectName(QStringLiteral("clinicalStatisticsPage"));
    // Gives the custom period valid dates from the start, so rangeFor has something to work with
    // even if the custom preset is set before any day has been picked.
    customStart_ = customEnd_ = LocalDateTime::now();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The scroll area keeps the callback and runs it for each rebuild, so it has to exist before
    // the signals are connected and before the first rebuild() below.
    scroll_ = new RebuildingScroll(
        "clinicalStatisticsScroll", [this] { return build(); }, this);
    outer->addWidget(scroll_);
    // What changed is ignored and the page is simply built again. Scheduling is used here, while
    // the page's own actions rebuild at once.
    connect(&store_, &StoreFace::stateChanged, this, [this](const StoreChange &) { scroll_->scheduleRebuild(); });
    connect(&store_, &StoreFace::sessionChanged, scroll_, &RebuildingScroll::scheduleRebuild);
    rebuild();
}

// Returns a general word when no branch has the current id, so the subtitle is never left without
// a name.
QString ClinicalStatisticsPage::branchName() const {
    for (const auto &branch : store_.branches)
        if (branch->id == store_.currentBranchId) return branch->name;
    return QStringLiteral("Mağaza");
}

void ClinicalStatisticsPage::selectPreset(Preset preset) {
    // Choosing the shown preset again does nothing. Custom is let through because its dates may
    // have changed while the preset stayed the same.
    if (preset == preset_ && preset != Preset::custom) return;
    preset_ = preset;
    rebuild();
}

// Asks for the first day and then the last. The members are written only after both answers, so
// cancelling either picker leaves the shown period untouched.
QCoro::Task<> ClinicalStatisticsPage::selectCustomRange() {
    // The page may be destroyed while a picker is open. The pointer then turns null and is tested
    // after each wait, before any member is used again.
    const QPointer<ClinicalStatisticsPage> self(this);
    const LocalDateTime today = LocalDateTime::now().dateOnly();
    const Range current = rangeFor(preset_, LocalDateTime::now(), customStart_, customEnd_);
    const bool custom = preset_ == Preset::custom;
    const LocalDateTime initialStart = custom ? customStart_.dateOnly() : current.start;
    // A range ends on the day after its last one, so a step back gives the day to offer: an end of
    // 1 April becomes 31 March. customEnd_ already is the last day and needs no step.
    LocalDateTime initialEnd = custom ? customEnd_.dateOnly() : current.end.addDays(-1);
    const LocalDateTime first(2000, 1, 1);
    const QString startHelp = QStringLiteral("Başlangıç tarihi");
    const auto start = co_await showCompactDatePicker(this, first, std::min(initialStart, today), today, startHelp);
    if (!start || !self) co_return;
    // Moves the suggestion along when the new first day lies after the old end: with 1 to 10 March
    // shown and 15 March picked, the second picker starts at 15 March.
    if (initialEnd < *start) initialEnd = *start;
    const QString endHelp = QStringLiteral("Bitiş tarihi");
    // The chosen start is the earliest day passed here, which keeps the period from running
    // backwards. The suggestion is capped at today, as the shown range may end later.
    const auto end = co_await showCompactDatePicker(this, *start, std::min(initialEnd, today), today, endHelp);
    if (!end || !self) co_return;
    customStart_ = *start;
    customEnd_ = *end;
    preset_ = Preset::custom;
    rebuild();
}

// Title and bucket are taken by value because a rebuild while the dialog is open replaces the
// snapshot they came from. The coroutine's own copies last until it ends.
QCoro::Task<> ClinicalStatisticsPage::showBucketDetails(QString title, RankBucket bucket) {
    const std::vector<DetailEvent> events = visibleEvents(store_, bucket);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("bucketDetailList"));
    // Leaves 80 px of the window free within 280 to 620: a window of 600 gives 520, one of 300
    // gives 280 and one of 1000 gives 620.
    content->setMinimumWidth(std::min(620, std::max(280, window()->width() - 80)));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    if (events.empty()) {
        column->addWidget(kit::paragraph(QStringLiteral("Kayıt bulunamadı."), 13, theme::mutedText));
    }
    for (std::size_t i = 0; i < events.size() && i < std::size_t(kDetailRows); ++i) {
        const DetailEvent &event = events[i];
        if (i > 0) column->addWidget(kit::divider());
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("bucketDetailRow"));
        auto *lines = new QVBoxLayout(row);
        lines->setContentsMargins(0, 2, 0, 2);
        lines->setSpacing(1);
        auto *patient = new kit::ElidedLabel(event.patient);
        patient->setFont(theme::font(13, QFont::Bold));
        lines->addWidget(patient);
        QString second = formatDate(event.date);
        // A detail of blanks alone counts as none, so the line shows just the date without a
        // trailing dot.
        if (!event.detail.trimmed().isEmpty()) second += QStringLiteral(" · ") + event.detail.trimmed();
        lines->addWidget(kit::paragraph(second, 12, theme::mutedText));
        column->addWidget(row);
    }
    KeyboardStableAlertOptions options;
    options.title = title + QStringLiteral(" · ") + bucket.label;
    options.content = content;
    options.scrollable = true;
    auto *close = new QPushButton(QStringLiteral("Kapat"));
    close->setObjectName(QStringLiteral("bucketDetailClose"));
    setButtonKind(close, ButtonKind::text);
    options.actions = {close};
    // The dialog does not exist yet when the button is made, so the connection is left to this
    // callback, which receives the dialog.
    const auto wire = [close](QDialog *dialog) {
        QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    };
    // No member is read after this wait, so the coroutine needs no guard like the one in
    // selectCustomRange.
    co_await kit::showAlertDialog(this, std::move(options), QStringLiteral("bucketDetailDialog"), wire);
}

// Counts how many of the four widths are reached: 700 gives 0, 800 gives 1, 950 gives 2, 1000
// gives 3 and 1200 gives 4. They are the widths at which the metric, insight and ranked grids in
// build() change their columns, so a new step there belongs here too.
int ClinicalStatisticsPage::widthClass(int width) const {
    return int(width >= 760) + int(width >= 900) + int(width >= 980) + int(width >= 1180);
}

void ClinicalStatisticsPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // Rebuilds only when a step is crossed, not for each pixel of a drag. The 40 must match the
    // one in build(); its floor of 320 makes no difference, as widths below 760 are all class 0.
    if (widthClass(width() - 40) != builtClass_) scroll_->scheduleRebuild();
}

void ClinicalStatisticsPage::rebuild() { scroll_->rebuild(); }

// Takes the period and figures first, since the header, cards and lists below read range_,
// current_ and previous_. The result has no parent and goes back to the scroll area that called
// for it.
QWidget *ClinicalStatisticsPage::build() {
    const LocalDateTime now = LocalDateTime::now();
    range_ = rangeFor(preset_, now, customStart_, customEnd_);
    const bool allowed = store_.hasPermission(UserPermission::reportsView);
    // Without the right the figures stay empty; the shell does not offer the page then.
    current_ = Snapshot{};
    // Without the right, the trend is still what visitTrend makes of no visits for this range;
    // otherwise the whole snapshot is replaced below.
    current_.trend = visitTrend({}, range_);
    previous_ = Snapshot{};
    if (allowed) {
        Periods figures = periods(store_, store_.currentBranchId, range_);
        current_ = std::move(figures.current);
        previous_ = std::move(figures.previous);
    }
    const int width = std::max(320, this->width() - 40);
    // Remembers the class these widgets are made for, which resizeEvent compares with the new one.
    builtClass_ = widthClass(width);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    // Header.
    auto *header = kit::cardBox("clinicalStatsHeader");
    auto *headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(18, 16, 18, 16);
    headerColumn->setSpacing(12);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(12);
    titleRow->addWidget(iconSquare(appIcon(AppIcon::monitorHeart, theme::primary), 24, 9), 0, Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(3);
    titles->addWidget(textLabel(QStringLiteral("Klinik İstatistikler"), 20, QFont::ExtraBold, theme::onSurface,
                                "clinicalStatsTitle"));
    auto *subtitle = kit::paragraph(branchName() + QStringLiteral(" · ") + range_.label, 12.5, theme::mutedText);
    subtitle->setObjectName(QStringLiteral("clinicalStatsSubtitle"));
    titles->addWidget(subtitle);
    titleRow->addLayout(titles, 1);
    headerColumn->addLayout(titleRow);
    auto *chips = new QWidget;
    auto *chipRow = new QHBoxLayout(chips);
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->setSpacing(6);
    const std::pair<Preset, const char *> presets[] = {{Preset::today, "Bugün"},
                                                       {Preset::thisMonth, "Bu Ay"},
                                                       {Preset::thisYear, "Bu Yıl"},
                                                       {Preset::last30Days, "Son 30 Gün"},
                                                       {Preset::custom, "Özel Tarih"}};
    std::vector<QWidget *> chipButtons;
    for (const auto &[preset, text] : presets) {
        auto *chip = kit::filterChip(QString::fromUtf8(text), "clinicalPresetChip");
        chip->setChecked(preset == preset_);
        chip->setProperty("preset", int(preset));
        const Preset chosen = preset;
        // selectPreset rebuilds at once and may delete the clicked chip, hence the guarded
        // pointer. selectCustomRange returns here at its first wait, so the check mark is put
        // right while the picker is still open and preset_ still holds the old choice.
        connect(chip, &QPushButton::clicked, this, [this, chosen, chip = QPointer<QPushButton>(chip)] {
            if (chosen == Preset::custom)
                selectCustomRange();
            else
                selectPreset(chosen);
            // A chip shows the preset, not the click: a cancelled custom period leaves its chip as it was.
            if (chip) chip->setChecked(chosen == preset_);
        });
        chipButtons.push_back(chip);
    }
    kit::FigureGrid::Rule chipRule{[](int w) { return w >= 560 ? 5 : 3; }, 6, 6, 36};
    auto *chipGrid = new kit::FigureGrid(std::move(chipButtons), std::move(chipRule));
    chipGrid->setMaximumWidth(640);
    chipRow->addWidget(chipGrid, 1);
    chipRow->addStretch(0);
    headerColumn->addWidget(chips);
    column->addWidget(header);

    // Metrics.
    const Metric metrics[] = {
        {QStringLiteral("Ziyaret"), current_.visits, previous_.visits, appIcon(AppIcon::medicalBag, theme::primary),
         false},
        {QStringLiteral("Benzersiz hasta"), current_.uniquePatients, previous_.uniquePatients,
         appIcon(AppIcon::paw, theme::primary), false},
        {QStringLiteral("Yeni hasta"), current_.newPatients, previous_.newPatients,
         lineIcon(LineIcon::add, theme::primary), false},
        {QStringLiteral("Aşı"), current_.vaccinations, previous_.vaccinations,
         lineIcon(LineIcon::vaccine, theme::primary), false},
        {QStringLiteral("Operasyon"), current_.surgeries, previous_.surgeries,
         lineIcon(LineIcon::healthShield, theme::primary), false},
        {QStringLiteral("Ölüm"), current_.deaths, previous_.deaths, appIcon(AppIcon::monitorHeart, theme::primary),
         true},
    };
    // Must use the same steps as metricRule below, or the estimated card width would not fit the
    // grid. With the 8 px gaps, a width of 800 gives three cards of 261, wide enough for the
    // change beside the label, while 1180 gives six of 190, where it goes below.
    const int columns = width >= 1180 ? 6 : width >= 760 ? 3 : 2;
    const int cardWidth = (width - (columns - 1) * 8) / columns;
    std::vector<QWidget *> metricCards;
    for (const Metric &m : metrics) metricCards.push_back(metricCard(m, cardWidth));
    kit::FigureGrid::Rule metricRule{[](int w) { return w >= 1180 ? 6 : w >= 760 ? 3 : 2; }, 8, 8, 0};
    auto *metricGrid = new kit::FigureGrid(std::move(metricCards), std::move(metricRule));
    metricGrid->setObjectName(QStringLiteral("clinicalMetricGrid"));
    column->addWidget(metricGrid);

    // Insights.
    const auto insight = [](const QString &caption, const std::vector<RankBucket> &buckets, const QIcon &icon) {
        auto *box = new QWidget;
        box->setObjectName(QStringLiteral("clinicalInsight"));
        auto *row = new QHBoxLayout(box);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addWidget(kit::iconLabel(icon, 20), 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        texts->addWidget(textLabel(caption, 11.5, QFont::Normal, theme::mutedText));
        // The first bucket is presented as the most frequent one, which holds only while the
        // snapshot lists its buckets by falling count.
        const QString value = buckets.empty() ? QStringLiteral("Veri yok")
                                              : buckets.front().label + QStringLiteral(" (") +
                                                    QString::number(buckets.front().count()) + QLatin1Char(')');
        auto *valueLabel = new kit::ElidedLabel(value);
        valueLabel->setObjectName(QStringLiteral("clinicalInsightValue"));
        valueLabel->setFont(theme::font(13.5, QFont::Bold));
        texts->addWidget(valueLabel);
        row->addLayout(texts, 1);
        return box;
    };
    auto *insights = kit::cardBox("clinicalInsights");
    auto *insightLayout = new QVBoxLayout(insights);
    insightLayout->setContentsMargins(16, 12, 16, 12);
    std::vector<QWidget *> insightItems{
        insight(QStringLiteral("En sık vaka"), current_.diagnosisBuckets, lineIcon(LineIcon::search, theme::mutedText)),
        insight(QStringLiteral("En çok aşı"), current_.vaccineBuckets, lineIcon(LineIcon::vaccine, theme::mutedText)),
        insight(QStringLiteral("En sık operasyon"), current_.surgeryBuckets,
                lineIcon(LineIcon::healthShield, theme::mutedText)),
        insight(QStringLiteral("En çok ilaç"), current_.medicineBuckets,
                lineIcon(LineIcon::medicine, theme::mutedText))};
    kit::FigureGrid::Rule insightRule{[](int w) { return w >= 900 ? 4 : 2; }, 8, 10, 0};
    insightLayout->addWidget(new kit::FigureGrid(std::move(insightItems), std::move(insightRule)));
    column->addWidget(insights);

    // Trend.
    auto *trendCard = kit::cardBox("clinicalTrendCard");
    auto *trendLayout = new QVBoxLayout(trendCard);
    trendLayout->setContentsMargins(16, 14, 16, 14);
    trendLayout->setSpacing(10);
    auto *trendTop = new QHBoxLayout;
    trendTop->setSpacing(8);
    trendTop->addWidget(kit::iconLabel(appIcon(AppIcon::barChart, theme::primary), 20));
    trendTop->addWidget(textLabel(QStringLiteral("Hasta ziyaret trendi"), 15, QFont::ExtraBold, theme::onSurface), 1);
    // Adds up the plotted points rather than reading current_.visits, so the number belongs to the
    // curve below it.
    int total = 0;
    for (const TrendPoint &point : current_.trend) total += point.count;
    trendTop->addWidget(textLabel(QString::number(total) + QStringLiteral(" ziyaret"), 12.5, QFont::Normal,
                                  theme::mutedText, "clinicalTrendTotal"));
    trendLayout->addLayout(trendTop);
    if (current_.trend.empty()) {
        auto *none = kit::paragraph(QStringLiteral("Bu dönem için ziyaret verisi yok."), 12.5, theme::mutedText);
        none->setAlignment(Qt::AlignCenter);
        // The same height as the chart, so the card does not jump between periods with and without
        // data.
        none->setFixedHeight(170);
        trendLayout->addWidget(none);
    } else {
        trendLayout->addWidget(new TrendChart(current_.trend));
    }
    column->addWidget(trendCard);

    // Ranked cards.
    struct Ranked {
        const char *title;
        const char *subtitle;
        // Points into current_ and is followed only during this call, while the snapshot stays
        // unchanged. What outlives the call, such as the tap handler, takes a copy.
        const std::vector<RankBucket> *buckets;
        QIcon icon;
        const char *empty;
    };
    const Ranked ranked[] = {
        {"En sık vaka / teşhis", "Standart kategori; eski kayıtlarda teşhis metni kullanılır.",
         &current_.diagnosisBuckets, lineIcon(LineIcon::search, theme::primary), "Bu dönemde teşhis kaydı yok."},
        {"En çok uygulanan aşılar", "Aşı kayıtlarından adet bazında.", &current_.vaccineBuckets,
         lineIcon(LineIcon::vaccine, theme::primary), "Bu dönemde aşı kaydı yok."},
        {"En sık operasyonlar", "Tamamlanan operasyonlardan.", &current_.surgeryBuckets,
         lineIcon(LineIcon::healthShield, theme::primary), "Bu dönemde tamamlanan operasyon yok."},
        {"En çok reçete edilen ilaçlar", "Yapılandırılmış reçete kalemlerinden.", &current_.medicineBuckets,
         lineIcon(LineIcon::medicine, theme::primary), "Bu dönemde yapılandırılmış reçete yok."},
        {"Ölüm nedenleri", "Hasta kartındaki ölüm kayıtlarından.", &current_.deathCauseBuckets,
         appIcon(AppIcon::monitorHeart, theme::primary), "Bu dönemde ölüm kaydı yok."},
        {"Hasta türü dağılımı", "Muayene gören hastaların türlerine göre.", &current_.speciesBuckets,
         appIcon(AppIcon::paw, theme::primary), "Bu dönemde tür bilgisi olan ziyaret yok."},
    };
    std::vector<QWidget *> rankedCards;
    for (const Ranked &r : ranked) {
        const QString title = QString::fromUtf8(r.title);
        auto *card = kit::cardBox("clinicalRankedCard");
        card->setProperty("title", title);
        auto *layout = new QVBoxLayout(card);
        layout->setContentsMargins(16, 14, 16, 14);
        layout->setSpacing(10);
        auto *top = new QHBoxLayout;
        top->setSpacing(8);
        top->addWidget(kit::iconLabel(r.icon, 20), 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(textLabel(title, 14.5, QFont::ExtraBold, theme::onSurface));
        texts->addWidget(kit::paragraph(QString::fromUtf8(r.subtitle), 11.5, theme::mutedText));
        top->addLayout(texts, 1);
        layout->addLayout(top);
        if (r.buckets->empty()) {
            auto *empty = kit::paragraph(QString::fromUtf8(r.empty), 12.5, theme::mutedText);
            empty->setObjectName(QStringLiteral("clinicalRankedEmpty"));
            empty->setAlignment(Qt::AlignCenter);
            empty->setContentsMargins(0, 10, 0, 10);
            layout->addWidget(empty);
        }
        // The first bucket sets the full bar, so a count of 2 beside a first count of 8 fills a
        // quarter. The lower limit of 1 keeps the division valid.
        const int largest = r.buckets->empty() ? 1 : std::max(1, r.buckets->front().count());
        for (std::size_t i = 0; i < r.buckets->size() && i < std::size_t(kBucketRows); ++i) {
            const RankBucket &bucket = (*r.buckets)[i];
            auto *row = new QWidget;
            row->setObjectName(QStringLiteral("clinicalRankRow"));
            row->setProperty("label", bucket.label);
            row->setProperty("count", bucket.count());
            auto *rowLayout = new QVBoxLayout(row);
            rowLayout->setContentsMargins(0, 2, 0, 2);
            rowLayout->setSpacing(5);
            auto *line = new QHBoxLayout;
            line->setSpacing(8);
            auto *name = new kit::ElidedLabel(bucket.label);
            name->setFont(theme::font(13, QFont::Bold));
            line->addWidget(name, 1);
            line->addWidget(textLabel(QString::number(bucket.count()), 13, QFont::ExtraBold, theme::onSurface));
            line->addWidget(kit::iconLabel(lineIcon(LineIcon::chevronRight, theme::hintText), 16));
            rowLayout->addLayout(line);
            rowLayout->addWidget(shareBar(double(bucket.count()) / largest));
            // The bucket is copied into the handler, since the snapshot behind the reference may
            // be replaced while the row still exists.
            kit::onTap(row, [this, title, bucket] { showBucketDetails(title, bucket); });
            layout->addWidget(row);
        }
        // Takes up spare height, so the rows of a short card stay at the top when the grid makes
        // it as tall as its neighbour.
        layout->addStretch(1);
        rankedCards.push_back(card);
    }
    kit::FigureGrid::Rule rankedRule{[](int w) { return w >= 980 ? 2 : 1; }, 14, 14, 0};
    auto *rankedGrid = new kit::FigureGrid(std::move(rankedCards), std::move(rankedRule));
    rankedGrid->setObjectName(QStringLiteral("clinicalRankedGrid"));
    column->addWidget(rankedGrid);

    // Data-quality note.
    auto *note = new kit::PaintedBox(theme::surface, theme::outline, 1, "clinicalDataNote", 8);
    auto *noteRow = new QHBoxLayout(note);
    noteRow->setContentsMargins(14, 10, 14, 10);
    noteRow->setSpacing(8);
    noteRow->addWidget(kit::iconLabel(lineIcon(LineIcon::info, theme::mutedText), 18), 0, Qt::AlignTop);
    noteRow->addWidget(
        kit::paragraph(
            QStringLiteral("İstatistikler seçili mağazanın klinik kayıtlarından hesaplanır. Yeni muayenelerde "
                           "Vaka / teşhis kategorisi seçmek sonuçları daha güvenilir yapar. Eski muayenelerde "
                           "kategori yoksa mevcut teşhis metni gruplanır."),
            11.5, theme::mutedText),
        1);
    column->addWidget(note);
    return content;
}
