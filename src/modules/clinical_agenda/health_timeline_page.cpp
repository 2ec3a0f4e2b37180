/*
 * Gathers one pet's clinical records from the store and lays them out as a searchable history.
 * build() turns the lists into events and reminders, narrows the events first by the search text
 * and then by the chosen kind, and makes header, counts, follow-ups and cards from the result. The
 * counts are taken between the two filters, so they follow the search but not the chosen kind.
 * Typing or tapping a count changes one filter and rebuilds the page. The lists, reminders and
 * shown events stay as members after a build, for the export and the accessors, and a tapped card
 * goes through openEvent to a page of its area.
 */
#include "modules/clinical_agenda/health_timeline_page.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "core/export/veterinary_export_documents.h"
#include "core/rules/formatters.h"
#include "core/rules/text_folding.h"
#include "core/store/app_store_lookups.h"
#include "core/store/clinical_kinds.h"
#include "core/store/store_face.h"
#include "kit/growing_rows.h"
#include "kit/line_icons.h"
#include "kit/page_kit.h"
#include "kit/theme.h"
#include "shared/clinical_kind_icons.h"
#include "shared/export_menu_button.h"

using kit::textLabel;

namespace {

const QString kUnspecified = QStringLiteral("Belirtilmedi");

// Surgery leaves the switch and takes the healing icon after it, as would a value outside the
// enum, so each path returns an icon. There is no default label, which lets a compiler that checks
// switches point out a kind added later.
QIcon reminderIcon(HealthReminderIcon icon, const QColor &colour) {
    switch (icon) {
        case HealthReminderIcon::control:
            return lineIcon(LineIcon::eventRepeat, colour);
        case HealthReminderIcon::vaccine:
            return lineIcon(LineIcon::vaccine, colour);
        case HealthReminderIcon::liquidMedicine:
            return lineIcon(LineIcon::medicine, colour);
        case HealthReminderIcon::pestControl:
            return lineIcon(LineIcon::bug, colour);
        case HealthReminderIcon::healthShield:
            return lineIcon(LineIcon::healthShield, colour);
        case HealthReminderIcon::surgery:
            break;
    }
    return lineIcon(LineIcon::healing, colour);
}

// Neutral shares the return after the switch with values outside the enum, so an unknown tone is
// drawn in the neutral colours.
theme::Tone toneOf(HealthStatusTone tone) {
    switch (tone) {
        case HealthStatusTone::info:
            return theme::infoTone;
        case HealthStatusTone::positive:
            return theme::successTone;
        case HealthStatusTone::negative:
            return theme::dangerTone;
        case HealthStatusTone::neutral:
            break;
    }
    return theme::neutralTone;
}

// One tone gives the fill, the text and, at 45 % opacity, the border, so the three cannot drift
// apart. The icon is optional and comes ready coloured from the caller. The size policy keeps the
// badge at its natural width in a row with room to spare.
QWidget *statusBadge(const HealthStatus &status, std::optional<QIcon> icon = std::nullopt) {
    const theme::Tone tone = toneOf(status.tone);
    auto *badge = new kit::PaintedBox(tone.fill, theme::withAlpha(tone.text, 0.45), 1, "healthStatusBadge", 9);
    badge->setProperty("label", status.label);
    auto *row = new QHBoxLayout(badge);
    row->setContentsMargins(8, 2, 8, 2);
    row->setSpacing(4);
    if (icon) row->addWidget(kit::iconLabel(*icon, 14));
    auto *label = textLabel(status.label, 10, QFont::Black, tone.text);
    QFont font = label->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.35);
    label->setFont(font);
    row->addWidget(label);
    badge->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return badge;
}

// The widest limit is tested first and the first that holds wins: 850 px fails 1100, passes 800
// and gives 5 boxes in a row, while 459 px fails all four and gives 1.
int boxesPerRow(int width) { return width >= 1100 ? 9 : width >= 800 ? 5 : width >= 620 ? 3 : width >= 460 ? 2 : 1; }

}  // namespace

