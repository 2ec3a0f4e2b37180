/*
 * Lists one pet's laboratory results and supplies the number, icon and warning helpers declared
 * for the area's other pages. Each build reads the store afresh, keeps the results that fit the
 * archive state and the search text, and hands them on to become cards. Typing, the archive chip
 * and store changes lead back to a rebuild, so the search field and the archive flag live on the
 * page and outlast the body. A card opens the detail page; with the right to manage it also offers
 * the editor and the archive toggle, which writes through the store.
 */
#include "modules/veterinary_diagnostics/veterinary_lab_results_page.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <charconv>
#include <cmath>

#include "core/rules/formatters.h"
#include "core/rules/lab_rules.h"
#include "core/rules/text_folding.h"
#include "core/store/app_store_lab_results.h"
#include "core/store/app_store_lookups.h"
#include "core/store/app_store_veterinary.h"
#include "core/store/store_face.h"
#include "kit/flow_layout.h"
#include "kit/form_pieces.h"
#include "kit/growing_rows.h"
#include "kit/page_kit.h"
#include "kit/theme.h"
#include "modules/veterinary_diagnostics/veterinary_lab_pieces.h"
#include "shared/clinical_status_badge.h"

// ---- Shared pieces

std::optional<double> parseLabDecimal(const QString &text) {
    // Turning the comma into a point first lets "7,6" and "7.6" both give 7.6. It also rules out
    // grouping: "1.234,5" becomes "1.234.5" and is refused, while "1,234" is read as 1.234.
    const QString plain = text.trimmed().replace(QLatin1Char(','), QLatin1Char('.'));
    if (plain.isEmpty()) return std::nullopt;
    bool ok = false;
    // The C locale keeps the reading independent of the computer's regional settings.
    const double value = QLocale::c().toDouble(plain, &ok);
    // Infinity and NaN count as no number, so a caller that gets a value can calculate with it
    // without checking again.
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

QString labPlainNumber(double value) {
    char buffer[64];
    const double magnitude = std::abs(value);
    // Plain notation serves from 0.000001 up to just below 1e21. Zero needs its own test because
    // it lies under the lower bound. The limits also keep the text short, at most a few dozen
    // characters, well within the buffer.
    const bool fixed = magnitude == 0 || (magnitude >= 1e-6 && magnitude < 1e21);
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value,
                                       fixed ? std::chars_format::fixed : std::chars_format::scientific);
    // to_chars adds no terminating zero, so the length has to come from the pointer it returns.
    QString text = QString::fromLatin1(buffer, int(written.ptr - buffer));
    if (!fixed) {
        // "1.5e-07" is written "1.5e-7".
        const qsizetype e = text.indexOf(QLatin1Char('e'));
        // The scientific form has a sign right after the "e", so e + 2 is the first exponent
        // digit. The loop stops at one digit, so an exponent is never emptied.
        QString exponent = text.mid(e + 2);
        while (exponent.size() > 1 && exponent.startsWith(QLatin1Char('0'))) exponent.remove(0, 1);
        return text.left(e + 2) + exponent;
    }
    // The exponent form has returned by now, so ".0" is added to plain whole numbers alone.
    if (!text.contains(QLatin1Char('.'))) text += QStringLiteral(".0");
    return text;
}

namespace {

// Gives `draw` a 24 by 24 grid on a 48 px pixmap, so the strokes stay sharp on double-density
// screens. The ratio is set before the painter starts, because the painter takes its scale from
// the pixmap.
QIcon paintedIcon(const std::function<void(QPainter &)> &draw, const QColor &colour) {
    QPixmap pixmap(48, 48);
    pixmap.setDevicePixelRatio(2);
    // A new pixmap holds undefined pixels; without this fill they would show around the strokes.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    draw(p);
    return QIcon(pixmap);
}

}  // namespace

