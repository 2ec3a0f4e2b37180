/*
 * Builds ready-styled widgets for forms and sizes the dialogs that hold them. The factories return
 * widgets without a parent, which the caller hands to a layout or parent. Several style sheets
 * select by object name, so a widget needs its name before it is styled. The remaining helpers
 * adjust an existing widget and can be called again when its text, unit or state changes.
 */
#include "kit/form_pieces.h"

#include <QAbstractTextDocumentLayout>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "kit/dialog_barrier.h"
#include "kit/page_kit.h"

namespace kit {

QPushButton *button(const QString &text, const char *objectName, ButtonKind kind, EnterPress enter, const QIcon &icon) {
    auto *b = new QPushButton(icon, text);
    b->setObjectName(QLatin1String(objectName));
    setButtonKind(b, kind);
    b->setCursor(Qt::PointingHandCursor);
    // A push button inside a QDialog is auto-default unless told otherwise, and Enter in a line
    // edit would then press it.
    if (enter == EnterPress::never) b->setAutoDefault(false);
    return b;
}

QToolButton *iconButton(LineIcon icon, const QColor &colour, const QString &tip, const char *objectName) {
    auto *b = new QToolButton;
    b->setObjectName(QLatin1String(objectName));
    b->setIcon(lineIcon(icon, colour));
    b->setIconSize(QSize(20, 20));
    b->setToolTip(tip);
    b->setAutoRaise(true);
    b->setFixedSize(34, 34);
    return b;
}

QLabel *errorLine(const char *objectName) {
    auto *line = textLabel(QString(), 13, QFont::Bold, theme::error, objectName);
    line->setWordWrap(true);
    line->hide();
    return line;
}

void setError(QLabel *line, const std::optional<QString> &text) {
    // An empty text is turned into no text, so both take the same path.
    showRefusal(line, text && !text->isEmpty() ? text : std::nullopt);
}

void growWithLines(QPlainTextEdit *edit, int minLines, int maxLines) {
    const auto fit = [edit, minLines, maxLines] {
        // A plain text layout measures its height in lines, wrapped ones counted.
        const int lines =
            std::clamp(int(edit->document()->documentLayout()->documentSize().height()), minLines, maxLines);
        // Three lines at a line spacing of 20 px give 3 * 20 + 18 = 78 px. Beyond `maxLines` the
        // height stays put and the text scrolls.
        edit->setFixedHeight(lines * edit->fontMetrics().lineSpacing() + 18);
    };
    // The signal follows edits as well as re-wrapping at a new width. It belongs to the document's
    // present layout, so the edit should have its final document before this is called.
    QObject::connect(edit->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, edit, fit);
    fit();
}

QWidget *moneyField(QLineEdit *edit, const QString &suffix) {
    auto *box = new QWidget;
    auto *line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // The layout moves the field into the box: the caller places the box, and the field is deleted
    // with it.
    line->addWidget(edit, 1);
    line->addWidget(textLabel(suffix, 13, QFont::DemiBold, theme::mutedText));
    return box;
}

QLineEdit *lineField(const char *objectName, const QString &hint, const QString &suffix) {
    auto *field = new QLineEdit;
    field->setObjectName(QLatin1String(objectName));
    field->setPlaceholderText(hint);
    setFieldSuffix(field, suffix);
    return field;
}

void setFieldSuffix(QLineEdit *field, const QString &suffix) {
    // The unit stands inside the field's end, as a label the cursor never reaches.
    auto *unit = field->findChild<QLabel *>(QStringLiteral("fieldSuffix"), Qt::FindDirectChildrenOnly);
    // A field without a unit gets no label or layout until one is needed.
    if (!unit && suffix.isEmpty()) return;
    if (!unit) {
        // The object name is what the lookup above finds on the next call, so a second unit
        // changes this label instead of adding another.
        unit = textLabel(suffix, 13, QFont::Medium, theme::mutedText, "fieldSuffix");
        auto *layout = new QHBoxLayout(field);
        layout->setContentsMargins(0, 0, 10, 0);
        layout->addStretch(1);
        layout->addWidget(unit);
    }
    unit->setText(suffix);
    unit->setVisible(!suffix.isEmpty());
    // Typed text stops short of the unit: a label 20 px wide reserves 30 px, the extra 10 matching
    // the layout's right margin. Without a unit the margin returns to 0.
    field->setTextMargins(0, 0, suffix.isEmpty() ? 0 : unit->sizeHint().width() + 10, 0);
}

// For a height of 36 the sheet asks for 34 px of content, and the two 1 px borders make up the
// rest. The button must already have its object name, and any sheet it had is replaced.
void setButtonHeight(QPushButton *button, int height) {
    // The box is the content, no vertical padding and the 1 px border every button kind has.
    button->setStyleSheet(QStringLiteral("QPushButton#%1 { padding-top: 0px; padding-bottom: 0px; min-height: %2px;"
                                         " max-height: %2px; }")
                              .arg(button->objectName())
                              .arg(height - 2));
    button->setFixedHeight(height);
}

int dialogWidth(QWidget *context, int wanted) {
    // Wanting 560 in a window 500 px wide gives 400; in one 300 px wide the floor of 260 holds.
    return std::min(wanted, std::max(260, context->window()->width() - 100));
}

void fitFormDialog(QDialog *dialog, QWidget *content) {
    const QWidget *window = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    // The content's side padding (24 each) and room for the scroll bar; the title and the actions row.
    int width = content->width() + 62;
    int height = content->sizeHint().height() + 150;
    if (window) {
        // Content 480 px wide asks for 542; a window of 500 px brings that down to 468.
        width = std::min(width, window->width() - 32);
        height = std::min(height, window->height() - 48);
    }
    dialog->resize(width, height);
}

void setSegmentChosen(QPushButton *segment, bool chosen) {
    setButtonKind(segment, chosen ? ButtonKind::filled : ButtonKind::outlined);
    // The style sheet picks the kind up only when polished again.
    segment->style()->unpolish(segment);
    segment->style()->polish(segment);
}

QPushButton *dateButton(const QString &text, const char *objectName) {
    auto *b = button(text, objectName, ButtonKind::outlined);
    b->setIcon(lineIcon(LineIcon::calendar, theme::primary));
    return b;
}

SwitchButton::SwitchButton(bool on, QWidget *parent) : QAbstractButton(parent) {
    setCheckable(true);
    setChecked(on);
    setCursor(Qt::PointingHandCursor);
    // The base class does not size itself from the hint, so the size is fixed here at 40 by 24.
    setFixedSize(sizeHint());
}

// At 40 by 24 the track is 38 by 16 with ends of radius 8. The knob is 20 px across and starts at
// x = 2 when off and 40 - 20 - 2 = 18 when on, leaving the same 2 px gap at either end.
void SwitchButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track(1, 4, width() - 2, height() - 8);
    QColor fill = isChecked() ? theme::primary : theme::outline;
    // Only the track fades when disabled; the knob is painted the same.
    if (!isEnabled()) fill = theme::withAlpha(fill, 0.4);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const qreal knob = height() - 4;
    const qreal x = isChecked() ? width() - knob - 2 : 2;
    painter.setBrush(theme::surface);
    painter.setPen(QPen(theme::withAlpha(theme::shadow, 0.25), 1));
    painter.drawEllipse(QRectF(x, 2, knob, knob));
}

