/*
 * Checks the cost page against a store filled by hand: the month's figures, the appointment list
 * and its date range, the recipe editor and its permission. The fixture seeds a branch, a
 * signed-in owner, two stock items, one service and a customer. Tests add appointments and recipes
 * before opening the page, then read its labels and widget properties. Steps inside a dialog are
 * handed to answerAfter together with the call that opens it. Expected dates take 7 March 2026 as
 * today.
 */
#include "modules/costs/cost_page.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/page_test_support.h"
#include "app/picker_test_support.h"
#include "core/access_support.h"
#include "core/records/appointment.h"
#include "core/records/business.h"
#include "core/records/customer.h"
#include "core/records/stock.h"
#include "core/rules/formatters.h"
#include "core/rules/permissions.h"
#include "core/store/app_store.h"
#include "kit/page_kit.h"
#include "modules/costs/service_recipe_editor.h"
#include "shared/appointment_range_dialog.h"
#include "support/test_environment.h"

using pickertest::answerAfter;
using pickertest::openDialog;

namespace {

// Members are destroyed in reverse order, so the window and the page in it go before the store
// that the page was given, and the environment goes last. The tests keep owner and bath to change
// them directly after the set-up.
struct CostPageTest : ::testing::Test {
    TestEnvironment env;
    AppStore store;
    QWidget window;
    std::shared_ptr<AppUser> owner;
    std::shared_ptr<ServiceItem> bath;

    void SetUp() override {
        accesstest::addBranch(store, QStringLiteral("branch-main"), true, true)->name = QStringLiteral("Merkez");
        owner = accesstest::addUser(store, QStringLiteral("owner"), roles::owner);
        // The defaults of the role are granted explicitly, and before signing in. A test that
        // needs a narrower owner erases a single permission from this set.
        owner->permissions = AppStore::defaultPermissionsForRole(roles::owner);
        accesstest::signIn(store, QStringLiteral("owner"));
        // These unit costs carry the expected material figures: two units of the first item cost
        // 80, one and a half of the second 15.
        stock("stock-1", "Şampuan", 40, StockUnit::milliliter);
        stock("stock-2", "Havlu", 10, StockUnit::piece);
        bath = std::make_shared<ServiceItem>();
        bath->id = QStringLiteral("svc-bath");
        bath->name = QStringLiteral("Banyo");
        // Gross profit of a service is this price less its material and labour, for example 500 -
        // 85 = 415.
        bath->standardPrice = 500;
        bath->durationMinutes = 60;
        store.services.push_back(bath);
        auto customer = std::make_shared<Customer>();
        customer->id = QStringLiteral("cus-1");
        customer->name = QStringLiteral("Deniz");
        store.customers.push_back(customer);
    }
    // A failed ASSERT inside a dialog step leaves just that step, so the dialog may still be open.
    // It is closed here, while the store and the window still exist.
    void TearDown() override {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QDialog *>(w); dialog && dialog->isVisible()) dialog->reject();
    }
    // The item is already in the store when it is returned, so a caller can still alter it, as the
    // recipe test does to make one inactive.
    std::shared_ptr<StockItem> stock(const char *id, const char *name, double unitCost, StockUnit unit) {
        auto item = std::make_shared<StockItem>();
        item->id = QString::fromUtf8(id);
        item->name = QString::fromUtf8(name);
        item->category = QStringLiteral("Sarf");
        item->unitCost = unitCost;
        item->unit = unit;
        store.stockItems.push_back(item);
        return item;
    }
    // The defaults describe a finished visit in the main branch with its costs worked out, so each
    // call spells out only what makes its case different.
    std::shared_ptr<Appointment> appointment(const LocalDateTime &start, double price, double material = 0,
                                             double labour = 0, bool costed = true,
                                             AppointmentStatus status = AppointmentStatus::completed,
                                             const char *branch = "branch-main") {
        auto a = std::make_shared<Appointment>();
        // The number of appointments so far makes the id: appt-0, appt-1 and so on. It stays
        // unique because the tests only add.
        a->id = QStringLiteral("appt-%1").arg(store.appointments.size());
        a->status = status;
        a->startAt = start;
        a->price = price;
        a->materialCost = material;
        a->laborCost = labour;
        a->costCalculated = costed;
        a->serviceId = bath->id;
        a->customerId = QStringLiteral("cus-1");
        a->branchId = QString::fromUtf8(branch);
        store.appointments.push_back(a);
        return a;
    }
    CostPage *showIn(QWidget &frame, int width, int height) {
        return pagetest::showPage(frame, new CostPage(store), width, height);
    }
    CostPage *open(int width = 1280) { return showIn(window, width, 900); }
    static void settle() { pagetest::settle(); }
    static QString cardValue(QWidget *root, const QString &title) {
        for (QWidget *w : root->findChildren<QWidget *>(QStringLiteral("statCard")))
            if (w->property("title").toString() == title)
                return w->findChild<QLabel *>(QStringLiteral("statValue"))->text();
        return QStringLiteral("<none>");
    }
    // The mini values of the first widget of this name: "Malzeme=…".
    static QStringList miniValues(QWidget *row) {
        QStringList out;
        // The order of the child widgets is kept, so the expected lists also fix the order in
        // which the figures appear.
        for (QWidget *w : row->findChildren<QWidget *>(QStringLiteral("costMiniValue")))
            out << w->property("label").toString() + QLatin1Char('=') + w->property("value").toString();
        return out;
    }
    static QString rangeText(CostPage *page) {
        // Reads the full text of the eliding label, so the result does not depend on how much of
        // it fits the width.
        return static_cast<kit::ElidedLabel *>(page->findChild<QLabel *>(QStringLiteral("costRangeText")))->fullText();
    }
    // Gives the first service row. The fixture adds bath first, and the tests that use this have
    // no other service.
    QWidget *serviceRow(CostPage *page) { return page->findChild<QWidget *>(QStringLiteral("serviceCostRow")); }
    // Opens the editor from the service row and runs the given steps in it. The row is looked up
    // anew for every call, and the closing settle lets the page take over what was saved before
    // the test reads it.
    void editRecipe(CostPage *page, std::function<void(QWidget *)> interact) {
        auto *row = static_cast<ServiceCostRow *>(serviceRow(page));
        answerAfter(row->editRecipe(), [interact] {
            QWidget *dialog = openDialog(QStringLiteral("recipeEditorDialog"));
            ASSERT_TRUE(dialog);
            interact(dialog);
        });
        settle();
    }
    // The quantity fields share one name, so the stock item's id tells them apart. Null means the
    // editor offers no field for that item.
    static QLineEdit *quantityField(QWidget *dialog, const char *stockId) {
        for (auto *field : dialog->findChildren<QLineEdit *>(QStringLiteral("recipeQuantity")))
            if (field->property("stockItemId").toString() == QString::fromUtf8(stockId)) return field;
        return nullptr;
    }
};

}  // namespace

