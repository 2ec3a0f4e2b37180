/*
 * Lists a pet's prescriptions with search, edits or creates one, and shows one in detail with
 * export and archiving. Records are read through faceOf(store_) and written by store functions
 * that answer with a refusal text or nothing. Pages are drawn by build() and redrawn through
 * rebuild(), so what must outlast a redraw (typed fields, medicine rows, picked ids, the last
 * refusal) is held in members and laid into the new body. Dialogs and saves are coroutines, and a
 * QPointer tells whether the page still exists after a wait. List and detail share one editor,
 * where a null record means a new prescription.
 */
#include "modules/veterinary_records/veterinary_prescriptions_page.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/export/veterinary_export_documents.h"
#include "core/records/business.h"
#include "core/records/veterinary_clinical.h"
#include "core/rules/formatters.h"
#include "core/rules/text_folding.h"
#include "core/store/app_store_lookups.h"
#include "core/store/app_store_prescriptions.h"
#include "core/store/app_store_veterinary.h"
#include "core/store/store_face.h"
#include "kit/alert_dialogs.h"
#include "kit/form_pieces.h"
#include "kit/growing_rows.h"
#include "kit/page_kit.h"
#include "kit/theme.h"
#include "kit/weighted_row.h"
#include "shared/clinical_record_page.h"
#include "shared/edit_conflicts.h"
#include "shared/export_menu_button.h"
#include "shared/search_picker.h"

namespace {

const QString kNotGiven = QStringLiteral("Belirtilmedi");
// Stands for an empty examination id and also for an id whose examination is not found, so the two
// cases read alike on screen.
const QString kIndependent = QStringLiteral("Bağımsız reçete");

// The text is folded with simpleLower just as the query is, so the two can be compared with a
// plain contains(). Fields are joined with single spaces, so a query may run over a field border:
// a medicine "Abc" with dose "5 mg" is found by "abc 5".
QString searchTextOf(const VeterinaryPrescription &rx) {
    QStringList lines;
    for (const auto &item : rx.items)
        lines << QStringList{item.medicineName, item.dose, item.frequency, item.duration, item.route, item.instructions}
                     .join(QLatin1Char(' '));
    // The number shown on the card and the creator's name are searched too, so a prescription can
    // be found by either.
    return simpleLower(QStringList{rx.clinicPrescriptionNumber(), rx.diagnosis, lines.join(QLatin1Char(' ')), rx.notes,
                                   rx.createdByName}
                           .join(QLatin1Char(' ')));
}

QString branchWarningText(const PatientContext &patient) {
    return patient.branchMismatchText(
        QStringLiteral("Mağazalar arası kayıt karışmasını önlemek için reçete işlemleri kapatıldı."));
}

// What the detail page says around a prescription; the list's question before archiving is the same.
ClinicalRecordTexts prescriptionTexts() {
    return {.actionKey = QStringLiteral("veterinary-prescription-detail"),
            .editToolTip = QStringLiteral("Reçeteyi düzenle"),
            .archiveToolTip = QStringLiteral("Reçeteyi sil"),
            .restoreToolTip = QStringLiteral("Reçeteyi geri yükle"),
            .confirmObject = QStringLiteral("archivePrescriptionDialog"),
            .confirmTitle = QStringLiteral("Reçete silinsin mi?"),
            .confirmText = QStringLiteral("Reçete kalıcı olarak yok edilmeyecek; Arşiv’e taşınacak ve geri "
                                          "yüklenebilecek. Bağlı muayene kaydı değişmeyecek.")};
}

// The texts are a local of the coroutine, so they live in its frame until the dialog has been
// answered.
QCoro::Task<bool> confirmArchive(QWidget *owner) {
    const ClinicalRecordTexts texts = prescriptionTexts();
    co_return co_await confirmClinicalArchive(owner, texts.confirmObject, texts.confirmTitle, texts.confirmText);
}

// The editor passes false for a short label in its pick field; the detail page passes true and
// gets the time as well. A diagnosis of blanks only counts as none and gives way to the general
// word.
QString examinationLabel(const VeterinaryExamination &e, bool withTime) {
    const QString diagnosis = e.diagnosis.trimmed();
    return (withTime ? formatDateTime(e.examinedAt) : formatDate(e.examinedAt)) + QStringLiteral(" • ") +
           (diagnosis.isEmpty() ? QStringLiteral("Muayene") : diagnosis);
}

}  // namespace

// ---- List

VeterinaryPrescriptionsPage::VeterinaryPrescriptionsPage(PatientContext patient, QWidget *parent)
    : ClinicalPage(patient.store, QStringLiteral("prescriptionsPage"), parent), patient_(std::move(patient)) {
    // Made once here and not in build(), so the typed query, the cursor and the connection below
    // survive the redraw that each keystroke causes.
    search_ = clinicalSearchField(QStringLiteral("Reçetelerde ara"), QStringLiteral("İlaç, doz, teşhis, kullanım..."),
                                  "prescriptionSearch");
    search_->setParent(this);
    connect(search_, &QLineEdit::textChanged, this, [this] { rebuild(); });
    followStore({Collection::veterinaryPrescriptions, Collection::veterinaryExaminations, Collection::staff,
                 Collection::customers, Collection::branches});
}

