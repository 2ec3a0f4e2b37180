#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/picker_test_support.h"
#include "core/access_support.h"
#include "core/records/business.h"
#include "core/records/finance.h"
#include "core/rules/permissions.h"
#include "core/store/app_store.h"
#include "core/store/app_store_services.h"
#include "core/store/app_store_staff.h"
#include "core/store/app_store_users.h"
#include "modules/staff/staff_editor_dialog.h"
#include "modules/staff/staff_finance_dialogs.h"
#include "modules/staff/staff_page.h"
#include "modules/staff/staff_report_dialog.h"
#include "modules/users/user_dialogs.h"
#include "modules/users/users_page.h"
#include "support/test_environment.h"

using pickertest::openDialog;
using pickertest::part;

namespace {

using P = UserPermission;

// Runs the interaction as soon as the dialog with the key shows, then waits for the task; whatever is still
// open afterwards is rejected so that a failed check never leaves the test waiting.
template <class T>
T whenOpen(const QString &key, QCoro::Task<T> task, std::function<void(QWidget *)> interact) {
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, key, interact] {
        QWidget *dialog = openDialog(key);
        if (!dialog) return;
        timer->stop();
        timer->deleteLater();
        interact(dialog);
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible()) d->reject();
    });
    timer->start();
    return runTask(std::move(task));
}

QString allText(QWidget *root) {
    QStringList texts;
    for (auto *label : root->findChildren<QLabel *>())
        if (label->isVisibleTo(root)) texts << label->text();
    return texts.join(u'\n');
}

struct StaffPages : ::testing::Test {
    TestEnvironment env;
    AppStore store;
    QWidget window;
    std::shared_ptr<AppUser> owner;

    void SetUp() override {
        accesstest::addBranch(store, QStringLiteral("branch-main"), true, true)->name = QStringLiteral("Merkez");
        owner = accesstest::addUser(store, QStringLiteral("owner"), roles::owner, UserPermissionSet::all());
        owner->name = QStringLiteral("Ayşe Kaya");
        accesstest::signIn(store, owner->id);
        window.resize(1280, 860);
        window.show();
    }
    void TearDown() override {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QDialog *>(w); dialog && dialog->isVisible()) dialog->reject();
    }
    template <class Page>
    Page *open(Page *page, int width = 1280) {
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(page);
        window.resize(width, 860);
        settle();
        return page;
    }
    static void settle() {
        for (int i = 0; i < 4; ++i) QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::shared_ptr<StaffMember> member(const char *name, bool active = true, QStringList services = {}) {
        StaffForm form{.name = QString::fromUtf8(name), .title = QStringLiteral("Hekim")};
        form.serviceIds = services;
        EXPECT_EQ(addStaff(store, form), std::nullopt);
        store.staff.back()->isActive = active;
        return store.staff.back();
    }
};

}  // namespace

TEST_F(StaffPages, TheFilterChipsCountAndTheEmptyTextsFollowTheFilter) {
    member("Deniz Ak");
    member("Ece Arslan", false, {QStringLiteral("service-gone")});
    auto *page = open(new StaffPage(store));
    auto cardsShown = [&] {
        int count = 0;
        for (QWidget *w : page->findChildren<QWidget *>(QStringLiteral("staffCard")))
            if (w->isVisibleTo(page)) ++count;
        return count;
    };
    EXPECT_EQ(cardsShown(), 1);
    QStringList chips;
    for (auto *chip : page->findChildren<QPushButton *>(QStringLiteral("staffFilterChip"))) chips << chip->text();
    EXPECT_EQ(chips,
              (QStringList{QStringLiteral("Aktif (1)"), QStringLiteral("Arşiv (1)"), QStringLiteral("Tümü (2)")}));
    page->setFilter(QStringLiteral("archived"));
    settle();
    EXPECT_EQ(cardsShown(), 1);
    EXPECT_TRUE(allText(page).contains(QStringLiteral("Henüz hizmet atanmadı.")));
    EXPECT_TRUE(allText(page).contains(QStringLiteral("Arşivlenmiş personel")));

    const struct {
        const char *filter;
        const char *text;
    } empties[] = {{"all", "Bu filtrede personel bulunmuyor."},
                   {"active", "Aktif personel bulunmuyor."},
                   {"archived", "Arşivlenmiş personel bulunmuyor."}};
    page->setSearchText(QStringLiteral("kimse"));
    for (const auto &e : empties) {
        page->setFilter(QString::fromLatin1(e.filter));
        settle();
        EXPECT_EQ(part<QLabel>(page, "staffEmptyText")->text(), QString::fromUtf8(e.text)) << e.filter;
    }
    page->setSearchText(QStringLiteral("ECE"));
    settle();
    EXPECT_EQ(cardsShown(), 1);
    store.currentBranchId = QStringLiteral("branch-2");
    page->rebuild();
    settle();
    EXPECT_EQ(part<QLabel>(page, "staffEmptyText")->text(),
              QStringLiteral("Seçili mağazada personel kaydı bulunmuyor."));
}