QIcon labFlaskIcon(const QColor &colour) {
    return paintedIcon(
        [colour](QPainter &p) {
            // The outline runs down the left side, round the base and up the right side, and stays
            // open at the top. The separate line at y 3.5 closes it as a rim, from 8 to 16, 1.5
            // wider than the neck on both sides.
            QPainterPath flask;
            flask.moveTo(9.5, 3.5);
            flask.lineTo(9.5, 9.5);
            flask.lineTo(4.3, 18.2);
            flask.quadTo(3.3, 20.5, 5.8, 20.5);
            flask.lineTo(18.2, 20.5);
            flask.quadTo(20.7, 20.5, 19.7, 18.2);
            flask.lineTo(14.5, 9.5);
            flask.lineTo(14.5, 3.5);
            p.drawPath(flask);
            p.drawLine(QPointF(8, 3.5), QPointF(16, 3.5));
            QPainterPath liquid;
            liquid.moveTo(7.2, 14.5);
            liquid.lineTo(16.8, 14.5);
            liquid.lineTo(18.6, 18.8);
            liquid.lineTo(5.4, 18.8);
            liquid.closeSubpath();
            // The painter's brush is off, so the liquid is filled explicitly, in the icon's colour
            // at 35 % opacity. This is why the lambda needs the colour itself and not just the
            // pen.
            p.fillPath(liquid, theme::withAlpha(colour, 0.35));
        },
        colour);
}

QIcon labPaperClipIcon(const QColor &colour) {
    return paintedIcon(
        [](QPainter &p) {
            QPainterPath clip;
            // One unbroken stroke. Negative sweeps run clockwise: an arc from 0 by -180 passes
            // along the bottom from right to left, and one from 180 passes over the top from left
            // to right. The first arc begins at (15.5, 16), exactly where the line before it ends.
            clip.moveTo(15.5, 7);
            clip.lineTo(15.5, 16);
            clip.arcTo(QRectF(9, 12.5, 6.5, 7), 0, -180);
            clip.lineTo(9, 5.5);
            clip.arcTo(QRectF(9, 2.5, 9.5, 6), 180, -180);
            clip.lineTo(18.5, 16.5);
            clip.arcTo(QRectF(6, 10, 12.5, 11), 0, -180);
            clip.lineTo(6, 8);
            p.drawPath(clip);
        },
        colour);
}

// Does not compare the branches itself; the caller adds the warning after finding a mismatch.
QWidget *labBranchWarning(const PatientContext &patient) {
    return clinicalBranchWarning(
        labBranchMismatchText(patient.branchName(), clinicalSelectedBranchName(faceOf(patient.store))),
        "labBranchWarning");
}

// ---- List

namespace {

// One lower-cased text per result, to be searched with a query that went through the same
// simpleLower. Name, value and unit stand side by side, so a measurement of 5.4 can be found by
// typing its name followed by "5.4".
QString searchTextOf(const VeterinaryLabResult &r) {
    QStringList parts{r.testName,      r.sampleType,     r.laboratoryName, r.resultText,
                      r.referenceText, r.interpretation, r.notes,          r.createdByName};
    for (const auto &m : r.measurements)
        parts << m.name + QLatin1Char(' ') + labPlainNumber(m.value) + QLatin1Char(' ') + m.unit;
    for (const auto &a : r.attachments) parts << a.fileName;
    return simpleLower(parts.join(QLatin1Char(' ')));
}

QWidget *smallLine(const QIcon &icon, const QString &text, const char *name) {
    auto *line = new QWidget;
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    row->addWidget(kit::iconLabel(icon, 15));
    row->addWidget(kit::textLabel(text, 12, QFont::Normal, theme::mutedText, name), 1);
    return line;
}

class LabResultsPage : public ClinicalPage {
public:
    // The base class is initialised before patient_, so patient.store is read before the context
    // is moved away.
    explicit LabResultsPage(PatientContext patient)
        : ClinicalPage(patient.store, QStringLiteral("labResultsPage")), patient_(std::move(patient)) {
        search_ = clinicalSearchField(QStringLiteral("Tahlil kayıtlarında ara"),
                                      QStringLiteral("Test, numune, laboratuvar, sonuç, not..."), "labSearch");
        // The field is made once, here, since its own textChanged rebuilds the page. A field made
        // in build() would lose its text and cursor at each letter.
        search_->setParent(this);
        connect(search_, &QLineEdit::textChanged, this, [this] { rebuild(); });
        // Staff, customers and branches are followed too, because the cards name the staff member
        // and the header shows the owner and the branch.
        followStore({Collection::veterinaryLabResults, Collection::staff, Collection::customers, Collection::branches});
    }

