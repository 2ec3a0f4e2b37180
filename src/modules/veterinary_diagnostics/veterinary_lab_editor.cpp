/*
 * Builds the form that enters a new lab result or edits a given one, including its list of
 * measured parameters. LabEditorPage creates the input widgets once and moves them into a fresh
 * body at each build, so typed text survives a rebuild; dates, staff and the error text live in
 * members that build() reads. Each parameter is a MeasurementRow, which turns its texts into a
 * measurement or into a refusal. Saving converts the rows first, then gathers the form and calls
 * the store's add or update function. A refusal from either step is kept in errorText_ and shown
 * by the next build, while success closes the page.
 */
#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <algorithm>
#include <array>
#include <variant>

#include "core/rules/formatters.h"
#include "core/rules/lab_rules.h"
#include "core/store/app_store_lab_results.h"
#include "core/store/store_face.h"
#include "kit/form_pieces.h"
#include "kit/page_kit.h"
#include "kit/theme.h"
#include "modules/veterinary_diagnostics/veterinary_lab_pieces.h"
#include "shared/edit_conflicts.h"

namespace {

using ResultPtr = std::shared_ptr<VeterinaryLabResult>;

// One editable measurement: the five texts as typed, and the stored measurement it started from.
class MeasurementRow : public QWidget {
public:
    // A null stored makes an empty row for a new parameter. The pointer is read only during
    // construction, because the row keeps a copy. The id is given by the page in both cases.
    MeasurementRow(QString id, const VeterinaryLabMeasurement *stored, std::function<void(MeasurementRow *)> remove)
        : id_(std::move(id)), remove_(std::move(remove)) {
        setObjectName(QStringLiteral("labMeasurementRow"));
        if (stored) stored_ = *stored;
        const auto number = [](const std::optional<double> &value) {
            return value ? _formatLabMeasurementNumber(*value) : QString();
        };
        // The position is the contract of the whole class: 0 name, 1 value, 2 unit, 3 lower limit,
        // 4 upper limit. The object names, the labels, the cells and measurement() all count on
        // this order.
        const std::array<QString, 5> texts{
            stored ? stored->name : QString(), stored ? _formatLabMeasurementNumber(stored->value) : QString(),
            stored ? stored->unit : QString(), stored ? number(stored->referenceMin) : QString(),
            stored ? number(stored->referenceMax) : QString()};
        initial_ = texts;
        static const std::array<const char *, 5> names{"labMeasurementName", "labMeasurementValue",
                                                       "labMeasurementUnit", "labMeasurementMin", "labMeasurementMax"};
        static const std::array<const char *, 5> labels{"Parametre *", "Sonuç *", "Birim", "Ref. alt", "Ref. üst"};
        auto *box = new kit::PaintedBox(theme::windowBackground, theme::divider, 1, "labMeasurementBox", 6);
        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(box);
        std::array<QWidget *, 5> cells{};
        for (std::size_t i = 0; i < 5; ++i) {
            edits_[i] = kit::lineField(names[i], i == 0 ? QStringLiteral("WBC, ALT, Glukoz...") : QString());
            edits_[i]->setText(texts[i]);
            // Applies to the value and the two limits. The hint only suggests a keyboard to input
            // methods and does not keep letters out, so measurement() still has to parse and
            // refuse.
            if (i == 1 || i >= 3) edits_[i]->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
            cells[i] = kit::labelled(QString::fromUtf8(labels[i]), edits_[i]);
        }
        removeButton_ = kit::iconButton(LineIcon::remove, theme::error, QStringLiteral("Parametreyi kaldır"),
                                        "labMeasurementRemove");
        // The row does not remove itself: the page must first take it off its list, so the row
        // only passes itself to the callback.
        connect(removeButton_, &QToolButton::clicked, this, [this] { remove_(this); });
        // As tall as the fields, so that it stands level with them at the foot of the line.
        removeButton_->setFixedHeight(edits_[0]->sizeHint().height());
        // On one line the name weighs twice as much as each other field and the button takes no
        // share. The second arrangement spreads the same cells over three lines, with the button
        // beside the limits.
        auto *fields = new WeightedRow(
            {{cells[0], 2}, {cells[1], 1}, {cells[2], 1}, {cells[3], 1}, {cells[4], 1}, {removeButton_, 0}}, 900,
            {{{{cells[0], 1}}},
             {{{cells[1], 1}, {cells[2], 1}}},
             {{{cells[3], 1}, {cells[4], 1}, {removeButton_, 0}}}});
        auto *inner = new QVBoxLayout(box);
        inner->setContentsMargins(10, 8, 8, 10);
        inner->addWidget(fields);
    }

