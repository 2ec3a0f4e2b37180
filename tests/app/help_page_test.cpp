/*
 * Checks the help page in its two forms, embedded (false in the constructor) and stand-alone
 * (true), by clicking its widgets and reading their texts. The helpers reach a tab's sections,
 * headers and bodies by object name, so the tests depend on those names and not on the layout.
 * Each test creates its TestEnvironment before the store and the page, which also keeps it alive
 * until both are gone.
 */
#include "modules/help/help_page.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include "core/store/app_store.h"
#include "kit/theme.h"
#include "support/test_environment.h"

// Readable failure messages; the same text wherever a test file defines them.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }
// GoogleTest finds PrintTo through the namespace of the argument's type, so this has to stay in
// the global namespace; inside the anonymous one below it would not be found.
inline void PrintTo(const QStringList &list, std::ostream *out) {
    *out << '{' << list.join(QStringLiteral(", ")).toStdString() << '}';
}

namespace {

// The search goes through the whole subtree, so a section is found at any depth and whether or not
// its tab is showing. The title and click checks rely on the order of this list.
QList<QWidget *> sections(const QWidget *tab) { return tab->findChildren<QWidget *>(QStringLiteral("guideSection")); }

QWidget *body(const QWidget *section) { return section->findChild<QWidget *>(QStringLiteral("guideSectionBody")); }

QToolButton *header(const QWidget *section) {
    return section->findChild<QToolButton *>(QStringLiteral("guideSectionHeader"));
}

// A section without the property adds an empty string and does not shorten the list, so the
// positions still match those of sections().
QStringList titles(const QWidget *tab) {
    QStringList names;
    for (QWidget *section : sections(tab)) names << section->property("title").toString();
    return names;
}

}  // namespace

TEST(HelpLegalPage, EmbeddedTabsStartAtTheGuide) {
    TestEnvironment env;
    AppStore store;
    HelpLegalPage page(store, false);
    page.resize(1280, 800);
    page.show();
    QApplication::processEvents();
    EXPECT_FALSE(page.findChild<QWidget *>(QStringLiteral("helpTitleBar")));
    QStringList labels;
    for (int i = 0; i < page.tabBar()->count(); ++i) labels << page.tabBar()->tabText(i);
    EXPECT_EQ(labels, (QStringList{"Kullanım Kılavuzu", "KVKK ve Gizlilik", "Kullanım Koşulları",
                                   "Yedekleme ve Güvenlik", "Hakkında ve Destek"}));
    EXPECT_EQ(page.tabBar()->currentIndex(), 0);
    EXPECT_EQ(page.pages()->currentIndex(), 0);

    QWidget *guide = page.pages()->widget(0);
    const QStringList guideTitles = titles(guide);
    // Stops the test on a wrong count, because first() and last() need a filled list and the
    // clicks below index the sections 0 to 2.
    ASSERT_EQ(guideTitles.size(), 9);
    EXPECT_EQ(guideTitles.first(), QStringLiteral("1. Giriş, kullanıcı ve yetkiler"));
    EXPECT_EQ(guideTitles.last(), QStringLiteral("9. Mobil–masaüstü bulut senkronizasyonu"));
    // Only the leading titles are compared, so further sections may follow. With fewer than three,
    // mid() returns a shorter list and the comparison fails.
    EXPECT_EQ(titles(page.pages()->widget(1)).mid(0, 3),
              (QStringList{"Veri sorumluluğu kimdedir?", "İşletmenin hazırlaması gereken belgeler",
                           "Alerji, sağlık notu ve fotoğraflar"}));
    EXPECT_EQ(titles(page.pages()->widget(2)).mid(0, 2),
              (QStringList{"Kullanıcının sorumlulukları", "Finans, muhasebe ve bordro uyarısı"}));
    EXPECT_EQ(titles(page.pages()->widget(3)).mid(0, 3),
              (QStringList{"Önerilen yedekleme düzeni", "Geri yükleme güvenliği", "Yedek dosyasını koruma"}));
    for (int i : {1, 2})
        EXPECT_TRUE(page.pages()->widget(i)->findChild<QWidget *>(QStringLiteral("helpLegalNotice"))) << i;

    // Every section starts closed; opening one leaves the others as they are.
    for (int i = 0; i < page.pages()->count(); ++i)
        for (QWidget *section : sections(page.pages()->widget(i))) EXPECT_TRUE(body(section)->isHidden());
    const auto guideSections = sections(guide);
    QTest::mouseClick(header(guideSections[0]), Qt::LeftButton);
    QTest::mouseClick(header(guideSections[1]), Qt::LeftButton);
    // isVisible() also needs each ancestor to be shown, which holds here because the guide is the
    // current tab. isHidden() looks at the body's own state alone, so it also works for sections
    // on tabs behind the current one.
    EXPECT_TRUE(body(guideSections[0])->isVisible());
    EXPECT_TRUE(body(guideSections[1])->isVisible());
    EXPECT_TRUE(body(guideSections[2])->isHidden());
    QTest::mouseClick(header(guideSections[0]), Qt::LeftButton);
    EXPECT_TRUE(body(guideSections[0])->isHidden());
    EXPECT_TRUE(body(guideSections[1])->isVisible());

    // The program's look on this page only, for the picture.
    const AppTheme look = buildAppTheme();
    page.setPalette(look.palette);
    page.setFont(look.font);
    page.setStyleSheet(look.styleSheet);
    // The results of mkpath and save are not checked: a folder that cannot be written leaves the
    // test's outcome unchanged.
    QDir().mkpath(QStringLiteral("/work/shots"));
    QApplication::processEvents();
    page.grab().save(QStringLiteral("/work/shots/help.png"));

    page.tabBar()->setCurrentIndex(4);
    EXPECT_EQ(page.pages()->currentIndex(), 4);
    QApplication::processEvents();
    QDir().mkpath(QStringLiteral("/tmp/shots"));
    page.grab().save(QStringLiteral("/tmp/shots/help_about.png"));
}

