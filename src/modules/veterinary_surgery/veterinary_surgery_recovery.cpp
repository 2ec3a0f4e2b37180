/*
 * Carries a completed surgery through its post-operative phase: starting recovery, recording
 * observations, changing the status and discharging the patient. The pages here work on their own
 * copies and finish with a draft packed in a QVariant; leaving a page without confirming yields no
 * draft. The functions at the end wait for that draft, put it over the record's present
 * post-operative values in a Postop and save through savePostopFields(), whose optional text is
 * the reason for a refusal. Because the user may close the calling page during the wait, they look
 * at a guarded pointer before they go on. The remaining widgets only display recovery data for the
 * list, the detail page and the editor.
 */
#include "modules/veterinary_surgery/veterinary_surgery_recovery.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

#include "core/export/veterinary_export_documents.h"
#include "core/records/business.h"
#include "core/rules/formatters.h"
#include "core/rules/veterinary_labels.h"
#include "core/store/app_store_clinical.h"
#include "core/store/app_store_surgeries.h"
#include "core/store/store_face.h"
#include "kit/flow_layout.h"
#include "kit/form_pieces.h"
#include "kit/page_kit.h"
#include "kit/theme.h"
#include "modules/veterinary_surgery/veterinary_surgery_items.h"
#include "modules/veterinary_surgery/veterinary_surgery_page.h"
#include "shared/clinical_status_badge.h"
#include "shared/export_menu_button.h"

namespace {

// Result of the tracking page: the chosen status and the complete list of entries, which replaces
// the stored list instead of being merged into it.
struct TrackingDraft {
    VeterinarySurgeryRecoveryStatus status = VeterinarySurgeryRecoveryStatus::recovering;
    std::vector<VeterinarySurgeryRecoveryEntry> entries;
};

// Result of the discharge page. An empty follow-up means that no check-up is planned, and saving
// then clears a date stored earlier.
struct DischargeDraft {
    LocalDateTime dischargedAt;
    std::optional<LocalDateTime> followUpAt;
    bool given = false;
    QString diet, activity, woundCare, medication, warnings;
};

}  // namespace

// The declarations specialise a Qt template and must stand at global scope, which is why the
// unnamed namespace is closed before them and opened again afterwards. They let the drafts and
// entries travel through a QVariant.
Q_DECLARE_METATYPE(TrackingDraft)
Q_DECLARE_METATYPE(DischargeDraft)
Q_DECLARE_METATYPE(VeterinarySurgeryRecoveryEntry)

namespace {

using R = VeterinarySurgeryRecoveryStatus;
// The statuses a user may pick by hand. Not started and discharged are missing because they are
// reached by other steps: discharge goes through its own page, which also checks the dates.
const R kChoosable[] = {R::recovering, R::stable, R::readyForDischarge};

// Stable, ready for discharge and discharged all share the success tone; the label next to it
// tells them apart.
ClinicalStatusTone recoveryTone(R status) {
    return status == R::notStarted   ? ClinicalStatusTone::neutral
           : status == R::recovering ? ClinicalStatusTone::info
                                     : ClinicalStatusTone::success;
}

// Oldest first. The stable sort keeps entries of the same time in the order they already had, so
// two readings taken at 14:30 do not swap places at each save. The tracking page relies on this
// order when it takes the last entry as the latest.
void sortEntries(std::vector<VeterinarySurgeryRecoveryEntry> &entries) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto &a, const auto &b) { return a.recordedAt < b.recordedAt; });
}

// The time the surgery really took place, or the planned time if none was recorded. It is the
// earliest discharge date accepted and the first suggestion for a new observation.
LocalDateTime operationDate(const VeterinarySurgeryRecord &s) { return s.performedAt ? *s.performedAt : s.scheduledAt; }

// The previous message is hidden first, so that the new one replaces it.
void snack(QWidget *context, const QString &text) {
    hideSnackBar(context);
    showSnackBar(context, text);
}

// The post-operative values in place of the stored ones, every other field as stored.
struct Postop {
    R status;
    std::vector<VeterinarySurgeryRecoveryEntry> entries;
    std::optional<LocalDateTime> dischargedAt;
    std::optional<LocalDateTime> followUpAt;
    bool given;
    QString diet, activity, woundCare, medication, warnings;
    // Separate from the optional date: the form has its own flag for erasing a discharge date.
    // Callers that step back to a state before discharge empty the date and set this as well.
    bool clearDischargedAt = false;

    // The values are assigned by position, so their order must match the members above. The five
    // instruction texts share one type, and a swap among them would compile without a word. The
    // clear flag is not listed and keeps its default of false.
    static Postop of(const VeterinarySurgeryRecord &s) {
        return {s.recoveryStatus,
                s.recoveryEntries,
                s.recoveryDischargedAt,
                s.followUpAt,
                s.dischargeInstructionsGiven,
                s.dischargeDietInstructions,
                s.dischargeActivityInstructions,
                s.dischargeWoundCareInstructions,
                s.dischargeMedicationInstructions,
                s.dischargeWarningSigns};
    }
};

// Starts from a form filled with the record's present values and overwrites only the
// post-operative ones, so the surgical data goes back unchanged. An empty result means saved;
// otherwise it holds the text to show the user.
std::optional<QString> savePostopFields(const PatientContext &patient, VeterinarySurgeryRecord &surgery,
                                        const Postop &p) {
    SurgeryForm form = SurgeryForm::of(surgery);
    form.recoveryStatus = p.status;
    form.recoveryEntries = p.entries;
    form.recoveryDischargedAt = p.dischargedAt;
    form.followUpAt = p.followUpAt;
    form.dischargeInstructionsGiven = p.given;
    form.dischargeDietInstructions = p.diet;
    form.dischargeActivityInstructions = p.activity;
    form.dischargeWoundCareInstructions = p.woundCare;
    form.dischargeMedicationInstructions = p.medication;
    form.dischargeWarningSigns = p.warnings;
    form.clearRecoveryDischargedAt = p.clearDischargedAt;
    // Derived from the value itself, so a caller that empties the follow-up need not set a flag.
    // The discharge date differs: it is erased only when the caller asks for it.
    form.clearFollowUpAt = !p.followUpAt;
    return updateVeterinarySurgeryRecord(patient.store, surgery, *patient.owner, patient.pet, form);
}

QString oneDecimal(double value) { return plainDecimal(value); }

