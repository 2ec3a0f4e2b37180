#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/picker_test_support.h"
#include "core/access_support.h"
#include "core/records/business.h"
#include "core/records/stock.h"
#include "core/rules/permissions.h"
#include "core/store/app_store.h"
#include "core/store/app_store_branches.h"
#include "core/store/app_store_services.h"
#include "core/store/app_store_stock.h"
#include "core/store/app_store_stock_transfers.h"
#include "kit/keyboard_safe_dialog.h"
#include "kit/line_icons.h"
#include "kit/row_list.h"
#include "kit/stat_card.h"
#include "modules/services/services_page.h"
#include "modules/stock/stock_area.h"
#include "modules/stock/stock_dialogs.h"
#include "modules/stock/stock_lists.h"
#include "modules/stock/stock_page.h"
#include "modules/stock/stock_transfer_dialog.h"
#include "modules/suppliers/suppliers_area.h"
#include "shared/area_registry.h"
#include "support/test_environment.h"

using pickertest::answerAfter;
using pickertest::openDialog;
using pickertest::part;

namespace {

using P = UserPermission;
const QString kMain = QStringLiteral("branch-main");
const QString kNorth = QStringLiteral("branch-north");

struct StockPages : ::testing::Test {
    TestEnvironment env;
    AppStore store;
    AreaRegistry areas;
    QWidget window;
    std::shared_ptr<AppUser> owner;

    void SetUp() override {
        registerStockArea(areas);
        registerSuppliersArea(areas);
        accesstest::addBranch(store, kMain, true, true)->name = QStringLiteral("Merkez");
        owner = accesstest::addUser(store, QStringLiteral("owner"), roles::owner);
        accesstest::signIn(store, QStringLiteral("owner"));
        owner->permissions = AppStore::defaultPermissionsForRole(roles::owner);
    }
    void TearDown() override {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QDialog *>(w); dialog && dialog->isVisible()) dialog->reject();
    }
    template <class Page>
    Page *open(Page *page, int width = 1280, int height = 820) {
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(page);
        window.resize(width, height);
        window.show();
        settle();
        return page;
    }
    static void settle() {
        for (int i = 0; i < 4; ++i) QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::shared_ptr<ServiceItem> service(const char *name, bool active = true) {
        EXPECT_EQ(addService(store, {.name = QString::fromUtf8(name),
                                     .durationMinutes = 45,
                                     .standardPrice = 100,
                                     .loyalPrice = 90,
                                     .vipPrice = 80,
                                     .taxSpec = TaxSpec(20, TaxPriceMode::inclusive, TaxTreatment::taxable)}),
                  std::nullopt);
        store.services.back()->isActive = active;
        return store.services.back();
    }
    std::shared_ptr<StockItem> item(const char *name, double quantity, double minimum, const QString &barcode = {}) {
        StockItemForm form;
        form.name = QString::fromUtf8(name);
        form.quantity = quantity;
        form.minimumLevel = minimum;
        form.unitCost = 10;
        form.barcode = barcode;
        EXPECT_EQ(addStockItem(store, form), std::nullopt) << name;
        return store.stockItems.back();
    }
    // Pictures for a look at the pages, only when asked for (VORLA_SHOT_DIR names the folder).
    static void shot(QWidget &widget, const QString &name) {
        const QString folder = qEnvironmentVariable("VORLA_SHOT_DIR");
        if (folder.isEmpty()) return;
        QDir().mkpath(folder);
        settle();
        widget.grab().save(QStringLiteral("%1/%2.png").arg(folder, name));
    }
};

QStringList names(const std::vector<std::shared_ptr<StockItem>> &items) {
    QStringList list;
    for (const auto &i : items) list << i->name;
    return list;
}

}  // namespace

// ---- Services