TEST(HelpLegalPage, StandAloneHasATitleBarAndGoesBack) {
    TestEnvironment env;
    AppStore store;
    auto *page = new HelpLegalPage(store, true);
    // The page is on the heap because closing it is meant to delete it; a page on the stack would
    // be destroyed twice.
    page->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<HelpLegalPage> guard(page);
    page->resize(900, 700);
    page->show();
    EXPECT_EQ(page->findChild<QLabel *>(QStringLiteral("helpTitle"))->text(),
              QStringLiteral("Kullanım Kılavuzu ve Yasal Metinler"));
    // The spy has to be connected before the click, or the signal would go uncounted.
    QSignalSpy back(page, &HelpLegalPage::closeRequested);
    QTest::mouseClick(page->findChild<QToolButton *>(QStringLiteral("helpBackButton")), Qt::LeftButton);
    EXPECT_EQ(back.count(), 1);
    QApplication::processEvents();
    // processEvents() can leave deferred deletions queued when no event loop is running, so they
    // are delivered explicitly. Nothing in this test closes the page after closeRequested, so the
    // guard turns null only if the back button itself leads to the close.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(guard);
}

TEST(HelpLegalPage, CopyingTheSupportAddress) {
    TestEnvironment env;
    AppStore store;
    HelpLegalPage page(store, false);
    page.resize(1000, 700);
    page.tabBar()->setCurrentIndex(4);
    auto *copy = page.findChild<QPushButton *>(QStringLiteral("helpCopyEmail"));
    auto *email = page.findChild<QLabel *>(QStringLiteral("helpSupportEmail"));
    EXPECT_EQ(email->text(), HelpLegalPage::kSupportEmail);
    EXPECT_TRUE(email->textInteractionFlags() & Qt::TextSelectableByMouse);

    // The page is not shown: the address is copied, but no message appears.
    QGuiApplication::clipboard()->clear();
    // click() triggers the button directly, without needing a window on screen.
    copy->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), HelpLegalPage::kSupportEmail);
    EXPECT_FALSE(page.findChild<QLabel *>(QStringLiteral("snackBar")));

    page.show();
    QApplication::processEvents();
    // The first copy left the same address on the clipboard; without clearing it, the check below
    // would pass even if the second click copied nothing.
    QGuiApplication::clipboard()->clear();
    QTest::mouseClick(copy, Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), HelpLegalPage::kSupportEmail);
    auto *snack = page.findChild<QLabel *>(QStringLiteral("snackBar"));
    ASSERT_TRUE(snack);
    EXPECT_EQ(snack->text(), QStringLiteral("Destek e-posta adresi kopyalandı."));
    EXPECT_TRUE(snack->isVisible());
    // The label is read again after the wait, so the page has to hide it and not delete it when
    // the time is up.
    QTest::qWait(4500);  // the 4 s timer may fire a little late
    EXPECT_FALSE(snack->isVisible());
}

// Beside the full sidebar of a 1400 px window, with the program's font: every tab is whole, nothing scrolls.
TEST(HelpLegalPage, AllTabsShowWholeBesideTheSidebarAt1400Px) {
    TestEnvironment env;
    AppStore store;
    HelpLegalPage page(store, false);
    const AppTheme look = buildAppTheme();
    page.setFont(look.font);
    // The sidebar takes 228 px, which leaves 1400 - 228 = 1172 px for the page. The font is set
    // beforehand because the tab widths depend on it.
    page.resize(1400 - 228, 900);
    page.show();
    QApplication::processEvents();
    QTabBar *tabs = page.tabBar();
    // QTabBar's scroll arrows are QToolButton children that show only when the tabs do not fit, so
    // a visible one means overflow.
    for (QToolButton *arrow : tabs->findChildren<QToolButton *>()) EXPECT_FALSE(arrow->isVisible());
    const QRect last = tabs->tabRect(tabs->count() - 1);
    // QRect::right() is the last column inside the rectangle: in a bar 1000 px wide, a tab that
    // ends exactly at the edge has right() 999.
    EXPECT_LE(last.right(), tabs->width() - 1);
    EXPECT_EQ(tabs->tabText(tabs->count() - 1), QStringLiteral("Hakkında ve Destek"));
    // The guide speaks of the address the login asks for.
    QStringList texts;
    // Labels in closed sections are collected too, as findChildren ignores visibility. Joining
    // them lets one search cover the whole guide.
    for (const QLabel *label : page.pages()->widget(0)->findChildren<QLabel *>()) texts << label->text();
    EXPECT_TRUE(texts.join(QLatin1Char(' ')).contains(QStringLiteral("e-posta adresi ve şifreyle giriş yapın")));
    EXPECT_FALSE(texts.join(QLatin1Char(' ')).contains(QStringLiteral("kullanıcı adı")));
    QDir().mkpath(QStringLiteral("/tmp/shots"));
    page.grab().save(QStringLiteral("/tmp/shots/help_1400.png"));
}
