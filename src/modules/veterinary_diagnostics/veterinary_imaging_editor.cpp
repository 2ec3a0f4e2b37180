/*
 * Shows the form for a new imaging study or for changing a stored one, and hands the result to the
 * store. The page copies the record's values into its own fields and widgets, the pickers and
 * menus change those copies, and save() gathers them into a form for the store. A choice that
 * alters what is shown calls rebuild(), so the text fields are created once and carried from one
 * body to the next. A new study also has a draft record, which holds the files attached before the
 * first save. The opener at the end deletes those files unless the page finished with a true
 * result.
 */
#include <QBoxLayout>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <algorithm>
#include <array>

#include "core/cloud/veterinary_attachment_files.h"
#include "core/records/business.h"
#include "core/rules/formatters.h"
#include "core/rules/veterinary_labels.h"
#include "core/store/app_store_branches.h"
#include "core/store/app_store_imaging.h"
#include "core/store/store_face.h"
#include "kit/form_pieces.h"
#include "kit/page_kit.h"
#include "kit/theme.h"
#include "modules/veterinary_diagnostics/veterinary_attachments_section.h"
#include "modules/veterinary_diagnostics/veterinary_imaging_page.h"
#include "shared/edit_conflicts.h"

namespace {

using Record = VeterinaryImagingRecord;
using RecordPtr = std::shared_ptr<Record>;

// The editor's own names of the study's fields.
QString imagingFieldLabel(const QString &key) {
    // save() passes this function on as the source of field names, so the keys must match those
    // used for the record's fields there. The map is built on the first call and kept.
    static const QHash<QString, QString> labels = {
        {QStringLiteral("imagingType"), QStringLiteral("Görüntüleme türü")},
        {QStringLiteral("studyName"), QStringLiteral("Görüntüleme / inceleme adı")},
        {QStringLiteral("requestedAt"), QStringLiteral("İstem tarihi")},
        {QStringLiteral("performedAt"), QStringLiteral("Uygulama tarihi")},
        {QStringLiteral("staffId"), QStringLiteral("Personel / Hekim")},
        {QStringLiteral("bodyRegion"), QStringLiteral("Vücut bölgesi")},
        {QStringLiteral("projections"), QStringLiteral("Pozisyon / Projeksiyon")},
        {QStringLiteral("findings"), QStringLiteral("Bulgular")},
        {QStringLiteral("impression"), QStringLiteral("Sonuç / İzlenim")},
        {QStringLiteral("notes"), QStringLiteral("Not")},
    };
    // A key without an entry gives an empty string.
    return labels.value(key);
}

// The order is that of the entries in the type box: build() turns a type into its position here
// and turns the chosen position back into a type. A type left out of this list could be neither
// shown nor chosen.
constexpr std::array kTypes{VeterinaryImagingType::radiography, VeterinaryImagingType::ultrasound,
                            VeterinaryImagingType::ct,          VeterinaryImagingType::mri,
                            VeterinaryImagingType::endoscopy,   VeterinaryImagingType::other};
constexpr int kWideForm = 900;

// The type beside the name (one to two) from the threshold of its own width, else one above the other.
class TypeAndName : public QWidget {
public:
    // The Ignored policy takes the cells' own preferred widths out of the reckoning, so the
    // stretch factors alone divide the row. At a width of 910, less the spacing of 10, the type
    // gets 300 and the name 600.
    TypeAndName(QWidget *type, QWidget *name) {
        setObjectName(QStringLiteral("imagingTypeAndName"));
        for (QWidget *cell : {type, name}) {
            QSizePolicy policy = cell->sizePolicy();
            policy.setHorizontalPolicy(QSizePolicy::Ignored);
            cell->setSizePolicy(policy);
        }
        box_ = new QBoxLayout(QBoxLayout::TopToBottom, this);
        box_->setContentsMargins(0, 0, 0, 0);
        box_->setSpacing(10);
        box_->addWidget(type, 1, Qt::AlignTop);
        box_->addWidget(name, 2, Qt::AlignTop);
    }

protected:
    // The choice goes by this widget's own width, not the window's: 900 puts the cells side by
    // side, 899 puts them one above the other.
    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        const auto direction = width() >= kWideForm ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
        if (box_->direction() != direction) box_->setDirection(direction);
    }

private:
    QBoxLayout *box_;
};