TEST_F(StockPages, ServicesListActiveFirstAndOfferTheirActionsToManagersOnly) {
    service("Tırnak kesimi");
    service("Aşı");
    service("Banyo", false);
    service("muayene");
    auto *page = open(new ServicesPage(store));
    QStringList order;
    for (const auto &s : page->listed().records()) order << s->name;
    EXPECT_EQ(order, QStringList({"Aşı", "muayene", "Tırnak kesimi", "Banyo"}));
    EXPECT_TRUE(page->findChild<QPushButton *>(QStringLiteral("addService")));
    auto *table = page->findChild<QTableView *>(QStringLiteral("servicesTable"));
    ASSERT_TRUE(table);
    EXPECT_FALSE(table->isColumnHidden(7));
    EXPECT_EQ(page->listed().data(page->listed().index(0, 3)).toString(), QStringLiteral("%20 · Dahil"));

    const ExportDocumentData doc = page->exportDocument();
    EXPECT_EQ(doc.title, QStringLiteral("Vorla • Hizmet ve fiyat listesi"));
    EXPECT_EQ(doc.subtitle, QStringLiteral("4 hizmet"));
    EXPECT_EQ(doc.summary[1].value, QStringLiteral("3"));
    EXPECT_EQ(doc.summary[2].value, QStringLiteral("1"));
    EXPECT_EQ(doc.sections[0].rows[0],
              QStringList({"Aşı", "45 dk", "100,00 TL", "90,00 TL", "80,00 TL", "%20 · Dahil", "Aktif"}));

    // Pausing moves a service below the active ones.
    setServiceActive(store, *store.services[1], false);
    settle();
    EXPECT_EQ(page->listed().records()[2]->name, QStringLiteral("Aşı"));
    EXPECT_EQ(page->listed().records().front()->name, QStringLiteral("muayene"));

    owner->role = roles::reception;
    owner->permissions = {P::servicesView};
    Q_EMIT store.sessionChanged();
    settle();
    EXPECT_FALSE(page->findChild<QPushButton *>(QStringLiteral("addService")));
    EXPECT_TRUE(table->isColumnHidden(7));
}

// A change naming one service remakes that row's widgets alone; the first use of a service blocks its delete.
TEST_F(StockPages, AChangeOfOneServiceRemakesItsRowAlone) {
    const auto vaccine = service("Aşı");
    const auto bath = service("Banyo");
    auto *page = open(new ServicesPage(store));
    store.notifyViews(StoreChange::ofSettings());  // the fixture's sign-in, told once
    settle();
    auto *table = page->findChild<QTableView *>(QStringLiteral("servicesTable"));
    ASSERT_TRUE(table);
    const auto actions = [&](int row) { return table->indexWidget(page->listed().index(row, 7)); };
    QWidget *vaccineActions = actions(0);
    QWidget *bathActions = actions(1);

    vaccine->standardPrice = 120;
    store.notifyViews(StoreChange::record(Collection::services, vaccine->id));
    settle();
    EXPECT_NE(actions(0), vaccineActions);
    EXPECT_EQ(actions(1), bathActions);
    EXPECT_FALSE(bathActions->findChild<QToolButton *>(QStringLiteral("serviceDelete"))->property("blocked").toBool());

    auto visit = std::make_shared<Appointment>();
    visit->id = QStringLiteral("appointment-bath");
    visit->serviceId = bath->id;
    store.appointments.push_back(visit);
    store.notifyViews(StoreChange::record(Collection::appointments, visit->id));
    settle();
    ASSERT_NE(actions(1), bathActions);
    EXPECT_TRUE(actions(1)->findChild<QToolButton *>(QStringLiteral("serviceDelete"))->property("blocked").toBool());
}

TEST_F(StockPages, AnEmptyCatalogueSaysSoAndStillExports) {
    auto *page = open(new ServicesPage(store));
    auto *empty = page->findChild<QLabel *>(QStringLiteral("servicesEmpty"));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isVisible());
    const ExportDocumentData doc = page->exportDocument();
    EXPECT_EQ(doc.summary[0].value, QStringLiteral("0"));
    EXPECT_TRUE(doc.sections[0].rows.isEmpty());
}