    void setEditable(bool editable) {
        for (QLineEdit *edit : edits_) edit->setEnabled(editable);
        removeButton_->setEnabled(editable);
    }

    // All reading goes through this trimmed form, so a field holding only spaces counts as empty.
    QString text(std::size_t i) const { return edits_[i]->text().trimmed(); }
    // A blank row is skipped on saving instead of being refused. A row with as little as a unit
    // typed in is not blank and must then have a name and a value.
    bool blank() const {
        for (std::size_t i = 0; i < 5; ++i)
            if (!text(i).isEmpty()) return false;
        return true;
    }

    // The row as a measurement, or the reason it cannot be one. A number whose text is still the one shown at the
    // start keeps the stored number exactly: the form shows three decimals at most.
    std::variant<VeterinaryLabMeasurement, QString> measurement() const {
        const QString name = text(0);
        if (name.isEmpty()) return QStringLiteral("Yapılandırılmış sonuçlarda parametre adını girin.");
        // True only for a row that came from a stored measurement and whose field still reads as
        // it did at the start. A stored 1.23456 is shown shortened to three decimals; left alone,
        // it is saved as 1.23456 and not as the shortened number.
        const auto unchanged = [this](std::size_t i) { return stored_ && text(i) == initial_[i].trimmed(); };
        const auto value = unchanged(1) ? std::optional<double>(stored_->value) : parseLabDecimal(text(1));
        if (!value) return name + QStringLiteral(" için geçerli bir sayısal sonuç girin.");
        std::optional<double> low, high;
        // An empty limit is allowed and stays unset, which is also how a stored limit is removed.
        // Since the text is not empty past this check, an unchanged field always has a stored
        // limit behind it.
        if (!text(3).isEmpty()) {
            low = unchanged(3) ? stored_->referenceMin : parseLabDecimal(text(3));
            if (!low) return name + QStringLiteral(" için alt referans değeri geçersiz.");
        }
        if (!text(4).isEmpty()) {
            high = unchanged(4) ? stored_->referenceMax : parseLabDecimal(text(4));
            if (!high) return name + QStringLiteral(" için üst referans değeri geçersiz.");
        }
        // Compared only when both limits are given. Equal limits pass: 5 and 5 is accepted, 6 and
        // 5 is refused.
        if (low && high && *low > *high)
            return name + QStringLiteral(" için alt referans üst referanstan büyük olamaz.");
        // The row's id goes back unchanged, so an edited parameter remains the same measurement
        // even when its name is new.
        return VeterinaryLabMeasurement{
            .id = id_, .name = name, .value = *value, .unit = text(2), .referenceMin = low, .referenceMax = high};
    }

