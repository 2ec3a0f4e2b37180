/*
 * Builds three linked screens for one animal's weight, temperature, heart rate and breathing rate:
 * a history page with latest values and trends, an editor and a detail page. A table of measures
 * drives both the latest-value tiles and the trend cards. The history page reads its records from
 * the store each time it is built; tapping a card opens the detail page, whose edit action opens
 * the same editor that adds new measurements. The editor creates its input fields once and moves
 * them into each new body. Saving and time picking are coroutines, so the editor checks after each
 * await that it still exists.
 */
#include "modules/veterinary_care/veterinary_vitals_page.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

#include "core/export/veterinary_export_documents.h"
#include "core/records/business.h"
#include "core/rules/formatters.h"
#include "core/rules/vital_rules.h"
#include "core/store/app_store_lookups.h"
#include "core/store/app_store_veterinary.h"
#include "core/store/app_store_vitals.h"
#include "core/store/store_face.h"
#include "kit/alert_dialogs.h"
#include "kit/flow_layout.h"
#include "kit/form_pieces.h"
#include "kit/growing_rows.h"
#include "kit/page_kit.h"
#include "kit/theme.h"
#include "shared/clinical_record_page.h"
#include "shared/compact_date_picker.h"
#include "shared/edit_conflicts.h"
#include "shared/export_menu_button.h"
#include "shared/trend_chart.h"

namespace {

using Record = VeterinaryVitalRecord;
using RecordPtr = std::shared_ptr<Record>;

// Selects the drawing in measureIcon(). A new value needs both a case there and an entry in
// definitions(), whose array size is fixed at four.
enum class Measure { weight, temperature, heart, respiratory };

// One measure: how it is named, read and written.
struct MeasureDefinition {
    Measure measure;
    // Plain ASCII, because it is turned into property values and object names through Latin-1
    // conversions. It is an identifier, not shown text.
    const char *key;
    QString summaryLabel;
    QString title;
    QString unit;
    // Zero means the value is shown as a whole number; formatValue() then rounds instead of
    // calling formatDecimal().
    int decimals;
    // A plain function pointer, so the lambdas in the table cannot capture anything. An empty
    // result means the record has no such reading, which differs from a reading of zero.
    std::optional<double> (*read)(const Record &);
};

// Built once on first use and shared by reference. The array order is the order of the tiles in
// summary() and of the cards in trendSection().
const std::array<MeasureDefinition, 4> &definitions() {
    static const std::array<MeasureDefinition, 4> all{
        MeasureDefinition{Measure::weight, "weight", QStringLiteral("Son kilo"), QStringLiteral("Kilo trendi"),
                          QStringLiteral("kg"), 2, [](const Record &r) { return r.weightKg; }},
        MeasureDefinition{Measure::temperature, "temperature", QStringLiteral("Son ateş"),
                          QStringLiteral("Ateş trendi"), QStringLiteral("°C"), 1,
                          [](const Record &r) { return r.temperatureC; }},
        MeasureDefinition{
            Measure::heart, "heart", QStringLiteral("Son nabız"), QStringLiteral("Nabız trendi"), QStringLiteral("/dk"),
            0, [](const Record &r) { return r.heartRateBpm ? std::optional<double>(*r.heartRateBpm) : std::nullopt; }},
        MeasureDefinition{Measure::respiratory, "respiratory", QStringLiteral("Son solunum"),
                          QStringLiteral("Solunum trendi"), QStringLiteral("/dk"), 0, [](const Record &r) {
                              // The rates are converted to double so that all four measures fit
                              // one signature. The explicit test keeps an absent rate absent
                              // instead of reading through an empty optional.
                              return r.respiratoryRateBpm ? std::optional<double>(*r.respiratoryRateBpm) : std::nullopt;
                          }}};
    return all;
}

// Gives the number and its unit, such as 87.6 with no decimals becoming "88 /dk". The parentheses
// around the choice matter: without them the unit would be joined to the rounded branch alone.
QString formatValue(const MeasureDefinition &d, double value) {
    return (d.decimals > 0 ? formatDecimal(value, d.decimals) : QString::number(qRound64(value))) + QLatin1Char(' ') +
           d.unit;
}

// Adds a plus sign to a rise; a fall already carries its minus from the number formatting, and no
// change gets no sign.
QString formatDelta(const MeasureDefinition &d, double delta) {
    return (delta > 0 ? QStringLiteral("+") : QString()) + formatValue(d, delta);
}

// A scale, a thermometer, a heart and a stream of air, drawn on a 24 px grid.
QIcon measureIcon(Measure measure, const QColor &colour) {
    // 48 device pixels at a ratio of 2 give the painter a 24 by 24 coordinate space, with two
    // pixels per unit for sharp edges. The ratio is set before the painter opens so that it scales
    // the coordinates used below.
    QPixmap pixmap(48, 48);
    pixmap.setDevicePixelRatio(2);
    // A new pixmap starts with undefined content, so it has to be cleared before the strokes go
    // on.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    switch (measure) {
        case Measure::weight:
            p.drawRoundedRect(QRectF(3.5, 6.5, 17, 14), 3, 3);
            // drawArc counts in sixteenths of a degree, hence the factor 16: the dial runs from
            // 20° to 160° over the top. Its circle is centred on (12, 13.5), where the needle
            // below starts.
            p.drawArc(QRectF(7.5, 9, 9, 9), 20 * 16, 140 * 16);
            p.drawLine(QPointF(12, 13.5), QPointF(13.8, 10.6));
            break;
        case Measure::temperature: {
            QPainterPath path;
            path.moveTo(10, 14);
            path.lineTo(10, 5);
            // QPainterPath::arcTo takes whole degrees, unlike drawArc. Starting at 180° and
            // sweeping by -180° goes from (10, 5) over the top to (14, 5), closing the upper end
            // of the tube.
            path.arcTo(QRectF(10, 3, 4, 4), 180, -180);
            path.lineTo(14, 14);
            // The bulb is a circle of radius 4.5 around (12, 17). Starting at 60° and sweeping by
            // -300° ends at 120°, which leaves the top 60° open where the tube enters.
            path.arcTo(QRectF(7.5, 12.5, 9, 9), 60, -300);
            p.drawPath(path);
            // The brush is set after the outline has been drawn, so the tube stays hollow and the
            // dot in the bulb is solid.
            p.setBrush(colour);
            p.drawEllipse(QPointF(12, 17), 1.8, 1.8);
            break;
        }
        case Measure::heart: {
            QPainterPath path;
            // Starts at the lower tip, climbs the left side to the notch at (12, 8) and returns
            // down the right. The right-hand points mirror the left ones around x = 12, for
            // example 4.2 and 19.8, so change them in pairs.
            path.moveTo(12, 20);
            path.cubicTo(4, 14.5, 2.5, 10.5, 4.2, 7.5);
            path.cubicTo(6.2, 4.2, 10.5, 4.6, 12, 8);
            path.cubicTo(13.5, 4.6, 17.8, 4.2, 19.8, 7.5);
            path.cubicTo(21.5, 10.5, 20, 14.5, 12, 20);
            p.drawPath(path);
            break;
        }
        case Measure::respiratory: {
            QPainterPath path;
            // Each moveTo starts a separate stroke; without it the streams would be joined by
            // lines. The first two arcs run from the bottom of their circle to its top and curl
            // upwards, while the third sweeps the other way and curls down.
            path.moveTo(3, 9);
            path.lineTo(14, 9);
            path.arcTo(QRectF(13, 4, 5, 5), 270, 180);
            path.moveTo(3, 13);
            path.lineTo(18, 13);
            path.arcTo(QRectF(17, 8, 5, 5), 270, 180);
            path.moveTo(3, 17);
            path.lineTo(11, 17);
            path.arcTo(QRectF(10, 17, 5, 5), 90, -180);
            p.drawPath(path);
            break;
        }
    }
    return QIcon(pixmap);
}