// The base class is initialised before the members, so patient.store is read while patient is
// still whole; the move into patient_ comes after it.
HealthTimelinePage::HealthTimelinePage(PatientContext patient, QWidget *parent)
    : ClinicalPage(patient.store, QStringLiteral("healthTimelinePage"), parent), patient_(std::move(patient)) {
    search_ =
        clinicalSearchField(QStringLiteral("Sağlık geçmişinde ara"),
                            QStringLiteral("Teşhis, aşı, tahlil, operasyon, personel..."), "healthTimelineSearch");
    // The field belongs to the page and not to a build's body, so its text and cursor last from
    // one build to the next.
    search_->setParent(this);
    search_->setFixedWidth(330);
    connect(search_, &QLineEdit::textChanged, this, [this] { rebuild(); });
    // Staff names are looked up in the store during each build, which is why staff stands here
    // beside the clinical collections.
    followStore(
        clinicalCollections({Collection::staff, Collection::customers, Collection::branches, Collection::users}));
}

// The context is taken by value, so the coroutine frame owns it however long the caller's object
// lives, and is then moved on into the page.
QCoro::Task<> openHealthTimelinePage(QWidget *context, PatientContext patient) {
    co_await openClinicalPage(context, new HealthTimelinePage(std::move(patient)));
}

// Choosing the kind that is already chosen keeps it; passing none, as the total box does, lifts
// the filter.
void HealthTimelinePage::selectType(std::optional<HealthEventType> type) {
    selected_ = type;
    rebuild();
}

void HealthTimelinePage::build() {
    // Takes the search field out of the last body before a new one is begun, so that it does not
    // go down with the old widgets. Changing a widget's parent hides it, hence the show() once it
    // has its new place.
    search_->setParent(this);
    QVBoxLayout *column = beginBody(patient_.pet.name + QStringLiteral(" • Sağlık geçmişi"));
    // The button gets a function and not a document, so it can be made before lists_ is filled
    // below, and an export reads the lists as they stand when the function is called.
    auto *output =
        new ExportMenuButton([this] { return healthHistoryDocument(); }, QStringLiteral("Dışa aktar"), false, true);
    output->setObjectName(QStringLiteral("healthHistoryOutput"));
    addBarAction(output);

    column->addWidget(clinicalPatientHeader(faceOf(store_), *patient_.owner, patient_.pet, patient_.branchName(),
                                            kit::labelled(QStringLiteral("Sağlık geçmişinde ara"), search_)));
    if (QWidget *scope = clinicalScopeNotice(faceOf(store_))) column->addWidget(scope);
    search_->show();
    // A branch that does not match adds a warning and nothing more: the build goes on and the
    // history is shown under it.
    if (!patient_.branchMatches())
        column->addWidget(clinicalBranchWarning(
            patient_.branchMismatchText(QStringLiteral("Sağlık geçmişi mağaza kimliğiyle izole edilir.")),
            "healthBranchWarning"));

    // Taken once and passed to events and reminders alike, so both judge by the same day even if
    // midnight falls during the build.
    const LocalDateTime today = LocalDateTime::now().dateOnly();
    lists_ = petClinicalLists(faceOf(store_), *patient_.owner, patient_.pet);
    const std::vector<HealthEvent> events = buildHealthEvents(
        faceOf(store_), lists_, [this](const QString &id) { return staffNameOr(faceOf(store_), id, kUnspecified); },
        today);
    reminders_ = buildHealthReminders(lists_, today);
    // contains() tells upper from lower case, so the match relies on searchLine() being folded the
    // same way as the query. A blank query lets every event pass.
    const QString query = simpleLower(search_->text().trimmed());
    // The two filters run apart because the summary needs the result of the first. With 12 events,
    // 5 of them matching the search and 2 of those vaccines, choosing vaccines lists 2 cards while
    // the total box still says 5.
    std::vector<HealthEvent> passing;
    for (const HealthEvent &event : events)
        if (query.isEmpty() || event.searchLine().contains(query)) passing.push_back(event);
    shown_.clear();
    for (const HealthEvent &event : passing)
        if (!selected_ || event.type == *selected_) shown_.push_back(event);

    column->addWidget(buildSummary(passing));
    if (!reminders_.empty()) column->addWidget(buildUpcoming());
    // Covers a pet without records as well as filters that let nothing through. The rows after it
    // are still added, with a count of zero.
    if (shown_.empty()) {
        auto *empty = kit::cardBox("healthEmptyHistory");
        auto *box = new QVBoxLayout(empty);
        box->setContentsMargins(18, 28, 18, 28);
        box->setSpacing(8);
        box->addWidget(kit::iconLabel(lineIcon(LineIcon::history, theme::hintText), 34), 0, Qt::AlignHCenter);
        auto *text =
            kit::paragraph(QStringLiteral("Bu filtreye uygun sağlık kaydı bulunamadı."), 13.5, theme::mutedText);
        text->setObjectName(QStringLiteral("healthEmptyText"));
        text->setAlignment(Qt::AlignCenter);
        box->addWidget(text);
        column->addWidget(empty);
    }
    // A long history makes its cards as they come into sight.
    column->addWidget(new kit::GrowingRows(
        scrollArea(), int(shown_.size()), [this, shown = shown_](int i) { return buildCard(shown[std::size_t(i)]); },
        column->spacing()));
    column->addStretch(1);
}