// The month's cards take completed appointments only, of both branches, from the first minute of
// the month. An appointment without calculated costs still counts with its price.
TEST_F(CostPageTest, MonthFiguresCountCompletedAppointmentsOfEveryBranch) {
    appointment(LocalDateTime(2026, 2, 28, 23, 59), 1000, 100, 100);  // last minute of February
    appointment(LocalDateTime(2026, 3, 1), 500, 120, 80);             // first minute of March
    appointment(LocalDateTime(2026, 3, 4), 300, 30, 20, true, AppointmentStatus::completed, "branch-2");
    appointment(LocalDateTime(2026, 3, 5), 250, 0, 0, false);  // its ticket not paid yet
    appointment(LocalDateTime(2026, 3, 5), 900, 90, 90, true, AppointmentStatus::cancelled);
    appointment(LocalDateTime(2026, 3, 5), 900, 90, 90, true, AppointmentStatus::noShow);
    // Just this service has a recipe, as the copy below has its own cleared. So the count of 1 is
    // not disturbed by the second service, which is there to show that inactive ones are listed.
    bath->recipe = {{QStringLiteral("stock-1"), 2}};
    auto other = std::make_shared<ServiceItem>(*bath);
    other->id = QStringLiteral("svc-inactive");
    other->recipe.clear();
    other->isActive = false;
    store.services.push_back(other);
    CostPage *page = open();
    // Material is 120 + 30 = 150; with labour of 80 + 20 the total is 250. The appointment not yet
    // costed adds nothing to either.
    EXPECT_EQ(cardValue(page, QStringLiteral("Aylık malzeme")), money(150));
    EXPECT_EQ(cardValue(page, QStringLiteral("Aylık toplam maliyet")), money(250));
    // The counted sales are 500 + 300 + 250 = 1050, less costs of 250, which leaves 800. The three
    // terms are the profit of each appointment.
    EXPECT_EQ(cardValue(page, QStringLiteral("Aylık brüt kâr")), money(300 + 250 + 250));
    EXPECT_EQ(cardValue(page, QStringLiteral("Reçeteli hizmet")), QStringLiteral("1"));
    // Inactive services are listed too.
    EXPECT_EQ(page->findChildren<QWidget *>(QStringLiteral("serviceCostRow")).size(), 2);
    // Today's range lists nothing.
    EXPECT_TRUE(page->findChild<QLabel *>(QStringLiteral("costEmptyText")));
    // The list starts with today alone, while the cards cover the month. That is why it is empty
    // although the cards have figures.
    EXPECT_EQ(rangeText(page), QStringLiteral("07.03.2026"));
}

