/*
 * Shows a pet's hospital stays and handles admission, editing, care entries, discharge and
 * archiving. The list page sorts stays into three groups and opens the other pages through the
 * free functions at the end. The pages build their body anew from member state, so typed fields
 * are members that move from one body to the next, and pickers write to a member and then rebuild.
 * Saving calls a store function that returns a refusal text or nothing; without a refusal the form
 * closes. The list and the detail page follow the store and so pick up what the forms saved.
 */
#include "modules/veterinary_hospitalizations/veterinary_hospitalizations_page.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/export/veterinary_export_documents.h"
#include "core/records/business.h"
#include "core/records/veterinary_surgery.h"
#include "core/rules/formatters.h"
#include "core/rules/text_folding.h"
#include "core/rules/veterinary_labels.h"
#include "core/rules/vital_rules.h"
#include "core/store/app_store_branches.h"
#include "core/store/app_store_hospitalizations.h"
#include "core/store/app_store_lookups.h"
#include "core/store/app_store_veterinary.h"
#include "core/store/store_face.h"
#include "kit/alert_dialogs.h"
#include "kit/form_pieces.h"
#include "kit/page_kit.h"
#include "kit/plain_label.h"
#include "kit/theme.h"
#include "shared/clinical_record_page.h"
#include "shared/clinical_status_badge.h"
#include "shared/edit_conflicts.h"
#include "shared/export_menu_button.h"
#include "shared/staff_picker_page.h"