QWidget *HealthTimelinePage::buildSummary(const std::vector<HealthEvent> &passing) {
    // Counted by clinicalKindIndex and read back below by position in kClinicalKinds, so the two
    // must number the kinds alike.
    int counts[kClinicalKindCount] = {};
    for (const HealthEvent &event : passing) ++counts[clinicalKindIndex(event.type)];
    const auto box = [this](const QString &label, int count, bool chosen, const QString &key,
                            std::optional<HealthEventType> type) {
        auto *frame = new kit::PaintedBox(chosen ? theme::dateInRange : theme::neutralTone.fill,
                                          chosen ? theme::dateMarked : theme::divider, chosen ? 1.4 : 1, "", 8);
        // The chosen box takes a shared object name in place of its own; the "key" property holds
        // the box's own key in both states.
        frame->setObjectName(chosen ? QStringLiteral("health-summary-active-filter") : key);
        frame->setProperty("key", key);
        frame->setProperty("count", count);
        const QColor text = chosen ? theme::infoTone.text : theme::onSurface;
        auto *column = new QVBoxLayout(frame);
        column->setContentsMargins(10, 8, 10, 8);
        column->setSpacing(2);
        auto *name = new kit::ElidedLabel(label);
        name->setFont(theme::font(12));
        QPalette palette = name->palette();
        palette.setColor(QPalette::WindowText, text);
        name->setPalette(palette);
        column->addWidget(name);
        column->addWidget(textLabel(QString::number(count), 17, QFont::ExtraBold, text));
        kit::onTap(frame, [this, type] { selectType(type); });
        return frame;
    };
    std::vector<QWidget *> boxes{box(QStringLiteral("Toplam"), int(passing.size()), !selected_,
                                     QStringLiteral("health-summary-total"), std::nullopt)};
    for (const std::size_t i : kClinicalHistoryOrder) {
        const HealthEventType type = kClinicalKinds[i].collection;
        // An empty selected_ equals no type, so without a filter the total box alone is marked.
        boxes.push_back(box(healthEventSummaryLabel(type), counts[i], selected_ == type,
                            QStringLiteral("health-summary-") + healthEventTypeKey(type), type));
    }
    kit::FigureGrid::Rule rule{boxesPerRow, 8, 8, 0};
    auto *grid = new kit::FigureGrid(std::move(boxes), std::move(rule));
    grid->setObjectName(QStringLiteral("healthSummaryStrip"));
    return grid;
}

// Shows all reminders of the last build, whatever the search or the chosen kind, in the order
// buildHealthReminders gave them. build() leaves the card out when there are none.
QWidget *HealthTimelinePage::buildUpcoming() {
    auto *card = kit::cardBox("healthUpcoming");
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(8);
    column->addWidget(textLabel(QStringLiteral("Takipler / gecikenler"), 14, QFont::ExtraBold, theme::onSurface));
    for (const HealthReminder &reminder : reminders_) {
        auto *line = new QWidget;
        line->setObjectName(QStringLiteral("healthReminder"));
        line->setProperty("overdue", reminder.isOverdue);
        auto *row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addWidget(
            kit::iconLabel(reminderIcon(reminder.icon, reminder.isOverdue ? theme::error : theme::primary), 18));
        auto *date = textLabel(formatDate(reminder.date), 12.5, QFont::Bold,
                               reminder.isOverdue ? theme::error : theme::onSurface);
        date->setFixedWidth(95);
        row->addWidget(date);
        auto *text = new kit::ElidedLabel(reminder.title + QStringLiteral(" • ") + reminder.detail);
        text->setObjectName(QStringLiteral("healthReminderText"));
        text->setFont(theme::font(12.5, reminder.isOverdue ? QFont::Black : QFont::Normal));
        row->addWidget(text, 1);
        column->addWidget(line);
    }
    return card;
}

