/*
 * Builds the widgets that catalogue dialogs are put together from, and sizes a dialog to its form.
 * The makers return widgets without a parent, so each belongs to the caller until a layout or a
 * parent takes it. The combos carry the real value as item data, so callers can read that instead
 * of the shown text.
 */
#include "modules/services/catalogue_form.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/rules/catalogue_texts.h"
#include "shared/page_kit.h"
#include "shared/theme.h"

namespace catalogueui {

QPushButton *button(const QString &text, ButtonKind kind, const char *objectName) {
    return button(text, kind, objectName, QIcon());
}

QPushButton *button(const QString &text, ButtonKind kind, const char *objectName, const QIcon &icon) {
    auto *b = new QPushButton(icon, text);
    b->setObjectName(QLatin1String(objectName));
    setButtonKind(b, kind);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// Takes the width from content->width() but the height from the size hint, so the content needs
// its width set before the call. A form 460 wide asks for 522; in a window 500 wide that drops to
// 468. Without a parent window nothing limits the size.
void fitFormDialog(QDialog *dialog, QWidget *content) {
    const QWidget *window = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    // The content's side padding (24 each) and room for the scroll bar; the title and the actions row.
    int width = content->width() + 62;
    int height = content->sizeHint().height() + 150;
    if (window) {
        width = std::min(width, window->width() - 32);
        height = std::min(height, window->height() - 48);
    }
    dialog->resize(width, height);
}

QWidget *labelled(const QString &label, QWidget *field, const QString &note) {
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(kit::textLabel(label, 12, QFont::Medium, theme::mutedText));
    layout->addWidget(field);
    if (!note.isEmpty()) layout->addWidget(kit::paragraph(note, 11, theme::hintText));
    return box;
}

QLineEdit *lineField(const char *objectName, const QString &hint, const QString &suffix) {
    auto *field = new QLineEdit;
    field->setObjectName(QLatin1String(objectName));
    field->setPlaceholderText(hint);
    if (!suffix.isEmpty()) {
        // The unit stands inside the field's end, as a label the cursor never reaches.
        auto *unit = kit::textLabel(suffix, 13, QFont::Medium, theme::mutedText);
        auto *layout = new QHBoxLayout(field);
        layout->setContentsMargins(0, 0, 10, 0);
        layout->addStretch(1);
        layout->addWidget(unit);
        // Keeps typed text clear of the unit: a label 18 wide, standing 10 from the edge, gives a
        // right margin of 28.
        field->setTextMargins(0, 0, unit->sizeHint().width() + 10, 0);
    }
    return field;
}

QLabel *errorLine(const char *objectName) {
    auto *line = kit::textLabel(QString(), 13, QFont::Bold, theme::error, objectName);
    line->setWordWrap(true);
    line->hide();
    return line;
}

void showError(QLabel *line, const QString &text) {
    line->setText(text);
    line->setVisible(!text.isEmpty());
}

void fillRateCombo(QComboBox *combo, double current) {
    // Clearing and refilling would otherwise emit index changes to listeners while the list is
    // half built.
    const QSignalBlocker quiet(combo);
    combo->clear();
    for (double rate : taxRateChoices(current)) combo->addItem(QStringLiteral("%") + plainRateText(rate), rate);
    // findData gives -1 when `current` is not among the choices, and the combo then shows no
    // selection.
    combo->setCurrentIndex(combo->findData(current));
}

QComboBox *treatmentCombo(TaxTreatment current, bool legacy, const char *objectName) {
    auto *combo = new QComboBox;
    combo->setObjectName(QLatin1String(objectName));
    if (legacy) combo->addItem(QStringLiteral("Belirtilmemiş / eski kayıt"), int(TaxTreatment::unspecified));
    combo->addItem(QStringLiteral("KDV uygulanır"), int(TaxTreatment::taxable));
    combo->addItem(QStringLiteral("KDV %0"), int(TaxTreatment::zeroRated));
    combo->addItem(QStringLiteral("KDV istisna / muaf"), int(TaxTreatment::exempt));
    // With `legacy` false an unspecified treatment is not in the list; findData's -1 is raised to
    // 0, so the first entry, taxable, is chosen.
    combo->setCurrentIndex(std::max(0, combo->findData(int(current))));
    return combo;
}

QComboBox *priceModeCombo(TaxPriceMode current, const char *objectName) {
    auto *combo = new QComboBox;
    combo->setObjectName(QLatin1String(objectName));
    combo->addItem(QStringLiteral("KDV dahil"), int(TaxPriceMode::inclusive));
    combo->addItem(QStringLiteral("KDV hariç"), int(TaxPriceMode::exclusive));
    // The indexes follow the order of the two addItem calls above.
    combo->setCurrentIndex(current == TaxPriceMode::exclusive ? 1 : 0);
    return combo;
}

}  // namespace catalogueui