    const QString &id() const { return id_; }

private:
    QString id_;
    // The measurement at full precision, as it was when the row was made; empty for a row added in
    // the form.
    std::optional<VeterinaryLabMeasurement> stored_;
    // The texts first shown, kept to tell an untouched number from a retyped one.
    std::array<QString, 5> initial_;
    std::array<QLineEdit *, 5> edits_{};
    QToolButton *removeButton_;
    std::function<void(MeasurementRow *)> remove_;
};

// The form page for one lab result. Until save() runs, edits live only in the widgets and members
// here, so leaving the page does not alter the record.
class LabEditorPage : public ClinicalPage {
public:
    // The base class is initialised before the members, so patient.store is read before patient is
    // moved away.
    LabEditorPage(PatientContext patient, ResultPtr result)
        : ClinicalPage(patient.store, QStringLiteral("labEditor")),
          patient_(std::move(patient)),
          result_(std::move(result)) {
        const VeterinaryLabResult *r = result_.get();
        testName_ = lineEdit("labTestName", r ? r->testName : QString(), {});
        sampleType_ = lineEdit("labSampleType", r ? r->sampleType : QString(), QStringLiteral("Kan, idrar, dışkı..."));
        laboratoryName_ = lineEdit("labLaboratory", r ? r->laboratoryName : QString(), {});
        resultText_ = longEdit("labResultText", r ? r->resultText : QString(),
                               QStringLiteral("Serbest metin raporu veya kısa sonucu girin."));
        referenceText_ = longEdit("labReferenceText", r ? r->referenceText : QString(),
                                  QStringLiteral("Serbest metin referans bilgisi; yapılandırılmış parametre "
                                                 "referansları yukarıdan girilebilir."));
        interpretation_ = longEdit("labInterpretation", r ? r->interpretation : QString(),
                                   QStringLiteral("Ridudizud hekimin değerlendirmesi."));
        notes_ = longEdit("labNotes", r ? r->notes : QString(), {});
        // A new result starts as requested now and without a result date, which the form shows as
        // still awaited.
        requestedAt_ = r ? r->requestedAt : LocalDateTime::now();
        resultAt_ = r ? r->resultAt : std::nullopt;
        staffId_ = r ? r->staffId : QString();
        if (r)
            for (const auto &m : r->measurements) rows_.push_back(newRow(m.id, &m));
        // Keeps the record as it was when the form opened, for the update to work from. It is set
        // exactly when result_ is, and save() depends on that when it dereferences opened_.
        if (r) opened_ = OpenedRecord<VeterinaryLabResult>{*r, {}, {}};
    }

    void build() override {
        // When the patient's branch does not match, the page still opens with a warning, but the
        // date fields get no action and staff, rows and saving are disabled.
        const bool match = patient_.branchMatches();
        // The lasting widgets are moved to the page itself before a new body is begun; as children
        // of the old body they would be deleted with it, along with the typed text.
        for (QWidget *w : kept()) w->setParent(this);
        QVBoxLayout *column = beginBody(result_ ? QStringLiteral("Tahlili düzenle") : QStringLiteral("Yeni tahlil"));
        column->addWidget(clinicalPatientHeader(faceOf(store_), *patient_.owner, patient_.pet, patient_.branchName()));
        if (!match) column->addWidget(labBranchWarning(patient_));

        column->addWidget(new WeightedRow({{kit::labelled(QStringLiteral("Tahlil / test adı *"), testName_), 2},
                                           {kit::labelled(QStringLiteral("Numune türü"), sampleType_), 1},
                                           {kit::labelled(QStringLiteral("Laboratuvar"), laboratoryName_), 1}},
                                          900));
        auto *requested =
            new ClinicalPickField(QStringLiteral("İstem tarihi"), AppIcon::calendarMonth, "labRequestedAt");
        requested->setValue(formatDateTime(requestedAt_));
        auto *resulted = new ClinicalPickField(QStringLiteral("Sonuç tarihi"), AppIcon::eventAvailable, "labResultAt");
        resulted->setValue(resultAt_ ? formatDateTime(*resultAt_) : QStringLiteral("Sonuç bekleniyor"));
        // The chosen id is only stored; the next build hands it back to the new field.
        auto *staff = new ClinicalStaffField(store_, patient_.owner->branchId, staffId_, match,
                                             [this](const QString &id) { staffId_ = id; });
        if (match) {
            // A QCoro task starts running at once and carries on after its handle is destroyed, so
            // a local that ends with the lambda is enough.
            requested->setTap([this] { auto task = pickTime(false); });
            resulted->setTap([this] { auto task = pickTime(true); });
            // Clearing is offered only while there is a date to clear. Afterwards the rebuild
            // makes the field show that the result is awaited.
            if (resultAt_)
                resulted->setClear([this] {
                    resultAt_.reset();
                    rebuild();
                });
        }
        column->addWidget(sideBySide({requested, resulted, staff}, 900));
        column->addWidget(kit::labelled(QStringLiteral("Sonuç / değerler"), resultText_));
        column->addWidget(measurementsEditor(match));
        column->addWidget(kit::labelled(QStringLiteral("Referans / aralık"), referenceText_));
        column->addWidget(kit::labelled(QStringLiteral("Değerlendirme / yorum"), interpretation_));
        column->addWidget(kit::labelled(QStringLiteral("Not"), notes_));
        // Widgets become hidden when their parent changes, so each one has to be shown again once
        // it is in the new body.
        for (QWidget *w : kept()) w->show();

        auto *error = kit::errorLine("labError");
        column->addWidget(error);
        kit::setError(error, errorText_);
        auto *cancel = kit::button(QStringLiteral("Vazgeç"), "labCancel", ButtonKind::outlined);
        auto *save = kit::button(QStringLiteral("Kaydet"), "labSave", ButtonKind::filled);
        save->setEnabled(match);
        connect(cancel, &QPushButton::clicked, this, [this] { leave(); });
        connect(save, &QPushButton::clicked, this, [this] { auto task = this->save(); });
        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(10);
        buttons->addWidget(cancel, 1);
        buttons->addWidget(save, 1);
        column->addLayout(buttons);
        column->addStretch(1);
    }

private:
    // The widgets that outlive a rebuild. A new input field kept as a member must be added here,
    // or it will not be rescued from the old body or shown again.
    std::vector<QWidget *> kept() const {
        std::vector<QWidget *> all{testName_,      sampleType_,     laboratoryName_, resultText_,
                                   referenceText_, interpretation_, notes_};
        all.insert(all.end(), rows_.begin(), rows_.end());
        return all;
    }

