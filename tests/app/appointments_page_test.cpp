/*
 * Drives the appointments page and the dialogs around it against a seeded store, and checks what a
 * user would see. Tests change records straight in the store, then tell the page through
 * notifyListeners or notifyViews, or force it with rebuild(). They let the event loop run with
 * settle() and read the visible widgets back by object name, so object names and the Turkish texts
 * are part of what is checked. Dialogs are built directly or found among the open windows, and
 * their saving runs as a task to its end. Store, areas, window and page belong to the fixture, so
 * a test that loops over cases carries its changes from one round into the next.
 */
#include "modules/appointments/appointments_page.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/access_support.h"
#include "core/cloud/cloud_sync_service.h"
#include "core/records/appointment.h"
#include "core/records/business.h"
#include "core/records/finance.h"
#include "core/rules/permissions.h"
#include "core/store/app_store.h"
#include "core/store/app_store_appointments.h"
#include "core/store/app_store_branches.h"
#include "core/store/app_store_customers.h"
#include "core/store/app_store_tickets.h"
#include "kit/page_kit.h"
#include "modules/appointments/appointment_detail_dialog.h"
#include "modules/appointments/new_appointment_dialog.h"
#include "modules/customers/customers_area.h"
#include "page_test_support.h"
#include "shared/appointment_range_dialog.h"
#include "shared/appointment_status_flow.h"
#include "support/test_environment.h"

using P = UserPermission;
using S = AppointmentStatus;

// Makes failed comparisons print the text of a QString. GoogleTest finds it by argument-dependent
// lookup, which searches the namespace of QString, so it has to stay outside the anonymous
// namespace below.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

namespace {

using pagetest::shown;

QString textOf(const QWidget *root, const char *name) {
    const auto labels = shown<QLabel>(root, name);
    return labels.isEmpty() ? QStringLiteral("<none>") : labels.first()->text();
}

// Waits with the event loop running, so that queued rebuilds, layouts and deferred deletions
// happen, then handles what is still pending. Reading widgets before this would show the state
// from before the change.
void settle(int ms = 50) {
    QTest::qWait(ms);
    QApplication::processEvents();
}

// Searches the visible top-level windows, because a dialog is a window of its own even when it has
// a parent. A dialog that was closed but not yet deleted is hidden and so doesn't count as open.
QDialog *openDialog(const char *name) {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<QDialog *>(w); dialog && dialog->isVisible() && w->objectName() == name)
            return dialog;
    return nullptr;
}

// The sample clinic (four appointments today, 07.03.2026) signed in as its owner.
struct AppointmentsFixture : ::testing::Test {
    // The order of these members matters: they are destroyed from the last to the first. The
    // window goes first and deletes the page, its child, while the areas and the store the page
    // was given still exist; the environment goes last.
    TestEnvironment env;
    AppStore store;
    AreaRegistry areas;
    QWidget window;
    // Owned by the window once open() has run, and null before that.
    AppointmentsPage *page = nullptr;

    void SetUp() override {
        store._seed();
        _ensureBranchFoundation(store);
        accesstest::signIn(store, QStringLiteral("user-owner"));
    }
    // Puts the page into the window without margins, so the width given is the width the page gets
    // to lay itself out. Call it once in a test: a widget takes one layout, and a second call
    // would try to install another. Later widths are set by resizing the window.
    void open(int width) {
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        page = new AppointmentsPage(store, areas, &window);
        layout->addWidget(page);
        window.resize(width, 800);
        window.show();
        rebuild();
    }
    // New rows show once the event loop ran.
    void rebuild() {
        page->rebuildNow();
        settle();
    }
    // Returns the store's own record, not a copy, so writing through the result changes what the
    // page reads. An unknown id gives null.
    std::shared_ptr<Appointment> appointment(const char *id) {
        for (const auto &a : store.appointments)
            if (a->id == QLatin1String(id)) return a;
        return nullptr;
    }
};

}  // namespace

TEST_F(AppointmentsFixture, RangeMovesByItsOwnLengthAndTheFilterCounts) {
    open(1400);
    EXPECT_EQ(page->appointments().size(), 4u);
    EXPECT_EQ(shown<QPushButton>(page, "rangeButton").first()->text(), "07.03.2026");
    EXPECT_EQ(textOf(page, "rangeCount"), "4 kayıt");
    EXPECT_EQ(shown(page, "appointmentCard").size(), 4);

    // None of the four sample appointments is cancelled, so the filter leaves nothing, and the
    // count changes from a plain total to "shown/total".
    page->setStatusFilter(S::cancelled);
    rebuild();
    EXPECT_EQ(textOf(page, "emptyText"), "İptal durumunda kayıt bulunmuyor.");
    EXPECT_EQ(textOf(page, "rangeCount"), "0/4 kayıt");

    // Both ends count as days of the range, so the 13th to the 15th is three days. One step
    // forward gives the 16th to the 18th; the two steps back below give the 13th to the 15th and
    // then the 10th to the 12th, whose first day is the selected day.
    page->setRange({LocalDateTime(2026, 3, 13), LocalDateTime(2026, 3, 15)});
    page->shiftRange(1);
    EXPECT_EQ(page->range().start, LocalDateTime(2026, 3, 16));
    EXPECT_EQ(page->range().end, LocalDateTime(2026, 3, 18));
    EXPECT_EQ(page->statusFilter(), S::cancelled);  // the filter stays
    page->shiftRange(-1);
    page->shiftRange(-1);
    EXPECT_EQ(page->selectedDay(), LocalDateTime(2026, 3, 10));
    // Without a status filter the empty page has to blame the date range, where before it named
    // the status.
    page->setStatusFilter(std::nullopt);
    rebuild();
    EXPECT_EQ(textOf(page, "emptyText"), "Seçilen tarih aralığında randevu veya klinik takip bulunmuyor.");
}

