#include "core/rules/text_folding.h"

#include <gtest/gtest.h>

TEST(TextFolding, LowerCasesOneCharacterForOne) {
    struct Case {
        const char16_t *in, *lower, *fold;
    };
    // Folding also trims the ends and maps Turkish letters to plain ones, but leaves ä and é
    // alone.
    const Case cases[] = {
        {u"İZMİR Işık", u"izmir işık", u"izmir isik"},
        {u"  Çağrı ÖZGÜR Şen  ", u"  çağrı özgür şen  ", u"cagri ozgur sen"},
        {u"ABC-123 ÄÉ", u"abc-123 äé", u"abc-123 äé"},
        {u"𐐀x", u"𐐨x", u"𐐨x"},  // outside the basic plane
        {u"", u"", u""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(simpleLower(QString::fromUtf16(c.in)), QString::fromUtf16(c.lower));
        EXPECT_EQ(searchFold(QString::fromUtf16(c.in)), QString::fromUtf16(c.fold));
    }
}

TEST(TextFolding, UpperCasesAsTurkishWrites) {
    EXPECT_EQ(turkishUpper(QStringLiteral("Arşiv")), QStringLiteral("ARŞİV"));
    EXPECT_EQ(turkishUpper(QStringLiteral("ılık iğne")), QStringLiteral("ILIK İĞNE"));
    EXPECT_EQ(turkishUpper(QStringLiteral("Çöp ü")), QStringLiteral("ÇÖP Ü"));
}
