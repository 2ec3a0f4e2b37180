/*
 * Shows a pet's surgeries as a filtered, searchable list and opens a single surgery on a read-only
 * detail page. The list is built anew when the filter, the search text or a followed store
 * collection changes: build() reads the records again, counts them per filter and makes a card for
 * each one that passes both filter and query. Cards pass their record by shared pointer to the
 * detail page, the editor, the archive switch and the post-operative actions. Saved changes come
 * back through the store, which both pages follow. Only the filter, the search field and the
 * patient outlive a build of the list, so its other widgets must be derivable from them and the
 * store.
 */
#include "modules/veterinary_surgery/veterinary_surgery_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/export/veterinary_export_documents.h"
#include "core/rules/formatters.h"
#include "core/rules/text_folding.h"
#include "core/store/app_store_lookups.h"
#include "core/store/app_store_surgeries.h"
#include "core/store/app_store_veterinary.h"
#include "core/store/store_face.h"
#include "kit/alert_dialogs.h"
#include "kit/flow_layout.h"
#include "kit/form_pieces.h"
#include "kit/page_kit.h"
#include "kit/theme.h"
#include "modules/veterinary_surgery/veterinary_surgery_items.h"
#include "modules/veterinary_surgery/veterinary_surgery_monitoring.h"
#include "modules/veterinary_surgery/veterinary_surgery_recovery.h"
#include "shared/clinical_record_page.h"
#include "shared/export_menu_button.h"

namespace {

const QString kNotGiven = QStringLiteral("Belirtilmedi");

// The first placeholder takes the patient's own branch and the second the branch selected now.
// Both go into one arg() call, so a percent sign inside a branch name is not taken for a
// placeholder.
QString mismatchText(const PatientContext &patient) {
    return QStringLiteral(
               "Bu hasta %1 mağazasına bağlı. Şu anda %2 seçili. Mağazalar arası kayıt karışmasını önlemek için yeni "
               "operasyon/düzenleme kapatıldı.")
        .arg(patient.branchName(), clinicalSelectedBranchName(faceOf(patient.store)));
}

}  // namespace

// ---- Labels and lookups

ClinicalStatusTone surgeryStatusTone(VeterinarySurgeryStatus status) {
    // There is no default branch, so a compiler that checks enum switches can point here when a
    // status is added. Until it gets its own case, such a status ends up with the danger tone of a
    // cancelled surgery.
    switch (status) {
        case VeterinarySurgeryStatus::planned:
            return ClinicalStatusTone::info;
        case VeterinarySurgeryStatus::completed:
            return ClinicalStatusTone::success;
        case VeterinarySurgeryStatus::cancelled:
            break;
    }
    return ClinicalStatusTone::danger;
}

// Only the blank test trims the id; the lookup uses it exactly as stored. An id whose member is
// gone gets a text of its own instead of `empty`, so a broken reference can be told from a surgery
// that never had anyone assigned.
QString surgeryStaffName(const StoreFace &store, const QString &staffId, const QString &empty) {
    if (staffId.trimmed().isEmpty()) return empty;
    const auto member = staffByIdOrNull(store, staffId);
    return member ? member->name : QStringLiteral("Personel kaydı bulunamadı");
}

QString plainDecimal(double value) { return trimmedDecimal(value, 1); }

// A completed surgery stays in this queue from the start of recovery until discharge. Setting the
// recovery status to discharged moves it back to the completed queue without touching the
// surgery's own status.
bool surgeryInRecoveryQueue(const VeterinarySurgeryRecord &s) {
    using R = VeterinarySurgeryRecoveryStatus;
    return !s.isArchived && s.status == VeterinarySurgeryStatus::completed &&
           (s.recoveryStatus == R::recovering || s.recoveryStatus == R::stable ||
            s.recoveryStatus == R::readyForDischarge);
}

