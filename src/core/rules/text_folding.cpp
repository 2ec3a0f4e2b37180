/*
 * Lower-cases, folds and upper-cases text by fixed character rules, with searchFold building on
 * simpleLower.
 */
#include "core/rules/text_folding.h"

QString simpleLower(const QString &text) {
    QString out = text;
    // The non-const data() detaches the copy, so writing through this pointer leaves the caller's
    // text unchanged.
    char16_t *p = reinterpret_cast<char16_t *>(out.data());
    const qsizetype n = out.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i];
        if (c < 0x80) {
            if (c >= 'A' && c <= 'Z') p[i] = static_cast<char16_t>(c + 32);
        } else if (c == 0x0130) {
            p[i] = u'i';
        } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(p[i + 1])) {
            // Half of a surrogate pair has no lower case of its own, so both are joined, converted
            // and split again.
            const char32_t lower = QChar::toLower(QChar::surrogateToUcs4(c, p[i + 1]));
            p[i] = QChar::highSurrogate(lower);
            p[i + 1] = QChar::lowSurrogate(lower);
            ++i;
        } else {
            p[i] = static_cast<char16_t>(QChar::toLower(static_cast<char32_t>(c)));
        }
    }
    return out;
}

// Lower-casing comes first because the switch lists only small letters: "Ç" becomes "ç", then "c".
// "ISI" and "ısı" both end as "isi".
QString searchFold(const QString &text) {
    QString out = simpleLower(text.trimmed());
    for (QChar &c : out) {
        switch (c.unicode()) {
            case u'ı':
                c = u'i';
                break;
            case u'ş':
                c = u's';
                break;
            case u'ğ':
                c = u'g';
                break;
            case u'ü':
                c = u'u';
                break;
            case u'ö':
                c = u'o';
                break;
            case u'ç':
                c = u'c';
                break;
            default:
                break;
        }
    }
    return out;
}

// The two letters are replaced before toUpper, which would turn both into "I"; "iki" gives "İKİ".
QString turkishUpper(const QString &text) {
    QString out = text;
    for (QChar &c : out) {
        if (c == u'i')
            c = u'İ';
        else if (c == u'ı')
            c = u'I';
    }
    return out.toUpper();
}
