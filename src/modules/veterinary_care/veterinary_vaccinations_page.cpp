/*
 * Shows and edits a pet's vaccinations and parasite treatments on three pages: a list, an editor
 * and a detail page. The list derives each record's tracking status by comparing it with the pet's
 * active records, then narrows the records by search, type and status. The editor keeps its input
 * in members and rebuilds its body after most choices, moving the next date along with the repeat
 * plan. Saving and archiving go through store functions that answer with a refusal text or
 * nothing. Input widgets that must survive a rebuild are handed back to the page before the new
 * body is begun.
 */
#include "modules/veterinary_care/veterinary_vaccinations_page.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <array>

#include "core/export/veterinary_export_documents.h"
#include "core/records/business.h"
#include "core/rules/formatters.h"
#include "core/rules/text_folding.h"
#include "core/rules/veterinary_labels.h"
#include "core/store/app_store_lookups.h"
#include "core/store/app_store_vaccinations.h"
#include "core/store/app_store_veterinary.h"
#include "core/store/store_face.h"
#include "kit/alert_dialogs.h"
#include "kit/flow_layout.h"
#include "kit/form_pieces.h"
#include "kit/growing_rows.h"
#include "kit/page_kit.h"
#include "kit/theme.h"
#include "kit/weighted_row.h"
#include "shared/clinical_record_page.h"
#include "shared/clinical_status_badge.h"
#include "shared/edit_conflicts.h"
#include "shared/export_menu_button.h"