// The button is also the context of its connection, so the handler ends with the button.
QToolButton *iconButton(LineIcon icon, const QString &toolTip, const char *name, const QColor &colour,
                        std::function<void()> press) {
    auto *button = new QToolButton;
    button->setObjectName(QLatin1String(name));
    button->setIcon(lineIcon(icon, colour));
    button->setToolTip(toolTip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    QObject::connect(button, &QToolButton::clicked, button, std::move(press));
    return button;
}

// Joins only what was recorded, for example "Isı 38.5 °C • Nabız 90" for a temperature of 38.46, a
// heart rate of 90 and nothing else. The result is empty when there is neither a measurement nor a
// note, and the narrow row then leaves out its second line.
QString measurementText(const VeterinarySurgeryRecoveryEntry &e) {
    QStringList parts;
    if (e.temperatureC) parts << QStringLiteral("Isı %1 °C").arg(oneDecimal(*e.temperatureC));
    if (e.heartRateBpm) parts << QStringLiteral("Nabız %1").arg(*e.heartRateBpm);
    if (e.respiratoryRateBpm) parts << QStringLiteral("Sol %1").arg(*e.respiratoryRateBpm);
    if (const QString n = e.notes.trimmed(); !n.isEmpty()) parts << n;
    return parts.join(QStringLiteral(" • "));
}

// Tests whether a score exists and not its value: a score of 0 shows "Ağrı 0/10", while a missing
// one shows a dash.
QString painText(const VeterinarySurgeryRecoveryEntry &e) {
    return e.painScore ? QStringLiteral("Ağrı %1/10").arg(*e.painScore) : QStringLiteral("Ağrı -");
}

// One observation: one line of columns from 800 px of its own width, else two lines.
class EntryRow : public QWidget {
public:
    // Both arrangements are built once and resizing merely switches between them. An empty
    // callback leaves its button out, so a row given two empty ones is read-only.
    EntryRow(const VeterinarySurgeryRecoveryEntry &entry, std::function<void()> onEdit, std::function<void()> onDelete)
        : entry_(entry), onEdit_(std::move(onEdit)), onDelete_(std::move(onDelete)) {
        setObjectName(QStringLiteral("recoveryEntryRow"));
        setProperty("entryId", entry.id);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        wide_ = makeWide();
        narrow_ = makeNarrow();
        layout->addWidget(wide_);
        layout->addWidget(narrow_);
        // Starts in the narrow form until the first resize event tells the real width.
        wide_->hide();
    }

protected:
    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        // The two conditions are exact opposites, so one arrangement is visible at any width: the
        // wide one at 800 px, the narrow one at 799.
        wide_->setVisible(width() >= 800);
        narrow_->setVisible(width() < 800);
    }

private:
    // Called once for each arrangement. The callbacks are therefore copied into the buttons;
    // moving them would leave the second set of buttons without a handler.
    void addButtons(QHBoxLayout *row) {
        if (onEdit_)
            row->addWidget(
                iconButton(LineIcon::edit, QStringLiteral("Düzenle"), "recoveryEdit", theme::onSurface, onEdit_));
        if (onDelete_)
            row->addWidget(
                iconButton(LineIcon::remove, QStringLiteral("Kaldır"), "recoveryRemove", theme::error, onDelete_));
    }

    QWidget *makeWide() {
        auto *box = new kit::PaintedBox(theme::neutralTone.fill, theme::divider, 1, "recoveryRowWide", 6);
        auto *row = new QHBoxLayout(box);
        row->setContentsMargins(10, 6, 4, 6);
        row->setSpacing(6);
        // Fixed widths line the columns up from row to row, since each row is a widget with a
        // layout of its own. They take 334 px together and the measurements get the rest.
        const auto fixed = [row](QLabel *label, int width) {
            label->setFixedWidth(width);
            row->addWidget(label);
        };
        fixed(kit::textLabel(formatDateTime(entry_.recordedAt), 12.5, QFont::Bold), 132);
        fixed(kit::textLabel(surgeryRecoveryConsciousnessLabel(entry_.consciousness), 12.5), 120);
        fixed(kit::textLabel(painText(entry_), 12.5), 82);
        auto *rest = kit::paragraph(measurementText(entry_), 12.5);
        rest->setObjectName(QStringLiteral("recoveryMeasurements"));
        // Two lines plus a little slack, so a long note cannot stretch the row.
        rest->setMaximumHeight(rest->fontMetrics().lineSpacing() * 2 + 4);
        row->addWidget(rest, 1);
        addButtons(row);
        return box;
    }

    QWidget *makeNarrow() {
        auto *box = new kit::PaintedBox(theme::neutralTone.fill, theme::divider, 1, "recoveryRowNarrow", 6);
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(10, 6, 4, 6);
        column->setSpacing(2);
        auto *top = new QHBoxLayout;
        auto *first = kit::paragraph(formatDateTime(entry_.recordedAt) + QStringLiteral(" • ") +
                                         surgeryRecoveryConsciousnessLabel(entry_.consciousness) +
                                         QStringLiteral(" • ") + painText(entry_),
                                     12.5);
        first->setFont(theme::font(12.5, QFont::Bold));
        top->addWidget(first, 1);
        addButtons(top);
        column->addLayout(top);
        // The second line is added only when there is something to say; otherwise the row would
        // end with an empty paragraph.
        if (const QString rest = measurementText(entry_); !rest.isEmpty()) column->addWidget(kit::paragraph(rest, 12));
        return box;
    }

    VeterinarySurgeryRecoveryEntry entry_;
    std::function<void()> onEdit_;
    std::function<void()> onDelete_;
    QWidget *wide_;
    QWidget *narrow_;
};

QWidget *operationBlock(const QString &label, const QString &value, const char *name = "operationBlock") {
    return inlineDetailBlock(label, value, false, std::nullopt, name);
}

// Each item carries its status as an integer, so handlers read the data and do not depend on the
// position. A status outside the choosable ones is not found, which gives index -1 and a box
// without a selection; the tracking page maps such a status beforehand.
QComboBox *statusBox(R current) {
    auto *box = new QComboBox;
    box->setObjectName(QStringLiteral("recoveryStatus"));
    for (R status : kChoosable) box->addItem(surgeryRecoveryStatusLabel(status), int(status));
    box->setCurrentIndex(box->findData(int(current)));
    return box;
}

// The page is the context of both connections, so neither handler runs once the page is gone.
// Cancel leaves without a result, which the waiting function takes as no change. The returned
// layout has no parent until the caller adds it.
QHBoxLayout *bottomButtons(ClinicalPage *page, const QString &primary, const char *primaryName,
                           std::function<void()> press) {
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    auto *cancel = kit::button(QStringLiteral("Vazgeç"), "recoveryCancel", ButtonKind::outlined);
    auto *ok = kit::button(primary, primaryName, ButtonKind::filled);
    QObject::connect(cancel, &QPushButton::clicked, page, [page] { page->leave(); });
    QObject::connect(ok, &QPushButton::clicked, page, std::move(press));
    buttons->addWidget(cancel, 1);
    buttons->addWidget(ok, 1);
    return buttons;
}

// ---- The entry editor

class RecoveryEntryPage : public ClinicalPage {
public:
    // Opens either a stored entry or, when none is given, an empty one at the default time. The
    // input fields are created here and not in build(), so what has been typed survives a rebuild.
    // Time and consciousness are kept as members because their widgets are made anew each time.
    RecoveryEntryPage(PatientContext patient, QString operationName, LocalDateTime defaultTime,
                      std::optional<VeterinarySurgeryRecoveryEntry> entry)
        : ClinicalPage(patient.store, QStringLiteral("surgeryRecoveryEntry")),
          patient_(std::move(patient)),
          operationName_(std::move(operationName)),
          entry_(std::move(entry)) {
        recordedAt_ = entry_ ? entry_->recordedAt : defaultTime;
        consciousness_ = entry_ ? entry_->consciousness : VeterinarySurgeryRecoveryConsciousness::drowsy;
        const auto field = [this](const char *name, const std::optional<int> &value) {
            auto *edit = new QLineEdit(value ? QString::number(*value) : QString(), this);
            edit->setObjectName(QLatin1String(name));
            return edit;
        };
        pain_ = field("recoveryPain", entry_ ? entry_->painScore : std::nullopt);
        heart_ = field("recoveryHeart", entry_ ? entry_->heartRateBpm : std::nullopt);
        respiration_ = field("recoveryRespiration", entry_ ? entry_->respiratoryRateBpm : std::nullopt);
        temperature_ =
            new QLineEdit(entry_ && entry_->temperatureC ? oneDecimal(*entry_->temperatureC) : QString(), this);
        temperature_->setObjectName(QStringLiteral("recoveryTemperature"));
        // Remembers the text as first shown, so save() can tell an untouched field from an edited
        // one. A stored 38.46 appears as 38.5 and would otherwise be overwritten with the rounded
        // value.
        initialTemperature_ = temperature_->text();
        notes_ = new QPlainTextEdit(entry_ ? entry_->notes : QString(), this);
        notes_->setObjectName(QStringLiteral("recoveryNotes"));
        notes_->setPlaceholderText(QStringLiteral("Uyanma, ağrı, müdahale, yürüyüş veya gözlem notu..."));
        notes_->setTabChangesFocus(true);
        const int line = notes_->fontMetrics().lineSpacing();
        // The note field may take between one and four lines, with 18 px added for its frame and
        // margins.
        notes_->setMinimumHeight(line + 18);
        notes_->setMaximumHeight(line * 4 + 18);
    }