// Without a rebuild from the test: a change naming one appointment remakes its card alone, and the counts
// follow it.
TEST_F(AppointmentsFixture, AChangeOfOneAppointmentRemakesItsCardAndTheCounts) {
    open(1400);
    store.notifyViews(StoreChange::ofSettings());  // the fixture's sign-in, told once
    settle();
    // Looks the card up among the visible ones at each call, since a remade card is a new widget
    // and an old pointer would not lead to it.
    const auto cardOf = [this](const char *id) -> QWidget * {
        for (QWidget *card : shown(page, "appointmentCard"))
            if (card->property("appointmentId").toString() == QLatin1String(id)) return card;
        return nullptr;
    };
    const auto chips = [this] {
        QStringList texts;
        for (auto *chip : shown<QPushButton>(page, "statusFilterChip")) texts << chip->text();
        return texts;
    };
    // The pointers are kept for their identity: after the change the first card has to be the same
    // widget, and the third a different one.
    QWidget *first = cardOf("appointment-1");
    QWidget *third = cardOf("appointment-3");
    ASSERT_TRUE(first && third);
    EXPECT_TRUE(chips().contains(QStringLiteral("İptal (0)")));

    auto a = appointment("appointment-3");
    a->status = S::cancelled;
    // The status was written straight into the record, which tells nobody. The notice names the
    // one appointment, which is what allows the page to leave the other cards alone.
    store.notifyViews(StoreChange::record(Collection::appointments, a->id));
    settle();
    EXPECT_EQ(cardOf("appointment-1"), first);
    ASSERT_TRUE(cardOf("appointment-3"));
    EXPECT_NE(cardOf("appointment-3"), third);
    EXPECT_EQ(shown(page, "appointmentCard").size(), 4);
    EXPECT_TRUE(chips().contains(QStringLiteral("İptal (1)")));
}

// A page made before it is shown makes its rows when it shows, at the width it shows at, with what changed
// meanwhile, and once: the rows on show stay the same widgets afterwards.
TEST_F(AppointmentsFixture, APageMadeBeforeItShowsBuildsItsRowsOnceWhenShownWithTheChangesMeanwhile) {
    struct Case {
        int width;
        const char *rowName;
    };
    // The two widths lead to the two kinds of entry, cards at 1400 and rows at 800.
    for (const Case c : {Case{1400, "appointmentCard"}, Case{800, "appointmentRow"}}) {
        SCOPED_TRACE(c.width);
        // The frame lives for one round and takes its page with it, so the second round starts
        // with a page that has never been shown.
        QWidget frame;
        auto *layout = new QVBoxLayout(&frame);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *early = new AppointmentsPage(store, areas, &frame);
        layout->addWidget(early);
        frame.resize(c.width, 800);
        // The event loop runs while the frame is still hidden; even so the page must not have made
        // any rows.
        settle();
        EXPECT_TRUE(early->findChildren<QWidget *>(QLatin1String(c.rowName)).isEmpty());

        auto a = appointment("appointment-3");
        // The store is shared by both rounds, so the status is flipped, not set. The first round
        // turns pending into cancelled and expects "İptal (1)"; the second turns it back and
        // expects "İptal (0)".
        a->status = a->status == S::cancelled ? S::pending : S::cancelled;
        const QString chip = a->status == S::cancelled ? QStringLiteral("İptal (1)") : QStringLiteral("İptal (0)");
        store.notifyViews(StoreChange::record(Collection::appointments, a->id));
        settle();

        frame.show();
        settle();
        const auto rows = shown(early, c.rowName);
        EXPECT_EQ(rows.size(), 4);
        QStringList chips;
        for (auto *button : shown<QPushButton>(early, "statusFilterChip")) chips << button->text();
        EXPECT_TRUE(chips.contains(chip)) << chips.join(", ").toStdString();
        settle();
        // Compares widget pointers in order, so rows rebuilt with the same content would fail
        // here.
        EXPECT_EQ(shown(early, c.rowName), rows);
    }
}