TEST_F(StockPages, TheServiceDialogChecksItsFieldsAndNames) {
    service("muayene");
    auto *page = open(new ServicesPage(store));
    pickertest::ThemeScope look;
    answerAfter(page->showServiceDialog(), [&] {
        QWidget *dialog = openDialog(QStringLiteral("serviceDialog"));
        ASSERT_TRUE(dialog);
        auto *name = part<QLineEdit>(dialog, "serviceName");
        auto *save = part<QPushButton>(dialog, "serviceSave");
        auto *error = part<QLabel>(dialog, "serviceFormError");
        name->setText(QStringLiteral("  Muayene "));
        part<QLineEdit>(dialog, "serviceStandardPrice")->setText(QStringLiteral("2.345,50"));
        part<QLineEdit>(dialog, "serviceLoyalPrice")->setText(QStringLiteral("0"));
        save->click();
        EXPECT_EQ(error->text(), QStringLiteral("Zorunlu alanları geçerli biçimde doldurun.")) << "a price is empty";
        part<QLineEdit>(dialog, "serviceVipPrice")->setText(QStringLiteral("1 250"));
        shot(*dialog, QStringLiteral("service_dialog"));
        save->click();
        EXPECT_EQ(error->text(), QStringLiteral("Aynı adla başka bir hizmet bulunuyor."));
        name->setText(QStringLiteral("Kontrol"));
        auto *treatment = part<QComboBox>(dialog, "serviceTreatment");
        treatment->setCurrentIndex(treatment->findData(int(TaxTreatment::exempt)));
        save->click();
        EXPECT_FALSE(dialog->isVisible());
    });
    ASSERT_EQ(store.services.size(), 2u);
    const ServiceItem &made = *store.services.back();
    EXPECT_EQ(made.name, QStringLiteral("Kontrol"));
    EXPECT_EQ(made.standardPrice, 2345.5);
    EXPECT_EQ(made.vipPrice, 1250.0);
    EXPECT_EQ(made.durationMinutes, 45);
    EXPECT_EQ(made.taxSpec, TaxSpec(0, TaxPriceMode::inclusive, TaxTreatment::exempt));

    // An old service without a tax treatment offers it back; its rate 18 stands among the offered rates.
    store.services.front()->taxSpec = TaxSpec(18, TaxPriceMode::exclusive, TaxTreatment::taxable);
    answerAfter(page->showServiceDialog(store.services.front()), [&] {
        QWidget *dialog = openDialog(QStringLiteral("serviceDialog"));
        ASSERT_TRUE(dialog);
        auto *rate = part<QComboBox>(dialog, "serviceRate");
        QStringList rates;
        for (int i = 0; i < rate->count(); ++i) rates << rate->itemText(i);
        EXPECT_EQ(rates, QStringList({"%1", "%10", "%18", "%20"}));
        EXPECT_EQ(part<QComboBox>(dialog, "serviceTreatment")->count(), 3);
        EXPECT_EQ(part<QLineEdit>(dialog, "serviceStandardPrice")->text(), QStringLiteral("100,00"));
        part<QPushButton>(dialog, "serviceSave")->click();
        EXPECT_FALSE(dialog->isVisible()) << "keeping its own name is accepted";
    });
}

// A blank save shows each form dialog's refusal: from 700 px of window the dialog grows for it (no scroll bar, the
// title in sight); narrower, the service dialog is the narrow form whose body scrolls.
TEST_F(StockPages, FormDialogsGrowForTheirRefusal) {
    const auto food = item("Mama", 5, 1);
    auto *page = open(new ServicesPage(store), 1280, 880);
    pickertest::ThemeScope look;
    struct Case {
        const char *dialog;
        const char *save;
        const char *error;
        const char *refusal;  // none: the store's own text
    };
    const Case cases[] = {
        {"serviceDialog", "serviceSave", "serviceFormError", "Zorunlu alanları geçerli biçimde doldurun."},
        {"stockItemDialog", "stockItemSave", "stockItemError", nullptr},
        {"stockMovementDialog", "movementSave", "movementError", nullptr},
    };
    for (const int width : {1280, 699}) {
        window.resize(width, 880);
        settle();
        for (const Case &c : cases) {
            const QString name = QString::fromLatin1(c.dialog);
            if (width < 700 && name != QStringLiteral("serviceDialog")) continue;
            SCOPED_TRACE(std::string(c.dialog) + " " + std::to_string(width));
            auto check = [&] {
                QWidget *dialog = openDialog(name);
                ASSERT_TRUE(dialog);
                settle();
                auto *scroll = dialog->findChild<QScrollArea *>(QStringLiteral("alertBody"));
                ASSERT_TRUE(scroll);
                auto *save = part<QPushButton>(dialog, c.save);
                if (auto *field = part<QLineEdit>(dialog, "serviceDuration")) field->clear();
                save->click();
                settle();
                auto *error = part<QLabel>(dialog, c.error);
                EXPECT_TRUE(error->isVisible());
                if (c.refusal) {
                    EXPECT_EQ(error->text(), QString::fromUtf8(c.refusal));
                } else {
                    EXPECT_FALSE(error->text().isEmpty());
                }
                EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
                const QRect seen = scroll->viewport()->rect();
                EXPECT_TRUE(seen.contains(QRect(error->mapTo(scroll->viewport(), QPoint()), error->size())));
                if (width >= 700) {
                    EXPECT_FALSE(static_cast<KeyboardStableAlertDialog *>(dialog)->isNarrowForm());
                    EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0);
                    EXPECT_EQ(part<QWidget>(dialog, "alertTitle")->mapTo(scroll->viewport(), QPoint()).y(), 0);
                } else {
                    EXPECT_TRUE(static_cast<KeyboardStableAlertDialog *>(dialog)->isNarrowForm());
                }
                shot(*dialog, QStringLiteral("%1_refused_%2").arg(name).arg(width));
                static_cast<QDialog *>(dialog)->reject();
            };
            if (name == QStringLiteral("serviceDialog"))
                answerAfter(page->showServiceDialog(), check);
            else if (name == QStringLiteral("stockItemDialog"))
                answerAfter(showStockItemDialog(page, store, areas, nullptr), check);
            else
                answerAfter(showStockMovementDialog(page, store, areas, food), check);
        }
    }
}