namespace {

using Care = VeterinaryPreventiveCareType;
// A type's position here must equal its enum value: the editor turns careType_ into a combo index
// by a cast and reads the choice back from this array, and the list counts types in an array of
// this size indexed by the enum value.
constexpr std::array kCareTypes{Care::vaccine, Care::internalParasite, Care::externalParasite, Care::other};
// Days between two applications; 0 is the entry for a date set by hand. A number added here also
// needs a case in repeatPlanLabel, or it shows up as a second "Manuel tarih".
constexpr std::array kRepeatPlans{0, 15, 30, 60, 90, 180, 365};

LineIcon careIcon(Care type) {
    switch (type) {
        case Care::vaccine:
            return LineIcon::vaccine;
        case Care::internalParasite:
            return LineIcon::medicine;
        case Care::externalParasite:
            return LineIcon::bug;
        case Care::other:
            return LineIcon::healthShield;
    }
    return LineIcon::vaccine;
}

// The label depends on the type, so the editor has to rebuild when another type is chosen.
QString nameLabel(Care type) {
    switch (type) {
        case Care::vaccine:
            return QStringLiteral("Aşı adı *");
        case Care::internalParasite:
            return QStringLiteral("İç parazit ürünü *");
        case Care::externalParasite:
            return QStringLiteral("Dış parazit ürünü *");
        case Care::other:
            return QStringLiteral("Uygulama / ürün adı *");
    }
    return {};
}

// Groups the statuses as statusColour does, for the badge instead of the icon, so a new status
// needs a case in both. The return after the switch answers values outside the enum.
ClinicalStatusTone statusTone(PreventiveTrackingStatus status) {
    switch (status) {
        case PreventiveTrackingStatus::completed:
            return ClinicalStatusTone::success;
        case PreventiveTrackingStatus::noPlan:
            return ClinicalStatusTone::neutral;
        case PreventiveTrackingStatus::overdue:
            return ClinicalStatusTone::danger;
        case PreventiveTrackingStatus::upcoming:
        case PreventiveTrackingStatus::planned:
            return ClinicalStatusTone::info;
    }
    return ClinicalStatusTone::neutral;
}

QColor statusColour(PreventiveTrackingStatus status) {
    switch (status) {
        case PreventiveTrackingStatus::completed:
            return theme::success;
        case PreventiveTrackingStatus::noPlan:
            return theme::statusNoShow;
        case PreventiveTrackingStatus::overdue:
            return theme::error;
        case PreventiveTrackingStatus::upcoming:
        case PreventiveTrackingStatus::planned:
            return theme::statusConfirmed;
    }
    return theme::mutedText;
}

// A string_view need not end in a null, so its length is passed on. The result is both the start
// of the track key and the type chip's careType property.
QString careName(Care type) {
    const std::string_view name = enumName(type);
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

// Tells an unset staff id apart from one that leads to no staff record.
QString staffLine(const StoreFace &store, const QString &staffId) {
    if (staffId.isEmpty()) return QStringLiteral("Personel belirtilmedi");
    const auto member = staffByIdOrNull(store, staffId);
    return member ? member->name : QStringLiteral("Personel kaydı bulunamadı");
}

// Folded with simpleLower just as build folds the query; with different folding on the two sides
// matches would be missed. The fields are joined by spaces, so a query can run from the end of one
// into the next, such as a product name followed by its lot number.
QString searchTextOf(const VeterinaryVaccination &v) {
    return simpleLower(
        QStringList{preventiveCareTypeLabel(v.careType), v.vaccineName, v.lotNumber, v.manufacturer, v.notes}.join(
            QLatin1Char(' ')));
}

// Both names go into one arg call, which fills the places in a single pass, so a branch name that
// itself contains %2 is left as it is.
QWidget *branchWarning(const PatientContext &patient) {
    return clinicalBranchWarning(
        QStringLiteral("Bu hasta %1 mağazasına bağlı. Şu anda %2 seçili. Mağazalar arası kayıt karışmasını önlemek "
                       "için yeni aşı/parazit kaydı ve düzenleme kapatıldı.")
            .arg(patient.branchName(), clinicalSelectedBranchName(faceOf(patient.store))));
}

// Looks in the owner's branch, which may differ from the selected one, and does not ask for
// archived records as the archive view does.
RecordList<VeterinaryVaccination> activeRecords(const PatientContext &patient) {
    return clinicalRecordsForBranch<VeterinaryVaccination>(
        faceOf(patient.store), patient.owner->branchId,
        ClinicalListFilter{.customerId = patient.owner->id, .petProfileId = patient.pet.id});
}

// A click on a checkable button flips its mark by itself, so the handler first puts the mark back
// to chosen and leaves it to the rebuild behind tap to show the new choice. tap comes last because
// that rebuild may do away with the button.
QPushButton *chip(const QString &text, const char *name, bool chosen, QWidget *owner, std::function<void()> tap) {
    auto *button = kit::filterChip(text, name);
    button->setCheckable(true);
    button->setChecked(chosen);
    QObject::connect(button, &QPushButton::clicked, owner, [button, chosen, tap] {
        button->setChecked(chosen);
        tap();
    });
    return button;
}

}  // namespace

QString preventiveTrackingStatusText(PreventiveTrackingStatus status) {
    switch (status) {
        case PreventiveTrackingStatus::completed:
            return QStringLiteral("TAMAMLANDI");
        case PreventiveTrackingStatus::noPlan:
            return QStringLiteral("TEKRAR YOK");
        case PreventiveTrackingStatus::overdue:
            return QStringLiteral("GECİKMİŞ");
        case PreventiveTrackingStatus::upcoming:
            return QStringLiteral("YAKLAŞIYOR");
        case PreventiveTrackingStatus::planned:
            return QStringLiteral("PLANLANDI");
    }
    return {};
}

// Records with the same key count as doses of one plan. Parasite treatments are matched by type
// alone, so a change of product still continues the plan; vaccines and other care also need the
// same trimmed and folded name, so " Rabies" and "Rabies" share a key while another vaccine has
// its own.
QString preventiveTrackKey(const VeterinaryVaccination &record) {
    const QString type = careName(record.careType);
    if (record.careType == Care::internalParasite || record.careType == Care::externalParasite) return type;
    return type + QLatin1Char(':') + simpleLower(record.vaccineName.trimmed());
}

// The first test that applies decides. A later active record on the same track completes this one
// even if its repeat was overdue or never planned; only without such a record do the repeat date
// and its distance from today count. Each call may walk the whole active list.
PreventiveTrackingStatus preventiveStatus(const VeterinaryVaccination &record,
                                          const std::vector<std::shared_ptr<VeterinaryVaccination>> &active,
                                          const LocalDateTime &today) {
    const QString key = preventiveTrackKey(record);
    // The comparison is strict, so two records applied at the same moment do not complete each
    // other; the id test keeps out another copy of the same record.
    for (const auto &other : active)
        if (other->id != record.id && other->appliedAt > record.appliedAt && preventiveTrackKey(*other) == key)
            return PreventiveTrackingStatus::completed;
    if (!record.nextDueAt) return PreventiveTrackingStatus::noPlan;
    // Only whole days count: with the times cut off, a repeat due today at 08:00 is 0 days away
    // and still upcoming in the evening, not overdue.
    const LocalDateTime day = today.dateOnly();
    const LocalDateTime due = record.nextDueAt->dateOnly();
    if (due < day) return PreventiveTrackingStatus::overdue;
    constexpr std::int64_t dayMicros = 86'400'000'000;
    const std::int64_t days = (due.toEpochMicros() - day.toEpochMicros()) / dayMicros;
    // Day 30 still belongs to the near group: seen from 1 March, 31 March is 30 days away and
    // upcoming, 1 April is 31 days away and planned.
    return days > 30 ? PreventiveTrackingStatus::planned : PreventiveTrackingStatus::upcoming;
}

// A number without its own case reads as a date set by hand, be it 0 or a stored interval outside
// the offered plans.
QString repeatPlanLabel(int days) {
    switch (days) {
        case 15:
            return QStringLiteral("15 gün sonra");
        case 30:
            return QStringLiteral("1 ay / 30 gün");
        case 60:
            return QStringLiteral("2 ay / 60 gün");
        case 90:
            return QStringLiteral("3 ay / 90 gün");
        case 180:
            return QStringLiteral("6 ay / 180 gün");
        case 365:
            return QStringLiteral("1 yıl / 365 gün");
        default:
            return QStringLiteral("Manuel tarih");
    }
}

// ---- List

VeterinaryVaccinationsPage::VeterinaryVaccinationsPage(PatientContext patient, QWidget *parent)
    : ClinicalPage(patient.store, QStringLiteral("vaccinationsPage"), parent), patient_(std::move(patient)) {
    // Made once and kept through the rebuilds, since typing rebuilds the page at each change and
    // would otherwise lose the text and the cursor.
    search_ = clinicalSearchField(QStringLiteral("Aşı / parazit kayıtlarında ara"),
                                  QStringLiteral("Tür, ürün/aşı adı, lot/seri, üretici, not..."), "vaccinationSearch");
    search_->setParent(this);
    connect(search_, &QLineEdit::textChanged, this, [this] { rebuild(); });
    // The page also shows staff names, the owner and branch names, so changes to those collections
    // matter as much as the records themselves.
    followStore({Collection::veterinaryVaccinations, Collection::staff, Collection::customers, Collection::branches});
}

void VeterinaryVaccinationsPage::setShowArchived(bool archived) {
    showArchived_ = archived;
    rebuild();
}

void VeterinaryVaccinationsPage::setCareTypeFilter(std::optional<VeterinaryPreventiveCareType> type) {
    careType_ = type;
    rebuild();
}

// The choice is kept while the archive is shown, where build ignores it, and applies again on the
// way back.
void VeterinaryVaccinationsPage::setStatusFilter(std::optional<PreventiveTrackingStatus> status) {
    status_ = status;
    rebuild();
}

void VeterinaryVaccinationsPage::build() {
    // After the first build the field sits in the old body's toolbar, so it goes back to the page
    // before beginBody starts a new body, and does not share the old one's fate.
    search_->setParent(this);
    QVBoxLayout *column = beginBody(patient_.pet.name + QStringLiteral(" • Aşı / Parazit"));
    const bool branchMatch = patient_.branchMatches();
    // Without both the matching branch and the right, the add button is disabled and the cards get
    // no menu, but the details can still be opened.
    const bool mayEdit = branchMatch && faceOf(store_).hasPermission(UserPermission::appointmentsManage);
    const QString query = simpleLower(search_->text().trimmed());
    const LocalDateTime today = LocalDateTime::now().dateOnly();

    // The archive view needs these too, because its statuses are worked out against the active
    // records: an archived dose is completed when a later active one is on its track.
    const auto active = activeRecords(patient_);
    RecordList<VeterinaryVaccination> base;
    if (showArchived_) {
        ClinicalListFilter all{
            .customerId = patient_.owner->id, .petProfileId = patient_.pet.id, .includeArchived = true};
        // includeArchived brings the archived records in addition to the active ones, so the
        // active ones are dropped here.
        for (const auto &v :
             clinicalRecordsForBranch<VeterinaryVaccination>(faceOf(store_), patient_.owner->branchId, all))
            if (v->isArchived) base.push_back(v);
    } else {
        base = active;
    }
    struct Row {
        std::shared_ptr<VeterinaryVaccination> record;
        PreventiveTrackingStatus status;
    };
    std::vector<Row> searched;
    std::array<int, kCareTypes.size()> perType{};
    int overdue = 0, upcoming = 0;
    // The counts are taken after the search but before the type and status choices. With five
    // records found, two of them overdue, the chips read 5 and 2 even while a type without an
    // overdue record is chosen and no card of that kind is listed.
    for (const auto &v : base) {
        if (!query.isEmpty() && !searchTextOf(*v).contains(query)) continue;
        const auto status = preventiveStatus(*v, active, today);
        searched.push_back({v, status});
        perType[std::size_t(v->careType)] += 1;
        overdue += status == PreventiveTrackingStatus::overdue;
        upcoming += status == PreventiveTrackingStatus::upcoming;
    }

    column->addWidget(clinicalPatientHeader(faceOf(store_), *patient_.owner, patient_.pet, patient_.branchName()));
    if (QWidget *scope = clinicalScopeNotice(faceOf(store_))) column->addWidget(scope);
    if (!branchMatch) column->addWidget(branchWarning(patient_));
    auto *view = clinicalArchiveChip(showArchived_, int(searched.size()), AppIcon::medicalBag,
                                     [this] { setShowArchived(!showArchived_); });
    if (!showArchived_) view->setIcon(lineIcon(LineIcon::vaccine, theme::primary));
    auto *add = kit::button(QStringLiteral("Yeni takip"), "newVaccination", ButtonKind::filled, kit::EnterPress::never,
                            lineIcon(LineIcon::add, theme::onPrimary));
    add->setEnabled(mayEdit);
    // A QCoro task runs on after its Task object is gone, so task may end with the handler while
    // the editor stays open.
    connect(add, &QPushButton::clicked, this, [this] { auto task = openEditor(nullptr); });
    column->addWidget(clinicalListToolbar(search_, view, add));
    // Qt hides a widget that gets a new parent, so the field has to be shown again once the
    // toolbar has taken it.
    search_->show();

    auto *types = new QWidget;
    types->setObjectName(QStringLiteral("careTypeFilter"));
    auto *typeFlow = new FlowLayout(5, 5, false, types);
    typeFlow->addWidget(chip(QStringLiteral("Tümü %1").arg(searched.size()), "careTypeAll", !careType_, this,
                             [this] { setCareTypeFilter(std::nullopt); }));
    for (Care type : kCareTypes) {
        auto *typeChip =
            chip(QStringLiteral("%1 %2").arg(preventiveCareTypeLabel(type)).arg(perType[std::size_t(type)]),
                 "careTypeChip", careType_ == type, this, [this, type] { setCareTypeFilter(type); });
        typeChip->setIcon(lineIcon(careIcon(type), theme::primary));
        typeChip->setProperty("careType", careName(type));
        typeFlow->addWidget(typeChip);
    }
    column->addWidget(types);

    if (!showArchived_) {
        auto *statuses = new QWidget;
        statuses->setObjectName(QStringLiteral("trackingStatusFilter"));
        auto *statusFlow = new FlowLayout(5, 5, false, statuses);
        statusFlow->addWidget(chip(QStringLiteral("Tüm durumlar %1").arg(searched.size()), "statusAll", !status_, this,
                                   [this] { setStatusFilter(std::nullopt); }));
        auto *late = chip(QStringLiteral("Gecikenler %1").arg(overdue), "statusOverdue",
                          status_ == PreventiveTrackingStatus::overdue, this,
                          [this] { setStatusFilter(PreventiveTrackingStatus::overdue); });
        late->setIcon(lineIcon(LineIcon::warning, theme::error));
        statusFlow->addWidget(late);
        auto *soon = chip(QStringLiteral("Yaklaşanlar %1").arg(upcoming), "statusUpcoming",
                          status_ == PreventiveTrackingStatus::upcoming, this,
                          [this] { setStatusFilter(PreventiveTrackingStatus::upcoming); });
        soon->setIcon(lineIcon(LineIcon::hourglass, theme::primary));
        statusFlow->addWidget(soon);
        column->addWidget(statuses);
    }

    std::vector<Row> shown;
    for (const Row &row : searched) {
        if (careType_ && row.record->careType != *careType_) continue;
        if (!showArchived_ && status_ && row.status != *status_) continue;
        shown.push_back(row);
    }
    // The rows are made by index through this lambda, possibly after build has returned, so it
    // owns a copy of shown; the count passed beside it must match that copy.
    column->addWidget(new kit::GrowingRows(
        scrollArea(), int(shown.size()),
        [this, shown, mayEdit](int i) {
            const Row &row = shown[std::size_t(i)];
            return card(row.record, row.status, mayEdit);
        },
        column->spacing()));
    if (shown.empty())
        column->addWidget(clinicalEmptyState(
            AppIcon::medicalBag, QStringLiteral("Bu hayvan için henüz aşı / parazit kaydı yok."), "vaccinationsEmpty"));
    column->addStretch(1);
}

QWidget *VeterinaryVaccinationsPage::card(const std::shared_ptr<VeterinaryVaccination> &v,
                                          PreventiveTrackingStatus status, bool mayEdit) {
    auto *card = kit::cardBox("vaccinationCard");
    card->setProperty("recordId", v->id);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(12, 10, 8, 10);
    row->setSpacing(10);
    row->addWidget(kit::iconLabel(lineIcon(careIcon(v->careType), statusColour(status)), 22), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    auto *name = new kit::ElidedLabel(v->vaccineName);
    name->setObjectName(QStringLiteral("vaccinationName"));
    name->setFont(theme::font(14, QFont::Black));
    kit::keepMarksVisible(name);
    // Its full width while there is room, cut only when the badge needs the rest.
    name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    head->addWidget(name, 0);
    auto *badge = new ClinicalStatusBadge(preventiveTrackingStatusText(status), statusTone(status));
    badge->setObjectName(QStringLiteral("trackingBadge"));
    head->addWidget(badge, 0, Qt::AlignVCenter);
    head->addStretch(1);
    texts->addLayout(head);
    auto *line = new kit::ElidedLabel(preventiveCareTypeLabel(v->careType) + QStringLiteral(" • ") +
                                      formatDateTime(v->appliedAt) + QStringLiteral(" • ") +
                                      (v->nextDueAt ? QStringLiteral("Tekrar: ") + formatDate(*v->nextDueAt)
                                                    : QStringLiteral("Tekrar: belirtilmedi")));
    line->setObjectName(QStringLiteral("vaccinationLine"));
    line->setFont(theme::font(12.5));
    kit::keepMarksVisible(line);
    texts->addWidget(line);
    texts->addWidget(
        kit::textLabel(staffLine(faceOf(store_), v->staffId), 12, QFont::Normal, theme::mutedText, "vaccinationStaff"));
    row->addLayout(texts, 1);
    // Serves the button and a tap on the card alike. It holds the record by shared pointer, so the
    // record outlives a change of the list.
    const auto open = [this, v] { auto task = openVeterinaryVaccinationDetailPage(this, patient_, v); };
    auto *detail = kit::button(QStringLiteral("Detay"), "vaccinationDetail", ButtonKind::text);
    connect(detail, &QPushButton::clicked, this, open);
    row->addWidget(detail, 0, Qt::AlignVCenter);
    if (mayEdit)
        row->addWidget(clinicalRecordMenu(
                           QStringLiteral("Aşı / parazit işlemleri"), "vaccinationMenu", v->isArchived,
                           [this, v] { auto task = openEditor(v); }, [this, v] { archive(v); },
                           QStringLiteral("Arşive al"), QStringLiteral("Arşivden çıkar")),
                       0, Qt::AlignVCenter);
    kit::onTap(card, open);
    return card;
}

// A null record starts a new one. The branch is tested again because the selection may have
// changed since the buttons were built.
QCoro::Task<> VeterinaryVaccinationsPage::openEditor(std::shared_ptr<VeterinaryVaccination> vaccination) {
    if (!patient_.branchMatches()) co_return;
    co_await openVeterinaryVaccinationEditorPage(this, patient_, std::move(vaccination));
}

// Flips the present state, so the one method serves both archiving and restoring. Success shows no
// message here; the page follows the collection for its changes.
void VeterinaryVaccinationsPage::archive(const std::shared_ptr<VeterinaryVaccination> &vaccination) {
    const auto refusal = setVeterinaryVaccinationArchived(store_, *vaccination, !vaccination->isArchived);
    if (refusal) showSnackBar(this, *refusal, 4000);
}

// ---- Editor

namespace {

// Edits one record, or enters a new one when record_ is null. Typed text lives in four input
// widgets that survive a rebuild; type, dates, plan and staff live in members, from which build
// makes fresh widgets each time. The record itself is not touched before save.
class VaccinationEditorPage : public ClinicalPage {
public:
    // patient.store can still be read here because the base class is set up before patient_ takes
    // over the argument. A new record starts as a vaccine applied now, with no plan, next date or
    // staff member.
    VaccinationEditorPage(PatientContext patient, std::shared_ptr<VeterinaryVaccination> vaccination)
        : ClinicalPage(patient.store, QStringLiteral("vaccinationEditor")),
          patient_(std::move(patient)),
          record_(std::move(vaccination)) {
        const VeterinaryVaccination *v = record_.get();
        const auto field = [this](const char *name, const QString &text) {
            auto *edit = kit::lineField(name);
            edit->setParent(this);
            edit->setText(text);
            return edit;
        };
        name_ = field("vaccineName", v ? v->vaccineName : QString());
        lot_ = field("lotNumber", v ? v->lotNumber : QString());
        manufacturer_ = field("manufacturer", v ? v->manufacturer : QString());
        notes_ = new QPlainTextEdit(v ? v->notes : QString(), this);
        notes_->setObjectName(QStringLiteral("vaccinationNotes"));
        notes_->setTabChangesFocus(true);
        const int line = notes_->fontMetrics().lineSpacing();
        // From three to six lines of text plus a fixed 18: a line spacing of 16 gives heights from
        // 66 to 114.
        notes_->setMinimumHeight(line * 3 + 18);
        notes_->setMaximumHeight(line * 6 + 18);
        appliedAt_ = v ? v->appliedAt : LocalDateTime::now();
        nextDueAt_ = v ? v->nextDueAt : std::nullopt;
        careType_ = v ? v->careType : Care::vaccine;
        interval_ = v ? v->repeatIntervalDays : 0;
        staffId_ = v ? v->staffId : QString();
        // A copy of the record as it stood at opening, which save hands on so that a change made
        // elsewhere in the meantime can be noticed. It is set exactly when record_ is, and the
        // dereference in save relies on that.
        if (v) opened_ = OpenedRecord<VeterinaryVaccination>{*v, {}, {}};
    }

    void build() override {
        const bool editable = patient_.branchMatches();
        // The inputs leave the old body before it is replaced, which keeps their text and cursor;
        // the show loop further down is needed because the new parent hides them.
        for (QWidget *w : std::initializer_list<QWidget *>{name_, lot_, manufacturer_, notes_}) w->setParent(this);
        QVBoxLayout *column = beginBody(record_ ? QStringLiteral("Koruyucu takip kaydını düzenle")
                                                : QStringLiteral("Yeni aşı / parazit"));
        column->addWidget(clinicalPatientHeader(faceOf(store_), *patient_.owner, patient_.pet, patient_.branchName()));
        if (!editable) column->addWidget(branchWarning(patient_));

        auto *applied =
            new ClinicalPickField(QStringLiteral("Uygulama tarihi"), AppIcon::calendarMonth, "appliedAtField");
        applied->setValue(formatDateTime(appliedAt_));
        auto *next =
            new ClinicalPickField(QStringLiteral("Tekrar / sonraki tarih"), AppIcon::eventAvailable, "nextDueAtField");
        next->setValue(nextDueAt_ ? formatDateTime(*nextDueAt_) : QStringLiteral("Belirtilmedi"));
        // The picked id goes straight into staffId_ without a rebuild, as no other field here
        // depends on it.
        auto *staff = new ClinicalStaffField(
            store_, patient_.owner->branchId, staffId_, editable, [this](const QString &id) { staffId_ = id; },
            StaffPicking::page);
        if (editable) {
            applied->setTap([this] { auto task = pickAppliedAt(); });
            next->setTap([this] { auto task = pickNextDueAt(); });
            if (nextDueAt_)
                next->setClear([this] {
                    // The plan goes with the date: if an interval were left, the next change of
                    // the application date would bring the cleared date back.
                    nextDueAt_.reset();
                    interval_ = 0;
                    rebuild();
                });
        }
        column->addWidget(sideBySide({applied, next, staff}, 900));

        auto *type = new QComboBox;
        type->setObjectName(QStringLiteral("careType"));
        for (Care t : kCareTypes) type->addItem(lineIcon(careIcon(t), theme::primary), preventiveCareTypeLabel(t));
        type->setCurrentIndex(int(careType_));
        type->setEnabled(editable);
        // activated fires for a choice by the user and not for the setCurrentIndex above, so a
        // rebuild does not set off another one.
        connect(type, &QComboBox::activated, this, [this](int index) {
            careType_ = kCareTypes[std::size_t(index)];
            rebuild();
        });
        auto *plan = new QComboBox;
        plan->setObjectName(QStringLiteral("repeatPlan"));
        for (int days : kRepeatPlans) plan->addItem(repeatPlanLabel(days), days);
        // findData gives -1 for an interval outside the plans, and max turns that into entry 0: a
        // stored 45 shows as "Manuel tarih", while interval_ keeps the 45 until the plan or the
        // next date is changed.
        plan->setCurrentIndex(std::max(0, plan->findData(interval_)));
        plan->setEnabled(editable);
        connect(plan, &QComboBox::activated, this,
                [this, plan](int index) { choosePlan(plan->itemData(index).toInt()); });
        // The name stands as tall as the drop-downs beside it.
        name_->setFixedHeight(type->sizeHint().height());
        column->addWidget(new WeightedRow({{kit::labelled(QStringLiteral("Takip türü"), type), 1},
                                           {kit::labelled(nameLabel(careType_), name_), 2},
                                           {kit::labelled(QStringLiteral("Tekrar planı"), plan), 1}},
                                          900, {}, 10));
        column->addWidget(sideBySide({kit::labelled(QStringLiteral("Lot / Seri No"), lot_),
                                      kit::labelled(QStringLiteral("Üretici / Marka"), manufacturer_)},
                                     700));
        column->addWidget(kit::labelled(QStringLiteral("Aşı / parazit / takip notu"), notes_));
        for (QWidget *w : std::initializer_list<QWidget *>{name_, lot_, manufacturer_, notes_}) w->show();
        auto *error = kit::errorLine("vaccinationError");
        column->addWidget(error);
        // The line is new in each build, so its text comes from errorText_, which save sets before
        // it rebuilds.
        kit::setError(error, errorText_);

        auto *cancel = kit::button(QStringLiteral("Vazgeç"), "vaccinationCancel", ButtonKind::outlined);
        auto *save = kit::button(QStringLiteral("Kaydet"), "vaccinationSave", ButtonKind::filled);
        save->setEnabled(editable);
        connect(cancel, &QPushButton::clicked, this, [this] { leave(); });
        // this-> is needed because the local button named save hides the method.
        connect(save, &QPushButton::clicked, this, [this] { auto task = this->save(); });
        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(10);
        buttons->addWidget(cancel, 1);
        buttons->addWidget(save, 1);
        column->addLayout(buttons);
        column->addStretch(1);
    }

    // Choosing 0 only unties the two dates and keeps the next one. A longer plan replaces the next
    // date, counted from the application date, so choosing the same plan twice does not add up:
    // applied on 1 March, 30 gives 31 March both times.
    void choosePlan(int days) {
        if (!patient_.branchMatches()) return;
        interval_ = std::max(0, days);
        if (interval_ > 0) nextDueAt_ = appliedAt_.addDays(interval_);
        rebuild();
    }

    // Gathers the input into a form, runs the add or update through the shared conflict helper,
    // and closes the page with true when there is no refusal. A refusal goes to errorText_ and is
    // shown by a rebuild, with the input still in place.
    QCoro::Task<> save() {
        if (!patient_.branchMatches()) co_return;
        QPointer<VaccinationEditorPage> self(this);
        const VaccinationForm form{.staffId = staffId_,
                                   .careType = careType_,
                                   .vaccineName = name_->text(),
                                   .appliedAt = appliedAt_,
                                   .nextDueAt = nextDueAt_,
                                   .repeatIntervalDays = interval_,
                                   .lotNumber = lot_->text(),
                                   .manufacturer = manufacturer_->text(),
                                   .notes = notes_->toPlainText()};
        const auto refusal = co_await saveAskingAboutOtherDesk(
            this, opened_, QStringLiteral("%1 hastasının koruyucu takip kaydı").arg(patient_.pet.name), fieldLabel,
            [&] {
                return record_ ? updateVeterinaryVaccination(store_, *record_, *patient_.owner, patient_.pet, form,
                                                             &*opened_)
                               : addVeterinaryVaccination(store_, *patient_.owner, patient_.pet, form);
            });
        // The page may be gone after the wait, so self is tested before the members are touched.
        // The conflict text is not put on the error line; the editor just stays open as it was.
        if (!self || refusal == kEditConflictText) co_return;
        if (refusal) {
            errorText_ = refusal;
            rebuild();
            co_return;
        }
        finish(true);
    }

private:
    // The editor's own names of the record's fields.
    static QString fieldLabel(const QString &key) {
        // The keys are the record's field names. A missing one gives an empty label, so a field
        // added to the form needs an entry here.
        static const QHash<QString, QString> labels = {
            {QStringLiteral("appliedAt"), QStringLiteral("Uygulama tarihi")},
            {QStringLiteral("nextDueAt"), QStringLiteral("Tekrar / sonraki tarih")},
            {QStringLiteral("staffId"), QStringLiteral("Personel / hekim")},
            {QStringLiteral("careType"), QStringLiteral("Takip türü")},
            {QStringLiteral("vaccineName"), QStringLiteral("Aşı / ürün adı")},
            {QStringLiteral("repeatIntervalDays"), QStringLiteral("Tekrar planı")},
            {QStringLiteral("lotNumber"), QStringLiteral("Lot / Seri No")},
            {QStringLiteral("manufacturer"), QStringLiteral("Üretici / Marka")},
            {QStringLiteral("notes"), QStringLiteral("Aşı / parazit / takip notu")},
        };
        return labels.value(key);
    }

    QCoro::Task<> pickAppliedAt() {
        QPointer<VaccinationEditorPage> self(this);
        const auto chosen =
            co_await pickClinicalDateTime(this, LocalDateTime(2020, 1, 1), appliedAt_, LocalDateTime(2100, 1, 1));
        if (!self || !chosen) co_return;
        appliedAt_ = *chosen;
        // A plan in force moves the next date along: with 30 days, changing the application date
        // from 1 to 5 March moves it from 31 March to 4 April.
        if (interval_ > 0) nextDueAt_ = appliedAt_.addDays(interval_);
        rebuild();
    }

    QCoro::Task<> pickNextDueAt() {
        QPointer<VaccinationEditorPage> self(this);
        // A year ahead is only where the picker starts when there is no date yet; it is not kept
        // unless the user confirms a date.
        const LocalDateTime initial = nextDueAt_.value_or(appliedAt_.addDays(365));
        // The lower bound is the start of the application day, so a repeat on that same day can
        // still be chosen.
        const auto chosen =
            co_await pickClinicalDateTime(this, appliedAt_.dateOnly(), initial, LocalDateTime(2100, 1, 1));
        if (!self || !chosen) co_return;
        nextDueAt_ = *chosen;
        // A date picked by hand no longer follows from a plan; with the interval kept, the next
        // change of the application date would overwrite it.
        interval_ = 0;
        rebuild();
    }

    PatientContext patient_;
    std::shared_ptr<VeterinaryVaccination> record_;
    QLineEdit *name_;
    QLineEdit *lot_;
    QLineEdit *manufacturer_;
    QPlainTextEdit *notes_;
    LocalDateTime appliedAt_;
    std::optional<LocalDateTime> nextDueAt_;
    Care careType_;
    // In days; above 0, a new application date also recomputes nextDueAt_, while at 0 the two
    // dates stand apart.
    int interval_;
    QString staffId_;
    std::optional<OpenedRecord<VeterinaryVaccination>> opened_;
    std::optional<QString> errorText_;
};

}  // namespace

// Answers true after a save, because finish(true) sends that value; a page closed without a result
// gives an invalid variant, which toBool reads as false.
QCoro::Task<bool> openVeterinaryVaccinationEditorPage(QWidget *context, PatientContext patient,
                                                      std::shared_ptr<VeterinaryVaccination> vaccination) {
    const QVariant result =
        co_await openClinicalPage(context, new VaccinationEditorPage(std::move(patient), std::move(vaccination)));
    co_return result.toBool();
}

// ---- Detail

namespace {

// Shows one record and leaves the handling of edit, archive and restore to its base class, which
// gets the texts, the store function and openEditor from here. build reads record_ afresh, so it
// shows what the record holds at that moment.
class VaccinationDetailPage : public ClinicalRecordPage<VeterinaryVaccination> {
public:
    VaccinationDetailPage(PatientContext patient, RecordPtr vaccination)
        : ClinicalRecordPage(std::move(patient), std::move(vaccination), QStringLiteral("vaccinationDetail"),
                             {.actionKey = QStringLiteral("veterinary-vaccination-detail"),
                              .editToolTip = QStringLiteral("Aşı / parazit kaydını düzenle"),
                              .archiveToolTip = QStringLiteral("Aşı / parazit kaydını sil"),
                              .restoreToolTip = QStringLiteral("Aşı / parazit kaydını geri yükle"),
                              .confirmObject = QStringLiteral("archiveVaccinationDialog"),
                              .confirmTitle = QStringLiteral("Aşı / parazit kaydı silinsin mi?"),
                              .confirmText = QStringLiteral(
                                  "Kayıt kalıcı olarak yok edilmeyecek; Arşiv’e taşınacak ve geri yüklenebilecek. "
                                  "Aşı / parazit geçmişi ve takip bilgileri korunacak.")},
                             setVeterinaryVaccinationArchived) {
        followStore({Collection::veterinaryVaccinations, Collection::staff, Collection::branches});
    }

    void build() override {
        const VeterinaryVaccination &v = *record_;
        QVBoxLayout *column = beginBody(preventiveCareTypeLabel(v.careType) + QStringLiteral(" detayı"));
        // Compares the record's own branch with the selected one, where the list asks the patient
        // context; a record of another branch can be read here but not changed.
        const bool mayManage = faceOf(store_).hasPermission(UserPermission::appointmentsManage) &&
                               v.branchId == faceOf(store_).currentBranchId;
        addRecordActions(mayManage, mayManage);
        // Captures the page and not a finished document, so an export takes the record as it is
        // when the builder runs.
        auto builder = [this] {
            return veterinaryVaccinationDocument(*patient_.owner, patient_.pet, faceOf(store_), *record_);
        };
        addBarAction(new ExportMenuButton(builder, QStringLiteral("Dışa aktar"), false, true));

        column->addWidget(clinicalPatientHeader(faceOf(store_), *patient_.owner, patient_.pet,
                                                clinicalBranchName(faceOf(store_), v.branchId)));
        // An empty id skips the lookup. An id without a staff record also ends as an empty value,
        // unlike on the list's cards, which word the two cases differently.
        const auto staff = v.staffId.isEmpty() ? nullptr : staffByIdOrNull(faceOf(store_), v.staffId);
        const std::pair<QString, QString> rows[] = {
            {QStringLiteral("Personel / Hekim"), staff ? staff->name : QString()},
            {QStringLiteral("Kaydı oluşturan"), v.createdByName},
            {QStringLiteral("Uygulama tarihi"), formatDateTime(v.appliedAt)},
            {QStringLiteral("Tekrar / Sonraki tarih"), v.nextDueAt ? formatDateTime(*v.nextDueAt) : QString()},
            {QStringLiteral("Kayıt türü"), preventiveCareTypeLabel(v.careType)},
            {QStringLiteral("Aşı / Ürün"), v.vaccineName},
            {QStringLiteral("Tekrar planı"), repeatPlanLabel(v.repeatIntervalDays)},
            {QStringLiteral("Lot / Seri No"), v.lotNumber},
            {QStringLiteral("Üretici / Marka"), v.manufacturer}};
        std::vector<QWidget *> blocks;
        for (const auto &[label, value] : rows) blocks.push_back(clinicalDetailBlock(label, detailValue(value)));
        // The nine blocks fill three lines with four columns, five lines with two, and stand under
        // each other below a width of 700.
        column->addWidget(new ColumnsGrid(
            std::move(blocks), [](int w) { return w >= 980   ? 4
                                                  : w >= 700 ? 2
                                                             : 1; }, 8, 8));
        column->addWidget(clinicalDetailBlock(QStringLiteral("Not"), detailValue(v.notes), "notesBlock"));
        column->addStretch(1);
    }

private:
    // Passes on the editor's answer, which is true when it saved.
    QCoro::Task<bool> openEditor() override {
        co_return co_await openVeterinaryVaccinationEditorPage(this, patient_, record_);
    }
    bool restoreLeavesPage() const override { return true; }
};

}  // namespace

// A null record opens nothing, since build dereferences the record without a test.
QCoro::Task<> openVeterinaryVaccinationDetailPage(QWidget *context, PatientContext patient,
                                                  std::shared_ptr<VeterinaryVaccination> vaccination) {
    if (!vaccination) co_return;
    co_await openClinicalPage(context, new VaccinationDetailPage(std::move(patient), std::move(vaccination)));
}
