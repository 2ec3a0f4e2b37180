#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <algorithm>

#include "app/app_shell.h"
#include "app/picker_test_support.h"
#include "app/shell_navigation.h"
#include "core/access_support.h"
#include "core/store/app_store.h"
#include "core/store/app_store_branches.h"
#include "modules/reports/reports_page.h"
#include "shared/export_menu_button.h"
#include "text_fit_support.h"

namespace {

void settle() {
    for (int i = 0; i < 4; ++i) {
        QTest::qWait(10);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

}  // namespace

// Every page of the sample clinic at the three common window widths: no button or one-line label cuts the
// marks of its letters, no navigation label is cut short and no export menu opens past the window.
TEST(TextFit, EveryPageKeepsTheMarksOfItsTexts) {
    pickertest::ThemeScope look;
    TestEnvironment env;
    AppStore store;
    accesstest::signInToSampleClinic(store);
    const QString folder = qEnvironmentVariable("VORLA_SHOT_DIR");
    for (int width : {800, 1100, 1400}) {
        AppShell shell(store);
        shell.resize(width, 900);
        shell.show();
        settle();
        const QStringList labels = shell.visibleLabels();
        for (int i = 0; i < labels.size(); ++i) {
            shell._selectDestination(i);
            settle();
            // The reports make their lower sections in steps after their first paint: read once they are all in.
            ASSERT_TRUE(QTest::qWaitFor([&shell] { return textfit::shownPagesComplete<ReportsPage>(&shell); }))
                << labels[i].toStdString();
            settle();
            QStringList cut;
            int n = 0;
            for (const textfit::Cut &c : textfit::cutTexts(&shell)) {
                cut << c.description;
                if (!folder.isEmpty())
                    c.widget->grab()
                        .scaled(c.widget->size() * 4)
                        .save(QStringLiteral("%1/cut_%2_%3_%4.png").arg(folder).arg(i).arg(width).arg(n++));
            }
            // The navigation draws its labels itself: one cut to "…" names a destination only in part.
            for (QAbstractButton *button : shell.findChildren<QAbstractButton *>()) {
                const auto *row = dynamic_cast<const NavRow *>(button);
                if (row && row->isVisibleTo(&shell) && !row->labelFits())
                    cut << QStringLiteral("navigation \"%1\" (%2 px for the text)")
                               .arg(row->text())
                               .arg(row->labelWidth());
            }
            // Every export menu of the page opens inside the window.
            for (ExportMenuButton *exporter : shell.findChildren<ExportMenuButton *>()) {
                if (!exporter->isVisibleTo(&shell)) continue;
                exporter->openMenu();
                settle();
                cut << textfit::menusOutside(&shell);
                exporter->menu()->hide();
            }
            EXPECT_TRUE(cut.isEmpty()) << width << " " << labels[i].toStdString() << ": "
                                       << cut.join(QStringLiteral("; ")).toStdString();
            if (!folder.isEmpty())
                shell.grab().save(
                    QStringLiteral("%1/page_%2_%3.png").arg(folder).arg(i, 2, 10, QLatin1Char('0')).arg(width));
        }
    }
}