// Archiving a card is asked first; the filled "Sil / arşivle" carries a dustbin.
TEST_F(StockPages, TheArchiveQuestionsYesCarriesADustbin) {
    const auto food = item("Mama", 5, 1);
    auto *page = open(new StockPage(store, areas));
    pickertest::ThemeScope look;
    answerAfter(page->confirmArchiveStock(food), [&] {
        QWidget *dialog = openDialog(QStringLiteral("stockArchiveDialog"));
        ASSERT_TRUE(dialog);
        auto *yes = part<QPushButton>(dialog, "confirmYes");
        EXPECT_EQ(yes->text(), QStringLiteral("Sil / arşivle"));
        EXPECT_EQ(yes->icon().pixmap(18, 18).toImage(),
                  lineIcon(LineIcon::remove, theme::onPrimary).pixmap(18, 18).toImage());
        shot(*dialog, QStringLiteral("stock_archive_question"));
        yes->click();
    });
    EXPECT_FALSE(food->isActive);
}

// ---- Stock page

TEST_F(StockPages, TheStockPageFiguresSortsFiltersAndExports) {
    for (int i = 0; i < 11; ++i) item(QStringLiteral("Ürün %1").arg(i, 2, 10, QLatin1Char('0')).toUtf8(), 5, 1);
    const auto empty = item("Eldiven", 0, 0, QStringLiteral("8690001"));
    const auto low = item("Gazlı bez", 2, 3);
    const auto archived = item("Eski mama", 4, 1);
    toggleStockItemActive(store, *archived);
    low->supplier = QStringLiteral("Medikal A.Ş.");
    auto *page = open(new StockPage(store, areas));

    const StockPage::Figures f = page->figures();
    EXPECT_EQ(f.active, 13);
    EXPECT_EQ(f.low, 2) << "an item at 0 with minimum 0 is low too";
    EXPECT_EQ(f.out, 1);
    EXPECT_DOUBLE_EQ(f.value, (55 + 2) * 10.0);
    EXPECT_EQ(names(page->lowItems()), QStringList({"Eldiven", "Gazlı bez"}));
    EXPECT_EQ(page->listed().rowCount(), 13);
    EXPECT_EQ(names(page->shownItems()).mid(0, 3), QStringList({"Eldiven", "Gazlı bez", "Ürün 00"}));
    EXPECT_TRUE(page->findChild<QWidget *>(QStringLiteral("lowStockBanner")));
    EXPECT_FALSE(page->findChild<QPushButton *>(QStringLiteral("stockTransfer"))) << "one branch: no transfers";
    EXPECT_TRUE(page->findChild<QPushButton *>(QStringLiteral("newStockItem")));

    // The search matches any part of the texts; a page past the end shows the last one.
    page->setPage(2);
    page->setSearchText(QStringLiteral("medikal"));
    settle();
    EXPECT_EQ(names(page->shownItems()), QStringList({"Gazlı bez"}));
    EXPECT_EQ(page->shownPage(), 1);
    page->setSearchText(QString());
    settle();
    EXPECT_EQ(page->shownPage(), 2) << "the stored page comes back";

    page->setShowInactive(true);
    settle();
    const ExportDocumentData doc = page->exportDocument();
    EXPECT_EQ(doc.subtitle, QStringLiteral("Merkez · aktif ve pasif stok kartları"));
    EXPECT_EQ(doc.sections[0].rows.size(), 14);
    QStringList archivedRow;
    for (const auto &row : doc.sections[0].rows)
        if (row[0] == QStringLiteral("Eski mama")) archivedRow = row;
    ASSERT_EQ(archivedRow.size(), 10);
    EXPECT_EQ(archivedRow[7], QStringLiteral("-"));
    EXPECT_EQ(archivedRow[9], QStringLiteral("Pasif"));
    EXPECT_EQ(doc.summary[3].value, QStringLiteral("570,00 TL"));
}