// Joins just the readings that were taken, so weight and heart rate alone give two parts with one
// bullet between them. A record without readings gives an empty string.
QString readingsLine(const Record &r) {
    QStringList parts;
    if (r.weightKg) parts << QStringLiteral("Kilo %1 kg").arg(formatDecimal(*r.weightKg, 2));
    if (r.temperatureC) parts << QStringLiteral("Ateş %1 °C").arg(formatDecimal(*r.temperatureC, 1));
    if (r.heartRateBpm) parts << QStringLiteral("Nabız %1 /dk").arg(*r.heartRateBpm);
    if (r.respiratoryRateBpm) parts << QStringLiteral("Solunum %1 /dk").arg(*r.respiratoryRateBpm);
    return parts.join(QStringLiteral(" • "));
}

// Every source other than hospitalization is labelled as a manual measurement, so a new enum value
// would get that label until it has its own case.
QString sourceText(VeterinaryVitalSource source) {
    return source == VeterinaryVitalSource::hospitalization ? QStringLiteral("Yatış takibi")
                                                            : QStringLiteral("Manuel ölçüm");
}

// The card is returned without a parent; the layout it is added to gives it one. The icon is
// pinned to the top so that it stays beside the first line when the text wraps.
QWidget *warningCard(const QString &text, const char *name) {
    auto *box = new kit::PaintedBox(QColor(0xFD, 0xF3, 0xE3), theme::note, 1, name, 8);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    row->addWidget(kit::iconLabel(lineIcon(LineIcon::warning, theme::note), 20), 0, Qt::AlignTop);
    auto *label = kit::paragraph(text, 13);
    label->setObjectName(QStringLiteral("warningText"));
    row->addWidget(label, 1);
    return box;
}

// Used by the history and detail pages alike, so both menus share a label and an object name. The
// builder is passed on and not run here, so creating the button produces no document.
QWidget *outputMenu(ExportMenuButton::Builder builder, bool enabled) {
    auto *menu = new ExportMenuButton(std::move(builder), QStringLiteral("Dışa aktar"), true, enabled);
    menu->setObjectName(QStringLiteral("vet-vitals-export"));
    return menu;
}

QWidget *pill(const QString &text, const QColor &fill, const QColor &border, const QColor &ink, bool bold,
              const char *name) {
    auto *label = kit::textLabel(text, 11.5, bold ? QFont::Bold : QFont::Medium, ink, name);
    label->setContentsMargins(8, 2, 8, 2);
    label->setAlignment(Qt::AlignCenter);
    // The colours are written with their alpha part, which a plain colour name would drop, so
    // translucent fills and borders keep their look.
    label->setStyleSheet(QStringLiteral("QLabel { background: %1; border: 1px solid %2; border-radius: 9px; }")
                             .arg(fill.name(QColor::HexArgb), border.name(QColor::HexArgb)));
    return label;
}

// A row from `threshold` px of its own width, else the first part above the rest.
class WideRow : public QWidget {
public:
    // The first part takes all spare width through its stretch factor, while the rest keeps its
    // own size and sits on the bottom edge. The row direction set here is provisional, since
    // resizeEvent() picks the real one from the width.
    WideRow(QWidget *first, QWidget *rest, int threshold) : threshold_(threshold) {
        box_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
        box_->setContentsMargins(0, 0, 0, 0);
        box_->setSpacing(12);
        box_->addWidget(first, 1);
        box_->addWidget(rest, 0, Qt::AlignBottom);
    }

protected:
    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        // The limit itself counts as wide: with a threshold of 700, a width of 700 gives a row and
        // 699 a stack. The gap shrinks with the stack because the parts then lie directly below
        // each other.
        const bool wide = width() >= threshold_;
        box_->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        box_->setSpacing(wide ? 12 : 8);
    }

private:
    QBoxLayout *box_;
    int threshold_;
};

