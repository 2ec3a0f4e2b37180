/*
 * Builds the reports page over a small store and checks its figures, its period toolbar, its
 * export document and the way it is assembled. The page makes its first screen at once and leaves
 * the other sections to posted steps, so most tests go through showIn or open, which turn the
 * event loop until isComplete. Tests about the steps themselves call rebuild or click, stop midway
 * with stepUntil and then call finish. Figures are read back from dynamic properties and labels by
 * object name. Records are pushed straight into the store's lists, so a page that is already open
 * learns of them only through notifyListeners.
 */
#include "modules/reports/reports_page.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/page_test_support.h"
#include "app/picker_test_support.h"
#include "core/access_support.h"
#include "core/export/export_document.h"
#include "core/export/workbook_export.h"
#include "core/records/appointment.h"
#include "core/records/business.h"
#include "core/records/finance.h"
#include "core/rules/formatters.h"
#include "core/rules/permissions.h"
#include "core/store/app_store.h"
#include "core/store/app_store_branches.h"
#include "core/store/app_store_cash.h"
#include "shared/appointment_range_dialog.h"
#include "shared/export_menu_button.h"
#include "shared/export_service.h"
#include "support/test_environment.h"

using pickertest::answerAfter;
using pickertest::openDialog;
using reports::PeriodMode;

namespace {

// The store is declared before the window, so the window and what it holds are destroyed while the
// records still exist.
struct ReportsPageTest : ::testing::Test {
    TestEnvironment env;
    AppStore store;
    QWidget window;
    AreaRegistry areas;

    void SetUp() override {
        store._loadStateJson(std::string(R"({"schemaVersion":24,"sequence":100})"));
        // The breakdown cards list the cash categories, so without these the empty day would have
        // no rows to show at zero.
        ensureDefaultCashCategories(store);
        // The document brings its main branch.
        ASSERT_TRUE(branchById(store, QStringLiteral("branch-main")));
        // This is the "Merkez" that the expected export subtitle and the period card begin with.
        branchById(store, QStringLiteral("branch-main"))->name = QStringLiteral("Merkez");
        auto owner = accesstest::addUser(store, QStringLiteral("owner"), roles::owner);
        owner->permissions = AppStore::defaultPermissionsForRole(roles::owner);
        // Signed in last, once the user has the owner's permissions.
        accesstest::signIn(store, QStringLiteral("owner"));
    }
    // A test that stops at a failed assertion can leave its dialog open. Rejecting the visible
    // ones keeps them from blocking or being found by the next test, as the application object is
    // shared.
    void TearDown() override {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QDialog *>(w); dialog && dialog->isVisible()) dialog->reject();
    }
    // The page alone in the frame at this size, built for it, its later sections made.
    ReportsPage *showIn(QWidget &frame, int width, int height) {
        ReportsPage *page = pagetest::showPage(frame, new ReportsPage(store, areas), width, height);
        finish(page);
        return page;
    }
    // Lets the page make the sections it leaves to posted steps.
    static void finish(ReportsPage *page) {
        // At most 100 turns, so a page that never completes ends in the failed expectation below
        // and not in an endless loop.
        for (int turn = 0; turn < 100 && !page->isComplete(); ++turn) QApplication::processEvents();
        settle();
        EXPECT_TRUE(page->isComplete());
    }
    // Runs the steps until the named section is made.
    static void stepUntil(ReportsPage *page, const char *objectName) {
        // Widgets given to deleteLater stay children of the page until this event is delivered,
        // and a plain processEvents at the same loop level does not deliver it. Without this line
        // the loop could find the section of the previous build and stop before a single step had
        // run.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (int turn = 0; turn < 100 && !page->findChild<QWidget *>(QLatin1String(objectName)); ++turn)
            QApplication::processEvents();
        // A failed ASSERT leaves only this helper. The callers go on, which is why they check
        // isComplete themselves.
        ASSERT_TRUE(page->findChild<QWidget *>(QLatin1String(objectName))) << objectName;
    }
    ReportsPage *open(int width = 1280) { return showIn(window, width, 900); }
    static void settle() { pagetest::settle(); }

