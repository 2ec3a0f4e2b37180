/*
 * Shows the imaging studies of one pet as a searchable list and each study on a detail page. The
 * list page takes the records from the store on each build, filters them by archive state and
 * search text, and turns them into cards that open the detail page or the editor. Whether a study
 * is completed is never stored as a state of its own here: both pages derive it from the presence
 * of a performed date. Widgets that must survive a rebuild, the search field and the attachments
 * section, are made in the constructors and moved into each new body. Small drawing and text
 * helpers for the cards come first.
 */
#include "modules/veterinary_diagnostics/veterinary_imaging_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/export/veterinary_export_documents.h"
#include "core/rules/formatters.h"
#include "core/rules/text_folding.h"
#include "core/rules/veterinary_labels.h"
#include "core/store/app_store_imaging.h"
#include "core/store/app_store_lookups.h"
#include "core/store/app_store_veterinary.h"
#include "core/store/store_face.h"
#include "kit/alert_dialogs.h"
#include "kit/form_pieces.h"
#include "kit/growing_rows.h"
#include "kit/page_kit.h"
#include "kit/plain_label.h"
#include "kit/theme.h"
#include "modules/veterinary_diagnostics/veterinary_attachments_section.h"
#include "shared/clinical_record_page.h"
#include "shared/clinical_status_badge.h"
#include "shared/export_menu_button.h"