// Makes one tile for each measure and searches the history separately for each, so neighbouring
// tiles can come from different records. The first match in list order wins, so the tile shows the
// latest value only if the history arrives newest first.
QWidget *summary(const RecordList<Record> &history) {
    std::vector<QWidget *> tiles;
    for (const MeasureDefinition &d : definitions()) {
        // The optional returned by read() is tested for presence, not for its number, so a reading
        // of zero would still count as found.
        const auto found = std::find_if(history.begin(), history.end(), [&](const RecordPtr &r) { return d.read(*r); });
        auto *tile = new kit::PaintedBox(theme::surface, theme::divider, 1, "vitalSummaryTile", 8);
        tile->setProperty("measure", QString::fromLatin1(d.key));
        auto *row = new QHBoxLayout(tile);
        row->setContentsMargins(12, 10, 12, 10);
        row->setSpacing(10);
        row->addWidget(kit::iconLabel(measureIcon(d.measure, theme::primary), 22), 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(kit::textLabel(d.summaryLabel, 12, QFont::Normal, theme::mutedText));
        // The two stars in front of found go through the iterator and then the shared pointer; the
        // outer one unwraps the reading, which the search has already shown to be present. A
        // measure never taken shows a dash and gets no time line.
        texts->addWidget(kit::textLabel(found != history.end() ? formatValue(d, *d.read(**found)) : QStringLiteral("—"),
                                        16, QFont::Bold, {}, "vitalSummaryValue"));
        if (found != history.end())
            texts->addWidget(kit::textLabel(formatDateTime((*found)->recordedAt), 11.5, QFont::Normal, theme::mutedText,
                                            "vitalSummaryTime"));
        texts->addStretch(1);
        row->addLayout(texts, 1);
        tiles.push_back(tile);
    }
    // Steps from one column to two at 340 px and to four at 760 px. Three is left out so that the
    // four tiles always fill complete rows; at 500 px they form two rows of two.
    auto *grid = new ColumnsGrid(
        std::move(tiles), [](int w) { return w >= 760   ? 4
                                             : w >= 340 ? 2
                                                        : 1; }, 8, 8);
    grid->setObjectName(QStringLiteral("vitalSummary"));
    return grid;
}

// Gathers the records that hold this measure and draws them as a dated series. The count in the
// heading is therefore the number of such readings, not of records. Unlike summary(), it sorts for
// itself and does not depend on the order of the history.
QWidget *trendCard(const MeasureDefinition &d, const RecordList<Record> &history) {
    std::vector<TrendPoint> points;
    for (const auto &r : history)
        if (const auto value = d.read(*r)) points.push_back({r->recordedAt, *value});
    // Puts the oldest reading first, so front() and back() below mean first and latest. The stable
    // sort keeps readings with the same time in their history order, so the result does not vary
    // between builds.
    std::stable_sort(points.begin(), points.end(), [](const auto &a, const auto &b) { return a.at < b.at; });
    // Base for the names that tell the four cards apart: the card uses it as it is, and the chart
    // and the placeholder add a suffix.
    const QString key = QStringLiteral("vet-vitals-trend-") + QLatin1String(d.key);

    auto *card = new kit::PaintedBox(theme::surface, theme::divider, 1, "vitalTrendCard", 8);
    card->setProperty("key", key);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(6);
    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(kit::iconLabel(measureIcon(d.measure, theme::primary), 20));
    head->addWidget(kit::textLabel(d.title, 14, QFont::Bold), 1);
    head->addWidget(kit::textLabel(QStringLiteral("%1 ölçüm").arg(points.size()), 12, QFont::Normal, theme::mutedText,
                                   "trendCount"));
    column->addLayout(head);
    if (!points.empty()) {
        auto *latest = new QHBoxLayout;
        latest->setSpacing(8);
        latest->addWidget(kit::textLabel(QStringLiteral("Son: ") + formatValue(d, points.back().value), 13.5,
                                         QFont::Bold, {}, "trendLatest"));
        // The change is measured from the oldest reading to the latest, not from the one before.
        // Weights of 7.00, 7.80 and 7.50 kg give a rise of 0.50 kg. A single reading has nothing
        // to compare with, so the label is left out.
        if (points.size() >= 2)
            latest->addWidget(
                kit::textLabel(QStringLiteral("Değişim ") + formatDelta(d, points.back().value - points.front().value),
                               12, QFont::Normal, theme::mutedText, "trendDelta"));
        latest->addStretch(1);
        column->addLayout(latest);
    }
    if (points.size() >= 2) {
        // These are iterators into points, so the range text, like the two date texts, has to be
        // made before the vector is moved into the chart further down.
        const auto [low, high] = std::minmax_element(points.begin(), points.end(),
                                                     [](const auto &a, const auto &b) { return a.value < b.value; });
        const QString range = formatValue(d, low->value) + QStringLiteral(" – ") + formatValue(d, high->value);
        const QString first = formatDate(points.front().at);
        const QString last = formatDate(points.back().at);
        auto *chart = new TrendChart(theme::primary, theme::outlineVariant);
        chart->setObjectName(key + QStringLiteral("-chart"));
        chart->setFixedHeight(76);
        // Gives the points away; points must not be read after this line.
        chart->setPoints(std::move(points));
        column->addWidget(chart);
        auto *below = new QHBoxLayout;
        below->setContentsMargins(0, 3 - column->spacing(), 0, 0);
        below->addWidget(kit::textLabel(first, 11.5, QFont::Normal, theme::mutedText, "trendFirst"));
        below->addWidget(kit::textLabel(range, 11.5, QFont::Normal, theme::mutedText, "trendRange"), 1,
                         Qt::AlignHCenter);
        auto *lastLabel = kit::textLabel(last, 11.5, QFont::Normal, theme::mutedText, "trendLast");
        lastLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        below->addWidget(lastLabel);
        column->addLayout(below);
    } else {
        // Stands in for the chart when there are no readings or just one. With one reading the
        // latest value is still shown above this box, but without a change.
        auto *box = new kit::PaintedBox(theme::surface, theme::outlineVariant, 1, "trendInsufficient", 6);
        box->setProperty("key", key + QStringLiteral("-insufficient"));
        box->setFixedHeight(68);
        auto *inner = new QVBoxLayout(box);
        auto *text =
            kit::textLabel(QStringLiteral("Trend için en az 2 ölçüm gerekli."), 12, QFont::Normal, theme::mutedText);
        text->setAlignment(Qt::AlignCenter);
        inner->addWidget(text);
        column->addWidget(box);
    }
    column->addStretch(1);
    return card;
}

// Both manual and hospitalization readings go into the same series, as the subtitle tells the
// user. The cards sit two abreast from 760 px and singly below that.
QWidget *trendSection(const RecordList<Record> &history) {
    auto *section = new QWidget;
    section->setObjectName(QStringLiteral("vitalTrends"));
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(kit::textLabel(QStringLiteral("Trendler"), 15, QFont::Bold));
    column->addWidget(
        kit::textLabel(QStringLiteral("Manuel ölçümler ve yatış takipleri aynı tarih sırasına göre değerlendirilir."),
                       12, QFont::Normal, theme::mutedText));
    std::vector<QWidget *> cards;
    for (const MeasureDefinition &d : definitions()) cards.push_back(trendCard(d, history));
    auto *grid = new ColumnsGrid(
        std::move(cards), [](int w) { return w >= 760 ? 2 : 1; }, 8, 8);
    grid->setObjectName(QStringLiteral("vitalTrendGrid"));
    column->addSpacing(4);
    column->addWidget(grid);
    return section;
}

}  // namespace