    void build() override {
        // The fields are pulled out of the old body before it is replaced, because Qt would delete
        // them together with it.
        for (QWidget *w : std::initializer_list<QWidget *>{pain_, heart_, respiration_, temperature_, notes_})
            w->setParent(this);
        QVBoxLayout *column =
            beginBody(entry_ ? QStringLiteral("Recovery kaydını düzenle") : QStringLiteral("Recovery kaydı"));
        column->addWidget(clinicalPatientHeader(store_, *patient_.owner, patient_.pet, patient_.branchName()));
        column->addWidget(operationBlock(QStringLiteral("Operasyon / işlem"), operationName_));
        auto *time =
            new ClinicalPickField(QStringLiteral("Takip tarihi / saati"), AppIcon::calendarMonth, "recoveryRecordedAt");
        time->setValue(formatDateTime(recordedAt_));
        time->setTap([this] { auto task = pickTime(); });
        auto *consciousness = new QComboBox;
        consciousness->setObjectName(QStringLiteral("recoveryConsciousness"));
        using C = VeterinarySurgeryRecoveryConsciousness;
        for (C c : {C::sedated, C::drowsy, C::responsive, C::alert})
            consciousness->addItem(surgeryRecoveryConsciousnessLabel(c), int(c));
        consciousness->setCurrentIndex(consciousness->findData(int(consciousness_)));
        // The activated signal is sent only for a choice by the user, so setting the index above
        // does not trigger it. The value goes straight into the member, and no rebuild is needed
        // because nothing else on the page depends on it.
        connect(consciousness, &QComboBox::activated, this,
                [this, consciousness](int i) { consciousness_ = C(consciousness->itemData(i).toInt()); });
        // Changing the parent hid the fields, and a hidden widget would take no room in the grid.
        for (QWidget *w : std::initializer_list<QWidget *>{pain_, heart_, respiration_, temperature_, notes_})
            w->show();
        column->addWidget(new ColumnsGrid(
            {time, kit::labelled(QStringLiteral("Bilinç durumu"), consciousness),
             kit::labelled(QStringLiteral("Ağrı skoru (0-10)"), pain_),
             kit::labelled(QStringLiteral("Vücut ısısı (°C)"), temperature_),
             kit::labelled(QStringLiteral("Nabız (/dk)"), heart_),
             kit::labelled(QStringLiteral("Solunum (/dk)"), respiration_)},
            [](int w) { return w >= 900   ? 3
                               : w >= 620 ? 2
                                          : 1; }, 8, 8));
        column->addWidget(kit::labelled(QStringLiteral("Recovery notu"), notes_));
        auto *error = kit::errorLine("recoveryEntryError");
        column->addWidget(error);
        kit::setError(error, error_);
        column->addLayout(bottomButtons(this, QStringLiteral("Kaydet"), "recoveryEntrySave", [this] { save(); }));
        column->addStretch(1);
    }

private:
    // The error is kept as a member because the line that shows it is created by the next build.
    void fail(const QString &text) {
        error_ = text;
        rebuild();
    }

    // Tells blank from invalid. Blank input returns true with no value, "90" returns true with 90,
    // and "90a" returns false with no value. "-3" is a valid integer here and is turned down later
    // by the range check.
    static bool readInt(QLineEdit *edit, std::optional<int> &out) {
        const QString text = edit->text().trimmed();
        out.reset();
        if (text.isEmpty()) return true;
        bool ok = false;
        const int value = text.toInt(&ok);
        if (ok) out = value;
        return ok;
    }

    // Parses the fields first, then checks the ranges, and stops at the first problem. The work is
    // done on a local copy, so a refused attempt leaves the page's entry as it was and the user
    // can correct the input.
    void save() {
        // Starting from the stored entry keeps its id, which the tracking page uses to find the
        // entry to replace, and the name of its creator.
        VeterinarySurgeryRecoveryEntry e = entry_ ? *entry_ : VeterinarySurgeryRecoveryEntry{};
        if (!readInt(pain_, e.painScore)) return fail(QStringLiteral("Ağrı skoru için 0-10 arasında tam sayı girin."));
        const QString temperature = temperature_->text().trimmed();
        if (temperature.isEmpty()) {
            e.temperatureC.reset();
        } else if (entry_ && entry_->temperatureC && temperature_->text() == initialTemperature_) {
            // The field shows the stored value rounded: untouched, the stored value stays as it was.
            e.temperatureC = entry_->temperatureC;
        } else {
            const auto value = typedNumber(temperature);
            if (!value) return fail(QStringLiteral("Vücut ısısı için geçerli bir sayı girin."));
            e.temperatureC = *value;
        }
        if (!readInt(heart_, e.heartRateBpm)) return fail(QStringLiteral("Nabız için geçerli bir tam sayı girin."));
        if (!readInt(respiration_, e.respiratoryRateBpm))
            return fail(QStringLiteral("Solunum için geçerli bir tam sayı girin."));
        if (e.painScore && (*e.painScore < 0 || *e.painScore > 10))
            return fail(QStringLiteral("Ağrı skoru 0-10 aralığında olmalı."));
        // Written as a negated range so that a value that is not a number fails too: both
        // comparisons are false for it, whereas testing for below 20 or above 45 would let it
        // through. Exactly 20 and 45 are accepted.
        if (e.temperatureC && !(*e.temperatureC >= 20 && *e.temperatureC <= 45))
            return fail(QStringLiteral("Vücut ısısı 20-45 °C aralığında olmalı."));
        if (e.heartRateBpm && (*e.heartRateBpm < 1 || *e.heartRateBpm > 400))
            return fail(QStringLiteral("Nabız 1-400/dk aralığında olmalı."));
        if (e.respiratoryRateBpm && (*e.respiratoryRateBpm < 1 || *e.respiratoryRateBpm > 200))
            return fail(QStringLiteral("Solunum 1-200/dk aralığında olmalı."));
        e.notes = notes_->toPlainText().trimmed();
        // Consciousness does not count, because it has a value from the start: an entry with
        // nothing but the preset state would say nothing about the patient.
        if (!e.painScore && !e.temperatureC && !e.heartRateBpm && !e.respiratoryRateBpm && e.notes.isEmpty())
            return fail(QStringLiteral("En az bir recovery ölçümü veya notu girin."));
        e.recordedAt = recordedAt_;
        e.consciousness = consciousness_;
        // A new entry gets its id and creator only after all checks have passed, so failed
        // attempts use up no ids and editing changes neither.
        if (!entry_) {
            e.id = store_.nextId("vet-surgery-recovery");
            e.createdByName = clinicalCreatorName(store_);
        }
        if (!e.createdByUserId && store_.isAuthenticated()) e.createdByUserId = store_.currentUserId;
        finish(QVariant::fromValue(e));
    }

