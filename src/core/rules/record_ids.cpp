/*
 * Tests whether a text can serve as a record id by looking at its two end characters, its path
 * separators and the two dot names.
 */
#include "core/rules/record_ids.h"

namespace {

// Blank or invisible at either end; a pair is read as its character.
bool blankAt(QStringView text, bool atEnd) {
    // Needs a non-empty text, which usableRecordId ensures by testing isEmpty first.
    const qsizetype size = text.size();
    char32_t c = (atEnd ? text[size - 1] : text[0]).unicode();
    // Joined before the test, since half a pair counts as blank: an id ending in U+1F600 would
    // otherwise be refused.
    if (atEnd && size >= 2 && QChar::isLowSurrogate(c) && text[size - 2].isHighSurrogate())
        c = QChar::surrogateToUcs4(text[size - 2], text[size - 1]);
    else if (!atEnd && size >= 2 && QChar::isHighSurrogate(c) && text[1].isLowSurrogate())
        c = QChar::surrogateToUcs4(text[0], text[1]);
    return blankOrInvisible(c);
}

}  // namespace

bool blankOrInvisible(char32_t c) {
    if (QChar::isSpace(c)) return true;
    switch (QChar::category(c)) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Other_Surrogate:
        case QChar::Separator_Space:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            return true;
        default:
            return false;
    }
}

bool usableRecordId(QStringView id) {
    if (id.isEmpty() || blankAt(id, false) || blankAt(id, true)) return false;
    // Only the whole text counts here: "..a" passes.
    if (id == u"." || id == u"..") return false;
    return !id.contains(u'/') && !id.contains(u'\\');
}

bool trimsToPathStep(QStringView text) {
    // Trimming removes white space only, so " .. " gives true, while dots next to a zero-width
    // space give false.
    const QStringView trimmed = text.trimmed();
    return trimmed == u"." || trimmed == u"..";
}