// Without a rebuild from the test: a change naming one member remakes that card alone and the counts follow.
TEST_F(StaffPages, AChangeOfOneMemberRemakesItsCardAlone) {
    const auto deniz = member("Deniz Ak");
    const auto ece = member("Ece Arslan");
    auto *page = open(new StaffPage(store));
    page->setFilter(QStringLiteral("all"));
    store.notifyViews(StoreChange::ofSettings());  // the fixture's sign-in, told once
    settle();
    const auto cardOf = [page](const StaffMember &m) -> QWidget * {
        for (QWidget *card : page->findChildren<QWidget *>(QStringLiteral("staffCard")))
            if (card->isVisibleTo(page) && card->property("staffId").toString() == m.id) return card;
        return nullptr;
    };
    QWidget *denizCard = cardOf(*deniz);
    QWidget *eceCard = cardOf(*ece);
    ASSERT_TRUE(denizCard && eceCard);
    const int width = eceCard->width();

    ece->isActive = false;
    store.notifyViews(StoreChange::record(Collection::staff, ece->id));
    settle();
    EXPECT_EQ(cardOf(*deniz), denizCard);
    ASSERT_TRUE(cardOf(*ece));
    EXPECT_NE(cardOf(*ece), eceCard);
    EXPECT_EQ(cardOf(*ece)->width(), width);
    EXPECT_TRUE(allText(cardOf(*ece)).contains(QStringLiteral("Arşivlenmiş personel")));
    QStringList chips;
    for (auto *chip : page->findChildren<QPushButton *>(QStringLiteral("staffFilterChip")))
        if (chip->isVisibleTo(page)) chips << chip->text();
    EXPECT_EQ(chips,
              (QStringList{QStringLiteral("Aktif (1)"), QStringLiteral("Arşiv (1)"), QStringLiteral("Tümü (2)")}));
}

TEST_F(StaffPages, TheEditorSavesANewMemberWithItsLoginAndDefaultCommission) {
    ASSERT_EQ(addService(store, {.name = QStringLiteral("Muayene"),
                                 .durationMinutes = 30,
                                 .standardPrice = 100,
                                 .loyalPrice = 100,
                                 .vipPrice = 100,
                                 .taxSpec = {}}),
              std::nullopt);
    const auto result = whenOpen(QStringLiteral("staffEditorDialog"), showStaffEditorDialog(&window, store, nullptr),
                                 [](QWidget *dialog) {
                                     EXPECT_EQ(part<QLineEdit>(dialog, "staffCommission")->text(), QStringLiteral("2"));
                                     part<QLineEdit>(dialog, "staffName")->setText(QStringLiteral("Deniz Ak"));
                                     part<QPushButton>(dialog, "staffSave")->click();
                                     // Without a title the store refuses and the dialog stays.
                                     EXPECT_EQ(part<QLabel>(dialog, "staffEditorErrorText")->text(),
                                               QStringLiteral("Ad soyad ve görev/uzmanlık zorunludur."));
                                     part<QLineEdit>(dialog, "staffTitle")->setText(QStringLiteral("Teknisyen"));
                                     part<QPushButton>(dialog, "staffServiceChip")->click();
                                     part<QAbstractButton>(dialog, "staffLoginSwitch")->click();
                                     part<QLineEdit>(dialog, "staffUsername")->setText(QStringLiteral("deniz"));
                                     part<QLineEdit>(dialog, "staffPassword")->setText(QStringLiteral("Gecici-123"));
                                     part<QCheckBox>(dialog, "permission_staffFinanceManage")->click();
                                     part<QPushButton>(dialog, "staffSave")->click();
                                 });
    ASSERT_TRUE(result.saved);
    const auto saved = store.staff.back();
    EXPECT_EQ(saved->serviceCommissionPercent, 2.0);
    EXPECT_EQ(saved->serviceIds, QStringList{store.services.front()->id});
    ASSERT_TRUE(result.user);
    EXPECT_EQ(result.user->username, QStringLiteral("deniz"));
    // The switch on is an active login, handed on as such to the cloud step.
    EXPECT_TRUE(result.user->isActive);
    EXPECT_TRUE(result.loginEnabled);
    // Ticking the finance right brought the rights it needs with it.
    EXPECT_TRUE(result.user->permissions.contains(P::staffFinanceView));
    EXPECT_TRUE(result.user->permissions.contains(P::staffView));
}