// A page computes its rows once before it shows and keeps them for the show: a booking that arrives before the
// listing, between the computing and the show or just after the show is on the page all the same.
TEST_F(AppointmentsFixture, ABookingArrivingAroundTheFirstShowIsShown) {
    enum class Arrives { beforeListing, beforeShow, afterShow };
    for (const Arrives when : {Arrives::beforeListing, Arrives::beforeShow, Arrives::afterShow}) {
        SCOPED_TRACE(int(when));
        // A full copy under an id of its own, so staff, customer and branch fit the sample data
        // and only the id, status and time differ.
        auto booking = std::make_shared<Appointment>(*appointment("appointment-3"));
        booking->id = QStringLiteral("booking-new");
        booking->status = S::pending;
        booking->startAt = LocalDateTime(2026, 3, 7, 17, 30);
        // The record goes in before the notice, so a view that reads the store on being told
        // already finds it.
        const auto arrive = [&] {
            store.appointments.push_back(booking);
            store.notifyViews(StoreChange::record(Collection::appointments, booking->id));
        };
        QWidget frame;
        auto *layout = new QVBoxLayout(&frame);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *early = new AppointmentsPage(store, areas, &frame);
        layout->addWidget(early);
        frame.resize(1400, 800);
        early->setRange({LocalDateTime(2026, 3, 7), LocalDateTime(2026, 3, 7)});
        if (when == Arrives::beforeListing) arrive();
        // Computes the rows while the frame is hidden. The three calls of arrive() around this
        // line and the show put the booking before the computing, between it and the show, and
        // after the show but before settle() runs the event loop.
        early->rebuildNow();
        if (when == Arrives::beforeShow) arrive();
        frame.show();
        if (when == Arrives::afterShow) arrive();
        settle();

        EXPECT_EQ(early->appointments().size(), 5u);
        EXPECT_EQ(shown(early, "appointmentCard").size(), 5);
        EXPECT_EQ(textOf(early, "rangeCount"), "5 kayıt");
        // The banner counts just the new booking. The sample records don't count for it, as the
        // missing banner after the removal below confirms.
        EXPECT_EQ(textOf(early, "bannerTitle"), "1 online randevu onay bekliyor");

        // Takes the booking out again, so the next round starts from four appointments. The notice
        // now names a record the store no longer holds, and the page has to drop its card and the
        // banner.
        std::erase(store.appointments, booking);
        store.notifyViews(StoreChange::record(Collection::appointments, booking->id));
        settle();
        EXPECT_EQ(shown(early, "appointmentCard").size(), 4);
        EXPECT_TRUE(shown(early, "onlineBookingBanner").isEmpty());
    }
}

TEST_F(AppointmentsFixture, NarrowWindowsShowRowsTenAPageAndAnotherBranchOrStaffIsHidden) {
    // Twelve copies and the four samples make 16 appointments. One sample is moved to another
    // branch below, which leaves 15: ten on the first page and five on the second.
    for (int i = 0; i < 12; ++i) {
        auto a = std::make_shared<Appointment>(*store.appointments.front());
        a->id = QStringLiteral("extra-%1").arg(i);
        store.appointments.push_back(a);
    }
    appointment("appointment-3")->branchId = QStringLiteral("branch-other");
    store.notifyListeners();
    open(800);
    EXPECT_EQ(page->appointments().size(), 15u);
    EXPECT_EQ(shown(page, "appointmentRow").size(), 10);
    EXPECT_TRUE(shown(page, "appointmentCard").isEmpty());
    page->setPage(5);  // clamped to the last page
    rebuild();
    EXPECT_EQ(shown(page, "appointmentRow").size(), 5);

    // A staff login sees only his own book.
    accesstest::signIn(store, QStringLiteral("user-deniz"));
    // The sign-in changes what the user may see, not the records, so the listeners are told before
    // the page is rebuilt.
    store.notifyListeners();
    rebuild();
    for (const auto &a : page->appointments()) EXPECT_EQ(a->staffId, store.currentUser()->linkedStaffId);
}

// A narrow list on a window of 850 px or more shows each row in one line: the status menu and the
// buttons beside the texts, the ticket and note actions as icon buttons.
TEST_F(AppointmentsFixture, ANarrowListOnAWideWindowShowsOneLineRows) {
    open(870);
    const auto rows = shown(page, "appointmentRow");
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_TRUE(shown(page, "appointmentCard").isEmpty());
    for (QWidget *row : rows) {
        EXPECT_TRUE(row->property("oneLine").toBool());
        // In the one-line form the note action is a QToolButton, in the form below 850 px a
        // QPushButton. Neither class derives from the other, so the type asked for here tells the
        // two forms apart.
        auto *note = row->findChild<QToolButton *>(QStringLiteral("noteButton"));
        ASSERT_TRUE(note);
        const auto it = std::find_if(store.appointments.begin(), store.appointments.end(),
                                     [&](const auto &a) { return a->id == row->property("appointmentId").toString(); });
        ASSERT_NE(it, store.appointments.end());
        EXPECT_EQ(note->toolTip(),
                  (*it)->notes.isEmpty() ? QStringLiteral("Not ekle") : QStringLiteral("Notu düzenle"));
        auto *detail = row->findChild<QPushButton *>(QStringLiteral("detailButton"));
        ASSERT_TRUE(detail);
        // The button's top is measured from the row's own top edge; a button placed under the
        // texts would start lower than 20 px.
        EXPECT_LT(detail->mapTo(row, QPoint()).y(), 20);  // beside the texts, not under them
    }
    // Saves a picture for looking at, and only when the variable names a directory. No check
    // depends on it.
    if (const QString dir = qEnvironmentVariable("VORLA_SHOT_DIR"); !dir.isEmpty())
        window.grab().save(dir + QStringLiteral("/appointments_870.png"));

    // From 870 to 800 the window passes below 850, and the rows have to change form from the
    // resize alone, without a call of rebuild().
    window.resize(800, 800);
    settle();
    for (QWidget *row : shown(page, "appointmentRow")) {
        EXPECT_FALSE(row->property("oneLine").toBool());
        EXPECT_TRUE(row->findChild<QPushButton *>(QStringLiteral("noteButton")));
    }
}