    void build() override {
        // Takes the field out of the previous body before a new one is begun. Changing the parent
        // hides a widget in Qt, hence the show() once it sits in the toolbar.
        search_->setParent(this);
        QVBoxLayout *column = beginBody(patient_.pet.name + QStringLiteral(" • Tahliller"));
        const bool branchMatch = patient_.branchMatches();
        // Both the matching branch and the permission are needed to add, edit or archive. Opening
        // the details needs neither.
        const bool manage = branchMatch && faceOf(store_).hasPermission(UserPermission::appointmentsManage);
        const QString query = simpleLower(search_->text().trimmed());
        RecordList<VeterinaryLabResult> shown;
        // The loop compares the archive flag exactly, so with the chip on the list holds archived
        // results alone, not archived and current ones mixed.
        for (const auto &r : clinicalRecordsForBranch<VeterinaryLabResult>(
                 faceOf(store_), patient_.owner->branchId, {patient_.owner->id, patient_.pet.id, showArchived_}))
            if (r->isArchived == showArchived_ && (query.isEmpty() || searchTextOf(*r).contains(query)))
                shown.push_back(r);

        column->addWidget(clinicalPatientHeader(faceOf(store_), *patient_.owner, patient_.pet, patient_.branchName()));
        if (QWidget *scope = clinicalScopeNotice(faceOf(store_))) column->addWidget(scope);
        if (!branchMatch) column->addWidget(labBranchWarning(patient_));
        // The count is taken after the search filter, so the number on the chip changes while the
        // user types.
        auto *chip = clinicalArchiveChip(showArchived_, int(shown.size()), AppIcon::medicalBag, [this] {
            showArchived_ = !showArchived_;
            rebuild();
        });
        if (!showArchived_) chip->setIcon(labFlaskIcon(theme::primary));
        chip->setIconSize(QSize(17, 17));
        auto *add = kit::button(QStringLiteral("Yeni tahlil"), "vet-lab-add", ButtonKind::filled,
                                kit::EnterPress::never, lineIcon(LineIcon::add, theme::onPrimary));
        add->setIconSize(QSize(17, 17));
        add->setEnabled(manage);
        // A QCoro task starts at once and runs on after its handle is gone, so the local variable
        // can go out of scope here.
        connect(add, &QPushButton::clicked, this, [this] { auto task = openEditor(nullptr); });
        column->addWidget(clinicalListToolbar(search_, chip, add));
        search_->show();
        if (shown.empty()) column->addWidget(emptyState());
        // The row callback holds its own copies of the list and the right, so it does not depend
        // on locals of build() that end with it.
        column->addWidget(new kit::GrowingRows(
            scrollArea(), int(shown.size()),
            [this, shown, manage](int i) { return card(shown[std::size_t(i)], manage); }, column->spacing()));
        column->addStretch(1);
    }

private:
    static QWidget *emptyState() {
        auto *box = new kit::PaintedBox(theme::surface, theme::divider, 1, "labEmpty", 8);
        auto *row = new QHBoxLayout(box);
        row->setContentsMargins(16, 18, 16, 18);
        row->setSpacing(10);
        row->addWidget(kit::iconLabel(labFlaskIcon(theme::mutedText), 22));
        auto *label = kit::paragraph(QStringLiteral("Bu hayvan için henüz laboratuvar / tahlil kaydı yok."), 13.5,
                                     theme::mutedText);
        label->setObjectName(QStringLiteral("emptyText"));
        row->addWidget(label, 1);
        return box;
    }