// Counterpart of the recovery queue: completed surgeries whose recovery has not begun or has
// already ended. The two queues test different recovery states, so a record cannot be in both, and
// a newly added state would be in neither until it is listed.
bool surgeryInCompletedQueue(const VeterinarySurgeryRecord &s) {
    using R = VeterinarySurgeryRecoveryStatus;
    return !s.isArchived && s.status == VeterinarySurgeryStatus::completed &&
           (s.recoveryStatus == R::notStarted || s.recoveryStatus == R::discharged);
}

// A record passes at most one filter. Archiving outranks the status: an archived cancelled surgery
// appears under archived and no longer under cancelled, which is why the other filters test
// isArchived as well.
bool surgeryPassesFilter(const VeterinarySurgeryRecord &s, SurgeryFilter filter) {
    switch (filter) {
        case SurgeryFilter::planned:
            return !s.isArchived && s.status == VeterinarySurgeryStatus::planned;
        case SurgeryFilter::completed:
            return surgeryInCompletedQueue(s);
        case SurgeryFilter::recovery:
            return surgeryInRecoveryQueue(s);
        case SurgeryFilter::cancelled:
            return !s.isArchived && s.status == VeterinarySurgeryStatus::cancelled;
        case SurgeryFilter::archived:
            break;
    }
    return s.isArchived;
}

// Types are added by their displayed labels, so a search for the words seen on the card finds
// them. The space between the parts keeps the last word of one text from running into the first of
// the next. Staff names are not part of the text. The query must go through the same simpleLower,
// otherwise the comparison in build() would miss matches.
QString surgerySearchText(const VeterinarySurgeryRecord &s) {
    return simpleLower(QStringList{s.operationName, surgeryTypeLabel(s.surgeryType), s.preoperativeDiagnosis,
                                   s.preoperativeAssessment, anesthesiaTypeLabel(s.anesthesiaType),
                                   s.anesthesiaProtocol, s.procedureSummary, s.findings, s.complications,
                                   s.postoperativePlan, s.notes}
                           .join(QLatin1Char(' ')));
}

// The loop index is cast to SurgeryFilter, so the array follows the enum's order and both fives
// must grow with it. For example a planned record, a completed one that is recovering and an
// archived cancelled one give 1, 0, 1, 0, 1.
std::array<int, 5> surgeryFilterCounts(const RecordList<VeterinarySurgeryRecord> &records) {
    std::array<int, 5> counts{};
    for (const auto &record : records)
        for (int f = 0; f < 5; ++f)
            if (surgeryPassesFilter(*record, SurgeryFilter(f))) ++counts[std::size_t(f)];
    return counts;
}

// ---- List

VeterinarySurgeryPage::VeterinarySurgeryPage(PatientContext patient, QWidget *parent)
    : ClinicalPage(patient.store, QStringLiteral("surgeryPage"), parent), patient_(std::move(patient)) {
    // The search field is created once and reused by each build, so the typed text survives the
    // rebuild that every keystroke causes.
    search_ = clinicalSearchField(QStringLiteral("Operasyon kayıtlarında ara"),
                                  QStringLiteral("İşlem, teşhis, anestezi, bulgu, not..."), "surgerySearch");
    search_->setParent(this);
    connect(search_, &QLineEdit::textChanged, this, [this] { rebuild(); });
    // Surgeries fill the cards, and staff, customers and branches supply the names shown around
    // them, so a change in one of these collections also has to refresh the list.
    followStore({Collection::veterinarySurgeryRecords, Collection::staff, Collection::customers, Collection::branches});
}

// Rebuilds even when the filter stays the same. The chips are checkable, so a click on the current
// one unchecks it, and only the new build shows it checked again.
void VeterinarySurgeryPage::setFilter(SurgeryFilter filter) {
    filter_ = filter;
    rebuild();
}

