// Dialogs and pickers whose parent goes while they are open: each family is closed first and nothing it leaves
// behind is touched after its parent is gone (run under AddressSanitizer too). A click in a window the dialog
// opened itself, a file dialog's completer list included, is never a click outside it.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>

#include "clinical_page_test_support.h"
#include "core/access_support.h"
#include "core/cloud/veterinary_attachment_files.h"
#include "core/rules/permissions.h"
#include "core/store/app_store.h"
#include "core/store/app_store_customers.h"
#include "core/store/app_store_lab_results.h"
#include "kit/alert_dialogs.h"
#include "kit/dialog_barrier.h"
#include "kit/file_dialogs.h"
#include "kit/keyboard_safe_dialog.h"
#include "modules/customers/customers_area.h"
#include "modules/veterinary_diagnostics/veterinary_attachment_dialogs.h"
#include "modules/veterinary_diagnostics/veterinary_diagnostics_area.h"
#include "shared/area_registry.h"
#include "shared/barcode_scanner_dialog.h"
#include "shared/clinical_page.h"
#include "shared/compact_date_picker.h"
#include "shared/search_picker.h"
#include "support/test_environment.h"

namespace {

using clinicaltest::settle;

// The visible windows opened over `parent` (its own dialogs and pickers, through any depth).
QList<QWidget *> windowsOver(const QWidget *parent) {
    QList<QWidget *> found;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w == parent || !w->isVisible()) continue;
        for (QWidget *p = w->parentWidget(); p; p = p->parentWidget())
            if (p == parent) found << w;
    }
    return found;
}

QList<QDialog *> visibleDialogs() {
    QList<QDialog *> found;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<QDialog *>(w); dialog && dialog->isVisible()) found << dialog;
    return found;
}

void closeEverything() {
    for (int round = 0; round < 6; ++round) {
        for (QDialog *dialog : visibleDialogs()) dialog->reject();
        settle(10);
    }
}

struct Outcome {
    bool finished = false;
    bool answered = false;
};

using Opener = QCoro::Task<bool> (*)(QWidget *opener);

QCoro::Task<> follow(Opener open, QWidget *opener, std::shared_ptr<Outcome> outcome) {
    outcome->answered = co_await open(opener);
    outcome->finished = true;
}

struct Family {
    const char *name;
    Opener open;
};

// Each family as a page opens it: from a button inside the page's dialog. (Arguments are named before the
// co_await: see the GCC 12 pitfalls in docs/developing.md.)
const std::vector<Family> &families() {
    static const std::vector<Family> all = {
        {"file dialog",
         [](QWidget *opener) -> QCoro::Task<bool> { co_return (co_await kit::chooseOpenFile(opener)).has_value(); }},
        {"save dialog",
         [](QWidget *opener) -> QCoro::Task<bool> {
             QString suggested = QStringLiteral("rapor.pdf");
             co_return (co_await kit::chooseSaveFile(opener, std::move(suggested))).has_value();
         }},
        {"confirmation",
         [](QWidget *opener) -> QCoro::Task<bool> {
             QString name = QStringLiteral("childConfirm");
             QString title = QStringLiteral("Silinsin mi?");
             QString text = QStringLiteral("Kayıt silinecek.");
             QString yes = QStringLiteral("Sil");
             co_return co_await kit::confirm(opener, std::move(name), std::move(title), std::move(text),
                                             std::move(yes));
         }},
        {"search picker",
         [](QWidget *opener) -> QCoro::Task<bool> {
             std::vector<QString> pets{QStringLiteral("Pamuk"), QStringLiteral("Karabaş")};
             std::function<QString(const QString &)> text = [](const QString &s) { return s; };
             std::function<QString(const QString &)> none = [](const QString &) { return QString(); };
             QString title = QStringLiteral("Hayvan seç");
             auto picking = showSearchPicker<QString>(opener, std::move(pets), QIcon(), text, none, title, text);
             co_return (co_await std::move(picking)).has_value();
         }},
        {"date picker",
         [](QWidget *opener) -> QCoro::Task<bool> {
             auto picking = showCompactDatePicker(opener, LocalDateTime(2020, 1, 1), LocalDateTime(2026, 3, 7),
                                                  LocalDateTime(2030, 1, 1));
             co_return (co_await std::move(picking)).has_value();
         }},
        {"date range picker",
         [](QWidget *opener) -> QCoro::Task<bool> {
             const CompactDateRange range{LocalDateTime(2026, 3, 1), LocalDateTime(2026, 3, 7)};
             auto picking = showDateRangePicker(opener, LocalDateTime(2020, 1, 1), range, LocalDateTime(2030, 1, 1));
             co_return (co_await std::move(picking)).has_value();
         }},
        {"time picker",
         [](QWidget *opener) -> QCoro::Task<bool> {
             co_return (co_await showTimeOfDayPicker(opener, QTime(10, 0))).has_value();
         }},
        {"barcode scanner",
         [](QWidget *opener) -> QCoro::Task<bool> {
             auto scanning = showBarcodeScannerDialog(opener, QStringLiteral("Barkod okut"));
             co_return (co_await std::move(scanning)).has_value();
         }},
    };
    return all;
}