TEST_F(StaffPages, AManagerWithoutTheUsersRightCannotChangeALoginsRightsEmailOrPassword) {
    StaffForm form{.name = QStringLiteral("Deniz Ak"), .title = QStringLiteral("Teknisyen")};
    form.loginEnabled = true;
    form.username = QStringLiteral("deniz");
    form.password = QStringLiteral("Gecici-123");
    form.permissions = {P::dashboardView};
    ASSERT_EQ(addStaff(store, form), std::nullopt);
    const auto target = store.staff.back();
    const auto login = userForStaff(store, target->id);
    auto manager = accesstest::addUser(store, QStringLiteral("manager"), roles::manager,
                                       {P::staffView, P::staffManage, P::dashboardView, P::cashView});
    accesstest::signIn(store, manager->id);
    whenOpen(QStringLiteral("staffEditorDialog"), showStaffEditorDialog(&window, store, target), [](QWidget *dialog) {
        EXPECT_FALSE(part<QLineEdit>(dialog, "staffPassword")->isEnabled());
        EXPECT_FALSE(part<QLineEdit>(dialog, "staffEmail")->isEnabled());
        for (auto *box : dialog->findChildren<QCheckBox *>())
            EXPECT_FALSE(box->isEnabled()) << box->text().toStdString();
        part<QLineEdit>(dialog, "staffName")->setText(QStringLiteral("Deniz Akın"));
        part<QPushButton>(dialog, "staffSave")->click();
    });
    EXPECT_EQ(target->name, QStringLiteral("Deniz Akın"));
    EXPECT_EQ(login->permissions, AppStore::normalizePermissions({P::dashboardView}, roles::staff));

    // A user manager may tick only what he holds himself.
    manager->permissions.insert(P::usersManage);
    whenOpen(QStringLiteral("staffEditorDialog"), showStaffEditorDialog(&window, store, target), [](QWidget *dialog) {
        EXPECT_TRUE(part<QCheckBox>(dialog, "permission_cashView")->isEnabled());
        EXPECT_FALSE(part<QCheckBox>(dialog, "permission_stockView")->isEnabled());
    });
}

TEST_F(StaffPages, TheLedgerEntryDialogTakesACommaAndRefusesWhatIsNotAboveZero) {
    const auto target = member("Deniz Ak");
    whenOpen(QStringLiteral("ledgerEntryDialog"),
             showLedgerEntryDialog(&window, store, target, StaffLedgerType::advance), [](QWidget *dialog) {
                 for (const char *typed : {"", "0", "-5", "abc", "1,250.50"}) {
                     part<QLineEdit>(dialog, "ledgerAmount")->setText(QString::fromUtf8(typed));
                     part<QPushButton>(dialog, "ledgerSave")->click();
                     EXPECT_EQ(part<QLabel>(dialog, "ledgerError")->text(),
                               QStringLiteral("Sıfırdan büyük geçerli bir tutar girin."))
                         << typed;
                     EXPECT_TRUE(dialog->isVisible());
                 }
                 part<QLineEdit>(dialog, "ledgerAmount")->setText(QStringLiteral("12,5"));
                 part<QPushButton>(dialog, "ledgerSave")->click();
             });
    ASSERT_EQ(store.staffLedgerEntries.size(), 1u);
    EXPECT_EQ(store.staffLedgerEntries.front()->amount, 12.5);
    EXPECT_EQ(store.staffLedgerEntries.front()->description, QStringLiteral("Avans"));
}