namespace {

using StayPtr = std::shared_ptr<VeterinaryHospitalization>;

const QString kNotGiven = QStringLiteral("Belirtilmedi");

// Both signs must agree: the status is admitted and no discharge time is set. This one test
// decides the group in the list, the menu entries, the action buttons on the detail page and
// whether archiving is refused. It ignores the archive flag, so callers that care test that first.
bool ongoing(const VeterinaryHospitalization &stay) {
    return stay.status == VeterinaryHospitalizationStatus::admitted && !stay.dischargedAt;
}

// Keeps two cases apart for the reader: a blank id means nobody was named, while an id without a
// record gets a text saying that the staff record was not found.
QString staffName(const StoreFace &store, const QString &staffId) {
    if (staffId.trimmed().isEmpty()) return kNotGiven;
    const auto member = staffByIdOrNull(store, staffId);
    return member ? member->name : QStringLiteral("Personel kaydı bulunamadı");
}

QWidget *patientHeader(const StoreFace &store, const Customer &owner, const CustomerLinkedProfile &pet,
                       QWidget *trailing = nullptr) {
    // The branch shown is the one the owner belongs to, not the one currently selected.
    return clinicalPatientHeader(store, owner, pet, clinicalBranchName(store, owner.branchId), trailing);
}

// Makes the warning without comparing the branches; callers do that first. Both names go into one
// arg() call, which fills %1 and %2 in a single pass, so a percent sign in a branch name is not
// taken for a marker.
QWidget *branchWarning(const StoreFace &store, const Customer &owner) {
    return clinicalBranchWarning(
        QStringLiteral("Bu hasta %1 mağazasına bağlı. Şu anda %2 seçili. Mağazalar arası kayıt karışmasını önlemek "
                       "için yatış işlemleri kapatıldı.")
            .arg(clinicalBranchName(store, owner.branchId), clinicalBranchName(store, store.currentBranchId)));
}

QWidget *statusBadge(const VeterinaryHospitalization &stay) {
    // Not upper-cased: plain upper-casing would turn "Arşiv" into a dotless "ARŞIV".
    if (stay.isArchived) return new ClinicalStatusBadge(QStringLiteral("Arşiv"), ClinicalStatusTone::neutral);
    // Archived stays have returned above, so the archive badge wins over either status.
    const QString label = stay.status == VeterinaryHospitalizationStatus::discharged ? QStringLiteral("Taburcu")
                                                                                     : QStringLiteral("Yatıyor");
    auto *badge =
        new ClinicalStatusBadge(label, ongoing(stay) ? ClinicalStatusTone::info : ClinicalStatusTone::success);
    badge->setObjectName(QStringLiteral("hospitalizationStatus"));
    return badge;
}

// Notes of the care entries are included, so a stay is also found by what was written during it.
// Staff names, entry types and vital values are not part of the text. The query must go through
// simpleLower as well, as build() does.
QString searchTextOf(const VeterinaryHospitalization &stay) {
    QStringList parts{stay.ward,     stay.cageNumber, stay.admissionReason,  stay.diagnosis,
                      stay.carePlan, stay.dietPlan,   stay.dischargeSummary, stay.notes};
    for (const auto &entry : stay.careEntries) parts << entry.note;
    return simpleLower(parts.join(QLatin1Char(' ')));
}

// There is no default case, so the compiler can warn when a new type has no icon. `other` leaves
// the switch and gets the note icon, as would a value outside the list.
LineIcon careTypeIcon(VeterinaryHospitalizationCareType type) {
    switch (type) {
        case VeterinaryHospitalizationCareType::clinicalNote:
            return LineIcon::healthShield;
        case VeterinaryHospitalizationCareType::treatment:
            return LineIcon::healing;
        case VeterinaryHospitalizationCareType::medication:
            return LineIcon::medicine;
        case VeterinaryHospitalizationCareType::feeding:
            return LineIcon::restaurant;
        case VeterinaryHospitalizationCareType::other:
            break;
    }
    return LineIcon::note;
}

// Lists the readings that were taken and skips the rest. A temperature of 38.4 with a pulse of 112
// gives "Ateş 38,4 °C • Nabız 112/dk". With no readings the text is empty, and careEntryCard then
// leaves the line out.
QString vitalLine(const VeterinaryHospitalizationCareEntry &entry) {
    QStringList parts;
    if (entry.temperatureC) parts << QStringLiteral("Ateş %1 °C").arg(compactReading(*entry.temperatureC));
    if (entry.heartRateBpm) parts << QStringLiteral("Nabız %1/dk").arg(*entry.heartRateBpm);
    if (entry.respiratoryRateBpm) parts << QStringLiteral("Solunum %1/dk").arg(*entry.respiratoryRateBpm);
    if (entry.weightKg) parts << QStringLiteral("Kilo %1 kg").arg(compactReading(*entry.weightKg));
    return parts.join(QStringLiteral(" • "));
}

QWidget *careEntryCard(const StoreFace &store, const VeterinaryHospitalizationCareEntry &entry) {
    auto *card = kit::cardBox("careEntryCard");
    card->setProperty("recordId", entry.id);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    row->addWidget(kit::iconLabel(lineIcon(careTypeIcon(entry.type), theme::primary), 22), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(kit::textLabel(hospitalizationCareTypeLabel(entry.type), 13.5, QFont::Bold, {}, "careType"));
    auto *note = kit::paragraph(entry.note, 13);
    note->setObjectName(QStringLiteral("careNote"));
    texts->addWidget(note);
    if (const QString vitals = vitalLine(entry); !vitals.isEmpty())
        texts->addWidget(kit::textLabel(vitals, 12.5, QFont::Bold, {}, "careVitals"));
    // The footer can carry two names: first the member responsible for the entry, then the one who
    // created it. The second is dropped when blank, the first has a fallback text.
    QString footer = formatDateTime(entry.recordedAt) + QStringLiteral(" • ") + staffName(store, entry.staffId);
    if (const QString creator = entry.createdByName.trimmed(); !creator.isEmpty())
        footer += QStringLiteral(" • ") + creator;
    auto *small = new kit::ElidedLabel(footer);
    small->setObjectName(QStringLiteral("careFooter"));
    small->setFont(theme::font(11.5));
    kit::keepMarksVisible(small);
    texts->addWidget(small);
    row->addLayout(texts, 1);
    return card;
}

// A labelled box that shows a date and time and opens the picker when tapped (none: it cannot be tapped).
ClinicalPickField *dateTimeField(const QString &label, const LocalDateTime &value, const char *objectName,
                                 std::function<void()> tap) {
    auto *field = new ClinicalPickField(label, AppIcon::calendarMonth, objectName);
    field->setValue(formatDateTime(value));
    if (tap) field->setTap(std::move(tap));
    return field;
}

// The height is counted in text lines of the field's own font: at least `lines`, at most four
// more, plus 18 px. With a line spacing of 16 and three lines it ranges from 66 to 130 px. Tab
// moves to the next field here instead of typing a tab.
QPlainTextEdit *longText(QWidget *owner, const char *objectName, const QString &value, const QString &hint, int lines) {
    auto *edit = new QPlainTextEdit(value, owner);
    edit->setObjectName(QLatin1String(objectName));
    edit->setTabChangesFocus(true);
    edit->setPlaceholderText(hint);
    const int line = edit->fontMetrics().lineSpacing();
    edit->setMinimumHeight(line * lines + 18);
    edit->setMaximumHeight(line * (lines + 4) + 18);
    return edit;
}

// The owner is set at once, so a field made in a page's constructor already belongs to the page
// before the first build() places it.
QLineEdit *shortText(QWidget *owner, const char *objectName, const QString &value, const QString &hint = {}) {
    auto *edit = kit::lineField(objectName, hint);
    edit->setParent(owner);
    edit->setText(value);
    return edit;
}

// "Vazgeç" and the page's save button in equal halves.
QHBoxLayout *saveButtons(ClinicalPage *page, QPushButton *save, const char *cancelName) {
    // The caller makes the save button, because its label and handler differ from page to page.
    // Cancelling goes through the page's leave(), whereas a successful save ends in finish(true).
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    auto *cancel = kit::button(QStringLiteral("Vazgeç"), cancelName, ButtonKind::outlined);
    QObject::connect(cancel, &QPushButton::clicked, page, [page] { page->leave(); });
    buttons->addWidget(cancel, 1);
    buttons->addWidget(save, 1);
    return buttons;
}

// The staff member responsible for a stay or an entry: any active member of the branch the user may work for,
// or none.
class StayStaffField : public ClinicalPickField {
public:
    // `changed` gets the id of the member picked, or an empty string when the choice is cleared.
    // The field does not update its own text afterwards: the owner has to store the id and
    // rebuild, which makes a new field with the new name.
    StayStaffField(AppStore &store, QString branchId, const QString &staffId, bool enabled,
                   std::function<void(const QString &)> changed)
        : ClinicalPickField(QStringLiteral("Sorumlu hekim / personel"), AppIcon::badge, "hospitalizationStaffField"),
          store_(store),
          branchId_(std::move(branchId)),
          changed_(std::move(changed)) {
        const bool chosen = !staffId.trimmed().isEmpty();
        setValue(chosen ? staffName(faceOf(store_), staffId) : QStringLiteral("Seçilmedi"));
        // Leaving before setTap and setClear gives a field that still shows the name but cannot be
        // changed.
        if (!enabled) return;
        setTap([this] { auto task = pick(); });
        // The handler holds a copy of the callback and not `this`, because the callback rebuilds
        // the page and may delete this field while it runs. Without a choice there is nothing to
        // clear, so no handler is set.
        if (chosen)
            setClear(
                [changed = changed_] {
                    if (changed) changed(QString());
                },
                QStringLiteral("Seçimi temizle"));
    }

    // Offers active members of the branch, reduced to those available to the signed-in user.
    // Closing the picker without a choice leaves the current one as it is.
    QCoro::Task<> pick() {
        // The page may rebuild while the picker is open and delete this field. The guarded pointer
        // turns null then, and nothing of the field is touched after the wait.
        QPointer<StayStaffField> self(this);
        std::vector<std::shared_ptr<StaffMember>> members;
        for (const auto &member : activeStaffOfBranch(faceOf(store_), branchId_))
            if (staffAvailableToCurrentUser(faceOf(store_), *member)) members.push_back(member);
        StaffPickerTexts texts{.title = QStringLiteral("Sorumlu hekim / personel seç"),
                               .searchLabel = QStringLiteral("Personelde ara"),
                               .hint = QString(),
                               .empty = QStringLiteral("Uygun aktif personel bulunamadı.")};
        const std::shared_ptr<StaffMember> picked =
            co_await pickStaffOnPage(this, store_, std::move(members), std::move(texts));
        if (!self || !picked) co_return;
        // The page rebuilds inside the call and lets this field go.
        const auto changed = changed_;
        if (changed) changed(picked->id);
    }

private:
    AppStore &store_;
    QString branchId_;
    std::function<void(const QString &)> changed_;
};

// The staff member a new stay or entry starts with: the signed-in user's own, else none.
QString defaultStaffId(const StoreFace &store) {
    // Empty when nobody is signed in, when there is no user record or when the user has no linked
    // staff member. The staff field shows an empty id as not chosen.
    if (!store.isAuthenticated()) return {};
    const auto user = store.currentUser();
    return user && user->linkedStaffId ? user->linkedStaffId->trimmed() : QString();
}

// The chosen day and time, never on a day before `first`.
QCoro::Task<std::optional<LocalDateTime>> pickDateTime(QWidget *context, LocalDateTime current,
                                                       LocalDateTime first = LocalDateTime(2020, 1, 1)) {
    // A start value before `first` is raised to it, so the picker does not open outside its own
    // range. The lower limit passed on is the day alone: with `first` on 10 May at 14:30, the
    // whole of 10 May is within the limit.
    const LocalDateTime initial = current < first ? first : current;
    co_return co_await pickClinicalDateTime(context, first.dateOnly(), initial, LocalDateTime(2100, 1, 1));
}

// Two cells a line from 520 px of available width, else one.
ColumnsGrid *pairs(std::vector<QWidget *> cells) {
    auto *grid = new ColumnsGrid(
        std::move(cells), [](int width) { return width >= 520 ? 2 : 1; }, 8, 8);
    grid->setEqualHeights(false);
    return grid;
}

// A box that lays the summary and the add button side by side from 760 px, else the button below on the right.
class SummaryRow : public QWidget {
public:
    // The button sits in a line of its own behind a stretch, which keeps it on the right when the
    // row is stacked. The summary takes the spare width when both stand side by side.
    SummaryRow(QWidget *summary, QWidget *button) {
        box_ = new QBoxLayout(QBoxLayout::TopToBottom, this);
        box_->setContentsMargins(0, 0, 0, 0);
        box_->setSpacing(8);
        box_->addWidget(summary, 1);
        auto *buttonLine = new QHBoxLayout;
        buttonLine->addStretch(1);
        buttonLine->addWidget(button);
        box_->addLayout(buttonLine, 0);
    }
    bool sideBySide() const { return box_->direction() == QBoxLayout::LeftToRight; }

protected:
    void resizeEvent(QResizeEvent *event) override {
        // Taken from the new size in the event: at 760 px the button stands beside the summary, at
        // 759 px below it.
        box_->setDirection(event->size().width() >= 760 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        QWidget::resizeEvent(event);
    }

private:
    QBoxLayout *box_;
};

// The fixed look of one summary chip. `key` becomes the object name of the chip's box. The label
// is UTF-8 text and has to be read as such, since it contains Turkish letters.
struct ChipLook {
    const char *label;
    const char *key;
    HospitalizationFilter filter;
};

QWidget *summaryChip(const ChipLook &look, int count, bool selected, std::function<void()> tap) {
    // The "Yatıyor" chip is blue, "Taburcu" green and "Arşiv" grey, whatever the count.
    QColor fill = theme::neutralTone.fill, border = selected ? theme::mutedText : theme::divider,
           text = theme::onSurface;
    if (look.filter == HospitalizationFilter::active)
        fill = theme::infoTone.fill, border = theme::infoTone.border, text = theme::infoTone.text;
    else if (look.filter == HospitalizationFilter::discharged)
        fill = theme::successTone.fill, border = theme::successTone.border, text = theme::successTone.text;
    // Selection shows in a thicker border and heavier text. The blue and green chips keep their
    // border colour; the grey one also gets a darker border, as set above.
    auto *chip = new kit::PaintedBox(fill, border, selected ? 1.4 : 1.0, look.key, 16);
    chip->setProperty("selected", selected);
    chip->setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(chip);
    row->setContentsMargins(12, 5, 14, 5);
    row->setSpacing(6);
    const QIcon icon = look.filter == HospitalizationFilter::active       ? appIcon(AppIcon::medicalBag, text)
                       : look.filter == HospitalizationFilter::discharged ? lineIcon(LineIcon::homeWork, text)
                                                                          : appIcon(AppIcon::inventory, text);
    row->addWidget(kit::iconLabel(icon, 18));
    // The count is bold through rich text. The label comes from a fixed table and contains no
    // markup, so it goes in without escaping.
    auto *label = new kit::PlainLabel(QStringLiteral("%1: <b>%2</b>").arg(QString::fromUtf8(look.label)).arg(count));
    label->setObjectName(QStringLiteral("chipText"));
    label->setTextFormat(Qt::RichText);
    label->setFont(theme::font(13, selected ? QFont::DemiBold : QFont::Normal));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(theme::rgba(text)));
    kit::keepMarksVisible(label);
    row->addWidget(label);
    kit::onTap(chip, std::move(tap));
    return chip;
}

QString stayLine(const VeterinaryHospitalization &stay) {
    QString line = QStringLiteral("Yatış: ") + formatDateTime(stay.admittedAt);
    if (stay.dischargedAt) line += QStringLiteral(" • Taburcu: ") + formatDateTime(*stay.dischargedAt);
    return line;
}

// Either part may be missing, and the separator appears only between two. With both missing the
// text is empty and the card shows no line for it.
QString placeLine(const VeterinaryHospitalization &stay) {
    QStringList parts;
    if (const QString ward = stay.ward.trimmed(); !ward.isEmpty()) parts << ward;
    if (const QString cage = hospitalizationCageText(stay.cageNumber); !cage.isEmpty()) parts << cage;
    return parts.join(QStringLiteral(" • "));
}

}  // namespace

// Rounds to two decimals, drops trailing zeros and writes a comma: 38.4 goes from "38.40" to
// "38,4", 38.456 becomes "38,46" and 7 goes from "7.00" to "7".
QString compactReading(double value) {
    QString text = QString::number(value, 'f', 2);
    // The text always has a point and two decimals at this stage, so the zeros at its end are
    // decimals. That is why 10 goes from "10.00" to "10" and keeps its own zero.
    static const QRegularExpression trailing(QStringLiteral("\\.0+$|0+$"));
    text.remove(trailing);
    if (text.isEmpty() || text == QLatin1String("-")) text = QStringLiteral("0");
    return text.replace(QLatin1Char('.'), QLatin1Char(','));
}

// ---- List

VeterinaryHospitalizationsPage::VeterinaryHospitalizationsPage(PatientContext patient, QWidget *parent)
    : ClinicalPage(patient.store, QStringLiteral("hospitalizationsPage"), parent), patient_(std::move(patient)) {
    // Kept as a member and made once, because each letter typed rebuilds the page. The query would
    // be lost if the field were made together with the body.
    search_ = clinicalSearchField(QStringLiteral("Yatış kayıtlarında ara"),
                                  QStringLiteral("Neden, teşhis, kafes, bakım planı..."), "hospitalizationSearch");
    search_->setParent(this);
    // The field is placed as the trailing widget of the patient header, so it gets a fixed width
    // instead of competing with the patient's details for room.
    search_->setFixedWidth(330);
    connect(search_, &QLineEdit::textChanged, this, [this] { rebuild(); });
    // Other collections matter as well: the cards show staff names, the header the owner, and the
    // warning the names of both branches.
    followStore(
        {Collection::veterinaryHospitalizations, Collection::staff, Collection::customers, Collection::branches});
}

void VeterinaryHospitalizationsPage::setFilter(HospitalizationFilter filter) {
    filter_ = filter;
    rebuild();
}

// Runs through the pet's stays once, counting all three groups and collecting those that pass the
// chosen filter and the query. The rights worked out at the top then decide on the add button and
// on the menu of each card.
void VeterinaryHospitalizationsPage::build() {
    // The field is lifted out of the old body first. A change of parent hides it, so it is shown
    // again after the header has taken it.
    search_->setParent(this);
    QVBoxLayout *column = beginBody(patient_.pet.name + QStringLiteral(" • Yatan hasta"));
    const bool branchMatch = branchMatchesSelection();
    const bool mayManage = faceOf(store_).hasPermission(UserPermission::appointmentsManage);
    const QString query = simpleLower(search_->text().trimmed());

    // Archived stays are requested whatever the filter, because the archive chip needs their
    // number even when another group is on show.
    const auto stays = clinicalRecordsForBranch<VeterinaryHospitalization>(faceOf(store_), patient_.owner->branchId,
                                                                           {patient_.owner->id, patient_.pet.id, true});
    int active = 0, discharged = 0, archived = 0;
    RecordList<VeterinaryHospitalization> passed;
    for (const auto &stay : stays) {
        // The archive flag is tested first, so an archived stay counts as archived and nothing
        // else. Each stay falls into exactly one group, and the three counts add up to the number
        // of stays.
        const HospitalizationFilter group = stay->isArchived ? HospitalizationFilter::archived
                                            : ongoing(*stay) ? HospitalizationFilter::active
                                                             : HospitalizationFilter::discharged;
        // The nested conditional yields the counter itself, not a copy, so the increment reaches
        // the right variable. Counting comes before the query is applied, so the chips keep their
        // numbers while the user searches.
        ++(group == HospitalizationFilter::active       ? active
           : group == HospitalizationFilter::discharged ? discharged
                                                        : archived);
        if (group == filter_ && (query.isEmpty() || searchTextOf(*stay).contains(query))) passed.push_back(stay);
    }

    column->addWidget(patientHeader(faceOf(store_), *patient_.owner, patient_.pet, search_));
    if (QWidget *scope = clinicalScopeNotice(faceOf(store_))) column->addWidget(scope);
    search_->show();
    if (!branchMatch) column->addWidget(branchWarning(faceOf(store_), *patient_.owner));
    // Why the page takes no new stay, if it takes none.
    QString addRefusal;
    // The first reason that applies is the one shown: the permission, then the branch, then a stay
    // still going on. An empty text means that a new stay may be added. `active` counts before the
    // search filter, so a query cannot hide the ongoing stay from this test.
    if (!mayManage)
        addRefusal = QStringLiteral("Yatış kaydı oluşturma yetkiniz yok.");
    else if (!branchMatch)
        addRefusal = QStringLiteral("Yeni yatış için hastanın mağazasını seçin.");
    else if (active > 0)
        addRefusal = kOngoingStayText;
    column->addWidget(summaryRow(active, discharged, archived, addRefusal));
    if (passed.empty())
        column->addWidget(clinicalEmptyState(AppIcon::medicalBag, QStringLiteral("Bu filtrede yatış kaydı bulunmuyor."),
                                             "hospitalizationsEmpty"));
    for (const auto &stay : passed) column->addWidget(card(stay, mayManage && branchMatch));
    column->addStretch(1);
}

QWidget *VeterinaryHospitalizationsPage::summaryRow(int active, int discharged, int archived,
                                                    const QString &addRefusal) {
    auto *summary = new QWidget;
    summary->setObjectName(QStringLiteral("hospitalizationSummary"));
    auto *chips = new QHBoxLayout(summary);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(8);
    // `looks` and `counts` are matched by position, so a change of order in one needs the same
    // change in the other.
    const ChipLook looks[] = {
        {"Yatıyor", "vet-hospital-summary-active", HospitalizationFilter::active},
        {"Taburcu", "vet-hospital-summary-discharged", HospitalizationFilter::discharged},
        {"Arşiv", "vet-hospital-summary-archived", HospitalizationFilter::archived},
    };
    const int counts[] = {active, discharged, archived};
    for (int i = 0; i < 3; ++i) {
        const HospitalizationFilter filter = looks[i].filter;
        // The handler takes the filter by value, because it runs long after the loop has ended.
        chips->addWidget(summaryChip(looks[i], counts[i], filter_ == filter, [this, filter] { setFilter(filter); }));
    }
    chips->addStretch(1);
    auto *add = kit::button(QStringLiteral("Yeni yatış"), "newHospitalization", ButtonKind::filled,
                            kit::EnterPress::never, lineIcon(LineIcon::add, theme::onPrimary));
    // A refused new stay leaves the button disabled, its tooltip saying why.
    add->setToolTip(addRefusal);
    add->setEnabled(addRefusal.isEmpty());
    // A null stay asks for the editor of a new one. The QCoro task starts at once and goes on
    // after the local handle is gone.
    connect(add, &QPushButton::clicked, this, [this] { auto task = openEditor(nullptr); });
    return new SummaryRow(summary, add);
}

// Builds one row of the list. The handlers capture the shared pointer, which keeps this stay alive
// until they are done, even when the store holds a newer one by then.
QWidget *VeterinaryHospitalizationsPage::card(const StayPtr &stay, bool manage) {
    const bool lying = ongoing(*stay);
    auto *card = kit::cardBox("hospitalizationCard");
    card->setProperty("recordId", stay->id);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(12, 10, 8, 10);
    row->setSpacing(10);
    row->addWidget(
        kit::iconLabel(
            lying ? appIcon(AppIcon::medicalBag, theme::primary) : lineIcon(LineIcon::homeWork, theme::mutedText), 22),
        0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    auto *title = new kit::ElidedLabel(stay->admissionReason);
    title->setObjectName(QStringLiteral("hospitalizationReason"));
    title->setFont(theme::font(14, QFont::Bold));
    kit::keepMarksVisible(title);
    titleRow->addWidget(title, 1);
    titleRow->addWidget(statusBadge(*stay), 0, Qt::AlignVCenter);
    texts->addLayout(titleRow);
    auto *times = kit::paragraph(stayLine(*stay), 12.5);
    times->setObjectName(QStringLiteral("hospitalizationTimes"));
    // Allows for two lines of text, so a narrow card can put the discharge time on a second line
    // without growing further.
    times->setMaximumHeight(times->fontMetrics().lineSpacing() * 2 + 4);
    texts->addWidget(times);
    if (const QString place = placeLine(*stay); !place.isEmpty())
        texts->addWidget(kit::textLabel(place, 12.5, QFont::Normal, {}, "hospitalizationPlace"));
    texts->addWidget(kit::textLabel(
        staffName(faceOf(store_), stay->staffId) + QStringLiteral(" • %1 takip notu").arg(stay->careEntries.size()), 12,
        QFont::Normal, theme::mutedText, "hospitalizationStaff"));
    row->addLayout(texts, 1);

    // Used twice, for the "Detay" button and for a tap on the card itself. It needs no management
    // right, unlike the menu below.
    const auto open = [this, stay] { auto task = openDetails(stay); };
    auto *detail = kit::button(QStringLiteral("Detay"), "hospitalizationDetail", ButtonKind::text);
    connect(detail, &QPushButton::clicked, this, open);
    row->addWidget(detail, 0, Qt::AlignVCenter);
    if (manage) {
        auto *more = kit::moreButton(QStringLiteral("Yatış işlemleri"), "hospitalizationMenu");
        more->setPopupMode(QToolButton::DelayedPopup);
        // The menu is made at the click and deletes itself when closed, so no menus pile up on the
        // button. As a child of the button it also goes when a rebuild removes the card.
        connect(more, &QToolButton::clicked, this, [this, more, stay] {
            auto *menu = new QMenu(more);
            menu->setObjectName(QStringLiteral("hospitalizationMenuPopup"));
            menu->setAttribute(Qt::WA_DeleteOnClose);
            connect(menu->addAction(QStringLiteral("Düzenle")), &QAction::triggered, this,
                    [this, stay] { auto task = openEditor(stay); });
            // An ongoing stay offers discharge in place of archiving, so it has to be ended before
            // it can be archived. The detail page keeps the same rule in archiveRefusal().
            if (ongoing(*stay))
                connect(menu->addAction(QStringLiteral("Taburcu et")), &QAction::triggered, this,
                        [this, stay] { auto task = openDischarge(stay); });
            else
                connect(
                    menu->addAction(stay->isArchived ? QStringLiteral("Arşivden çıkar") : QStringLiteral("Arşive al")),
                    &QAction::triggered, this, [this, stay] { toggleArchive(stay); });
            kit::popupWithinWindow(menu, more);
        });
        row->addWidget(more, 0, Qt::AlignVCenter);
    }
    kit::onTap(card, open);
    return card;
}

// The branch is checked again at the moment of opening, since the selection may have changed after
// the buttons were built. The detail and discharge openers have no such check here.
QCoro::Task<> VeterinaryHospitalizationsPage::openEditor(StayPtr item) {
    if (!branchMatchesSelection()) co_return;
    co_await openVeterinaryHospitalizationEditorPage(this, patient_, std::move(item));
}

QCoro::Task<> VeterinaryHospitalizationsPage::openDischarge(StayPtr stay) {
    co_await openVeterinaryHospitalizationDischargePage(this, store_, std::move(stay), patient_.pet.name);
}

QCoro::Task<> VeterinaryHospitalizationsPage::openDetails(StayPtr stay) {
    co_await openVeterinaryHospitalizationDetailPage(this, patient_, std::move(stay));
}

// Writes the opposite of the flag held by the given stay, so one method serves both menu entries.
// On success nothing is shown; the page follows the collection and the stay moves to its new
// group.
void VeterinaryHospitalizationsPage::toggleArchive(const StayPtr &stay) {
    if (const auto refusal = setVeterinaryHospitalizationArchived(store_, *stay, !stay->isArchived)) {
        // Takes down a message still on show, so the latest refusal replaces it.
        hideSnackBar(this);
        showSnackBar(this, *refusal, 4000);
    }
}

// ---- Admission editor

namespace {

// One form for two tasks: a null stay_ means a new admission, otherwise that stay is edited. The
// constructor fills the fields once and build() merely places them, so a rebuild after picking a
// date or a staff member does not overwrite typed text with stored values.
class HospitalizationEditorPage : public ClinicalPage {
public:
    HospitalizationEditorPage(PatientContext patient, StayPtr stay)
        : ClinicalPage(patient.store, QStringLiteral("hospitalizationEditor")),
          patient_(std::move(patient)),
          stay_(std::move(stay)) {
        // The parameter has been moved from, so the body must read stay_. It keeps the record
        // alive for as long as this plain pointer is used.
        const VeterinaryHospitalization *s = stay_.get();
        ward_ = shortText(this, "ward", s ? s->ward : QStringLiteral("Klinik yatış"));
        cage_ = shortText(this, "cageNumber", s ? s->cageNumber : QString());
        reason_ = longText(this, "admissionReason", s ? s->admissionReason : QString(),
                           QStringLiteral("Yatışı gerektiren klinik durum"), 3);
        diagnosis_ = longText(this, "diagnosis", s ? s->diagnosis : QString(), {}, 3);
        carePlan_ = longText(this, "carePlan", s ? s->carePlan : QString(),
                             QStringLiteral("Uygulama sıklığı, gözlem planı, özel bakım..."), 3);
        dietPlan_ = longText(this, "dietPlan", s ? s->dietPlan : QString(), {}, 3);
        notes_ = longText(this, "notes", s ? s->notes : QString(), {}, 3);
        // For a new stay the time is fixed when the form opens, not when it is saved. The user can
        // still change it through the date field.
        admittedAt_ = s ? s->admittedAt : LocalDateTime::now();
        staffId_ = s ? s->staffId : defaultStaffId(faceOf(store_));
        // A copy of the stay as it was when the editor opened. Saving passes it along with the
        // current values, so that changes made elsewhere in the meantime can be told from the
        // user's own. It stays unset for a new stay.
        if (s) opened_ = OpenedRecord<VeterinaryHospitalization>{*s, {}, {}};
    }

    void build() override {
        const bool match = patient_.branchMatches();
        // Brings the fields back to the page before the old body is replaced. They are hidden by
        // this and shown again after all of them have been placed.
        for (QWidget *edit : kept()) edit->setParent(this);
        QVBoxLayout *column =
            beginBody(stay_ ? QStringLiteral("Yatış kaydını düzenle") : QStringLiteral("Yeni yatış kaydı"));
        column->addWidget(patientHeader(faceOf(store_), *patient_.owner, patient_.pet));
        if (!match) column->addWidget(branchWarning(faceOf(store_), *patient_.owner));

        // With another branch selected the date field gets an empty function, which leaves it
        // without a tap. The staff field and the save button are turned off by the same flag, so
        // the form can be read but not saved.
        auto *admitted = dateTimeField(
            QStringLiteral("Yatış tarihi"), admittedAt_, "admittedAtField",
            match ? std::function<void()>([this] { auto task = pickAdmittedAt(); }) : std::function<void()>());
        // The id is stored before the rebuild, because the new staff field takes its name from
        // staffId_.
        auto *staff = new StayStaffField(store_, patient_.owner->branchId, staffId_, match, [this](const QString &id) {
            staffId_ = id;
            rebuild();
        });
        column->addWidget(sideBySide({admitted, staff}, 700, 8));
        column->addWidget(sideBySide({kit::labelled(QStringLiteral("Servis / bölüm"), ward_),
                                      kit::labelled(QStringLiteral("Kafes / oda no"), cage_)},
                                     700, 8));
        column->addWidget(kit::labelled(QStringLiteral("Yatış nedeni *"), reason_));
        column->addWidget(kit::labelled(QStringLiteral("Teşhis / ön tanı"), diagnosis_));
        column->addWidget(kit::labelled(QStringLiteral("Bakım / tedavi planı"), carePlan_));
        column->addWidget(kit::labelled(QStringLiteral("Beslenme planı"), dietPlan_));
        column->addWidget(kit::labelled(QStringLiteral("Ek not"), notes_));
        for (QWidget *edit : kept()) edit->show();

        auto *error = kit::errorLine("hospitalizationError");
        kit::setError(error, error_);
        column->addWidget(error);
        auto *save = kit::button(QStringLiteral("Kaydet"), "hospitalizationSave", ButtonKind::filled);
        save->setEnabled(match);
        connect(save, &QPushButton::clicked, this, [this] { auto task = this->save(); });
        column->addLayout(saveButtons(this, save, "hospitalizationCancel"));
        column->addStretch(1);
    }

    // A coroutine, because saving may have to wait for the user's answer about a change from
    // elsewhere. The form is a local of the coroutine and lives across that wait, so the lambda
    // may use it by reference. The designated initialisers have to follow the order in which
    // HospitalizationForm declares its fields.
    QCoro::Task<> save() {
        QPointer<HospitalizationEditorPage> self(this);
        const HospitalizationForm form{.staffId = staffId_,
                                       .admittedAt = admittedAt_,
                                       .admissionReason = reason_->toPlainText(),
                                       .ward = ward_->text(),
                                       .cageNumber = cage_->text(),
                                       .diagnosis = diagnosis_->toPlainText(),
                                       .carePlan = carePlan_->toPlainText(),
                                       .dietPlan = dietPlan_->toPlainText(),
                                       .notes = notes_->toPlainText()};
        error_ = co_await saveAskingAboutOtherDesk(
            this, opened_, QStringLiteral("%1 hastasının yatış kaydı").arg(patient_.pet.name), fieldLabel, [&] {
                // opened_ is set exactly when stay_ is, so it may be dereferenced on the update
                // path. A new stay has no earlier state to compare with and goes in without one.
                return stay_ ? updateVeterinaryHospitalization(store_, *stay_, *patient_.owner, patient_.pet, form,
                                                               &*opened_)
                             : addVeterinaryHospitalization(store_, *patient_.owner, patient_.pet, form);
            });
        if (!self) co_return;
        // This text is a signal and not an error for the form. It is cleared and the editor stays
        // open without a rebuild, with everything typed still in place.
        if (error_ == kEditConflictText) {
            error_.reset();
            co_return;
        }
        if (error_)
            rebuild();
        else
            finish(true);
    }

private:
    // Every field that build() places has to be named here. One left out would stay with the old
    // body and would not be shown again after a rebuild.
    std::vector<QWidget *> kept() const { return {ward_, cage_, reason_, diagnosis_, carePlan_, dietPlan_, notes_}; }

    // Has no admission to measure against, so the default lower limit of pickDateTime, 1 January
    // 2020, applies. The page may be closed while the picker is open, so it is checked before its
    // members are used.
    QCoro::Task<> pickAdmittedAt() {
        QPointer<HospitalizationEditorPage> self(this);
        const auto chosen = co_await pickDateTime(this, admittedAt_);
        if (!self || !chosen) co_return;
        admittedAt_ = *chosen;
        rebuild();
    }

    // The editor's own names of the stay's fields.
    static QString fieldLabel(const QString &key) {
        // Built at the first call and kept. A key without an entry gives an empty string, so a
        // field added to the form needs its label here too.
        static const QHash<QString, QString> labels = {
            {QStringLiteral("admittedAt"), QStringLiteral("Yatış tarihi")},
            {QStringLiteral("staffId"), QStringLiteral("Sorumlu hekim / personel")},
            {QStringLiteral("ward"), QStringLiteral("Servis / bölüm")},
            {QStringLiteral("cageNumber"), QStringLiteral("Kafes / oda no")},
            {QStringLiteral("admissionReason"), QStringLiteral("Yatış nedeni")},
            {QStringLiteral("diagnosis"), QStringLiteral("Teşhis / ön tanı")},
            {QStringLiteral("carePlan"), QStringLiteral("Bakım / tedavi planı")},
            {QStringLiteral("dietPlan"), QStringLiteral("Beslenme planı")},
            {QStringLiteral("notes"), QStringLiteral("Ek not")},
        };
        return labels.value(key);
    }

    PatientContext patient_;
    StayPtr stay_;
    std::optional<OpenedRecord<VeterinaryHospitalization>> opened_;
    QLineEdit *ward_, *cage_;
    QPlainTextEdit *reason_, *diagnosis_, *carePlan_, *dietPlan_, *notes_;
    LocalDateTime admittedAt_;
    QString staffId_;
    // Set by save() and read by build(), so the message survives the rebuild that shows it. No
    // value means that there is nothing to report.
    std::optional<QString> error_;
};

// ---- Care entry

class CareEntryPage : public ClinicalPage {
public:
    // Adds an entry and never edits one, so the note and the readings start blank. The time starts
    // at the present and the staff member at the signed-in user's own.
    CareEntryPage(AppStore &store, StayPtr stay, QString petName)
        : ClinicalPage(store, QStringLiteral("hospitalizationCareEntry")),
          stay_(std::move(stay)),
          petName_(std::move(petName)) {
        temperature_ = shortText(this, "careTemperature", {}, QStringLiteral("Örn. 38,4"));
        // The hint affects on-screen keyboards and does not restrict what can be typed or pasted.
        // The real check is readTypedVitals in save().
        temperature_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        pulse_ = shortText(this, "carePulse", {}, QStringLiteral("Örn. 112"));
        pulse_->setInputMethodHints(Qt::ImhDigitsOnly);
        respiration_ = shortText(this, "careRespiration", {}, QStringLiteral("Örn. 28"));
        respiration_->setInputMethodHints(Qt::ImhDigitsOnly);
        weight_ = shortText(this, "careWeight", {}, QStringLiteral("Örn. 7,6"));
        weight_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        // Clears the error mark as soon as the user changes the field. textEdited is sent for the
        // user's typing alone, not when the program sets the text.
        for (QLineEdit *edit : {temperature_, pulse_, respiration_, weight_})
            connect(edit, &QLineEdit::textEdited, edit, [edit] { markFieldError(edit, false); });
        note_ = longText(this, "careNoteText", {},
                         QStringLiteral("Gözlem, uygulanan tedavi/ilaç veya beslenme bilgisi"), 5);
        recordedAt_ = LocalDateTime::now();
        staffId_ = defaultStaffId(faceOf(store_));
    }

    void build() override {
        for (QWidget *edit : kept()) edit->setParent(this);
        QVBoxLayout *column = beginBody(petName_ + QStringLiteral(" • Takip notu"));
        column->addWidget(dateTimeField(QStringLiteral("Takip zamanı"), recordedAt_, "recordedAtField",
                                        [this] { auto task = pickRecordedAt(); }));
        auto *type = new QComboBox;
        type->setObjectName(QStringLiteral("careTypeChoice"));
        for (const auto t :
             {VeterinaryHospitalizationCareType::clinicalNote, VeterinaryHospitalizationCareType::treatment,
              VeterinaryHospitalizationCareType::medication, VeterinaryHospitalizationCareType::feeding,
              VeterinaryHospitalizationCareType::other})
            type->addItem(hospitalizationCareTypeLabel(t), static_cast<int>(t));
        // Takes the enum's number as the row, so the items above must stand in the enum's own
        // order, starting at 0. A type added in another place would show the wrong row after a
        // rebuild.
        type->setCurrentIndex(static_cast<int>(type_));
        // `activated` is sent for the user's choice and not for the line above. The box already
        // shows the new choice, so storing it is enough; a later rebuild reads it from type_.
        connect(type, &QComboBox::activated, this, [this, type](int index) {
            if (index >= 0) type_ = static_cast<VeterinaryHospitalizationCareType>(type->itemData(index).toInt());
        });
        column->addWidget(kit::labelled(QStringLiteral("Takip türü"), type));
        // The members offered come from the stay's own branch, not from the one currently
        // selected.
        column->addWidget(new StayStaffField(store_, stay_->branchId, staffId_, true, [this](const QString &id) {
            staffId_ = id;
            rebuild();
        }));
        column->addWidget(kit::textLabel(QStringLiteral("Vital bilgiler"), 14, QFont::Bold, {}, "vitalsHeading"));
        column->addWidget(pairs({kit::labelled(QStringLiteral("Vücut sıcaklığı (°C)"), temperature_),
                                 kit::labelled(QStringLiteral("Nabız (/dk)"), pulse_),
                                 kit::labelled(QStringLiteral("Solunum (/dk)"), respiration_),
                                 kit::labelled(QStringLiteral("Kilo (kg)"), weight_)}));
        column->addWidget(kit::labelled(QStringLiteral("Takip açıklaması *"), note_));
        for (QWidget *edit : kept()) edit->show();

        auto *error = kit::errorLine("careError");
        kit::setError(error, error_);
        column->addWidget(error);
        auto *save = kit::button(QStringLiteral("Takip notunu kaydet"), "careSave", ButtonKind::filled);
        connect(save, &QPushButton::clicked, this, [this] { this->save(); });
        column->addLayout(saveButtons(this, save, "careCancel"));
        column->addStretch(1);
    }

    // Reads the four vital fields first and calls the store only when they pass, so a mistyped
    // number saves nothing. Unlike the admission editor it has nothing to wait for and is a plain
    // method.
    void save() {
        const TypedVitalsResult typed = readTypedVitals({.weightKg = weight_->text(),
                                                         .temperatureC = temperature_->text(),
                                                         .heartRateBpm = pulse_->text(),
                                                         .respiratoryRateBpm = respiration_->text()});
        // The index comes from refusedField, so this order (weight, temperature, pulse,
        // respiration) must match the numbering of that enum. Otherwise the mark would land on the
        // wrong field.
        QLineEdit *const fields[] = {weight_, temperature_, pulse_, respiration_};
        // Marks from the last attempt go first, so a field that has been corrected does not stay
        // marked when another one is refused.
        for (QLineEdit *edit : fields) markFieldError(edit, false);
        if (typed.refusal) {
            error_ = QStringLiteral("Vital alanlarına geçerli sayısal değer girin.");
            if (typed.refusedField) markFieldError(fields[int(*typed.refusedField)], true);
        } else {
            error_ = addVeterinaryHospitalizationCareEntry(store_, *stay_,
                                                           {.recordedAt = recordedAt_,
                                                            .type = type_,
                                                            .note = note_->toPlainText(),
                                                            .staffId = staffId_,
                                                            .temperatureC = typed.readings.temperatureC,
                                                            .heartRateBpm = typed.readings.heartRateBpm,
                                                            .respiratoryRateBpm = typed.readings.respiratoryRateBpm,
                                                            .weightKg = typed.readings.weightKg});
        }
        // A rebuild is enough to show the message. The fields are moved to the new body, not made
        // again, so their text is still there to be corrected.
        if (error_)
            rebuild();
        else
            finish(true);
    }

private:
    std::vector<QWidget *> kept() const { return {temperature_, pulse_, respiration_, weight_, note_}; }

    QCoro::Task<> pickRecordedAt() {
        QPointer<CareEntryPage> self(this);
        // The admission time is the lower limit, so the picker offers no day before the stay
        // began.
        const auto chosen = co_await pickDateTime(this, recordedAt_, stay_->admittedAt);
        if (!self || !chosen) co_return;
        recordedAt_ = *chosen;
        rebuild();
    }

    StayPtr stay_;
    QString petName_;
    QLineEdit *temperature_, *pulse_, *respiration_, *weight_;
    QPlainTextEdit *note_;
    VeterinaryHospitalizationCareType type_ = VeterinaryHospitalizationCareType::clinicalNote;
    LocalDateTime recordedAt_;
    QString staffId_;
    std::optional<QString> error_;
};

// ---- Discharge

class DischargePage : public ClinicalPage {
public:
    // The summary starts empty and the time is the moment the page opens. The stay is needed later
    // for the lower limit of the picker and for the store call.
    DischargePage(AppStore &store, StayPtr stay, QString petName)
        : ClinicalPage(store, QStringLiteral("hospitalizationDischarge")),
          stay_(std::move(stay)),
          petName_(std::move(petName)) {
        summary_ = longText(this, "dischargeSummary", {},
                            QStringLiteral("Klinik durum, evde bakım/ilaç önerileri ve kontrol planı"), 6);
        dischargedAt_ = LocalDateTime::now();
    }

    void build() override {
        // The summary is the one field kept between builds: it is taken out of the old body here
        // and shown again once it has been placed.
        summary_->setParent(this);
        QVBoxLayout *column = beginBody(petName_ + QStringLiteral(" • Taburcu"));
        column->addWidget(dateTimeField(QStringLiteral("Taburcu zamanı"), dischargedAt_, "dischargedAtField",
                                        [this] { auto task = pickDischargedAt(); }));
        column->addWidget(kit::labelled(QStringLiteral("Taburcu özeti *"), summary_));
        summary_->show();
        auto *error = kit::errorLine("dischargeError");
        kit::setError(error, error_);
        column->addWidget(error);
        auto *save = kit::button(QStringLiteral("Taburcu et"), "dischargeSave", ButtonKind::filled,
                                 kit::EnterPress::never, lineIcon(LineIcon::homeWork, theme::onPrimary));
        connect(save, &QPushButton::clicked, this, [this] { this->save(); });
        column->addLayout(saveButtons(this, save, "dischargeCancel"));
        column->addStretch(1);
    }

    void save() {
        // The page checks nothing itself. What the store function refuses comes back as a text and
        // is shown by the rebuild, with the summary kept as typed.
        error_ = dischargeVeterinaryHospitalization(store_, *stay_, dischargedAt_, summary_->toPlainText());
        if (error_)
            rebuild();
        else
            finish(true);
    }

private:
    QCoro::Task<> pickDischargedAt() {
        QPointer<DischargePage> self(this);
        // Limited by the day of admission. If the time held so far is earlier than the admission,
        // the picker opens at the admission time instead.
        const auto chosen = co_await pickDateTime(this, dischargedAt_, stay_->admittedAt);
        if (!self || !chosen) co_return;
        dischargedAt_ = *chosen;
        rebuild();
    }

    StayPtr stay_;
    QString petName_;
    QPlainTextEdit *summary_;
    LocalDateTime dischargedAt_;
    std::optional<QString> error_;
};

// ---- Detail

class HospitalizationDetailPage : public ClinicalRecordPage<VeterinaryHospitalization> {
public:
    // The base class gets the texts and the store function for archiving and restoring; this class
    // adds the content and the rule for when archiving is refused. The wording speaks of deleting,
    // but the function handed over sets the archive state, and the confirmation says so too.
    HospitalizationDetailPage(PatientContext patient, StayPtr stay)
        : ClinicalRecordPage(
              std::move(patient), std::move(stay), QStringLiteral("hospitalizationDetail"),
              {.actionKey = QStringLiteral("veterinary-hospitalization-detail"),
               .editToolTip = QStringLiteral("Yatış kaydını düzenle"),
               .archiveToolTip = QStringLiteral("Yatış kaydını sil"),
               .restoreToolTip = QStringLiteral("Yatış kaydını geri yükle"),
               .confirmObject = QStringLiteral("archiveHospitalizationDialog"),
               .confirmTitle = QStringLiteral("Yatış kaydı silinsin mi?"),
               .confirmText = QStringLiteral("Kayıt kalıcı olarak yok edilmeyecek; Arşiv’e taşınacak ve geri "
                                             "yüklenebilecek. Takip notları ve taburcu bilgileri kayıtla birlikte "
                                             "korunacak.")},
              setVeterinaryHospitalizationArchived) {
        followStore(
            {Collection::veterinaryHospitalizations, Collection::staff, Collection::customers, Collection::branches});
    }

    // Builds the page from record_ as it is at this moment. The buttons for a care entry and for
    // discharge depend on both the right to act and the stay still going on, so they are gone
    // after the build that follows a discharge.
    void build() override {
        const VeterinaryHospitalization &s = *record_;
        const bool lying = ongoing(s);
        QVBoxLayout *column = beginBody(patient_.pet.name + QStringLiteral(" • Yatış detayı"));
        // Compares the branch of the stay itself with the selected one, whereas the list goes by
        // the patient's branch. The same answer governs editing and archiving.
        const bool mayAct = faceOf(store_).hasPermission(UserPermission::appointmentsManage) &&
                            s.branchId == faceOf(store_).currentBranchId;
        addRecordActions(mayAct, mayAct);
        // Captures the page and not the record, so the document is made from what record_ holds
        // when the export runs.
        auto builder = [this] {
            return veterinaryHospitalizationDocument(*record_, *patient_.owner, patient_.pet, faceOf(store_));
        };
        addBarAction(new ExportMenuButton(builder, QStringLiteral("Dışa aktar"), false, true));

        column->addWidget(patientHeader(faceOf(store_), *patient_.owner, patient_.pet));
        auto *badges = new QHBoxLayout;
        badges->setSpacing(8);
        badges->addWidget(statusBadge(s));
        auto *count = new kit::PaintedBox(theme::neutralTone.fill, theme::divider, 1, "careCountChip", 12);
        auto *countRow = new QHBoxLayout(count);
        countRow->setContentsMargins(8, 3, 10, 3);
        countRow->setSpacing(5);
        countRow->addWidget(kit::iconLabel(lineIcon(LineIcon::note, theme::mutedText), 15));
        countRow->addWidget(
            kit::textLabel(QStringLiteral("%1 takip notu").arg(s.careEntries.size()), 12, QFont::DemiBold));
        badges->addWidget(count);
        badges->addStretch(1);
        column->addLayout(badges);
        column->addWidget(detailGrid(s));

        if (mayAct && lying) {
            auto *actions = new QHBoxLayout;
            actions->setSpacing(10);
            auto *care = kit::button(QStringLiteral("Takip notu ekle"), "addCareEntry", ButtonKind::filled,
                                     kit::EnterPress::never, lineIcon(LineIcon::add, theme::onPrimary));
            connect(care, &QPushButton::clicked, this, [this] { auto task = openCareEntry(); });
            auto *discharge = kit::button(QStringLiteral("Taburcu et"), "dischargeStay", ButtonKind::outlined,
                                          kit::EnterPress::never, lineIcon(LineIcon::homeWork, theme::primary));
            connect(discharge, &QPushButton::clicked, this, [this] { auto task = openDischarge(); });
            actions->addWidget(care);
            actions->addWidget(discharge);
            actions->addStretch(1);
            column->addLayout(actions);
        }
        column->addWidget(kit::textLabel(QStringLiteral("Yatış takipleri"), 15, QFont::Bold, {}, "careHeading"));
        if (s.careEntries.empty())
            column->addWidget(clinicalEmptyState(
                AppIcon::medicalBag, QStringLiteral("Henüz zaman damgalı yatış takip notu eklenmedi."), "careEmpty"));
        // Entries appear in the order in which the stay stores them; no sorting happens here.
        for (const auto &entry : s.careEntries) column->addWidget(careEntryCard(faceOf(store_), entry));
        column->addStretch(1);
    }

private:
    QWidget *detailGrid(const VeterinaryHospitalization &s) {
        auto *grid = new QWidget;
        grid->setObjectName(QStringLiteral("hospitalizationDetailGrid"));
        auto *column = new QVBoxLayout(grid);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        const auto block = [](const QString &label, const QString &value) {
            return clinicalDetailBlock(label, detailValue(value));
        };
        // The six short values take two lines at 1120 px (four and two), three lines from 700 px
        // and one line each below that.
        auto *shortFields = new ColumnsGrid(
            {block(QStringLiteral("Yatış tarihi"), formatDateTime(s.admittedAt)),
             block(QStringLiteral("Taburcu tarihi"),
                   s.dischargedAt ? formatDateTime(*s.dischargedAt) : QStringLiteral("Henüz taburcu edilmedi")),
             block(QStringLiteral("Sorumlu hekim / personel"), staffName(faceOf(store_), s.staffId)),
             block(QStringLiteral("Servis / bölüm"), s.ward), block(QStringLiteral("Kafes / oda"), s.cageNumber),
             block(QStringLiteral("Kaydı oluşturan"), s.createdByName)},
            [](int w) { return w >= 1120  ? 4
                               : w >= 700 ? 2
                                          : 1; }, 8, 8);
        shortFields->setObjectName(QStringLiteral("hospitalizationShortFields"));
        column->addWidget(shortFields);
        // The longer texts each get the full width. The braces need pairs of one and the same
        // type, so each entry is spelled out as a pair of strings.
        for (const auto &[label, value] : {std::pair{QStringLiteral("Yatış nedeni"), s.admissionReason},
                                           std::pair{QStringLiteral("Teşhis / ön tanı"), s.diagnosis},
                                           std::pair{QStringLiteral("Bakım / tedavi planı"), s.carePlan},
                                           std::pair{QStringLiteral("Beslenme planı"), s.dietPlan},
                                           std::pair{QStringLiteral("Taburcu özeti"), s.dischargeSummary},
                                           std::pair{QStringLiteral("Ek not"), s.notes}})
            column->addWidget(block(label, value));
        return grid;
    }

    // The page follows the store: a saved stay builds it again.
    QCoro::Task<bool> openEditor() override {
        co_await openVeterinaryHospitalizationEditorPage(this, patient_, record_);
        co_return false;
    }
    QCoro::Task<> openCareEntry() {
        co_await openVeterinaryHospitalizationCareEntryPage(this, store_, record_, patient_.pet.name);
    }
    QCoro::Task<> openDischarge() {
        co_await openVeterinaryHospitalizationDischargePage(this, store_, record_, patient_.pet.name);
    }

    // No value lets archiving go on. An ongoing stay is refused with a text telling the user to
    // discharge the patient first; the list reaches the same end by not offering the entry.
    std::optional<QString> archiveRefusal() const override {
        if (!ongoing(*record_)) return std::nullopt;
        return QStringLiteral("Aktif yatış kaydı silinemez. Önce hastayı taburcu edin.");
    }
};

}  // namespace

QCoro::Task<> openVeterinaryHospitalizationDetailPage(QWidget *context, PatientContext patient, StayPtr stay) {
    // The detail page dereferences its record in build(), so without a stay no page is opened and
    // the task completes at once.
    if (!stay) co_return;
    co_await openClinicalPage(context, new HospitalizationDetailPage(std::move(patient), std::move(stay)));
}

// Null is allowed here, unlike in the other three openers: it means that a new stay is to be
// admitted.
QCoro::Task<> openVeterinaryHospitalizationEditorPage(QWidget *context, PatientContext patient, StayPtr stay) {
    co_await openClinicalPage(context, new HospitalizationEditorPage(std::move(patient), std::move(stay)));
}

QCoro::Task<> openVeterinaryHospitalizationCareEntryPage(QWidget *context, AppStore &store, StayPtr stay,
                                                         QString petName) {
    // An entry needs an existing stay: the page reads its branch for the staff field and its
    // admission time for the picker.
    if (!stay) co_return;
    co_await openClinicalPage(context, new CareEntryPage(store, std::move(stay), std::move(petName)));
}

QCoro::Task<> openVeterinaryHospitalizationDischargePage(QWidget *context, AppStore &store, StayPtr stay,
                                                         QString petName) {
    // Likewise, there must be a stay to end, and its admission time limits the picker.
    if (!stay) co_return;
    co_await openClinicalPage(context, new DischargePage(store, std::move(stay), std::move(petName)));
}
