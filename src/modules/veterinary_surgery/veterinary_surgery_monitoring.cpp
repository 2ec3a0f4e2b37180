/*
 * Formats anesthesia readings, shows them as rows in a surgery section or a read-only list, and
 * runs the page on which one reading is entered or changed. Both lists build the same row widget,
 * which takes its values from one shared list of label and text pairs; empty callbacks are what
 * make a row read-only. The entry page keeps its input fields for its whole life and lays them out
 * in build(), while save() checks them and finishes with the reading packed in a QVariant.
 * openSurgeryMonitoringEntryPage() unpacks that result for its caller, so the page hands a reading
 * back rather than storing it.
 */
#include "modules/veterinary_surgery/veterinary_surgery_monitoring.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <array>

#include "core/records/business.h"
#include "core/rules/formatters.h"
#include "core/rules/veterinary_labels.h"
#include "core/store/app_store_clinical.h"
#include "core/store/store_face.h"
#include "kit/flow_layout.h"
#include "kit/form_pieces.h"
#include "kit/page_kit.h"
#include "kit/theme.h"
#include "modules/veterinary_surgery/veterinary_surgery_items.h"
#include "modules/veterinary_surgery/veterinary_surgery_page.h"

// Lets a reading travel inside a QVariant: save() packs it with fromValue() and
// openSurgeryMonitoringEntryPage() takes it out again. The macro has to stand at global scope,
// outside the anonymous namespaces below.
Q_DECLARE_METATYPE(VeterinaryAnesthesiaMonitoringEntry)

QString monitoringInt(const std::optional<int> &value, const QString &suffix) {
    // The suffix is added only to a real value, so a missing one reads "-" and not "-%".
    return value ? QString::number(*value) + suffix : QStringLiteral("-");
}

// The unit belongs to the value here too: a missing temperature is a bare "-".
QString monitoringDouble(const std::optional<double> &value) {
    return value ? plainDecimal(*value) + QStringLiteral(" °C") : QStringLiteral("-");
}

// Each pressure may be missing on its own: 120 and 80 give "120/80", 120 alone gives "120/-", and
// neither gives a single "-" instead of "-/-".
QString monitoringBloodPressure(const VeterinaryAnesthesiaMonitoringEntry &e) {
    QString text =
        !e.systolicBloodPressure && !e.diastolicBloodPressure
            ? QStringLiteral("-")
            : monitoringInt(e.systolicBloodPressure) + QLatin1Char('/') + monitoringInt(e.diastolicBloodPressure);
    // The mean pressure does not depend on the other two, so a reading that holds only a mean of
    // 70 reads "- (MAP 70)".
    if (e.meanArterialPressure) text += QStringLiteral(" (MAP %1)").arg(*e.meanArterialPressure);
    return text;
}

namespace {

// The button is made without a parent, so the caller must put it in a layout, which gives it an
// owner. The press callback is stored with the connection and goes away with the button.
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

// Missing values stay in the list as "-", so there are six pairs for every reading and the cells
// of the wide rows line up. makeWide() pairs its widths with this order by position: a change in
// order or number here must be made there too.
std::array<std::pair<QString, QString>, 6> metrics(const VeterinaryAnesthesiaMonitoringEntry &e) {
    return {{{QStringLiteral("Nabız"), monitoringInt(e.heartRateBpm)},
             {QStringLiteral("Sol"), monitoringInt(e.respiratoryRateBpm)},
             {QStringLiteral("SpO₂"), monitoringInt(e.spo2Percent, QStringLiteral("%"))},
             {QStringLiteral("Isı"), monitoringDouble(e.temperatureC)},
             {QStringLiteral("TA"), monitoringBloodPressure(e)},
             {QStringLiteral("ETCO₂"), monitoringInt(e.etco2MmHg, QStringLiteral(" mmHg"))}}};
}

// One reading: one line from 900 px of its own width, else the time over the wrapped values.
class EntryRow : public QWidget {
public:
    // Both forms of the row are built at once and resizeEvent() only switches between them. An
    // empty onEdit or onDelete leaves out its button.
    EntryRow(const VeterinaryAnesthesiaMonitoringEntry &entry, std::function<void()> onEdit,
             std::function<void()> onDelete)
        : entry_(entry), onEdit_(std::move(onEdit)), onDelete_(std::move(onDelete)) {
        setObjectName(QStringLiteral("hf12-monitoring-entry-") + entry.id);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        wide_ = makeWide();
        narrow_ = makeNarrow();
        layout->addWidget(wide_);
        layout->addWidget(narrow_);
        // Until the first resize tells the real width, only the narrow form shows; otherwise both
        // would stand one above the other.
        wide_->hide();
    }

protected:
    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        // The two conditions are exact opposites, so one form shows at a time: at 900 px the wide
        // one, at 899 px the narrow one.
        wide_->setVisible(width() >= 900);
        narrow_->setVisible(width() < 900);
    }

private:
    // Runs once for each form, so the callbacks are copied into the buttons; moving them would
    // leave the second form without buttons.
    void addButtons(QHBoxLayout *row) {
        if (onEdit_)
            row->addWidget(iconButton(LineIcon::edit, QStringLiteral("Ölçümü düzenle"), "monitoringEdit",
                                      theme::onSurface, onEdit_));
        if (onDelete_)
            row->addWidget(iconButton(LineIcon::remove, QStringLiteral("Ölçümü kaldır"), "monitoringRemove",
                                      theme::error, onDelete_));
    }