TEST_F(StaffPages, FinanceDetailsSetTheSalaryAgainstAWholeMonthOnly) {
    const auto target = member("Deniz Ak");
    target->monthlySalary = 100;
    addStaffLedgerEntry(store, *target, StaffLedgerType::advance, 150, LocalDateTime(2026, 3, 10), {});
    const struct {
        LocalDateTime start;
        LocalDateTime end;
        const char *label;
        const char *value;
        bool positive;
    } cases[] = {{LocalDateTime(2026, 3, 1), LocalDateTime(2026, 4, 1), "Maaş + prim − avans − kesinti − ödeme",
                  "Kalan: ", false},
                 {LocalDateTime(2026, 3, 5), LocalDateTime(2026, 3, 21), "Seçili dönem net hareketi", "", false}};
    for (const auto &c : cases) {
        whenOpen(QStringLiteral("financeDetailsDialog"),
                 showFinanceDetails(&window, store, target, c.start, c.end, true), [&](QWidget *dialog) {
                     auto *box = dialog->findChild<QWidget *>(QStringLiteral("financeResult"));
                     ASSERT_TRUE(box);
                     EXPECT_TRUE(allText(box).contains(QString::fromUtf8(c.label)));
                     EXPECT_TRUE(part<QLabel>(box, "resultValue")->text().startsWith(QString::fromUtf8(c.value)));
                     EXPECT_EQ(box->property("positive").toBool(), c.positive);
                     EXPECT_EQ(dialog->findChild<QPushButton *>(QStringLiteral("financeHistoryButton"))->text(),
                               QStringLiteral("Hareket geçmişi (1)"));
                 });
    }
}

TEST_F(StaffPages, TheUsersPageCountsActiveUsersAndSwitchesItsRowsAt900) {
    auto other = accesstest::addUser(store, QStringLiteral("user-2"), roles::reception, {P::dashboardView});
    other->isActive = false;
    auto *page = open(new UsersPage(store), 900);
    EXPECT_EQ(part<QLabel>(page, "usersBadge")->text(), QStringLiteral("1"));
    EXPECT_TRUE(page->findChild<QWidget *>(QStringLiteral("userTableHeader")));
    EXPECT_TRUE(allText(page).contains(QStringLiteral("Personel bağlantısı yok")));
    EXPECT_TRUE(allText(page).contains(QStringLiteral("Şu an aktif")));
    window.resize(899, 860);
    settle();
    EXPECT_FALSE(page->findChild<QWidget *>(QStringLiteral("userTableHeader")));
    other->isActive = true;
    store.notifyListeners(StoreChange::record(Collection::users, other->id));
    settle();
    EXPECT_EQ(part<QLabel>(page, "usersBadge")->text(), QStringLiteral("2"));
}

// A row offers only what the store would do for the signed-in login: nothing on a login with a right it lacks nor on
// the owner's, no deletion or deactivation of its own, everything on a login it outranks.
TEST_F(StaffPages, TheUsersPageOffersOnlyTheChangesTheLoginMayMake) {
    auto manager = accesstest::addUser(store, QStringLiteral("user-manager"), roles::reception,
                                       {P::usersManage, P::customersView, P::cashView});
    auto richer = accesstest::addUser(store, QStringLiteral("user-richer"), roles::manager,
                                      AppStore::defaultPermissionsForRole(roles::manager));
    auto poorer = accesstest::addUser(store, QStringLiteral("user-poorer"), roles::reception, {P::customersView});
    accesstest::signIn(store, manager->id);
    auto *page = open(new UsersPage(store), 1100);
    // The menu's values of a row, "edit" first when it has the button; "-" for a row with no action at all.
    auto offered = [page](const AppUser &user) {
        QStringList values;
        for (QWidget *row : page->findChildren<QWidget *>(QStringLiteral("userRow"))) {
            if (!row->isVisible() || row->property("userId").toString() != user.id) continue;
            if (row->findChild<QWidget *>(QStringLiteral("userEdit"))) values << QStringLiteral("edit");
            if (auto *menu = row->findChild<QMenu *>(QStringLiteral("userMenu")))
                for (QAction *action : menu->actions())
                    if (!action->isSeparator()) values << action->data().toString();
        }
        return values.isEmpty() ? QStringLiteral("-") : values.join(QLatin1Char(','));
    };
    EXPECT_EQ(offered(*owner), QStringLiteral("-"));
    EXPECT_EQ(offered(*richer), QStringLiteral("-"));
    EXPECT_EQ(offered(*manager), QStringLiteral("edit,reset"));
    EXPECT_EQ(offered(*poorer), QStringLiteral("edit,reset,toggle,delete"));
}