// Without a rebuild from the test: an edit of one card remakes its row alone; a movement changes the
// figures, the banner and the order.
TEST_F(StockPages, ChangesReachTheRowsAndFiguresTheyTouch) {
    const auto bandage = item("Bandaj", 5, 1);
    const auto gauze = item("Gazlı bez", 5, 1);
    auto *page = open(new StockPage(store, areas));
    auto rowOf = [page](const StockItem &i) {
        for (QWidget *row : page->findChildren<QWidget *>(QStringLiteral("stockRow")))
            if (row->isVisible() && row->property("stockItemId").toString() == i.id) return row;
        return static_cast<QWidget *>(nullptr);
    };
    auto lowFigure = [page] {
        for (auto *card : page->findChildren<StatCard *>(QStringLiteral("stockFigure1")))
            if (card->isVisible()) return card->valueLabel()->text();
        return QString();
    };
    QWidget *bandageRow = rowOf(*bandage);
    QWidget *gauzeRow = rowOf(*gauze);
    ASSERT_TRUE(bandageRow && gauzeRow);
    EXPECT_EQ(lowFigure(), QStringLiteral("0"));

    gauze->supplier = QStringLiteral("Medikal A.Ş.");
    store.notifyViews(StoreChange::record(Collection::stockItems, gauze->id));
    settle();
    EXPECT_EQ(rowOf(*bandage), bandageRow);
    ASSERT_NE(rowOf(*gauze), gauzeRow);
    EXPECT_EQ(rowOf(*gauze)->findChild<QLabel *>(QStringLiteral("stockSupplier"))->text(),
              QStringLiteral("Medikal A.Ş."));

    ASSERT_EQ(addStockMovement(store, *gauze, StockMovementType::stockOut, 4, QString(), LocalDateTime::now()),
              std::nullopt);
    settle();
    EXPECT_EQ(names(page->shownItems()), QStringList({"Gazlı bez", "Bandaj"}));
    EXPECT_EQ(lowFigure(), QStringLiteral("1"));
    EXPECT_TRUE(page->findChild<QWidget *>(QStringLiteral("lowStockBanner")));
}

TEST_F(StockPages, ThePageFollowsTheBranchesTheUserMaySee) {
    accesstest::addBranch(store, kNorth)->name = QStringLiteral("Kuzey");
    item("Gazlı bez", 5, 1);
    auto *page = open(new StockPage(store, areas));
    EXPECT_TRUE(page->findChild<QPushButton *>(QStringLiteral("stockTransfer")));
    // A user of the north branch alone, looking at main: the page shows north and offers no changes.
    owner->role = roles::reception;
    owner->permissions = {P::stockView};
    accesstest::addStaff(store, QStringLiteral("staff-1"), {kNorth});
    owner->linkedStaffId = QStringLiteral("staff-1");
    Q_EMIT store.sessionChanged();
    settle();
    page->rebuild();
    EXPECT_EQ(page->pageBranchId(), kNorth);
    EXPECT_FALSE(page->mayManage());
    EXPECT_FALSE(page->findChild<QPushButton *>(QStringLiteral("newStockItem")));
    EXPECT_FALSE(page->findChild<QPushButton *>(QStringLiteral("stockMove")));
}