// A wide card is one dense row at both common widths: its texts stand together in the middle of the row
// (not spread to its edges by the buttons), and a note shows on one line under the service.
TEST_F(AppointmentsFixture, WideCardsKeepTheirTextsTogetherAndShowTheNote) {
    // The line break in the note is there on purpose: the card has to show the note on one line,
    // with a space in place of the break.
    appointment("appointment-1")->notes = QStringLiteral("Kontrolde aşı kartını getirsin.\nAç gelsin.");
    store.notifyListeners();
    for (int width : {1100, 1400}) {
        SCOPED_TRACE(width);
        window.resize(width, 800);
        // The page is made in the first round only, since open() may run once; the second round
        // reuses it at the new width.
        if (!page) open(width);
        rebuild();
        const auto cards = shown(page, "appointmentCard");
        ASSERT_EQ(cards.size(), 4);
        for (QWidget *card : cards) {
            auto *time = card->findChild<QLabel *>(QStringLiteral("startTime"));
            auto *name = card->findChild<QWidget *>(QStringLiteral("customerName"));
            ASSERT_TRUE(time && name);
            // The bottom of the time label, less half of the 30 px block, is the middle of date
            // and time, and has to lie within 12 px of the card's middle. In a card 90 px high the
            // middle is 45, so a bottom edge from 49 to 71 passes.
            const int timeBottom = time->mapTo(card, QPoint(0, time->height())).y();
            const int nameTop = name->mapTo(card, QPoint()).y();
            // Date and time over some 30 px, in the middle of the card.
            EXPECT_LT(std::abs(timeBottom - 15 - card->height() / 2), 12) << card->height();
            EXPECT_GT(nameTop, 10);
            EXPECT_LE(card->height(), 100);
            const auto a = appointment(card->property("appointmentId").toString().toLatin1().constData());
            auto *note = card->findChild<kit::ElidedLabel *>(QStringLiteral("noteText"));
            // The label exists only where there is a note, so a card without one keeps no empty
            // line.
            EXPECT_EQ(note != nullptr, !a->notes.isEmpty());
            if (a->id == QLatin1String("appointment-1")) {
                ASSERT_TRUE(note);
                // Asks for the whole text, since what an elided label paints depends on its width.
                EXPECT_EQ(note->fullText(), QStringLiteral("Kontrolde aşı kartını getirsin. Aç gelsin."));
            }
        }
    }
}

TEST_F(AppointmentsFixture, WaitingOnlineBookingsShowInTheBanner) {
    auto later = std::make_shared<Appointment>(*appointment("appointment-3"));
    later->id = QStringLiteral("booking-later");
    later->startAt = LocalDateTime(2026, 3, 20, 11, 0);
    // Copied from the other booking, so both differ from the sample only in id and time. Their
    // days, the 7th and the 20th, are the ends of the range the banner's button has to set.
    auto earlier = std::make_shared<Appointment>(*later);
    earlier->id = QStringLiteral("booking-today");
    earlier->startAt = LocalDateTime(2026, 3, 7, 8, 0);  // before now, still today
    store.appointments.push_back(earlier);
    store.appointments.push_back(later);
    store.notifyListeners();
    open(1100);
    EXPECT_EQ(textOf(page, "bannerTitle"), "2 online randevu onay bekliyor");
    // The button does two things at once: it widens the range to cover the waiting bookings and
    // sets the filter to pending.
    shown<QPushButton>(page, "bannerShow").first()->click();
    EXPECT_EQ(page->range().start, LocalDateTime(2026, 3, 7));
    EXPECT_EQ(page->range().end, LocalDateTime(2026, 3, 20));
    EXPECT_EQ(page->statusFilter(), S::pending);

    // The export follows the page as it now stands: the file name carries both ends of the range,
    // the summary the number of filtered entries and the name of the status filter.
    const ExportDocumentData document = page->exportDocument();
    EXPECT_EQ(document.fileName, "Vorla_Randevular_07.03.2026_20.03.2026");
    EXPECT_EQ(document.summary.at(0).value, QString::number(page->filteredEntries().size()));
    EXPECT_EQ(document.summary.at(2).value, "Bekliyor");
    EXPECT_EQ(document.sections.at(0).headers.size(), 8);
}

