/*
 * Builds the read-only page of one lab result: patient header, facts, measured values against the
 * previous comparable result, a trend chart, free texts and attached files. The free functions at
 * the top make the measurement parts from the store and the result; LabDetailPage arranges them
 * and keeps what must outlast a rebuild, namely the attachments section and the chosen trend
 * parameter. Choosing another parameter stores its key and builds the page again, so the trend is
 * always computed afresh from the store. Editing is handed to the lab editor page, and archiving
 * to a store function given to the base class.
 */
#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <algorithm>

#include "core/export/veterinary_export_documents.h"
#include "core/rules/formatters.h"
#include "core/rules/lab_rules.h"
#include "core/store/app_store_lab_results.h"
#include "core/store/app_store_lookups.h"
#include "core/store/app_store_veterinary.h"
#include "core/store/store_face.h"
#include "kit/alert_dialogs.h"
#include "kit/flow_layout.h"
#include "kit/page_kit.h"
#include "kit/theme.h"
#include "modules/veterinary_diagnostics/veterinary_attachments_section.h"
#include "modules/veterinary_diagnostics/veterinary_lab_pieces.h"
#include "modules/veterinary_diagnostics/veterinary_lab_results_page.h"
#include "shared/clinical_record_page.h"
#include "shared/export_menu_button.h"
#include "shared/trend_chart.h"