// Makes a text box that grows from about one line to three. With a line spacing of 20 its height
// stays between 38 and 90, and longer text scrolls inside it. Tab moves on to the next field
// instead of entering a tab character.
QPlainTextEdit *reportField(QWidget *owner, const char *name, const QString &text) {
    auto *edit = new QPlainTextEdit(text, owner);
    edit->setObjectName(QLatin1String(name));
    edit->setTabChangesFocus(true);
    const int line = edit->fontMetrics().lineSpacing();
    edit->setMinimumHeight(line + 18);
    edit->setMaximumHeight(line * 3 + 30);
    return edit;
}

// Active members of the owner's branch whom the user may choose, by name.
std::vector<std::shared_ptr<StaffMember>> staffOptions(const StoreFace &store, const QString &branchId) {
    std::vector<std::shared_ptr<StaffMember>> options;
    for (const auto &member : store.staff)
        if (member->isActive && member->branchIds.contains(branchId) && staffAvailableToCurrentUser(store, *member))
            options.push_back(member);
    // Members of the same name keep the order they have in the store, so the menu does not shuffle
    // between two builds.
    std::stable_sort(options.begin(), options.end(), [](const auto &a, const auto &b) { return a->name < b->name; });
    return options;
}

}  // namespace

// Empties the draft's list before deleting anything, so a second call finds nothing to do. Each
// file has its own try block, so one failure does not keep the others from being removed.
void discardImagingDraftFiles(Record &draft) {
    const auto attachments = std::exchange(draft.attachments, {});
    for (const auto &attachment : attachments) {
        try {
            VeterinaryImagingAttachmentService::deleteLocal(attachment);
        } catch (const std::exception &) {
            // A file that cannot be removed stays behind; leaving the editor goes on.
        }
    }
}

// A null record means a new study. The base class reads patient.store before the patient is moved
// into its member, so that order must stay. The values are copied out of the record, and nothing
// typed here reaches it before save().
VeterinaryImagingEditorPage::VeterinaryImagingEditorPage(PatientContext patient, RecordPtr record)
    : ClinicalPage(patient.store, QStringLiteral("imagingEditor")),
      patient_(std::move(patient)),
      record_(std::move(record)) {
    const Record *r = record_.get();
    type_ = r ? r->imagingType : VeterinaryImagingType::radiography;
    requestedAt_ = r ? r->requestedAt : LocalDateTime::now();
    performedAt_ = r ? r->performedAt : std::nullopt;
    staffId_ = r ? r->staffId : QString();
    // A copy of the record as it was when the editor opened. save() hands it over with the form,
    // and it is set exactly when there is a record to update.
    if (r) opened_ = OpenedRecord<Record>{*r, {}, {}};
    // The fields belong to the page from the start, because they must outlive the bodies that
    // build() puts them into.
    const auto line = [this](const char *name, const QString &hint, const QString &text) {
        auto *edit = kit::lineField(name, hint);
        edit->setParent(this);
        edit->setText(text);
        return edit;
    };
    studyName_ =
        line("imagingStudyName", QStringLiteral("Toraks röntgeni, abdominal USG..."), r ? r->studyName : QString());
    bodyRegion_ =
        line("imagingBodyRegion", QStringLiteral("Toraks, abdomen, sağ diz..."), r ? r->bodyRegion : QString());
    projections_ = line("imagingProjections", QStringLiteral("VD, LL, iki yön..."), r ? r->projections : QString());
    findings_ = reportField(this, "imagingFindings", r ? r->findings : QString());
    impression_ = reportField(this, "imagingImpression", r ? r->impression : QString());
    notes_ = reportField(this, "imagingNotes", r ? r->notes : QString());
    // Only a new study gets a draft and an attachments section. save() later reads just the id and
    // the attachments from the draft; the name and the dates come from the form's own fields.
    if (!r) {
        // Files attached before saving are filed under this id, which the saved study then takes.
        draft_ = std::make_shared<Record>();
        draft_->id = newRecordId(store_, "vet-imaging");
        draft_->businessId = StoreFace::kBusinessId;
        draft_->branchId = faceOf(store_).currentBranchId;
        draft_->customerId = patient_.owner->id;
        draft_->petProfileId = patient_.pet.id;
        draft_->requestedAt = requestedAt_;
        draft_->studyName = QStringLiteral("Taslak");
        attachments_ = new ImagingAttachmentsSection(store_, draft_, this);
        attachments_->setObjectName(QStringLiteral("imagingDraftAttachments"));
    }
}