QCoro::Task<> watchParent(QWidget *owner, KeyboardStableAlertOptions options, std::shared_ptr<bool> closed) {
    QString name = QStringLiteral("parentDialog");
    std::function<void(QDialog *)> wire = [](QDialog *) {};
    co_await kit::showAlertDialog(owner, std::move(options), std::move(name), std::move(wire));
    *closed = true;
}

struct DialogLifetime : ::testing::Test {
    TestEnvironment env;
    QWidget window;
    QPointer<QDialog> parent;
    QPointer<QPushButton> opener;
    std::shared_ptr<bool> parentClosed;

    void SetUp() override {
        setTimeOfDayPickerForTesting({});
        window.resize(1000, 760);
        window.show();
        settle();
    }
    void TearDown() override { closeEverything(); }

    // A page's dialog as the alerts open it (a click outside closes it), with one button in it.
    void openParent() {
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        auto *button = new QPushButton(QStringLiteral("Aç"), content);
        column->addWidget(button);
        opener = button;
        KeyboardStableAlertOptions options;
        options.title = QStringLiteral("Sayfa");
        options.content = content;
        parentClosed = std::make_shared<bool>(false);
        auto task = watchParent(&window, std::move(options), parentClosed);
        settle();
        parent = qobject_cast<QDialog *>(pickertest::openDialog(QStringLiteral("parentDialog")));
    }
};

}  // namespace

// The parent is closed (and then deleted by its waiter) or deleted outright while the child is open: the child
// is closed at once, answers nothing, and is deleted once its waiter has resumed.
TEST_F(DialogLifetime, AParentGoingClosesItsOpenChildFirst) {
    for (const Family &family : families()) {
        for (const bool deleted : {false, true}) {
            SCOPED_TRACE(std::string(family.name) + (deleted ? ", parent deleted" : ", parent closed"));
            openParent();
            ASSERT_TRUE(parent && opener);
            auto outcome = std::make_shared<Outcome>();
            auto task = follow(family.open, opener, outcome);
            settle();
            const QList<QWidget *> children = windowsOver(parent);
            ASSERT_EQ(children.size(), 1);
            QPointer<QWidget> child = children.front();

            if (deleted)
                delete parent.data();
            else
                parent->reject();
            EXPECT_FALSE(child && child->isVisible()) << "closed with its parent, not after it";

            for (int i = 0; i < 20 && !(outcome->finished && *parentClosed && !child); ++i) settle(40);
            EXPECT_TRUE(outcome->finished);
            EXPECT_FALSE(outcome->answered);
            EXPECT_TRUE(*parentClosed);
            EXPECT_TRUE(child.isNull()) << "left behind";
            EXPECT_TRUE(parent.isNull());
            EXPECT_TRUE(visibleDialogs().isEmpty());
            closeEverything();
        }
    }
}