namespace {

using ResultPtr = std::shared_ptr<VeterinaryLabResult>;

const QString kNotGiven = QStringLiteral("Belirtilmedi");

// " U/L", or nothing without a unit.
QString unitPart(const QString &unit) {
    // The leading space belongs to the result, so callers append it straight to a number. A unit
    // made only of spaces counts as no unit and leaves no trailing blank.
    const QString trimmed = unit.trimmed();
    return trimmed.isEmpty() ? QString() : QLatin1Char(' ') + trimmed;
}

QString valueText(double value, const QString &unit) { return _formatLabMeasurementNumber(value) + unitPart(unit); }

// A change with its sign: "+0 U/L", "-2 U/L".
QString changeText(double change, const QString &unit) {
    // Only the plus is added here, because a negative number brings its own minus. Zero takes the
    // plus as well.
    return (change >= 0 ? QStringLiteral("+") : QString()) + valueText(change, unit);
}

// A result without a result date is placed at its request date, both in the "previous result" line
// and in the trend. The reference points into r, so r must outlive its use.
const LocalDateTime &timeOf(const VeterinaryLabResult &r) { return r.resultAt ? *r.resultAt : r.requestedAt; }

// Looks up the previous comparable result once and uses it for the heading and for each line. With
// none found the heading says so, and previous.get() hands a null pointer to the matching below.
QWidget *structuredResults(const StoreFace &store, const VeterinaryLabResult &result) {
    const auto previous = previousComparableVeterinaryLabResult(store, result);
    auto *box = new kit::PaintedBox(theme::surface, theme::divider, 1, "vet-lab-structured-results", 8);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(12, 10, 12, 12);
    column->setSpacing(6);
    auto *head = new QWidget;
    auto *headFlow = new FlowLayout(12, 4, true, head);
    headFlow->addWidget(kit::textLabel(QStringLiteral("Yapılandırılmış sonuçlar (%1)").arg(result.measurements.size()),
                                       14, QFont::Bold, {}, "labStructuredHeading"));
    headFlow->addWidget(kit::textLabel(previous ? QStringLiteral("Önceki sonuç: ") + formatDateTime(timeOf(*previous))
                                                : QStringLiteral("Karşılaştırılabilir önceki sonuç yok"),
                                       12, QFont::Normal, theme::mutedText, "labPreviousResult"));
    column->addWidget(head);
    for (const auto &m : result.measurements) {
        auto *line = new kit::PaintedBox(theme::windowBackground, theme::divider, 1, "labMeasurementLine", 6);
        auto *row = new QHBoxLayout(line);
        row->setContentsMargins(10, 7, 10, 7);
        row->setSpacing(12);
        auto *nameBlock = new QWidget;
        nameBlock->setMinimumWidth(150);
        auto *names = new QVBoxLayout(nameBlock);
        names->setContentsMargins(0, 0, 0, 0);
        names->setSpacing(2);
        names->addWidget(kit::textLabel(m.name, 13.5, QFont::ExtraBold, {}, "labMeasurementName"));
        names->addWidget(kit::textLabel(_referenceText(m) + QStringLiteral(" • ") + labMeasurementFlag(m), 12,
                                        QFont::Normal, theme::mutedText, "labMeasurementReference"));
        row->addWidget(nameBlock, 1);
        auto *values = new QWidget;
        auto *flow = new FlowLayout(12, 2, true, values);
        flow->addWidget(kit::textLabel(valueText(m.value, m.unit), 14, QFont::Bold, {}, "labMeasurementValue"));
        // The comparison is added only when the earlier result holds a matching measurement. Both
        // numbers are written with the current unit: 7 now and 5 before, in U/L, read as "Önceki 5
        // U/L" and "Değişim +2 U/L".
        if (const VeterinaryLabMeasurement *before = _matchingLabMeasurement(previous.get(), m))
            flow->addWidget(kit::textLabel(QStringLiteral("Önceki ") + valueText(before->value, m.unit) +
                                               QStringLiteral(" • Değişim ") +
                                               changeText(m.value - before->value, m.unit),
                                           12, QFont::Normal, theme::mutedText, "labMeasurementComparison"));
        row->addWidget(values, 1);
        column->addWidget(line);
    }
    return box;
}

// One result's value in the trend. The chart takes only the time and the value; resultId is there
// to settle the order of equal times.
struct LabTrendPoint {
    LocalDateTime at;
    double value = 0;
    QString resultId;
};

// The values of the measurement's parameter over the pet's active results of the same test, oldest first.
std::vector<LabTrendPoint> trendPoints(const StoreFace &store, const VeterinaryLabResult &shown,
                                       const VeterinaryLabMeasurement &measurement) {
    // Both sides of each comparison go through the same key function, so names are never compared
    // as typed. A change to either key function changes which results share a trend.
    const QString testKey = labComparisonText(shown.testName);
    const QString key = _labMeasurementKey(measurement);
    std::vector<LabTrendPoint> points;
    // The search is bound to the branch, customer and pet of the shown result, not to the branch
    // the user is working in.
    for (const auto &candidate : clinicalRecordsForBranch<VeterinaryLabResult>(
             store, shown.branchId, {shown.customerId, shown.petProfileId, false})) {
        // Archived results are left out even when the shown result is itself archived. Its own
        // value is then missing from the trend, and the list can be empty although the page shows
        // the measurement.
        if (candidate->isArchived || labComparisonText(candidate->testName) != testKey) continue;
        const auto &ms = candidate->measurements;
        // Only the first measurement with the key counts, so a result gives at most one point even
        // if it lists the parameter twice.
        const auto found =
            std::find_if(ms.begin(), ms.end(), [&key](const auto &m) { return _labMeasurementKey(m) == key; });
        if (found != ms.end()) points.push_back({timeOf(*candidate), found->value, candidate->id});
    }
    // The id breaks ties between equal times, which keeps the order the same from one build to the
    // next. trendCard relies on this order when it takes the front as the first value and the back
    // as the latest.
    std::sort(points.begin(), points.end(),
              [](const auto &a, const auto &b) { return a.at != b.at ? a.at < b.at : a.resultId < b.resultId; });
    return points;
}

// Needs at least one measurement in the result, because it falls back on ms.front(). The caller
// checks this. The card holds no choice of its own: it reports a new key through choose and is
// built again with it.
QWidget *trendCard(const StoreFace &store, const VeterinaryLabResult &result, const std::optional<QString> &chosen,
                   std::function<void(QString)> choose) {
    const auto &ms = result.measurements;
    const QString sought = chosen.value_or(_labMeasurementKey(ms.front()));
    // The remembered key may match nothing any more, for instance after the parameter was renamed
    // in the editor. The first measurement is then shown instead.
    const auto found =
        std::find_if(ms.begin(), ms.end(), [&](const auto &m) { return _labMeasurementKey(m) == sought; });
    // This must stay a reference into ms: the index of the combo box is worked out further down
    // from its address, which a copy would break.
    const VeterinaryLabMeasurement &selected = found != ms.end() ? *found : ms.front();
    const QString unit = selected.unit.trimmed();
    const auto points = trendPoints(store, result, selected);

    auto *card = new kit::PaintedBox(theme::surface, theme::divider, 1, "vet-lab-trends", 8);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(12, 10, 12, 12);
    column->setSpacing(6);
    auto *heading = new QWidget;
    auto *texts = new QVBoxLayout(heading);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    texts->addWidget(kit::textLabel(QStringLiteral("Tahlil trendi"), 14, QFont::Bold));
    texts->addWidget(kit::paragraph(QStringLiteral("Aynı hayvan, aynı tahlil adı, parametre ve birimdeki sonuçlar "
                                                   "sonuç tarihine göre sıralanır."),
                                    12, theme::mutedText));
    texts->addStretch(1);
    if (ms.size() > 1) {
        auto *parameter = new QComboBox;
        parameter->setObjectName(QStringLiteral("vet-lab-trend-parameter"));
        parameter->setToolTip(QStringLiteral("Parametre"));
        parameter->setFixedWidth(260);
        // The label is for reading only. The key travels as item data, so choosing does not depend
        // on how name and unit are put together.
        for (const auto &m : ms) {
            const QString u = m.unit.trimmed();
            parameter->addItem(u.isEmpty() ? m.name : m.name + QStringLiteral(" (") + u + QLatin1Char(')'),
                               _labMeasurementKey(m));
        }
        // The distance from the start of the vector is the item index, since items were added in
        // the same order: the third measurement gives 2.
        parameter->setCurrentIndex(int(&selected - ms.data()));
        // QComboBox emits activated only for a choice made by the user, so setting the index in
        // code cannot start a rebuild.
        QObject::connect(parameter, &QComboBox::activated, parameter,
                         [parameter, choose](int index) { choose(parameter->itemData(index).toString()); });
        auto *labelled = kit::labelled(QStringLiteral("Parametre"), parameter);
        column->addWidget(new WeightedRow({{heading, 1}, {labelled, 0}}, 620));
    } else {
        column->addWidget(heading);
    }
    auto *nameLine = new QHBoxLayout;
    nameLine->addWidget(kit::textLabel(unit.isEmpty() ? selected.name : selected.name + QStringLiteral(" • ") + unit,
                                       13.5, QFont::Bold, {}, "labTrendParameter"),
                        1);
    nameLine->addWidget(kit::textLabel(QStringLiteral("%1 sonuç").arg(points.size()), 12, QFont::Normal,
                                       theme::mutedText, "labTrendCount"));
    column->addLayout(nameLine);
    // There may be no point at all, so back() is read only behind this check.
    if (!points.empty()) {
        auto *latest = new QHBoxLayout;
        latest->setSpacing(10);
        latest->addWidget(kit::textLabel(QStringLiteral("Son: ") + valueText(points.back().value, unit), 13.5,
                                         QFont::Bold, {}, "labTrendLatest"));
        // The change here spans the whole trend, from the oldest point to the latest, unlike the
        // step from the previous result shown in the structured list. Values 4, 9 and 6 give +2.
        if (points.size() >= 2)
            latest->addWidget(kit::textLabel(
                QStringLiteral("Değişim ") + changeText(points.back().value - points.front().value, unit), 12,
                QFont::Normal, theme::mutedText, "labTrendChange"));
        latest->addStretch(1);
        column->addLayout(latest);
    }
    if (points.size() >= 2) {
        // The two iterators point into points, which must stay unchanged until the range label
        // below is made. For 4, 9 and 6 the label shows 4 and 9 as its ends.
        const auto [low, high] = std::minmax_element(points.begin(), points.end(),
                                                     [](const auto &a, const auto &b) { return a.value < b.value; });
        std::vector<TrendPoint> drawn;
        for (const auto &p : points) drawn.push_back({p.at, p.value});
        auto *chart = new TrendChart(theme::primary, theme::outlineVariant);
        chart->setObjectName(QStringLiteral("vet-lab-trend-chart"));
        chart->setFixedHeight(86);
        chart->setPoints(std::move(drawn));
        column->addWidget(chart);
        auto *below = new QHBoxLayout;
        below->setContentsMargins(0, 3 - column->spacing(), 0, 0);
        below->addWidget(
            kit::textLabel(formatDate(points.front().at), 11.5, QFont::Normal, theme::mutedText, "labTrendFirst"));
        below->addWidget(
            kit::textLabel(valueText(low->value, unit) + QStringLiteral(" – ") + valueText(high->value, unit), 11.5,
                           QFont::Normal, theme::mutedText, "labTrendRange"),
            1, Qt::AlignHCenter);
        auto *last =
            kit::textLabel(formatDate(points.back().at), 11.5, QFont::Normal, theme::mutedText, "labTrendLast");
        last->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        below->addWidget(last);
        column->addLayout(below);
    } else {
        auto *box = new kit::PaintedBox(theme::surface, theme::outlineVariant, 1, "vet-lab-trend-insufficient", 6);
        // The same height as the chart, so the card keeps its shape when a parameter with fewer
        // than two points is chosen.
        box->setFixedHeight(86);
        auto *inner = new QVBoxLayout(box);
        auto *text = kit::textLabel(QStringLiteral("Trend için aynı parametrede en az 2 sonuç gerekli."), 12,
                                    QFont::Normal, theme::mutedText);
        text->setAlignment(Qt::AlignCenter);
        inner->addWidget(text);
        column->addWidget(box);
    }
    return card;
}

// The detail page of one lab result. The base class receives the wording of the actions and the
// function that archives or restores; this class supplies the body and the way to the editor.
class LabDetailPage : public ClinicalRecordPage<VeterinaryLabResult> {
public:
    LabDetailPage(PatientContext patient, ResultPtr result)
        : ClinicalRecordPage(
              std::move(patient), std::move(result), QStringLiteral("labDetail"),
              {.actionKey = QStringLiteral("veterinary-lab-detail"),
               .editToolTip = QStringLiteral("Tahlili düzenle"),
               .archiveToolTip = QStringLiteral("Tahlili sil"),
               .restoreToolTip = QStringLiteral("Tahlili geri yükle"),
               .confirmObject = QStringLiteral("archiveLabDialog"),
               .confirmTitle = QStringLiteral("Tahlil kaydı silinsin mi?"),
               .confirmText = QStringLiteral("Kayıt kalıcı olarak yok edilmeyecek; Arşiv’e taşınacak ve geri "
                                             "yüklenebilecek. Yapılandırılmış sonuçlar ve ekli tahlil dosyaları "
                                             "korunacak.")},
              setVeterinaryLabResultArchived) {
        // Created once here and not in build(), so that the section keeps its state when the page
        // is rebuilt. The id comes from record_ because result has already been moved into the
        // base.
        attachments_ = new LabAttachmentsSection(store_, record_->id, this);
        attachments_->setObjectName(QStringLiteral("labAttachments"));
        // Besides the results themselves, the page shows a staff name, the owner and a branch
        // name, hence the other three collections.
        followStore({Collection::veterinaryLabResults, Collection::staff, Collection::customers, Collection::branches});
    }