// The flag must be set before the redraw, because build() reads it to choose which records become
// cards and which count the chip gets.
void VeterinaryPrescriptionsPage::setShowArchived(bool archived) {
    showArchived_ = archived;
    rebuild();
}

void VeterinaryPrescriptionsPage::build() {
    // The last build laid the field into the body, and Qt deletes a widget with its parent. Taking
    // it back to the page before a new body is begun keeps it alive.
    search_->setParent(this);
    QVBoxLayout *column = beginBody(patient_.pet.name + QStringLiteral(" • Reçeteler"));
    const bool mayManage = faceOf(store_).hasPermission(UserPermission::appointmentsManage);
    const bool branchMatch = patient_.branchMatches();
    // An empty or blank query passes everything, since the trimmed text is tested for emptiness
    // before any search text is made.
    const QString query = simpleLower(search_->text().trimmed());
    const auto prescriptions = clinicalRecordsForBranch<VeterinaryPrescription>(
        faceOf(store_), patient_.owner->branchId, {patient_.owner->id, patient_.pet.id, true});
    RecordList<VeterinaryPrescription> passed;
    // Both counts are taken after the search, so they tell how many records match and not how many
    // the pet has. With 3 active and 2 archived matches the active view builds 3 cards and hands
    // the chip 3; switching to the archive gives 2 and 2.
    int active = 0, archived = 0;
    for (const auto &rx : prescriptions) {
        if (!query.isEmpty() && !searchTextOf(*rx).contains(query)) continue;
        (rx->isArchived ? archived : active) += 1;
        if (rx->isArchived == showArchived_) passed.push_back(rx);
    }

    column->addWidget(clinicalPatientHeader(faceOf(store_), *patient_.owner, patient_.pet, patient_.branchName()));
    if (QWidget *scope = clinicalScopeNotice(faceOf(store_))) column->addWidget(scope);
    if (!branchMatch) column->addWidget(clinicalBranchWarning(branchWarningText(patient_)));
    // The chip gets the count of the view now shown, which equals the number of cards in passed.
    // Its tap flips the view through setShowArchived(), which redraws the page and so makes a new
    // chip.
    auto *chip = clinicalArchiveChip(showArchived_, showArchived_ ? archived : active, AppIcon::medicalBag,
                                     [this] { setShowArchived(!showArchived_); });
    if (!showArchived_) chip->setIcon(lineIcon(LineIcon::medicine, theme::primary));
    auto *add = kit::button(QStringLiteral("Yeni reçete"), "newPrescription", ButtonKind::filled,
                            kit::EnterPress::never, lineIcon(LineIcon::add, theme::onPrimary));
    // A new prescription needs both the permission and the matching branch; openEditor() tests the
    // branch once more for itself.
    add->setEnabled(mayManage && branchMatch);
    // A QCoro task starts running at the call and goes on after its handle is dropped, so the
    // local only receives the return value. The same form is used wherever a click starts a
    // coroutine here.
    connect(add, &QPushButton::clicked, this, [this] { auto task = openEditor(nullptr); });
    column->addWidget(clinicalListToolbar(search_, chip, add));
    // Qt hides a widget when its parent changes, so the field has to be shown again after the move
    // at the top of this method.
    search_->show();
    if (passed.empty()) {
        auto *empty =
            clinicalEmptyState(AppIcon::medicalBag, QStringLiteral("Bu hayvan için henüz yapılandırılmış reçete yok."),
                               "prescriptionsEmpty");
        column->addWidget(empty);
    }
    const bool manage = mayManage && branchMatch;
    // The callback holds its own copy of the filtered list and of the manage flag, so it can still
    // make cards after build() has returned. The number of rows and the list come from the same
    // build, which keeps every index below the count valid.
    column->addWidget(new kit::GrowingRows(
        scrollArea(), int(passed.size()),
        [this, passed, manage](int i) { return card(passed[std::size_t(i)], manage); }, column->spacing()));
    column->addStretch(1);
}

