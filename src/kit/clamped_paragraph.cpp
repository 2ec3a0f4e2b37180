/*
 * Wraps the full text itself and gives QLabel only the resulting lines, joined by newlines.
 * linesAt serves both the height calculations and the text shown, so the two agree for a given
 * width. A resize or a font change works the lines out again from full_, never from the shortened
 * text.
 */
#include "kit/clamped_paragraph.h"

#include <QEvent>
#include <QTextLayout>
#include <algorithm>

#include "kit/page_kit.h"

namespace kit {

// A limit below 1 is raised to 1, so linesAt has a last line to shorten whenever text is left
// over.
ClampedParagraph::ClampedParagraph(const QString &text, int maxLines, QWidget *parent)
    : QLabel(parent), full_(text), maxLines_(std::max(1, maxLines)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setProperty("fullText", text);
    setTextFormat(Qt::PlainText);
    QLabel::setText(text);
    keepMarksVisible(this);
}

QStringList ClampedParagraph::linesAt(int width, bool *cut) const {
    width = std::max(1, width - contentsMargins().left() - contentsMargins().right());
    QTextLayout layout(full_, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    int lastStart = 0;
    bool more = false;
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        // A further valid line once the limit is reached proves that text remains. With a limit of
        // 2, the third line sets `more` and is dropped, and the second is made again from
        // lastStart.
        if (lines.size() == maxLines_) {
            more = true;
            break;
        }
        line.setLineWidth(width);
        lastStart = line.textStart();
        lines << full_.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    if (more) {
        // The last line takes the rest of the text and ends in "…".
        lines.last() = fontMetrics().elidedText(full_.mid(lastStart).simplified(), Qt::ElideRight, width);
    }
    // Even an empty text yields one line, so the height never falls below one line's spacing.
    if (lines.isEmpty()) lines << QString();
    if (cut) *cut = more;
    return lines;
}

int ClampedParagraph::heightForWidth(int width) const {
    return int(linesAt(width).size()) * fontMetrics().lineSpacing() + contentsMargins().top() +
           contentsMargins().bottom();
}

QSize ClampedParagraph::sizeHint() const {
    const int oneLine =
        fontMetrics().horizontalAdvance(full_) + 2 + contentsMargins().left() + contentsMargins().right();
    // Without margins, a text 250 wide asks for 252 on one line; one 900 wide asks for 400 and the
    // height its wrapped lines need there.
    const int width = std::min(oneLine, 400);
    return {width, heightForWidth(width)};
}

QSize ClampedParagraph::minimumSizeHint() const { return {40, heightForWidth(40)}; }

void ClampedParagraph::changeEvent(QEvent *event) {
    if (event->type() == QEvent::FontChange) {
        keepMarksVisible(this);
        showLines();
    }
    QLabel::changeEvent(event);
}

void ClampedParagraph::resizeEvent(QResizeEvent *event) {
    showLines();
    QLabel::resizeEvent(event);
}

void ClampedParagraph::showLines() {
    bool cut = false;
    const QString shown = linesAt(width(), &cut).join(QLatin1Char('\n'));
    // Setting the text makes the label's layout be worked out again, so an unchanged text is left
    // alone on a resize.
    if (shown != text()) QLabel::setText(shown);
    setToolTip(cut ? full_ : QString());
}

}  // namespace kit