    // The page can be closed while the picker is open, so the guarded pointer is tested before a
    // member is touched. A cancelled picker leaves the time as it was. The rebuild is needed to
    // show the new time.
    QCoro::Task<> pickTime() {
        QPointer<RecoveryEntryPage> self(this);
        const auto chosen =
            co_await pickClinicalDateTime(this, LocalDateTime(2020, 1, 1), recordedAt_, LocalDateTime(2100, 1, 1));
        if (!self || !chosen) co_return;
        recordedAt_ = *chosen;
        rebuild();
    }

    PatientContext patient_;
    QString operationName_;
    std::optional<VeterinarySurgeryRecoveryEntry> entry_;
    LocalDateTime recordedAt_;
    VeterinarySurgeryRecoveryConsciousness consciousness_;
    QLineEdit *pain_, *heart_, *respiration_, *temperature_;
    QString initialTemperature_;
    QPlainTextEdit *notes_;
    std::optional<QString> error_;
};

// Runs the entry page and translates its result. A page left without saving yields a variant that
// holds no entry, which becomes an empty optional. Nothing is stored here; the tracking page keeps
// the entry in its list, and addSurgeryRecoveryEntry() saves it.
QCoro::Task<std::optional<VeterinarySurgeryRecoveryEntry>> editEntry(
    QWidget *context, PatientContext patient, QString operationName, LocalDateTime defaultTime,
    std::optional<VeterinarySurgeryRecoveryEntry> entry) {
    auto *page = new RecoveryEntryPage(std::move(patient), std::move(operationName), defaultTime, std::move(entry));
    const QVariant result = co_await openClinicalPage(context, page);
    if (!result.canConvert<VeterinarySurgeryRecoveryEntry>()) co_return std::nullopt;
    co_return result.value<VeterinarySurgeryRecoveryEntry>();
}

// ---- The tracking page

class TrackingPage : public ClinicalPage {
public:
    // Edits a copy of the entries, so nothing reaches the record until the list is applied, and
    // cancelling drops the changes.
    TrackingPage(PatientContext patient, const VeterinarySurgeryRecord &surgery)
        : ClinicalPage(patient.store, QStringLiteral("surgeryRecoveryTracking")),
          patient_(std::move(patient)),
          operationName_(surgery.operationName),
          operationDate_(operationDate(surgery)),
          entries_(surgery.recoveryEntries) {
        // The status box offers three values only, so the two others are mapped to their
        // neighbours: not started opens as recovering, discharged as ready for discharge.
        // Otherwise the box would come up without a selection.
        status_ = surgery.recoveryStatus == R::notStarted   ? R::recovering
                  : surgery.recoveryStatus == R::discharged ? R::readyForDischarge
                                                            : surgery.recoveryStatus;
        sortEntries(entries_);
    }

    void build() override {
        QVBoxLayout *column = beginBody(QStringLiteral("Recovery / uyanma takibi"));
        column->addWidget(clinicalPatientHeader(store_, *patient_.owner, patient_.pet, patient_.branchName()));
        column->addWidget(operationBlock(QStringLiteral("Operasyon / işlem"), operationName_));
        auto *status = statusBox(status_);
        connect(status, &QComboBox::activated, this, [this, status](int i) {
            status_ = R(status->itemData(i).toInt());
            error_.reset();
            rebuild();
        });
        column->addWidget(kit::labelled(QStringLiteral("Recovery durumu"), status));

        auto *box = new kit::PaintedBox(theme::surface, theme::outline, 1, "recoveryEntries", 8);
        auto *inner = new QVBoxLayout(box);
        inner->setContentsMargins(12, 10, 12, 12);
        inner->setSpacing(6);
        auto *head = new QHBoxLayout;
        head->addWidget(kit::textLabel(QStringLiteral("Recovery / uyanma takip kayıtları"), 14, QFont::Bold));
        head->addWidget(kit::textLabel(QStringLiteral("%1 kayıt").arg(entries_.size()), 12, QFont::Normal,
                                       theme::mutedText, "recoveryEntriesCount"));
        head->addStretch(1);
        auto *add = kit::button(QStringLiteral("Kayıt ekle"), "recoveryAdd", ButtonKind::outlined,
                                kit::EnterPress::never, lineIcon(LineIcon::add, theme::primary));
        connect(add, &QPushButton::clicked, this, [this] { auto task = addEntry(); });
        head->addWidget(add);
        inner->addLayout(head);
        if (entries_.empty())
            inner->addWidget(kit::textLabel(QStringLiteral("Henüz recovery / uyanma takip kaydı yok."), 12.5,
                                            QFont::Normal, theme::mutedText));
        // The handlers keep copies of the entry or its id. A reference into the list would no
        // longer be valid once an entry is added, removed or sorted.
        for (const auto &entry : entries_)
            inner->addWidget(new EntryRow(
                entry, [this, entry] { auto task = editEntryOf(entry); }, [this, id = entry.id] { remove(id); }));
        column->addWidget(box);
        auto *error = kit::errorLine("recoveryTrackingError");
        column->addWidget(error);
        kit::setError(error, error_);
        column->addLayout(bottomButtons(this, QStringLiteral("Recovery kaydını uygula"), "recoveryApply", [this] {
            // An empty list is refused even if the status was changed, so recovery cannot be
            // applied from this page without at least one observation.
            if (entries_.empty()) {
                error_ = QStringLiteral("En az bir recovery / uyanma takip kaydı ekleyin.");
                rebuild();
                return;
            }
            finish(QVariant::fromValue(TrackingDraft{status_, entries_}));
        }));
        column->addStretch(1);
    }

private:
    QCoro::Task<> addEntry() {
        QPointer<TrackingPage> self(this);
        // A new entry is suggested at the time of the latest one, or at the operation's time when
        // there is none. With entries at 12:00 and 14:30 the page opens at 14:30. The last element
        // is the latest only because the list is kept sorted.
        const LocalDateTime start = entries_.empty() ? operationDate_ : entries_.back().recordedAt;
        const auto entry = co_await editEntry(this, patient_, operationName_, start, std::nullopt);
        if (!self || !entry) co_return;
        entries_.push_back(*entry);
        sortEntries(entries_);
        error_.reset();
        rebuild();
    }

    // Takes the entry by value: the parameter lives in the coroutine for the whole wait, while a
    // reference could outlast the row that supplied it.
    QCoro::Task<> editEntryOf(VeterinarySurgeryRecoveryEntry entry) {
        QPointer<TrackingPage> self(this);
        const LocalDateTime start = entry.recordedAt;
        const auto edited = co_await editEntry(this, patient_, operationName_, start, entry);
        if (!self || !edited) co_return;
        // Replaced by id and not by position, since the order may differ from the one shown when
        // the row was pressed. The time may have been edited, so the list is sorted again.
        for (auto &e : entries_)
            if (e.id == edited->id) e = *edited;
        sortEntries(entries_);
        error_.reset();
        rebuild();
    }

