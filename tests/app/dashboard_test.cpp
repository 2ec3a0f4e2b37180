/*
 * Widget tests that draw a DashboardPage over a seeded AppStore and read it back by object name
 * and dynamic property. The fixture seeds the store and signs in the owner; a test may then switch
 * user, add records or supply callbacks before open() builds the page and shows the window. Clicks
 * end in callbacks that count or record, so a test sees what the page asked for. The page draws in
 * steps run from posted events, so a redraw has to be settled before its result is read. Redrawing
 * replaces the row widgets, which is why rows are looked up again instead of being kept.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/access_support.h"
#include "core/records/appointment.h"
#include "core/records/business.h"
#include "core/records/customer.h"
#include "core/store/app_store.h"
#include "core/store/app_store_agenda.h"
#include "core/store/app_store_branches.h"
#include "kit/page_kit.h"
#include "kit/stat_card.h"
#include "kit/theme.h"
#include "modules/agenda/agenda_area.h"
#include "modules/dashboard/dashboard_page.h"
#include "support/test_environment.h"

using P = UserPermission;

// Readable failure messages; the same text wherever a test file defines them.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }
// gtest finds these overloads by argument-dependent lookup, so they stand in the global namespace
// beside Qt's types; in the unnamed namespace below they would not be found.
inline void PrintTo(const QStringList &list, std::ostream *out) {
    *out << '{' << list.join(QStringLiteral(", ")).toStdString() << '}';
}

namespace {

// Searches all descendants but keeps only those not hidden on the way up to their window. T
// filters by class as well as name: "noteButton" is a QToolButton in the wide form and a
// QPushButton in the narrow one, so the wrong T gives an empty list. Calling first() on the result
// needs a match to exist.
template <class T = QWidget>
QList<T *> named(const QWidget *root, const char *name) {
    QList<T *> found;
    for (T *w : root->findChildren<T *>(QString::fromLatin1(name)))
        if (w->isVisibleTo(root->window())) found << w;
    return found;
}

QString labelText(const QWidget *root, const char *name) {
    const auto labels = named<QLabel>(root, name);
    if (labels.isEmpty()) return QStringLiteral("<none>");
    // property() gives an invalid QVariant for a label without fullText; the displayed text counts
    // then. Where fullText is set it wins, so a name shortened to fit still compares whole.
    const QVariant full = labels.first()->property("fullText");
    return full.isValid() ? full.toString() : labels.first()->text();
}

// The sample clinic's dashboard in a window of its own, signed in as the owner.
struct DashboardFixture : ::testing::Test {
    // Declared first, so it is set up before the store and outlives it.
    TestEnvironment env;
    AppStore store;
    // Parent and owner of the page. It is declared after the store, so the page is deleted while
    // the store still exists.
    QWidget window;
    // Null until open() and owned by the window. A test that deletes the page itself must set this
    // back to null, because settle() looks through it.
    DashboardPage *page = nullptr;
    int openedAppointments = 0;
    int openedAgenda = 0;
    // Appointment id and wanted status, in the order of the requests.
    std::vector<std::pair<QString, AppointmentStatus>> statusRequests;
    QStringList detailsShown;

    // Leaves user-owner signed in; a test that needs narrower rights calls signInAs() before
    // open(), so that the page is drawn with them.
    void SetUp() override {
        store._seed();
        _ensureBranchFoundation(store);
        accesstest::signIn(store, QStringLiteral("user-owner"));
    }

    // open() puts the callbacks in before it builds the page. The test of changes between steps
    // gives the same registry to its second page.
    AreaRegistry areas;

    // Call it once per test, since it installs the window's layout; for another size, resize the
    // window and settle. The three callbacks set here replace those in the given actions, while
    // others, such as showCustomerProfile, are kept.
    void open(int width = 1280, int height = 800, AreaActions actions = {}) {
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        // Other destinations are ignored, so a click leading elsewhere shows up as an unchanged
        // count.
        actions.openDestination = [this](DestinationId id) {
            if (id == DestinationId::appointments) ++openedAppointments;
            if (id == DestinationId::agenda) ++openedAgenda;
        };
        // Only records the request and leaves the appointment as it is, so one row can be asked
        // for several statuses in turn.
        actions.requestStatusChange = [this](QWidget *, std::shared_ptr<Appointment> a, AppStore &,
                                             AppointmentStatus s) { statusRequests.emplace_back(a->id, s); };
        actions.showAppointmentDetail = [this](QWidget *, std::shared_ptr<Appointment> a, AppStore &) {
            detailsShown << a->id;
        };
        areas.actions = std::move(actions);
        page = new DashboardPage(store, areas, &window);
        layout->addWidget(page);
        window.resize(width, height);
        window.show();
        settle();
    }

    // Runs the posted events until the page's drawing is complete (its steps run one a turn), then lays it out.
    void settle() {
        // The bound keeps a page that never completes from hanging the run. Reaching it reports
        // nothing here, so a test that depends on completion asserts isComplete() itself.
        for (int turn = 0; turn < 10000 && page && !page->isComplete(); ++turn) QApplication::processEvents();
        QApplication::processEvents();
    }

    // Replaces the owner's session with that of a new user who holds exactly the given
    // permissions.
    void signInAs(const QString &id, UserPermissionSet permissions) {
        accesstest::addUser(store, id, QStringLiteral("Personel"), std::move(permissions));
        accesstest::signIn(store, id);
    }

    // Finds a card by its dashboardFigure property, not by its visible text. Unlike named() it
    // also finds hidden cards. Null when there is no such figure.
    StatCard *figure(const char *title) const {
        for (auto *card : page->findChildren<StatCard *>())
            if (card->property("dashboardFigure").toString() == QString::fromUtf8(title)) return card;
        return nullptr;
    }

    // Null when the appointment has no visible row. The pointer lasts only until the next redraw,
    // so call this again after settle().
    QWidget *row(const char *appointmentId) const {
        for (auto *w : named(page, "appointmentRow"))
            if (w->property("appointmentId").toString() == QLatin1String(appointmentId)) return w;
        return nullptr;
    }

    // With the program's look on this window only, so the other tests keep the plain style.
    void saveShot(const QString &path) {
        // The look stays on the window afterwards. A test that goes on checking after a shot, as
        // the one over several widths does, measures the styled page from then on.
        const AppTheme look = buildAppTheme();
        window.setPalette(look.palette);
        window.setFont(look.font);
        window.setStyleSheet(look.styleSheet);
        // Saving an image does not create missing folders.
        QDir().mkpath(QFileInfo(path).absolutePath());
        // The style sheet and font change sizes, so the page is laid out again before it is
        // grabbed.
        settle();
        window.grab().save(path);
    }
};

// Whether the item is overdue is the caller's word; it is not worked out from the date. The flag
// also picks the icon.
VeterinaryReminderItem reminderFor(std::shared_ptr<Customer> customer, const char *pet, const char *title,
                                   const LocalDateTime &date, bool overdue) {
    VeterinaryReminderItem item;
    // Title and date together tell apart items of the same pet and customer, which the last-sent
    // lookup in FollowUpSummary relies on.
    item.sourceId = QString::fromUtf8(title) + date.toIso();
    item.customer = std::move(customer);
    item.petProfile.name = QString::fromUtf8(pet);
    item.title = QString::fromUtf8(title);
    item.date = date;
    item.overdue = overdue;
    item.icon = overdue ? VeterinaryReminderIcon::repeatCalendar : VeterinaryReminderIcon::vaccine;
    return item;
}

}  // namespace

TEST_F(DashboardFixture, SampleClinicAtAWideWindow) {
    open();
    EXPECT_EQ(labelText(page, "dashboardTitle"), QStringLiteral("Bugünün özeti"));
    // Today is 7 March 2026 for the page. Appointments and reminders made in the later tests are
    // dated around that day.
    EXPECT_EQ(labelText(page, "dashboardDate"), QStringLiteral("07.03.2026"));
    // The seeded day adds up: 1 completed, 3 waiting and 0 missed make the 4 appointments.
    const std::pair<const char *, const char *> figures[] = {
        {"Randevu", "4"}, {"Tamamlanan", "1"}, {"Bekleyen", "3"}, {"Gelmeyen", "0"}};
    for (const auto &[title, value] : figures) {
        ASSERT_TRUE(figure(title)) << title;
        EXPECT_EQ(figure(title)->valueLabel()->text(), QString::fromLatin1(value)) << title;
    }
    // Four cards on one line.
    EXPECT_EQ(figure("Randevu")->y(), figure("Gelmeyen")->y());
    EXPECT_EQ(labelText(page, "appointmentsCount"), QStringLiteral("4 kayıt"));
    EXPECT_EQ(named(page, "appointmentHeader").size(), 1);
    EXPECT_EQ(named(page, "appointmentRow").size(), 4);
    // Dividers stand between rows only, so four rows have three.
    EXPECT_EQ(named(page, "rowDivider").size(), 3);

    // Low stock, first of all the oxidant.
    EXPECT_EQ(labelText(page, "lowStockTitle"), QStringLiteral("2 stok kalemi minimum seviyede"));
    EXPECT_EQ(labelText(page, "lowStockItems"), QStringLiteral("Sarf sıvısı: 0,80 lt · Nitril eldiven: 1 kutu"));
    // No reminder source yet: the summary says there is nothing to follow up.
    EXPECT_EQ(labelText(page, "reminderEmpty"), QStringLiteral("30 gün içinde bekleyen veteriner takibi yok."));

    QWidget *first = row("appointment-note-demo");
    ASSERT_TRUE(first);
    EXPECT_EQ(labelText(first, "appointmentTime"), QStringLiteral("09:00"));
    EXPECT_EQ(labelText(first, "appointmentCustomer"), QStringLiteral("Ayşe Yılmaz"));
    EXPECT_EQ(labelText(first, "appointmentService"), QStringLiteral("Standart Hizmet"));
    EXPECT_EQ(labelText(first, "appointmentStaff"), QStringLiteral("Deniz Acar"));
    EXPECT_EQ(labelText(first, "appointmentPriceLine"), QStringLiteral("500,00 TL · VIP tarifesi"));
    EXPECT_EQ(labelText(first, "appointmentNotes"), QStringLiteral("Müşterinin özel hizmet tercihi var."));
    EXPECT_EQ(named<QToolButton>(first, "noteButton").first()->toolTip(), QStringLiteral("Notu düzenle"));
    // The tooltip follows the notes: edit where there is one, add where there is none. A row
    // without notes has no notes label at all, not an empty one.
    EXPECT_EQ(named<QToolButton>(row("appointment-1"), "noteButton").first()->toolTip(), QStringLiteral("Not ekle"));
    EXPECT_EQ(named(row("appointment-1"), "appointmentNotes").size(), 0);
    // The completed one offers no "Tamamla"; the owner may still change its status.
    EXPECT_EQ(named(row("appointment-2"), "completeButton").size(), 0);
    EXPECT_EQ(named(first, "completeButton").size(), 1);
    EXPECT_TRUE(named(row("appointment-2"), "statusButton").first()->isEnabled());

    saveShot(QStringLiteral("/work/shots/dashboard.png"));
}

TEST_F(DashboardFixture, FigureTapAndActions) {
    open();
    QTest::mouseClick(figure("Randevu"), Qt::LeftButton);
    // This card is not tappable, so the two clicks together open the appointments once.
    QTest::mouseClick(figure("Bekleyen"), Qt::LeftButton);
    EXPECT_EQ(openedAppointments, 1);
    EXPECT_FALSE(figure("Bekleyen")->property("tappable").toBool());

    QTest::mouseClick(named<QToolButton>(page, "openAgendaButton").first(), Qt::LeftButton);
    EXPECT_EQ(openedAgenda, 1);

    QTest::mouseClick(named<QPushButton>(row("appointment-3"), "detailButton").first(), Qt::LeftButton);
    QTest::mouseClick(named<QPushButton>(row("appointment-3"), "completeButton").first(), Qt::LeftButton);
    EXPECT_EQ(detailsShown, QStringList{"appointment-3"});
    // The complete button uses the same callback as the status menu, with the status already
    // chosen. The size is asserted because the next line indexes the list.
    ASSERT_EQ(statusRequests.size(), 1u);
    EXPECT_EQ(statusRequests[0].second, AppointmentStatus::completed);

    // The status menu lists all six statuses; choosing the current one still asks the flow.
    auto *chip = named<QPushButton>(row("appointment-3"), "statusButton").first();
    EXPECT_EQ(chip->toolTip(), QStringLiteral("Randevu durumunu değiştir"));
    QTest::mouseClick(chip, Qt::LeftButton);
    // The menu is a child of the button and the click returns while it is still open, so its
    // actions can be read and triggered from here.
    auto *menu = chip->findChild<QMenu *>(QStringLiteral("statusMenu"));
    ASSERT_TRUE(menu);
    QStringList labels;
    for (QAction *action : menu->actions()) labels << action->text();
    EXPECT_EQ(labels, (QStringList{"Bekliyor", "Onaylandı", "Geldi", "Tamamlandı", "İptal", "Gelmedi"}));
    // Positions in the list above: 0 is "Bekliyor" (pending) and 2 is "Geldi" (arrived). With the
    // earlier completed request that makes three.
    menu->actions().at(0)->trigger();
    menu->actions().at(2)->trigger();
    menu->close();
    ASSERT_EQ(statusRequests.size(), 3u);
    EXPECT_EQ(statusRequests[1].second, AppointmentStatus::pending);
    EXPECT_EQ(statusRequests[2].second, AppointmentStatus::arrived);
}

TEST_F(DashboardFixture, WithoutAppointmentViewNothingIsListedOrTappable) {
    signInAs(QStringLiteral("stock-only"), {P::dashboardView, P::stockView});
    open();
    // The store still holds the four seeded appointments; the figure counts only what this user
    // may see.
    EXPECT_EQ(figure("Randevu")->valueLabel()->text(), QStringLiteral("0"));
    EXPECT_FALSE(figure("Randevu")->property("tappable").toBool());
    QTest::mouseClick(figure("Randevu"), Qt::LeftButton);
    EXPECT_EQ(openedAppointments, 0);
    EXPECT_EQ(labelText(page, "appointmentsEmpty"), QStringLiteral("Bugün için randevu bulunmuyor."));
    EXPECT_EQ(named(page, "appointmentHeader").size(), 0);
    EXPECT_EQ(named(page, "lowStockWarning").size(), 1);
}

TEST_F(DashboardFixture, LockedCompletedAppointmentAndNoStockView) {
    // May manage appointments, but neither change completed ones nor see the stock.
    signInAs(QStringLiteral("front-desk"), {P::appointmentsManage, P::appointmentsAllStaff});
    open();
    // The seeded stock is still low, but the warning needs stockView, which this user lacks.
    EXPECT_EQ(named(page, "lowStockWarning").size(), 0);
    QWidget *completed = row("appointment-2");
    // The lock shows in three ways: the button is disabled, its locked property is set, and its
    // tooltip names the reason.
    auto *chip = named<QPushButton>(completed, "statusButton").first();
    EXPECT_FALSE(chip->isEnabled());
    EXPECT_TRUE(chip->property("locked").toBool());
    EXPECT_EQ(chip->toolTip(), QStringLiteral("Tamamlanmış randevu kilitli"));
    EXPECT_EQ(named(completed, "completeButton").size(), 0);
    QTest::mouseClick(chip, Qt::LeftButton);
    // A disabled button takes no click, so the menu is not even created.
    EXPECT_FALSE(chip->findChild<QMenu *>());
    // Without customersView there is no customer card button.
    EXPECT_EQ(named(completed, "customerCardButton").size(), 0);
}

// Disabled and locked are separate states. A viewer cannot change any status, so the button is
// disabled, but this appointment is not completed: it carries no lock and keeps the ordinary
// tooltip.
TEST_F(DashboardFixture, ViewerSeesUnlockedStatusWithoutMenu) {
    signInAs(QStringLiteral("viewer"), {P::appointmentsView, P::appointmentsAllStaff, P::customersView});
    open();
    auto *chip = named<QPushButton>(row("appointment-1"), "statusButton").first();
    EXPECT_FALSE(chip->isEnabled());
    EXPECT_FALSE(chip->property("locked").toBool());
    EXPECT_EQ(chip->toolTip(), QStringLiteral("Randevu durumunu değiştir"));
    EXPECT_FALSE(named<QToolButton>(row("appointment-1"), "noteButton").first()->isEnabled());
    EXPECT_EQ(named(row("appointment-1"), "completeButton").size(), 0);
    EXPECT_EQ(named(row("appointment-1"), "customerCardButton").size(), 1);
}

TEST_F(DashboardFixture, RowOfAnAppointmentWhoseRecordsAreMissing) {
    // An appointment synchronised from another device before its customer, service and staff member.
    auto orphan = std::make_shared<Appointment>();
    orphan->id = QStringLiteral("orphan");
    orphan->customerId = QStringLiteral("customer-not-here");
    orphan->serviceId = QStringLiteral("service-not-here");
    orphan->staffId = QStringLiteral("staff-not-here");
    // The start must fall on the page's today, or the appointment would get no row.
    orphan->startAt = LocalDateTime(2026, 3, 7, 17);
    // Added before open(), so the first drawing already includes it and no change has to be
    // announced.
    store.appointments.push_back(orphan);
    int profilesOpened = 0;
    AreaActions services;
    services.showCustomerProfile = [&](QWidget *, bool, std::shared_ptr<Customer>, AppStore &,
                                       std::shared_ptr<Appointment>) { ++profilesOpened; };
    open(1280, 800, services);
    QWidget *r = row("orphan");
    ASSERT_TRUE(r);
    EXPECT_EQ(labelText(r, "appointmentCustomer"), QStringLiteral("Bilinmeyen müşteri"));
    EXPECT_EQ(labelText(r, "appointmentService"), QStringLiteral("Bilinmeyen hizmet"));
    EXPECT_EQ(labelText(r, "appointmentStaff"), QStringLiteral("Bilinmeyen personel"));
    auto *card = named<QPushButton>(r, "customerCardButton").first();
    // With customersView the button is there, but it is disabled because no customer record can be
    // shown. Without the permission it is left out altogether.
    EXPECT_FALSE(card->isEnabled());
    QTest::mouseClick(named<QPushButton>(row("appointment-1"), "customerCardButton").first(), Qt::LeftButton);
    EXPECT_EQ(profilesOpened, 1);

    // The narrow form copes as well.
    window.resize(700, 800);
    settle();
    // No price was set on the appointment and its service is missing, so the line ends in 0,00 TL.
    EXPECT_EQ(labelText(row("orphan"), "appointmentSummary"),
              QStringLiteral("Bilinmeyen hizmet · Bilinmeyen personel · 0,00 TL"));
}

// The page beside the compact sidebar of a 1100 px window (less its scroll bar), and beside the full one at
// 1280 px.
TEST_F(DashboardFixture, NamesComeFirstAndTheColumnsLineUpWithTheHeader) {
    for (const int width : {1000, 1024, 1052}) {
        SCOPED_TRACE(width);
        // Only the first pass builds the page. The later ones resize it, so they also check that
        // an already drawn page adapts.
        if (!page) open(width, 800);
        window.resize(width, 800);
        settle();
        QLabel *staffTitle = nullptr;
        // The header's titles are told apart by their text, and this one marks where the staff
        // column begins.
        for (auto *label : named(page, "appointmentHeader").first()->findChildren<QLabel *>())
            if (label->text() == QStringLiteral("PERSONEL")) staffTitle = label;
        ASSERT_TRUE(staffTitle);
        // Header and rows have different parents, so their own x() values cannot be compared.
        // Mapping both to the page gives a common origin.
        const int staffX = staffTitle->mapTo(page, QPoint(0, 0)).x();
        // Set by the first row; the buttons of the later rows must then start at the same x.
        std::optional<int> detailX;
        for (QWidget *r : named(page, "appointmentRow")) {
            auto *name = dynamic_cast<kit::ElidedLabel *>(named<QLabel>(r, "appointmentCustomer").first());
            ASSERT_TRUE(name);
            // Equal texts mean the name was not shortened: at these widths the other columns have
            // to give way first.
            EXPECT_EQ(name->text(), name->fullText());
            // Badges that wrap get the height of their lines: none is cut off.
            for (QWidget *badges : named(r, "customerBadges"))
                for (auto *badge : badges->findChildren<QLabel *>())
                    EXPECT_LE(badge->geometry().bottom(), badges->height() - 1) << badge->text().toStdString();
            EXPECT_EQ(named(r, "appointmentStaff").first()->mapTo(page, QPoint(0, 0)).x(), staffX);
            const int x = named(r, "detailButton").first()->mapTo(page, QPoint(0, 0)).x();
            if (!detailX) detailX = x;
            EXPECT_EQ(x, *detailX) << r->property("appointmentId").toString().toStdString();
        }
        saveShot(QStringLiteral("/tmp/shots/dashboard_%1.png").arg(width));
    }
}

TEST_F(DashboardFixture, NarrowWindowStacksTheRows) {
    open(700, 900);
    EXPECT_EQ(named(page, "appointmentHeader").size(), 0);
    QWidget *first = row("appointment-note-demo");
    ASSERT_TRUE(first);
    EXPECT_EQ(labelText(first, "appointmentSummary"), QStringLiteral("Standart Hizmet · Deniz Acar · 500,00 TL"));
    // The stacked form leaves out the complete button and the text of the note; the status button
    // and the note button remain.
    EXPECT_EQ(named(first, "completeButton").size(), 0);
    EXPECT_EQ(named(first, "appointmentNotes").size(), 0);
    auto *note = named<QPushButton>(first, "noteButton").first();
    EXPECT_EQ(note->text(), QStringLiteral("Not"));
    const auto chip = named<QPushButton>(first, "statusButton").first();
    const auto detail = named<QPushButton>(first, "detailButton").first();
    // One pixel of play allows for an odd width split in two, such as 301 into 151 and 150.
    EXPECT_NEAR(chip->width(), detail->width(), 1);
    // Two cards a line below 760.
    EXPECT_EQ(figure("Randevu")->y(), figure("Tamamlanan")->y());
    EXPECT_LT(figure("Tamamlanan")->y(), figure("Bekleyen")->y());
    saveShot(QStringLiteral("/tmp/shots/dashboard_narrow.png"));

    // Widening the window brings the columns back.
    window.resize(1280, 900);
    settle();
    EXPECT_EQ(named(page, "appointmentHeader").size(), 1);
}

TEST_F(DashboardFixture, NoteDialogSavesTrimmedText) {
    open();
    // Shares the store's own record, so the saved note can be read from it even after the row has
    // been redrawn.
    auto appointment = store.appointments[1];  // appointment-1, no notes yet
    QTest::mouseClick(named<QToolButton>(row("appointment-1"), "noteButton").first(), Qt::LeftButton);
    // The dialog is looked up under the window. The click returns with it open, so the test can
    // fill it in from here.
    auto *dialog = window.findChild<QDialog *>(QStringLiteral("appointmentNoteDialog"));
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Randevu notu"));
    auto *field = dialog->findChild<QPlainTextEdit *>(QStringLiteral("appointmentNoteField"));
    EXPECT_TRUE(field->toPlainText().isEmpty());
    auto *save = dialog->findChild<QPushButton *>(QStringLiteral("noteSave"));
    EXPECT_TRUE(save->property("primary").toBool());
    {
        // One ground: the corner beside the title and the one beside the actions have the same colour.
        const AppTheme look = buildAppTheme();
        // The dialog gets the look itself, since the window was opened plain. The colours are then
        // compared with the program's style on.
        dialog->setPalette(look.palette);
        dialog->setStyleSheet(look.styleSheet);
        QApplication::processEvents();
        const QImage shot = dialog->grab().toImage();
        // Samples lie 3 pixels in from the left edge, near the top, at mid-height and near the
        // bottom, so a band with a different background would show.
        EXPECT_EQ(shot.pixelColor(3, 3), shot.pixelColor(3, shot.height() - 3));
        EXPECT_EQ(shot.pixelColor(3, shot.height() / 2), shot.pixelColor(3, shot.height() - 3));
        QDir().mkpath(QStringLiteral("/tmp/shots"));
        shot.save(QStringLiteral("/tmp/shots/note_dialog.png"));
    }
    field->setPlainText(QStringLiteral("  Katlı kesim istiyor.  "));
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("noteSave")), Qt::LeftButton);
    // Checked before any event runs: the save writes to the record during the click itself. Only
    // the redraw of the row has to wait for settle().
    EXPECT_EQ(appointment->notes, QStringLiteral("Katlı kesim istiyor."));
    settle();
    EXPECT_EQ(labelText(row("appointment-1"), "appointmentNotes"), QStringLiteral("Katlı kesim istiyor."));
    EXPECT_EQ(named<QToolButton>(row("appointment-1"), "noteButton").first()->toolTip(),
              QStringLiteral("Notu düzenle"));
}

// The appointment went away (another device deleted it) while the note was being written: the dialog says
// so and keeps the text.
TEST_F(DashboardFixture, NoteDialogKeepsTheTextWhenTheAppointmentIsGone) {
    open();
    QTest::mouseClick(named<QToolButton>(row("appointment-1"), "noteButton").first(), Qt::LeftButton);
    // A QPointer turns null if the dialog is deleted, so the assertion after the save can tell a
    // closed dialog from an open one. A plain pointer would dangle.
    QPointer<QDialog> dialog = window.findChild<QDialog *>(QStringLiteral("appointmentNoteDialog"));
    ASSERT_TRUE(dialog);
    auto *field = dialog->findChild<QPlainTextEdit *>(QStringLiteral("appointmentNoteField"));
    field->setPlainText(QStringLiteral("Yazılan not"));
    // Removed without notifying anyone, so the page and the dialog know nothing of it until the
    // save looks for the appointment.
    std::erase_if(store.appointments, [](const auto &a) { return a->id == QLatin1String("appointment-1"); });
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("noteSave")), Qt::LeftButton);
    // Gives a close that was merely posted the chance to happen before the dialog is expected to
    // be still open.
    QApplication::processEvents();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(labelText(dialog, "appointmentNoteError"), AppStore::kRecordNoLongerListed);
    EXPECT_EQ(field->toPlainText(), QStringLiteral("Yazılan not"));
    dialog->reject();
}

// A change arriving while the status menu or a dialog is open is drawn only after it closes.
TEST_F(DashboardFixture, NoRedrawUnderAnOpenMenuOrDialog) {
    open();
    auto *chip = named<QPushButton>(row("appointment-3"), "statusButton").first();
    QTest::mouseClick(chip, Qt::LeftButton);
    QPointer<QMenu> menu = chip->findChild<QMenu *>(QStringLiteral("statusMenu"));
    ASSERT_TRUE(menu && menu->isVisible());
    // Tells whether the row was redrawn: a redraw deletes the old row widget, and the pointer
    // turns null.
    QPointer<QWidget> drawnRow = row("appointment-3");
    const auto change = StoreChange::record(Collection::appointments, QStringLiteral("appointment-3"));
    // The record itself is unchanged; the announcement alone is enough to call for a redraw.
    store.notifyListeners(change);
    // Two turns give a redraw the time to begin. The old row and the menu must both survive them.
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_TRUE(menu && menu->isVisible());
    EXPECT_TRUE(drawnRow);
    menu->close();
    settle();
    EXPECT_FALSE(drawnRow);  // drawn afresh once the menu went

    QTest::mouseClick(named<QToolButton>(row("appointment-1"), "noteButton").first(), Qt::LeftButton);
    QPointer<QDialog> dialog = window.findChild<QDialog *>(QStringLiteral("appointmentNoteDialog"));
    ASSERT_TRUE(dialog);
    drawnRow = row("appointment-1");
    // The change names appointment-3 while the row watched is that of appointment-1. It still goes
    // once the dialog has closed, because a redraw replaces the rows of unchanged appointments
    // too.
    store.notifyListeners(change);
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_TRUE(drawnRow);
    dialog->reject();
    settle();
    EXPECT_FALSE(drawnRow);
}

// The session ended under the open dialog: saving says it cannot, and the dialog goes with its page.
TEST_F(DashboardFixture, NoteDialogRefusesAfterTheSessionEndedAndClosesWithThePage) {
    open();
    auto appointment = store.appointments[1];
    QTest::mouseClick(named<QToolButton>(row("appointment-1"), "noteButton").first(), Qt::LeftButton);
    QPointer<QDialog> dialog = window.findChild<QDialog *>(QStringLiteral("appointmentNoteDialog"));
    ASSERT_TRUE(dialog);
    auto *field = dialog->findChild<QPlainTextEdit *>(QStringLiteral("appointmentNoteField"));
    field->setPlainText(QStringLiteral("Yazılan not"));
    // The session is ended in the store's fields without a notification, so the page stays up and
    // the save is the first to notice.
    store.signedIn = false;
    store.currentUserId.clear();
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("noteSave")), Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    // Only asks that some error label is visible; the wording is left open.
    EXPECT_NE(labelText(dialog, "appointmentNoteError"), QStringLiteral("<none>"));
    EXPECT_TRUE(appointment->notes.isEmpty());

    delete page;
    // Keeps the fixture from using the deleted page.
    page = nullptr;
    // Delivers pending deleteLater() calls at once, since no event loop is running that could be
    // relied on for them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(dialog);
}

TEST_F(DashboardFixture, NoteDialogClosedOutsideChangesNothing) {
    open();
    // The first seeded appointment is the one with a note, so a lost or overwritten note would
    // show.
    auto appointment = store.appointments[0];
    QTest::mouseClick(named<QToolButton>(row("appointment-note-demo"), "noteButton").first(), Qt::LeftButton);
    QPointer<QDialog> dialog = window.findChild<QDialog *>(QStringLiteral("appointmentNoteDialog"));
    ASSERT_TRUE(dialog);
    auto *field = dialog->findChild<QPlainTextEdit *>(QStringLiteral("appointmentNoteField"));
    EXPECT_EQ(field->toPlainText(), QStringLiteral("Müşterinin özel hizmet tercihi var."));
    field->setPlainText(QStringLiteral("değişti"));
    // A click on the page behind closes the dialog and reaches nothing there.
    QTest::mouseClick(figure("Randevu"), Qt::LeftButton);
    // This card opens the appointments when tapped, so a count of 0 shows that the click went no
    // further than closing the dialog.
    EXPECT_EQ(openedAppointments, 0);
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Either outcome counts as closed: already deleted, or still there but hidden.
    EXPECT_TRUE(!dialog || !dialog->isVisible());
    EXPECT_EQ(appointment->notes, QStringLiteral("Müşterinin özel hizmet tercihi var."));
}

TEST_F(DashboardFixture, FollowUpSummary) {
    const auto ayse = store.customers[0];  // WhatsApp consent and a phone
    const auto mehmet = store.customers[1];
    AreaActions services;
    // Seen from 7 March, two items are overdue and three lie ahead: 14 March in 7 days, 15 March
    // in 8 and 2 April in 26, all within the 30-day horizon.
    std::vector<VeterinaryReminderItem> items = {
        reminderFor(ayse, "Pamuk", "Kontrol randevusu", LocalDateTime(2026, 3, 1, 10), true),
        reminderFor(mehmet, "Boncuk", "Aşı tekrarı", LocalDateTime(2026, 3, 5), true),
        reminderFor(ayse, "Pamuk", "İç parazit uygulaması", LocalDateTime(2026, 3, 14, 12), false),
        reminderFor(mehmet, "Boncuk", "Dış parazit uygulaması", LocalDateTime(2026, 3, 15, 9), false),
        reminderFor(ayse, "Pamuk", "Koruyucu uygulama", LocalDateTime(2026, 4, 2), false),
    };
    QString askedBranch;
    // Hands the page a function to call repeatedly: nullopt means there is more to do, a list
    // means the walk is finished.
    services.reminderSteps = [&](AppStore &, int horizon, const QString &branch) -> AreaActions::ReminderSteps {
        EXPECT_EQ(horizon, 30);
        askedBranch = branch;
        // The counter lives in the lambda, hence mutable. With left starting at 3, three calls
        // give nullopt and the fourth gives the items.
        return [&items, left = 3]() mutable -> std::optional<std::vector<VeterinaryReminderItem>> {
            if (left-- > 0) return std::nullopt;  // a few steps, as a long walk takes
            return items;
        };
    };
    // Only the first item has been sent. Matching by sourceId keeps the mark off the other items
    // of the same pet.
    services.reminderLastSent = [&](AppStore &, const VeterinaryReminderItem &item) -> std::optional<LocalDateTime> {
        if (item.sourceId == items[0].sourceId) return LocalDateTime(2026, 3, 6, 16, 45);
        return std::nullopt;
    };
    QStringList sent;
    services.openReminderWhatsApp = [&](QWidget *, const VeterinaryReminderItem &item, AppStore &) {
        sent << item.petProfile.name;
    };
    open(1280, 800, services);
    EXPECT_EQ(askedBranch, QStringLiteral("branch-main"));
    EXPECT_EQ(labelText(page, "reminderOverdueChip"), QStringLiteral("2 geciken"));
    // Near means within a week: 14 March, 7 days ahead, counts, while 15 March, 8 days ahead, does
    // not.
    EXPECT_EQ(labelText(page, "reminderNearChip"), QStringLiteral("1 yakın"));
    const auto rows = named(page, "reminderRow");
    // Five items but four rows: the summary stops at four, in the order given, so rows[2] is the
    // item of 14 March.
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(labelText(rows[0], "reminderWhen"), QStringLiteral("GECİKMİŞ"));
    EXPECT_EQ(labelText(rows[2], "reminderWhen"), QStringLiteral("14.03.2026"));
    EXPECT_EQ(labelText(rows[0], "reminderText"), QStringLiteral("Pamuk • Kontrol randevusu • Ayşe Yılmaz"));
    ASSERT_EQ(named(rows[0], "reminderSent").size(), 1);
    // The date and time come from reminderLastSent; an item for which it returns nothing has no
    // such mark.
    EXPECT_EQ(named(rows[0], "reminderSent").first()->toolTip(), QStringLiteral("Son WhatsApp: 06.03.2026 16:45"));
    EXPECT_EQ(named(rows[1], "reminderSent").size(), 0);
    // Mehmet has no WhatsApp consent.
    auto whatsApp = [](QWidget *r) { return named<QPushButton>(r, "reminderWhatsApp").first(); };
    EXPECT_TRUE(whatsApp(rows[0])->isEnabled());
    EXPECT_FALSE(whatsApp(rows[1])->isEnabled());
    QTest::mouseClick(whatsApp(rows[0]), Qt::LeftButton);
    EXPECT_EQ(sent, QStringList{"Pamuk"});
    saveShot(QStringLiteral("/tmp/shots/dashboard_followups.png"));
}

// A change that comes between two steps of a drawing (within the follow-ups' walk, between the rows) is drawn: the
// page ends with what a fresh page draws, whichever step the change came after.
TEST_F(DashboardFixture, AChangeBetweenStepsEndsAsAFreshDrawing) {
    // These accessors return references to settings shared by all pages. exchange() sets the small
    // values and hands the old ones to the guard, which puts them back even when a failed ASSERT
    // leaves the test early.
    const auto restore = qScopeGuard([nanos = std::exchange(DashboardPage::stepNanos(), 0),  // one row a step
                                      piece = std::exchange(veterinaryAgendaPieceLength(), 1)] {
        DashboardPage::stepNanos() = nanos;
        veterinaryAgendaPieceLength() = piece;
    });
    // The agenda's real callbacks, so the follow-ups are walked from the store in pieces instead
    // of coming from a stub.
    AreaRegistry agenda;
    registerAgendaArea(agenda);
    open(1280, 800, agenda.actions);
    // Puts the visible counts, appointment rows and reminder rows into one text, in drawing order,
    // so that a missing, stale, doubled or misplaced row makes two pages differ.
    const auto drawn = [](DashboardPage *shown) {
        QStringList texts{labelText(shown, "appointmentsCount"), labelText(shown, "reminderOverdueChip")};
        for (QWidget *r : named(shown, "appointmentRow"))
            texts << r->property("appointmentId").toString() + QLatin1Char(' ') + labelText(r, "appointmentTime") +
                         QLatin1Char(' ') + labelText(r, "appointmentCustomer") + QLatin1Char(' ') +
                         labelText(r, "appointmentNotes");
        for (QWidget *r : named(shown, "reminderRow")) texts << labelText(r, "reminderText");
        return texts.join(QLatin1Char('\n')).toStdString();
    };
    // Draws a second page from the same store and registry, at the same size so that both take the
    // same form. It waits in its own loop because settle() watches the fixture's page, which the
    // local name hides here. The page goes with its window on return.
    const auto fresh = [&] {
        QWidget other;
        auto *layout = new QVBoxLayout(&other);
        auto *page = new DashboardPage(store, areas, &other);
        layout->addWidget(page);
        other.resize(1280, 800);
        other.show();
        for (int turn = 0; turn < 10000 && !page->isComplete(); ++turn) QApplication::processEvents();
        QApplication::processEvents();  // the last rows shown
        return drawn(page);
    };
    const auto today = store.appointments[1];
    const auto customer = store.customers[0];
    ASSERT_EQ(today->startAt.dateOnly(), LocalDateTime(2026, 3, 7));
    // The steps of one drawing, counted.
    store.notifyViews(StoreChange::record(Collection::appointments, today->id));
    // Counts the turns one undisturbed redraw takes, which sets how far the loop below has to
    // reach.
    int steps = 0;
    for (; steps < 10000 && !page->isComplete(); ++steps) QApplication::processEvents();
    // With fewer steps, the changes below would hardly fall inside a drawing and the test would
    // prove little.
    ASSERT_GT(steps, 6);
    // Tries every point from 0 to 12, then every seventh: 19, 26 and so on. As 7 leaves remainder
    // 1 when divided by 3, the three kinds of change keep taking turns in the longer strides as
    // well.
    for (int stepsBefore = 0; stepsBefore <= steps; stepsBefore += stepsBefore < 12 ? 1 : 7) {
        SCOPED_TRACE(stepsBefore);
        // Starts a new drawing and stops it after stepsBefore turns. At 0 the change comes before
        // the first step. Changes from earlier passes stay in the store, so the drawing grows as
        // appointments are added.
        store.notifyViews(StoreChange::record(Collection::appointments, today->id));
        for (int k = 0; k < stepsBefore; ++k) QApplication::processEvents();
        StoreChange change;
        // The remainder picks the kind of change: 0, 3, 6 add an appointment, 1, 4, 7 rename the
        // customer, 2, 5, 8 write a note.
        switch (stepsBefore % 3) {
            case 0: {  // one more appointment today
                // A copy keeps the customer, service and staff of the original; a new id makes it
                // a record of its own.
                auto added = std::make_shared<Appointment>(*today);
                added->id = QStringLiteral("added-%1").arg(stepsBefore);
                // The remainder keeps the minute valid: 12 gives 07:12, and 63 would give 07:03.
                added->startAt = LocalDateTime(2026, 3, 7, 7, stepsBefore % 60);
                store.appointments.push_back(added);
                change = StoreChange::record(Collection::appointments, added->id);
                break;
            }
            case 1:  // the owner renamed: her rows name her anew
                // The number makes the name differ in each pass, so a row left over from an
                // earlier drawing cannot pass for a current one. The note below works the same
                // way.
                customer->name = QStringLiteral("Ayşe Yılmaz %1").arg(stepsBefore);
                change = StoreChange::record(Collection::customers, customer->id);
                break;
            default:  // a note written
                today->notes = QStringLiteral("Not %1").arg(stepsBefore);
                change = StoreChange::record(Collection::appointments, today->id);
        }
        // Announced only after the store has been altered, so a redraw that it starts reads the
        // new data.
        store.notifyViews(change);
        settle();
        // settle() may give up at its bound, and a half-drawn page must not go into the
        // comparison.
        ASSERT_TRUE(page->isComplete());
        EXPECT_EQ(drawn(page), fresh());
    }
}