// ---- Page

VeterinaryVitalsPage::VeterinaryVitalsPage(PatientContext patient, QWidget *parent)
    : ClinicalPage(patient.store, QStringLiteral("vitalsPage"), parent), patient_(std::move(patient)) {
    // The base class is initialised before patient_, so patient.store is read before the context
    // is moved away. The list names hospitalizations as well because vitals entered during a stay
    // appear in this history.
    followStore({Collection::veterinaryVitalRecords, Collection::veterinaryHospitalizations, Collection::staff,
                 Collection::customers, Collection::branches});
}

// The flag selects the list, the texts and the toggle label in build(), so the page has to be
// rebuilt for the change to show.
void VeterinaryVitalsPage::setShowArchived(bool archived) {
    showArchived_ = archived;
    rebuild();
}

// Puts the whole page together from the current store state. When the animal belongs to another
// branch, both record lists stay empty: the header and a warning still appear, but the export,
// toggle and add buttons are disabled.
void VeterinaryVitalsPage::build() {
    QVBoxLayout *column = beginBody(patient_.pet.name + QStringLiteral(" • Kilo + Vital Takip"));
    const bool branchMatch = patient_.branchMatches();
    // Governs the add button alone. Viewing and exporting ask for a matching branch but not for
    // this permission, and an archived animal can still be looked at.
    const bool mayEdit =
        branchMatch && faceOf(store_).hasPermission(UserPermission::appointmentsManage) && !patient_.pet.isArchived;
    RecordList<Record> history, archive;
    if (branchMatch) {
        history = veterinaryVitalHistoryForPet(faceOf(store_), *patient_.owner, patient_.pet);
        for (const auto &r : clinicalRecordsForBranch<VeterinaryVitalRecord>(
                 faceOf(store_), patient_.owner->branchId, {patient_.owner->id, patient_.pet.id, true}))
            if (r->source == VeterinaryVitalSource::manual && r->isArchived) archive.push_back(r);
    }
    // Only a reference to one of the two local lists. The lambdas below capture it by value, which
    // copies the list, so they stay valid after this method has returned.
    const RecordList<Record> &shown = showArchived_ ? archive : history;

    // Exports the list currently on screen, so the archive view yields a document of archived
    // records. The owner and the store are reached through the page when the builder runs.
    auto builder = [this, shown] {
        return veterinaryVitalHistoryDocument(shown, *patient_.owner, patient_.pet, faceOf(store_));
    };
    addBarAction(outputMenu(builder, branchMatch && !shown.empty()));

    column->addWidget(clinicalPatientHeader(faceOf(store_), *patient_.owner, patient_.pet, patient_.branchName()));
    // The notice can be null, in which case nothing is added.
    if (QWidget *scope = clinicalScopeNotice(faceOf(store_))) column->addWidget(scope);
    if (!branchMatch)
        column->addWidget(warningCard(QStringLiteral("Hayvan kartı seçili mağazaya ait değil. Kayıtları görmek veya "
                                                     "ölçüm eklemek için doğru mağazayı seçin."),
                                      "vitalsBranchWarning"));
    // The tiles and trends are taken from the active history even while the archive is shown, so
    // archived values do not enter the figures. With an empty history the tiles show dashes and
    // the trend section is left out.
    column->addWidget(summary(history));
    if (!history.empty()) column->addWidget(trendSection(history));

    auto *heading = new QWidget;
    auto *headingColumn = new QVBoxLayout(heading);
    headingColumn->setContentsMargins(0, 0, 0, 0);
    headingColumn->setSpacing(2);
    headingColumn->addWidget(
        kit::textLabel(showArchived_ ? QStringLiteral("Ölçüm arşivi") : QStringLiteral("Ölçüm geçmişi"), 15,
                       QFont::Bold, {}, "vitalHistoryHeading"));
    auto *hint = kit::paragraph(
        showArchived_ ? QStringLiteral("Silinen manuel ölçümler burada korunur ve geri yüklenebilir.")
                      : QStringLiteral(
                            "Manuel ölçümler ve yatış takiplerindeki vital değerler tek kronolojik akışta gösterilir."),
        12, theme::mutedText);
    headingColumn->addWidget(hint);
    auto *buttons = new QWidget;
    auto *flow = new FlowLayout(8, 8, true, buttons);
    // The label names the list now on screen and its size, not the one a click leads to: "Aktif
    // 12" means twelve active records are shown, and clicking switches to the archive.
    auto *toggle = kit::button(
        showArchived_ ? QStringLiteral("Arşiv %1").arg(archive.size()) : QStringLiteral("Aktif %1").arg(history.size()),
        "vet-vitals-archive-filter", ButtonKind::outlined, kit::EnterPress::never,
        showArchived_ ? appIcon(AppIcon::inventory, theme::primary) : appIcon(AppIcon::monitorHeart, theme::primary));
    toggle->setEnabled(branchMatch);
    connect(toggle, &QPushButton::clicked, this, [this] { setShowArchived(!showArchived_); });
    flow->addWidget(toggle);
    auto *add = kit::button(QStringLiteral("Yeni ölçüm"), "vet-vitals-add", ButtonKind::filled, kit::EnterPress::never,
                            lineIcon(LineIcon::add, theme::onPrimary));
    add->setEnabled(mayEdit);
    // A QCoro task starts at once and carries on after the local variable is gone, so the handler
    // returns without waiting. The editor's result is not needed here.
    connect(add, &QPushButton::clicked, this, [this] { auto task = openVeterinaryVitalEditorPage(this, patient_); });
    flow->addWidget(add);
    column->addSpacing(4);
    column->addWidget(new WideRow(heading, buttons, 700));

    // Receives a row count and a function that makes the card for an index, instead of finished
    // cards. The function holds its own copy of the list, so the indices keep matching the records
    // it was counted from.
    column->addWidget(new kit::GrowingRows(
        scrollArea(), int(shown.size()), [this, shown](int i) { return historyCard(shown[std::size_t(i)]); },
        column->spacing()));
    // Also appears when the branch does not match, since both lists are empty then. The wording
    // depends on which list is selected.
    if (shown.empty()) {
        auto *empty = new kit::PaintedBox(theme::surface, theme::divider, 1, "vitalsEmpty", 8);
        auto *emptyColumn = new QVBoxLayout(empty);
        emptyColumn->setContentsMargins(16, 18, 16, 18);
        emptyColumn->setSpacing(6);
        emptyColumn->addWidget(kit::iconLabel(appIcon(AppIcon::monitorHeart, theme::mutedText), 26), 0,
                               Qt::AlignHCenter);
        auto *title = kit::paragraph(showArchived_ ? QStringLiteral("Arşivlenmiş manuel vital ölçüm kaydı yok.")
                                                   : QStringLiteral("Henüz kilo veya vital ölçüm kaydı yok."),
                                     14);
        title->setFont(theme::font(14, QFont::Bold));
        title->setAlignment(Qt::AlignHCenter);
        title->setObjectName(QStringLiteral("emptyText"));
        emptyColumn->addWidget(title);
        auto *line = kit::paragraph(
            showArchived_ ? QStringLiteral("Silinen manuel ölçümler burada görünür ve detaydan geri yüklenebilir.")
                          : QStringLiteral("Yeni ölçüm ekleyebilir veya yatış takibinde girilen vital değerleri burada "
                                           "kronolojik olarak izleyebilirsiniz."),
            12.5, theme::mutedText);
        line->setAlignment(Qt::AlignHCenter);
        emptyColumn->addWidget(line);
        column->addWidget(empty);
    }
    column->addStretch(1);
}