    // The id refers to a string held by the handler of the pressed row. It is used up before the
    // rebuild, which replaces the rows.
    void remove(const QString &id) {
        std::erase_if(entries_, [&](const VeterinarySurgeryRecoveryEntry &e) { return e.id == id; });
        error_.reset();
        rebuild();
    }

    PatientContext patient_;
    QString operationName_;
    LocalDateTime operationDate_;
    std::vector<VeterinarySurgeryRecoveryEntry> entries_;
    R status_;
    std::optional<QString> error_;
};

// ---- The discharge editor

class DischargePage : public ClinicalPage {
public:
    // Serves both the first discharge and later corrections, with the titles and button texts
    // chosen by the status at opening. The first discharge suggests the present time. The record
    // is read here and for display, but not changed by this page.
    DischargePage(PatientContext patient, std::shared_ptr<VeterinarySurgeryRecord> surgery)
        : ClinicalPage(patient.store, QStringLiteral("surgeryDischarge")),
          patient_(std::move(patient)),
          surgery_(std::move(surgery)) {
        const VeterinarySurgeryRecord &s = *surgery_;
        discharged_ = s.recoveryStatus == R::discharged;
        dischargedAt_ = s.recoveryDischargedAt ? *s.recoveryDischargedAt : LocalDateTime::now();
        followUpAt_ = s.followUpAt;
        given_ = s.dischargeInstructionsGiven;
        // The order of this table is binding: build() takes its labels and confirm() the draft's
        // texts by the same indices, 0 for diet up to 4 for the warning signs.
        const std::pair<const char *, QString> texts[] = {{"dischargeDiet", s.dischargeDietInstructions},
                                                          {"dischargeActivity", s.dischargeActivityInstructions},
                                                          {"dischargeWoundCare", s.dischargeWoundCareInstructions},
                                                          {"dischargeMedication", s.dischargeMedicationInstructions},
                                                          {"dischargeWarnings", s.dischargeWarningSigns}};
        for (std::size_t i = 0; i < 5; ++i) {
            auto *edit = new QPlainTextEdit(texts[i].second, this);
            edit->setObjectName(QLatin1String(texts[i].first));
            edit->setTabChangesFocus(true);
            const int line = edit->fontMetrics().lineSpacing();
            edit->setMinimumHeight(line * 2 + 18);
            edit->setMaximumHeight(line * 4 + 18);
            texts_[i] = edit;
        }
    }

    void build() override {
        for (QPlainTextEdit *edit : texts_) edit->setParent(this);
        QVBoxLayout *column = beginBody(discharged_ ? QStringLiteral("Taburcu kaydı") : QStringLiteral("Taburcu et"));
        // Export is offered once the patient has been discharged. It draws on the stored record,
        // so changes typed on this page appear in it only after they have been saved.
        if (discharged_) {
            auto *exportButton = new ExportMenuButton(
                [this] { return veterinarySurgeryDocument(*patient_.owner, patient_.pet, store_, *surgery_); },
                QStringLiteral("Dışa aktar"), true, true);
            exportButton->setObjectName(QStringLiteral("dischargeExport"));
            addBarAction(exportButton);
        }
        column->addWidget(clinicalPatientHeader(store_, *patient_.owner, patient_.pet, patient_.branchName()));
        column->addWidget(operationBlock(QStringLiteral("Operasyon / işlem"), surgery_->operationName));
        column->addWidget(
            operationBlock(QStringLiteral("Recovery durumu"),
                           discharged_ ? QStringLiteral("Taburcu edildi") : QStringLiteral("Taburcuya hazır"),
                           "dischargeStatusBlock"));
        auto *discharge =
            new ClinicalPickField(QStringLiteral("Taburcu tarihi"), AppIcon::calendarMonth, "dischargeDate");
        discharge->setValue(formatDateTime(dischargedAt_));
        discharge->setTap([this] { auto task = pick(false); });
        auto *followUp =
            new ClinicalPickField(QStringLiteral("Kontrol tarihi"), AppIcon::eventAvailable, "dischargeFollowUp");
        followUp->setValue(followUpAt_ ? formatDateTime(*followUpAt_) : QStringLiteral("Belirtilmedi"));
        followUp->setTap([this] { auto task = pick(true); });
        // The clear button exists only while there is a date to clear. Its handler rebuilds the
        // page, which also removes the button.
        if (followUpAt_)
            followUp->setClear(
                [this] {
                    followUpAt_.reset();
                    rebuild();
                },
                QStringLiteral("Kontrol tarihi temizle"));
        column->addWidget(new ColumnsGrid(
            {discharge, followUp, givenToggle()}, [](int w) { return w >= 900   ? 3
                                                                     : w >= 620 ? 2
                                                                                : 1; }, 8, 8));
        // The same order as the table in the constructor; a label moved here alone would name the
        // wrong field.
        const char *labels[] = {"Beslenme talimatı", "Aktivite / hareket kısıtlaması", "Yara / pansuman bakımı",
                                "İlaç / tedavi talimatı", "Acil uyarı bulguları"};
        std::vector<QWidget *> fields;
        for (std::size_t i = 0; i < 5; ++i) {
            texts_[i]->show();
            fields.push_back(kit::labelled(QString::fromUtf8(labels[i]), texts_[i]));
        }
        column->addWidget(new ColumnsGrid(
            fields, [](int w) { return w >= 760 ? 2 : 1; }, 8, 8));
        auto *error = kit::errorLine("dischargeError");
        column->addWidget(error);
        kit::setError(error, error_);
        column->addLayout(bottomButtons(this,
                                        discharged_ ? QStringLiteral("Kaydı güncelle") : QStringLiteral("Taburcu et"),
                                        "dischargeConfirm", [this] { confirm(); }));
        column->addStretch(1);
    }

private:
    // Two buttons that act as one choice. They are not grouped; both are drawn from given_, and a
    // click sets it and rebuilds. This also checks the selected button again when it is clicked a
    // second time.
    QWidget *givenToggle() {
        auto *box = new QWidget;
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        column->addWidget(
            kit::textLabel(QStringLiteral("Sahibine talimat verildi"), 12, QFont::DemiBold, theme::mutedText));
        auto *row = new QHBoxLayout;
        row->setSpacing(6);
        const auto chip = [this, row](const QString &text, const char *name, bool value) {
            const bool selected = given_ == value;
            auto *button = new QPushButton(text);
            button->setObjectName(QLatin1String(name));
            button->setCheckable(true);
            button->setChecked(selected);
            button->setCursor(Qt::PointingHandCursor);
            // Only a selected yes turns green and gets the check icon. A selected no is marked by
            // its bold text alone.
            const theme::Tone tone = selected && value ? theme::successTone : theme::neutralTone;
            button->setIcon(selected && value ? lineIcon(LineIcon::checkCircle, tone.text) : QIcon());
            button->setStyleSheet(QStringLiteral("QPushButton#%1 { color: %2; background: %3; border: 1px solid %4;"
                                                 " border-radius: 8px; padding: 6px 10px; font-weight: %5; }")
                                      .arg(QLatin1String(name), theme::rgba(tone.text), theme::rgba(tone.fill),
                                           theme::rgba(tone.border),
                                           selected ? QStringLiteral("700") : QStringLiteral("400")));
            connect(button, &QPushButton::clicked, this, [this, value] {
                given_ = value;
                rebuild();
            });
            row->addWidget(button, 1);
        };
        chip(QStringLiteral("Evet"), "dischargeGivenYes", true);
        chip(QStringLiteral("Hayır"), "dischargeGivenNo", false);
        column->addLayout(row);
        return box;
    }