    // Adds one completed appointment and, when needed, its service, whose id and name are both the
    // given text. Calling it twice with "Genel muayene" gives one service with two appointments.
    // The price is stored on the appointment; the service gets none.
    void completed(const char *service, double price, const LocalDateTime &start) {
        if (!std::any_of(store.services.begin(), store.services.end(),
                         [service](const auto &s) { return s->id == QString::fromUtf8(service); })) {
            auto s = std::make_shared<ServiceItem>();
            s->id = QString::fromUtf8(service);
            s->name = QString::fromUtf8(service);
            store.services.push_back(s);
        }
        auto a = std::make_shared<Appointment>();
        // The id comes from the present length of the list: appt-0, then appt-1. It stays unique
        // as long as nothing is removed in between.
        a->id = QStringLiteral("appt-%1").arg(store.appointments.size());
        a->status = AppointmentStatus::completed;
        a->startAt = start;
        a->serviceId = QString::fromUtf8(service);
        a->customerId = QStringLiteral("__vorla_walk_in__");
        a->price = price;
        store.appointments.push_back(a);
    }

    // Adds a ticket with one line and one payment. The difference between the two amounts is what
    // matters: 450 with 300 paid leaves 150 open, and 200 with 260 paid leaves 60 in the
    // customer's favour.
    std::shared_ptr<SalesTicket> paidTicket(double price, double paid) {
        auto t = std::make_shared<SalesTicket>();
        t->id = QStringLiteral("ticket-%1").arg(store.salesTickets.size());
        t->customerId = QStringLiteral("__vorla_walk_in__");
        // Ticket and payment lie on 7 March 2026, the day the page opens with, so both count in
        // the first report without touching the toolbar.
        t->createdAt = LocalDateTime(2026, 3, 7, 8);
        TicketLine line;
        line.unitPrice = price;
        t->lines.push_back(line);
        TicketPayment payment;
        payment.amount = paid;
        payment.paidAt = LocalDateTime(2026, 3, 7, 8, 30);
        t->payments.push_back(payment);
        store.salesTickets.push_back(t);
        return t;
    }

    // The value texts of the named widgets with a "label" or "title" property, by that property.
    QStringList values(ReportsPage *page, const char *objectName, const char *card = nullptr) {
        // Without a card the whole page is searched. The rows come in the order of the widget
        // tree, so comparing the lists also checks the order on the page.
        QWidget *root = card ? page->findChild<QWidget *>(QLatin1String(card)) : page;
        QStringList out;
        for (QWidget *w : root->findChildren<QWidget *>(QLatin1String(objectName)))
            out << w->property("label").toString() + QLatin1Char('=') + w->property("value").toString();
        return out;
    }
    // The sections the page does not hold exactly once, with their count; the earlier builds are deleted first.
    static QStringList sectionsNotOnce(ReportsPage *page) {
        // Must come before the counting: sections of an earlier build that still wait for deletion
        // would be counted as duplicates.
        settle();
        QStringList out;
        for (const char *name : {"reportToolbar", "incomeBreakdown", "expenseBreakdown", "appointmentStatusCard",
                                 "vatCard", "salesCard", "paymentMethodsCard", "customerGroupsCard",
                                 "servicePerformanceCard", "staffPerformanceCard", "relationsCard", "periodInfoCard"}) {
            const auto count = page->findChildren<QWidget *>(QLatin1String(name)).size();
            // "vatCard=0" tells of a section that is missing and "vatCard=2" of one left over from
            // an earlier build; an empty list means that all is well.
            if (count != 1) out << QStringLiteral("%1=%2").arg(QLatin1String(name)).arg(count);
        }
        return out;
    }
    static QStringList labelTexts(ReportsPage *page, const char *card) {
        QStringList out;
        for (QLabel *label : page->findChild<QWidget *>(QLatin1String(card))->findChildren<QLabel *>())
            out << label->text();
        return out;
    }
    // Takes the first card with this title. The text returned for a missing card matches no real
    // figure, so the failure message shows that the card was not there instead of crashing.
    static QString cardValue(QWidget *root, const QString &title) {
        for (QWidget *w : root->findChildren<QWidget *>(QStringLiteral("statCard")))
            if (w->property("title").toString() == title)
                return w->findChild<QLabel *>(QStringLiteral("statValue"))->text();
        return QStringLiteral("<none>");
    }
};

}  // namespace

