#include "core/rules/look_alike_texts.h"

#include "core/rules/record_ids.h"

namespace {

// Blank or invisible, a plain space aside; Hangul fillers and the like draw nothing either, though they count as
// letters.
bool invisible(char32_t c) {
    if (c == U' ') return false;
    return blankOrInvisible(c) || c == 0x115F || c == 0x1160 || c == 0x3164 || c == 0xFFA0 || c == 0x034F ||
           c == 0x17B4 || c == 0x17B5 || c == 0x180E;
}

// Calls f with each character of the text, a surrogate pair read as one and a lone half as itself.
template <class F>
void forEachCharacter(QStringView text, F &&f) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        f(c);
    }
}

}  // namespace

bool holdsInvisibleCharacter(QStringView text) {
    bool found = false;
    forEachCharacter(text, [&](char32_t c) { found = found || c == U' ' || invisible(c); });
    return found;
}

bool mixesLookAlikeScripts(QStringView text) {
    bool latin = false, greek = false, cyrillic = false, armenian = false;
    forEachCharacter(text, [&](char32_t c) {
        if (!QChar::isLetter(c)) return;
        switch (QChar::script(c)) {
            case QChar::Script_Latin:
                latin = true;
                break;
            case QChar::Script_Greek:
                greek = true;
                break;
            case QChar::Script_Cyrillic:
                cyrillic = true;
                break;
            case QChar::Script_Armenian:
                armenian = true;
                break;
            default:
                break;
        }
    });
    return int(latin) + int(greek) + int(cyrillic) + int(armenian) > 1;
}

QString withInvisiblesShown(QStringView text) {
    QString shown;
    shown.reserve(text.size());
    forEachCharacter(text, [&](char32_t c) {
        if (c != U' ' && invisible(c))
            shown += QStringLiteral("⟨U+%1⟩").arg(QString::number(uint(c), 16).toUpper().rightJustified(4, u'0'));
        else
            shown += QString::fromUcs4(&c, 1);
    });
    return shown;
}
