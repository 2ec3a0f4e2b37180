#include "shared/clinical_status_badge.h"

namespace {

struct ToneColours {
    const char *background;
    const char *border;
    const char *text;
};

ToneColours coloursOf(ClinicalStatusTone tone) {
    switch (tone) {
        case ClinicalStatusTone::success:
            return {"#E9F7EF", "#8FD1A8", "#18794E"};
        case ClinicalStatusTone::info:
            return {"#EAF3FF", "#9CC3EA", "#0F5EA8"};
        case ClinicalStatusTone::danger:
            return {"#FDECEC", "#E6A09A", "#B42318"};
        case ClinicalStatusTone::neutral:
            break;
    }
    return {"#F2F5F7", "#D1D9E0", "#475569"};
}

}  // namespace

ClinicalStatusBadge::ClinicalStatusBadge(const QString &label, ClinicalStatusTone tone, bool upperCase, QWidget *parent)
    : QLabel(upperCase ? label.toUpper() : label, parent) {
    const ToneColours colours = coloursOf(tone);
    QFont font = this->font();
    font.setPixelSize(11);
    font.setWeight(QFont::ExtraBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.2);
    setFont(font);
    const int radius = (fontMetrics().height() + 6 + 2) / 2;  // fully rounded
    setStyleSheet(
        QStringLiteral("QLabel { background: %1; border: 1px solid %2; color: %3; border-radius: %4px;"
                       " padding: 3px 8px; }")
            .arg(QLatin1String(colours.background), QLatin1String(colours.border), QLatin1String(colours.text))
            .arg(radius));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}