// Runs again after each choice that calls rebuild(). The text fields and the attachments section
// are first taken back to the page, so they are no longer part of the former body and keep their
// text when it goes.
void VeterinaryImagingEditorPage::build() {
    const std::initializer_list<QWidget *> kept{studyName_, bodyRegion_, projections_, findings_, impression_, notes_};
    for (QWidget *w : kept) w->setParent(this);
    if (attachments_) attachments_->setParent(this);
    QVBoxLayout *column =
        beginBody(record_ ? QStringLiteral("Görüntülemeyi düzenle") : QStringLiteral("Yeni görüntüleme"));
    column->addWidget(clinicalPatientHeader(faceOf(store_), *patient_.owner, patient_.pet, patient_.branchName()));

    // The type box is made anew in each build and takes its selection from type_, so type_ is the
    // value that counts.
    auto *type = new QComboBox;
    type->setObjectName(QStringLiteral("imagingType"));
    for (VeterinaryImagingType t : kTypes) type->addItem(imagingTypeLabel(t));
    // The distance from the start of the list is the entry's index: ct stands third and gives 2.
    type->setCurrentIndex(int(std::find(kTypes.begin(), kTypes.end(), type_) - kTypes.begin()));
    // activated is sent for a choice by the user and not for setCurrentIndex() above. Nothing else
    // on the page depends on the type, so no rebuild follows.
    connect(type, &QComboBox::activated, this, [this](int index) { type_ = kTypes[std::size_t(index)]; });
    studyName_->setFixedHeight(type->sizeHint().height());
    column->addWidget(new TypeAndName(kit::labelled(QStringLiteral("Görüntüleme türü *"), type),
                                      kit::labelled(QStringLiteral("Görüntüleme / inceleme adı *"), studyName_)));

    auto *requested =
        new ClinicalPickField(QStringLiteral("İstem tarihi"), AppIcon::calendarMonth, "imagingRequestedAt");
    requested->setValue(formatDateTime(requestedAt_));
    // The task starts running at once and goes on after the local variable is gone, so nothing has
    // to keep it.
    requested->setTap([this] { auto task = pickDate(false); });
    auto *performed =
        new ClinicalPickField(QStringLiteral("Uygulama tarihi"), AppIcon::calendarMonth, "imagingPerformedAt");
    performed->setValue(performedAt_ ? formatDateTime(*performedAt_) : QStringLiteral("Henüz uygulanmadı"));
    performed->setTap([this] { auto task = pickDate(true); });
    // The date can be cleared only while there is one. Without it the study counts as requested
    // but not yet performed.
    if (performedAt_)
        performed->setClear([this] {
            performedAt_.reset();
            rebuild();
        });
    auto *staff = new ClinicalPickField(QStringLiteral("Personel / Hekim"), AppIcon::badge, "imagingStaff");
    const auto options = staffOptions(faceOf(store_), patient_.owner->branchId);
    const auto chosen =
        std::find_if(options.begin(), options.end(), [this](const auto &m) { return m->id == staffId_; });
    // A stored member who is no longer among the choices shows no selection and stays until another is chosen.
    staff->setValue(staffId_.isEmpty()        ? QStringLiteral("Belirtilmedi")
                    : chosen != options.end() ? (*chosen)->name
                                              : QString());
    // The choices are copied into the handler, because the menu is made at the tap, long after
    // build() has returned.
    staff->setTap([this, staff, options] {
        auto *menu = new QMenu(staff);
        menu->setObjectName(QStringLiteral("imagingStaffMenu"));
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->setMinimumWidth(staff->width());
        const auto add = [this, menu](const QString &name, const QString &id) {
            QAction *action = menu->addAction(name);
            action->setCheckable(true);
            action->setChecked(id == staffId_);
            connect(action, &QAction::triggered, this, [this, id] {
                staffId_ = id;
                rebuild();
            });
        };
        // The empty id stands for no member, and its entry is checked when staffId_ is empty.
        add(QStringLiteral("Belirtilmedi"), QString());
        for (const auto &member : options) add(member->name, member->id);
        kit::popupWithinWindow(menu, staff);
    });
    column->addWidget(sideBySide({requested, performed, staff}, kWideForm));
    column->addWidget(sideBySide({kit::labelled(QStringLiteral("Vücut bölgesi"), bodyRegion_),
                                  kit::labelled(QStringLiteral("Pozisyon / Projeksiyon"), projections_)},
                                 kWideForm));
    column->addWidget(kit::labelled(QStringLiteral("Bulgular"), findings_));
    column->addWidget(kit::labelled(QStringLiteral("Sonuç / İzlenim"), impression_));
    column->addWidget(kit::labelled(QStringLiteral("Not"), notes_));
    // Giving a widget a new parent hides it, so the carried fields must be shown again once they
    // are in the new body.
    for (QWidget *w : kept) w->show();
    if (attachments_) {
        column->addWidget(attachments_);
        attachments_->show();
    }
    auto *error = kit::errorLine("imagingError");
    column->addWidget(error);
    // The message lives in errorText_ and not in the label, since the label is replaced with each
    // body.
    kit::setError(error, errorText_);

    auto *cancel = kit::button(QStringLiteral("Vazgeç"), "imagingCancel", ButtonKind::outlined);
    auto *save = kit::button(QStringLiteral("Kaydet"), "imagingSave", ButtonKind::filled);
    connect(cancel, &QPushButton::clicked, this, [this] { leave(); });
    // The button's local name hides the method, so the call needs this->.
    connect(save, &QPushButton::clicked, this, [this] { auto task = this->save(); });
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addWidget(cancel, 1);
    buttons->addWidget(save, 1);
    column->addLayout(buttons);
    column->addStretch(1);
}