void VeterinarySurgeryPage::build() {
    // The field still sits in the previous body here. It is taken back before beginBody() because
    // Qt deletes children together with their parent, and the field must outlive the body's other
    // widgets.
    search_->setParent(this);
    QVBoxLayout *column = beginBody(patient_.pet.name + QStringLiteral(" • Operasyon / Cerrahi"));
    const bool branchMatches = patient_.branchMatches();
    // Two conditions must hold for editing: the permission and a selected branch that matches the
    // patient's. With a mismatch the list stays readable, but the add button is disabled, the
    // cards lose their editing actions and a warning is shown.
    const bool canEdit = faceOf(store_).hasPermission(UserPermission::appointmentsManage) && branchMatches;
    // Records are asked for by the owner's branch, not by the one selected now, so the list is
    // filled even when the two differ. Archived ones are included because their filter and its
    // count need them.
    const auto records = clinicalRecordsForBranch<VeterinarySurgeryRecord>(
        faceOf(store_), patient_.owner->branchId,
        {.customerId = patient_.owner->id, .petProfileId = patient_.pet.id, .includeArchived = true});
    // Counted before the search is applied: the chips show how many records each filter holds, not
    // how many match the typed text.
    const auto counts = surgeryFilterCounts(records);
    const QString query = simpleLower(search_->text().trimmed());

    search_->setFixedWidth(330);
    column->addWidget(
        clinicalPatientHeader(faceOf(store_), *patient_.owner, patient_.pet, patient_.branchName(), search_));
    // The notice is optional; a null pointer means there is nothing to show and must not reach the
    // layout.
    if (QWidget *scope = clinicalScopeNotice(faceOf(store_))) column->addWidget(scope);
    // setParent() hides a widget in Qt, so the reused field has to be shown explicitly after each
    // move.
    search_->show();
    if (!branchMatches) column->addWidget(clinicalBranchWarning(mismatchText(patient_)));

    auto *add = kit::button(QStringLiteral("Yeni operasyon"), "newSurgery", ButtonKind::filled, kit::EnterPress::never,
                            lineIcon(LineIcon::add, theme::onPrimary));
    add->setEnabled(canEdit);
    // A null record asks the editor for a new surgery. The task starts running at once and goes on
    // after the local handle is gone; the variable merely takes the returned value.
    connect(add, &QPushButton::clicked, this, [this] { auto task = openEditor(nullptr); });
    auto *addRow = new QWidget;
    auto *addLine = new QHBoxLayout(addRow);
    addLine->setContentsMargins(0, 0, 0, 0);
    addLine->addStretch(1);
    addLine->addWidget(add);
    // From 900 px the summary and the button share a line, the button at the right.
    auto *top = new ColumnsGrid(
        {summary(counts), addRow}, [](int width) { return width >= 900 ? 2 : 1; }, 8, 8);
    top->setEqualHeights(false);
    column->addWidget(top);

    int shown = 0;
    for (const auto &record : records) {
        // The filter is tested first, so the search text is put together only for records that
        // could be shown.
        if (!surgeryPassesFilter(*record, filter_)) continue;
        if (!query.isEmpty() && !surgerySearchText(*record).contains(query)) continue;
        column->addWidget(card(record, canEdit));
        ++shown;
    }
    // The same message serves an empty filter and a search without matches, since only the cards
    // actually added are counted.
    if (shown == 0)
        column->addWidget(clinicalEmptyState(
            AppIcon::medicalBag, QStringLiteral("Bu filtrede operasyon / cerrahi kaydı yok."), "surgeryEmpty"));
    column->addStretch(1);
}