    // The handlers capture the shared pointer, so the record they act on stays alive even if the
    // store has replaced it meanwhile.
    QWidget *card(const std::shared_ptr<VeterinaryLabResult> &result, bool manage) {
        const VeterinaryLabResult &r = *result;
        const LabCompletion completion = _labCompletionMeta(r);
        auto *card = kit::cardBox("labCard");
        card->setProperty("recordId", r.id);
        auto *row = new QHBoxLayout(card);
        row->setContentsMargins(12, 10, 8, 10);
        row->setSpacing(10);
        auto *icon = kit::iconLabel(completion.completed ? labFlaskIcon(theme::successTone.text)
                                                         : lineIcon(LineIcon::hourglass, theme::infoTone.text),
                                    22);
        icon->setObjectName(completion.completed ? QStringLiteral("labDoneIcon") : QStringLiteral("labWaitingIcon"));
        row->addWidget(icon, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(3);
        auto *title = kit::paragraph(r.testName, 14, {}, QFont::Bold);
        title->setObjectName(QStringLiteral("labTitle"));
        texts->addWidget(title);
        auto *when = new QWidget;
        auto *flow = new FlowLayout(8, 4, true, when);
        flow->addWidget(kit::textLabel(QStringLiteral("İstem: ") + formatDateTime(r.requestedAt), 12.5, QFont::Normal,
                                       theme::onSurface, "labRequested"));
        auto *badge = new ClinicalStatusBadge(
            completion.label, completion.completed ? ClinicalStatusTone::success : ClinicalStatusTone::info);
        badge->setObjectName(QStringLiteral("labStatus"));
        flow->addWidget(badge);
        texts->addWidget(when);
        if (r.resultAt)
            texts->addWidget(kit::textLabel(QStringLiteral("Sonuç: ") + formatDateTime(*r.resultAt), 12, QFont::Normal,
                                            theme::mutedText, "labResultAt"));
        // Blank sample and laboratory names are left out, but the staff part is added regardless.
        // With a sample "Kan", no laboratory and no staff member the line reads "Kan • Personel
        // belirtilmedi".
        QStringList facts;
        if (const QString sample = r.sampleType.trimmed(); !sample.isEmpty()) facts << sample;
        if (const QString lab = r.laboratoryName.trimmed(); !lab.isEmpty()) facts << lab;
        facts << staffNameOr(faceOf(store_), r.staffId.trimmed(), QStringLiteral("Personel belirtilmedi"));
        auto *factsLine = kit::paragraph(facts.join(QStringLiteral(" • ")), 12, theme::mutedText);
        factsLine->setObjectName(QStringLiteral("labFacts"));
        texts->addWidget(factsLine);
        if (!r.measurements.empty())
            texts->addWidget(smallLine(appIcon(AppIcon::barChart, theme::mutedText),
                                       QStringLiteral("%1 parametre").arg(r.measurements.size()), "labParameters"));
        if (!r.attachments.empty())
            texts->addWidget(smallLine(labPaperClipIcon(theme::mutedText),
                                       QStringLiteral("%1 dosya").arg(r.attachments.size()), "labFiles"));
        row->addLayout(texts, 1);
        // The "Detay" button and a tap anywhere on the card share this handler.
        const auto open = [this, result] { auto task = openVeterinaryLabDetailPage(this, patient_, result); };
        auto *detail = kit::button(QStringLiteral("Detay"), "labDetail", ButtonKind::text);
        detail->setFixedHeight(34);
        connect(detail, &QPushButton::clicked, this, open);
        row->addWidget(detail, 0, Qt::AlignVCenter);
        if (manage)
            row->addWidget(clinicalRecordMenu(
                               QStringLiteral("Tahlil işlemleri"), "labMenu", r.isArchived,
                               [this, result] { auto task = openEditor(result); }, [this, result] { archive(result); },
                               QStringLiteral("Arşive al"), QStringLiteral("Arşivden çıkar")),
                           0, Qt::AlignVCenter);
        kit::onTap(card, open);
        return card;
    }

    // Checks the branch again at the click, because the button may have been built before the
    // selection changed. A null result opens the editor for a new one.
    QCoro::Task<> openEditor(std::shared_ptr<VeterinaryLabResult> result) {
        if (!patient_.branchMatches()) co_return;
        co_await openVeterinaryLabEditorPage(this, patient_, std::move(result));
    }

    // Both ways at once: the detail page is where archiving asks first.
    void archive(const std::shared_ptr<VeterinaryLabResult> &result) {
        // The store function returns a refusal text or nothing. Success needs no message here,
        // since the page follows the collection and builds again.
        if (const auto refusal = setVeterinaryLabResultArchived(store_, *result, !result->isArchived))
            showSnackBar(this, *refusal, 4000);
    }

    PatientContext patient_;
    QLineEdit *search_;
    bool showArchived_ = false;
};

}  // namespace

QCoro::Task<> openVeterinaryLabResultsPage(QWidget *context, PatientContext patient) {
    co_await openClinicalPage(context, new LabResultsPage(std::move(patient)));
}
