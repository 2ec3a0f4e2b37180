// The surgery editor: the whole record as a draft, saved through one store operation, and the ticket of the
// billed items reported afterwards.

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/records/finance.h"
#include "core/rules/formatters.h"
#include "core/store/app_store_surgeries.h"
#include "core/store/store_face.h"
#include "kit/form_pieces.h"
#include "kit/page_kit.h"
#include "kit/theme.h"
#include "modules/veterinary_surgery/veterinary_surgery_items.h"
#include "modules/veterinary_surgery/veterinary_surgery_monitoring.h"
#include "modules/veterinary_surgery/veterinary_surgery_page.h"
#include "modules/veterinary_surgery/veterinary_surgery_recovery.h"
#include "shared/area_registry.h"
#include "shared/edit_conflicts.h"
#include "shared/search_picker.h"

namespace {

// The sort is stable, so entries with the same recordedAt keep the order they had.
template <class T>
void sortByRecordedAt(std::vector<T> &entries) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const T &a, const T &b) { return a.recordedAt < b.recordedAt; });
}

// One checklist line: its text and, as a pointer to member, the SurgeryForm flag behind it, so one
// tile function can show and flip any of the flags.
struct CheckItem {
    const char *label;
    bool SurgeryForm::*flag;
};

// In display order. checklist() compares its count with a literal 8 and prints "/8", so adding or
// removing a line here means changing both there.
const CheckItem kChecks[] = {
    {"Hasta kimliği doğrulandı", &SurgeryForm::patientIdentityVerified},
    {"Operasyon / bölge doğrulandı", &SurgeryForm::procedureSiteVerified},
    {"Açlık durumu doğrulandı", &SurgeryForm::fastingVerified},
    {"Sahip onamı mevcut", &SurgeryForm::ownerConsentConfirmed},
    {"Alerji / reaksiyon riski gözden geçirildi", &SurgeryForm::allergyRiskReviewed},
    {"Preop tetkik / riskler gözden geçirildi", &SurgeryForm::preopTestsReviewed},
    {"IV erişim / sıvı planı hazır", &SurgeryForm::ivFluidPlanReady},
    {"Ekipman / sterilite hazır", &SurgeryForm::equipmentSterilityReady},
};

// A long text of the form: heading, object name of its edit and the member that holds the text.
// The label is read as UTF-8 but the name as Latin-1, so keep names plain ASCII.
struct LongText {
    const char *label;
    const char *name;
    QString SurgeryForm::*field;
};

// longTexts_ follows this order: the constructor makes one edit per entry, and build() and
// takeTexts() pair entry i with edit i.
const LongText kLongTexts[] = {
    {"Preoperatif teşhis / endikasyon", "preoperativeDiagnosis", &SurgeryForm::preoperativeDiagnosis},
    {"Preoperatif değerlendirme", "preoperativeAssessment", &SurgeryForm::preoperativeAssessment},
    {"Anestezi protokolü / ilaçlar", "anesthesiaProtocol", &SurgeryForm::anesthesiaProtocol},
    {"Operasyon / işlem özeti", "procedureSummary", &SurgeryForm::procedureSummary},
    {"Cerrahi bulgular", "findings", &SurgeryForm::findings},
    {"Komplikasyonlar", "complications", &SurgeryForm::complications},
    {"Postoperatif bakım / tedavi planı", "postoperativePlan", &SurgeryForm::postoperativePlan},
    {"Ek not", "notes", &SurgeryForm::notes},
};

// True as soon as one thing from after the operation is recorded. Discharge texts count only when
// something is left after trimming, so a field of blanks does not tie the record to the completed
// status in save().
bool hasPostopData(const SurgeryForm &f) {
    return f.recoveryStatus != VeterinarySurgeryRecoveryStatus::notStarted || !f.recoveryEntries.empty() ||
           f.recoveryDischargedAt || f.followUpAt || f.dischargeInstructionsGiven ||
           !f.dischargeDietInstructions.trimmed().isEmpty() || !f.dischargeActivityInstructions.trimmed().isEmpty() ||
           !f.dischargeWoundCareInstructions.trimmed().isEmpty() ||
           !f.dischargeMedicationInstructions.trimmed().isEmpty() || !f.dischargeWarningSigns.trimmed().isEmpty();
}

// Each entry carries its enum value as int data, and both the starting choice here and the
// handlers in build() go by that data, not by position, so the values can be reordered. A current
// value missing from the list gives index -1, which leaves the box without a choice.
template <class E>
QComboBox *enumBox(const char *name, std::initializer_list<E> values, E current, QString (*label)(E)) {
    auto *box = new QComboBox;
    box->setObjectName(QLatin1String(name));
    for (E value : values) box->addItem(label(value), int(value));
    box->setCurrentIndex(box->findData(int(current)));
    return box;
}