TEST_F(CostPageTest, ListShowsTheTwentyNewestWithTheirFigures) {
    // Spreads 25 distinct times over 1 to 5 March, 9:00 to 13:00: i = 0 is the 1st at 9:00, i = 24
    // the 5th at 13:00. All are older than the ones added next.
    for (int i = 0; i < 25; ++i) appointment(LocalDateTime(2026, 3, 1 + i % 5, 9 + i / 5), 100 + i);
    // At 18:00 on the 6th this is the newest completed appointment, so it must come first, with
    // its cost shown as zero. The pending one at 19:00 is newer still and must not appear at all.
    auto unpaid = appointment(LocalDateTime(2026, 3, 6, 18), 250, 0, 0, false);
    auto shortStock = appointment(LocalDateTime(2026, 3, 6, 17), 400, 60, 40);
    shortStock->costWarning = QStringLiteral("Şampuan: stok yetersiz");
    appointment(LocalDateTime(2026, 3, 6, 19), 999, 0, 0, true, AppointmentStatus::pending);
    CostPage *page = open();
    page->setRange(LocalDateTime(2026, 3, 1), LocalDateTime(2026, 3, 7));
    settle();
    // 25 + 2 completed appointments lie in the range. The page keeps all 27 but builds rows for
    // the newest 20.
    EXPECT_EQ(page->appointments().size(), 27u);
    const auto rows = page->findChildren<QWidget *>(QStringLiteral("appointmentCostRow"));
    ASSERT_EQ(rows.size(), 20);
    EXPECT_EQ(rows[0]->property("appointmentId").toString(), unpaid->id);
    EXPECT_EQ(miniValues(rows[0]),
              QStringList({"Satış=" + money(250), "Maliyet=" + money(0), "Brüt kâr=" + money(250)}));
    // The cost joins material and labour, 60 + 40 = 100, so the profit is 400 - 100 = 300.
    EXPECT_EQ(miniValues(rows[1]),
              QStringList({"Satış=" + money(400), "Maliyet=" + money(100), "Brüt kâr=" + money(300)}));
    EXPECT_EQ(rows[1]->findChild<QLabel *>(QStringLiteral("costWarning"))->text(),
              QStringLiteral("Şampuan: stok yetersiz"));
    EXPECT_EQ(rangeText(page), QStringLiteral("01.03.2026 - 07.03.2026"));
}

TEST_F(CostPageTest, RangeDialogChangesTheRangeOnlyWhenApplied) {
    CostPage *page = open();
    answerAfter(page->chooseDateRange(), [] {
        QWidget *dialog = openDialog(QStringLiteral("appointmentRangeDialog"));
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Maliyet tarih aralığı"));
        // Presets are picked by position, so this test depends on their order in the dialog. A
        // choice is made before cancelling, to show that it is dropped.
        dialog->findChildren<QPushButton *>(QStringLiteral("rangePreset"))[2]->click();  // "Bu ay"
        dialog->findChild<QPushButton *>(QStringLiteral("rangeCancel"))->click();
    });
    EXPECT_EQ(page->rangeStart(), LocalDateTime(2026, 3, 7));
    EXPECT_EQ(page->rangeEnd(), LocalDateTime(2026, 3, 7));
    answerAfter(page->chooseDateRange(), [] {
        QWidget *dialog = openDialog(QStringLiteral("appointmentRangeDialog"));
        ASSERT_TRUE(dialog);
        dialog->findChildren<QPushButton *>(QStringLiteral("rangePreset"))[1]->click();  // "Bu hafta"
        // 7 March 2026 is a Saturday; its week runs from Monday the 2nd to Sunday the 8th. The
        // summary follows the preset before anything is applied.
        EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("rangeSummary"))->text(),
                  QStringLiteral("Seçili dönem: 02.03.2026 - 08.03.2026"));
        dialog->findChild<QPushButton *>(QStringLiteral("rangeApply"))->click();
    });
    EXPECT_EQ(page->rangeStart(), LocalDateTime(2026, 3, 2));
    EXPECT_EQ(page->rangeEnd(), LocalDateTime(2026, 3, 8));
}