// What the dialog opened stays inside it: its own dialog, a pop-up without a parent (a completer's list) and
// the keys typed there; a click on the window under it still closes it.
TEST_F(DialogLifetime, OnlyTheWindowsUnderADialogAreOutsideIt) {
    openParent();
    ASSERT_TRUE(parent);
    auto outcome = std::make_shared<Outcome>();
    auto task = follow(families().front().open, opener, outcome);
    settle();
    QPointer<QFileDialog> files = qobject_cast<QFileDialog *>(windowsOver(parent).value(0));
    ASSERT_TRUE(files);

    auto *field = new QLineEdit(files);
    auto *completer = new QCompleter(QStringList{QStringLiteral("/tmp"), QStringLiteral("/usr")}, field);
    field->setCompleter(completer);
    completer->complete();
    QWidget *popup = completer->popup();
    ASSERT_TRUE(popup->isVisible());
    ASSERT_EQ(popup->parentWidget(), nullptr);
    QTest::keyClick(popup, Qt::Key_Down);
    QTest::mouseClick(popup->window(), Qt::LeftButton, {}, QPoint(-20, -20));
    QTest::mouseClick(files, Qt::LeftButton, {}, QPoint(20, 20));
    settle();
    EXPECT_TRUE(parent && parent->isVisible());
    EXPECT_TRUE(files && files->isVisible());
    EXPECT_FALSE(outcome->finished);

    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(6, 6));
    for (int i = 0; i < 20 && !outcome->finished; ++i) settle(40);
    EXPECT_TRUE(outcome->finished);
    EXPECT_FALSE(outcome->answered);
    EXPECT_TRUE(visibleDialogs().isEmpty());
}

namespace {

// Ayşe's cat Pamuk with one lab result, and the areas that open her card, the pet's pages and the result.
struct CardPath : ::testing::Test {
    TestEnvironment env;
    AppStore store;
    AreaRegistry areas;
    QWidget window;
    std::shared_ptr<Customer> owner;

    void SetUp() override {
        setAttachmentFileDialogsForTesting({});
        accesstest::addBranch(store, QStringLiteral("branch-main"), true, true)->name = QStringLiteral("Merkez");
        accesstest::addUser(store, QStringLiteral("owner"), roles::owner,
                            AppStore::defaultPermissionsForRole(roles::owner));
        accesstest::signIn(store, QStringLiteral("owner"));
        owner = addCustomer(store, QStringLiteral("Ayşe Yılmaz"), QStringLiteral("05551112233"),
                            CustomerGroup::standard, {});
        addCustomerLinkedProfile(store, *owner, {{QStringLiteral("species"), QStringLiteral("Kedi")}},
                                 QStringLiteral("Pamuk"), {});
        LabResultForm form{.testName = QStringLiteral("Hemogram"), .requestedAt = LocalDateTime(2026, 3, 6, 10, 0)};
        EXPECT_EQ(addVeterinaryLabResult(store, *owner, owner->linkedProfiles.front(), form), std::nullopt);
        registerCustomersArea(areas);
        registerVeterinaryDiagnosticsArea(areas);
        window.resize(1280, 860);
        window.show();
        settle();
    }
    void TearDown() override {
        for (ClinicalPage *page : openClinicalPages()) page->leave();
        closeEverything();
    }

