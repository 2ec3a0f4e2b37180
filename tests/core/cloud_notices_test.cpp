#include <gtest/gtest.h>

#include "core/cloud/cloud_record_names.h"

// A notice naming many records or files stays short: a few names, each cut, then how many more.
TEST(CloudNotices, ANoticeOfManyNamesStaysShort) {
    QStringList names;
    for (int i = 0; i < 5000; ++i) names << shortenedText(QString(300, QChar(u'ş')) + QString::number(i), 60);
    const QString text = firstNamed(names, QStringLiteral("dosya"), 3);
    EXPECT_LE(text.size(), 3 * 60 + 2 * 2 + 20);
    EXPECT_TRUE(text.endsWith(QStringLiteral(" ve 4997 dosya daha"))) << text.toStdString();
    EXPECT_EQ(firstNamed(names.mid(0, 2), QStringLiteral("kayıt")), names[0] + QStringLiteral(", ") + names[1]);
    // Never half a character: a letter outside the basic plane is cut whole.
    const QString emoji = QString(56, QLatin1Char('a')) + QString::fromUtf8("😀😀");
    EXPECT_EQ(shortenedText(emoji, 60), emoji);
    EXPECT_EQ(shortenedText(emoji + QLatin1Char('b'), 60),
              QString(56, QLatin1Char('a')) + QString::fromUtf8("😀") + QChar(0x2026));
}