    QWidget *makeWide() {
        auto *box = new kit::PaintedBox(theme::neutralTone.fill, theme::divider, 1, "monitoringRowWide", 6);
        auto *row = new QHBoxLayout(box);
        row->setContentsMargins(10, 6, 4, 6);
        row->setSpacing(6);
        auto *time = kit::textLabel(formatDateTime(entry_.recordedAt), 12.5, QFont::Bold);
        time->setFixedWidth(132);
        row->addWidget(time);
        // One width for each pair of metrics(), in the same order; the fifth, 120, is for the
        // blood pressure, whose text is the longest when it carries the mean.
        const int widths[] = {82, 76, 82, 92, 120, 105};
        int i = 0;
        for (const auto &[label, value] : metrics(entry_)) {
            // A metric cell: the small bold label and the value, cut to the cell's width.
            auto *cell = new QWidget;
            cell->setFixedWidth(widths[i++]);
            // The cell may cut the value short, so the tooltip carries the label and the value in
            // full.
            cell->setToolTip(label + QLatin1Char(' ') + value);
            auto *line = new QHBoxLayout(cell);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(3);
            line->addWidget(kit::textLabel(label, 10.5, QFont::Bold, theme::mutedText));
            auto *text = new kit::ElidedLabel(value);
            text->setFont(theme::font(12));
            kit::keepMarksVisible(text);
            line->addWidget(text, 1);
            row->addWidget(cell);
        }
        const QString note = entry_.notes.trimmed();
        // The wide form writes a placeholder for an empty note, while the narrow form leaves the
        // line out.
        auto *noteLabel = kit::paragraph(note.isEmpty() ? QStringLiteral("Not yok") : note, 12,
                                         note.isEmpty() ? theme::mutedText : QColor());
        // Caps the note at two lines of text plus 4 px, so that a long note cannot stretch the
        // row: with a line spacing of 16 px the limit is 36 px.
        noteLabel->setMaximumHeight(noteLabel->fontMetrics().lineSpacing() * 2 + 4);
        row->addWidget(noteLabel, 1);
        addButtons(row);
        return box;
    }

    QWidget *makeNarrow() {
        auto *box = new kit::PaintedBox(theme::neutralTone.fill, theme::divider, 1, "monitoringRowNarrow", 6);
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(10, 6, 4, 6);
        column->setSpacing(3);
        auto *top = new QHBoxLayout;
        top->addWidget(kit::textLabel(formatDateTime(entry_.recordedAt), 12.5, QFont::Bold), 1);
        addButtons(top);
        column->addLayout(top);
        auto *values = new QWidget;
        auto *flow = new FlowLayout(12, 2, false, values);
        for (const auto &[label, value] : metrics(entry_))
            flow->addWidget(kit::textLabel(label + QLatin1Char(' ') + value, 12));
        column->addWidget(values);
        // The note is trimmed before the test, so one made of blanks alone adds no line.
        if (const QString note = entry_.notes.trimmed(); !note.isEmpty()) column->addWidget(kit::paragraph(note, 12));
        return box;
    }