    // The page owns the field from the start, so it is not left without a parent before the first
    // build.
    QLineEdit *lineEdit(const char *name, const QString &text, const QString &hint) {
        auto *edit = kit::lineField(name, hint);
        edit->setParent(this);
        edit->setText(text);
        return edit;
    }

    QPlainTextEdit *longEdit(const char *name, const QString &text, const QString &hint) {
        auto *edit = new QPlainTextEdit(text, this);
        edit->setObjectName(QLatin1String(name));
        edit->setPlaceholderText(hint);
        // Tab goes on to the next field instead of writing a tab into the text.
        edit->setTabChangesFocus(true);
        // The height runs from two to six text lines plus 18 pixels for the frame: a line spacing
        // of 16 gives 50 to 114.
        const int line = edit->fontMetrics().lineSpacing();
        edit->setMinimumHeight(line * 2 + 18);
        edit->setMaximumHeight(line * 6 + 18);
        return edit;
    }

    MeasurementRow *newRow(const QString &id, const VeterinaryLabMeasurement *stored) {
        auto *row = new MeasurementRow(id, stored, [this](MeasurementRow *r) { removeRow(r); });
        row->setParent(this);
        return row;
    }

    // The box and its heading are new at each build, while the rows placed in it are the lasting
    // ones from rows_.
    QWidget *measurementsEditor(bool enabled) {
        auto *box = new kit::PaintedBox(theme::surface, theme::divider, 1, "labMeasurements", 8);
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(12, 10, 12, 12);
        column->setSpacing(8);
        auto *heading = new QWidget;
        auto *texts = new QVBoxLayout(heading);
        texts->setContentsMargins(0, 0, 0, 0);
        texts->setSpacing(2);
        texts->addWidget(kit::textLabel(QStringLiteral("Yapılandırılmış sonuçlar"), 14, QFont::Bold));
        texts->addWidget(
            kit::paragraph(QStringLiteral("Sayısal parametreler karşılaştırma ve sonraki trendler için kullanılır."),
                           12, theme::mutedText));
        auto *add = kit::button(QStringLiteral("Parametre ekle"), "vet-lab-measurement-add", ButtonKind::outlined,
                                kit::EnterPress::never, lineIcon(LineIcon::add, theme::primary));
        add->setEnabled(enabled);
        connect(add, &QPushButton::clicked, this, [this] { addRow(); });
        column->addWidget(new WeightedRow({{heading, 1}, {add, 0}}, 560));
        if (rows_.empty())
            column->addWidget(
                kit::paragraph(QStringLiteral("Henüz yapılandırılmış parametre eklenmedi."), 12.5, theme::mutedText));
        for (MeasurementRow *row : rows_) {
            row->setEditable(enabled);
            column->addWidget(row);
        }
        return box;
    }