namespace {

using Record = VeterinaryImagingRecord;
using RecordPtr = std::shared_ptr<Record>;

const QString kNotGiven = QStringLiteral("Belirtilmedi");

// The id is trimmed before the lookup, and the fallback text is handed along for an id that yields
// no name.
QString staffName(const StoreFace &store, const QString &staffId) {
    return staffNameOr(store, staffId.trimmed(), kNotGiven);
}

// Joins the searchable texts with spaces and folds them with simpleLower(), as build() does with
// the query, so the two can be compared directly. A query can run across neighbouring fields: the
// name "Toraks röntgeni" followed by the region "Toraks" is found by "röntgeni toraks". The staff
// member is not part of the text, only the name of the record's creator.
QString searchTextOf(const Record &r) {
    QStringList parts{imagingTypeLabel(r.imagingType),
                      r.studyName,
                      r.bodyRegion,
                      r.projections,
                      r.findings,
                      r.impression,
                      r.notes,
                      r.createdByName};
    for (const auto &attachment : r.attachments) parts << attachment.fileName;
    return simpleLower(parts.join(QLatin1Char(' ')));
}

// 48 device pixels at a ratio of 2 give a drawing area of 24 by 24 units, which is the grid the
// icons below use. The fill is needed because a new pixmap starts with undefined content.
QPixmap blankIcon() {
    QPixmap pixmap(48, 48);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// A picture with a magnifier over its corner, drawn on a 24 px grid.
QIcon imageSearchIcon(const QColor &colour) {
    QPixmap pixmap = blankIcon();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The outline runs clockwise from the bottom edge and stops at (19, 10), which leaves the
    // lower right corner open for the magnifier.
    QPainterPath frame;
    frame.moveTo(12, 19);
    frame.lineTo(5, 19);
    // Arc angles count anticlockwise from three o'clock, so a negative sweep turns clockwise. This
    // one starts at the bottom of its circle, (5, 19), where the line before it ended, and
    // finishes at the left, (3, 17). A moved corner needs its line ends moved too.
    frame.arcTo(QRectF(3, 15, 4, 4), 270, -90);
    frame.lineTo(3, 7);
    frame.arcTo(QRectF(3, 5, 4, 4), 180, -90);
    frame.lineTo(17, 5);
    frame.arcTo(QRectF(15, 5, 4, 4), 90, -90);
    frame.lineTo(19, 10);
    p.drawPath(frame);
    QPainterPath hills;
    hills.moveTo(5.5, 16.5);
    hills.lineTo(9, 12);
    hills.lineTo(11.5, 14.5);
    p.drawPath(hills);
    p.drawEllipse(QPointF(16.5, 15.5), 3, 3);
    // The handle begins just outside the lens: at 45 degrees a radius of 3 around (16.5, 15.5)
    // reaches about (18.6, 17.6).
    p.drawLine(QPointF(18.7, 17.7), QPointF(21, 20));
    return QIcon(pixmap);
}

QIcon paperClipIcon(const QColor &colour) {
    QPixmap pixmap = blankIcon();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // One unbroken line: down the right side, round the large bend at the bottom, up to the top
    // bend, and down and round the small inner bend. Where an arc does not start at the current
    // point, arcTo() joins the two with a straight line, as from (8.5, 6) to (8.5, 5.5).
    QPainterPath clip;
    clip.moveTo(15.5, 7);
    clip.lineTo(15.5, 16);
    clip.arcTo(QRectF(8.5, 12.5, 7, 7), 0, -180);
    clip.lineTo(8.5, 6);
    clip.arcTo(QRectF(8.5, 3, 5, 5), 180, -180);
    clip.lineTo(13.5, 15.5);
    clip.arcTo(QRectF(10.5, 14, 3, 3), 0, -180);
    clip.lineTo(10.5, 7);
    p.drawPath(clip);
    return QIcon(pixmap);
}

// A text in at most `lines` lines of the label's width, the last one cut with an ellipsis.
class ClampedLabel : public kit::PlainLabel {
public:
    // The width is ignored so that a long text cannot widen the card, and the height depends on
    // the width given. The whole text is set first, as the real width is known only at the first
    // resize; it also stays readable in the tool tip.
    ClampedLabel(QString text, int lines) : full_(std::move(text)), lines_(lines) {
        setWordWrap(true);
        setToolTip(full_);
        QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        setText(full_);
    }
    // Counts the lines that clamped() would give at this width. Two lines at a spacing of 18 need
    // 18 * 2 + 2 = 38. Before a width is known, 400 is assumed.
    int heightForWidth(int width) const override {
        const int lines = int(clamped(width > 0 ? width : 400).count(QLatin1Char('\n'))) + 1;
        return QFontMetrics(font()).lineSpacing() * lines + 2;
    }

protected:
    void resizeEvent(QResizeEvent *event) override {
        QLabel::resizeEvent(event);
        const QString shown = clamped(width());
        // Setting a text asks for a new layout, so it is done only when the visible text really
        // changes.
        if (shown != text()) setText(shown);
    }

private:
    // Breaks the full text anew for the given width, so a label that grows wider gets back words
    // it had cut. lines_ must be at least 1, since with 0 the cut below would never be reached.
    QString clamped(int width) const {
        const QFontMetrics metrics(font());
        QTextLayout layout(full_, font());
        layout.beginLayout();
        QStringList lines;
        while (true) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            // The width must be set before the line's length is read or the next line is created,
            // because it decides where this line ends.
            line.setLineWidth(width);
            // The last permitted line receives all the remaining text, not just its own share, so
            // the ellipsis appears only if that rest does not fit. With lines_ at 2 this happens
            // once one line has been collected.
            if (lines.size() == lines_ - 1) {
                lines << metrics.elidedText(full_.mid(line.textStart()).simplified(), Qt::ElideRight, width);
                break;
            }
            lines << full_.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        return lines.join(QLatin1Char('\n'));
    }

    QString full_;
    int lines_;
};

QWidget *statusBadge(bool completed) {
    return completed ? new ClinicalStatusBadge(QStringLiteral("Tamamlandı"), ClinicalStatusTone::success, false)
                     : new ClinicalStatusBadge(QStringLiteral("İstem oluşturuldu"), ClinicalStatusTone::info, false);
}

}  // namespace

// ---- List

VeterinaryImagingPage::VeterinaryImagingPage(PatientContext patient, QWidget *parent)
    : ClinicalPage(patient.store, QStringLiteral("imagingPage"), parent), patient_(std::move(patient)) {
    search_ = clinicalSearchField(QStringLiteral("Görüntüleme kayıtlarında ara"),
                                  QStringLiteral("Tür, inceleme, bölge, bulgu, dosya adı..."), "imagingSearch");
    search_->setParent(this);
    // Each change of the text builds the page again, so the field itself has to stay outside what
    // is replaced.
    connect(search_, &QLineEdit::textChanged, this, [this] { rebuild(); });
    followStore({Collection::veterinaryImagingRecords, Collection::staff, Collection::customers, Collection::branches});
}

void VeterinaryImagingPage::setShowArchived(bool archived) {
    showArchived_ = archived;
    rebuild();
}

void VeterinaryImagingPage::build() {
    // The rebuild may have been started by this field's own signal. It is taken back to the page
    // before the new body begins, which keeps the field and its text alive.
    search_->setParent(this);
    QVBoxLayout *column = beginBody(patient_.pet.name + QStringLiteral(" • Görüntüleme"));
    const bool mayManage = faceOf(store_).hasPermission(UserPermission::appointmentsManage);
    // Surrounding blanks do not count, so a query of spaces alone shows all the records of the
    // chosen state.
    const QString query = simpleLower(search_->text().trimmed());
    RecordList<Record> shown;
    for (const auto &r : clinicalRecordsForBranch<VeterinaryImagingRecord>(
             faceOf(store_), patient_.owner->branchId, {patient_.owner->id, patient_.pet.id, showArchived_}))
        if (r->isArchived == showArchived_ && (query.isEmpty() || searchTextOf(*r).contains(query))) shown.push_back(r);

    column->addWidget(clinicalPatientHeader(faceOf(store_), *patient_.owner, patient_.pet, patient_.branchName()));
    if (QWidget *scope = clinicalScopeNotice(faceOf(store_))) column->addWidget(scope);
    // The number on the chip is that of the filtered list, so it follows the search text.
    auto *chip = clinicalArchiveChip(showArchived_, int(shown.size()), AppIcon::inventory,
                                     [this] { setShowArchived(!showArchived_); });
    if (!showArchived_) chip->setIcon(imageSearchIcon(theme::primary));
    auto *add = kit::button(QStringLiteral("Yeni görüntüleme"), "newImaging", ButtonKind::filled,
                            kit::EnterPress::never, lineIcon(LineIcon::add, theme::onPrimary));
    // A new study needs both the permission and a matching branch; otherwise the button is visible
    // but disabled.
    add->setEnabled(mayManage && patient_.branchMatches());
    connect(add, &QPushButton::clicked, this, [this] { auto task = openVeterinaryImagingEditorPage(this, patient_); });
    column->addWidget(clinicalListToolbar(search_, chip, add));
    search_->show();
    // The same notice appears when there are no records and when the search finds none.
    if (shown.empty())
        column->addWidget(clinicalEmptyState(
            AppIcon::monitorHeart, QStringLiteral("Bu hayvan için görüntüleme kaydı bulunmuyor."), "imagingEmpty"));
    // The list is copied into the function that makes the cards, so cards can still be made after
    // build() has returned. The copy holds shared pointers and thereby keeps the records alive.
    column->addWidget(new kit::GrowingRows(
        scrollArea(), int(shown.size()),
        [this, shown, mayManage](int i) { return card(shown[std::size_t(i)], mayManage); }, column->spacing()));
    column->addStretch(1);
}

// Builds one card: an icon, the texts and the buttons. The handlers hold the shared record, so it
// lives as long as the card can be clicked. manage decides whether the edit and archive controls
// exist at all.
QWidget *VeterinaryImagingPage::card(const RecordPtr &r, bool manage) {
    auto *card = kit::cardBox("imagingCard");
    card->setProperty("recordId", r->id);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(12, 10, 8, 10);
    row->setSpacing(10);
    // The performed date alone decides the icon, the date shown and the badge, so the three cannot
    // disagree.
    const bool completed = r->performedAt.has_value();
    row->addWidget(kit::iconLabel(completed ? imageSearchIcon(theme::successTone.text)
                                            : lineIcon(LineIcon::hourglass, theme::infoTone.text),
                                  22),
                   0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto *title = new kit::ElidedLabel(imagingTypeLabel(r->imagingType) + QStringLiteral(" • ") + r->studyName);
    title->setObjectName(QStringLiteral("imagingTitle"));
    title->setFont(theme::font(14, QFont::Bold));
    kit::keepMarksVisible(title);
    texts->addWidget(title);
    auto *meta = new QHBoxLayout;
    meta->setSpacing(8);
    // A completed study shows when it was performed, a pending one when it was requested. The
    // region follows after a dot if it holds more than blanks.
    QString when = formatDateTime(completed ? *r->performedAt : r->requestedAt);
    if (const QString region = r->bodyRegion.trimmed(); !region.isEmpty()) when += QStringLiteral(" • ") + region;
    auto *line = new kit::ElidedLabel(when);
    line->setObjectName(QStringLiteral("imagingLine"));
    line->setFont(theme::font(12.5));
    kit::keepMarksVisible(line);
    // Together with the stretch behind the badge, this lets the badge stand right after the text
    // instead of at the far edge.
    line->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    meta->addWidget(line, 0);
    auto *badge = statusBadge(completed);
    badge->setObjectName(QStringLiteral("imagingStatus"));
    meta->addWidget(badge, 0, Qt::AlignVCenter);
    meta->addStretch(1);
    texts->addLayout(meta);
    // A blank impression gets no label, so the card has no empty row.
    if (const QString impression = r->impression.trimmed(); !impression.isEmpty()) {
        auto *label = new ClampedLabel(impression, 2);
        label->setObjectName(QStringLiteral("imagingImpression"));
        label->setFont(theme::font(13));
        kit::keepMarksVisible(label);
        texts->addWidget(label);
    }
    texts->addWidget(kit::textLabel(QStringLiteral("Personel / Hekim: ") + staffName(faceOf(store_), r->staffId), 12,
                                    QFont::Normal, theme::mutedText, "imagingStaffLine"));
    if (!r->attachments.empty()) {
        auto *files = new QHBoxLayout;
        files->setSpacing(4);
        files->addWidget(kit::iconLabel(paperClipIcon(theme::mutedText), 14));
        files->addWidget(kit::textLabel(QStringLiteral("%1 dosya").arg(r->attachments.size()), 12, QFont::Normal,
                                        theme::mutedText, "imagingFiles"));
        files->addStretch(1);
        texts->addLayout(files);
    }
    row->addLayout(texts, 1);

    const auto open = [this, r] { auto task = openVeterinaryImagingDetailPage(this, patient_, r); };
    auto *detail = kit::button(QStringLiteral("Detay"), "imagingDetail", ButtonKind::text);
    detail->setFixedHeight(34);
    connect(detail, &QPushButton::clicked, this, open);
    row->addWidget(detail, 0, Qt::AlignVCenter);
    if (manage) {
        auto *edit = kit::iconButton(LineIcon::edit, theme::primary, QStringLiteral("Düzenle"), "imagingEdit");
        connect(edit, &QToolButton::clicked, this,
                [this, r] { auto task = openVeterinaryImagingEditorPage(this, patient_, r); });
        row->addWidget(edit, 0, Qt::AlignVCenter);
        auto *more = kit::moreButton(QStringLiteral("Görüntüleme işlemleri"), "imagingMenu");
        // No menu is attached to the button, so a press only sends clicked, and the handler makes
        // a new menu each time. That menu deletes itself when closed.
        more->setPopupMode(QToolButton::DelayedPopup);
        connect(more, &QToolButton::clicked, this, [this, more, r] {
            auto *menu = new QMenu(more);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            QAction *archive =
                menu->addAction(r->isArchived ? QStringLiteral("Arşivden çıkar") : QStringLiteral("Arşive al"));
            archive->setData(QStringLiteral("archive"));
            // The new state is the opposite of the record's state at the moment the entry is
            // chosen.
            connect(archive, &QAction::triggered, this, [this, r] { setArchived(r, !r->isArchived); });
            kit::popupWithinWindow(menu, more);
        });
        row->addWidget(more, 0, Qt::AlignVCenter);
    }
    // A tap on the card does the same as its detail button.
    kit::onTap(card, open);
    return card;
}

void VeterinaryImagingPage::setArchived(const RecordPtr &record, bool archived) {
    // Asked nothing here: the detail page asks, and the archive gives the study back.
    if (const auto refusal = setVeterinaryImagingRecordArchived(store_, *record, archived))
        showSnackBar(this, *refusal, 4000);
}

QCoro::Task<> openVeterinaryImagingPage(QWidget *context, PatientContext patient) {
    co_await openClinicalPage(context, new VeterinaryImagingPage(std::move(patient)));
}

// ---- Detail

namespace {

class ImagingDetailPage : public ClinicalRecordPage<Record> {
public:
    // Both arguments are moved into the base class, so whatever follows must read the members and
    // not the parameters. The attachments section therefore takes its id from record_, and the
    // base must be initialised before it. The texts and the archive function tell the shared
    // record page how to ask for and carry out the archiving.
    ImagingDetailPage(PatientContext patient, RecordPtr record)
        : ClinicalRecordPage(
              std::move(patient), std::move(record), QStringLiteral("imagingDetail"),
              {.actionKey = QStringLiteral("veterinary-imaging-detail"),
               .editToolTip = QStringLiteral("Görüntülemeyi düzenle"),
               .archiveToolTip = QStringLiteral("Görüntülemeyi sil"),
               .restoreToolTip = QStringLiteral("Görüntülemeyi geri yükle"),
               .confirmObject = QStringLiteral("archiveImagingDialog"),
               .confirmTitle = QStringLiteral("Görüntüleme kaydı silinsin mi?"),
               .confirmText = QStringLiteral("Kayıt kalıcı olarak yok edilmeyecek; Arşiv’e taşınacak ve geri "
                                             "yüklenebilecek. Bulgular, sonuçlar ve ekli görüntüleme dosyaları "
                                             "korunacak.")},
              setVeterinaryImagingRecordArchived),
          attachments_(new ImagingAttachmentsSection(store_, record_->id, this)) {
        attachments_->setObjectName(QStringLiteral("imagingAttachments"));
        followStore(
            {Collection::veterinaryImagingRecords, Collection::staff, Collection::customers, Collection::branches});
    }

    // Lays out the record as it is now: bar actions, patient header, facts, report texts and
    // files. The attachments section is taken back to the page first, so that it survives the
    // change of body.
    void build() override {
        const Record &r = *record_;
        attachments_->setParent(this);
        QVBoxLayout *column = beginBody(QStringLiteral("Görüntüleme detayı"));
        // The record must belong to the branch in use as well, so a user with the permission still
        // cannot change a study of another branch from here.
        const bool manage = faceOf(store_).hasPermission(UserPermission::appointmentsManage) &&
                            r.branchId == faceOf(store_).currentBranchId;
        addRecordActions(manage, manage);
        auto *output = new ExportMenuButton(
            [this] { return veterinaryImagingDocument(*patient_.owner, patient_.pet, *record_, faceOf(store_)); },
            QStringLiteral("Dışa aktar"), false, true);
        output->setObjectName(QStringLiteral("vet-imaging-export"));
        addBarAction(output);

        column->addWidget(clinicalPatientHeader(faceOf(store_), *patient_.owner, patient_.pet, patient_.branchName()));
        const bool performed = r.performedAt.has_value();
        // The order here is the reading order on the page. Empty texts go through detailValue(),
        // while the dates, the type and the state have their own wording.
        const std::pair<QString, QString> facts[] = {
            {QStringLiteral("Görüntüleme türü"), imagingTypeLabel(r.imagingType)},
            {QStringLiteral("İnceleme"), detailValue(r.studyName)},
            {QStringLiteral("İstem tarihi"), formatDateTime(r.requestedAt)},
            {QStringLiteral("Uygulama tarihi"),
             performed ? formatDateTime(*r.performedAt) : QStringLiteral("Bekliyor")},
            {QStringLiteral("Personel / Hekim"), staffName(faceOf(store_), r.staffId)},
            {QStringLiteral("Vücut bölgesi"), detailValue(r.bodyRegion)},
            {QStringLiteral("Pozisyon / Projeksiyon"), detailValue(r.projections)},
            {QStringLiteral("Durum"), performed ? QStringLiteral("Tamamlandı") : QStringLiteral("İstem oluşturuldu")},
            {QStringLiteral("Kaydı oluşturan"), detailValue(r.createdByName)}};
        std::vector<QWidget *> blocks;
        for (const auto &[label, value] : facts) blocks.push_back(clinicalDetailBlock(label, value));
        auto *grid = new ColumnsGrid(
            std::move(blocks), [](int w) { return w >= 1120  ? 4
                                                  : w >= 700 ? 2
                                                             : 1; }, 8, 8);
        grid->setObjectName(QStringLiteral("imagingFacts"));
        column->addWidget(grid);
        std::vector<QWidget *> report{
            clinicalDetailBlock(QStringLiteral("Bulgular"), detailValue(r.findings), "reportBlock"),
            clinicalDetailBlock(QStringLiteral("Sonuç / İzlenim"), detailValue(r.impression), "reportBlock"),
            clinicalDetailBlock(QStringLiteral("Not"), detailValue(r.notes), "reportBlock")};
        auto *wide = new ColumnsGrid(
            std::move(report), [](int) { return 1; }, 8, 8);
        wide->setEqualHeights(false);
        wide->setObjectName(QStringLiteral("imagingReport"));
        column->addWidget(wide);
        column->addWidget(attachments_);
        // The change of parent has hidden the section, so it has to be shown again.
        attachments_->show();
        column->addStretch(1);
    }

private:
    // Passes on the editor's answer, which is true only after a successful save.
    QCoro::Task<bool> openEditor() override {
        co_return co_await openVeterinaryImagingEditorPage(this, patient_, record_);
    }

    // A child of the page or of its body. The pointer becomes null by itself if the widget is
    // deleted.
    QPointer<ImagingAttachmentsSection> attachments_;
};

}  // namespace

QCoro::Task<> openVeterinaryImagingDetailPage(QWidget *context, PatientContext patient, RecordPtr record) {
    // Must come before the page is made, because its constructor reads the record's id.
    if (!record) {
        showSnackBar(context, QStringLiteral("Görüntüleme kaydı bulunamadı."), 4000);
        co_return;
    }
    co_await openClinicalPage(context, new ImagingDetailPage(std::move(patient), std::move(record)));
}