    VeterinaryAnesthesiaMonitoringEntry entry_;
    std::function<void()> onEdit_;
    std::function<void()> onDelete_;
    QWidget *wide_;
    QWidget *narrow_;
};

// Adds the line to the column and returns it, so that the caller can append its own controls after
// the chip. The items stand as icon, titles, chip; surgeryMonitoringSection() reaches the titles
// as item 1, so this order must hold.
QHBoxLayout *heading(QVBoxLayout *column, int count) {
    auto *line = new QHBoxLayout;
    line->setSpacing(8);
    line->addWidget(kit::iconLabel(appIcon(AppIcon::monitorHeart, theme::primary), 22), 0, Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(1);
    titles->addWidget(kit::textLabel(QStringLiteral("Anestezi monitörizasyonu"), 14, QFont::Bold));
    line->addLayout(titles, 1);
    auto *chip = kit::toneChip(QStringLiteral("%1 ölçüm").arg(count), theme::primary, "hf12-monitoring-count");
    line->addWidget(chip, 0, Qt::AlignVCenter);
    column->addLayout(line);
    return line;
}

// Tells the width of a widget each time it changes.
class WidthWatch : public QObject {
public:
    // The watcher becomes a child of the watched widget and is deleted with it, which is why the
    // caller need not keep the pointer.
    WidthWatch(QWidget *watched, std::function<void(int)> changed) : QObject(watched), changed_(std::move(changed)) {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *event) override {
        // A widget already has its new size when the resize event arrives, so width() is the new
        // width and not the old one.
        if (event->type() == QEvent::Resize) changed_(static_cast<QWidget *>(watched)->width());
        // False lets the event go on to the widget; true would swallow the resize.
        return false;
    }

private:
    std::function<void(int)> changed_;
};

}  // namespace

// The callbacks only report a press: the section holds no state of its own, so after a change to
// the entries the caller has to build it anew to show them.
QWidget *surgeryMonitoringSection(bool canEdit, VeterinaryAnesthesiaType type,
                                  const std::vector<VeterinaryAnesthesiaMonitoringEntry> &entries,
                                  std::function<void()> onAdd,
                                  std::function<void(const VeterinaryAnesthesiaMonitoringEntry &)> onEdit,
                                  std::function<void(const VeterinaryAnesthesiaMonitoringEntry &)> onDelete) {
    auto *box = new kit::PaintedBox(theme::surface, theme::outline, 1, "hf12-anesthesia-monitoring", 8);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(12, 10, 12, 12);
    column->setSpacing(6);
    QHBoxLayout *line = heading(column, int(entries.size()));
    // Item 1 of the line is the titles layout made by heading(). The cast is unchecked, so it
    // relies on that order; it puts the subtitle under the title.
    static_cast<QVBoxLayout *>(line->itemAt(1)->layout())
        ->addWidget(kit::textLabel(QStringLiteral("İntraoperatif vital ve anestezi ölçümleri"), 12, QFont::Normal,
                                   theme::mutedText));
    // The add control: a labelled button from 700 px of the section's width, an icon button below that.
    auto *add = kit::button(QStringLiteral("Ölçüm ekle"), "hf12-monitoring-add", ButtonKind::outlined,
                            kit::EnterPress::never, lineIcon(LineIcon::add, theme::primary));
    auto *addIcon = kit::iconButton(LineIcon::add, theme::primary, QStringLiteral("Anestezi ölçümü ekle"),
                                    "hf12-monitoring-add-icon");
    // Adding needs both the right to edit and an anesthesia type other than none. The controls
    // stay visible but disabled when either is lacking.
    const bool addable = canEdit && type != VeterinaryAnesthesiaType::none;
    add->setEnabled(addable);
    addIcon->setEnabled(addable);
    // Both controls run the same callback. It is copied here and moved on the next line; with the
    // two swapped, this button would get an empty function.
    QObject::connect(add, &QPushButton::clicked, add, onAdd);
    QObject::connect(addIcon, &QToolButton::clicked, addIcon, std::move(onAdd));
    line->addWidget(add, 0, Qt::AlignVCenter);
    line->addWidget(addIcon, 0, Qt::AlignVCenter);
    // Only the labelled button shows until the first resize reports the section's width.
    addIcon->hide();
    new WidthWatch(box, [add, addIcon](int width) {
        add->setVisible(width >= 700);
        addIcon->setVisible(width < 700);
    });
    // Captures the column pointer by value and adds a muted explanation in the place where the
    // rows would stand.
    const auto note = [column](const QString &text) {
        auto *label = kit::paragraph(text, 12.5, theme::mutedText);
        label->setObjectName(QStringLiteral("monitoringNote"));
        column->addWidget(label);
    };
    // Tested before the entries, so with no anesthesia the note replaces the rows even when
    // readings exist; the chip in the heading still counts them.
    if (type == VeterinaryAnesthesiaType::none) {
        note(
            QStringLiteral("Anestezi türü “Anestezi yok”. Monitörizasyon ölçümü eklemek için anestezi türünü "
                           "değiştirin."));
    } else if (entries.empty()) {
        note(
            QStringLiteral("Henüz monitörizasyon ölçümü yok. Operasyon sırasında ölçümleri zaman sırasıyla "
                           "ekleyebilirsiniz."));
    } else {
        // Each callback captures its own copy of the entry, because a press comes long after this
        // function has returned and the caller's vector may be gone by then. Without the right to
        // edit, nullptr gives an empty function and the row has no buttons.
        for (const auto &entry : entries)
            column->addWidget(
                new EntryRow(entry, canEdit ? std::function<void()>([onEdit, entry] { onEdit(entry); }) : nullptr,
                             canEdit ? std::function<void()>([onDelete, entry] { onDelete(entry); }) : nullptr));
    }
    return box;
}