    void addRow() {
        // Blank rows count towards the limit too, although saving would drop them. The message
        // spells the number out, so it has to be changed together with the constant.
        if (rows_.size() >= kMaxLabMeasurements) {
            errorText_ = QStringLiteral("Bir tahlil kaydına en fazla 40 yapılandırılmış sonuç eklenebilir.");
            rebuild();
            return;
        }
        errorText_.reset();
        // Rows added within one microsecond (or on a fixed clock) still get ids of their own.
        std::int64_t micros = LocalDateTime::now().toEpochMicros();
        // Rows loaded from the record are checked as well as added ones. If the clock gives 1000
        // and the ids ending in 1000 and 1001 are taken, the new row gets 1002.
        const auto taken = [this](const QString &id) {
            return std::any_of(rows_.begin(), rows_.end(), [&id](MeasurementRow *r) { return r->id() == id; });
        };
        while (taken(QStringLiteral("vet-lab-measure-%1").arg(micros))) ++micros;
        rows_.push_back(newRow(QStringLiteral("vet-lab-measure-%1").arg(micros), nullptr));
        rebuild();
    }

    void removeRow(MeasurementRow *row) {
        // The row leaves the list first, so that the rebuild below neither moves nor shows it
        // again.
        rows_.erase(std::remove(rows_.begin(), rows_.end(), row), rows_.end());
        row->hide();
        // The call comes from the click of the row's own button. Deleting the row directly would
        // destroy that button while its signal is still being delivered.
        row->deleteLater();
        errorText_.reset();
        rebuild();
    }

    // The rows in order, blank rows left out; the first faulty row stops the walk with its text.
    std::optional<std::vector<VeterinaryLabMeasurement>> buildMeasurements() {
        // An empty list is a valid answer, for a result without parameters; only a missing value
        // means that a row was refused.
        std::vector<VeterinaryLabMeasurement> measurements;
        for (MeasurementRow *row : rows_) {
            if (row->blank()) continue;
            auto made = row->measurement();
            // The refusal is looked for before the measurement is moved out. With one good, one
            // blank and one faulty row, nothing is returned and errorText_ explains the third.
            if (auto *refusal = std::get_if<QString>(&made)) {
                errorText_ = *refusal;
                return std::nullopt;
            }
            measurements.push_back(std::get<VeterinaryLabMeasurement>(std::move(made)));
        }
        // Clears a message left from an earlier attempt, so that it does not stay on once the rows
        // are in order.
        errorText_.reset();
        return measurements;
    }

