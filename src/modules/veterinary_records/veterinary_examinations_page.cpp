/*
 * Lists a pet's examinations with a search and an active/archived switch, edits one in a form, and
 * shows one on a detail page with its ticket, export and linked prescriptions. List and form are
 * built again on a change, so whatever has to survive a build is kept in members: the search
 * field, the seven text edits, the picked values and the last refusal. Saving gathers a form,
 * hands it to the store operation through the edit conflict check, and reads an engaged optional
 * as the refusal to show. Dialogs and subpages are awaited in coroutines, and code that still
 * needs its page afterwards checks a QPointer first.
 */
#include "modules/veterinary_records/veterinary_examinations_page.h"

#include <QComboBox>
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
#include "core/records/finance.h"
#include "core/records/veterinary_clinical.h"
#include "core/rules/formatters.h"
#include "core/rules/text_folding.h"
#include "core/store/app_store_examinations.h"
#include "core/store/app_store_lookups.h"
#include "core/store/app_store_tickets.h"
#include "core/store/app_store_veterinary.h"
#include "core/store/store_face.h"
#include "kit/alert_dialogs.h"
#include "kit/form_pieces.h"
#include "kit/growing_rows.h"
#include "kit/page_kit.h"
#include "kit/theme.h"
#include "modules/veterinary_records/veterinary_prescriptions_page.h"
#include "shared/area_registry.h"
#include "shared/clinical_record_page.h"
#include "shared/edit_conflicts.h"
#include "shared/export_menu_button.h"
#include "shared/search_picker.h"

namespace {

const QString kNotGiven = QStringLiteral("Belirtilmedi");
const QString kArchiveFirst =
    QStringLiteral("Kayıt kalıcı olarak yok edilmeyecek; Arşiv’e taşınacak ve geri yüklenebilecek.");

// The active structured prescriptions written for the examination, over every prescription of its branch.
int linkedPrescriptionCount(const StoreFace &store, const VeterinaryExamination &examination) {
    // Business and branch are compared as well as the examination id, and archived prescriptions
    // are left out, so the number in the question covers just the active ones.
    int count = 0;
    for (const auto &rx : store.veterinaryPrescriptions)
        if (rx->businessId == examination.businessId && rx->branchId == examination.branchId &&
            rx->examinationId == examination.id && !rx->isArchived)
            ++count;
    return count;
}

// The question before an examination goes to the archive; what stays linked is named.
QString archiveQuestion(const StoreFace &store, const VeterinaryExamination &examination) {
    // Starts from the text that is true for each examination and adds a sentence per kind of link
    // found. With two active prescriptions the text gains "Bağlı 2 reçete korunacak."; with none,
    // that sentence is left out instead of naming a zero.
    QString text = kArchiveFirst;
    if (const int count = linkedPrescriptionCount(store, examination); count > 0)
        text += QStringLiteral("\n\nBağlı %1 reçete korunacak.").arg(count);
    if (veterinaryExaminationTicketFor(store, examination))
        text += QStringLiteral("\nBağlı adisyon/finans kaydı korunacak.");
    return text;
}

// What the detail page says around an examination; the list asks the same question before archiving, with what
// stays linked added (`archiveQuestion`).
ClinicalRecordTexts examinationTexts() {
    // The confirmation's object name, title and basic text live here once, so the list, which goes
    // through confirmArchive(), and the detail page ask under the same heading.
    return {.actionKey = QStringLiteral("veterinary-examination-detail"),
            .editToolTip = QStringLiteral("Muayeneyi düzenle"),
            .archiveToolTip = QStringLiteral("Muayeneyi sil"),
            .restoreToolTip = QStringLiteral("Muayeneyi geri yükle"),
            .confirmObject = QStringLiteral("archiveExaminationDialog"),
            .confirmTitle = QStringLiteral("Muayene kaydı silinsin mi?"),
            .confirmText = kArchiveFirst};
}

// The text is taken by value because this is a coroutine: a reference to the caller's temporary
// could dangle once the dialog suspends it.
QCoro::Task<bool> confirmArchive(QWidget *owner, QString text) {
    const ClinicalRecordTexts texts = examinationTexts();
    co_return co_await confirmClinicalArchive(owner, texts.confirmObject, texts.confirmTitle, std::move(text));
}

// The first text that is not blank wins, diagnosis before complaint. A diagnosis of two spaces
// with the complaint "Kusma" gives "Kusma"; when both are blank the fixed title stands, so a card
// is never without one.
QString examinationTitle(const VeterinaryExamination &examination) {
    if (const QString d = examination.diagnosis.trimmed(); !d.isEmpty()) return d;
    if (const QString c = examination.complaint.trimmed(); !c.isEmpty()) return c;
    return QStringLiteral("Muayene kaydı");
}

// One folded string per examination, matched as a plain substring. Fields are joined with a space,
// so a query can run across two neighbours: complaint "Kusma" and anamnesis "yok" are found by
// "kusma yok". The diagnosis category, the dates and the treating staff member are not part of it.
QString searchTextOf(const VeterinaryExamination &e) {
    return simpleLower(QStringList{e.complaint, e.anamnesis, e.findings, e.diagnosis, e.treatment, e.prescription,
                                   e.notes, e.createdByName}
                           .join(QLatin1Char(' ')));
}

QString mismatchText(const PatientContext &patient) {
    return patient.branchMismatchText(
        QStringLiteral("Mağazalar arası kayıt karışmasını önlemek için yeni muayene/düzenleme kapatıldı."));
}

}  // namespace

// The list is made on the first call and lives until the program ends, so the returned reference
// may be kept. The editor stores the chosen text itself, not its position: reordering entries
// leaves stored records alone, while rewording one turns records with the old wording into
// categories outside the list.
const QStringList &examinationDiagnosisCategories() {
    static const QStringList categories{
        QStringLiteral("Gastrointestinal"),
        QStringLiteral("Dermatoloji"),
        QStringLiteral("Kulak"),
        QStringLiteral("Solunum"),
        QStringLiteral("Üriner"),
        QStringLiteral("Ortopedi / kas-iskelet"),
        QStringLiteral("Göz"),
        QStringLiteral("Diş / ağız"),
        QStringLiteral("Enfeksiyon"),
        QStringLiteral("Paraziter"),
        QStringLiteral("Travma"),
        QStringLiteral("Onkoloji"),
        QStringLiteral("Üreme"),
        QStringLiteral("Nörolojik"),
        QStringLiteral("Endokrin / metabolik"),
        QStringLiteral("Kardiyoloji"),
        QStringLiteral("Diğer"),
    };
    return categories;
}