// With no entries only the heading remains, with a count of 0; there is no explanatory note as in
// the editor's section.
QWidget *surgeryMonitoringDetail(const std::vector<VeterinaryAnesthesiaMonitoringEntry> &entries) {
    auto *box = new kit::PaintedBox(theme::surface, theme::outline, 1, "hf12-anesthesia-monitoring-detail", 8);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(12, 10, 12, 12);
    column->setSpacing(6);
    heading(column, int(entries.size()));
    for (const auto &entry : entries) column->addWidget(new EntryRow(entry, {}, {}));
    return box;
}

// ---- The reading editor

namespace {

// Ties a field's texts to the member it fills, so that the constructor and save() can handle the
// whole numbers in one loop. The texts are UTF-8 (SpO₂) and must be read with QString::fromUtf8.
struct IntField {
    const char *label;  // on the field
    const char *name;   // in messages
    std::optional<int> VeterinaryAnesthesiaMonitoringEntry::*value;
};

// In the order of the checks; the temperature stands between SpO₂ and the pressures on the page.
const IntField kIntFields[] = {
    {"Nabız (/dk)", "Nabız", &VeterinaryAnesthesiaMonitoringEntry::heartRateBpm},
    {"Solunum (/dk)", "Solunum", &VeterinaryAnesthesiaMonitoringEntry::respiratoryRateBpm},
    {"SpO₂ (%)", "SpO₂", &VeterinaryAnesthesiaMonitoringEntry::spo2Percent},
    {"Sistolik (mmHg)", "Sistolik", &VeterinaryAnesthesiaMonitoringEntry::systolicBloodPressure},
    {"Diyastolik (mmHg)", "Diyastolik", &VeterinaryAnesthesiaMonitoringEntry::diastolicBloodPressure},
    {"MAP (mmHg)", "MAP", &VeterinaryAnesthesiaMonitoringEntry::meanArterialPressure},
    {"ETCO₂ (mmHg)", "ETCO₂", &VeterinaryAnesthesiaMonitoringEntry::etco2MmHg},
};

// Edits a copy of a reading, or a new one when none is given. The input fields are made once in
// the constructor and not in build(), so what has been typed does not depend on the body that is
// laid out around them.
class MonitoringEntryPage : public ClinicalPage {
public:
    // The base class is initialised before the members, so patient.store is read before patient is
    // moved into patient_.
    MonitoringEntryPage(PatientContext patient, QString operationLabel, VeterinaryAnesthesiaType type,
                        LocalDateTime initialTime, std::optional<VeterinaryAnesthesiaMonitoringEntry> entry)
        : ClinicalPage(patient.store, QStringLiteral("surgeryMonitoringEntry")),
          patient_(std::move(patient)),
          operationLabel_(std::move(operationLabel)),
          type_(type),
          entry_(std::move(entry)) {
        // Reads entry_ and not the parameter, which has already been moved from. The initial time
        // counts only for a new reading.
        recordedAt_ = entry_ ? entry_->recordedAt : initialTime;
        for (std::size_t i = 0; i < std::size(kIntFields); ++i) {
            auto *edit = new QLineEdit(this);
            // The number is the index in kIntFields: monitoringInt0 is the heart rate,
            // monitoringInt6 the ETCO₂.
            edit->setObjectName(QStringLiteral("monitoringInt%1").arg(i));
            if (entry_ && (*entry_).*kIntFields[i].value)
                edit->setText(QString::number(*((*entry_).*kIntFields[i].value)));
            ints_[i] = edit;
        }
        temperature_ = new QLineEdit(this);
        temperature_->setObjectName(QStringLiteral("monitoringTemperature"));
        if (entry_ && entry_->temperatureC) temperature_->setText(plainDecimal(*entry_->temperatureC));
        // Keeps the text exactly as first shown, so that save() can tell an untouched field from
        // an edited one and need not read a rounded value back.
        initialTemperature_ = temperature_->text();
        notes_ = new QPlainTextEdit(entry_ ? entry_->notes : QString(), this);
        notes_->setObjectName(QStringLiteral("hf12-monitoring-notes"));
        notes_->setPlaceholderText(QStringLiteral("Anestezi derinliği, müdahale, sıvı/ilaç veya olay notu..."));
        // Tab leaves the note for the next field instead of typing a tab character.
        notes_->setTabChangesFocus(true);
        const int line = notes_->fontMetrics().lineSpacing();
        // One line of text at least and four at most, with 18 px to spare: a line spacing of 16 px
        // gives 34 to 82 px.
        notes_->setMinimumHeight(line + 18);
        notes_->setMaximumHeight(line * 4 + 18);
    }