// Sends the form to the store as an update or an addition and closes the page only on success. The
// guard is needed because the page can be destroyed while the save is awaited.
QCoro::Task<> VeterinaryImagingEditorPage::save() {
    QPointer<VeterinaryImagingEditorPage> self(this);
    ImagingForm form{.staffId = staffId_,
                     .imagingType = type_,
                     .studyName = studyName_->text(),
                     .requestedAt = requestedAt_,
                     .performedAt = performedAt_,
                     .bodyRegion = bodyRegion_->text(),
                     .projections = projections_->text(),
                     .findings = findings_->toPlainText(),
                     .impression = impression_->toPlainText(),
                     .notes = notes_->toPlainText()};
    // The saved study takes over the draft's id, under which its files are already stored,
    // together with the list of those files.
    if (draft_) {
        form.draftId = draft_->id;
        form.attachments = draft_->attachments;
    }
    // The callback refers to the form by reference, which holds because the form lives in this
    // coroutine's frame until the wait is over. opened_ is dereferenced only when there is a
    // record, as a new study leaves it empty.
    const auto refusal = co_await saveAskingAboutOtherDesk(
        this, opened_, QStringLiteral("%1 hastasının görüntüleme kaydı").arg(patient_.pet.name), imagingFieldLabel,
        [&] {
            return record_
                       ? updateVeterinaryImagingRecord(store_, *record_, *patient_.owner, patient_.pet, form, &*opened_)
                       : addVeterinaryImagingRecord(store_, *patient_.owner, patient_.pet, form);
        });
    // The guard is tested before any member is touched. The edit conflict text ends the save
    // without an error line or a rebuild, so the page stays as it is.
    if (!self || refusal == kEditConflictText) co_return;
    // This also drops the message of an earlier attempt when the new one succeeds.
    errorText_ = refusal;
    if (errorText_) {
        rebuild();
        co_return;
    }
    saved_ = true;
    finish(true);
}

// Serves both dates. A study not yet performed starts the picker at its request date, and the
// range runs from 2020 to 3650 days from now. Closing the picker without a choice leaves the dates
// as they were.
QCoro::Task<> VeterinaryImagingEditorPage::pickDate(bool performed) {
    QPointer<VeterinaryImagingEditorPage> self(this);
    const LocalDateTime initial = performed ? performedAt_.value_or(requestedAt_) : requestedAt_;
    const LocalDateTime last = LocalDateTime::now().addDays(3650);
    const auto chosen = co_await pickClinicalDateTime(this, LocalDateTime(2020, 1, 1), initial, last);
    if (!self || !chosen) co_return;
    if (performed)
        performedAt_ = *chosen;
    else
        requestedAt_ = *chosen;
    rebuild();
}

// Gives true only when the study was saved. The draft pointer is fetched before the wait, as the
// page may be gone afterwards while the shared draft still lists its files. A missing result
// converts to false, and editing a stored study has no draft, so its files are left alone.
QCoro::Task<bool> openVeterinaryImagingEditorPage(QWidget *context, PatientContext patient, RecordPtr record) {
    auto *page = new VeterinaryImagingEditorPage(std::move(patient), std::move(record));
    const RecordPtr draft = page->draft();
    const QVariant result = co_await openClinicalPage(context, page);
    // Vazgeç, Kapat and Escape all end here without a result: an unsaved draft takes its files along.
    if (draft && !result.toBool()) discardImagingDraftFiles(*draft);
    co_return result.toBool();
}