TEST_F(StockPages, SearchHistoryAndTheirRows) {
    const auto glove = item("Eldiven", 5, 1, QStringLiteral(" ABC-12 "));
    const auto other = item("Bandaj", 5, 1, QStringLiteral("abc-12"));
    const auto archived = item("Aşı kutusu", 5, 1, QStringLiteral("ABC-99"));
    toggleStockItemActive(store, *archived);
    auto rows = stockSearchRows(store, QStringLiteral("abc"), false);
    EXPECT_EQ(names(rows), QStringList({"Bandaj", "Eldiven"}));
    EXPECT_EQ(stockRowByBarcode(rows, QStringLiteral("ABC-12")), glove) << "exact and case-sensitive";
    EXPECT_EQ(stockRowByBarcode(rows, QStringLiteral("ABC-1")), nullptr);
    EXPECT_EQ(names(stockSearchRows(store, QStringLiteral("abc"), true)).size(), 3);

    // The history: this branch, the kind and whole days.
    store.currentBranchId = kMain;
    ASSERT_EQ(addStockMovement(store, *glove, StockMovementType::adjustment, -2, QStringLiteral("Sayım"),
                               LocalDateTime(2026, 3, 5, 23, 59)),
              std::nullopt);
    ASSERT_EQ(addStockMovement(store, *glove, StockMovementType::stockIn, 3, QStringLiteral("Alış"),
                               LocalDateTime(2026, 3, 6, 0, 0)),
              std::nullopt);
    auto moved = std::make_shared<StockMovement>(*store.stockMovements.front());
    moved->id = QStringLiteral("movement-other-branch");
    moved->branchId = kNorth;
    store.stockMovements.push_back(moved);
    const auto all = stockHistoryRows(store, glove->id, kMain, StockHistoryKind::all, std::nullopt);
    EXPECT_EQ(all.size(), 3u) << "the opening, the count and the receipt";
    const StockHistoryRange day{LocalDateTime(2026, 3, 5), LocalDateTime(2026, 3, 5)};
    const auto ofDay = stockHistoryRows(store, glove->id, kMain, StockHistoryKind::all, day);
    ASSERT_EQ(ofDay.size(), 1u);
    EXPECT_TRUE(stockMovementIsOutgoing(*ofDay[0]));
    EXPECT_EQ(stockMovementQuantityText(*ofDay[0], glove->unit), QStringLiteral("-2 adet"));
    EXPECT_EQ(stockHistoryRows(store, glove->id, kMain, StockHistoryKind::adjustment, std::nullopt).size(), 1u);

    // Enter with a complete barcode picks the card in the dialog.
    auto *page = open(new StockPage(store, areas));
    pickertest::ThemeScope look;
    const auto picked = answerAfter(page->showStockSearchDialog(), [&] {
        QWidget *dialog = openDialog(QStringLiteral("stockSearchDialog"));
        ASSERT_TRUE(dialog);
        auto *field = part<QLineEdit>(dialog, "stockSearchField");
        field->setText(QStringLiteral("abc"));
        shot(*dialog, QStringLiteral("stock_search"));
        field->setText(QStringLiteral("ABC-12 "));
        Q_EMIT field->returnPressed();
    });
    EXPECT_EQ(picked, glove);
    settle();
    EXPECT_EQ(page->searchText(), QStringLiteral("Eldiven"));
    answerAfter(page->showHistoryDialog(glove), [&] {
        QWidget *dialog = openDialog(QStringLiteral("stockHistoryDialog"));
        ASSERT_TRUE(dialog);
        auto *list = dialog->findChild<QWidget *>(QStringLiteral("stockHistoryList"));
        ASSERT_TRUE(list);
        EXPECT_EQ(static_cast<kit::RowList *>(list)->rows().size(), 3u);
        shot(*dialog, QStringLiteral("stock_history"));
    });
    Q_UNUSED(other);
}