TEST_F(CostPageTest, RecipeEditorSavesTheWholeRecipe) {
    auto retired = stock("stock-3", "Eski losyon", 5, StockUnit::liter);
    retired->isActive = false;
    bath->recipe = {{QStringLiteral("stock-1"), 2}, {QStringLiteral("stock-3"), 1}};
    CostPage *page = open();
    // Material is 2 × 40 + 1 × 5 = 85: the inactive item still counts in a recipe that holds it,
    // though the editor has no field for it.
    EXPECT_EQ(miniValues(serviceRow(page)), QStringList({"Malzeme=" + money(85), "İşçilik=" + money(0),
                                                         "Toplam=" + money(85), "Brüt kâr=" + money(415)}));

    // "Vazgeç" keeps everything, the inactive item's row included.
    editRecipe(page, [](QWidget *dialog) {
        EXPECT_EQ(dialog->findChild<QLineEdit *>(QStringLiteral("laborCostField"))->text(), QString());
        EXPECT_EQ(quantityField(dialog, "stock-1")->text(), QStringLiteral("2"));
        EXPECT_EQ(quantityField(dialog, "stock-2")->text(), QString());
        EXPECT_FALSE(quantityField(dialog, "stock-3"));
        quantityField(dialog, "stock-1")->setText(QStringLiteral("9"));
        dialog->findChild<QPushButton *>(QStringLiteral("recipeCancel"))->click();
    });
    EXPECT_EQ(bath->recipe.size(), 2u);

    // Typed forms: "1,5" is 1.5; "1,000.5" is no number and is said; an emptied field leaves the recipe; labour
    // with a comma.
    editRecipe(page, [](QWidget *dialog) {
        // The spaces around the number are ignored and the comma is the decimal mark, so this is
        // saved as 150.5.
        dialog->findChild<QLineEdit *>(QStringLiteral("laborCostField"))->setText(QStringLiteral(" 150,5 "));
        quantityField(dialog, "stock-1")->setText(QStringLiteral("1,000.5"));
        quantityField(dialog, "stock-2")->setText(QStringLiteral("1,5"));
        dialog->findChild<QPushButton *>(QStringLiteral("recipeSave"))->click();
        // A refused save leaves the dialog open with the reason, so the entry can be corrected and
        // saved again in the same dialog.
        EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("recipeError"))->text(),
                  QStringLiteral("“Şampuan” için geçerli bir miktar girin."));
        quantityField(dialog, "stock-1")->clear();
        dialog->findChild<QPushButton *>(QStringLiteral("recipeSave"))->click();
    });
    // One line is left of the old two and the new one. Stock-1 went with its emptied field and
    // stock-3 because it had none: saving replaces the recipe by what the fields hold.
    ASSERT_EQ(bath->recipe.size(), 1u);
    EXPECT_EQ(bath->recipe[0].stockItemId, QStringLiteral("stock-2"));
    EXPECT_DOUBLE_EQ(bath->recipe[0].quantity, 1.5);
    EXPECT_DOUBLE_EQ(bath->laborCost, 150.5);
    // The row follows at once: 1.5 × 10 of material.
    EXPECT_EQ(miniValues(serviceRow(page)), QStringList({"Malzeme=" + money(15), "İşçilik=" + money(150.5),
                                                         "Toplam=" + money(165.5), "Brüt kâr=" + money(334.5)}));

    // Reopened: the labour with two decimals; an unreadable labour is said; emptied fields leave nothing.
    editRecipe(page, [](QWidget *dialog) {
        auto *labour = dialog->findChild<QLineEdit *>(QStringLiteral("laborCostField"));
        // Fractions come back with two decimals and a comma, whereas the whole quantity 2 above
        // was shown without decimals.
        EXPECT_EQ(labour->text(), QStringLiteral("150,50"));
        EXPECT_EQ(quantityField(dialog, "stock-2")->text(), QStringLiteral("1,50"));
        labour->setText(QStringLiteral("abc"));
        // Emptied before the first save, which the unreadable labour refuses. The second save then
        // stores both: no recipe lines, and zero for the empty labour field.
        quantityField(dialog, "stock-2")->clear();
        dialog->findChild<QPushButton *>(QStringLiteral("recipeSave"))->click();
        EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("recipeError"))->text(),
                  QStringLiteral("İşçilik maliyeti için geçerli bir tutar girin."));
        labour->clear();
        dialog->findChild<QPushButton *>(QStringLiteral("recipeSave"))->click();
    });
    EXPECT_TRUE(bath->recipe.empty());
    EXPECT_EQ(bath->laborCost, 0.0);
    // With its last line gone the service no longer counts as having a recipe, and the card
    // follows without reopening the page.
    EXPECT_EQ(cardValue(page, QStringLiteral("Reçeteli hizmet")), QStringLiteral("0"));
}