TEST_F(ReportsPageTest, AnEmptyDayShowsZerosAndTheEmptyTexts) {
    ReportsPage *page = open();
    EXPECT_EQ(page->findChild<QLabel *>(QStringLiteral("reportTitle"))->text(), QStringLiteral("Günlük rapor"));
    // Expected amounts go through money, so a change of the number format does not break these
    // tests.
    EXPECT_EQ(cardValue(page, QStringLiteral("Bugün toplam satış")), money(0));
    EXPECT_EQ(cardValue(page, QStringLiteral("Bugünkü kasa çıkışı")), money(0));
    EXPECT_EQ(cardValue(page, QStringLiteral("Gelmedi")), QStringLiteral("0"));
    // Every active category at 0 with an empty bar.
    const QStringList income = values(page, "reportProgressRow", "incomeBreakdown");
    EXPECT_EQ(income, QStringList({"Hizmet geliri=" + money(0), "Ürün satışı=" + money(0), "Diğer gelir=" + money(0)}));
    for (QWidget *bar : page->findChildren<QWidget *>(QStringLiteral("reportShareBar")))
        EXPECT_EQ(bar->property("share").toDouble(), 0.0);
    QStringList empties;
    for (QLabel *l : page->findChildren<QLabel *>(QStringLiteral("emptyReportText"))) empties << l->text();
    EXPECT_EQ(empties, QStringList({"Bu dönemde tahsilat bulunmuyor.", "Bu dönemde tamamlanan hizmet bulunmuyor.",
                                    "Bu dönemde tamamlanan personel işlemi bulunmuyor."}));
    // There are no appointments, so there is nothing to divide by, and the rate still has to read
    // as zero.
    EXPECT_TRUE(values(page, "inlineMetric").contains(QStringLiteral("Tamamlanma oranı=%0")));
    EXPECT_EQ(values(page, "reportProgressRow", "customerGroupsCard"),
              QStringList({"Standart=" + money(0), "Devamlı=" + money(0), "VIP=" + money(0)}));
    // These two lines must not exist at all; a hidden label would be found and fail the check.
    EXPECT_FALSE(page->findChild<QLabel *>(QStringLiteral("vatWarning")));
    EXPECT_FALSE(page->findChild<QLabel *>(QStringLiteral("customerCreditLine")));
}