// The note that stays at the foot of the window until it is closed or replaced: the ticket just filled, with
// the shortcut that opens it.
void showTicketNotice(QWidget *anyWidgetOfWindow, const QString &text, std::function<void()> open) {
    QWidget *window = anyWidgetOfWindow->window();
    hideSnackBar(window);
    // The notice is a direct child of the window under this name, which is how the next call finds
    // it. Deleting null does nothing, so the first call needs no check.
    delete window->findChild<QWidget *>(QStringLiteral("surgeryTicketNotice"), Qt::FindDirectChildrenOnly);
    auto *notice = new kit::PaintedBox(theme::onSurface, theme::onSurface, 1, "surgeryTicketNotice", 6);
    notice->setParent(window);
    auto *row = new QHBoxLayout(notice);
    row->setContentsMargins(14, 8, 6, 8);
    row->setSpacing(8);
    auto *label = kit::textLabel(text, 13, QFont::Normal, theme::surface, "surgeryTicketNoticeText");
    label->setWordWrap(true);
    row->addWidget(label, 1);
    auto *openButton = kit::button(QStringLiteral("Adisyonu aç"), "surgeryTicketNoticeOpen", ButtonKind::text);
    openButton->setStyleSheet(QStringLiteral("color: %1;").arg(theme::rgba(theme::primaryContainer)));
    // hide() takes the notice away at once, while deleteLater() waits for the event loop: the
    // button whose signal is running is a child of the notice, and deleting it here would destroy
    // this closure before open() is called.
    QObject::connect(openButton, &QPushButton::clicked, notice, [notice, open = std::move(open)] {
        notice->hide();
        notice->deleteLater();
        if (open) open();
    });
    row->addWidget(openButton);
    auto *close = new QToolButton;
    close->setObjectName(QStringLiteral("surgeryTicketNoticeClose"));
    close->setToolTip(QStringLiteral("Kapat"));
    close->setIcon(appIcon(AppIcon::close, theme::surface));
    close->setAutoRaise(true);
    QObject::connect(close, &QToolButton::clicked, notice, [notice] {
        notice->hide();
        notice->deleteLater();
    });
    row->addWidget(close);
    // At most 640 wide, and 32 narrower than a small window: 500 gives 468, and 20 gives 0 instead
    // of a negative width. The width is fixed before adjustSize() because the height of the
    // wrapped text depends on it, and move() needs the final size to centre the notice 16 above
    // the lower edge.
    notice->setFixedWidth(std::max(0, std::min(window->width() - 32, 640)));
    notice->adjustSize();
    notice->move((window->width() - notice->width()) / 2, window->height() - notice->height() - 16);
    // A child added to a window that is already visible stays hidden until it is shown; raise()
    // then puts it above its siblings.
    notice->show();
    notice->raise();
}

// draft_ is the working copy: handlers change it and call rebuild(), which lays the page out again
// from it. The text edits are the exception: they outlive a rebuild and hold what was typed until
// takeTexts() copies it into the draft. Coroutines that wait for a picker or another page keep a
// QPointer to this one and stop when it is gone.
class SurgeryEditorPage : public ClinicalPage {
public:
    // The base class is initialised first, so it reads the store from patient before patient_
    // moves the context away.
    SurgeryEditorPage(QWidget *context, PatientContext patient, std::shared_ptr<VeterinarySurgeryRecord> surgery)
        : ClinicalPage(patient.store, QStringLiteral("surgeryEditor")),
          context_(context),
          patient_(std::move(patient)),
          surgery_(std::move(surgery)) {
        // An existing surgery fills the draft and the opened_ state that save() compares against.
        // A new one has neither record nor opened_ until its first successful save; only its
        // planned time is preset, to now.
        if (surgery_) {
            draft_ = SurgeryForm::of(*surgery_);
            opened_ = OpenedRecord<VeterinarySurgeryRecord>{*surgery_, {}, {}};
        } else {
            draft_.scheduledAt = LocalDateTime::now();
        }
        // Loaded entries are put in order once here. addReading() and editReading() sort again
        // after a change, and a deletion cannot disturb the order. Recovery entries are not
        // changed in this editor, so they need no later sort.
        sortByRecordedAt(draft_.anesthesiaMonitoringEntries);
        sortByRecordedAt(draft_.recoveryEntries);
        // The edits are made here and not in build(), so typed text is still there after a
        // rebuild.
        operationName_ = new QLineEdit(draft_.operationName, this);
        operationName_->setObjectName(QStringLiteral("surgeryOperationName"));
        for (const LongText &text : kLongTexts) {
            auto *edit = new QPlainTextEdit(draft_.*text.field, this);
            edit->setObjectName(QLatin1String(text.name));
            // Tab moves on to the next field instead of typing a tab into the text.
            edit->setTabChangesFocus(true);
            const int line = edit->fontMetrics().lineSpacing();
            // Room for two to five lines plus 18: a line spacing of 16 gives 50 to 98.
            edit->setMinimumHeight(line * 2 + 18);
            edit->setMaximumHeight(line * 5 + 18);
            longTexts_.push_back(edit);
        }
        checklistNotes_ = new QPlainTextEdit(draft_.safetyChecklistNotes, this);
        checklistNotes_->setObjectName(QStringLiteral("surgeryChecklistNotes"));
        checklistNotes_->setPlaceholderText(QStringLiteral("Risk, istisna veya hazırlık notu..."));
        checklistNotes_->setTabChangesFocus(true);
        const int line = checklistNotes_->fontMetrics().lineSpacing();
        // One to three lines here: a spacing of 16 gives 34 to 66.
        checklistNotes_->setMinimumHeight(line + 18);
        checklistNotes_->setMaximumHeight(line * 3 + 18);
    }