TEST_F(AppointmentsFixture, CompletingAsksFirstAndOtherChangesDoNot) {
    open(1400);
    auto a = appointment("appointment-3");
    requestAppointmentStatusChange(page, a, store, S::completed);
    settle();
    // The question is a window of its own and doesn't block the request, so the test can go on,
    // find it and answer it.
    QDialog *dialog = openDialog("statusConfirmDialog");
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->findChild<QPushButton *>(QStringLiteral("statusConfirmAccept"))->text(), "Evet, tamamla");
    dialog->findChild<QPushButton *>(QStringLiteral("statusConfirmCancel"))->click();
    // Waits longer than usual, so that whatever follows the click has run before the status is
    // read. Cancelling must leave the appointment pending.
    settle(400);
    EXPECT_EQ(a->status, S::pending);

    // Cancelling takes effect at once, without a question.
    requestAppointmentStatusChange(page, a, store, S::cancelled);
    settle();
    EXPECT_FALSE(openDialog("statusConfirmDialog"));
    EXPECT_EQ(a->status, S::cancelled);

    // The paid sample appointment: reception may not reopen it; its badge is locked.
    accesstest::signIn(store, QStringLiteral("user-reception"));
    auto done = appointment("appointment-2");
    // Made by hand as a child of the page, so the lock can be checked apart from any card.
    QWidget *badge = appointmentStatusBadge(page, store, done, true);
    EXPECT_EQ(badge->toolTip(), "Tamamlanmış randevu kilitli");
    qobject_cast<QPushButton *>(badge)->click();
    settle();
    // Finds hidden children too, so this says that the click made no menu at all, not just that
    // none is visible.
    EXPECT_TRUE(page->findChildren<QMenu *>(QStringLiteral("statusMenu")).isEmpty());
    // Goes past the badge and makes the request directly: the refusal has to hold there too, not
    // only in the locked button.
    requestAppointmentStatusChange(page, done, store, S::pending);
    settle();
    EXPECT_FALSE(openDialog("statusConfirmDialog"));
    EXPECT_EQ(done->status, S::completed);
    // No layout holds the badge; deleting it here also takes it off the page.
    delete badge;
}

TEST_F(AppointmentsFixture, NewAppointmentProposesTheFirstFreeSlotAndSaves) {
    open(1100);
    // The first performer of the first service is busy 09:00–10:00 on the 9th.
    std::vector<std::shared_ptr<StaffMember>> staff;
    // The same two conditions decide who is offered for booking: active, and available to the user
    // signed in.
    for (const auto &member : store.staff)
        if (member->isActive && staffAvailableToCurrentUser(store, *member)) staff.push_back(member);
    const auto service = store.services.front();
    // Fixes the length of the service, so the expected slot follows from the times: 08:00 to 08:30
    // ends before the busy hour from 09:00 to 10:00 begins.
    service->durationMinutes = 30;
    std::shared_ptr<StaffMember> performer;
    // Takes the first member who performs the service, as the dialog is expected to do for its own
    // proposal. Another order of the list could change both.
    for (const auto &member : staff)
        if (member->serviceIds.contains(service->id)) {
            performer = member;
            break;
        }
    ASSERT_TRUE(performer);
    auto busy = std::make_shared<Appointment>(*appointment("appointment-3"));
    busy->id = QStringLiteral("busy");
    busy->staffId = performer->id;
    busy->startAt = LocalDateTime(2026, 3, 9, 9, 0);
    busy->durationMinutes = 60;
    store.appointments.push_back(busy);

    registerCustomersArea(areas);  // "Yeni müşteri" comes from the customers area
    NewAppointmentDialog dialog(store, areas, LocalDateTime(2026, 3, 9), staff, {service}, &window);
    EXPECT_NE(dialog.findChild<QPushButton *>(QStringLiteral("quickCustomerButton")), nullptr);
    EXPECT_EQ(dialog.staffId(), performer->id);
    EXPECT_EQ(dialog.time(), LocalDateTime(2026, 3, 9, 8, 0));
    // No customer is chosen yet, so this first save has to end in the message and leave the dialog
    // usable for the second one.
    runTask(dialog.save());
    EXPECT_EQ(textOf(&dialog, "newAppointmentError"), "Müşteri seçin veya Kayıtsız hızlı randevu seçeneğini kullanın.");
    dialog.chooseCustomer(store.customers.front()->id);
    // The expected text comes from the same price calculation for this customer and service, so
    // the check doesn't hold a fixed amount that the sample data could change.
    EXPECT_EQ(textOf(&dialog, "priceLabel"), calculatePrice(store, *store.customers.front(), *service).label);
    runTask(dialog.save());
    // The day is set only by a save that went through, and it has to be there before it is read
    // below.
    ASSERT_TRUE(dialog.savedDay());
    EXPECT_EQ(*dialog.savedDay(), LocalDateTime(2026, 3, 9));
    EXPECT_TRUE(std::any_of(store.appointments.begin(), store.appointments.end(), [&](const auto &a) {
        return a->startAt == LocalDateTime(2026, 3, 9, 8, 0) && a->staffId == performer->id;
    }));
    // "Yeni müşteri" is for those who may add customers.
    accesstest::addUser(store, QStringLiteral("user-plain"), roles::staff);
    // The customers area is still registered here, so the missing button below comes from what
    // this user may do and not from a missing action.
    accesstest::signIn(store, QStringLiteral("user-plain"));
    NewAppointmentDialog plain(store, areas, LocalDateTime(2026, 3, 9), staff, {service}, &window);
    EXPECT_EQ(plain.findChild<QPushButton *>(QStringLiteral("quickCustomerButton")), nullptr);
}