// Builds one card. The callbacks capture the shared pointer by value, so the record outlives the
// card's use of it even if the store's list changes meanwhile.
QWidget *VeterinaryPrescriptionsPage::card(const std::shared_ptr<VeterinaryPrescription> &rx, bool manage) {
    auto *card = kit::cardBox("prescriptionCard");
    card->setProperty("recordId", rx->id);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(12, 10, 8, 10);
    row->setSpacing(10);
    row->addWidget(kit::iconLabel(lineIcon(LineIcon::medicine, theme::primary), 22), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    const QString diagnosis = rx->diagnosis.trimmed();
    // Without a diagnosis the title falls back to the number of medicines: a prescription with 3
    // lines reads "3 ilaçlık reçete".
    texts->addWidget(
        kit::textLabel(diagnosis.isEmpty() ? QStringLiteral("%1 ilaçlık reçete").arg(rx->items.size()) : diagnosis, 14,
                       QFont::Bold, {}, "prescriptionTitle"));
    auto *meta = new QHBoxLayout;
    meta->setSpacing(8);
    meta->addWidget(kit::pill(rx->clinicPrescriptionNumber(), theme::primary, "prescriptionNumber"));
    QStringList names;
    // At most the first three names go into the line: of 5 medicines the last 2 are left out here,
    // but the search still finds them. With fewer than three the size test ends the loop first.
    for (std::size_t i = 0; i < rx->items.size() && i < 3; ++i) names << rx->items[i].medicineName;
    auto *line = new kit::ElidedLabel(formatDateTime(rx->prescribedAt) + QStringLiteral(" • ") +
                                      names.join(QStringLiteral(", ")));
    line->setObjectName(QStringLiteral("prescriptionLine"));
    line->setFont(theme::font(12.5));
    kit::keepMarksVisible(line);
    meta->addWidget(line, 1);
    texts->addLayout(meta);
    texts->addWidget(kit::textLabel(clinicalStaffLine(faceOf(store_), rx->staffId), 12, QFont::Normal, theme::mutedText,
                                    "prescriptionStaff"));
    row->addLayout(texts, 1);
    // Shared by the button and by a tap on the card itself, so both lead to the same detail page.
    const auto open = [this, rx] { auto task = openVeterinaryPrescriptionDetailPage(this, patient_, rx); };
    auto *detail = kit::button(QStringLiteral("Detay"), "prescriptionDetail", ButtonKind::text);
    connect(detail, &QPushButton::clicked, this, open);
    row->addWidget(detail, 0, Qt::AlignVCenter);
    // Without the right to manage no menu is made at all, which leaves the detail page as the way
    // into the record.
    if (manage) {
        auto *more = clinicalRecordMenu(
            QStringLiteral("Reçete işlemleri"), "prescriptionMenu", rx->isArchived,
            [this, rx] { auto task = openEditor(rx); }, [this, rx] { auto task = archive(rx); });
        row->addWidget(more, 0, Qt::AlignVCenter);
    }
    kit::onTap(card, open);
    return card;
}

// A null prescription opens the editor for a new one. The editor's result is not needed here,
// because the list is read from the store and not from what the editor returns.
QCoro::Task<> VeterinaryPrescriptionsPage::openEditor(std::shared_ptr<VeterinaryPrescription> prescription) {
    if (!patient_.branchMatches()) co_return;
    co_await openVeterinaryPrescriptionEditorPage(this, patient_, {}, std::move(prescription));
}

QCoro::Task<> VeterinaryPrescriptionsPage::archive(std::shared_ptr<VeterinaryPrescription> prescription) {
    // The dialog may outlast the page, so the pointer is taken before the first wait and tested
    // before store_ or any other member is touched.
    QPointer<VeterinaryPrescriptionsPage> self(this);
    // Only archiving asks first. Restoring goes straight to the store call, without any wait
    // before it.
    if (!prescription->isArchived) {
        const bool yes = co_await confirmArchive(this);
        if (!yes || !self) co_return;
    }
    // One call serves both directions by passing the opposite of the present state: false becomes
    // true and archives, true becomes false and restores.
    const auto refusal = setVeterinaryPrescriptionArchived(store_, *prescription, !prescription->isArchived);
    if (self && refusal) showSnackBar(this, *refusal, 4000);
}

// ---- Editor

namespace {

// One medicine line being written: its id and its six texts.
class MedicineRow : public QWidget {
public:
    // The row does not remove itself: it hands its own pointer to the callback, and the page
    // decides whether the line may go. Fields are filled from the item once, and after that the
    // widgets hold the only copy of the typed text.
    MedicineRow(const VeterinaryPrescriptionItem &item, std::function<void(MedicineRow *)> remove)
        : id_(item.id), remove_(std::move(remove)) {
        setObjectName(QStringLiteral("medicineRow"));
        auto *box = new kit::PaintedBox(theme::surface, theme::outline, 1, "medicineCard", 8);
        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(box);
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(12, 8, 8, 12);
        column->setSpacing(8);
        auto *head = new QHBoxLayout;
        heading_ = kit::textLabel(QString(), 13.5, QFont::Bold, {}, "medicineHeading");
        head->addWidget(heading_, 1);
        delete_ =
            kit::iconButton(LineIcon::remove, theme::error, QStringLiteral("İlaç satırını sil"), "removeMedicine");
        connect(delete_, &QToolButton::clicked, this, [this] { remove_(this); });
        head->addWidget(delete_);
        column->addLayout(head);
        // Adds each field to edits_ in the order of the calls below. item() reads them back by
        // position, so a field that is added, dropped or moved here needs the same change there.
        const auto field = [this](const char *name, const QString &value, const QString &hint) {
            auto *edit = kit::lineField(name, hint);
            edit->setText(value);
            edits_.push_back(edit);
            return edit;
        };
        auto *name = field("medicineName", item.medicineName, {});
        auto *dose = field("medicineDose", item.dose, QStringLiteral("Örn. 5 mg"));
        auto *frequency = field("medicineFrequency", item.frequency, QStringLiteral("Örn. 12 saatte bir"));
        auto *duration = field("medicineDuration", item.duration, QStringLiteral("Örn. 7 gün"));
        auto *route = field("medicineRoute", item.route, QStringLiteral("Oral, topikal..."));
        const std::vector<QWidget *> cells{
            kit::labelled(QStringLiteral("İlaç adı *"), name), kit::labelled(QStringLiteral("Doz"), dose),
            kit::labelled(QStringLiteral("Sıklık"), frequency), kit::labelled(QStringLiteral("Süre"), duration),
            kit::labelled(QStringLiteral("Uygulama yolu"), route)};
        // The name and the four details: one line from 1000 px (the name twice as wide), else the name alone and
        // the rest two a line from 600 px, one a line below.
        column->addWidget(new WeightedRow(
            {{1000, {{{{cells[0], 2}, {cells[1], 1}, {cells[2], 1}, {cells[3], 1}, {cells[4], 1}}}}},
             {600, {{{{cells[0], 1}}}, {{{cells[1], 1}, {cells[2], 1}}}, {{{cells[3], 1}, {cells[4], 1}}}}}}));
        instructions_ = new QPlainTextEdit(item.instructions);
        instructions_->setObjectName(QStringLiteral("medicineInstructions"));
        instructions_->setPlaceholderText(QStringLiteral("Yemekle birlikte, bölgeye ince tabaka halinde..."));
        // Tab moves on to the next field instead of typing a tab character, so the form can be
        // filled from the keyboard.
        instructions_->setTabChangesFocus(true);
        // The height runs from one to three text lines, with 18 px added for the surroundings. At
        // a line spacing of 16 px that is 34 to 66 px.
        const int line = instructions_->fontMetrics().lineSpacing();
        instructions_->setMinimumHeight(line + 18);
        instructions_->setMaximumHeight(line * 3 + 18);
        column->addWidget(kit::labelled(QStringLiteral("Kullanım / özel talimat"), instructions_));
    }

    // The page calls this for all rows on every build, because adding or removing a line changes
    // the numbers and may change whether removal is allowed. The index counts from zero: index 0
    // gives "1. ilaç".
    void place(int index, bool mayRemove) {
        heading_->setText(QStringLiteral("%1. ilaç").arg(index + 1));
        delete_->setVisible(mayRemove);
    }

    // Reads the line back as it stands in the widgets, without trimming or checking. The id is the
    // one given at construction, so editing the texts of a line does not turn it into a new line.
    VeterinaryPrescriptionItem item() const {
        return {.id = id_,
                .medicineName = edits_[0]->text(),
                .dose = edits_[1]->text(),
                .frequency = edits_[2]->text(),
                .duration = edits_[3]->text(),
                .route = edits_[4]->text(),
                .instructions = instructions_->toPlainText()};
    }

private:
    QString id_;
    std::function<void(MedicineRow *)> remove_;
    QLabel *heading_;
    QToolButton *delete_;
    // Name, dose, frequency, duration and route, at positions 0 to 4.
    std::vector<QLineEdit *> edits_;
    QPlainTextEdit *instructions_;
};

// A new line's id from the present time in microseconds, never the same twice (two lines added at once).
VeterinaryPrescriptionItem emptyItem() {
    static qint64 last = 0;
    // The clock gives whole milliseconds, so the time alone would repeat. With the clock at 5 ms
    // the first call gives 5000, and a second call in the same millisecond gives 5001. If the
    // clock is set back, the count simply goes on from the last number.
    last = std::max(last + 1, QDateTime::currentMSecsSinceEpoch() * 1000);
    VeterinaryPrescriptionItem item;
    item.id = QStringLiteral("rx-line-%1").arg(last);
    return item;
}

// Edits one prescription in widgets and members that live as long as the page; build() only
// arranges them in a new body. The pick fields, buttons and error line are made anew each time
// from the members, so a handler that changes a shown value sets the member and then calls
// rebuild(). Nothing reaches the store before save().
class PrescriptionEditorPage : public ClinicalPage {
public:
    PrescriptionEditorPage(PatientContext patient, PrescriptionStart start,
                           std::shared_ptr<VeterinaryPrescription> prescription)
        : ClinicalPage(patient.store, QStringLiteral("prescriptionEditor")),
          patient_(std::move(patient)),
          prescription_(std::move(prescription)) {
        const VeterinaryPrescription *rx = prescription_.get();
        // An existing prescription wins over the start values, which count only for a new one. A
        // start without a date means the present moment.
        prescribedAt_ = rx ? rx->prescribedAt : start.prescribedAt.value_or(LocalDateTime::now());
        staffId_ = rx ? rx->staffId : start.staffId;
        examinationId_ = rx ? rx->examinationId : start.examinationId;
        diagnosis_ = kit::lineField("prescriptionDiagnosis");
        diagnosis_->setParent(this);
        diagnosis_->setText(rx ? rx->diagnosis : start.diagnosis);
        notes_ = new QPlainTextEdit(rx ? rx->notes : QString(), this);
        notes_->setObjectName(QStringLiteral("prescriptionNotes"));
        notes_->setTabChangesFocus(true);
        const int line = notes_->fontMetrics().lineSpacing();
        notes_->setMinimumHeight(line * 2 + 18);
        notes_->setMaximumHeight(line * 5 + 18);
        // The editor starts with at least one row. A new prescription, or a stored one without
        // medicines, gets a single blank line.
        if (rx && !rx->items.empty())
            for (const auto &item : rx->items) addRow(item);
        else
            addRow(emptyItem());
        // A copy of the record as it was on opening, which save() hands on for the check against
        // changes made elsewhere. It is set exactly when a prescription is being edited and stays
        // empty for a new one.
        if (rx) opened_ = OpenedRecord<VeterinaryPrescription>{*rx, {}, {}};
    }

    // Rows still in the list are deleted here, before the base class deletes its children. A
    // deleted widget leaves its parent's child list, so none is deleted twice; a row taken out by
    // removeRow() is no longer in the list.
    ~PrescriptionEditorPage() override {
        for (MedicineRow *row : rows_) delete row;
    }

    void build() override {
        const bool editable = patient_.branchMatches();
        // The lasting widgets move back to the page before a new body is begun, for otherwise they
        // would be deleted with the old one and the typed text lost. Each is shown again below,
        // since the change of parent hides it.
        diagnosis_->setParent(this);
        notes_->setParent(this);
        for (MedicineRow *row : rows_) row->setParent(this);
        QVBoxLayout *column =
            beginBody(prescription_ ? QStringLiteral("Reçeteyi düzenle") : QStringLiteral("Yeni reçete"));
        column->addWidget(clinicalPatientHeader(faceOf(store_), *patient_.owner, patient_.pet, patient_.branchName()));
        if (!editable) column->addWidget(clinicalBranchWarning(branchWarningText(patient_)));

        auto *date =
            new ClinicalPickField(QStringLiteral("Reçete tarihi"), AppIcon::calendarMonth, "prescribedAtField");
        date->setValue(formatDateTime(prescribedAt_));
        // The choice is only written to the member, without a redraw, as no other part of the page
        // depends on it.
        auto *staff = new ClinicalStaffField(store_, patient_.owner->branchId, staffId_, editable,
                                             [this](const QString &id) { staffId_ = id; });
        auto *exam =
            new ClinicalPickField(QStringLiteral("Bağlı muayene"), AppIcon::medicalBag, "linkedExaminationField");
        // An id that is not among the candidates shows as independent here, yet it stays in
        // examinationId_ and is saved unchanged unless the user clears or replaces it.
        const auto linked = linkedCandidate();
        exam->setValue(linked ? examinationLabel(*linked, false) : kIndependent);
        if (editable) {
            date->setTap([this] { auto task = pickDate(); });
            exam->setTap([this] { auto task = pickExamination(); });
        }
        // Tests the id and not the examination found, so a link that cannot be named above can
        // still be removed.
        if (!examinationId_.isEmpty())
            exam->setClear(
                [this, editable] {
                    if (!editable) return;
                    examinationId_.clear();
                    rebuild();
                },
                QStringLiteral("Bağlantıyı kaldır"));
        column->addWidget(sideBySide({date, staff, exam}, 900));
        column->addWidget(kit::labelled(QStringLiteral("Teşhis / reçete nedeni"), diagnosis_));
        diagnosis_->show();

        auto *head = new QHBoxLayout;
        head->addWidget(
            kit::textLabel(QStringLiteral("İlaçlar (%1)").arg(rows_.size()), 15, QFont::Bold, {}, "medicinesHeading"),
            1);
        auto *add = kit::button(QStringLiteral("İlaç ekle"), "addMedicine", ButtonKind::outlined,
                                kit::EnterPress::never, lineIcon(LineIcon::add, theme::primary));
        add->setEnabled(editable);
        // The new row is only put into the list here; the redraw numbers it, lays it out and lets
        // the remove buttons appear once there are two.
        connect(add, &QPushButton::clicked, this, [this] {
            addRow(emptyItem());
            rebuild();
        });
        head->addWidget(add);
        column->addLayout(head);
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            // The last remaining line gets no remove button, in step with the test in removeRow().
            // Two rows both show one; after one is removed the other loses it.
            rows_[i]->place(int(i), editable && rows_.size() > 1);
            column->addWidget(rows_[i]);
            rows_[i]->show();
        }
        column->addWidget(kit::labelled(QStringLiteral("Genel not / öneri"), notes_));
        notes_->show();
        error_ = kit::errorLine("prescriptionError");
        column->addWidget(error_);
        // The error line is new after each build, so the text is set again from the member. It
        // therefore stays through added lines or a newly picked date until another refusal
        // replaces it.
        kit::setError(error_, errorText_);

        auto *cancel = kit::button(QStringLiteral("Vazgeç"), "prescriptionCancel", ButtonKind::outlined);
        auto *save = kit::button(QStringLiteral("Kaydet"), "prescriptionSave", ButtonKind::filled);
        save->setEnabled(editable);
        connect(cancel, &QPushButton::clicked, this, [this] { leave(); });
        connect(save, &QPushButton::clicked, this, [this] { auto task = this->save(); });
        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(10);
        // At 700 px and more the buttons stand at the right end in their own widths; narrower they share it.
        if (width() >= 700 || windowWidth() >= 700) {
            cancel->setFixedWidth(120);
            save->setFixedWidth(140);
            buttons->addStretch(1);
            buttons->addWidget(cancel);
            buttons->addWidget(save);
        } else {
            buttons->addWidget(cancel, 1);
            buttons->addWidget(save, 1);
        }
        column->addLayout(buttons);
        column->addStretch(1);
    }

    // Gathers the form, lets the store function accept or refuse it, and closes the page only on
    // success. After a refusal the page stays open with everything typed still in place.
    QCoro::Task<> save() {
        QPointer<PrescriptionEditorPage> self(this);
        PrescriptionForm form{.staffId = staffId_,
                              .examinationId = examinationId_,
                              .prescribedAt = prescribedAt_,
                              .diagnosis = diagnosis_->text(),
                              .notes = notes_->toPlainText()};
        // The order of the rows on the page is the order of the medicines in the saved
        // prescription.
        for (MedicineRow *row : rows_) form.items.push_back(row->item());
        // The lambda refers to form and to the page's members. That holds because form lives in
        // this coroutine's frame, which lasts until the awaited call is done.
        const auto refusal = co_await saveAskingAboutOtherDesk(
            this, opened_, QStringLiteral("%1 hastasının reçetesi").arg(patient_.pet.name), fieldLabel, [&] {
                // Dereferencing opened_ is valid only in this branch, because the constructor
                // fills it whenever prescription_ is set.
                return prescription_ ? updateVeterinaryPrescription(store_, *prescription_, *patient_.owner,
                                                                    patient_.pet, form, &*opened_)
                                     : addVeterinaryPrescription(store_, *patient_.owner, patient_.pet, form);
            });
        // The page is tested first, as it may have been closed during the wait. The conflict text
        // ends the save without an error line, leaving the editor open as it was.
        if (!self || refusal == kEditConflictText) co_return;
        if (refusal) {
            errorText_ = refusal;
            rebuild();
            co_return;
        }
        // Must be set before finish(), because the function that opened the page reads saved()
        // once the result has arrived. An edit returns the record it was given; a new one has to
        // be looked up in the store.
        saved_ = prescription_ ? prescription_ : justAdded();
        finish(true);
    }

    std::shared_ptr<VeterinaryPrescription> saved() const { return saved_; }

private:
    // The editor's own names of the prescription's fields; a medicine is told by its list.
    static QString fieldLabel(const QString &key) {
        // A key that is not in the table gives an empty string.
        static const QHash<QString, QString> labels = {
            {QStringLiteral("prescribedAt"), QStringLiteral("Reçete tarihi")},
            {QStringLiteral("staffId"), QStringLiteral("Personel / hekim")},
            {QStringLiteral("examinationId"), QStringLiteral("Bağlı muayene")},
            {QStringLiteral("diagnosis"), QStringLiteral("Teşhis / reçete nedeni")},
            {QStringLiteral("items"), QStringLiteral("İlaçlar")},
            {QStringLiteral("notes"), QStringLiteral("Genel not / öneri")},
        };
        return labels.value(key);
    }

    // Makes the page the parent until a build lays the row out. It does not redraw, so the
    // constructor can call it freely, while a later caller has to call rebuild() itself.
    void addRow(const VeterinaryPrescriptionItem &item) {
        auto *row = new MedicineRow(item, [this](MedicineRow *gone) { removeRow(gone); });
        row->setParent(this);
        rows_.push_back(row);
    }

    // Runs inside the click of the row's own button. Deleting the row at once would destroy the
    // button while its signal is still being delivered, so deleteLater() waits for the event loop
    // and hide() takes the row out of sight until then. It leaves rows_ first, so that the redraw
    // does not lay it out again.
    void removeRow(MedicineRow *row) {
        if (rows_.size() < 2 || !patient_.branchMatches()) return;
        std::erase(rows_, row);
        row->hide();
        row->deleteLater();
        rebuild();
    }

    // Finds the record that was just added, since the add call answers only with a refusal or
    // nothing. The search runs from the end of the list and compares branch, owner, pet,
    // examination and date with the form; if two records agree in all of these, the one later in
    // the list is taken. Without a match the result is null.
    std::shared_ptr<VeterinaryPrescription> justAdded() const {
        const auto &list = faceOf(store_).veterinaryPrescriptions;
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            const VeterinaryPrescription &rx = **it;
            if (rx.businessId == StoreFace::kBusinessId && rx.branchId == faceOf(store_).currentBranchId &&
                rx.customerId == patient_.owner->id && rx.petProfileId == patient_.pet.id &&
                rx.examinationId == examinationId_ && rx.prescribedAt == prescribedAt_)
                return *it;
        }
        return nullptr;
    }

    // Used both by the picker and by linkedCandidate(), so an examination that can be picked can
    // also be named in the field.
    RecordList<VeterinaryExamination> candidates() const {
        ClinicalListFilter filter{.customerId = patient_.owner->id, .petProfileId = patient_.pet.id};
        return clinicalRecordsForBranch<VeterinaryExamination>(faceOf(store_), patient_.owner->branchId, filter);
    }

    // Looks the link up anew on each build, so the label follows the examination's present date
    // and diagnosis. Null means no link or no such candidate.
    std::shared_ptr<VeterinaryExamination> linkedCandidate() const {
        if (examinationId_.isEmpty()) return nullptr;
        for (const auto &e : candidates())
            if (e->id == examinationId_) return e;
        return nullptr;
    }

    QCoro::Task<> pickDate() {
        QPointer<PrescriptionEditorPage> self(this);
        // The date can be chosen from the start of 2020 to the start of 2100, beginning at the
        // present value. Closing the picker without a choice changes nothing.
        const auto chosen =
            co_await pickClinicalDateTime(this, LocalDateTime(2020, 1, 1), prescribedAt_, LocalDateTime(2100, 1, 1));
        if (!self || !chosen) co_return;
        prescribedAt_ = *chosen;
        rebuild();
    }

    QCoro::Task<> pickExamination() {
        QPointer<PrescriptionEditorPage> self(this);
        using E = std::shared_ptr<VeterinaryExamination>;
        // The search also covers complaint and treatment, which the rows of the picker do not
        // show, so a visit can be found by words that are absent from its title.
        std::function<QString(const E &)> search = [](const E &e) {
            return QStringList{e->diagnosis, e->complaint, e->treatment}.join(QLatin1Char(' '));
        };
        std::function<QString(const E &)> subtitle = [](const E &e) { return formatDateTime(e->examinedAt); };
        std::function<QString(const E &)> title = [](const E &e) {
            const QString d = e->diagnosis.trimmed();
            return d.isEmpty() ? QStringLiteral("Muayene") : d;
        };
        const QIcon icon = appIcon(AppIcon::medicalBag, theme::primary);
        const QString heading = QStringLiteral("Muayeneye bağla");
        const QString searchLabel = QStringLiteral("Muayene ara");
        const QString empty = QStringLiteral("Bu hayvan için aktif muayene kaydı yok.");
        // The pickers' functions and texts are locals of this coroutine and so stay alive while
        // the picker is open. An empty result means that nothing was chosen, and the present link
        // is then kept.
        const std::optional<E> chosen = co_await showSearchPicker<E>(this, candidates(), icon, search, subtitle,
                                                                     heading, title, searchLabel, empty);
        if (!self || !chosen) co_return;
        examinationId_ = (*chosen)->id;
        // A typed diagnosis and a chosen staff member stay.
        if (diagnosis_->text().trimmed().isEmpty()) diagnosis_->setText((*chosen)->diagnosis);
        if (staffId_.isEmpty()) staffId_ = (*chosen)->staffId;
        rebuild();
    }

    PatientContext patient_;
    // Null while a new prescription is written. It decides the title and whether save() updates or
    // adds.
    std::shared_ptr<VeterinaryPrescription> prescription_;
    // Stays null until a save has succeeded, so leaving the editor otherwise returns nothing to
    // the opener.
    std::shared_ptr<VeterinaryPrescription> saved_;
    LocalDateTime prescribedAt_;
    QString staffId_;
    QString examinationId_;
    QLineEdit *diagnosis_;
    QPlainTextEdit *notes_;
    // In the order shown and saved. The page deletes these rows itself, and after the constructor
    // the list is never empty.
    std::vector<MedicineRow *> rows_;
    std::optional<OpenedRecord<VeterinaryPrescription>> opened_;
    std::optional<QString> errorText_;
    // Points into the latest body and is replaced on each build; the lasting text is in
    // errorText_.
    QLabel *error_ = nullptr;
};

}  // namespace