// Runs when a row is made, which can be well after build() has returned; the event comes from the
// copy of the list that the row maker holds.
QWidget *HealthTimelinePage::buildCard(const HealthEvent &event) {
    auto *card = kit::cardBox("healthEventCard");
    card->setProperty("recordId", event.recordId);
    card->setProperty("type", healthEventTypeKey(event.type));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    auto *mark = new kit::PaintedBox(theme::primaryContainer, theme::primaryContainer, 1, "healthEventMark", 8);
    mark->setFixedSize(36, 36);
    auto *markLayout = new QHBoxLayout(mark);
    markLayout->setContentsMargins(8, 8, 8, 8);
    // The 36 px mark less 8 px on either side leaves 20 px, the size of the icon.
    markLayout->addWidget(kit::iconLabel(clinicalKindIcon(clinicalKind(event.type).historyIcon, theme::primary), 20));
    row->addWidget(mark, 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *meta = new QHBoxLayout;
    meta->setSpacing(8);
    meta->addWidget(textLabel(healthEventTypeLabel(event.type), 11, QFont::Black, theme::primary));
    meta->addWidget(textLabel(formatDateTime(event.date), 11.5, QFont::Normal, theme::mutedText));
    // Status and badge are independent, so an event may have both, one or neither. The control
    // date hangs on the status and is left out when the status has none.
    if (event.status) {
        meta->addWidget(statusBadge(*event.status));
        if (event.status->date)
            meta->addWidget(textLabel(QStringLiteral("Kontrol ") + formatDate(*event.status->date), 11.5, QFont::Normal,
                                      theme::mutedText));
    }
    if (event.badge) {
        std::optional<QIcon> icon;
        // An event badge may name no icon; it is then drawn with its text alone.
        if (!event.badge->icon.empty()) icon = clinicalKindIcon(event.badge->icon, toneOf(event.badge->tone).text);
        meta->addWidget(statusBadge(*event.badge, icon));
    }
    meta->addStretch(1);
    texts->addLayout(meta);
    auto *title = new kit::ElidedLabel(event.title);
    title->setObjectName(QStringLiteral("healthEventTitle"));
    title->setFont(theme::font(14, QFont::ExtraBold));
    texts->addWidget(title);
    if (!event.detail.trimmed().isEmpty()) {
        auto *detail = kit::paragraph(event.detail, 12.5, theme::onSurface);
        detail->setObjectName(QStringLiteral("healthEventDetail"));
        // Leaves room for two lines: a line spacing of 16 px gives 36 px, and longer text is cut
        // off there.
        detail->setMaximumHeight(detail->fontMetrics().lineSpacing() * 2 + 4);
        texts->addWidget(detail);
    }
    texts->addWidget(textLabel(QStringLiteral("Personel / Hekim: ") + event.staffName, 11.5, QFont::Normal,
                               theme::mutedText, "healthEventStaff"));
    row->addLayout(texts, 1);
    row->addWidget(kit::iconLabel(lineIcon(LineIcon::chevronRight, theme::hintText), 18), 0, Qt::AlignVCenter);
    // The event is captured by value, since the tap comes after the reference passed to this
    // method may have ended.
    kit::onTap(card, [this, event] { openEvent(event); });
    return card;
}

// Needs a build() to have run, as that is what fills lists_.
ExportDocumentData HealthTimelinePage::healthHistoryDocument() const {
    return veterinaryHealthHistoryDocument(lists_, *patient_.owner, patient_.pet, faceOf(store_));
}

// Kinds whose history leads to a pet page are looked up by page key, the others are opened by
// record id. Either way that finds nothing to open ends in the message at the bottom, so a tap
// does not pass without an answer.
void HealthTimelinePage::openEvent(const HealthEvent &event) {
    const ClinicalKindInfo &kind = clinicalKind(event.type);
    if (kind.historyOpensPetPage) {
        // A measurement opens the pet's vitals page, not one reading.
        for (const PetPageSpec &page : patient_.areas.petPages()) {
            // A page that matches but has no open function is passed over like a stranger, and the
            // search goes on.
            if (page.key != kind.petPageKeyText() || !page.open) continue;
            page.open(this, store_, patient_.owner, patient_.pet);
            return;
        }
    } else if (patient_.areas.openRecord(event.type, this, store_, patient_.owner, patient_.pet, event.recordId)) {
        return;
    }
    hideSnackBar(this);
    showSnackBar(this, QStringLiteral("İlgili kayıt bulunamadı veya erişilemiyor."));
}