    void build() override {
        // When the patient's branch is not the selected one, the combo boxes, the checklist and
        // the save button are disabled and the pick fields get no tap. Cancel stays usable, so the
        // page can still be left.
        const bool match = patient_.branchMatches();
        // The kept edits go back to the page before a new body is begun. The last build placed
        // them inside its own widgets, and they would be deleted along with those.
        operationName_->setParent(this);
        checklistNotes_->setParent(this);
        for (QPlainTextEdit *edit : longTexts_) edit->setParent(this);
        QVBoxLayout *column =
            beginBody(surgery_ ? QStringLiteral("Operasyonu düzenle") : QStringLiteral("Yeni operasyon"));
        column->addWidget(clinicalPatientHeader(faceOf(store_), *patient_.owner, patient_.pet, patient_.branchName()));
        if (!match)
            column->addWidget(clinicalBranchWarning(
                QStringLiteral("Bu hasta %1 mağazasına bağlı. Şu anda %2 seçili. Mağazalar arası kayıt karışmasını "
                               "önlemek için yeni operasyon/düzenleme kapatıldı.")
                    .arg(patient_.branchName(), clinicalSelectedBranchName(faceOf(store_)))));

        using A = VeterinaryAnesthesiaType;
        auto *anesthesia = enumBox<A>("surgeryAnesthesiaType", {A::none, A::sedation, A::local, A::general, A::other},
                                      draft_.anesthesiaType, &anesthesiaTypeLabel);
        anesthesia->setEnabled(match);
        // activated fires only for a choice made by the user, so filling the box does not set off
        // a rebuild. The rebuild is needed because the monitoring section is given the type.
        connect(anesthesia, &QComboBox::activated, this, [this, anesthesia](int i) {
            draft_.anesthesiaType = A(anesthesia->itemData(i).toInt());
            rebuild();
        });
        // setParent() hides a widget, so each kept edit has to be shown again after it was taken
        // back above.
        operationName_->show();
        column->addWidget(sideBySide({kit::labelled(QStringLiteral("Operasyon / işlem adı *"), operationName_),
                                      kit::labelled(QStringLiteral("Anestezi türü"), anesthesia)},
                                     700, 8));

        using T = VeterinarySurgeryType;
        auto *type = enumBox<T>(
            "surgeryType",
            {T::softTissue, T::orthopedic, T::dental, T::reproductive, T::ophthalmic, T::emergency, T::other},
            draft_.surgeryType, &surgeryTypeLabel);
        type->setEnabled(match);
        // No rebuild here: nothing else on the page is built from the surgery type.
        connect(type, &QComboBox::activated, this,
                [this, type](int i) { draft_.surgeryType = T(type->itemData(i).toInt()); });
        using S = VeterinarySurgeryStatus;
        auto *status =
            enumBox<S>("surgeryStatus", {S::planned, S::completed, S::cancelled}, draft_.status, &surgeryStatusLabel);
        status->setEnabled(match);
        // Goes through setStatus() and not straight into the draft, because the performed time has
        // to follow the status.
        connect(status, &QComboBox::activated, this,
                [this, status](int i) { setStatus(S(status->itemData(i).toInt())); });
        auto *scheduled =
            new ClinicalPickField(QStringLiteral("Planlanan tarih"), AppIcon::calendarMonth, "surgeryScheduledAt");
        scheduled->setValue(formatDateTime(draft_.scheduledAt));
        auto *performed =
            new ClinicalPickField(QStringLiteral("Gerçekleşme tarihi"), AppIcon::eventAvailable, "surgeryPerformedAt");
        performed->setValue(draft_.performedAt ? formatDateTime(*draft_.performedAt)
                                               : QStringLiteral("Tamamlanınca belirlenir"));
        if (match) {
            // The task object ends with the handler, but dropping a QCoro task does not stop its
            // coroutine, which runs on until the picker is answered. The performed time can be
            // picked only while the status is completed, as setStatus() clears it for the others.
            scheduled->setTap([this] { auto task = pickScheduledAt(); });
            if (draft_.status == S::completed) performed->setTap([this] { auto task = pickPerformedAt(); });
        }
        // Four columns from a width of 980, two from 620, one below that: 800 gives two rows of
        // two.
        column->addWidget(new ColumnsGrid(
            {kit::labelled(QStringLiteral("Operasyon türü"), type), kit::labelled(QStringLiteral("Durum"), status),
             scheduled, performed},
            [](int w) { return w >= 980   ? 4
                               : w >= 620 ? 2
                                          : 1; }, 8, 8));

        column->addWidget(sideBySide({staffField(false, match), staffField(true, match)}, 700, 8));
        column->addWidget(checklist(match));
        // The section gets the draft's readings and reports taps through the callbacks. The
        // handlers look the entry up again by id, so they do not depend on its position in the
        // list.
        column->addWidget(surgeryMonitoringSection(
            match, draft_.anesthesiaType, draft_.anesthesiaMonitoringEntries, [this] { auto task = addReading(); },
            [this](const VeterinaryAnesthesiaMonitoringEntry &e) { auto task = editReading(e); },
            [this](const VeterinaryAnesthesiaMonitoringEntry &e) { deleteReading(e.id); }));
        column->addWidget(surgeryUsedItemsSection(
            match, draft_.usedItems, [this] { auto task = addUsedItems(); },
            [this](const VeterinarySurgeryUsedItem &item) { auto task = editUsedItem(item); },
            [this](const VeterinarySurgeryUsedItem &item) { deleteUsedItem(item.id); }));
        // Gets values but no callbacks: recovery data is shown here and carried through the draft
        // to the save, not edited.
        column->addWidget(surgeryRecoveryEditorSummary(draft_.status, draft_.recoveryStatus, draft_.recoveryEntries,
                                                       draft_.followUpAt, draft_.dischargeInstructionsGiven));

        std::vector<QWidget *> texts;
        for (std::size_t i = 0; i < longTexts_.size(); ++i) {
            longTexts_[i]->show();
            texts.push_back(kit::labelled(QString::fromUtf8(kLongTexts[i].label), longTexts_[i]));
        }
        auto *textGrid = new ColumnsGrid(
            texts, [](int w) { return w >= 760 ? 2 : 1; }, 8, 8);
        column->addWidget(textGrid);

        auto *error = kit::errorLine("surgeryError");
        column->addWidget(error);
        // The line is new in each build, so its text comes from error_, which outlives the
        // rebuild.
        kit::setError(error, error_);
        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(10);
        auto *cancel = kit::button(QStringLiteral("Vazgeç"), "surgeryCancel", ButtonKind::outlined);
        auto *save = kit::button(QStringLiteral("Kaydet"), "surgerySave", ButtonKind::filled);
        save->setEnabled(match);
        connect(cancel, &QPushButton::clicked, this, [this] { leave(); });
        // this-> is needed because the local button named save hides the method.
        connect(save, &QPushButton::clicked, this, [this] { auto task = this->save(); });
        buttons->addWidget(cancel, 1);
        buttons->addWidget(save, 1);
        column->addLayout(buttons);
        column->addStretch(1);
    }