// With online booking on and the server out of reach, the booking is refused: the summary above the refusal no
// longer calls the slot free, and another slot chosen is shown as it stands.
TEST_F(AppointmentsFixture, ARefusedBookingDoesNotShowItsSlotAsFree) {
    open(1100);
    std::vector<std::shared_ptr<StaffMember>> staff;
    for (const auto &member : store.staff)
        if (member->isActive && staffAvailableToCurrentUser(store, *member)) staff.push_back(member);
    const auto service = store.services.front();
    // Set before the dialog is made and only for this test, since each test has a store of its
    // own.
    store.cloudSyncService().localMeta.bookingGuardEnabled = true;
    NewAppointmentDialog dialog(store, areas, LocalDateTime(2026, 3, 9), staff, {service}, &window);
    dialog.chooseCustomer(store.customers.front()->id);
    EXPECT_EQ(textOf(&dialog, "slotSummaryState"), "Uygun");
    runTask(dialog.save());
    EXPECT_FALSE(textOf(&dialog, "newAppointmentError").isEmpty());
    EXPECT_FALSE(dialog.savedDay());
    EXPECT_NE(textOf(&dialog, "slotSummaryState"), "Uygun");
    // The refusal belongs to the slot it was given for. Another day means another slot, whose
    // state is judged afresh.
    dialog.chooseDay(LocalDateTime(2026, 3, 10));
    EXPECT_EQ(textOf(&dialog, "slotSummaryState"), "Uygun");
}

TEST_F(AppointmentsFixture, RangeDialogBoundariesAndDetailGrid) {
    open(1100);
    AppointmentRangeDialog dialog({LocalDateTime(2026, 3, 10), LocalDateTime(2026, 3, 12)}, &window);
    // The first argument tells which end is set: false the end, true the start. An end on the 8th
    // lies before the start on the 10th, so the start is pulled along and both are the 8th. Below,
    // a start on the 11th pushes the end along in the same way.
    dialog.setBoundary(false, LocalDateTime(2026, 3, 8));
    EXPECT_EQ(dialog.chosen().start, LocalDateTime(2026, 3, 8));
    EXPECT_EQ(dialog.chosen().end, LocalDateTime(2026, 3, 8));
    dialog.setBoundary(true, LocalDateTime(2026, 3, 11));
    EXPECT_EQ(dialog.chosen().end, LocalDateTime(2026, 3, 11));
    // A range of one day is written as one date, not as two equal ones.
    EXPECT_EQ(textOf(&dialog, "rangeSummary"), "Seçili dönem: 11.03.2026");

    EXPECT_EQ(DetailMetricGrid::columnsFor(700), 3);
    EXPECT_EQ(DetailMetricGrid::columnsFor(500), 2);
    EXPECT_EQ(DetailMetricGrid::columnsFor(400), 1);
    const auto candidates = appointmentStaffCandidates(store, *appointment("appointment-1"));
    EXPECT_TRUE(std::is_sorted(candidates.begin(), candidates.end(),
                               [](const auto &a, const auto &b) { return a->name < b->name; }));
}