TEST_F(StockPages, TheItemAndMovementDialogsReadTheirNumbers) {
    auto *page = open(new StockPage(store, areas));
    pickertest::ThemeScope look;
    answerAfter(page->showStockItemDialog(), [&] {
        QWidget *dialog = openDialog(QStringLiteral("stockItemDialog"));
        ASSERT_TRUE(dialog);
        part<QLineEdit>(dialog, "stockItemName")->setText(QStringLiteral("Gazlı bez"));
        part<QLineEdit>(dialog, "stockItemMinimum")->setText(QStringLiteral("1.2500"));
        part<QPushButton>(dialog, "stockItemSave")->click();
        EXPECT_EQ(part<QLabel>(dialog, "stockItemError")->text(),
                  QStringLiteral("Miktar alanlarına geçerli bir sayı girin."));
        part<QLineEdit>(dialog, "stockItemMinimum")->setText(QStringLiteral("12,5"));
        part<QLineEdit>(dialog, "stockItemOpening")->setText(QStringLiteral("8"));
        shot(*dialog, QStringLiteral("stock_item_dialog"));
        part<QPushButton>(dialog, "stockItemSave")->click();
        EXPECT_FALSE(dialog->isVisible());
    });
    ASSERT_EQ(store.stockItems.size(), 1u);
    const auto gauze = store.stockItems.front();
    EXPECT_EQ(gauze->minimumLevel, 12.5);
    EXPECT_EQ(gauze->quantity, 8.0);

    answerAfter(page->showMovementDialog(gauze), [&] {
        QWidget *dialog = openDialog(QStringLiteral("stockMovementDialog"));
        ASSERT_TRUE(dialog);
        auto *quantity = part<QLineEdit>(dialog, "movementQuantity");
        auto *save = part<QPushButton>(dialog, "movementSave");
        auto *error = part<QLabel>(dialog, "movementError");
        auto *kind = part<QComboBox>(dialog, "movementKind");
        kind->setCurrentIndex(1);  // after the purchase: the sale
        Q_EMIT kind->activated(1);
        quantity->setText(QStringLiteral("-2"));
        save->click();
        EXPECT_EQ(error->text(), QStringLiteral("Geçerli bir miktar girin.")) << "a sale of -2";
        quantity->setText(QStringLiteral("2"));
        save->click();
        EXPECT_EQ(error->text(), QStringLiteral("Geçerli bir satış fiyatı girin.")) << "a blank sale price";
        shot(*dialog, QStringLiteral("stock_movement_dialog"));
        kind->setCurrentIndex(2);
        Q_EMIT kind->activated(2);
        EXPECT_TRUE(error->text().isEmpty());
        quantity->setText(QStringLiteral("-2"));
        save->click();
        EXPECT_FALSE(dialog->isVisible());
    });
    EXPECT_EQ(gauze->quantity, 6.0);
    EXPECT_EQ(store.stockMovements.front()->type, StockMovementType::adjustment);
    EXPECT_EQ(store.stockMovements.front()->quantity, -2.0);
}

// ---- Transfers

TEST_F(StockPages, TheTransferPanelComposesRequestsAndTakesSteps) {
    accesstest::addBranch(store, kNorth)->name = QStringLiteral("Kuzey");
    const auto gauze = item("Gazlı bez", 5, 1);
    const auto trace = item("İz miktar", 0, 0);
    store.currentBranchId = kMain;
    branchStockBalance(store, trace->id, kMain)->quantity = 0.00005;
    store.currentBranchId = kNorth;
    StockTransferPanel panel(store);
    panel.resize(840, 700);
    EXPECT_EQ(panel.requestingBranchId(), kNorth);
    EXPECT_EQ(panel.sourceBranchId(), kMain);
    EXPECT_EQ(names(panel.offeredItems()), QStringList({"Gazlı bez"})) << "0.00005 is not offered";

    panel.addLine();
    EXPECT_EQ(panel.errorText(), QStringLiteral("Talep edilecek ürünü seçin."));
    panel.selectItem(gauze);
    panel.setQuantityText(QStringLiteral("6"));
    panel.addLine();
    EXPECT_EQ(panel.errorText(), QStringLiteral("Miktar sıfırdan büyük olmalı ve kaynak mağaza stoğunu aşmamalıdır."));
    panel.setQuantityText(QStringLiteral("2,5"));
    panel.addLine();
    panel.selectItem(gauze);
    panel.setQuantityText(QStringLiteral("1"));
    panel.addLine();
    ASSERT_EQ(panel.lines().size(), 1u);
    EXPECT_EQ(panel.lines()[0].second, 1.0) << "the second line replaces the first";
    panel.setQuantityText(QStringLiteral("2,5"));
    panel.selectItem(gauze);
    panel.addLine();
    auto *lineText = panel.findChild<QLabel *>(QStringLiteral("transferLineQuantity"));
    ASSERT_TRUE(lineText);
    EXPECT_EQ(lineText->text(), QStringLiteral("2,50 adet"));

    runTask(panel.sendRequest());
    EXPECT_TRUE(panel.errorText().isEmpty());
    EXPECT_TRUE(panel.lines().empty());
    ASSERT_EQ(store.stockTransfers.size(), 1u);
    const QString id = store.stockTransfers.front()->id;
    runTask(panel.runAction(id, QStringLiteral("ship")));
    EXPECT_EQ(store.stockTransfers.front()->status, StockTransferStatus::inTransit);

    // Changing a branch empties the lines.
    panel.selectItem(gauze);
    panel.setQuantityText(QStringLiteral("1"));
    panel.addLine();
    panel.chooseSourceBranch(kMain);
    EXPECT_TRUE(panel.lines().empty());

    // Only twelve cards, the count counts all.
    for (int i = 0; i < 13; ++i) {
        auto copy = std::make_shared<StockTransfer>(*store.stockTransfers.front());
        copy->id = QStringLiteral("stock-transfer-x-%1").arg(i);
        copy->createdAt = LocalDateTime(2026, 1, 1).addDays(i);
        store.stockTransfers.push_back(copy);
    }
    panel.redraw();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(panel.findChild<QLabel *>(QStringLiteral("transferCount"))->text(), QStringLiteral("14 belge"));
    EXPECT_EQ(panel.findChildren<QWidget *>(QStringLiteral("transferCard")).size(), 12);
    pickertest::ThemeScope look;
    panel.findChild<QPushButton *>(QStringLiteral("transferCardHead"))->click();
    settle();
    panel.show();
    shot(panel, QStringLiteral("stock_transfer_panel"));
}