    // Copies the texts, checks the status, writes the record and then looks for the ticket of the
    // billed items. The page closes only when all of that worked; otherwise it stays open with the
    // draft as it was. After a first add surgery_ is set, so pressing save again updates the
    // record instead of adding another.
    QCoro::Task<> save() {
        QPointer<SurgeryEditorPage> self(this);
        takeTexts();
        // Must be collected before the store call: the add returns only a refusal text, and
        // justAdded() finds the new record by leaving these ids out.
        QSet<QString> known;
        for (const auto &record : faceOf(store_).veterinarySurgeryRecords) known.insert(record->id);
        // With no item marked for the ticket, the lookup below is skipped and no notice appears.
        const auto billed = std::count_if(draft_.usedItems.begin(), draft_.usedItems.end(),
                                          [](const VeterinarySurgeryUsedItem &item) { return item.addToTicket; });
        // Stops before the store is touched: a planned operation with a single recovery entry is
        // refused here.
        if (hasPostopData(draft_) && draft_.status != VeterinarySurgeryStatus::completed) {
            showError(QStringLiteral("Recovery / taburcu kaydı olan operasyon “Tamamlandı” durumunda kalmalı."));
            co_return;
        }
        // The surgery is one field as a whole: its save moves stock and tickets.
        const auto refusal = co_await saveAskingAboutOtherDesk(
            this, opened_, QStringLiteral("%1 hastasının operasyon kaydı").arg(patient_.pet.name),
            [](const QString &) { return QString(); },
            [&]() -> std::optional<QString> {
                if (surgery_) {
                    // The clear flags are set on a copy, so the draft does not carry them. Each is
                    // true exactly when its time is empty.
                    SurgeryForm form = draft_;
                    form.clearRecoveryDischargedAt = !form.recoveryDischargedAt;
                    form.clearFollowUpAt = !form.followUpAt;
                    // The update needs a filled opened_. The constructor fills it with surgery_,
                    // and a successful save fills it again after an add.
                    return updateVeterinarySurgeryRecord(store_, *surgery_, *patient_.owner, patient_.pet, form,
                                                         &*opened_);
                }
                auto added = addVeterinarySurgeryRecord(store_, *patient_.owner, patient_.pet, draft_);
                // No text back means the add worked, so the new record can be looked up.
                if (!added) surgery_ = justAdded(known);
                return added;
            });
        // self is tested first: the page may have been deleted during the wait, and its members
        // with it. The conflict text ends the save without an error line; any other refusal is
        // shown.
        if (!self || refusal == kEditConflictText) co_return;
        if (refusal) {
            showError(*refusal);
            co_return;
        }
        // A later save of this editor starts from what this one saved.
        if (surgery_) opened_ = OpenedRecord<VeterinarySurgeryRecord>{*surgery_, {}, {}};
        std::shared_ptr<SalesTicket> ticket;
        if (billed > 0 && surgery_) {
            ticket = veterinarySurgeryEditableTicketFor(faceOf(store_), *surgery_);
            if (!ticket) {
                // The surgery is saved: from now on this editor updates it.
                showError(QStringLiteral("Adisyona eklenecek %1 kalem var ancak operasyon adisyonu oluşturulamadı. "
                                         "Kayıt oluşturuldu; adisyonu kontrol edin.")
                              .arg(billed));
                co_return;
            }
        }
        // What the notice needs goes into locals first, because finish() closes the page and
        // nothing of it is used afterwards.
        QPointer<QWidget> context = context_;
        AreaRegistry *areas = &patient_.areas;
        AppStore *store = &store_;
        finish({});
        if (!ticket || !context) co_return;
        // The count is of all lines on the ticket, which can differ from the number of items
        // billed in this save.
        const QString text = QStringLiteral("Operasyon adisyonu oluşturuldu/güncellendi • %1 kalem • %2")
                                 .arg(ticket->lines.size())
                                 .arg(money(ticket->grossAfterDiscount()));
        // Waits for the next turn of the event loop, after the page has been closed. With context
        // as receiver the timer is dropped if that widget goes away; the QPointer also covers the
        // later click on the notice.
        QTimer::singleShot(0, context, [context, text, ticket, areas, store] {
            if (!context) return;
            showTicketNotice(context, text, [context, ticket, areas, store] {
                // The action is checked at the click, since calling an unset std::function would
                // throw.
                if (context && areas->actions.showSalesTicket) areas->actions.showSalesTicket(context, ticket, *store);
            });
        });
    }

private:
    // The store is given the draft and not the edits, so save() has to call this before it reads
    // draft_. The operation name is taken as typed, without trimming.
    void takeTexts() {
        draft_.operationName = operationName_->text();
        draft_.safetyChecklistNotes = checklistNotes_->toPlainText();
        for (std::size_t i = 0; i < longTexts_.size(); ++i) draft_.*kLongTexts[i].field = longTexts_[i]->toPlainText();
    }