// The boundary buttons stand side by side, equally wide, from the content width each form names, else one above the
// other.
TEST_F(AppointmentsFixture, RangeBoundariesStandSideBySideFromTheirContentWidth) {
    struct Case {
        RangeDialogSetup setup;
        int content;
        int gap;
    };
    const Case cases[] = {{RangeDialogSetup{}, 480, 12},
                          {RangeDialogSetup::forPeriods(QStringLiteral("Rapor tarih aralığı")), 410, 10}};
    window.show();
    for (const Case &c : cases) {
        // Tries the width from which the buttons stand side by side and the one just below it, so
        // a limit that is off by one pixel fails.
        for (const int content : {c.content, c.content - 1}) {
            SCOPED_TRACE(c.setup.title.toStdString() + " " + std::to_string(content));
            // The dialog takes the window's width less 32, its content that less its margins.
            window.resize(content + kit::kFormDialogSideMargins + 32, 800);
            settle();
            AppointmentRangeDialog dialog({LocalDateTime(2026, 3, 10), LocalDateTime(2026, 3, 12)}, &window, c.setup);
            dialog.show();
            settle();
            auto *start = dialog.findChild<QPushButton *>(QStringLiteral("rangeStartButton"));
            auto *end = dialog.findChild<QPushButton *>(QStringLiteral("rangeEndButton"));
            ASSERT_TRUE(start && end);
            // Makes sure the window really gave the dialog the width meant; otherwise the checks
            // below would judge the wrong arrangement.
            ASSERT_EQ(dialog.width() - kit::kFormDialogSideMargins, content);
            // Both buttons are measured from the dialog, so their positions can be compared
            // whatever widgets they sit in.
            const QRect a(start->mapTo(&dialog, QPoint()), start->size());
            const QRect b(end->mapTo(&dialog, QPoint()), end->size());
            if (content == c.content) {
                EXPECT_EQ(a.top(), b.top());
                EXPECT_NEAR(a.width(), b.width(), 1);
                // The right edge of a QRect is its last pixel, left + width - 1, hence the extra
                // 1. A button from 0 with width 200 ends at 199; with the next one at 210 the gap
                // is 210 - 199 - 1 = 10.
                EXPECT_EQ(b.left() - a.right() - 1, c.gap);
            } else {
                EXPECT_GT(b.top(), a.bottom());
                EXPECT_EQ(a.width(), b.width());
            }
            if (const QString dir = qEnvironmentVariable("VORLA_SHOT_DIR"); !dir.isEmpty())
                dialog.grab().save(QStringLiteral("%1/range_%2_%3.png").arg(dir).arg(c.gap).arg(content));
        }
    }
    // In a wide window the reports' and costs' dialog has its content 470 wide.
    window.resize(1280, 880);
    // At 1280 px the window no longer limits the dialog, so its own preferred width shows.
    settle();
    AppointmentRangeDialog periods({LocalDateTime(2026, 3, 10), LocalDateTime(2026, 3, 12)}, &window,
                                   RangeDialogSetup::forPeriods(QStringLiteral("Maliyet tarih aralığı")));
    periods.show();
    settle();
    EXPECT_EQ(periods.width() - kit::kFormDialogSideMargins, 470);
    auto *summary = periods.findChild<QLabel *>(QStringLiteral("rangeSummary"));
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->width(), 470);
}

// A wide card's amount column holds its texts whole (118 px for a partly paid ticket, 108 for a price alone, where
// a price of five digits would not fit 67), and its action column takes 318 px from a card of 980 px, 286 below.
TEST_F(AppointmentsFixture, WideCardColumnsFollowTheCardsWidth) {
    auto paid = appointment("appointment-1");
    auto plain = appointment("appointment-2");
    ASSERT_TRUE(paid && plain);
    // Five digits, the case that needs the wider column for a price alone.
    plain->price = 12500;
    auto ticket = openTicketForAppointment(store, *paid);
    ASSERT_TRUE(ticket);
    // The total has to be more than the 1 paid below, so the ticket ends up partly paid and not
    // settled.
    ASSERT_GT(ticket->total(), 1);
    // An empty result means the payment was taken; otherwise it would carry a refusal.
    ASSERT_EQ(collectTicketPayment(store, *ticket, 1, QStringLiteral("Nakit"), {}, std::nullopt), std::nullopt);
    store.notifyListeners();
    open(1200);
    const auto cardOf = [&](const QString &id) -> QWidget * {
        for (QWidget *card : shown(page, "appointmentCard"))
            if (card->property("appointmentId").toString() == id) return card;
        return nullptr;
    };
    for (const int target : {980, 979}) {
        SCOPED_TRACE(target);
        // The card is narrower than the window by whatever surrounds it, so the window is
        // corrected by the difference until the card has the target width. With a card of 1160 in
        // a window of 1200 and a target of 980, the window becomes 1020. Four tries are the limit,
        // and the check after the loop fails if the width was not reached.
        for (int round = 0; round < 4 && cardOf(paid->id) && cardOf(paid->id)->width() != target; ++round) {
            window.resize(window.width() + target - cardOf(paid->id)->width(), 800);
            settle();
        }
        ASSERT_TRUE(cardOf(paid->id));
        ASSERT_EQ(cardOf(paid->id)->width(), target);
        for (const auto &[id, amountWidth] : {std::pair{paid->id, 118}, std::pair{plain->id, 108}}) {
            QWidget *card = cardOf(id);
            ASSERT_TRUE(card);
            auto *amount = card->findChild<QWidget *>(QStringLiteral("amountColumn"));
            EXPECT_EQ(amount->width(), amountWidth);
            // A label that wants more width than the column has would be cut off.
            for (auto *label : amount->findChildren<QLabel *>())
                EXPECT_LE(label->sizeHint().width(), amount->width()) << label->text().toStdString();
            // 980 itself belongs to the wider form; 979 is the first width with the narrower
            // column.
            EXPECT_EQ(card->findChild<QWidget *>(QStringLiteral("actionColumn"))->width(), target >= 980 ? 318 : 286);
        }
        if (const QString dir = qEnvironmentVariable("VORLA_SHOT_DIR"); !dir.isEmpty())
            cardOf(paid->id)->parentWidget()->grab().save(
                QStringLiteral("%1/appointment_cards_%2.png").arg(dir).arg(target));
    }
}