// The item picker of a request stands whole in a 1280 px window: its content within the dialog, the dialog within
// the window.
TEST_F(StockPages, TheTransferItemPickerFitsItsWindow) {
    pickertest::ThemeScope look;
    accesstest::addBranch(store, kNorth)->name = QStringLiteral("Kuzey");
    item("Kedi maması yetişkin tavuklu 15 kg", 5, 1, QStringLiteral("8690001234567"));
    item("Gazlı bez", 5, 1);
    store.currentBranchId = kNorth;
    QWidget host;
    host.resize(1280, 800);
    auto *layout = new QVBoxLayout(&host);
    auto *panel = new StockTransferPanel(store);
    layout->addWidget(panel);
    host.show();
    settle();
    bool seen = false;
    QTimer::singleShot(0, [&] {
        QWidget *dialog = nullptr;
        for (int i = 0; i < 50 && !dialog; ++i) {
            settle();
            dialog = openDialog(QStringLiteral("transferItemPicker"));
        }
        ASSERT_TRUE(dialog);
        seen = true;
        QWidget *content = part<QWidget>(dialog, "transferPickerContent");
        ASSERT_TRUE(content);
        EXPECT_TRUE(dialog->rect().contains(QRect(content->mapTo(dialog, QPoint()), content->size())))
            << content->width() << " in " << dialog->width();
        EXPECT_LE(dialog->width(), 720);
        EXPECT_LE(dialog->height(), host.height());
        shot(*dialog, QStringLiteral("transfer_item_picker_1280"));
        static_cast<QDialog *>(dialog)->reject();
    });
    part<QPushButton>(panel, "transferItem")->click();
    for (int i = 0; i < 100 && (!seen || openDialog(QStringLiteral("transferItemPicker"))); ++i) settle();
    EXPECT_TRUE(seen);
}

TEST_F(StockPages, PagesAtThreeWidths) {
    if (qEnvironmentVariable("VORLA_SHOT_DIR").isEmpty()) GTEST_SKIP() << "pictures only on request";
    pickertest::ThemeScope look;
    accesstest::addBranch(store, kNorth)->name = QStringLiteral("Kuzey");
    service("Genel muayene");
    service("Karma aşı");
    service("Tırnak kesimi", false);
    store.services[1]->taxSpec = TaxSpec(10, TaxPriceMode::exclusive, TaxTreatment::taxable);
    const char *names[] = {"Nitril eldiven",       "Gazlı bez",
                           "Steril enjektör 5 ml", "Kedi maması 2 kg",
                           "Antiseptik solüsyon",  "Pamuk",
                           "Serum fizyolojik",     "Bandaj",
                           "Tüy bakım şampuanı",   "Kulak temizleyici",
                           "Ağrı kesici tablet",   "Parazit damlası"};
    for (int i = 0; i < 12; ++i) {
        auto made =
            item(names[i], i % 4 == 0 ? 0 : 3 + i, 4, i % 3 ? QStringLiteral("86900%1").arg(1000 + i) : QString());
        made->supplier = i % 2 ? QStringLiteral("Medikal Dağıtım A.Ş.") : QString();
        made->category = i % 2 ? QStringLiteral("Sarf") : QStringLiteral("Perakende");
    }
    for (int width : {800, 1100, 1400}) {
        QWidget frame;
        auto *layout = new QVBoxLayout(&frame);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *stock = new StockPage(store, areas);
        layout->addWidget(stock);
        frame.resize(width, 1300);
        frame.show();
        settle();
        stock->rebuild();
        shot(frame, QStringLiteral("stock_%1").arg(width));
        delete stock;
        auto *services = new ServicesPage(store);
        layout->addWidget(services);
        frame.resize(width, 600);
        settle();
        shot(frame, QStringLiteral("services_%1").arg(width));
    }
}