TEST_F(ReportsPageTest, ToolbarStepsModesAndPickedRanges) {
    ReportsPage *page = open();
    // Finds the button by name on each call and settles afterwards, because a click rebuilds the
    // page and a pointer from before it may be gone.
    auto click = [page](const char *name) {
        page->findChild<QAbstractButton *>(QLatin1String(name))->click();
        settle();
    };
    auto title = [page] { return page->findChild<QLabel *>(QStringLiteral("reportTitle"))->text(); };
    auto range = [page] { return page->findChild<QPushButton *>(QStringLiteral("reportRangeButton"))->text(); };
    click("reportMode1");
    EXPECT_EQ(title(), QStringLiteral("Aylık rapor"));
    EXPECT_EQ(cardValue(page, QStringLiteral("Bu ay toplam satış")), money(0));
    // A step in month mode moves by calendar month and not by a number of days: from the 31 days
    // of March to the 30 of April.
    click("reportNext");
    EXPECT_EQ(range(), QStringLiteral("01.04.2026 - 30.04.2026"));
    EXPECT_EQ(page->findChild<QPushButton *>(QStringLiteral("reportCurrentButton"))->text(), QStringLiteral("Bu ay"));
    click("reportCurrentButton");
    EXPECT_EQ(range(), QStringLiteral("01.03.2026 - 31.03.2026"));

    // 1 to 10 March is a free range; previous steps back ten days.
    answerAfter(page->selectCustomRange(), [] {
        auto *dialog = static_cast<AppointmentRangeDialog *>(openDialog(QStringLiteral("appointmentRangeDialog")));
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Rapor tarih aralığı"));
        EXPECT_EQ(dialog->findChildren<QPushButton *>(QStringLiteral("rangePreset")).size(), 3);
        // The dialog starts from the period on the page, which is the whole of March here.
        EXPECT_EQ(dialog->chosen(),
                  (appointmentrules::DayRange{LocalDateTime(2026, 3, 1), LocalDateTime(2026, 3, 31)}));
        // false moves the end of the range and true, as used further down, its start.
        dialog->setBoundary(false, LocalDateTime(2026, 3, 10));
        dialog->findChild<QPushButton *>(QStringLiteral("rangeApply"))->click();
    });
    settle();
    EXPECT_EQ(title(), QStringLiteral("Dönem raporu"));
    EXPECT_EQ(range(), QStringLiteral("01.03.2026 - 10.03.2026"));
    // A free range has no current period to return to, so the button is absent, and none of the
    // three mode buttons is highlighted.
    EXPECT_FALSE(page->findChild<QPushButton *>(QStringLiteral("reportCurrentButton")));
    for (int mode = 0; mode < 3; ++mode)
        EXPECT_FALSE(
            page->findChild<QPushButton *>(QStringLiteral("reportMode%1").arg(mode))->property("primary").toBool());
    EXPECT_EQ(cardValue(page, QStringLiteral("Dönem toplam satış")), money(0));
    click("reportPrevious");
    // The range had ten days, 1 to 10 March. The ten before it end on 28 February, as 2026 is no
    // leap year, and so begin on the 19th.
    EXPECT_EQ(range(), QStringLiteral("19.02.2026 - 28.02.2026"));

    // "Vazgeç" keeps the period.
    answerAfter(page->selectCustomRange(), [] {
        auto *dialog = static_cast<AppointmentRangeDialog *>(openDialog(QStringLiteral("appointmentRangeDialog")));
        ASSERT_TRUE(dialog);
        // The boundary is really changed before cancelling; otherwise the test could not tell a
        // dropped choice from one that was never made.
        dialog->setBoundary(true, LocalDateTime(2026, 1, 1));
        dialog->findChild<QPushButton *>(QStringLiteral("rangeCancel"))->click();
    });
    settle();
    EXPECT_EQ(range(), QStringLiteral("19.02.2026 - 28.02.2026"));
}

TEST_F(ReportsPageTest, CreditLinePerformanceRowsAndExport) {
    // Overpaid by 0.01: the line shows; by 0.009 it does not.
    for (const auto &[paid, shown] : {std::pair{0.01, true}, std::pair{0.009, false}}) {
        // Each round must see its own ticket only, or the 0.01 of the first round would still
        // count in the second.
        store.salesTickets.clear();
        // With a price of 0 the whole payment is credit, so the amount tested is exactly the one
        // passed in.
        paidTicket(0, paid);
        QWidget frame;
        ReportsPage *page = showIn(frame, 1280, 900);
        EXPECT_EQ(bool(page->findChild<QLabel *>(QStringLiteral("customerCreditLine"))), shown) << paid;
    }
    // Twelve services: eight rows, the largest first; the export lists all twelve.
    for (int i = 0; i < 12; ++i)
        completed(QStringLiteral("Hizmet %1").arg(i, 2, 10, QLatin1Char('0')).toUtf8().constData(), 10 + i,
                  LocalDateTime(2026, 3, 7, 10));
    ReportsPage *page = open();
    // The prices run from 10 to 21, so "Hizmet 11" with 10 + 11 = 21 leads, and eight rows reach
    // down to the service at 14.
    const QStringList rows = values(page, "reportProgressRow", "servicePerformanceCard");
    ASSERT_EQ(rows.size(), 8);
    EXPECT_EQ(rows.front(), QStringLiteral("Hizmet 11 · 1 işlem=") + money(21));
    const ExportDocumentData &doc = page->exportDocument();
    // Searched by title, so sections may be added or reordered in the export without breaking this
    // test.
    const auto section = std::find_if(doc.sections.begin(), doc.sections.end(), [](const ExportSection &s) {
        return s.title == QStringLiteral("Hizmet performansı");
    });
    ASSERT_NE(section, doc.sections.end());
    EXPECT_EQ(section->rows.size(), 12);
    EXPECT_EQ(doc.subtitle, QStringLiteral("Merkez · 07.03.2026 - 07.03.2026"));
    // The toolbar's menu hands over the same document, workbook allowed.
    auto *menu = static_cast<ExportMenuButton *>(page->findChild<QWidget *>(QStringLiteral("reportExport")));
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->allowExcel());
    EXPECT_EQ(menu->label(), QStringLiteral("Dışa aktar"));
}