    // Lays out the body around the lasting fields and shows the current time and error, so it must
    // be able to run repeatedly on the same fields.
    void build() override {
        // Takes the fields back under the page before a new body is begun, so that they no longer
        // belong to the cells of an earlier body and cannot be deleted with them.
        for (QLineEdit *e : ints_) e->setParent(this);
        temperature_->setParent(this);
        notes_->setParent(this);
        QVBoxLayout *column = beginBody(entry_ ? QStringLiteral("Ölçümü düzenle") : QStringLiteral("Anestezi ölçümü"));
        column->addWidget(clinicalPatientHeader(store_, *patient_.owner, patient_.pet, patient_.branchName()));
        column->addWidget(inlineDetailBlock(QStringLiteral("Operasyon / anestezi"),
                                            operationLabel_ + QStringLiteral(" • ") + anesthesiaTypeLabel(type_)));
        auto *time = new ClinicalPickField(QStringLiteral("Ölçüm tarihi / saati"), AppIcon::calendarMonth,
                                           "hf12-monitor-field-0");
        time->setValue(formatDateTime(recordedAt_));
        // The task object is dropped at once and the coroutine runs on without it;
        // pickRecordedAt() therefore checks for itself that the page still exists.
        time->setTap([this] { auto task = pickRecordedAt(); });
        std::vector<QWidget *> cells{time};
        // Appends a labelled cell, so the order of the calls is the order on the page. The
        // position only goes into the object name; 0 is the time field.
        const auto field = [&](QLineEdit *edit, const QString &label, int position) {
            auto *cell = kit::labelled(label, edit);
            cell->setObjectName(QStringLiteral("hf12-monitor-field-%1").arg(position));
            // Changing a widget's parent hides it, so a field taken back at the top of build() has
            // to be shown again.
            edit->show();
            cells.push_back(cell);
        };
        field(ints_[0], QString::fromUtf8(kIntFields[0].label), 1);
        field(ints_[1], QString::fromUtf8(kIntFields[1].label), 2);
        field(ints_[2], QString::fromUtf8(kIntFields[2].label), 3);
        field(temperature_, QStringLiteral("Vücut ısısı (°C)"), 4);
        // The temperature has taken position 4, so from here the position is the index plus 2: the
        // systolic pressure, index 3, gets 5 and the ETCO₂, index 6, gets 8.
        for (int i = 3; i < 7; ++i) field(ints_[std::size_t(i)], QString::fromUtf8(kIntFields[i].label), i + 2);
        // Three columns from 900, two from 620 and one below that; the nine cells then make three,
        // five or nine rows.
        auto *grid = new ColumnsGrid(
            cells, [](int w) { return w >= 900   ? 3
                                      : w >= 620 ? 2
                                                 : 1; }, 8, 8);
        grid->setObjectName(QStringLiteral("hf12-monitoring-entry-grid"));
        column->addWidget(grid);
        notes_->show();
        column->addWidget(kit::labelled(QStringLiteral("Monitörizasyon notu"), notes_));
        auto *error = kit::errorLine("monitoringError");
        column->addWidget(error);
        // error_ is empty until a save has been refused.
        kit::setError(error, error_);
        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(10);
        auto *cancel = kit::button(QStringLiteral("Vazgeç"), "monitoringCancel", ButtonKind::outlined);
        auto *save = kit::button(QStringLiteral("Ölçümü kaydet"), "hf12-monitoring-save", ButtonKind::filled);
        connect(cancel, &QPushButton::clicked, this, [this] { leave(); });
        connect(save, &QPushButton::clicked, this, [this] { this->save(); });
        buttons->addWidget(cancel, 1);
        buttons->addWidget(save, 1);
        column->addLayout(buttons);
        column->addStretch(1);
    }

private:
    // Keeps the message in a member because build() makes a new error line each time. It returns
    // void, so save() can report and stop in one statement.
    void fail(const QString &text) {
        error_ = text;
        rebuild();
    }