    // Runs in two stages: faulty rows stop it before the store is touched, and the store may still
    // refuse the whole form. In both cases the page stays open with the typed text and shows the
    // reason.
    QCoro::Task<> save() {
        // The page can be closed while the task is suspended. This pointer then becomes null,
        // which is what the check after the wait looks for.
        QPointer<LabEditorPage> self(this);
        auto measurements = buildMeasurements();
        if (!measurements) {
            rebuild();
            co_return;
        }
        const LabResultForm form{.staffId = staffId_,
                                 .testName = testName_->text(),
                                 .requestedAt = requestedAt_,
                                 .resultAt = resultAt_,
                                 .sampleType = sampleType_->text(),
                                 .laboratoryName = laboratoryName_->text(),
                                 .resultText = resultText_->toPlainText(),
                                 .referenceText = referenceText_->toPlainText(),
                                 .interpretation = interpretation_->toPlainText(),
                                 .notes = notes_->toPlainText(),
                                 .measurements = std::move(*measurements)};
        // The callback holds form by reference. That works because form lives in this coroutine's
        // frame, which stays alive while the call is awaited.
        const auto refusal = co_await saveAskingAboutOtherDesk(
            this, opened_, QStringLiteral("%1 hastasının tahlil kaydı").arg(patient_.pet.name), fieldLabel, [&] {
                // The presence of result_ alone decides between updating and adding. The update
                // also receives the record as opened.
                return result_
                           ? updateVeterinaryLabResult(store_, *result_, *patient_.owner, patient_.pet, form, &*opened_)
                           : addVeterinaryLabResult(store_, *patient_.owner, patient_.pet, form);
            });
        // The page check has to come first, since the lines below touch members. The conflict text
        // ends the save quietly: the form stays open and no error line is set.
        if (!self || refusal == kEditConflictText) co_return;
        if (refusal) {
            errorText_ = refusal;
            rebuild();
            co_return;
        }
        finish(true);
    }

    // The editor's own names of the result's fields; a parameter is told by its list.
    static QString fieldLabel(const QString &key) {
        // The keys are field names of the record, the values the captions used in this form. An
        // unknown key gives a null string.
        static const QHash<QString, QString> labels = {
            {QStringLiteral("testName"), QStringLiteral("Tahlil / test adı")},
            {QStringLiteral("sampleType"), QStringLiteral("Numune türü")},
            {QStringLiteral("laboratoryName"), QStringLiteral("Laboratuvar")},
            {QStringLiteral("requestedAt"), QStringLiteral("İstem tarihi")},
            {QStringLiteral("resultAt"), QStringLiteral("Sonuç tarihi")},
            {QStringLiteral("staffId"), QStringLiteral("Personel / hekim")},
            {QStringLiteral("resultText"), QStringLiteral("Sonuç / değerler")},
            {QStringLiteral("measurements"), QStringLiteral("Yapılandırılmış sonuçlar")},
            {QStringLiteral("referenceText"), QStringLiteral("Referans / aralık")},
            {QStringLiteral("interpretation"), QStringLiteral("Değerlendirme / yorum")},
            {QStringLiteral("notes"), QStringLiteral("Not")},
        };
        return labels.value(key);
    }

    // Serves both date fields, with result choosing which one. An unset result date starts the
    // picker at the current time, and the choice is limited to between 2020 and 2100.
    QCoro::Task<> pickTime(bool result) {
        QPointer<LabEditorPage> self(this);
        const LocalDateTime start = result ? resultAt_.value_or(LocalDateTime::now()) : requestedAt_;
        const auto chosen =
            co_await pickClinicalDateTime(this, LocalDateTime(2020, 1, 1), start, LocalDateTime(2100, 1, 1));
        // No choice leaves the date as it was. A page closed in the meantime must not be touched
        // at all.
        if (!self || !chosen) co_return;
        if (result)
            resultAt_ = *chosen;
        else
            requestedAt_ = *chosen;
        rebuild();
    }

    PatientContext patient_;
    // Null for a new result; this decides the title and whether saving adds or updates.
    ResultPtr result_;
    QLineEdit *testName_, *sampleType_, *laboratoryName_;
    QPlainTextEdit *resultText_, *referenceText_, *interpretation_, *notes_;
    LocalDateTime requestedAt_;
    std::optional<LocalDateTime> resultAt_;
    QString staffId_;
    // In the order shown, which is also the order saved. The page owns the rows as their Qt parent
    // or ancestor, so these pointers do not delete anything.
    std::vector<MeasurementRow *> rows_;
    std::optional<OpenedRecord<VeterinaryLabResult>> opened_;
    std::optional<QString> errorText_;
};

}  // namespace

// A null result is valid here and opens an empty form. The task completes without telling whether
// anything was saved.
QCoro::Task<> openVeterinaryLabEditorPage(QWidget *context, PatientContext patient, ResultPtr result) {
    co_await openClinicalPage(context, new LabEditorPage(std::move(patient), std::move(result)));
}