// The chips have a display order of their own: recovery comes second here but third in the enum.
// Each count is therefore looked up by the chip's filter value and never by its position in the
// table.
QWidget *VeterinarySurgeryPage::summary(const std::array<int, 5> &counts) {
    struct Chip {
        SurgeryFilter filter;
        const char *label;
        const char *name;
    };
    const Chip chips[] = {{SurgeryFilter::planned, "Planlı", "surgeryChipPlanned"},
                          {SurgeryFilter::recovery, "Recovery", "surgeryChipRecovery"},
                          {SurgeryFilter::completed, "Tamamlandı", "surgeryChipCompleted"},
                          {SurgeryFilter::cancelled, "İptal", "surgeryChipCancelled"},
                          {SurgeryFilter::archived, "Arşiv", "surgeryChipArchived"}};
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("surgerySummary"));
    auto *flow = new FlowLayout(8, 8, false, box);
    for (const Chip &chip : chips) {
        const int count = counts[std::size_t(chip.filter)];
        // Planned and recovery are informative and cancelled is red, whatever the count. Completed
        // turns green only from one record on, and archived stays neutral.
        theme::Tone tone = theme::neutralTone;
        if (chip.filter == SurgeryFilter::planned || chip.filter == SurgeryFilter::recovery) tone = theme::infoTone;
        if (chip.filter == SurgeryFilter::completed && count > 0) tone = theme::successTone;
        if (chip.filter == SurgeryFilter::cancelled) tone = theme::dangerTone;
        const bool current = chip.filter == filter_;
        auto *button = new QPushButton(QString::fromUtf8(chip.label) + QStringLiteral(": %1").arg(count));
        button->setObjectName(QLatin1String(chip.name));
        button->setCursor(Qt::PointingHandCursor);
        button->setCheckable(true);
        button->setChecked(current);
        button->setFont(theme::font(12.5, current ? QFont::ExtraBold : QFont::DemiBold));
        // The selector carries the button's object name, so the rule reaches this chip alone. The
        // current chip stands out by a thicker border and a bolder font, while its colours stay
        // those of its tone.
        button->setStyleSheet(QStringLiteral("QPushButton#%1 { color: %2; background: %3; border: %4px solid %5;"
                                             " border-radius: 14px; padding: 5px 12px; }")
                                  .arg(QLatin1String(chip.name), theme::rgba(tone.text), theme::rgba(tone.fill),
                                       current ? QStringLiteral("1.4") : QStringLiteral("1"),
                                       theme::rgba(tone.border)));
        // The filter is captured by value because the chip table is local to this function and
        // gone by the time of the click.
        connect(button, &QPushButton::clicked, this, [this, f = chip.filter] { setFilter(f); });
        flow->addWidget(button);
    }
    return box;
}