    QCoro::Task<> pick(bool followUp) {
        QPointer<DischargePage> self(this);
        // Without a follow-up yet, the picker starts at the discharge date, the earliest value
        // confirm() would accept for it.
        const LocalDateTime initial = followUp && followUpAt_ ? *followUpAt_ : dischargedAt_;
        const auto chosen =
            co_await pickClinicalDateTime(this, LocalDateTime(2020, 1, 1), initial, LocalDateTime(2100, 1, 1));
        // The page may have been closed during the wait, so its members are touched only after
        // this test.
        if (!self || !chosen) co_return;
        if (followUp)
            followUpAt_ = *chosen;
        else
            dischargedAt_ = *chosen;
        error_.reset();
        rebuild();
    }

    // Enforces the order of operation, discharge and follow-up. Equal values pass, and the time of
    // day counts: after an operation at 14:00 a discharge at 13:00 on the same day is refused. The
    // dates are checked here and not in the picker, because either may be changed after the other.
    void confirm() {
        if (dischargedAt_ < operationDate(*surgery_)) {
            error_ = QStringLiteral("Taburcu tarihi operasyon tarihinden önce olamaz.");
            return rebuild();
        }
        if (followUpAt_ && *followUpAt_ < dischargedAt_) {
            error_ = QStringLiteral("Kontrol tarihi taburcu tarihinden önce olamaz.");
            return rebuild();
        }
        const auto text = [this](std::size_t i) { return texts_[i]->toPlainText().trimmed(); };
        // The draft is filled by position, so the five texts must follow the order of its members:
        // diet, activity, wound care, medication, warnings.
        finish(QVariant::fromValue(
            DischargeDraft{dischargedAt_, followUpAt_, given_, text(0), text(1), text(2), text(3), text(4)}));
    }

    PatientContext patient_;
    std::shared_ptr<VeterinarySurgeryRecord> surgery_;
    bool discharged_;
    LocalDateTime dischargedAt_;
    std::optional<LocalDateTime> followUpAt_;
    bool given_;
    std::array<QPlainTextEdit *, 5> texts_{};
    std::optional<QString> error_;
};

}  // namespace

// Decides whether the detail page shows a recovery section at all. A single value is enough, such
// as a follow-up date on a surgery whose recovery never began; texts made of spaces do not count.
bool hasSurgeryRecoveryData(const VeterinarySurgeryRecord &s) {
    return s.recoveryStatus != R::notStarted || !s.recoveryEntries.empty() || s.recoveryDischargedAt || s.followUpAt ||
           s.dischargeInstructionsGiven || !s.dischargeDietInstructions.trimmed().isEmpty() ||
           !s.dischargeActivityInstructions.trimmed().isEmpty() ||
           !s.dischargeWoundCareInstructions.trimmed().isEmpty() ||
           !s.dischargeMedicationInstructions.trimmed().isEmpty() || !s.dischargeWarningSigns.trimmed().isEmpty();
}

// The label follows the status and names the next step. Recovering and stable share the tracking
// label. Ready for discharge and discharged are the two states for which
// openSurgeryPostopWorkflow() opens the discharge page, so a change to that choice has to be made
// in both places.
QWidget *surgeryPostopAction(int windowWidth, const VeterinarySurgeryRecord &surgery, std::function<void()> press) {
    const R status = surgery.recoveryStatus;
    const QString label = status == R::notStarted          ? QStringLiteral("Recovery başlat")
                          : status == R::readyForDischarge ? QStringLiteral("Taburcu et")
                          : status == R::discharged        ? QStringLiteral("Taburcu kaydı")
                                                           : QStringLiteral("Recovery takibi");
    const LineIcon icon = status == R::readyForDischarge ? LineIcon::arrowOut
                          : status == R::discharged      ? LineIcon::calendarCheck
                                                         : LineIcon::healthShield;
    return clinicalBarAction(windowWidth, icon, label, label, theme::primary, QStringLiteral("surgeryPostopAction"),
                             std::move(press));
}

namespace {

QWidget *summaryCell(const QString &label, const QString &value, bool highlighted, bool overdue) {
    // Overdue affects the colours only in a highlighted cell; a plain one stays neutral.
    const theme::Tone tone = !highlighted ? theme::neutralTone : overdue ? theme::dangerTone : theme::infoTone;
    auto *box = new kit::PaintedBox(tone.fill, tone.border, 1, "recoverySummaryCell", 8);
    box->setProperty("overdue", overdue);
    box->setProperty("highlighted", highlighted);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(10, 7, 10, 7);
    row->setSpacing(6);
    if (highlighted)
        row->addWidget(kit::iconLabel(lineIcon(overdue ? LineIcon::warning : LineIcon::eventRepeat, tone.text), 16));
    // Plain, as every label cut to its width: markup would be cut inside its tags.
    auto *text = new kit::ElidedLabel(label + QStringLiteral(": ") + value);
    text->setObjectName(QStringLiteral("recoverySummaryText"));
    text->setFont(theme::font(12.5));
    text->setStyleSheet(QStringLiteral("color: %1;").arg(theme::rgba(highlighted ? tone.text : theme::onSurface)));
    kit::keepMarksVisible(text);
    row->addWidget(text, 1);
    return box;
}

}  // namespace