// ---- List

VeterinaryExaminationsPage::VeterinaryExaminationsPage(PatientContext patient, QWidget *parent)
    : ClinicalPage(patient.store, QStringLiteral("examinationsPage"), parent), patient_(std::move(patient)) {
    // The search field is made once, here, and not in build(), so the typed text is still there
    // after each rebuild.
    search_ = clinicalSearchField(QStringLiteral("Muayene kayıtlarında ara"),
                                  QStringLiteral("Şikâyet, teşhis, tedavi, reçete, not..."), "examinationSearch");
    search_->setParent(this);
    // A keystroke filters the list and the search texts already made, unless the store changed since; any
    // other build lists the pet's examinations again.
    connect(search_, &QLineEdit::textChanged, this, [this] {
        // The flag is up just for this one call, which tells build() that nothing but the query
        // has changed. It works because build() runs inside rebuild(); a rebuild put off until
        // later would find the flag down and list the examinations again.
        keystroke_ = true;
        rebuild();
        keystroke_ = false;
    });
    followStore({Collection::veterinaryExaminations, Collection::veterinaryPrescriptions, Collection::staff,
                 Collection::customers, Collection::branches});
    // Any change of state or session marks the kept list as outdated, including changes that do
    // not rebuild this page. Without it, the next keystroke would filter records listed before the
    // change.
    const auto stale = [this] { listed_ = false; };
    connect(&faceOf(store_), &StoreFace::stateChanged, this, stale);
    connect(&faceOf(store_), &StoreFace::sessionChanged, this, stale);
}

// Rebuilds without the keystroke flag, so switching between active and archived also lists the
// examinations again.
void VeterinaryExaminationsPage::setShowArchived(bool archived) {
    showArchived_ = archived;
    rebuild();
}

// Takes the examinations from the store or from the last build, filters them by query and by
// archive state, and lays the page out anew. Editing needs two things at once, the appointments
// permission and the owner's branch being the selected one; with either missing the list can still
// be read and searched.
void VeterinaryExaminationsPage::build() {
    // Takes the field out of the old toolbar before beginBody() starts the new body, so that it
    // does not go away with its former parent.
    search_->setParent(this);
    QVBoxLayout *column = beginBody(patient_.pet.name + QStringLiteral(" • Muayeneler"));
    const bool mayManage = faceOf(store_).hasPermission(UserPermission::appointmentsManage);
    const bool branchMatch = patient_.branchMatches();
    // The query is folded by the same function as the search texts. Both sides must stay that way,
    // or a capital letter in either would prevent a match.
    const QString query = simpleLower(search_->text().trimmed());

    if (!listed_ || !keystroke_) {
        // Archived records are fetched too, because both groups are counted below and the switch
        // between them needs no other query.
        ClinicalListFilter filter{
            .customerId = patient_.owner->id, .petProfileId = patient_.pet.id, .includeArchived = true};
        examinations_ =
            clinicalRecordsForBranch<VeterinaryExamination>(faceOf(store_), patient_.owner->branchId, filter);
        // Search texts belong to examinations by index, so they must be dropped whenever the list
        // is replaced; otherwise entry i could describe another record.
        searchTexts_.clear();
        listed_ = true;
    }
    // Built at the first query that is not empty and reused by later keystrokes, so opening the
    // page without searching costs no folding. For an empty list the vector stays empty, and the
    // loop below never indexes it.
    if (!query.isEmpty() && searchTexts_.empty()) {
        searchTexts_.reserve(examinations_.size());
        for (const auto &e : examinations_) searchTexts_.push_back(searchTextOf(*e));
    }
    RecordList<VeterinaryExamination> passed;
    // Counted after the query but before the archive switch. With five active and two archived
    // records, of which the query matches three and one, the chip shows 3 in the active view and 1
    // in the archived view.
    int active = 0, archived = 0;
    for (std::size_t i = 0; i < examinations_.size(); ++i) {
        const auto &e = examinations_[i];
        if (!query.isEmpty() && !searchTexts_[i].contains(query)) continue;
        (e->isArchived ? archived : active) += 1;
        if (e->isArchived == showArchived_) passed.push_back(e);
    }

    column->addWidget(clinicalPatientHeader(faceOf(store_), *patient_.owner, patient_.pet, patient_.branchName()));
    if (QWidget *scope = clinicalScopeNotice(faceOf(store_))) column->addWidget(scope);
    if (!branchMatch) column->addWidget(clinicalBranchWarning(mismatchText(patient_)));
    auto *chip = clinicalArchiveChip(showArchived_, showArchived_ ? archived : active, AppIcon::medicalBag,
                                     [this] { setShowArchived(!showArchived_); });
    // The button stays visible but disabled when the permission or the branch does not fit.
    auto *add = kit::button(QStringLiteral("Yeni muayene"), "newExamination", ButtonKind::filled,
                            kit::EnterPress::never, lineIcon(LineIcon::add, theme::onPrimary));
    add->setEnabled(mayManage && branchMatch);
    // A QCoro task starts running at once and goes on after its Task object is gone, so the slot
    // can let the local go out of scope. The same pattern is used by the other click handlers
    // here.
    connect(add, &QPushButton::clicked, this, [this] { auto task = openEditor(nullptr); });
    column->addWidget(clinicalListToolbar(search_, chip, add));
    // QWidget::setParent() hides the widget it moves. Without this call the search field would be
    // missing after the build.
    search_->show();
    if (passed.empty())
        column->addWidget(clinicalEmptyState(
            AppIcon::medicalBag, QStringLiteral("Bu hayvan için henüz muayene kaydı yok."), "examinationsEmpty"));
    const bool manage = mayManage && branchMatch;
    // The row maker holds its own copies of the filtered list and of the manage flag, so it does
    // not depend on locals of build() if a row is made after that has returned.
    column->addWidget(new kit::GrowingRows(
        scrollArea(), int(passed.size()),
        [this, passed, manage](int i) { return card(passed[std::size_t(i)], manage); }, column->spacing()));
    column->addStretch(1);
}