// Completes when the editor closes and gives the saved prescription, or null if it was left
// without saving. The start values are ignored when a prescription is given.
QCoro::Task<std::shared_ptr<VeterinaryPrescription>> openVeterinaryPrescriptionEditorPage(
    QWidget *context, PatientContext patient, PrescriptionStart start,
    std::shared_ptr<VeterinaryPrescription> prescription) {
    // The page may already be destroyed when the wait ends, so the pointer is tested before
    // saved() is called on it; a vanished page gives null.
    QPointer<PrescriptionEditorPage> page =
        new PrescriptionEditorPage(std::move(patient), std::move(start), std::move(prescription));
    const QVariant result = co_await openClinicalPage(context, page);
    co_return result.toBool() && page ? page->saved() : nullptr;
}

// ---- Detail

namespace {

// Supplies the body and the editor, while the base class gets the texts and the store function for
// archiving. The record is shared with the store, so nothing is copied into the page.
class PrescriptionDetailPage : public ClinicalRecordPage<VeterinaryPrescription> {
public:
    PrescriptionDetailPage(PatientContext patient, std::shared_ptr<VeterinaryPrescription> prescription)
        : ClinicalRecordPage(std::move(patient), std::move(prescription), QStringLiteral("prescriptionDetail"),
                             prescriptionTexts(), setVeterinaryPrescriptionArchived) {}