QWidget *surgeryRecoveryDetail(const VeterinarySurgeryRecord &s) {
    auto *box = new kit::PaintedBox(theme::surface, theme::outline, 1, "surgeryRecoveryDetail", 8);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(12, 10, 12, 12);
    column->setSpacing(6);
    auto *head = new QHBoxLayout;
    head->addWidget(kit::textLabel(QStringLiteral("Postoperatif recovery"), 14, QFont::Bold), 1);
    head->addWidget(
        new ClinicalStatusBadge(surgeryRecoveryStatusLabel(s.recoveryStatus), recoveryTone(s.recoveryStatus)));
    column->addLayout(head);
    // Compares dates without the time of day, so a check-up due today is not yet overdue. One set
    // for 3 June 09:00 is still on time that day at 17:00 and counts as overdue from 4 June.
    const bool overdue = s.followUpAt && s.followUpAt->dateOnly() < LocalDateTime::now().dateOnly();
    column->addWidget(new ColumnsGrid(
        {summaryCell(QStringLiteral("Recovery"), surgeryRecoveryStatusLabel(s.recoveryStatus), false, false),
         summaryCell(QStringLiteral("Takip kaydı"),
                     s.recoveryEntries.empty() ? QStringLiteral("Kayıt yok")
                                               : QStringLiteral("%1 kayıt").arg(s.recoveryEntries.size()),
                     false, false),
         summaryCell(QStringLiteral("Taburcu tarihi"),
                     s.recoveryDischargedAt ? formatDateTime(*s.recoveryDischargedAt) : QStringLiteral("Belirtilmedi"),
                     false, false),
         summaryCell(QStringLiteral("Kontrol tarihi"),
                     s.followUpAt ? formatDateTime(*s.followUpAt) : QStringLiteral("Belirtilmedi"),
                     s.followUpAt.has_value(), overdue)},
        [](int w) { return w >= 900   ? 4
                           : w >= 560 ? 2
                                      : 1; }, 8, 8));
    // Empty callbacks make the rows read-only. They appear in the stored order, which the saving
    // functions here keep sorted by time.
    for (const auto &entry : s.recoveryEntries) column->addWidget(new EntryRow(entry, {}, {}));
    const std::pair<const char *, const QString *> lines[] = {{"Beslenme", &s.dischargeDietInstructions},
                                                              {"Aktivite", &s.dischargeActivityInstructions},
                                                              {"Yara bakımı", &s.dischargeWoundCareInstructions},
                                                              {"İlaç / tedavi", &s.dischargeMedicationInstructions},
                                                              {"Uyarı bulguları", &s.dischargeWarningSigns}};
    bool anyText = false;
    for (const auto &line : lines) anyText = anyText || !line.second->trimmed().isEmpty();
    // The home care part appears as soon as instructions were handed over or one of the texts is
    // filled. The line about the owner is then shown in both cases, so texts written but not yet
    // handed over can be recognised.
    if (s.dischargeInstructionsGiven || anyText) {
        column->addWidget(kit::divider());
        column->addWidget(kit::textLabel(QStringLiteral("Taburcu / evde bakım"), 13.5, QFont::Bold));
        const auto instruction = [column](const QString &label, const QString &text) {
            // The paragraph is shown as rich text for the bold label, so typed text is escaped
            // first: a note such as "<38 °C" would otherwise be read as the start of a tag.
            // Filling both places in one call also keeps a "%1" inside the label from being
            // replaced by the text.
            auto *l =
                kit::paragraph(QStringLiteral("<b>%1:</b> %2").arg(label.toHtmlEscaped(), text.toHtmlEscaped()), 12.5);
            l->setTextFormat(Qt::RichText);
            l->setObjectName(QStringLiteral("recoveryInstruction"));
            l->setTextInteractionFlags(Qt::TextSelectableByMouse);
            column->addWidget(l);
        };
        instruction(QStringLiteral("Sahibine talimat"),
                    s.dischargeInstructionsGiven ? QStringLiteral("Verildi") : QStringLiteral("Belirtilmedi"));
        for (const auto &[label, text] : lines)
            if (!text->trimmed().isEmpty()) instruction(QString::fromUtf8(label), text->trimmed());
    }
    return box;
}

// Takes single values in place of a record, so the caller can pass ones that are not saved.
// Planned and cancelled surgeries get a fixed text whatever the other values are; a completed one
// lists its status, the number of entries and, if present, the follow-up and the instructions.
QWidget *surgeryRecoveryEditorSummary(VeterinarySurgeryStatus status, R recovery,
                                      const std::vector<VeterinarySurgeryRecoveryEntry> &entries,
                                      const std::optional<LocalDateTime> &followUpAt, bool instructionsGiven) {
    QString text;
    if (status == VeterinarySurgeryStatus::planned) {
        text = QStringLiteral("Operasyon tamamlanınca aktif");
    } else if (status == VeterinarySurgeryStatus::cancelled) {
        text = QStringLiteral("İptal edilen operasyonda aktif değil");
    } else {
        QStringList parts{surgeryRecoveryStatusLabel(recovery), QStringLiteral("%1 takip").arg(entries.size())};
        if (followUpAt) parts << QStringLiteral("Kontrol ") + formatDateTime(*followUpAt);
        if (instructionsGiven) parts << QStringLiteral("Talimat verildi");
        text = parts.join(QStringLiteral(" • "));
    }
    auto *box = new kit::PaintedBox(theme::neutralTone.fill, theme::divider, 1, "surgeryRecoverySummary", 8);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(10);
    row->addWidget(kit::iconLabel(lineIcon(LineIcon::healthShield, theme::primary), 20));
    row->addWidget(kit::textLabel(QStringLiteral("Postoperatif takip"), 13.5, QFont::Bold));
    auto *value = kit::paragraph(text, 12.5, theme::mutedText);
    value->setObjectName(QStringLiteral("surgeryRecoverySummaryText"));
    value->setMaximumHeight(value->fontMetrics().lineSpacing() * 2 + 4);
    row->addWidget(value, 1);
    return box;
}

namespace {

// The recovery history of a queue card: the newest entry, all of them when expanded.
class QueuePanel : public kit::PaintedBox {
public:
    // Builds the whole panel from the record as it is now and does not watch it afterwards; a
    // changed record needs a new panel. The editing controls are left out without the right to
    // edit, while the history is shown in either case.
    QueuePanel(const VeterinarySurgeryRecord &surgery, bool canEdit, std::function<void()> onAdd,
               std::function<void(R)> onStatus, std::function<void()> onDischarge)
        : kit::PaintedBox(theme::withAlpha(theme::infoTone.fill, 0.7), theme::infoTone.border, 1,
                          "surgeryRecoveryQueuePanel", 8) {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(10, 8, 10, 8);
        column->setSpacing(6);
        auto *top = new QWidget;
        auto *flow = new FlowLayout(8, 6, false, top);
        flow->addWidget(kit::textLabel(QStringLiteral("Recovery"), 13, QFont::Bold));
        flow->addWidget(new ClinicalStatusBadge(surgeryRecoveryStatusLabel(surgery.recoveryStatus),
                                                recoveryTone(surgery.recoveryStatus)));
        flow->addWidget(kit::textLabel(QStringLiteral("%1 takip").arg(surgery.recoveryEntries.size()), 12.5,
                                       QFont::Normal, theme::mutedText, "recoveryQueueCount"));
        if (canEdit) {
            auto *status = statusBox(surgery.recoveryStatus);
            status->setFixedWidth(185);
            // Passes on the chosen status without judging it. Choosing the current one again also
            // arrives here and is ignored by setSurgeryRecoveryStatus().
            QObject::connect(status, &QComboBox::activated, status,
                             [status, onStatus](int i) { onStatus(R(status->itemData(i).toInt())); });
            flow->addWidget(status);
            auto *add = kit::button(QStringLiteral("Takip ekle"), "recoveryQueueAdd", ButtonKind::outlined);
            QObject::connect(add, &QPushButton::clicked, add, std::move(onAdd));
            flow->addWidget(add);
            // Discharge is offered only in the state just before it, so the status has to be moved
            // to ready first.
            if (surgery.recoveryStatus == R::readyForDischarge) {
                auto *discharge =
                    kit::button(QStringLiteral("Taburcu et"), "recoveryQueueDischarge", ButtonKind::filled);
                discharge->setStyleSheet(QStringLiteral("QPushButton { background: %1; border-color: %1; }")
                                             .arg(theme::rgba(theme::success)));
                QObject::connect(discharge, &QPushButton::clicked, discharge, std::move(onDischarge));
                flow->addWidget(discharge);
            }
        }
        column->addWidget(top);
        entries_ = surgery.recoveryEntries;
        // Newest first, the reverse of sortEntries(), on a copy so that the record keeps its
        // order. The newest entry has to be at the front because the collapsed panel shows the
        // first row only.
        std::stable_sort(entries_.begin(), entries_.end(),
                         [](const auto &a, const auto &b) { return b.recordedAt < a.recordedAt; });
        if (entries_.empty()) {
            column->addWidget(
                kit::paragraph(QStringLiteral("Henüz recovery takip kaydı yok. “Takip ekle” ile ilk kaydı oluşturun."),
                               12.5, theme::mutedText));
            // With no entries there are neither rows nor a toggle, so the rest of the setup is
            // skipped.
            return;
        }
        auto *titleRow = new QHBoxLayout;
        titleRow->addWidget(kit::textLabel(QStringLiteral("Recovery geçmişi"), 12.5, QFont::Bold), 1);
        // With one entry there is nothing to expand, so the toggle stays null.
        if (entries_.size() >= 2) {
            toggle_ = kit::button(QString(), "recoveryQueueExpand", ButtonKind::text);
            QObject::connect(toggle_, &QPushButton::clicked, toggle_, [this] { setExpanded(!expanded_); });
            titleRow->addWidget(toggle_);
        }
        column->addLayout(titleRow);
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            auto *row = new EntryRow(entries_[i], {}, {});
            rows_.push_back(row);
            column->addWidget(row);
        }
        // Called at the end, when the rows exist: it hides the older ones and gives the toggle its
        // first text.
        setExpanded(false);
    }

private:
    // Starts at index 1, so the newest entry stays visible in both states. With four entries the
    // collapsed panel shows one row and the toggle reads "Tümünü göster (4)", counting the visible
    // one as well.
    void setExpanded(bool expanded) {
        expanded_ = expanded;
        for (std::size_t i = 1; i < rows_.size(); ++i) rows_[i]->setVisible(expanded);
        if (toggle_)
            toggle_->setText(expanded ? QStringLiteral("Daralt")
                                      : QStringLiteral("Tümünü göster (%1)").arg(entries_.size()));
    }