    void showError(const QString &text) {
        error_ = text;
        rebuild();
    }

    // The newest record of this patient among those not there before the add.
    std::shared_ptr<VeterinarySurgeryRecord> justAdded(const QSet<QString> &known) const {
        // Customer and pet are compared as well, because records of other patients may have
        // arrived since the ids were collected. Without a match the result is null and save()
        // keeps surgery_ empty.
        const auto &list = faceOf(store_).veterinarySurgeryRecords;
        for (auto it = list.rbegin(); it != list.rend(); ++it)
            if (!known.contains((*it)->id) && (*it)->customerId == patient_.owner->id &&
                (*it)->petProfileId == patient_.pet.id)
                return *it;
        return nullptr;
    }

    QString operationTitle() const {
        // Reads the edit and not the draft, whose name can lag behind until takeTexts() runs. A
        // blank name gets the same heading as a new operation.
        const QString name = operationName_->text().trimmed();
        return name.isEmpty() ? QStringLiteral("Yeni operasyon") : name;
    }

    QCoro::Task<> addReading() {
        QPointer<SurgeryEditorPage> self(this);
        if (draft_.anesthesiaType == VeterinaryAnesthesiaType::none) {
            showError(QStringLiteral("Anestezi yok seçiliyken monitörizasyon ölçümü eklenemez."));
            co_return;
        }
        // A new reading starts from the actual time of the operation if there is one, else from
        // the planned time: planned for 10:00 and not yet performed gives 10:00.
        const LocalDateTime start = draft_.performedAt ? *draft_.performedAt : draft_.scheduledAt;
        const auto reading = co_await openSurgeryMonitoringEntryPage(this, patient_, operationTitle(),
                                                                     draft_.anesthesiaType, start, std::nullopt);
        // An empty result means no reading came back, and the draft stays untouched.
        if (!self || !reading) co_return;
        draft_.anesthesiaMonitoringEntries.push_back(*reading);
        sortByRecordedAt(draft_.anesthesiaMonitoringEntries);
        // An earlier message may no longer fit the changed draft, so it is dropped before the
        // rebuild.
        error_.reset();
        rebuild();
    }