    void build() override {
        const VeterinaryPrescription &rx = *record_;
        QVBoxLayout *column = beginBody(QStringLiteral("Reçete detayı"));
        // The right to manage goes by the branch of the prescription itself compared with the
        // current one, where the list page asks the patient context.
        const bool mayManage = faceOf(store_).hasPermission(UserPermission::appointmentsManage) &&
                               rx.branchId == faceOf(store_).currentBranchId;
        addRecordActions(mayManage, mayManage);
        // The document is made when the builder is called and not when the page is drawn, so an
        // export reads the record as it is at that moment.
        auto builder = [this] {
            return veterinaryStructuredPrescriptionDocument(*patient_.owner, patient_.pet, *record_, faceOf(store_));
        };
        addBarAction(new ExportMenuButton(builder, QStringLiteral("Dışa aktar"), true, true));

        auto *number = kit::toneChip(rx.clinicPrescriptionNumber(), theme::primary, "clinicPrescriptionNumber");
        number->setFont(theme::font(12, QFont::Bold));
        number->setToolTip(QStringLiteral("Klinik Reçete No"));
        column->addWidget(clinicalPatientHeader(faceOf(store_), *patient_.owner, patient_.pet,
                                                clinicalBranchName(faceOf(store_), rx.branchId), number));
        std::vector<QWidget *> meta{
            clinicalDetailBlock(QStringLiteral("Personel / Hekim"), staffNameOr(faceOf(store_), rx.staffId, kNotGiven)),
            clinicalDetailBlock(QStringLiteral("Kaydı oluşturan"), detailValue(rx.createdByName)),
            clinicalDetailBlock(QStringLiteral("Reçete tarihi"), detailValue(formatDateTime(rx.prescribedAt))),
            clinicalDetailBlock(QStringLiteral("Bağlı muayene"), detailValue(linkedText(rx)))};
        // The four blocks stand in one line from 1120 px, in two lines of two from 700 px and one
        // below the other when narrower: at 900 px there are two columns.
        column->addWidget(new ColumnsGrid(
            std::move(meta), [](int w) { return w >= 1120  ? 4
                                                : w >= 700 ? 2
                                                           : 1; }, 8, 8));
        column->addWidget(clinicalDetailBlock(QStringLiteral("Teşhis"), detailValue(rx.diagnosis), "diagnosisBlock"));
        column->addWidget(kit::textLabel(QStringLiteral("İlaçlar (%1)").arg(rx.items.size()), 15, QFont::Bold, {},
                                         "medicinesHeading"));
        for (std::size_t i = 0; i < rx.items.size(); ++i) column->addWidget(medicineCard(int(i) + 1, rx.items[i]));
        column->addWidget(
            clinicalDetailBlock(QStringLiteral("Genel not / öneri"), detailValue(rx.notes), "notesBlock"));
        column->addStretch(1);
    }