    std::vector<VeterinarySurgeryRecoveryEntry> entries_;
    std::vector<QWidget *> rows_;
    QPushButton *toggle_ = nullptr;
    bool expanded_ = false;
};

}  // namespace

QWidget *surgeryRecoveryQueuePanel(const VeterinarySurgeryRecord &surgery, bool canEdit, std::function<void()> onAdd,
                                   std::function<void(R)> onStatus, std::function<void()> onDischarge) {
    return new QueuePanel(surgery, canEdit, std::move(onAdd), std::move(onStatus), std::move(onDischarge));
}

// Opens the page that fits the recovery status and saves its draft. Patient and record are taken
// by value so that they live through the wait, during which the caller's own copies may go away.
QCoro::Task<> openSurgeryPostopWorkflow(QWidget *context, PatientContext patient,
                                        std::shared_ptr<VeterinarySurgeryRecord> surgery) {
    QPointer<QWidget> caller(context);
    // Recovery belongs to a completed surgery only. The test comes before a page is opened, so the
    // user does not fill in a form that cannot be applied.
    if (surgery->status != VeterinarySurgeryStatus::completed) {
        snack(context, QStringLiteral("Recovery yalnız tamamlanmış operasyonda başlatılabilir."));
        co_return;
    }
    // A discharged surgery comes back to the same page, so a correction and a first discharge
    // share this path, and the status is set to discharged in both cases.
    if (surgery->recoveryStatus == R::readyForDischarge || surgery->recoveryStatus == R::discharged) {
        const QVariant result = co_await openClinicalPage(context, new DischargePage(patient, surgery));
        if (!caller || !result.canConvert<DischargeDraft>()) co_return;
        const auto draft = result.value<DischargeDraft>();
        // Read from the record after the page has closed and not before, so the recovery entries,
        // which the discharge draft does not contain, are taken as they are now.
        Postop p = Postop::of(*surgery);
        p.status = R::discharged;
        p.dischargedAt = draft.dischargedAt;
        p.followUpAt = draft.followUpAt;
        p.given = draft.given;
        p.diet = draft.diet;
        p.activity = draft.activity;
        p.woundCare = draft.woundCare;
        p.medication = draft.medication;
        p.warnings = draft.warnings;
        const auto refusal = savePostopFields(patient, *surgery, p);
        // Tested once more because saving may have led to the caller being closed.
        if (caller) snack(caller, refusal ? *refusal : QStringLiteral("Taburcu kaydı güncellendi."));
        co_return;
    }
    const QVariant result = co_await openClinicalPage(context, new TrackingPage(patient, *surgery));
    if (!caller || !result.canConvert<TrackingDraft>()) co_return;
    const auto draft = result.value<TrackingDraft>();
    Postop p = Postop::of(*surgery);
    p.status = draft.status;
    p.entries = draft.entries;
    // The draft's status is one of the three before discharge, so a discharge date must not
    // remain. The value is emptied and the flag asks for the stored one to be erased too.
    p.dischargedAt.reset();
    p.clearDischargedAt = true;
    const auto refusal = savePostopFields(patient, *surgery, p);
    if (!caller) co_return;
    snack(caller, refusal ? *refusal
                  : draft.status == R::readyForDischarge
                      ? QStringLiteral("Recovery kaydı güncellendi. Hasta taburcuya hazır.")
                      : QStringLiteral("Recovery kaydı güncellendi."));
}

// Starts recovery without a page and without a first entry. It returns true only when the change
// was saved, which the list takes as the sign to switch to the recovery filter. A surgery in the
// wrong state returns false without a message, a refused save returns false with one.
bool startSurgeryRecovery(QWidget *context, PatientContext patient, VeterinarySurgeryRecord &surgery) {
    if (surgery.status != VeterinarySurgeryStatus::completed || surgery.recoveryStatus != R::notStarted) return false;
    Postop p = Postop::of(surgery);
    p.status = R::recovering;
    p.dischargedAt.reset();
    p.clearDischargedAt = true;
    const auto refusal = savePostopFields(patient, surgery, p);
    snack(context, refusal ? *refusal : QStringLiteral("Recovery başlatıldı. Recovery sekmesine taşındı."));
    return !refusal;
}

void setSurgeryRecoveryStatus(QWidget *context, PatientContext patient, VeterinarySurgeryRecord &surgery, R status) {
    // An unchanged status would cause a needless save. Not started and discharged are turned away
    // because they need more than a new status: a discharge has a date and instructions, which
    // come from its own page.
    if (status == surgery.recoveryStatus || status == R::notStarted || status == R::discharged) return;
    Postop p = Postop::of(surgery);
    p.status = status;
    const auto refusal = savePostopFields(patient, surgery, p);
    snack(context, refusal ? *refusal : QStringLiteral("Recovery durumu: ") + surgeryRecoveryStatusLabel(status));
}

// Adds one observation directly to the record, without the tracking page, and suggests the present
// time. The name and patient are passed on as copies, since both the patient and the record are
// needed again after the wait.
QCoro::Task<> addSurgeryRecoveryEntry(QWidget *context, PatientContext patient,
                                      std::shared_ptr<VeterinarySurgeryRecord> surgery) {
    QPointer<QWidget> caller(context);
    const auto entry = co_await editEntry(context, patient, surgery->operationName, LocalDateTime::now(), std::nullopt);
    if (!caller || !entry) co_return;
    // The present values are read after the entry page has closed, so the new entry joins the list
    // as it is then and does not bring back an older state.
    Postop p = Postop::of(*surgery);
    p.entries.push_back(*entry);
    sortEntries(p.entries);
    // An observation means that recovery has begun, so a surgery not yet started moves to
    // recovering. Any later status stays as it is.
    if (p.status == R::notStarted) p.status = R::recovering;
    const auto refusal = savePostopFields(patient, *surgery, p);
    snack(caller, refusal ? *refusal : QStringLiteral("Recovery takip kaydı eklendi."));
}