// Makes one tappable row for a record of either source. The icon and the source chip tell manual
// readings from those of a hospital stay; an archived record gets an extra chip.
QWidget *VeterinaryVitalsPage::historyCard(const RecordPtr &r) {
    auto *card = kit::cardBox("vitalHistoryCard");
    card->setProperty("recordId", r->id);
    card->setProperty("key", QStringLiteral("vet-vital-") + r->id);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(12, 10, 10, 10);
    row->setSpacing(10);
    const bool hospital = r->source == VeterinaryVitalSource::hospitalization;
    row->addWidget(kit::iconLabel(hospital ? lineIcon(LineIcon::homeWork, theme::primary)
                                           : appIcon(AppIcon::monitorHeart, theme::primary),
                                  22),
                   0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto *first = new QWidget;
    auto *flow = new FlowLayout(6, 4, true, first);
    flow->addWidget(kit::textLabel(formatDateTime(r->recordedAt), 13.5, QFont::Bold, {}, "vitalTime"));
    flow->addWidget(pill(sourceText(r->source), theme::surface, theme::divider, theme::onSurface, false, "sourceChip"));
    if (r->isArchived)
        flow->addWidget(pill(QStringLiteral("ARŞİV"), theme::cashExpenseGround, theme::error, theme::error, true,
                             "vitalArchiveChip"));
    texts->addWidget(first);
    texts->addWidget(kit::paragraph(readingsLine(*r), 13));
    // Trimming first means that notes made up of blanks add no empty row. The creator's name below
    // is treated the same way.
    if (const QString notes = r->notes.trimmed(); !notes.isEmpty())
        texts->addWidget(kit::paragraph(notes, 12, theme::mutedText));
    if (const QString by = r->createdByName.trimmed(); !by.isEmpty())
        texts->addWidget(kit::paragraph(QStringLiteral("Kaydeden: ") + by, 12, theme::mutedText));
    row->addLayout(texts, 1);
    row->addWidget(kit::iconLabel(lineIcon(LineIcon::chevronRight, theme::mutedText), 18), 0, Qt::AlignVCenter);
    // The lambda holds a shared pointer, so the record stays alive until the tap even if the store
    // has replaced it by then. Hospitalization records open the same page, which withholds the
    // edit and archive actions.
    kit::onTap(card, [this, r] { auto task = openVeterinaryVitalDetailPage(this, patient_, r); });
    return card;
}

// ---- Editor

namespace {

// Adds a measurement when record_ is null and edits that record otherwise. The input widgets are
// made in the constructor and reused by every build(), so typed text survives a rebuild; the
// labels and buttons around them are made afresh.
class VitalEditorPage : public ClinicalPage {
public:
    VitalEditorPage(PatientContext patient, RecordPtr record)
        : ClinicalPage(patient.store, QStringLiteral("vitalEditor")),
          patient_(std::move(patient)),
          record_(std::move(record)) {
        const Record *r = record_.get();
        recordedAt_ = r ? r->recordedAt : LocalDateTime::now();
        // Gives each field the page as its parent straight away, so it has an owner before build()
        // first places it in a layout.
        const auto field = [this](const char *name, const QString &hint, const QString &text) {
            auto *edit = kit::lineField(name, hint);
            edit->setParent(this);
            edit->setText(text);
            return edit;
        };
        // Each test checks the record before its reading, so a new measurement or a missing value
        // leaves the field empty. Existing values are filled in with the same decimals as the
        // history shows.
        weight_ = field("vitalWeight", QStringLiteral("Örn. 7,50"),
                        r && r->weightKg ? formatDecimal(*r->weightKg, 2) : QString());
        temperature_ = field("vitalTemperature", QStringLiteral("Örn. 38,4"),
                             r && r->temperatureC ? formatDecimal(*r->temperatureC, 1) : QString());
        heart_ = field("vitalHeart", QStringLiteral("Örn. 110"),
                       r && r->heartRateBpm ? QString::number(*r->heartRateBpm) : QString());
        respiratory_ = field("vitalRespiratory", QStringLiteral("Örn. 28"),
                             r && r->respiratoryRateBpm ? QString::number(*r->respiratoryRateBpm) : QString());
        // These hints merely guide on-screen keyboards and block no input; the text itself is
        // checked by readTypedVitals() in save().
        for (QLineEdit *edit : {weight_, temperature_}) edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        for (QLineEdit *edit : {heart_, respiratory_}) edit->setInputMethodHints(Qt::ImhDigitsOnly);
        // textEdited fires on typing but not on setText(), so the error mark goes away when the
        // user starts to correct the field.
        for (QLineEdit *edit : {weight_, temperature_, heart_, respiratory_})
            connect(edit, &QLineEdit::textEdited, edit, [edit] { markFieldError(edit, false); });
        notes_ = new QPlainTextEdit(r ? r->notes : QString(), this);
        notes_->setObjectName(QStringLiteral("vitalNotes"));
        notes_->setPlaceholderText(QStringLiteral("Ölçüm koşulu, klinik gözlem veya kısa açıklama"));
        notes_->setTabChangesFocus(true);
        // Lets the notes box grow from two to five lines, with 18 px for its surroundings. A line
        // spacing of 16 px gives limits of 50 and 98 px.
        const int line = notes_->fontMetrics().lineSpacing();
        notes_->setMinimumHeight(line * 2 + 18);
        notes_->setMaximumHeight(line * 5 + 18);
        // Stays empty for a new measurement. For an existing one it keeps what the editor was
        // opened with, which save() passes on so that edits made elsewhere in the meantime can be
        // noticed.
        if (r) opened_ = OpenedRecord<Record>{*r, {}, {}};
    }

    void build() override {
        const bool branchMatch = patient_.branchMatches();
        const std::initializer_list<QWidget *> fields{weight_, temperature_, heart_, respiratory_, notes_};
        // Qt destroys children with their parent, so the fields are taken back to the page before
        // beginBody() starts a new body. This keeps their text across the rebuild that follows a
        // change of time.
        for (QWidget *w : fields) w->setParent(this);
        QVBoxLayout *column =
            beginBody(record_ ? QStringLiteral("Ölçümü düzenle") : QStringLiteral("Yeni kilo / vital ölçümü"));
        column->addWidget(clinicalPatientHeader(faceOf(store_), *patient_.owner, patient_.pet, patient_.branchName()));
        if (!branchMatch)
            column->addWidget(warningCard(QStringLiteral("Hayvan kartı seçili mağazaya ait değil. Kayıt yapılamaz."),
                                          "vitalWarning"));
        column->addWidget(kit::textLabel(QStringLiteral("Ölçüm zamanı"), 13.5, QFont::Bold));
        auto *when = kit::button(formatDateTime(recordedAt_), "vet-vital-recorded-at", ButtonKind::outlined,
                                 kit::EnterPress::never, appIcon(AppIcon::calendarMonth, theme::primary));
        connect(when, &QPushButton::clicked, this, [this] { auto task = pickDateTime(); });
        column->addWidget(when, 0, Qt::AlignLeft);
        column->addWidget(new ColumnsGrid(
            {kit::labelled(QStringLiteral("Kilo (kg)"), weight_),
             kit::labelled(QStringLiteral("Ateş (°C)"), temperature_),
             kit::labelled(QStringLiteral("Nabız (/dk)"), heart_),
             kit::labelled(QStringLiteral("Solunum (/dk)"), respiratory_)},
            [](int w) { return w >= 680 ? 2 : 1; }, 8, 8));
        column->addWidget(kit::labelled(QStringLiteral("Not"), notes_));
        // setParent() hides a widget, so the fields must be shown again once they are in their new
        // places. Without this they would be missing from the page.
        for (QWidget *w : fields) w->show();
        // This is display text; the class checks no limits itself. Refusals come from
        // readTypedVitals() or from the store calls, so a changed limit has to be reflected here
        // by hand.
        column->addWidget(kit::paragraph(QStringLiteral("En az bir değer girilmelidir. Güvenlik sınırları: ateş "
                                                        "25–45 °C, nabız 10–400/dk, solunum 1–200/dk, kilo 0–500 kg."),
                                         12, theme::mutedText));
        auto *save = kit::button(record_ ? QStringLiteral("Değişiklikleri kaydet") : QStringLiteral("Ölçümü kaydet"),
                                 "vet-vital-save", ButtonKind::filled, kit::EnterPress::never,
                                 lineIcon(LineIcon::checkCircle, theme::onPrimary));
        save->setEnabled(branchMatch);
        // The explicit this-> is required because the local button variable has the same name as
        // the method.
        connect(save, &QPushButton::clicked, this, [this] { auto task = this->save(); });
        column->addWidget(save);
        column->addStretch(1);
    }

    // Checks the branch, reads the typed values, then stores them and closes the page. Each
    // refusal returns early with the page still open and the input untouched.
    QCoro::Task<> save() {
        if (!patient_.branchMatches()) {
            showSnackBar(this, QStringLiteral("Önce doğru mağazayı seçin."), 4000);
            co_return;
        }
        // The page can be closed while the store call is awaited; the guarded pointer then becomes
        // null.
        QPointer<VitalEditorPage> self(this);
        const TypedVitalsResult typed = readTypedVitals({.weightKg = weight_->text(),
                                                         .temperatureC = temperature_->text(),
                                                         .heartRateBpm = heart_->text(),
                                                         .respiratoryRateBpm = respiratory_->text()});
        // The order is a contract: the number of refusedField is used as an index into this array,
        // so it has to follow the order of that enum.
        QLineEdit *const fields[] = {weight_, temperature_, heart_, respiratory_};
        for (QLineEdit *edit : fields) markFieldError(edit, false);
        // A refusal may name no particular field. In that case no field is marked and the message
        // alone is shown.
        if (typed.refusal) {
            if (typed.refusedField) {
                QLineEdit *refused = fields[int(*typed.refusedField)];
                markFieldError(refused, true);
                refused->setFocus();
            }
            showSnackBar(this, *typed.refusal, 4000);
            co_return;
        }
        const VitalForm form{.recordedAt = recordedAt_,
                             .temperatureC = typed.readings.temperatureC,
                             .heartRateBpm = typed.readings.heartRateBpm,
                             .respiratoryRateBpm = typed.readings.respiratoryRateBpm,
                             .weightKg = typed.readings.weightKg,
                             .notes = notes_->toPlainText()};
        // The lambda captures by reference, which works because form and the other locals live in
        // the coroutine frame until the await ends. It updates when there is a record and adds
        // otherwise; opened_ is dereferenced only for updates, where the constructor has filled
        // it.
        const auto refusal = co_await saveAskingAboutOtherDesk(
            this, opened_, QStringLiteral("%1 hastasının ölçüm kaydı").arg(patient_.pet.name), fieldLabel, [&] {
                return record_ ? updateVeterinaryVitalRecord(store_, *record_, *patient_.owner, patient_.pet, form,
                                                             &*opened_)
                               : addVeterinaryVitalRecord(store_, *patient_.owner, patient_.pet, form);
            });
        // The pointer is tested first, since a closed page must not be touched. The conflict text
        // ends the save without a message and leaves the editor open. After a success the refusal
        // is empty, matches neither test and falls through to finish().
        if (!self || refusal == kEditConflictText) co_return;
        if (refusal) {
            showSnackBar(this, *refusal, 4000);
            co_return;
        }
        finish(true);
    }

    const LocalDateTime &recordedAt() const { return recordedAt_; }

private:
    // The editor's own names of the measurement's fields.
    static QString fieldLabel(const QString &key) {
        // Translates field keys into the captions used in build(), so that a conflict question
        // speaks of the same fields the user sees. An unknown key gives an empty string.
        static const QHash<QString, QString> labels = {
            {QStringLiteral("recordedAt"), QStringLiteral("Ölçüm zamanı")},
            {QStringLiteral("weightKg"), QStringLiteral("Kilo (kg)")},
            {QStringLiteral("temperatureC"), QStringLiteral("Ateş (°C)")},
            {QStringLiteral("heartRateBpm"), QStringLiteral("Nabız (/dk)")},
            {QStringLiteral("respiratoryRateBpm"), QStringLiteral("Solunum (/dk)")},
            {QStringLiteral("notes"), QStringLiteral("Not")},
        };
        return labels.value(key);
    }

    // Never later than the moment the picking began.
    QCoro::Task<> pickDateTime() {
        QPointer<VitalEditorPage> self(this);
        // Read once, so the picker's upper limit and the final check use the same moment even if
        // the dialogs stay open for a while.
        const LocalDateTime now = LocalDateTime::now();
        // Keeps the starting day within the picker's range when the stored time lies in the
        // future.
        const LocalDateTime initial = recordedAt_ > now ? now : recordedAt_;
        const auto day = co_await showCompactDatePicker(this, LocalDateTime(2000, 1, 1), initial, now);
        // Cancelling either dialog leaves recordedAt_ as it was; a day chosen without a time is
        // dropped.
        if (!self || !day) co_return;
        const auto time = co_await showTimeOfDayPicker(this, QTime(recordedAt_.hour(), recordedAt_.minute()));
        if (!self || !time) co_return;
        const LocalDateTime chosen(day->year(), day->month(), day->day(), time->hour(), time->minute());
        // The date picker limits the day but not the hour. Choosing 18:00 today when the picking
        // began at 14:30 therefore stores 14:30.
        recordedAt_ = chosen > now ? now : chosen;
        // Refreshes the time on the button; the values already typed are kept.
        rebuild();
    }

    PatientContext patient_;
    // Null while a new measurement is being entered.
    RecordPtr record_;
    LocalDateTime recordedAt_;
    // The page owns these widgets through Qt's parent chain, so they are never deleted by hand.
    QLineEdit *weight_;
    QLineEdit *temperature_;
    QLineEdit *heart_;
    QLineEdit *respiratory_;
    QPlainTextEdit *notes_;
    std::optional<OpenedRecord<Record>> opened_;
};

}  // namespace

// Opens the editor and waits for it to close. The result is true after a successful save; a page
// closed without a value gives an empty QVariant, which converts to false. The arguments are taken
// by value because the coroutine may outlive its caller's variables.
QCoro::Task<bool> openVeterinaryVitalEditorPage(QWidget *context, PatientContext patient, RecordPtr record) {
    const QVariant result =
        co_await openClinicalPage(context, new VitalEditorPage(std::move(patient), std::move(record)));
    co_return result.toBool();
}

// ---- Detail

namespace {

// Shows one record in full. The base class holds the record and the edit, archive and restore
// actions; this class supplies their texts, the function that sets the archive flag, the content
// and the editor to open.
class VitalDetailPage : public ClinicalRecordPage<Record> {
public:
    VitalDetailPage(PatientContext patient, RecordPtr record)
        : ClinicalRecordPage(std::move(patient), std::move(record), QStringLiteral("vitalDetail"),
                             {.actionKey = QStringLiteral("veterinary-vital-detail"),
                              .editToolTip = QStringLiteral("Vital ölçümü düzenle"),
                              .archiveToolTip = QStringLiteral("Vital ölçümü sil"),
                              .restoreToolTip = QStringLiteral("Vital ölçümü geri yükle"),
                              .confirmObject = QStringLiteral("archiveVitalDialog"),
                              .confirmTitle = QStringLiteral("Vital ölçüm kaydı silinsin mi?"),
                              .confirmText = QStringLiteral("Kayıt kalıcı olarak yok edilmeyecek; Arşiv’e taşınacak "
                                                            "ve geri yüklenebilecek.")},
                             setVeterinaryVitalRecordArchived) {
        followStore({Collection::veterinaryVitalRecords, Collection::staff, Collection::branches});
    }

    void build() override {
        const Record &r = *record_;
        QVBoxLayout *column = beginBody(QStringLiteral("Kilo / Vital detayı"));
        const bool manual = r.source == VeterinaryVitalSource::manual;
        // Compares the record's own branch with the current one, and also needs the permission and
        // an animal that is not archived.
        const bool mayManage = faceOf(store_).hasPermission(UserPermission::appointmentsManage) &&
                               r.branchId == faceOf(store_).currentBranchId && !patient_.pet.isArchived;
        // Both actions are limited to manual records. A reading from a hospital stay is changed
        // through that stay, as the info box below explains.
        addRecordActions(mayManage && manual, mayManage && manual);
        // The builder reads record_ when it runs, not when the page is built. The menu is always
        // enabled because one record is enough for a document.
        addBarAction(outputMenu(
            [this] { return veterinaryVitalHistoryDocument({record_}, *patient_.owner, patient_.pet, faceOf(store_)); },
            true));

        column->addWidget(clinicalPatientHeader(faceOf(store_), *patient_.owner, patient_.pet, patient_.branchName()));
        if (!manual) {
            auto *info =
                new kit::PaintedBox(theme::secondaryContainer.lighter(106), theme::divider, 1, "vitalHospitalInfo", 6);
            auto *row = new QHBoxLayout(info);
            row->setContentsMargins(12, 10, 12, 10);
            row->setSpacing(10);
            row->addWidget(kit::iconLabel(lineIcon(LineIcon::info, theme::onSecondaryContainer), 20), 0, Qt::AlignTop);
            row->addWidget(kit::paragraph(QStringLiteral("Bu vital ölçümü yatış takibinden gelir. Düzenleme veya silme "
                                                         "işlemi bağlı yatış kaydı üzerinden yapılır."),
                                          13, theme::onSecondaryContainer),
                           1);
            column->addWidget(info);
        }
        const QString notGiven = QStringLiteral("Belirtilmedi");
        // A blank id skips the lookup. An id without a matching staff member ends in the same
        // "Belirtilmedi" text as a blank one.
        const auto member =
            r.staffId.trimmed().isEmpty() ? nullptr : staffByIdOrNull(faceOf(store_), r.staffId.trimmed());
        const std::pair<QString, QString> rows[] = {
            {QStringLiteral("Ölçüm zamanı"), formatDateTime(r.recordedAt)},
            {QStringLiteral("Kaynak"), sourceText(r.source)},
            {QStringLiteral("Personel / Hekim"), member ? member->name : notGiven},
            {QStringLiteral("Kilo"), r.weightKg ? formatDecimal(*r.weightKg, 2) + QStringLiteral(" kg") : notGiven},
            {QStringLiteral("Ateş"),
             r.temperatureC ? formatDecimal(*r.temperatureC, 1) + QStringLiteral(" °C") : notGiven},
            {QStringLiteral("Nabız"), r.heartRateBpm ? QStringLiteral("%1 /dk").arg(*r.heartRateBpm) : notGiven},
            {QStringLiteral("Solunum"),
             r.respiratoryRateBpm ? QStringLiteral("%1 /dk").arg(*r.respiratoryRateBpm) : notGiven},
            {QStringLiteral("Kaydı oluşturan"), detailValue(r.createdByName)}};
        std::vector<QWidget *> blocks;
        for (const auto &[label, value] : rows) blocks.push_back(clinicalDetailBlock(label, value));
        // The eight blocks fill complete rows at every step: two rows of four from 1120 px, four
        // rows of two from 700 px, and a single column below that.
        column->addWidget(new ColumnsGrid(
            std::move(blocks), [](int w) { return w >= 1120  ? 4
                                                  : w >= 700 ? 2
                                                             : 1; }, 8, 8));
        column->addWidget(clinicalDetailBlock(QStringLiteral("Not"), detailValue(r.notes), "notesBlock"));
        column->addStretch(1);
    }

private:
    // Opens the shared editor with the current record, so it edits instead of adding. The result
    // tells the base class whether something was saved.
    QCoro::Task<bool> openEditor() override {
        co_return co_await openVeterinaryVitalEditorPage(this, patient_, record_);
    }
};

}  // namespace

QCoro::Task<> openVeterinaryVitalDetailPage(QWidget *context, PatientContext patient, RecordPtr record) {
    // VitalDetailPage dereferences its record while building, so a null one is turned away before
    // the page is made.
    if (!record) co_return;
    co_await openClinicalPage(context, new VitalDetailPage(std::move(patient), std::move(record)));
}