    void build() override {
        const VeterinaryLabResult &r = *record_;
        // Takes the section out of the old body before a new one is begun. A Qt parent deletes its
        // children, so left in place the section would go with the old body.
        attachments_->setParent(this);
        QVBoxLayout *column = beginBody(QStringLiteral("Tahlil detayı"));
        column->setSpacing(8);
        const bool manage = faceOf(store_).hasPermission(UserPermission::appointmentsManage);
        // Permission alone is not enough: the record must also belong to the branch in use. The
        // same answer governs both editing and archiving.
        const bool mayEditHere = manage && r.branchId == faceOf(store_).currentBranchId;
        addRecordActions(mayEditHere, mayEditHere);
        auto *output = new ExportMenuButton(
            [this] {
                // Looked up inside the callback, so the document compares with the previous result
                // as the store has it at the time of the export.
                const auto previous = previousComparableVeterinaryLabResult(faceOf(store_), *record_);
                return veterinaryLabResultDocument(*record_, *patient_.owner, patient_.pet, faceOf(store_),
                                                   previous.get());
            },
            QStringLiteral("Dışa aktar"), false, true);
        output->setObjectName(QStringLiteral("vet-lab-export"));
        addBarAction(output);

        column->addWidget(clinicalPatientHeader(faceOf(store_), *patient_.owner, patient_.pet,
                                                clinicalBranchName(faceOf(store_), r.branchId)));
        const std::pair<QString, QString> facts[] = {
            {QStringLiteral("Personel / Hekim"), staffNameOr(faceOf(store_), r.staffId.trimmed(), kNotGiven)},
            {QStringLiteral("Kaydı oluşturan"), r.createdByName},
            {QStringLiteral("İstem tarihi"), formatDateTime(r.requestedAt)},
            {QStringLiteral("Sonuç tarihi"), labResultTimeText(r)},
            {QStringLiteral("Tahlil / Test"), r.testName},
            {QStringLiteral("Numune türü"), r.sampleType},
            {QStringLiteral("Laboratuvar"), r.laboratoryName},
            {QStringLiteral("Durum"), _labCompletionMeta(r).label}};
        std::vector<QWidget *> blocks;
        for (const auto &[label, value] : facts) blocks.push_back(clinicalDetailBlock(label, detailValue(value)));
        // The function gives the number of columns for a width: four from 980, two from 700 to
        // 979, one below. The eight facts thus fill two, four or eight rows.
        auto *grid = new ColumnsGrid(
            std::move(blocks), [](int w) { return w >= 980   ? 4
                                                  : w >= 700 ? 2
                                                             : 1; }, 8, 8);
        grid->setObjectName(QStringLiteral("vet-lab-detail-grid"));
        column->addWidget(grid);
        // This check also protects trendCard, which reads the first measurement without testing
        // for an empty list.
        if (!r.measurements.empty()) {
            column->addWidget(structuredResults(faceOf(store_), r));
            column->addWidget(
                trendCard(faceOf(store_), r, trendKey_, [self = QPointer<LabDetailPage>(this)](QString key) {
                    // The guard covers a call that arrives after the page is gone. The key has to
                    // be stored before rebuild(), because build() reads trendKey_ to choose the
                    // parameter.
                    if (!self) return;
                    self->trendKey_ = std::move(key);
                    self->rebuild();
                }));
        }
        auto *supplemental = new QWidget;
        supplemental->setObjectName(QStringLiteral("vet-lab-supplemental-grid"));
        auto *wide = new QVBoxLayout(supplemental);
        wide->setContentsMargins(0, 0, 0, 0);
        wide->setSpacing(8);
        wide->addWidget(clinicalDetailBlock(QStringLiteral("Sonuç / Değerler"),
                                            detailValue(r.resultText, QStringLiteral("Sonuç girilmedi"))));
        wide->addWidget(clinicalDetailBlock(QStringLiteral("Referans / Aralık"), detailValue(r.referenceText)));
        wide->addWidget(clinicalDetailBlock(QStringLiteral("Değerlendirme / Yorum"), detailValue(r.interpretation)));
        wide->addWidget(clinicalDetailBlock(QStringLiteral("Not"), detailValue(r.notes)));
        column->addWidget(supplemental);
        // Set on each build, so the right to change files follows the current state: it ends when
        // the record is archived and a rebuild follows.
        attachments_->setCanManage(patient_.branchMatches() && manage && !r.isArchived);
        column->addWidget(attachments_);
        // Changing the parent of a Qt widget hides it, so it has to be shown again after being
        // placed.
        attachments_->show();
        column->addStretch(1);
    }

private:
    // The editor's task yields no value, so this answers true after a cancelled edit as well as
    // after a saved one. The editor works on the same shared record.
    QCoro::Task<bool> openEditor() override {
        co_await openVeterinaryLabEditorPage(this, patient_, record_);
        co_return true;
    }

    QPointer<LabAttachmentsSection> attachments_;
    // Empty until the user picks a parameter; trendCard then takes the first measurement.
    std::optional<QString> trendKey_;
};

}  // namespace

// The page's constructor reads the record's id at once, so a null result has to be stopped here.
// The task then completes without opening anything.
QCoro::Task<> openVeterinaryLabDetailPage(QWidget *context, PatientContext patient, ResultPtr result) {
    if (!result) co_return;
    co_await openClinicalPage(context, new LabDetailPage(std::move(patient), std::move(result)));
}