// Without a rebuild from the test: a change naming one user remakes that row alone and the count follows.
TEST_F(StaffPages, AChangeOfOneUserRemakesItsRowAlone) {
    auto other = accesstest::addUser(store, QStringLiteral("user-2"), roles::reception, {P::dashboardView});
    other->isActive = false;
    auto *page = open(new UsersPage(store), 1000);
    store.notifyViews(StoreChange::ofSettings());  // the fixture's sign-in, told once
    settle();
    const auto rowOf = [page](const AppUser &user) -> QWidget * {
        for (QWidget *row : page->findChildren<QWidget *>(QStringLiteral("userRow")))
            if (row->isVisible() && row->property("userId").toString() == user.id) return row;
        return nullptr;
    };
    QWidget *ownerRow = rowOf(*store.currentUser());
    QWidget *otherRow = rowOf(*other);
    ASSERT_TRUE(ownerRow && otherRow);

    other->isActive = true;
    store.notifyViews(StoreChange::record(Collection::users, other->id));
    settle();
    EXPECT_EQ(rowOf(*store.currentUser()), ownerRow);
    ASSERT_TRUE(rowOf(*other));
    EXPECT_NE(rowOf(*other), otherRow);
    QString badge;
    for (auto *label : page->findChildren<QLabel *>(QStringLiteral("usersBadge")))
        if (label->isVisible()) badge = label->text();
    EXPECT_EQ(badge, QStringLiteral("2"));
}

TEST_F(StaffPages, TheUserDialogChecksBeforeTheStoreAndFollowsTheRole) {
    const auto linked = member("Deniz Ak");
    const auto result =
        whenOpen(QStringLiteral("userDialog"), showUserDialog(&window, store, nullptr), [&](QWidget *dialog) {
            auto error = [dialog] { return part<QLabel>(dialog, "userErrorText")->text(); };
            // The password and the e-mail stand one under the other, also on a wide window.
            const auto top = [dialog](const char *name) {
                return part<QWidget>(dialog, name)->mapTo(dialog, QPoint());
            };
            EXPECT_GT(top("userEmail").y(), top("userPassword").y());
            EXPECT_EQ(top("userEmail").x(), top("userPassword").x());
            part<QLineEdit>(dialog, "userName")->setText(QStringLiteral("Deniz"));
            part<QLineEdit>(dialog, "userUsername")->setText(QStringLiteral("deniz"));
            part<QLineEdit>(dialog, "userEmail")->setText(QStringLiteral("deniz@example.test"));
            part<QLineEdit>(dialog, "userPassword")->setText(QStringLiteral("1234567"));
            part<QPushButton>(dialog, "userSave")->click();
            EXPECT_EQ(error(), QStringLiteral("Bulut hesabını oluşturmak için en az 8 karakterli şifre girin."));
            part<QLineEdit>(dialog, "userEmail")->clear();
            part<QPushButton>(dialog, "userSave")->click();
            EXPECT_EQ(error(), QStringLiteral("Yeni şifre en az 8 karakter olmalıdır."));
            part<QLineEdit>(dialog, "userPassword")->clear();
            part<QPushButton>(dialog, "userSave")->click();
            EXPECT_EQ(error(), QStringLiteral("Personel rolü için bağlı personel seçilmelidir."));
            auto *role = part<QComboBox>(dialog, "userRole");
            role->setCurrentIndex(role->findData(roles::owner));
            for (auto *box : dialog->findChildren<QCheckBox *>()) {
                EXPECT_TRUE(box->isChecked());
                EXPECT_FALSE(box->isEnabled());
            }
            EXPECT_EQ(part<QLabel>(dialog, "userPermissionCount")->text(), QStringLiteral("30/30 seçili"));
            role->setCurrentIndex(role->findData(roles::staff));
            auto *staff = part<QComboBox>(dialog, "userStaff");
            staff->setCurrentIndex(staff->findData(linked->id));
            part<QCheckBox>(dialog, "permission_appointmentsView")->click();  // unticked with its dependants
            EXPECT_FALSE(part<QCheckBox>(dialog, "permission_appointmentsManage")->isChecked());
            part<QPushButton>(dialog, "userSave")->click();
            EXPECT_EQ(error(), QStringLiteral("Ad, kullanıcı adı ve en az 8 karakterli şifre zorunludur."));
            part<QLineEdit>(dialog, "userPassword")->setText(QStringLiteral(" Sifre-12 "));
            part<QPushButton>(dialog, "userSave")->click();
        });
    ASSERT_TRUE(result.saved);
    ASSERT_TRUE(result.user);
    EXPECT_EQ(result.user->linkedStaffId, linked->id);
    EXPECT_TRUE(_passwordMatches(*result.user, QStringLiteral("Sifre-12")));
    EXPECT_EQ(result.password, QStringLiteral(" Sifre-12 "));
    EXPECT_FALSE(result.user->permissions.contains(P::appointmentsView));
}

