/*
 * Draws a status word as a small pill: the tone picks one set of fill, border and text colours,
 * and the constructor turns it into a style sheet.
 */
#include "shared/clinical_status_badge.h"

#include "core/rules/text_folding.h"
#include "kit/theme.h"

namespace {

// The neutral case shares the return below the switch, so a value outside the enum is drawn
// neutral too.
const theme::Tone &coloursOf(ClinicalStatusTone tone) {
    switch (tone) {
        case ClinicalStatusTone::success:
            return theme::successTone;
        case ClinicalStatusTone::info:
            return theme::infoTone;
        case ClinicalStatusTone::danger:
            return theme::dangerTone;
        case ClinicalStatusTone::neutral:
            break;
    }
    return theme::neutralTone;
}

}  // namespace

ClinicalStatusBadge::ClinicalStatusBadge(const QString &label, ClinicalStatusTone tone, bool upperCase, QWidget *parent)
    : kit::PlainLabel(upperCase ? turkishUpper(label) : label, parent) {
    const theme::Tone &colours = coloursOf(tone);
    QFont font = this->font();
    font.setPixelSize(11);
    font.setWeight(QFont::ExtraBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.2);
    setFont(font);
    // Half the pill's full height: text, 3 px padding and 1 px border above and below. A 14 px
    // line gives (14 + 6 + 2) / 2 = 11. Measured after setFont, since the metrics follow the font.
    const int radius = (fontMetrics().height() + 6 + 2) / 2;  // fully rounded
    setStyleSheet(QStringLiteral("QLabel { background: %1; border: 1px solid %2; color: %3; border-radius: %4px;"
                                 " padding: 3px 8px; }")
                      .arg(colours.fill.name(), colours.border.name(), colours.text.name())
                      .arg(radius));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}