    // Passing the record selects editing, so the empty start values have no effect. The pointer
    // returned is non-null only after a save, which makes it the yes or no that the base class
    // expects.
    QCoro::Task<bool> openEditor() override {
        co_return co_await openVeterinaryPrescriptionEditorPage(this, patient_, {}, record_) != nullptr;
    }

private:
    // Over every examination of the store, archived ones too: a prescription keeps naming its visit.
    QString linkedText(const VeterinaryPrescription &rx) const {
        // Answered before the loop, so a prescription without a link costs no walk through the
        // examinations.
        if (rx.examinationId.isEmpty()) return kIndependent;
        for (const auto &e : faceOf(store_).veterinaryExaminations)
            if (e->id == rx.examinationId) return examinationLabel(*e, true);
        return kIndependent;
    }

    static QWidget *medicineCard(int number, const VeterinaryPrescriptionItem &item) {
        auto *box = new kit::PaintedBox(theme::surface, theme::divider, 1, "medicineDetailCard", 8);
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(12, 10, 12, 12);
        column->setSpacing(8);
        // The number is filled in first and the name last, so a percent sign with a digit inside a
        // medicine's name is not taken for a placeholder.
        column->addWidget(kit::textLabel(QStringLiteral("%1. %2").arg(number).arg(item.medicineName), 14, QFont::Bold,
                                         {}, "medicineHeading"));
        std::vector<QWidget *> cells;
        const std::pair<QString, QString> pairs[] = {{QStringLiteral("Doz"), item.dose},
                                                     {QStringLiteral("Sıklık"), item.frequency},
                                                     {QStringLiteral("Süre"), item.duration},
                                                     {QStringLiteral("Uygulama yolu"), item.route}};
        // All four cells are made even where a value is blank, so the cards of different medicines
        // keep the same arrangement.
        for (const auto &[label, value] : pairs) {
            auto *cell = new kit::PaintedBox(theme::chipBackground, theme::chipBackground, 0, "medicineMeta", 6);
            auto *cellColumn = new QVBoxLayout(cell);
            cellColumn->setContentsMargins(10, 6, 10, 7);
            cellColumn->setSpacing(2);
            cellColumn->addWidget(kit::textLabel(label, 11, QFont::Bold, theme::mutedText));
            auto *text = kit::paragraph(detailValue(value, QStringLiteral("—")), 13);
            text->setObjectName(QStringLiteral("medicineMetaValue"));
            cellColumn->addWidget(text);
            cells.push_back(cell);
        }
        // Widths here are those of the card's inside: four cells in a line from 760 px, two from
        // 420 px, otherwise one.
        column->addWidget(new ColumnsGrid(
            std::move(cells), [](int w) { return w >= 760   ? 4
                                                 : w >= 420 ? 2
                                                            : 1; }, 8, 6));
        // Unlike the cells above, blank instructions leave no trace: the paragraph is made only
        // when something remains after trimming.
        if (const QString instructions = item.instructions.trimmed(); !instructions.isEmpty()) {
            auto *text = kit::paragraph(instructions, 13);
            text->setObjectName(QStringLiteral("medicineInstructions"));
            column->addWidget(text);
        }
        return box;
    }
};

}  // namespace

QCoro::Task<> openVeterinaryPrescriptionDetailPage(QWidget *context, PatientContext patient,
                                                   std::shared_ptr<VeterinaryPrescription> prescription) {
    // A null record is allowed and opens nothing, so a caller may pass on the result of a lookup
    // without testing it.
    if (!prescription) co_return;
    co_await openClinicalPage(context, new PrescriptionDetailPage(std::move(patient), std::move(prescription)));
}