TEST_F(StaffPages, PicturesAtThreeWidths) {
    if (qEnvironmentVariable("VORLA_SHOT_DIR").isEmpty()) GTEST_SKIP() << "pictures only on request";
    pickertest::ThemeScope look;
    const QString folder = qEnvironmentVariable("VORLA_SHOT_DIR");
    QDir().mkpath(folder);
    for (const char *name : {"Genel muayene", "Karma aşı", "Tırnak kesimi", "Diş taşı temizliği"})
        ASSERT_EQ(addService(store, {.name = QString::fromUtf8(name),
                                     .durationMinutes = 30,
                                     .standardPrice = 400,
                                     .loyalPrice = 400,
                                     .vipPrice = 400,
                                     .taxSpec = {}}),
                  std::nullopt);
    QStringList ids;
    for (const auto &s : store.services) ids << s->id;
    StaffForm form{.name = QStringLiteral("Dr. Deniz Akın"),
                   .title = QStringLiteral("Veteriner hekim"),
                   .phone = QStringLiteral("0555 123 45 67")};
    form.serviceIds = ids;
    form.loginEnabled = true;
    form.username = QStringLiteral("deniz");
    form.password = QStringLiteral("Gecici-123");
    form.permissions = AppStore::defaultPermissionsForRole(roles::staff);
    ASSERT_EQ(addStaff(store, form), std::nullopt);
    addStaffLedgerEntry(store, *store.staff.back(), StaffLedgerType::bonus, 750, LocalDateTime::now(), {});
    member("Ece Arslan", true, {ids[2]});
    member("Mert Yılmaz", false);
    for (int width : {800, 1100, 1400}) {
        QWidget frame;
        auto *layout = new QVBoxLayout(&frame);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *staff = new StaffPage(store);
        layout->addWidget(staff);
        frame.resize(width, 1200);
        frame.show();
        settle();
        frame.grab().save(QStringLiteral("%1/staff_%2.png").arg(folder).arg(width));
        delete staff;
        auto *users = new UsersPage(store);
        layout->addWidget(users);
        frame.resize(width, 600);
        settle();
        frame.grab().save(QStringLiteral("%1/users_%2.png").arg(folder).arg(width));
        frame.hide();
        window.resize(width, 900);
        settle();
        auto grab = [&](const char *key, const QString &file) {
            return [key, file] {
                for (int i = 0; i < 6; ++i) QApplication::processEvents();
                QWidget *dialog = openDialog(QString::fromLatin1(key));
                if (dialog) dialog->grab().save(file);
            };
        };
        whenOpen(
            QStringLiteral("staffEditorDialog"), showStaffEditorDialog(&window, store, store.staff.front()),
            [&](QWidget *) { grab("staffEditorDialog", QStringLiteral("%1/editor_%2.png").arg(folder).arg(width))(); });
        whenOpen(QStringLiteral("userDialog"), showUserDialog(&window, store, store.users.back()),
                 [&](QWidget *) { grab("userDialog", QStringLiteral("%1/user_%2.png").arg(folder).arg(width))(); });
        if (width == 1400) {
            whenOpen(QStringLiteral("financeDetailsDialog"),
                     showFinanceDetails(&window, store, store.staff.front(), LocalDateTime(2026, 3, 1),
                                        LocalDateTime(2026, 4, 1), true),
                     [&](QWidget *) { grab("financeDetailsDialog", folder + QStringLiteral("/finance.png"))(); });
            whenOpen(QStringLiteral("staffReportDialog"),
                     showStaffReportDialog(&window, store, store.staff.front(), LocalDateTime(2026, 3, 1),
                                           LocalDateTime(2026, 4, 1)),
                     [&](QWidget *) { grab("staffReportDialog", folder + QStringLiteral("/report.png"))(); });
        }
    }
}