// Builds the card of one record. Its handlers capture the shared pointer, so the record stays
// alive for them even if the store drops it before the next build. Under the recovery filter the
// card is wrapped together with a panel that holds the recovery actions.
QWidget *VeterinarySurgeryPage::card(const std::shared_ptr<VeterinarySurgeryRecord> &surgery, bool canEdit) {
    const VeterinarySurgeryRecord &s = *surgery;
    auto *card = kit::cardBox("surgeryCard");
    card->setProperty("recordId", s.id);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(12, 10, 8, 10);
    row->setSpacing(10);
    row->addWidget(kit::iconLabel(lineIcon(LineIcon::healing, theme::primary), 22), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    auto *title = new kit::ElidedLabel(s.operationName);
    title->setObjectName(QStringLiteral("surgeryTitle"));
    title->setFont(theme::font(14, QFont::Bold));
    kit::keepMarksVisible(title);
    titleRow->addWidget(title, 1);
    titleRow->addWidget(new ClinicalStatusBadge(surgeryStatusLabel(s.status), surgeryStatusTone(s.status)), 0);
    texts->addLayout(titleRow);
    // A completed surgery shows when it took place, the others when they are due. One planned for
    // 10:00 and performed at 11:30 shows 11:30 once completed; without a performed time it falls
    // back to 10:00.
    const LocalDateTime when =
        s.status == VeterinarySurgeryStatus::completed && s.performedAt ? *s.performedAt : s.scheduledAt;
    texts->addWidget(kit::textLabel(surgeryTypeLabel(s.surgeryType) + QStringLiteral(" • ") + formatDateTime(when),
                                    12.5, QFont::Normal, theme::mutedText, "surgeryWhen"));
    texts->addWidget(kit::textLabel(surgeryStaffName(faceOf(store_), s.staffId, QStringLiteral("Hekim belirtilmedi")),
                                    12, QFont::Normal, theme::mutedText, "surgeryStaff"));
    if (const QString diagnosis = s.preoperativeDiagnosis.trimmed(); !diagnosis.isEmpty()) {
        auto *text = kit::paragraph(diagnosis, 12.5);
        text->setObjectName(QStringLiteral("surgeryDiagnosis"));
        // Limits a long diagnosis to two lines plus 4 px of slack: with a line spacing of 17 px
        // that is 38 px. Cards thus stay of similar height.
        text->setMaximumHeight(text->fontMetrics().lineSpacing() * 2 + 4);
        texts->addWidget(text);
    }
    row->addLayout(texts, 1);
    const auto open = [this, surgery] { auto task = openVeterinarySurgeryDetailPage(this, patient_, surgery); };
    // Left out under the recovery filter, where the panel below the card already offers the same
    // steps.
    if (canEdit && s.status == VeterinarySurgeryStatus::completed && filter_ != SurgeryFilter::recovery)
        row->addWidget(
            surgeryPostopAction(windowWidth(), s,
                                [this, surgery] {
                                    // A recovery that has not begun is started right here without
                                    // opening a page; in the other states the workflow chooses
                                    // between the tracking and the discharge page.
                                    if (surgery->recoveryStatus != VeterinarySurgeryRecoveryStatus::notStarted) {
                                        auto task = openSurgeryPostopWorkflow(this, patient_, surgery);
                                    } else if (startSurgeryRecovery(this, patient_, *surgery)) {
                                        // The record has just left the completed queue, so the
                                        // list follows it to the recovery filter. If the start was
                                        // refused, the filter stays and the user still sees the
                                        // card.
                                        setFilter(SurgeryFilter::recovery);
                                    }
                                }),
            0, Qt::AlignVCenter);
    auto *detail = kit::button(QStringLiteral("Detay"), "surgeryDetail", ButtonKind::text);
    connect(detail, &QPushButton::clicked, this, open);
    row->addWidget(detail, 0, Qt::AlignVCenter);
    if (canEdit) {
        auto *more = kit::moreButton(QStringLiteral("Operasyon işlemleri"), "surgeryMenu");
        // The menu is a child of its button, so it goes away with the card at the next build.
        auto *menu = new QMenu(more);
        connect(menu->addAction(QStringLiteral("Düzenle")), &QAction::triggered, this,
                [this, surgery] { auto task = openEditor(surgery); });
        connect(menu->addAction(s.isArchived ? QStringLiteral("Arşivden çıkar") : QStringLiteral("Arşive al")),
                &QAction::triggered, this, [this, surgery] { toggleArchive(surgery); });
        more->setMenu(menu);
        more->setPopupMode(QToolButton::InstantPopup);
        row->addWidget(more, 0, Qt::AlignVCenter);
    }
    kit::onTap(card, open);
    if (filter_ != SurgeryFilter::recovery) return card;
    // The recovery queue: the card with its panel below.
    auto *holder = new QWidget;
    holder->setObjectName(QStringLiteral("surgeryQueueCard"));
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(card);
    // The panel only reports what was pressed. Saving happens in the functions called here, with
    // this page as the place for their messages.
    column->addWidget(surgeryRecoveryQueuePanel(
        s, canEdit, [this, surgery] { auto task = addSurgeryRecoveryEntry(this, patient_, surgery); },
        [this, surgery](VeterinarySurgeryRecoveryStatus status) {
            setSurgeryRecoveryStatus(this, patient_, *surgery, status);
        },
        [this, surgery] { auto task = openSurgeryPostopWorkflow(this, patient_, surgery); }));
    return holder;
}

QCoro::Task<> VeterinarySurgeryPage::openEditor(std::shared_ptr<VeterinarySurgeryRecord> surgery) {
    // Checked again although the buttons are disabled on a mismatch: the method is public, and the
    // selected branch can change between building a button and pressing it.
    if (!patient_.branchMatches()) co_return;
    co_await openVeterinarySurgeryEditorPage(this, patient_, std::move(surgery));
}

// A returned text is the reason why the change was refused. Success needs no message, because the
// store's change moves the card to another filter; an older message is hidden first so that the
// refusal does not wait behind it.
void VeterinarySurgeryPage::toggleArchive(const std::shared_ptr<VeterinarySurgeryRecord> &surgery) {
    if (const auto refusal = setVeterinarySurgeryArchived(store_, *surgery, !surgery->isArchived)) {
        hideSnackBar(this);
        showSnackBar(this, *refusal);
    }
}

// ---- Detail

namespace {

// The pointer to member lets one loop test each flag of a record by its table row.
struct ChecklistItem {
    const char *shortLabel;
    const char *label;
    bool VeterinarySurgeryRecord::*flag;
};

const ChecklistItem kChecklist[] = {
    {"Hasta kimliği", "Hasta kimliği doğrulandı", &VeterinarySurgeryRecord::patientIdentityVerified},
    {"Operasyon / bölge", "Operasyon / bölge doğrulandı", &VeterinarySurgeryRecord::procedureSiteVerified},
    {"Açlık", "Açlık durumu doğrulandı", &VeterinarySurgeryRecord::fastingVerified},
    {"Sahip onamı", "Sahip onamı mevcut", &VeterinarySurgeryRecord::ownerConsentConfirmed},
    {"Alerji / reaksiyon riski", "Alerji / reaksiyon riski gözden geçirildi",
     &VeterinarySurgeryRecord::allergyRiskReviewed},
    {"Preop tetkik / risk", "Preop tetkik / riskler gözden geçirildi", &VeterinarySurgeryRecord::preopTestsReviewed},
    {"IV / sıvı planı", "IV erişim / sıvı planı hazır", &VeterinarySurgeryRecord::ivFluidPlanReady},
    {"Ekipman / sterilite", "Ekipman / sterilite hazır", &VeterinarySurgeryRecord::equipmentSterilityReady},
};

// The number comes from the record and the missing names from the table, so a new checklist item
// has to be added to both and to the fixed 8. With six confirmed and fasting and consent open the
// text reads "6/8 tamamlandı • Eksik: Açlık, Sahip onamı".
QString checklistSummary(const VeterinarySurgeryRecord &s) {
    QStringList missing;
    for (const ChecklistItem &item : kChecklist)
        if (!(s.*item.flag)) missing << QString::fromUtf8(item.shortLabel);
    QString text = QStringLiteral("%1/8 tamamlandı").arg(s.safetyChecklistCompletedCount());
    if (!missing.isEmpty()) text += QStringLiteral(" • Eksik: ") + missing.join(QStringLiteral(", "));
    return text;
}

// Side by side from `threshold` px of the page's width, which the row itself never reaches: the body's margins
// and scroll bar take their share.
ColumnsGrid *sideBySideByPage(const QWidget *page, std::vector<QWidget *> cells, int threshold, int gap) {
    // Taken before the cells are moved into the grid, since the vector may be empty afterwards.
    const int n = int(cells.size());
    auto *grid = new ColumnsGrid(
        std::move(cells),
        [page = QPointer<const QWidget>(page), threshold, n](int) {
            // The width handed in by the grid is ignored on purpose. The guarded pointer gives one
            // column if the grid asks after the page is gone.
            return page && page->width() >= threshold ? n : 1;
        },
        gap, gap);
    grid->setEqualHeights(false);
    return grid;
}

// Read-only view of one surgery. The base class gets the texts and the archiving function, while
// this class supplies the body, the editor to open and the rule for refusing to archive.
class SurgeryDetailPage : public ClinicalRecordPage<VeterinarySurgeryRecord> {
public:
    SurgeryDetailPage(PatientContext patient, std::shared_ptr<VeterinarySurgeryRecord> surgery)
        : ClinicalRecordPage(
              std::move(patient), std::move(surgery), QStringLiteral("vet-surgery-detail-page-layout"),
              {.actionKey = QStringLiteral("vet-surgery-detail"),
               .editToolTip = QStringLiteral("Operasyonu düzenle"),
               .archiveToolTip = QStringLiteral("Operasyonu sil"),
               .restoreToolTip = QStringLiteral("Operasyonu geri yükle"),
               .confirmObject = QStringLiteral("archiveSurgeryDialog"),
               .confirmTitle = QStringLiteral("Operasyon kaydı silinsin mi?"),
               .confirmText = QStringLiteral("Kayıt kalıcı olarak yok edilmeyecek; Arşiv’e taşınacak ve geri "
                                             "yüklenebilecek. Operasyon ayrıntıları, kullanılan kalemler ve bağlı "
                                             "adisyon/finans kayıtları korunacak.")},
              setVeterinarySurgeryArchived) {
        followStore({Collection::veterinarySurgeryRecords, Collection::staff, Collection::branches});
    }

    void build() override {
        const VeterinarySurgeryRecord &s = *record_;
        const int width = windowWidth();
        const bool wide = width >= 700;
        QVBoxLayout *column =
            beginBody(wide ? QStringLiteral("Operasyon / cerrahi detayı") : QStringLiteral("Operasyon detayı"));
        setNarrowCloseKey(QStringLiteral("vet-surgery-detail-close"));
        // Managing needs the record's own branch to be the current one, and editing also needs a
        // record that is not archived. An archived surgery can therefore still be restored while
        // editing and the post-operative steps stay closed.
        const bool mayManage = s.branchId == faceOf(store_).currentBranchId &&
                               faceOf(store_).hasPermission(UserPermission::appointmentsManage);
        const bool mayEdit = mayManage && !s.isArchived;

        std::vector<QWidget *> actions = recordActions(mayEdit, mayManage);
        // The document is made when the export asks for it and not during the build, so it
        // reflects the record at that moment.
        auto *exportButton = new ExportMenuButton(
            [this] { return veterinarySurgeryDocument(*patient_.owner, patient_.pet, faceOf(store_), *record_); },
            QStringLiteral("Dışa aktar"), false, true);
        exportButton->setObjectName(QStringLiteral("vet-surgery-pdf-preview"));
        actions.push_back(exportButton);
        if (mayEdit && s.status == VeterinarySurgeryStatus::completed)
            actions.push_back(surgeryPostopAction(
                width, s, [this] { auto task = openSurgeryPostopWorkflow(this, patient_, record_); }));

        column->addWidget(clinicalPatientHeader(faceOf(store_), *patient_.owner, patient_.pet, patient_.branchName()));
        // The same action widgets go either into the title bar or, below 700 px, into a row of
        // their own in the body. Each has to be placed in exactly one of the two.
        if (wide) {
            for (QWidget *action : actions) addBarAction(action);
        } else {
            auto *row = new QWidget;
            row->setObjectName(QStringLiteral("vet-surgery-detail-mobile-actions"));
            auto *line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(4);
            line->addStretch(1);
            for (QWidget *action : actions) line->addWidget(action);
            column->addWidget(row);
        }

        // By the page's width, as the title and the actions: the row itself is the body's margins narrower.
        auto *identity = sideBySideByPage(this,
                                          {inlineDetailBlock(QStringLiteral("Operasyon / işlem"), s.operationName, wide,
                                                             160, "hf12-detail-operation"),
                                           inlineDetailBlock(QStringLiteral("Kaydı oluşturan"), s.createdByName, wide,
                                                             160, "hf12-detail-created-by")},
                                          700, 8);
        identity->setObjectName(QStringLiteral("hf12-detail-identity-row"));
        column->addWidget(identity);

        const std::size_t readings = s.anesthesiaMonitoringEntries.size();
        // Eight cells make two rows of four from 980 px, four rows of two from 560 px and a single
        // column below that.
        column->addWidget(new ColumnsGrid(
            {clinicalDetailBlock(QStringLiteral("Durum"), surgeryStatusLabel(s.status)),
             clinicalDetailBlock(QStringLiteral("Operasyon türü"), surgeryTypeLabel(s.surgeryType)),
             clinicalDetailBlock(QStringLiteral("Planlanan tarih"), formatDateTime(s.scheduledAt)),
             clinicalDetailBlock(QStringLiteral("Gerçekleşme tarihi"),
                                 s.performedAt ? formatDateTime(*s.performedAt) : kNotGiven, "performedBlock"),
             clinicalDetailBlock(QStringLiteral("Operatör hekim"), surgeryStaffName(faceOf(store_), s.staffId)),
             clinicalDetailBlock(QStringLiteral("Yardımcı"), surgeryStaffName(faceOf(store_), s.assistantStaffId)),
             clinicalDetailBlock(QStringLiteral("Anestezi"), anesthesiaTypeLabel(s.anesthesiaType)),
             clinicalDetailBlock(QStringLiteral("Monitörizasyon"),
                                 readings ? QStringLiteral("%1 ölçüm").arg(readings) : QStringLiteral("Ölçüm yok"),
                                 "monitoringBlock")},
            [](int w) { return w >= 980   ? 4
                               : w >= 560 ? 2
                                          : 1; }, 8, 8));
        column->addWidget(inlineDetailBlock(QStringLiteral("Cerrahi güvenlik kontrolü"), checklistSummary(s), false,
                                            std::nullopt, "surgeryChecklistBlock"));
        if (!s.safetyChecklistNotes.trimmed().isEmpty())
            column->addWidget(inlineDetailBlock(QStringLiteral("Güvenlik kontrol notu"), s.safetyChecklistNotes, false,
                                                std::nullopt, "surgeryChecklistNotes"));
        if (!s.anesthesiaMonitoringEntries.empty())
            column->addWidget(surgeryMonitoringDetail(s.anesthesiaMonitoringEntries));
        if (!s.usedItems.empty()) column->addWidget(surgeryUsedItemsDetail(s.usedItems));
        if (hasSurgeryRecoveryData(s)) column->addWidget(surgeryRecoveryDetail(s));

        column->addWidget(kit::textLabel(QStringLiteral("Klinik kayıt"), 16, QFont::Bold, {}, "clinicalHeading"));
        // The table holds pointers into the record, which stays in place during this call, so no
        // texts are copied. Blocks are added for blank texts too, unlike the optional sections
        // above.
        const std::pair<const char *, const QString *> texts[] = {
            {"Preoperatif teşhis", &s.preoperativeDiagnosis},
            {"Preoperatif değerlendirme", &s.preoperativeAssessment},
            {"Anestezi protokolü", &s.anesthesiaProtocol},
            {"Operasyon / işlem özeti", &s.procedureSummary},
            {"Cerrahi bulgular", &s.findings},
            {"Komplikasyonlar", &s.complications},
            {"Postoperatif bakım / plan", &s.postoperativePlan},
            {"Ek not", &s.notes}};
        for (const auto &[label, text] : texts)
            column->addWidget(clinicalDetailBlock(QString::fromUtf8(label), detailValue(*text)));
        column->addStretch(1);
    }

    // The page follows the store: a saved surgery builds it again.
    QCoro::Task<bool> openEditor() override {
        co_await openVeterinarySurgeryEditorPage(this, patient_, record_);
        co_return false;
    }

    // An empty result allows archiving. A planned surgery has to be completed or cancelled first,
    // so an operation still due cannot vanish from the planned list.
    std::optional<QString> archiveRefusal() const override {
        if (record_->status != VeterinarySurgeryStatus::planned) return std::nullopt;
        return QStringLiteral("Planlı operasyon silinemez. Önce operasyonu tamamlayın veya iptal edin.");
    }
};

}  // namespace

QCoro::Task<> openVeterinarySurgeryDetailPage(QWidget *context, PatientContext patient,
                                              std::shared_ptr<VeterinarySurgeryRecord> surgery) {
    // Without a record there is nothing to show, so the task completes at once and no page is
    // created.
    if (!surgery) co_return;
    co_await openClinicalPage(context, new SurgeryDetailPage(std::move(patient), std::move(surgery)));
}