QPushButton *filterChip(const QString &text, const char *objectName) {
    auto *chip = new QPushButton(text);
    chip->setObjectName(QLatin1String(objectName));
    chip->setCheckable(true);
    chip->setCursor(Qt::PointingHandCursor);
    chip->setMinimumHeight(32);
    const QString name = chip->objectName();
    // The radius of 16 is half the minimum height of 32, which makes the ends fully round. The
    // checked rule follows the general one and overrides its colours alone.
    chip->setStyleSheet(QStringLiteral("QPushButton#%1 { background: %2; color: %3; border: 1px solid %4;"
                                       " border-radius: 16px; padding: 4px 14px; font-weight: 500; }"
                                       "QPushButton#%1:checked { background: %5; color: %6; border-color: %7; }")
                            .arg(name, theme::rgba(theme::surface), theme::rgba(theme::onSurface),
                                 theme::rgba(theme::outline), theme::rgba(theme::primaryContainer),
                                 theme::rgba(theme::onPrimaryContainer), theme::rgba(theme::primary, 0.45)));
    return chip;
}

QScrollArea *plainScroll(const char *objectName) {
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QLatin1String(objectName));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The second selector reaches the content widget, a child of the viewport. It uses child
    // steps, so widgets deeper in the content keep their own backgrounds.
    scroll->setStyleSheet(
        QStringLiteral("QScrollArea#%1, QScrollArea#%1 > QWidget > QWidget { background: transparent; }")
            .arg(scroll->objectName()));
    return scroll;
}

QLabel *pill(const QString &text, const QColor &colour, const char *objectName) {
    auto *label = textLabel(text, 11, QFont::Bold, colour, objectName);
    // Fixed in both directions, so a layout with room to spare does not stretch the tinted box
    // around its text.
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    label->setStyleSheet(QStringLiteral("QLabel#%1 { background: %2; border: 1px solid %3; border-radius: 10px;"
                                        " padding: 2px 8px; }")
                             .arg(label->objectName(), theme::rgba(colour, 0.10), theme::rgba(colour, 0.45)));
    return label;
}

QWidget *toneBox(const char *objectName, const QColor &fill, const QColor &border, int radius) {
    auto *box = new QWidget;
    box->setObjectName(QLatin1String(objectName));
    theme::styleFrame(box, fill, border, radius);
    return box;
}

}  // namespace kit