TEST_F(CostPageTest, WithoutCostManageTheEditorIsClosed) {
    // Erased before the page is built, so the button starts disabled. The user is still an owner,
    // which shows that the permission decides and not the role.
    owner->permissions.erase(UserPermission::costManage);
    CostPage *page = open();
    EXPECT_FALSE(serviceRow(page)->findChild<QPushButton *>(QStringLiteral("editRecipeButton"))->isEnabled());
}

TEST_F(CostPageTest, PagesAtThreeWidths) {
    if (qEnvironmentVariable("VORLA_SHOT_DIR").isEmpty()) GTEST_SKIP() << "pictures only on request";
    pickertest::ThemeScope look;
    const QString folder = qEnvironmentVariable("VORLA_SHOT_DIR");
    QDir().mkpath(folder);
    bath->recipe = {{QStringLiteral("stock-1"), 2}, {QStringLiteral("stock-2"), 1}};
    bath->laborCost = 120;
    for (const char *name : {"Genel muayene", "Kuduz aşısı", "Tırnak kesimi ve pati bakımı"}) {
        auto s = std::make_shared<ServiceItem>(*bath);
        s->id = QString::fromUtf8(name);
        s->name = QString::fromUtf8(name);
        // Cuts the copied two-line recipe to one line for names of odd length and to none for
        // even: the first two names have 13 and 11 characters, the last 28. The pictures so show
        // services with and without a recipe.
        s->recipe.resize(s->name.size() % 2);
        store.services.push_back(s);
    }
    // All six fall on today, so the page lists them without a change of range. The first and the
    // fourth are marked as not yet costed.
    for (int i = 0; i < 6; ++i) appointment(LocalDateTime(2026, 3, 7, 8 + i), 300 + 50 * i, 40, 120, i % 3 != 0);
    store.appointments[1]->costWarning = QStringLiteral("Şampuan: stok yetersiz");
    for (int width : {800, 1100, 1400}) {
        // Each width gets a fresh window and page, which are destroyed at the end of the round, so
        // no layout carries over to the next picture.
        QWidget frame;
        CostPage *page = showIn(frame, width, 1500);
        frame.grab().save(QStringLiteral("%1/cost_%2.png").arg(folder).arg(width));
        // The dialogs are pictured once, at the middle width, rather than again for every page
        // width.
        if (width == 1100) {
            auto *row = static_cast<ServiceCostRow *>(page->findChild<QWidget *>(QStringLiteral("serviceCostRow")));
            answerAfter(row->editRecipe(), [folder] {
                QWidget *dialog = openDialog(QStringLiteral("recipeEditorDialog"));
                ASSERT_TRUE(dialog);
                settle();
                dialog->grab().save(QStringLiteral("%1/recipe_editor.png").arg(folder));
            });
            answerAfter(page->chooseDateRange(), [folder] {
                QWidget *dialog = openDialog(QStringLiteral("appointmentRangeDialog"));
                ASSERT_TRUE(dialog);
                settle();
                dialog->grab().save(QStringLiteral("%1/cost_range.png").arg(folder));
            });
        }
    }
}