TEST_F(ReportsPageTest, SectionsBelowTheFirstScreenFollowInStepsWithTheBuildsFigures) {
    paidTicket(450, 300);
    completed("Genel muayene", 200, LocalDateTime(2026, 3, 7, 10));
    ReportsPage *page = open();
    EXPECT_EQ(sectionsNotOnce(page), QStringList());
    // Collects figures from the sections made in later steps, in a fixed order: three cards, the
    // performance rows, then the inline metrics. The same call is repeated after the rebuild and
    // has to give an equal list.
    const auto laterFigures = [this, page] {
        return QStringList{cardValue(page, QStringLiteral("Toplam")), cardValue(page, QStringLiteral("Tahsil edilen")),
                           cardValue(page, QStringLiteral("Alacak"))} +
               values(page, "reportProgressRow", "servicePerformanceCard") + values(page, "inlineMetric");
    };
    const QStringList shown = laterFigures();
    // Index 0 is the number of appointments, 1 the 300 collected, 2 the receivable of 450 - 300 =
    // 150, and 3 the service row.
    EXPECT_EQ(shown.mid(0, 4), QStringList({QStringLiteral("1"), money(300), money(150),
                                            QStringLiteral("Genel muayene · 1 işlem=") + money(200)}));
    EXPECT_TRUE(shown.contains(QStringLiteral("Adisyon sayısı=1")));
    QStringList exported;
    for (const ExportSection &section : page->exportDocument().sections) exported << section.title;

    // A build shows its first screen at once and the rest after it is painted; the export holds every section.
    page->rebuild();
    // Delivers only the pending deletions. processEvents here would also run the posted steps, and
    // the half-built page the next lines look at would be lost.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(page->isComplete());
    EXPECT_TRUE(page->findChild<QWidget *>(QStringLiteral("expenseBreakdown")));
    EXPECT_FALSE(page->findChild<QWidget *>(QStringLiteral("appointmentStatusCard")));
    QStringList exportedEarly;
    // The titles are read while sections are still missing on screen: the export has to come from
    // the figures and not from the widgets already made.
    for (const ExportSection &section : page->exportDocument().sections) exportedEarly << section.title;
    EXPECT_EQ(exportedEarly, exported);
    finish(page);
    EXPECT_EQ(sectionsNotOnce(page), QStringList());
    EXPECT_EQ(laterFigures(), shown);
}

TEST_F(ReportsPageTest, AChangeOrAnotherPeriodBetweenStepsStartsThemAgain) {
    paidTicket(450, 300);
    ReportsPage *page = open();

    // A store change after some of the steps: the sections left are made over the changed records.
    page->rebuild();
    stepUntil(page, "vatCard");
    // Makes sure the change really falls between two steps. On a complete page the rest would pass
    // without testing anything.
    ASSERT_FALSE(page->isComplete());
    paidTicket(100, 100);
    // The ticket was pushed into the list directly, so this call is what tells the page about it.
    store.notifyListeners(StoreChange::of({Collection::salesTickets}));
    finish(page);
    EXPECT_EQ(sectionsNotOnce(page), QStringList());
    // 300 from the first ticket and 100 from the second. A section still made from the old figures
    // would show 300.
    EXPECT_EQ(cardValue(page, QStringLiteral("Tahsil edilen")), money(400));
    EXPECT_TRUE(values(page, "inlineMetric").contains(QStringLiteral("Adisyon sayısı=2")));

    // Another period chosen during the steps is the one shown in full.
    page->findChild<QAbstractButton *>(QStringLiteral("reportMode1"))->click();
    // Stops in the middle of the month's steps, so the next click has to replace a build that is
    // under way.
    stepUntil(page, "salesCard");
    ASSERT_FALSE(page->isComplete());
    page->findChild<QAbstractButton *>(QStringLiteral("reportPrevious"))->click();
    finish(page);
    EXPECT_EQ(sectionsNotOnce(page), QStringList());
    EXPECT_EQ(page->findChild<QPushButton *>(QStringLiteral("reportRangeButton"))->text(),
              QStringLiteral("01.02.2026 - 28.02.2026"));
    EXPECT_TRUE(labelTexts(page, "periodInfoCard").contains(QStringLiteral("Merkez · 01.02.2026 - 28.02.2026")));
    // Both tickets are from March, so February must show nothing. An amount here would come from a
    // step of the abandoned build.
    EXPECT_EQ(cardValue(page, QStringLiteral("Tahsil edilen")), money(0));
    EXPECT_TRUE(values(page, "inlineMetric").contains(QStringLiteral("Adisyon sayısı=0")));
}

