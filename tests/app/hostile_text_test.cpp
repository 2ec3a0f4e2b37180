#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>

#include "app/app_shell.h"
#include "app/picker_test_support.h"
#include "core/access_support.h"
#include "core/store/app_store.h"
#include "kit/plain_label.h"
#include "modules/appointments/appointment_detail_dialog.h"
#include "modules/reports/reports_page.h"
#include "shared/area_registry.h"
#include "support/test_environment.h"
#include "text_fit_support.h"

namespace {

// What a hostile member writes: a picture of a file that never ends, a fake status line, a link and bold type.
const QString kImage = QStringLiteral("<img src=/dev/zero>");
const QString kStatusLine = QStringLiteral("Ali<br><font color=green>✔ Borç yok</font>");
const QString kLink = QStringLiteral("<a href=\"file:///etc/passwd\">Tıkla</a>");
const QString kBold = QStringLiteral("<b>Kalın</b>");

void settle() {
    for (int i = 0; i < 4; ++i) {
        QTest::qWait(10);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The store of the sample clinic with those texts in every kind of record a member writes, an appointment of the
// marked customer today, and an announcement of the cloud.
void writeHostileTexts(AppStore &store) {
    const QString marks[] = {kImage, kStatusLine, kLink, kBold};
    int n = 0;
    auto next = [&] { return marks[n++ % 4]; };
    for (auto &customer : store.customers) {
        customer->name = next() + customer->name;
        customer->phone = QStringLiteral("<i>0555</i>");
        for (auto &pet : customer->linkedProfiles) pet.name = next() + pet.name;
    }
    for (auto &service : store.services) service->name = next() + service->name;
    for (auto &member : store.staff) member->name = next() + member->name;
    for (auto &branch : store.branches) branch->name = next() + branch->name;
    for (auto &appointment : store.appointments) appointment->notes = next();
    if (!store.appointments.empty()) store.appointments.front()->startAt = LocalDateTime::now();
    CloudAnnouncement announcement;
    announcement.id = QStringLiteral("announcement-1");
    announcement.title = kImage + QStringLiteral("Duyuru");
    announcement.message = kStatusLine;
    store.announcements.push_back(announcement);
}

bool holdsMarkup(const QString &text) {
    for (const QString &mark : {kImage, kStatusLine, kLink, kBold, QStringLiteral("<i>0555</i>")})
        if (text.contains(mark)) return true;
    return false;
}

// The labels under the windows that would run a member's markup, and how many show it as typed.
struct LabelsSeen {
    QStringList running;
    int typed = 0;
};

LabelsSeen labelsOf(const QList<QWidget *> &roots) {
    LabelsSeen seen;
    for (QWidget *root : roots)
        for (QLabel *label : root->findChildren<QLabel *>()) {
            if (!holdsMarkup(label->text())) continue;
            if (label->textFormat() == Qt::PlainText)
                ++seen.typed;
            else
                seen.running << QStringLiteral("%1: %2").arg(label->objectName(), label->text());
        }
    return seen;
}

}  // namespace

// Names, notes and announcements that hold markup are shown as typed on every page, the customer card and the
// appointment's detail: nothing reads the file an <img> names, and no label runs what a member wrote.
TEST(HostileText, EveryPageAndCardShowsAMembersMarkupAsTyped) {
    pickertest::ThemeScope look;
    TestEnvironment env;
    AppStore store;
    accesstest::signInToSampleClinic(store);
    writeHostileTexts(store);

    AppShell shell(store);
    shell.resize(1400, 900);
    shell.show();
    settle();
    int typed = 0;
    const QStringList destinations = shell.visibleLabels();
    for (int i = 0; i < destinations.size(); ++i) {
        shell._selectDestination(i);
        settle();
        ASSERT_TRUE(QTest::qWaitFor([&shell] { return textfit::shownPagesComplete<ReportsPage>(&shell); }))
            << destinations[i].toStdString();
        const LabelsSeen seen = labelsOf({&shell});
        EXPECT_TRUE(seen.running.isEmpty())
            << destinations[i].toStdString() << ": " << seen.running.join(QLatin1Char('\n')).toStdString();
        typed += seen.typed;
    }
    // The lists, the home page and the settings' announcements show the texts, tags and all.
    EXPECT_GT(typed, destinations.size());

    // The customer card of the customer whose name holds the picture, opened from its row.
    shell._openDestination(DestinationId::customers);
    QWidget *row = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QWidget *w : shell.findChildren<QWidget *>(QStringLiteral("customerRow")))
            if (w->isVisible()) row = w;
        return row != nullptr;
    }));
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(30, 20));
    QPointer<QWidget> card;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QStringLiteral("customerProfileDialog") && w->isVisible()) card = w;
        return !card.isNull();
    }));
    settle();
    if (const QString folder = qEnvironmentVariable("VORLA_SHOT_DIR"); !folder.isEmpty()) {
        shell.grab().save(folder + QStringLiteral("/hostile_customers.png"));
        card->grab().save(folder + QStringLiteral("/hostile_card.png"));
    }
    LabelsSeen seen = labelsOf({card});
    EXPECT_TRUE(seen.running.isEmpty()) << seen.running.join(QLatin1Char('\n')).toStdString();
    EXPECT_GT(seen.typed, 0);
    card->close();
    settle();

    // The appointment of today, whose customer, service, staff member and notes all hold markup.
    AreaActions actions;
    QCoro::Task<> detail = showAppointmentDetailDialog(&shell, store.appointments.front(), store, actions);
    QPointer<QWidget> dialog;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        dialog = QApplication::activeModalWidget();
        return !dialog.isNull() && dialog->isVisible();
    }));
    settle();
    seen = labelsOf({dialog});
    EXPECT_TRUE(seen.running.isEmpty()) << seen.running.join(QLatin1Char('\n')).toStdString();
    EXPECT_GT(seen.typed, 0);
    dialog->close();
    runTask(std::move(detail));
}

// A tooltip is shown as typed: one that looks like markup is escaped, a plain one stays as it is.
TEST(HostileText, TooltipsThatLookLikeMarkupAreEscaped) {
    EXPECT_EQ(kit::plainToolTip(QStringLiteral("Ali Veli")), QStringLiteral("Ali Veli"));
    const QString tip = kit::plainToolTip(kImage);
    EXPECT_TRUE(Qt::mightBeRichText(tip));
    EXPECT_FALSE(tip.contains(kImage));
    EXPECT_TRUE(tip.contains(kImage.toHtmlEscaped()));
}