    // Works on a copy and stops at the first failed check, so a refused save leaves entry_ as it
    // was and shows one message.
    void save() {
        // Starting from the stored reading keeps its id, its creator and whatever else the page
        // has no field for.
        VeterinaryAnesthesiaMonitoringEntry e = entry_ ? *entry_ : VeterinaryAnesthesiaMonitoringEntry{};
        for (std::size_t i = 0; i < std::size(kIntFields); ++i) {
            const QString text = ints_[i]->text().trimmed();
            bool ok = true;
            // Takes whole numbers only: "12,5" is refused, and so is a number too large for an
            // int. Empty text also fails to convert, hence the separate test for it below.
            const int value = text.toInt(&ok);
            if (!text.isEmpty() && !ok)
                return fail(
                    QStringLiteral("%1 için geçerli bir tam sayı girin.").arg(QString::fromUtf8(kIntFields[i].name)));
            // An emptied field clears the stored value instead of keeping the old one.
            e.*kIntFields[i].value = text.isEmpty() ? std::nullopt : std::optional<int>(value);
        }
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
        // A missing value is never outside, since every measurement is optional. Both limits are
        // allowed: for 1-400, 400 passes while 0 and 401 are refused.
        const auto outside = [](const std::optional<int> &v, int low, int high) {
            return v && (*v < low || *v > high);
        };
        if (outside(e.heartRateBpm, 1, 400)) return fail(QStringLiteral("Nabız 1-400/dk aralığında olmalı."));
        if (outside(e.respiratoryRateBpm, 1, 200)) return fail(QStringLiteral("Solunum 1-200/dk aralığında olmalı."));
        // arg() is not called on this text, so %1 and %100 appear as percentages and are not
        // placeholders.
        if (outside(e.spo2Percent, 1, 100)) return fail(QStringLiteral("SpO₂ %1-%100 aralığında olmalı."));
        // Written as "not within" so that a NaN, for which each comparison is false, is refused as
        // well.
        if (e.temperatureC && !(*e.temperatureC >= 20 && *e.temperatureC <= 45))
            return fail(QStringLiteral("Vücut ısısı 20-45 °C aralığında olmalı."));
        if (outside(e.systolicBloodPressure, 1, 350) || outside(e.diastolicBloodPressure, 1, 350) ||
            outside(e.meanArterialPressure, 1, 350))
            return fail(QStringLiteral("Kan basıncı 1-350 mmHg aralığında olmalı."));
        // Compared only when both are given. Equal values pass: 80/80 is accepted, 70/80 is
        // refused.
        if (e.systolicBloodPressure && e.diastolicBloodPressure && *e.systolicBloodPressure < *e.diastolicBloodPressure)
            return fail(QStringLiteral("Sistolik değer diyastolik değerden düşük olamaz."));
        if (outside(e.etco2MmHg, 1, 150)) return fail(QStringLiteral("ETCO₂ 1-150 mmHg aralığında olmalı."));
        e.notes = notes_->toPlainText().trimmed();
        // The time is always set and so does not count: a reading needs at least one measured
        // value or a note that is not blank.
        bool any = e.temperatureC.has_value() || !e.notes.isEmpty();
        for (const IntField &f : kIntFields) any = any || (e.*f.value).has_value();
        if (!any) return fail(QStringLiteral("En az bir ölçüm veya monitörizasyon notu girin."));
        e.recordedAt = recordedAt_;
        // A new reading gets its id and its creator's name only after the checks have passed, so a
        // refused attempt asks for no id. An edited one keeps both.
        if (!entry_) {
            e.id = store_.nextId("vet-anesthesia-monitor");
            e.createdByName = clinicalCreatorName(store_);
        }
        // Fills the user id only where it is missing and someone is signed in; one that is already
        // set is never replaced.
        if (!e.createdByUserId && store_.isAuthenticated()) e.createdByUserId = store_.currentUserId;
        finish(QVariant::fromValue(e));
    }