TEST_F(ReportsPageTest, ARebuildKeepsTheScrollPositionBelowTheFirstScreen) {
    QWidget frame;
    ReportsPage *page = showIn(frame, 1280, 500);
    QScrollBar *bar = page->findChild<QScrollArea *>(QStringLiteral("reportsScroll"))->verticalScrollBar();
    bar->setValue(bar->maximum());
    const int kept = bar->value();
    // More than the frame's height of 500, so the position lies in the part that a rebuild makes
    // only in its later steps. A scroll bar cuts its value down when the content gets shorter, so
    // the page has to bring the position back itself.
    ASSERT_GT(kept, 600);
    store.notifyListeners(StoreChange::of({Collection::cashEntries}));
    finish(page);
    EXPECT_EQ(bar->value(), kept);
}

TEST_F(ReportsPageTest, PairedCardsStackBelow820) {
    for (const auto &[width, side] : {std::pair{860, true}, std::pair{859, false}}) {
        // The page's margins take 20 on each side: 860 leaves exactly 820.
        QWidget frame;
        // At 859 the margins leave 819, one pixel too few for two cards side by side.
        ReportsPage *page = showIn(frame, width, 700);
        for (QWidget *pair : page->findChildren<QWidget *>(QStringLiteral("reportPair")))
            EXPECT_EQ(pair->property("sideBySide").toBool(), side) << width;
    }
}

TEST_F(ReportsPageTest, PagesAtThreeWidths) {
    // Writes pictures and documents to a folder instead of checking figures, so it runs only when
    // the variable names that folder.
    if (qEnvironmentVariable("VORLA_SHOT_DIR").isEmpty()) GTEST_SKIP() << "pictures only on request";
    pickertest::ThemeScope look;
    const char *names[] = {"Genel muayene", "Karma aşı", "Kuduz aşısı", "Tırnak kesimi", "Diş taşı temizliği"};
    for (int i = 0; i < 5; ++i) completed(names[i], 300 + 150 * i, LocalDateTime(2026, 3, 7, 9 + i));
    // One ticket is underpaid by 150 and the next overpaid by 60, so the pictures show a
    // receivable as well as a credit.
    paidTicket(450, 300);
    paidTicket(200, 260);
    CashEntryForm form;
    form.amount = 1250;
    form.description = QStringLiteral("Kira");
    form.type = CashType::expense;
    form.categoryId = QStringLiteral("expense_rent");
    form.date = LocalDateTime(2026, 3, 7, 8);
    addCashEntry(store, form);
    // The form is used again: what is not set anew, such as the date, stays as it was for the
    // expense.
    form.amount = 560;
    form.type = CashType::income;
    form.categoryId = QStringLiteral("income_service");
    form.description = QStringLiteral("Tahsilat");
    addCashEntry(store, form);
    const QString folder = qEnvironmentVariable("VORLA_SHOT_DIR");
    QDir().mkpath(folder);
    // 800 lies below the limit of 860 and shows the stacked cards; the other two widths show them
    // side by side.
    for (int width : {800, 1100, 1400}) {
        QWidget frame;
        // Tall enough to bring far more of the page into one picture than a normal window would.
        ReportsPage *page = showIn(frame, width, 2600);
        frame.grab().save(QStringLiteral("%1/reports_%2.png").arg(folder).arg(width));
        // The export does not depend on the width of the page, so its files are written once only.
        if (width == 1400) {
            const QByteArray pdf = runTask(ExportService::_buildPdf(page->exportDocument()));
            QFile file(QStringLiteral("%1/reports.pdf").arg(folder));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(pdf);
            EXPECT_TRUE(writeWorkbookFile(page->exportDocument(), QStringLiteral("%1/reports.xlsx").arg(folder)));
        }
    }
}