    // The entry is taken by value: the coroutine outlives the callback, whose reference may be
    // gone by the time the page returns.
    QCoro::Task<> editReading(VeterinaryAnesthesiaMonitoringEntry entry) {
        QPointer<SurgeryEditorPage> self(this);
        const LocalDateTime start = entry.recordedAt;
        const auto reading = co_await openSurgeryMonitoringEntryPage(this, patient_, operationTitle(),
                                                                     draft_.anesthesiaType, start, entry);
        if (!self || !reading) co_return;
        for (auto &existing : draft_.anesthesiaMonitoringEntries)
            if (existing.id == reading->id) existing = *reading;
        // The edit may have changed recordedAt, so the order has to be made again.
        sortByRecordedAt(draft_.anesthesiaMonitoringEntries);
        error_.reset();
        rebuild();
    }

    void deleteReading(const QString &id) {
        std::erase_if(draft_.anesthesiaMonitoringEntries,
                      [&](const VeterinaryAnesthesiaMonitoringEntry &e) { return e.id == id; });
        error_.reset();
        rebuild();
    }

    QCoro::Task<> addUsedItems() {
        QPointer<SurgeryEditorPage> self(this);
        const auto items =
            co_await openSurgeryUsedItemsBatchEditorPage(this, patient_, operationTitle(), draft_.usedItems);
        if (!self || !items) co_return;
        // The page was given the present items and its result replaces the whole list; appending
        // would double them.
        draft_.usedItems = *items;
        error_.reset();
        rebuild();
    }

    QCoro::Task<> editUsedItem(VeterinarySurgeryUsedItem item) {
        QPointer<SurgeryEditorPage> self(this);
        const auto edited = co_await openSurgeryUsedItemEditorPage(this, patient_, operationTitle(), item);
        if (!self || !edited) co_return;
        // If the item is no longer in the draft, nothing is replaced and the error text stays.
        for (auto &existing : draft_.usedItems)
            if (existing.id == edited->id) {
                existing = *edited;
                error_.reset();
                break;
            }
        rebuild();
    }

    void deleteUsedItem(const QString &id) {
        std::erase_if(draft_.usedItems, [&](const VeterinarySurgeryUsedItem &i) { return i.id == id; });
        error_.reset();
        rebuild();
    }

    // Keeps performedAt in step with the status: completed fills in the present time if none is
    // set, any other status clears it. Going from completed to planned and back therefore loses a
    // picked time and puts the present one in its place.
    void setStatus(VeterinarySurgeryStatus status) {
        takeTexts();
        draft_.status = status;
        if (status == VeterinarySurgeryStatus::completed) {
            if (!draft_.performedAt) draft_.performedAt = LocalDateTime::now();
        } else {
            draft_.performedAt.reset();
        }
        rebuild();
    }