    QStringList managedFiles() const {
        QStringList found;
        QDirIterator it(vetfiles::attachmentsFolder(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) found << it.next();
        return found;
    }

    // Customer card → the pet's lab page → the result → "Dosya ekle": the card and the platform's file dialog.
    std::pair<QPointer<QDialog>, QPointer<QFileDialog>> openFileDialogFromTheCard() {
        areas.actions.showCustomerProfile(&window, true, owner, store, nullptr);
        settle();
        QPointer<QDialog> card =
            qobject_cast<QDialog *>(pickertest::openDialog(QStringLiteral("customerProfileDialog")));
        if (!card) return {};
        card->findChild<QTabBar *>(QStringLiteral("customerTabs"))->setCurrentIndex(2);
        settle();
        const QString petId = owner->linkedProfiles.front().id;
        auto *labButton = card->findChild<QAbstractButton *>(QStringLiteral("pet-lab-") + petId);
        if (!labButton) return {card, nullptr};
        labButton->click();
        ClinicalPage *list = clinicaltest::topPage();
        if (!list) return {card, nullptr};
        const QString labId = store.veterinaryLabResults.back()->id;
        for (QWidget *row : list->findChildren<QWidget *>(QStringLiteral("labCard")))
            if (row->property("recordId").toString() == labId) QTest::mouseClick(row, Qt::LeftButton, {}, {40, 12});
        ClinicalPage *detail = clinicaltest::topPage();
        if (!detail || detail->objectName() != QStringLiteral("labDetail")) return {card, nullptr};
        auto *add = clinicaltest::part<QAbstractButton>(detail, "attachmentAdd");
        if (!add) return {card, nullptr};
        add->click();
        settle();
        for (QWidget *w : windowsOver(card))
            if (auto *files = qobject_cast<QFileDialog *>(w)) return {card, files};
        return {card, nullptr};
    }
};

}  // namespace

// The path that once freed a dialog living on the stack: the file dialog of a lab result, opened from the
// customer card, its completer list clicked, then a click on the window under the card.
TEST_F(CardPath, TheCardClosesItsFileDialogFirstAndAClickInItsListKeepsItOpen) {
    const QStringList before = managedFiles();
    auto [card, files] = openFileDialogFromTheCard();
    ASSERT_TRUE(card);
    ASSERT_TRUE(files);

    // "/" in the file name field opens the completer's list (a pop-up without a parent); a click goes to it.
    auto *name = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(name);
    name->setFocus();
    QTest::keyClicks(name, QStringLiteral("/"));
    QWidget *popup = nullptr;
    for (int i = 0; i < 50 && !popup; ++i) {
        settle(40);
        popup = QApplication::activePopupWidget();
    }
    if (popup) QTest::mouseClick(popup, Qt::LeftButton, {}, QPoint(-30, -30));
    auto *list = files->findChild<QAbstractItemView *>(QStringLiteral("listView"));
    ASSERT_TRUE(list);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(30, 10));
    settle();
    EXPECT_TRUE(card && card->isVisible()) << "a click in the card's own file dialog is inside it";
    EXPECT_TRUE(files && files->isVisible());

    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_FALSE(files && files->isVisible()) << "the file dialog goes first";
    for (int i = 0; i < 25 && (card || files); ++i) settle(40);
    EXPECT_TRUE(card.isNull());
    EXPECT_TRUE(files.isNull());
    EXPECT_TRUE(openClinicalPages().isEmpty());
    EXPECT_TRUE(visibleDialogs().isEmpty());
    EXPECT_EQ(managedFiles(), before);
    EXPECT_TRUE(store.veterinaryLabResults.back()->attachments.empty());
}

// The card deleted outright (the session ended) while the file dialog is open: the page window and the dialog go
// without touching freed memory, and nothing is imported.
TEST_F(CardPath, DeletingTheCardUnderItsFileDialogLeavesNothingBehind) {
    auto [card, files] = openFileDialogFromTheCard();
    ASSERT_TRUE(card);
    ASSERT_TRUE(files);
    delete card.data();
    EXPECT_FALSE(files && files->isVisible());
    for (int i = 0; i < 25 && files; ++i) settle(40);
    EXPECT_TRUE(files.isNull());
    EXPECT_TRUE(openClinicalPages().isEmpty());
    EXPECT_TRUE(visibleDialogs().isEmpty());
    EXPECT_TRUE(store.veterinaryLabResults.back()->attachments.empty());
}