TEST_F(AppointmentsFixture, TheTicketButtonOpensTheAppointmentsTicketCreatingItOnce) {
    std::vector<std::shared_ptr<SalesTicket>> opened;
    // Stands in for the action that shows a ticket, so a click records what would be opened and no
    // window appears.
    areas.actions.showSalesTicket = [&opened](QWidget *, std::shared_ptr<SalesTicket> ticket, AppStore &) {
        opened.push_back(std::move(ticket));
    };
    open(1400);
    std::shared_ptr<Appointment> bare;
    // Picks an appointment without a ticket; with several, the last one in the page's order.
    for (const auto &a : page->appointments())
        if (!ticketForAppointment(store, a->id)) bare = a;
    ASSERT_NE(bare, nullptr);
    // Searches anew at each call, because a rebuild can replace the card and its button.
    auto ticketButton = [&]() -> QPushButton * {
        for (QWidget *card : shown(page, "appointmentCard"))
            if (card->property("appointmentId") == bare->id)
                return card->findChild<QPushButton *>(QStringLiteral("ticketStateButton"));
        return nullptr;
    };
    ASSERT_NE(ticketButton(), nullptr);
    EXPECT_EQ(ticketButton()->text(), QStringLiteral("Adisyon aç"));
    const std::size_t tickets = store.salesTickets.size();
    ticketButton()->click();
    ASSERT_EQ(opened.size(), 1u);
    // The recorded ticket has to be the one the store now links to this appointment, not a loose
    // object.
    EXPECT_EQ(ticketForAppointment(store, bare->id), opened[0]);
    rebuild();
    EXPECT_EQ(ticketButton()->text(), QStringLiteral("Adisyon açık"));
    ticketButton()->click();
    ASSERT_EQ(opened.size(), 2u);
    // Same object, so the second click opened the existing ticket and did not create another. The
    // count below confirms it from the side of the store.
    EXPECT_EQ(opened[1], opened[0]);
    EXPECT_LE(store.salesTickets.size(), tickets + 1);

    // Without ticketsManage an appointment without a ticket offers nothing to open.
    accesstest::addUser(store, QStringLiteral("reader"), roles::staff,
                        {P::appointmentsView, P::appointmentsAllStaff, P::ticketsView});
    // This user sees the appointments of all staff, so the card stays on the page and only its
    // ticket button changes.
    accesstest::signIn(store, QStringLiteral("reader"));
    // Removes the ticket made above, so the appointment is without one again and there would be
    // something to create.
    store.salesTickets.erase(std::find(store.salesTickets.begin(), store.salesTickets.end(), opened[0]));
    store.notifyListeners();
    rebuild();
    ASSERT_NE(ticketButton(), nullptr);
    EXPECT_EQ(ticketButton()->text(), QStringLiteral("Adisyon yok"));
    EXPECT_FALSE(ticketButton()->isEnabled());
}

// Nobody can take the appointment: the refusal says what to do, for a new business without staff and for a
// login that sees only its own appointments but has no staff member.
TEST_F(AppointmentsFixture, ARefusedFirstAppointmentShowsTheWay) {
    open(1100);
    // Tries to open the dialog, checks that it stays away, and returns the text of the first
    // visible message bar in the window. An empty text means that no bar appeared.
    const auto snackAfterOpening = [this] {
        auto task = showNewAppointmentDialog(page, store, areas, LocalDateTime(2026, 3, 7));
        settle();
        EXPECT_FALSE(openDialog("newAppointmentDialog"));
        for (auto *label : window.findChildren<QLabel *>(QStringLiteral("snackBar")))
            if (label->isVisible()) return label->text();
        return QString();
    };
    // Both refusals begin with this sentence and differ in the advice after it; the space at its
    // end joins the two.
    const QString refused = QStringLiteral("Bu kullanıcıya randevu alabilecek aktif personel bağlantısı bulunmuyor. ");

    accesstest::addUser(store, QStringLiteral("user-limited"), roles::staff,
                        {P::appointmentsView, P::appointmentsManage, P::customersView});
    accesstest::signIn(store, QStringLiteral("user-limited"));
    EXPECT_EQ(snackAfterOpening(),
              refused + QStringLiteral("İşletme sahibinden hesabınızı bir personel kaydına bağlamasını isteyin."));

    accesstest::signIn(store, QStringLiteral("user-owner"));
    // The owner may see everyone's appointments, so with the staff list empty the advice is to add
    // staff, not to have an account linked.
    store.staff.clear();
    EXPECT_EQ(snackAfterOpening(), refused + QStringLiteral("Önce Personel sayfasından bir personel ekleyip bu "
                                                            "şubeye ve verdiği hizmetlere atayın."));
}