// Makes one row of the list. A tap on the card and the "Detay" button run the same handler, and
// the menu with edit and archive is left out altogether when the viewer may not manage the record.
QWidget *VeterinaryExaminationsPage::card(const std::shared_ptr<VeterinaryExamination> &examination, bool manage) {
    auto *card = kit::cardBox("examinationCard");
    card->setProperty("recordId", examination->id);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(12, 10, 8, 10);
    row->setSpacing(10);
    row->addWidget(kit::iconLabel(appIcon(AppIcon::medicalBag, theme::primary), 22), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(kit::textLabel(formatDateTime(examination->examinedAt), 14, QFont::Bold, {}, "examinationTime"));
    auto *title = kit::paragraph(examinationTitle(*examination), 13.5);
    title->setObjectName(QStringLiteral("examinationTitle"));
    // Limits the title to about two lines: with a line spacing of 18 px the height ends at 40 px.
    // A long diagnosis therefore cannot stretch its card.
    title->setMaximumHeight(title->fontMetrics().lineSpacing() * 2 + 4);
    texts->addWidget(title);
    texts->addWidget(kit::textLabel(clinicalStaffLine(faceOf(store_), examination->staffId), 12, QFont::Normal,
                                    theme::mutedText, "examinationStaff"));
    row->addLayout(texts, 1);
    // The handlers capture the shared pointer by value, so the record stays alive for as long as
    // the card can be clicked, even if the list has been replaced.
    const auto open = [this, examination] {
        auto task = openVeterinaryExaminationDetailPage(this, patient_, examination);
    };
    auto *detail = kit::button(QStringLiteral("Detay"), "examinationDetail", ButtonKind::text);
    connect(detail, &QPushButton::clicked, this, open);
    row->addWidget(detail, 0, Qt::AlignVCenter);
    if (manage) {
        auto *more = clinicalRecordMenu(
            QStringLiteral("Muayene işlemleri"), "examinationMenu", examination->isArchived,
            [this, examination] { auto task = openEditor(examination); },
            [this, examination] { auto task = archive(examination); });
        row->addWidget(more, 0, Qt::AlignVCenter);
    }
    kit::onTap(card, open);
    return card;
}

// A null examination means a new one. The branch is checked here as well as at the buttons,
// because the selected branch can differ from the one the buttons were built for.
QCoro::Task<> VeterinaryExaminationsPage::openEditor(std::shared_ptr<VeterinaryExamination> examination) {
    if (!patient_.branchMatches()) co_return;
    co_await openVeterinaryExaminationEditorPage(this, patient_, std::move(examination));
}

// Flips the archive state. Archiving asks first and names what stays linked, while restoring goes
// straight to the store. The shared pointer is a by-value parameter, so the coroutine keeps the
// record alive while the question is open.
QCoro::Task<> VeterinaryExaminationsPage::archive(std::shared_ptr<VeterinaryExamination> examination) {
    QPointer<VeterinaryExaminationsPage> self(this);
    if (!examination->isArchived) {
        const bool yes = co_await confirmArchive(this, archiveQuestion(faceOf(store_), *examination));
        // The page can be closed while the question is open. The check has to come before store_
        // is used, as that is a member of the page.
        if (!yes || !self) co_return;
    }
    const std::optional<QString> refusal =
        setVeterinaryExaminationArchived(store_, *examination, !examination->isArchived);
    // Only a refusal is shown. No rebuild is asked for here, since the constructor has already
    // signed the page up for changes to the examinations collection.
    if (self && refusal) showSnackBar(this, *refusal);
}

// ---- Editor

namespace {

// The form for a new, a follow-up or an existing examination. The text edits are made once and
// carried from build to build; the other controls are made anew and write what is picked into
// members, from which both build() and save() read. Any handler may therefore call rebuild()
// without losing input.
class ExaminationEditorPage : public ClinicalPage {
public:
    // The base class is initialised first, so patient.store is read before patient is moved into
    // patient_.
    ExaminationEditorPage(PatientContext patient, std::shared_ptr<VeterinaryExamination> examination,
                          QString followUpType, QString followUpId, QString initialComplaint,
                          std::function<QCoro::Task<>()> onOpenSource)
        : ClinicalPage(patient.store, QStringLiteral("examinationEditor")),
          patient_(std::move(patient)),
          examination_(std::move(examination)),
          followUpType_(std::move(followUpType)),
          followUpId_(std::move(followUpId)),
          onOpenSource_(std::move(onOpenSource)) {
        const VeterinaryExamination *e = examination_.get();
        const auto text = [this](const char *name, const QString &value) {
            auto *edit = new QPlainTextEdit(value, this);
            edit->setObjectName(QLatin1String(name));
            // Tab moves on to the next field instead of typing a tab character into the text.
            edit->setTabChangesFocus(true);
            const int line = edit->fontMetrics().lineSpacing();
            // The edit may be between two and five lines high, plus 18 px around the text: with a
            // line spacing of 20 px that is 58 to 118 px.
            edit->setMinimumHeight(line * 2 + 18);
            edit->setMaximumHeight(line * 5 + 18);
            return edit;
        };
        // The initial complaint is used for a new record only; an existing one keeps its own
        // complaint, even when that is empty.
        complaint_ = text("complaint", e ? e->complaint : initialComplaint);
        anamnesis_ = text("anamnesis", e ? e->anamnesis : QString());
        findings_ = text("findings", e ? e->findings : QString());
        diagnosis_ = text("diagnosis", e ? e->diagnosis : QString());
        treatment_ = text("treatment", e ? e->treatment : QString());
        prescription_ = text("legacyPrescription", e ? e->prescription : QString());
        notes_ = text("notes", e ? e->notes : QString());
        category_ = e ? e->diagnosisCategory : QString();
        // A new examination starts at the current time, with no control date and no staff member
        // chosen.
        examinedAt_ = e ? e->examinedAt : LocalDateTime::now();
        controlAt_ = e ? e->controlAt : std::nullopt;
        staffId_ = e ? e->staffId : QString();
        // Records what the examination looked like when the editor opened, as the basis of the
        // conflict check in save(). It is set exactly when examination_ is set, and save() relies
        // on that when it dereferences opened_.
        if (e) opened_ = OpenedRecord<VeterinaryExamination>{*e, {}, {}};
    }

    void build() override {
        const bool match = patient_.branchMatches();
        // An existing record decides the title first; a follow-up source id matters for new ones
        // only, and an id of nothing but spaces counts as none.
        const QString title = examination_                       ? QStringLiteral("Muayeneyi düzenle")
                              : !followUpId_.trimmed().isEmpty() ? QStringLiteral("Kontrol muayenesi")
                                                                 : QStringLiteral("Yeni muayene");
        // The typed texts outlive the build.
        for (QPlainTextEdit *edit : texts()) edit->setParent(this);
        QVBoxLayout *column = beginBody(title);

        QWidget *trailing = nullptr;
        // The button needs both a source id and a way to open it, so a follow-up without a
        // callback simply has no button in the header.
        if (!followUpId_.trimmed().isEmpty() && onOpenSource_) {
            auto *source = kit::button(QStringLiteral("Önceki kaydı aç"), "openFollowUpSource", ButtonKind::filled,
                                       kit::EnterPress::never, lineIcon(LineIcon::openInNew, theme::onPrimary));
            connect(source, &QPushButton::clicked, this, [open = onOpenSource_] { auto task = open(); });
            trailing = source;
        }
        column->addWidget(
            clinicalPatientHeader(faceOf(store_), *patient_.owner, patient_.pet, patient_.branchName(), trailing));
        if (!match) column->addWidget(clinicalBranchWarning(mismatchText(patient_)));

        auto *examined =
            new ClinicalPickField(QStringLiteral("Muayene tarihi"), AppIcon::calendarMonth, "examinedAtField");
        examined->setValue(formatDateTime(examinedAt_));
        auto *control =
            new ClinicalPickField(QStringLiteral("Kontrol tarihi"), AppIcon::eventAvailable, "controlAtField");
        control->setValue(controlAt_ ? formatDateTime(*controlAt_) : kNotGiven);
        // The choice is written straight to the member without a rebuild, as the field already
        // shows it.
        auto *staff = new ClinicalStaffField(store_, patient_.owner->branchId, staffId_, match,
                                             [this](const QString &id) { staffId_ = id; });
        // On a branch mismatch the date fields get no tap handlers, so they show their values but
        // cannot be changed. The clear action exists only while there is a control date to remove.
        if (match) {
            examined->setTap([this] { auto task = pickExaminedAt(); });
            control->setTap([this] { auto task = pickControlAt(); });
            if (controlAt_)
                control->setClear([this] {
                    // The rebuild is what turns the field back to "Belirtilmedi" and takes its
                    // clear action away.
                    controlAt_.reset();
                    rebuild();
                });
        }
        column->addWidget(sideBySide({examined, control, staff}, 900));

        auto *categoryBox = new QComboBox;
        categoryBox->setObjectName(QStringLiteral("diagnosisCategory"));
        categoryBox->setPlaceholderText(QStringLiteral("İstatistik için standart kategori seçin"));
        categoryBox->addItems(examinationDiagnosisCategories());
        // A stored category outside the list stays as it is until another is chosen.
        if (!category_.isEmpty() && !examinationDiagnosisCategories().contains(category_))
            categoryBox->addItem(category_);
        // An empty category is not found, so findText() gives -1, which leaves nothing selected
        // and lets the placeholder show.
        categoryBox->setCurrentIndex(categoryBox->findText(category_));
        // QComboBox::activated is sent for a choice by the user, not for setCurrentIndex(), so
        // building the page never overwrites category_.
        connect(categoryBox, &QComboBox::activated, this,
                [this, categoryBox](int index) { category_ = categoryBox->itemText(index); });
        const auto field = [](const QString &label, QWidget *edit) { return kit::labelled(label, edit); };
        column->addWidget(sideBySide({field(QStringLiteral("Şikâyet / başvuru nedeni"), complaint_),
                                      field(QStringLiteral("Anamnez"), anamnesis_)},
                                     900));
        column->addWidget(sideBySide({field(QStringLiteral("Muayene bulguları"), findings_),
                                      field(QStringLiteral("Vaka / teşhis kategorisi"), categoryBox)},
                                     900));
        column->addWidget(sideBySide(
            {field(QStringLiteral("Teşhis"), diagnosis_), field(QStringLiteral("Tedavi / uygulama"), treatment_)},
            900));
        column->addWidget(field(QStringLiteral("Ek not"), notes_));
        // The old free-text prescription is offered only where it holds text. The question is
        // asked again at each build, so a text the user has emptied loses its field at the next
        // rebuild. Its content goes into the form in both cases.
        if (!prescription_->toPlainText().trimmed().isEmpty())
            column->addWidget(field(QStringLiteral("Eski reçete / ilaç planı"), prescription_));
        else
            prescription_->hide();
        // The edits were hidden by the change of parent above and must be shown again. The
        // exception is the old prescription when it was not placed in a labelled field: its parent
        // is then still the page, and showing it would leave it lying loose over the layout.
        for (QPlainTextEdit *edit : texts())
            if (edit != prescription_ || edit->parentWidget() != this) edit->show();

        column->addWidget(structuredPrescriptionAction(match));
        error_ = kit::errorLine("examinationError");
        column->addWidget(error_);
        // The label is new in each build while the text is kept in a member, which is how a
        // refusal survives the rebuild that shows it.
        kit::setError(error_, error_text_);

        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(10);
        auto *cancel = kit::button(QStringLiteral("Vazgeç"), "examinationCancel", ButtonKind::outlined);
        auto *save = kit::button(QStringLiteral("Kaydet"), "examinationSave", ButtonKind::filled);
        save->setEnabled(match);
        connect(cancel, &QPushButton::clicked, this, [this] { leave(); });
        // The local button named save hides the method of that name, hence the explicit this.
        connect(save, &QPushButton::clicked, this, [this] { auto task = this->save(false); });
        buttons->addWidget(cancel, 1);
        buttons->addWidget(save, 1);
        column->addLayout(buttons);
        column->addStretch(1);
    }

    // Stores the form and closes the editor; with openPrescription it first leads on to a
    // prescription for the stored examination. The steps are ordered so that the prescription can
    // refer to the examination's id, which a new record has only after the store has accepted it.
    QCoro::Task<> save(bool openPrescription) {
        QPointer<ExaminationEditorPage> self(this);
        // The values are copied out of the widgets before the first suspension, so what is stored
        // is what stood in the form when the button was pressed.
        ExaminationForm form{.staffId = staffId_,
                             .examinedAt = examinedAt_,
                             .complaint = complaint_->toPlainText(),
                             .anamnesis = anamnesis_->toPlainText(),
                             .findings = findings_->toPlainText(),
                             .diagnosisCategory = category_,
                             .diagnosis = diagnosis_->toPlainText(),
                             .treatment = treatment_->toPlainText(),
                             .prescription = prescription_->toPlainText(),
                             .notes = notes_->toPlainText(),
                             .controlAt = controlAt_};
        // The link to the source record is given only when the examination is created. An update
        // leaves both form fields at their defaults.
        if (!examination_) {
            form.followUpSourceType = followUpType_;
            form.followUpSourceId = followUpId_;
        }
        // The store operation is passed as a callback, so the helper can deal with changes made at
        // another desk around it. Its lambda captures by reference, which works because the locals
        // live in this coroutine's frame while it is awaited.
        const auto refusal = co_await saveAskingAboutOtherDesk(
            this, opened_, QStringLiteral("%1 hastasının muayene kaydı").arg(patient_.pet.name), fieldLabel, [&] {
                return examination_ ? updateVeterinaryExamination(store_, *examination_, *patient_.owner, patient_.pet,
                                                                  form, &*opened_)
                                    : addVeterinaryExamination(store_, *patient_.owner, patient_.pet, form);
            });
        // The page check must stand first, as the lines below use members. The conflict text ends
        // the save without an error line; the editor stays open with its input.
        if (!self || refusal == kEditConflictText) co_return;
        if (refusal) {
            error_text_ = refusal;
            rebuild();
            co_return;
        }
        // An update goes on with the record it was given, while a new one has to be looked up. If
        // that lookup finds nothing, the prescription step is skipped and the editor closes as
        // after a plain save, since the examination is stored by then.
        std::shared_ptr<VeterinaryExamination> saved = examination_ ? examination_ : justAdded();
        if (openPrescription && saved) {
            // The prescription starts with the diagnosis, staff member and time of this
            // examination, so they need not be entered twice.
            PrescriptionStart start{.diagnosis = form.diagnosis.trimmed(),
                                    .examinationId = saved->id,
                                    .staffId = staffId_,
                                    .prescribedAt = examinedAt_};
            const auto prescription = co_await openVeterinaryPrescriptionEditorPage(this, patient_, start);
            if (!self) co_return;
            // No prescription comes back if that editor ends without one. The examination remains
            // stored, and this editor still finishes with true.
            if (prescription) {
                co_await openVeterinaryPrescriptionDetailPage(this, patient_, prescription);
                if (!self) co_return;
            }
        }
        finish(true);
    }

private:
    // Used by build() to rescue the edits from the old body and to show them again. A new text
    // field has to be added here too, or it would be left behind in the body being replaced.
    std::vector<QPlainTextEdit *> texts() const {
        return {complaint_, anamnesis_, findings_, diagnosis_, treatment_, prescription_, notes_};
    }

    // The editor's own names of the examination's fields.
    static QString fieldLabel(const QString &key) {
        // Keys are the record's field names and values are the labels used in build(), so a
        // conflict is described in the words the user sees. A key that is not in the table gives
        // an empty string.
        static const QHash<QString, QString> labels = {
            {QStringLiteral("examinedAt"), QStringLiteral("Muayene tarihi")},
            {QStringLiteral("controlAt"), QStringLiteral("Kontrol tarihi")},
            {QStringLiteral("staffId"), QStringLiteral("Personel / hekim")},
            {QStringLiteral("complaint"), QStringLiteral("Şikâyet / başvuru nedeni")},
            {QStringLiteral("anamnesis"), QStringLiteral("Anamnez")},
            {QStringLiteral("findings"), QStringLiteral("Muayene bulguları")},
            {QStringLiteral("diagnosisCategory"), QStringLiteral("Vaka / teşhis kategorisi")},
            {QStringLiteral("diagnosis"), QStringLiteral("Teşhis")},
            {QStringLiteral("treatment"), QStringLiteral("Tedavi / uygulama")},
            {QStringLiteral("prescription"), QStringLiteral("Eski reçete / ilaç planı")},
            {QStringLiteral("notes"), QStringLiteral("Ek not")},
        };
        return labels.value(key);
    }

    // The add operation answers only a refusal: the new record is the last one of this patient at that time.
    std::shared_ptr<VeterinaryExamination> justAdded() const {
        // Searches from the end, so of two examinations of this pet with the same time the one
        // later in the list is taken. The time is compared with examinedAt_, the value just saved,
        // which is why the lookup has to run before the user can pick another date.
        const auto &list = faceOf(store_).veterinaryExaminations;
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            const VeterinaryExamination &e = **it;
            if (e.businessId == QLatin1String("vudi-vevev") && e.branchId == faceOf(store_).currentBranchId &&
                e.customerId == patient_.owner->id && e.petProfileId == patient_.pet.id && e.examinedAt == examinedAt_)
                return *it;
        }
        return nullptr;
    }

    // Builds the box whose button saves the examination and goes on to a prescription. It is
    // disabled under the same condition as the plain save button.
    QWidget *structuredPrescriptionAction(bool enabled) {
        auto *box = new kit::PaintedBox(theme::surface, theme::outline, 1, "structuredPrescriptionAction", 8);
        auto *grid = new QHBoxLayout(box);
        grid->setContentsMargins(12, 10, 12, 10);
        grid->setSpacing(10);
        grid->addWidget(kit::iconLabel(lineIcon(LineIcon::medicine, theme::primary), 22), 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(kit::textLabel(QStringLiteral("Yapılandırılmış reçete"), 13.5, QFont::Bold));
        auto *line = new kit::ElidedLabel(QStringLiteral("İlaç • doz • sıklık • süre • uygulama • talimat"));
        line->setFont(theme::font(12));
        kit::keepMarksVisible(line);
        texts->addWidget(line);
        auto *button = kit::button(QStringLiteral("Kaydet + Reçete"), "saveWithPrescription", ButtonKind::outlined,
                                   kit::EnterPress::never, lineIcon(LineIcon::medicine, theme::primary));
        button->setEnabled(enabled);
        connect(button, &QPushButton::clicked, this, [this] { auto task = save(true); });
        // ColumnsGrid arranges widgets, so the texts and the button are each wrapped in one. The
        // stretch before the button keeps it at the right edge in both arrangements.
        auto *side = new QWidget;
        auto *sideRow = new QHBoxLayout(side);
        sideRow->setContentsMargins(0, 0, 0, 0);
        sideRow->addLayout(texts, 1);
        auto *buttonRow = new QWidget;
        auto *buttonLine = new QHBoxLayout(buttonRow);
        buttonLine->setContentsMargins(0, 0, 0, 0);
        buttonLine->addStretch(1);
        buttonLine->addWidget(button);
        // From 720 px the button stands at the right of the texts, below that under them.
        auto *arranged = new ColumnsGrid(
            {side, buttonRow}, [](int width) { return width >= 720 ? 2 : 1; }, 8, 8);
        grid->addWidget(arranged, 1);
        return box;
    }

    // Offers dates from 2020 to 2100 and starts at the current value. Cancelling changes nothing.
    QCoro::Task<> pickExaminedAt() {
        QPointer<ExaminationEditorPage> self(this);
        const auto chosen =
            co_await pickClinicalDateTime(this, LocalDateTime(2020, 1, 1), examinedAt_, LocalDateTime(2100, 1, 1));
        if (!self || !chosen) co_return;
        examinedAt_ = *chosen;
        rebuild();
    }

    QCoro::Task<> pickControlAt() {
        QPointer<ExaminationEditorPage> self(this);
        // Without a control date the picker proposes one week after the examination: 7 * 24 * 3600
        // * 1000000 is 604,800,000,000 microseconds. The first factor is 64 bits wide because the
        // product does not fit into a 32-bit int.
        const LocalDateTime start =
            controlAt_ ? *controlAt_ : examinedAt_.addMicros(std::int64_t(7) * 24 * 3600 * 1000000);
        // The lower limit is the day of the examination without its time. For one on 10 March at
        // 14:30, the proposal is 17 March at 14:30, and any hour of 10 March itself can still be
        // chosen.
        const auto chosen =
            co_await pickClinicalDateTime(this, examinedAt_.dateOnly(), start, LocalDateTime(2100, 1, 1));
        if (!self || !chosen) co_return;
        controlAt_ = *chosen;
        rebuild();
    }

    PatientContext patient_;
    // Null while a new examination is being entered; save() chooses between add and update by it.
    std::shared_ptr<VeterinaryExamination> examination_;
    QString followUpType_;
    QString followUpId_;
    std::function<QCoro::Task<>()> onOpenSource_;
    QPlainTextEdit *complaint_, *anamnesis_, *findings_, *diagnosis_, *treatment_, *prescription_, *notes_;
    QString category_;
    LocalDateTime examinedAt_;
    std::optional<LocalDateTime> controlAt_;
    QString staffId_;
    std::optional<OpenedRecord<VeterinaryExamination>> opened_;
    // Written by save() on a refusal and read by build(). It is not reset elsewhere, so the
    // message remains through rebuilds caused by picking a date.
    std::optional<QString> error_text_;
    QLabel *error_ = nullptr;
};

}  // namespace

// Answers whether the examination was saved. A page that ends without a result gives an invalid
// QVariant, which converts to false.
QCoro::Task<bool> openVeterinaryExaminationEditorPage(QWidget *context, PatientContext patient,
                                                      std::shared_ptr<VeterinaryExamination> examination) {
    auto *page = new ExaminationEditorPage(std::move(patient), std::move(examination), {}, {}, {}, {});
    const QVariant result = co_await openClinicalPage(context, page);
    co_return result.toBool();
}

QCoro::Task<bool> openVeterinaryFollowUpExaminationEditorPage(QWidget *context, PatientContext patient,
                                                              QString followUpSourceId, QString followUpSourceType,
                                                              QString initialComplaint,
                                                              std::function<QCoro::Task<>()> onOpenSource) {
    // This function takes the source id before its type, while the constructor takes the type
    // first. Both are QStrings, so the compiler would not notice a swap.
    auto *page =
        new ExaminationEditorPage(std::move(patient), nullptr, std::move(followUpSourceType),
                                  std::move(followUpSourceId), std::move(initialComplaint), std::move(onOpenSource));
    const QVariant result = co_await openClinicalPage(context, page);
    co_return result.toBool();
}

// ---- Detail

namespace {

// Joins the first two medicine names that are not blank: the items "", "A", "B" and "C" give "A •
// B". The result is empty when no item has a name, and callers put another text in its place.
QString medicineSummary(const VeterinaryPrescription &rx) {
    QStringList names;
    for (const auto &item : rx.items)
        if (const QString name = item.medicineName.trimmed(); !name.isEmpty() && names.size() < 2) names << name;
    return names.join(QStringLiteral(" • "));
}

// Shows one examination and what hangs on it. The base class holds the record and the patient and
// is given the store operation for archiving, so this class adds the content, the ticket and the
// prescriptions.
class ExaminationDetailPage : public ClinicalRecordPage<VeterinaryExamination> {
public:
    ExaminationDetailPage(PatientContext patient, std::shared_ptr<VeterinaryExamination> examination)
        : ClinicalRecordPage(std::move(patient), std::move(examination), QStringLiteral("examinationDetail"),
                             examinationTexts(), setVeterinaryExaminationArchived) {}

    void build() override {
        const VeterinaryExamination &e = *record_;
        QVBoxLayout *column = beginBody(QStringLiteral("Muayene detayı"));
        // The branch compared here is the one stored in the examination, not the owner's, because
        // the record is what would be changed.
        const bool mayEdit = faceOf(store_).hasPermission(UserPermission::appointmentsManage) &&
                             e.branchId == faceOf(store_).currentBranchId;
        addRecordActions(mayEdit, mayEdit);
        addBarAction(exportButton(e));
        const auto ticket = veterinaryExaminationTicketFor(faceOf(store_), e);
        // With a ticket present, the permission to view tickets is enough. Without one, pressing
        // the button leads to adding the examination to a ticket, so the permission to manage them
        // is needed as well.
        if (faceOf(store_).hasPermission(UserPermission::ticketsView) &&
            (ticket || faceOf(store_).hasPermission(UserPermission::ticketsManage))) {
            auto *bill = kit::button(QStringLiteral("Adisyon"), "examination-ticket-action", ButtonKind::outlined,
                                     kit::EnterPress::never, lineIcon(LineIcon::receipt, theme::primary));
            connect(bill, &QPushButton::clicked, this, [this] { auto task = openTicket(); });
            addBarAction(bill);
        }

        column->addWidget(clinicalPatientHeader(faceOf(store_), *patient_.owner, patient_.pet,
                                                clinicalBranchName(faceOf(store_), e.branchId)));
        column->addWidget(pair(QStringLiteral("Personel / hekim"), staffNameOr(faceOf(store_), e.staffId, kNotGiven),
                               QStringLiteral("Kaydı oluşturan"), e.createdByName));
        // Three columns from a width of 900 px, a single one below that.
        column->addWidget(new ColumnsGrid(
            {clinicalDetailBlock(QStringLiteral("Muayene tarihi"), detailValue(formatDateTime(e.examinedAt))),
             controlBlock(e.controlAt), prescriptionsBlock()},
            [](int w) { return w >= 900 ? 3 : 1; }, 8, 8));
        column->addWidget(pair(QStringLiteral("Şikâyet"), e.complaint, QStringLiteral("Anamnez"), e.anamnesis));
        column->addWidget(pair(QStringLiteral("Bulgular"), e.findings, QStringLiteral("Vaka / teşhis kategorisi"),
                               e.diagnosisCategory));
        column->addWidget(pair(QStringLiteral("Teşhis"), e.diagnosis, QStringLiteral("Tedavi"), e.treatment));
        column->addWidget(clinicalDetailBlock(QStringLiteral("Not"), e.notes, "notesBlock"));
        // The old free-text prescription gets a block only when it has content, whereas the fields
        // above have a fixed place.
        if (const QString legacy = e.prescription.trimmed(); !legacy.isEmpty())
            column->addWidget(clinicalDetailBlock(QStringLiteral("Eski reçete / ilaç planı"), legacy, "legacyBlock"));
        column->addStretch(1);
    }

    QCoro::Task<bool> openEditor() override {
        co_return co_await openVeterinaryExaminationEditorPage(this, patient_, record_);
    }

    // The leading :: is required: inside the class the plain name finds this method, which takes
    // no arguments and hides the function in the namespace.
    QString archiveQuestion() const override { return ::archiveQuestion(faceOf(store_), *record_); }

    // Shows the examination's ticket, or lets the user pick a service and adds the examination to
    // a ticket with it. An existing ticket ends the method early, so a second press shows the
    // ticket instead of adding another entry.
    QCoro::Task<> openTicket() {
        QPointer<ExaminationDetailPage> self(this);
        if (const auto ticket = veterinaryExaminationTicketFor(faceOf(store_), *record_)) {
            showTicket(ticket);
            co_return;
        }
        // Asked again here because the button is also offered to those who may only view, as long
        // as a ticket exists; by the time of the press that ticket may be gone.
        if (!faceOf(store_).hasPermission(UserPermission::ticketsManage)) co_return;
        std::vector<std::shared_ptr<ServiceItem>> services;
        for (const auto &service : faceOf(store_).services)
            if (service->businessId == QLatin1String("vudi-vevev") && service->isActive) services.push_back(service);
        // The stable sort keeps services of the same name in the order of the store.
        std::stable_sort(services.begin(), services.end(),
                         [](const auto &a, const auto &b) { return a->name < b->name; });
        using S = std::shared_ptr<ServiceItem>;
        // A copy, so the prices in the picker are worked out for one unchanging state of the
        // customer while it is open. The ticket below is given the current owner instead.
        const Customer owner = *patient_.owner;
        std::function<QString(const S &)> priceLine = [this, owner](const S &s) {
            const auto price = calculatePrice(faceOf(store_), owner, *s);
            return money(price.price) + QStringLiteral(" • ") + price.label;
        };
        // The price and its label are part of the search text, so a service can also be found by
        // what its second line shows.
        std::function<QString(const S &)> search = [this, owner](const S &s) {
            const auto price = calculatePrice(faceOf(store_), owner, *s);
            return QStringList{s->name, money(price.price), price.label}.join(QLatin1Char(' '));
        };
        std::function<QString(const S &)> title = [](const S &s) { return s->name; };
        const QIcon icon = appIcon(AppIcon::medicalBag, theme::primary);
        const QString heading = QStringLiteral("Adisyona eklenecek hizmeti seç");
        const QString searchLabel = QStringLiteral("Hizmet ara");
        const QString empty = QStringLiteral("Aktif hizmet bulunamadı.");
        const std::optional<S> picked = co_await showSearchPicker<S>(this, std::move(services), icon, search, priceLine,
                                                                     heading, title, searchLabel, empty);
        // Nothing picked or the page closed: in both cases nothing has been written yet, so the
        // method can simply end.
        if (!picked || !self) co_return;
        const auto refusal =
            addVeterinaryExaminationToTicket(store_, *patient_.owner, *record_, patient_.pet, **picked);
        if (refusal) {
            showSnackBar(this, *refusal);
            co_return;
        }
        // The add operation answers only a refusal, so the ticket has to be looked up afterwards.
        // If it is not found, the message says that it was created but could not be opened, so the
        // user does not try again.
        if (const auto ticket = veterinaryExaminationTicketFor(faceOf(store_), *record_))
            showTicket(ticket);
        else
            showSnackBar(this, QStringLiteral("Muayene adisyonu oluşturuldu ancak açılamadı."), 4000);
    }

private:
    void showTicket(const std::shared_ptr<SalesTicket> &ticket) {
        // The action is supplied from outside through the patient context and may be unset;
        // calling an empty std::function would throw.
        if (patient_.areas.actions.showSalesTicket) patient_.areas.actions.showSalesTicket(this, ticket, store_);
    }

    QWidget *exportButton(const VeterinaryExamination &) {
        // The document is put together when the builder is called, not when the button is made, so
        // it holds the record as it is at that moment.
        auto builder = [this] {
            return veterinaryExaminationDocument(*record_, *patient_.owner, patient_.pet, faceOf(store_));
        };
        return new ExportMenuButton(builder, QStringLiteral("Dışa aktar"), true, true);
    }

    static QWidget *pair(const QString &label1, const QString &value1, const QString &label2, const QString &value2) {
        auto *row = sideBySide(
            {clinicalDetailBlock(label1, detailValue(value1)), clinicalDetailBlock(label2, detailValue(value2))}, 760,
            8);
        row->setEqualHeights(true);
        return row;
    }

    QWidget *controlBlock(const std::optional<LocalDateTime> &controlAt) {
        // Whole days are compared: a control today at 09:00 is not yet overdue at 15:00, but is
        // tomorrow. The state is worked out at build time, so a page left open past midnight
        // changes colour at its next build.
        const bool overdue = controlAt && controlAt->dateOnly() < LocalDateTime::now().dateOnly();
        const theme::Tone tone = overdue ? theme::dangerTone : theme::infoTone;
        auto *box = controlAt ? new kit::PaintedBox(tone.fill, theme::withAlpha(tone.text, 0.55), 1,
                                                    "examination-control-date-highlight", 8)
                              : new kit::PaintedBox(theme::neutralTone.fill, theme::divider, 1,
                                                    "examination-control-date-highlight", 8);
        // Exposes the state as a property, since the object name is the same with and without a
        // date.
        box->setProperty("overdue", overdue);
        auto *row = new QHBoxLayout(box);
        row->setContentsMargins(12, 9, 12, 10);
        row->setSpacing(8);
        const QColor colour = controlAt ? tone.text : theme::hintText;
        row->addWidget(kit::iconLabel(appIcon(AppIcon::eventAvailable, colour), 20), 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(3);
        texts->addWidget(kit::textLabel(QStringLiteral("Kontrol tarihi"), 11.5, QFont::Bold,
                                        controlAt ? tone.text : theme::mutedText, "detailLabel"));
        auto *value = kit::textLabel(controlAt ? formatDateTime(*controlAt) : kNotGiven, 13.5,
                                     controlAt ? QFont::ExtraBold : QFont::Normal, controlAt ? tone.text : QColor(),
                                     "detailValue");
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        texts->addWidget(value);
        texts->addStretch(1);
        row->addLayout(texts, 1);
        return box;
    }

    RecordList<VeterinaryPrescription> linked() const {
        // Goes through the prescriptions of this customer and pet in the record's own branch, then
        // keeps the active ones written for this examination.
        RecordList<VeterinaryPrescription> linked;
        for (const auto &rx : clinicalRecordsForBranch<VeterinaryPrescription>(faceOf(store_), record_->branchId,
                                                                               {patient_.owner->id, patient_.pet.id}))
            if (rx->examinationId == record_->id && !rx->isArchived) linked.push_back(rx);
        return linked;
    }

    // The block has three forms. None gives a neutral box with "Belirtilmedi", one gives its
    // medicines and a direct button, and several give their number and a menu to choose from.
    QWidget *prescriptionsBlock() {
        const auto prescriptions = linked();
        const QColor fill =
            prescriptions.empty() ? theme::neutralTone.fill : theme::withAlpha(theme::secondaryContainer, 0.35);
        auto *box = new kit::PaintedBox(fill, theme::divider, 1, "examination-structured-prescription-block", 8);
        auto *row = new QHBoxLayout(box);
        row->setContentsMargins(12, 9, 8, 10);
        row->setSpacing(8);
        row->addWidget(kit::iconLabel(lineIcon(LineIcon::medicine, theme::primary), 20), 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(3);
        texts->addWidget(kit::textLabel(QStringLiteral("Yapılandırılmış reçete"), 11.5, QFont::Bold, theme::mutedText,
                                        "detailLabel"));
        QString value = kNotGiven;
        if (prescriptions.size() == 1) {
            value = medicineSummary(*prescriptions.front());
            // A single prescription without medicine names is described by its number of items:
            // two unnamed ones give "2 ilaç".
            if (value.isEmpty()) value = QStringLiteral("%1 ilaç").arg(prescriptions.front()->items.size());
        } else if (prescriptions.size() > 1) {
            value = QStringLiteral("%1 reçete").arg(prescriptions.size());
        }
        auto *valueLabel = new kit::ElidedLabel(value);
        valueLabel->setObjectName(QStringLiteral("detailValue"));
        valueLabel->setFont(theme::font(13.5, QFont::DemiBold));
        kit::keepMarksVisible(valueLabel);
        texts->addWidget(valueLabel);
        texts->addStretch(1);
        row->addLayout(texts, 1);
        if (prescriptions.size() == 1) {
            auto *open = kit::button(QStringLiteral("Reçeteyi aç"), "openLinkedPrescription", ButtonKind::text,
                                     kit::EnterPress::never, lineIcon(LineIcon::openInNew, theme::primary));
            // The handler holds its own shared pointer, so the prescription outlives the local
            // list it was taken from.
            connect(open, &QPushButton::clicked, this, [this, rx = prescriptions.front()] { openPrescription(rx); });
            row->addWidget(open, 0, Qt::AlignVCenter);
        } else if (prescriptions.size() > 1) {
            auto *menuButton = new QToolButton;
            menuButton->setObjectName(QStringLiteral("openLinkedPrescription"));
            menuButton->setText(QStringLiteral("Reçeteyi aç"));
            menuButton->setToolTip(QStringLiteral("Reçeteyi aç"));
            menuButton->setPopupMode(QToolButton::InstantPopup);
            menuButton->setCursor(Qt::PointingHandCursor);
            // QToolButton::setMenu() does not take ownership, so the menu gets the button as its
            // parent and is deleted along with it.
            auto *menu = new QMenu(menuButton);
            for (const auto &rx : prescriptions) {
                const QString summary = medicineSummary(*rx);
                // A prescription without medicine names is listed by its date, so no menu entry is
                // left blank.
                QAction *item = menu->addAction(summary.isEmpty() ? formatDateTime(rx->prescribedAt) : summary);
                connect(item, &QAction::triggered, this, [this, rx] { openPrescription(rx); });
            }
            menuButton->setMenu(menu);
            row->addWidget(menuButton, 0, Qt::AlignVCenter);
        }
        return box;
    }

    void openPrescription(const std::shared_ptr<VeterinaryPrescription> &rx) {
        auto task = openVeterinaryPrescriptionDetailPage(this, patient_, rx);
    }
};

}  // namespace

QCoro::Task<> openVeterinaryExaminationDetailPage(QWidget *context, PatientContext patient,
                                                  std::shared_ptr<VeterinaryExamination> examination) {
    // A null record ends the call before a page is made, as the detail page dereferences its
    // record without asking.
    if (!examination) co_return;
    co_await openClinicalPage(context, new ExaminationDetailPage(std::move(patient), std::move(examination)));
}