    QCoro::Task<> pickScheduledAt() {
        QPointer<SurgeryEditorPage> self(this);
        // The picker opens on the current planned time and is given 2020 to 2100 as its limits.
        const auto chosen = co_await pickClinicalDateTime(this, LocalDateTime(2020, 1, 1), draft_.scheduledAt,
                                                          LocalDateTime(2100, 1, 1));
        if (!self || !chosen) co_return;
        draft_.scheduledAt = *chosen;
        rebuild();
    }

    QCoro::Task<> pickPerformedAt() {
        QPointer<SurgeryEditorPage> self(this);
        // Falls back to the present time when no performed time is set, so the picker has a value
        // to open on.
        const LocalDateTime initial = draft_.performedAt ? *draft_.performedAt : LocalDateTime::now();
        const auto chosen =
            co_await pickClinicalDateTime(this, LocalDateTime(2020, 1, 1), initial, LocalDateTime(2100, 1, 1));
        if (!self || !chosen) co_return;
        draft_.performedAt = *chosen;
        rebuild();
    }

    // The operator (never cleared) or the assistant (cleared with "Seçimi temizle"); neither offers the other.
    QWidget *staffField(bool assistant, bool enabled) {
        const QString label = assistant ? QStringLiteral("Yardımcı personel") : QStringLiteral("Operatör hekim");
        // A reference into the draft, good for this call only. The handlers below capture just the
        // assistant flag and go to the draft again when they run.
        const QString &id = assistant ? draft_.assistantStaffId : draft_.staffId;
        auto *field = new ClinicalPickField(label, AppIcon::badge, assistant ? "surgeryAssistant" : "surgeryOperator");
        field->setValue(surgeryStaffName(
            faceOf(store_), id,
            assistant ? QStringLiteral("Yardımcı seçilmedi") : QStringLiteral("Operatör hekim seçilmedi")));
        if (enabled) field->setTap([this, assistant] { auto task = pickStaff(assistant); });
        if (assistant && enabled && !id.trimmed().isEmpty())
            field->setClear(
                [this] {
                    takeTexts();
                    draft_.assistantStaffId.clear();
                    rebuild();
                },
                QStringLiteral("Seçimi temizle"));
        return field;
    }

    QCoro::Task<> pickStaff(bool assistant) {
        QPointer<SurgeryEditorPage> self(this);
        // Whoever holds the other role is left out of the list, so this picker cannot give one
        // person both roles.
        const QString excluded = assistant ? draft_.staffId : draft_.assistantStaffId;
        using M = std::shared_ptr<StaffMember>;
        std::vector<M> members;
        // Goes by the owner's branch and by active staff, so the list can be empty; the picker has
        // a text for that.
        for (const auto &member : faceOf(store_).staff)
            if (member->isActive && member->branchIds.contains(patient_.owner->branchId) && member->id != excluded)
                members.push_back(member);
        std::stable_sort(members.begin(), members.end(), [](const M &a, const M &b) { return a->name < b->name; });
        // Name, title and phone are joined into one search text, so a person can be found by any
        // of them.
        std::function<QString(const M &)> search = [](const M &m) {
            return QStringList{m->name, m->title, m->phone}.join(QLatin1Char(' '));
        };
        std::function<QString(const M &)> subtitle = [](const M &m) { return m->title; };
        std::function<QString(const M &)> title = [](const M &m) { return m->name; };
        const QIcon icon = appIcon(AppIcon::badge, theme::primary);
        const QString heading = (assistant ? QStringLiteral("Yardımcı personel") : QStringLiteral("Operatör hekim")) +
                                QStringLiteral(" seç");
        const QString searchLabel = QStringLiteral("Personel ara");
        const QString empty = QStringLiteral("Bu mağazada uygun aktif personel bulunamadı.");
        const std::optional<M> chosen = co_await showSearchPicker<M>(this, std::move(members), icon, search, subtitle,
                                                                     heading, title, searchLabel, empty);
        // Closing the picker without a choice keeps the person set before.
        if (!self || !chosen) co_return;
        takeTexts();
        (assistant ? draft_.assistantStaffId : draft_.staffId) = (*chosen)->id;
        rebuild();
    }