    // Changes the time held by the page, not the reading; save() copies it over.
    QCoro::Task<> pickRecordedAt() {
        // The page may be closed while the picker is open. The pointer then turns null, and the
        // test after the wait must come before any member is touched.
        QPointer<MonitoringEntryPage> self(this);
        const auto chosen =
            co_await pickClinicalDateTime(this, LocalDateTime(2020, 1, 1), recordedAt_, LocalDateTime(2100, 1, 1));
        if (!self || !chosen) co_return;
        recordedAt_ = *chosen;
        // Lays the page out again so that the time field shows the choice; the typed values stay
        // in their own widgets.
        rebuild();
    }

    PatientContext patient_;
    QString operationLabel_;
    VeterinaryAnesthesiaType type_;
    // Empty for a new reading; this decides the title, the starting values and whether save()
    // gives out an id.
    std::optional<VeterinaryAnesthesiaMonitoringEntry> entry_;
    LocalDateTime recordedAt_;
    // In the order of kIntFields and of the same length; build() also addresses them by fixed
    // index.
    std::array<QLineEdit *, 7> ints_{};
    QLineEdit *temperature_;
    QString initialTemperature_;
    QPlainTextEdit *notes_;
    std::optional<QString> error_;
};

}  // namespace

// The parameters are taken by value because the coroutine goes on after the caller's expression
// has ended, when references could dangle.
QCoro::Task<std::optional<VeterinaryAnesthesiaMonitoringEntry>> openSurgeryMonitoringEntryPage(
    QWidget *context, PatientContext patient, QString operationLabel, VeterinaryAnesthesiaType type,
    LocalDateTime initialTime, std::optional<VeterinaryAnesthesiaMonitoringEntry> entry) {
    auto *page =
        new MonitoringEntryPage(std::move(patient), std::move(operationLabel), type, initialTime, std::move(entry));
    const QVariant result = co_await openClinicalPage(context, page);
    // Leaving without saving yields a result that holds no reading, which becomes none for the
    // caller.
    if (!result.canConvert<VeterinaryAnesthesiaMonitoringEntry>()) co_return std::nullopt;
    co_return result.value<VeterinaryAnesthesiaMonitoringEntry>();
}