    QWidget *checklist(bool enabled) {
        auto *box = new kit::PaintedBox(theme::surface, theme::outline, 1, "surgeryChecklist", 8);
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(12, 10, 12, 12);
        column->setSpacing(8);
        int done = 0;
        // Counts the set flags through the member pointers: five set flags give "5/8" and the
        // muted badge, all eight the highlighted one.
        for (const CheckItem &item : kChecks) done += draft_.*item.flag ? 1 : 0;
        auto *titleRow = new QHBoxLayout;
        titleRow->addWidget(kit::textLabel(QStringLiteral("Cerrahi güvenlik kontrolü"), 14, QFont::Bold), 1);
        const bool all = done == 8;
        auto *badge = kit::textLabel(QStringLiteral("%1/8").arg(done), 12, QFont::Bold,
                                     all ? theme::primary : theme::mutedText, "surgeryChecklistProgress");
        badge->setProperty("complete", all);
        theme::styleFrame(badge, all ? theme::primaryContainer : theme::neutralTone.fill,
                          all ? theme::primary : theme::divider, 10);
        badge->setContentsMargins(8, 2, 8, 2);
        titleRow->addWidget(badge);
        column->addLayout(titleRow);
        std::vector<QWidget *> tiles;
        for (const CheckItem &item : kChecks) tiles.push_back(checkTile(item, enabled));
        column->addWidget(new ColumnsGrid(
            tiles, [](int w) { return w >= 700 ? 2 : 1; }, 8, 8));
        // This edit is kept between builds, so its enabled state has to be set each time and would
        // otherwise stay from the build before.
        checklistNotes_->setEnabled(enabled);
        checklistNotes_->show();
        column->addWidget(kit::labelled(QStringLiteral("Güvenlik kontrol notu"), checklistNotes_));
        return box;
    }

    // Draws one line from its flag in the draft. The tile is not updated in place: a tap flips the
    // flag and the rebuild makes new tiles and a new count.
    QWidget *checkTile(const CheckItem &item, bool enabled) {
        const bool on = draft_.*item.flag;
        auto *tile = new kit::PaintedBox(on ? theme::withAlpha(theme::primaryContainer, 0.6) : theme::surface,
                                         on ? theme::primary : theme::divider, 1, "surgeryCheckTile", 8);
        tile->setProperty("checked", on);
        tile->setEnabled(enabled);
        auto *row = new QHBoxLayout(tile);
        row->setContentsMargins(10, 8, 10, 8);
        row->setSpacing(8);
        auto *check = new QCheckBox;
        check->setChecked(on);
        // The tile takes the taps, the box only shows the value.
        check->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Without focus the box cannot be switched with the space key either, so it cannot drift
        // from the draft.
        check->setFocusPolicy(Qt::NoFocus);
        row->addWidget(check, 0, Qt::AlignTop);
        auto *label = kit::paragraph(QString::fromUtf8(item.label), 13);
        label->setFont(theme::font(13, QFont::DemiBold));
        // Holds the label to two lines: a spacing of 16 gives 36.
        label->setMaximumHeight(label->fontMetrics().lineSpacing() * 2 + 4);
        row->addWidget(label, 1);
        // The closure keeps its own copy of the member pointer. A disabled page gets no handler at
        // all.
        if (enabled)
            kit::onTap(tile, [this, flag = item.flag] {
                takeTexts();
                draft_.*flag = !(draft_.*flag);
                rebuild();
            });
        return tile;
    }

    // The widget the editor was opened from may go away while the editor is open; save() puts the
    // ticket notice in its window only if it is still there.
    QPointer<QWidget> context_;
    PatientContext patient_;
    // Null for a new surgery until its first add succeeds; this decides between add and update in
    // save().
    std::shared_ptr<VeterinarySurgeryRecord> surgery_;
    SurgeryForm draft_;
    // The state the edit started from, passed to the conflict check and the update, and renewed
    // after each successful save.
    std::optional<OpenedRecord<VeterinarySurgeryRecord>> opened_;
    QLineEdit *operationName_;
    QPlainTextEdit *checklistNotes_;
    // Same length and order as kLongTexts.
    std::vector<QPlainTextEdit *> longTexts_;
    // The message for the next build, or empty when there is none.
    std::optional<QString> error_;
};

}  // namespace

// A null surgery opens the editor for a new one. The task completes when openClinicalPage() does
// and gives the caller no result, so a caller cannot tell from it whether anything was saved.
QCoro::Task<> openVeterinarySurgeryEditorPage(QWidget *context, PatientContext patient,
                                              std::shared_ptr<VeterinarySurgeryRecord> surgery) {
    auto *page = new SurgeryEditorPage(context, std::move(patient), std::move(surgery));
    co_await openClinicalPage(context, page);
}
