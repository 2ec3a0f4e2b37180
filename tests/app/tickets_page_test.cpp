/*
 * Exercises the tickets page against an in-memory store, from its date rules and filters to its
 * dialogs, search entries and cards. The fixture fills the store through add(), open() builds the
 * page in a shown window, and settle() must run after changes that alter the view, since the
 * assertions read real widgets as well as the page's own lists. Instead of a ticket dialog the
 * page gets an opener that logs the ticket id and the changed flag, so the tests can tell a reused
 * ticket from a new one. One date is fixed throughout, which keeps the expected labels and orders
 * exact.
 */
#include "modules/tickets/tickets_page.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "app/money_test_support.h"
#include "app/picker_test_support.h"
#include "core/records/appointment.h"
#include "core/records/business.h"
#include "core/records/customer.h"
#include "core/records/finance.h"
#include "core/rules/formatters.h"
#include "core/store/app_store.h"
#include "core/store/app_store_tickets.h"
#include "core/ticket_support.h"
#include "kit/page_kit.h"
#include "modules/tickets/ticket_card.h"
#include "shared/customer_dialogs.h"

namespace {

using namespace pickertest;
using moneytest::labelText;
using moneytest::named;

// The fixed clock's day (2026-03-07, a Saturday).
const LocalDateTime kNow(2026, 3, 7, 9, 5);

using Opened = std::vector<std::pair<QString, bool>>;

// A free coroutine with by-value parameters: the log pointer and the ticket are copied into the
// coroutine frame, so they don't depend on the lifetime of the lambda that calls it. It finishes
// without suspending, which to the page looks like a ticket closed with nothing added.
QCoro::Task<> recordOpening(Opened *log, std::shared_ptr<SalesTicket> ticket, bool initiallyChanged) {
    log->push_back({ticket->id, initiallyChanged});
    co_return;
}

// Member order matters. The store reference binds to the clinic declared above it, and members are
// destroyed in reverse, so the window and the page it owns go before the store and areas they were
// built on.
struct TicketsPageTest : ::testing::Test {
    tickettest::Clinic clinic;
    AppStore &store = clinic.store;
    AreaRegistry areas;
    QWidget window;
    TicketsPage *page = nullptr;
    Opened opened;

    // A failed ASSERT can leave a dialog on screen, where a later test could find it by name.
    // Rejecting the visible ones here also ends them while the page and store still exist.
    void TearDown() override {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QDialog *>(w); dialog && dialog->isVisible()) dialog->reject();
    }

    // A ticket of the customer; paid ones carry one payment of their total, closed at `closed`.
    std::shared_ptr<SalesTicket> add(const LocalDateTime &created, TicketStatus status = TicketStatus::open,
                                     std::optional<LocalDateTime> closed = std::nullopt, double paid = 0) {
        // One product line, quantity 1 at 20, so every ticket totals 20: paid = 20 settles it and
        // paid = 5 leaves 15. Status, closing time and payment are set independently; passing one
        // doesn't imply the others.
        auto t = clinic.ticket({tickettest::Clinic::product(*clinic.food, 1, 20)});
        t->createdAt = created;
        t->status = status;
        t->closedAt = closed;
        if (paid > 0) {
            TicketPayment payment;
            payment.amount = paid;
            payment.paidAt = closed.value_or(created);
            t->payments.push_back(payment);
        }
        return t;
    }

    // Call once per test, before anything that uses page. Tickets may be added before or after;
    // those added later show in the list only after a rebuild.
    void open(int width = 1100) {
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        // The lambda captures this plain pointer and hands it on as an argument; it is not a
        // coroutine itself, so no capture has to outlive the call.
        Opened *log = &opened;
        page = new TicketsPage(
            store, areas,
            [log](QWidget *, std::shared_ptr<SalesTicket> t, bool changed) { return recordOpening(log, t, changed); },
            &window);
        layout->addWidget(page);
        window.resize(width, 900);
        window.show();
        settle();
    }
    // Brings the widgets in line with the store. Pending events run first, then the rebuild, then
    // a few rounds for work that queues more work.
    void settle() {
        QApplication::processEvents();
        page->rebuild();
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
        // processEvents() alone doesn't carry out deleteLater() here, as no event loop is running.
        // Without this line replaced cards would stay children of the page and findChildren()
        // would still return them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QStringList ids(const std::vector<std::shared_ptr<SalesTicket>> &tickets) {
        QStringList list;
        for (const auto &t : tickets) list << t->id;
        return list;
    }
    QStringList cardIds() {
        QStringList list;
        // Hidden cards are left out, so the result is what a user would see, in the order of the
        // widget tree.
        for (auto *card : page->findChildren<QWidget *>(QStringLiteral("ticketCard")))
            if (card->isVisible()) list << card->property("ticketId").toString();
        return list;
    }
};

}  // namespace

TEST(TicketsPageRules, DateLabelAndDateTest) {
    const LocalDateTime day(2026, 3, 7);
    const std::optional<LocalDateTime> none;
    struct Case {
        std::optional<LocalDateTime> start, end;
        QString label;
    };
    // The second case ends at 23:59 and still gives a single date, so the label compares days and
    // not times. A missing end reads as today and a missing start as the beginning.
    for (const Case &c : {Case{none, none, QStringLiteral("Tüm tarihler")},
                          Case{day, LocalDateTime(2026, 3, 7, 23, 59), QStringLiteral("07.03.2026")},
                          Case{day, none, QStringLiteral("07.03.2026 – Bugün")},
                          Case{none, day, QStringLiteral("Başlangıç – 07.03.2026")},
                          Case{day.addDays(-6), day, QStringLiteral("01.03.2026 – 07.03.2026")}})
        EXPECT_EQ(ticketsDateLabel(c.start, c.end), c.label);

    // Opened on the 5th and paid on the 7th: it counts on the 7th; an open one on the day it was made.
    SalesTicket paidLater;
    paidLater.createdAt = LocalDateTime(2026, 3, 5, 18, 0);
    paidLater.closedAt = LocalDateTime(2026, 3, 7, 0, 10);
    SalesTicket open;
    open.createdAt = LocalDateTime(2026, 3, 5, 23, 59);
    // The range ends at midnight on the 7th while the ticket closed at 00:10, so a match here
    // proves that both bounds are compared by day.
    EXPECT_TRUE(ticketMatchesDates(paidLater, day, day));
    EXPECT_FALSE(ticketMatchesDates(paidLater, day.addDays(-2), day.addDays(-2)));
    EXPECT_TRUE(ticketMatchesDates(open, day.addDays(-2), day.addDays(-2)));
    // A missing bound is unlimited on its side: the open ticket of the 5th passes with only an end
    // on the 5th, and fails with only a start on the 6th.
    EXPECT_TRUE(ticketMatchesDates(open, none, day.addDays(-2)));
    EXPECT_FALSE(ticketMatchesDates(open, day.addDays(-1), none));
    EXPECT_TRUE(ticketMatchesDates(open, none, none));
}

TEST_F(TicketsPageTest, OpensOnTodaysBranchTicketsWithCountsThatIgnoreTheFilter) {
    auto older = add(kNow.addDays(-1));  // yesterday's open ticket
    auto partial = add(kNow.addMicros(-3'600'000'000LL), TicketStatus::open, std::nullopt, 5);
    // Made two days ago but closed at 09:04 today, so it belongs to today's list and sorts by its
    // closing time: after fresh at 09:05 and before partial at 08:05.
    auto paid = add(kNow.addDays(-2), TicketStatus::paid, kNow.addMicros(-60'000'000LL), 20);
    auto fresh = add(kNow);
    // This ticket and the next two fall on today but must stay out of both list and counts: one is
    // cancelled, one is a direct sale and one belongs to another branch.
    auto cancelled = add(kNow, TicketStatus::cancelled);
    auto sale = add(kNow, TicketStatus::paid, kNow, 20);
    sale->origin = TicketOrigin::directSale;
    auto elsewhere = add(kNow);
    elsewhere->branchId = QStringLiteral("branch-2");
    open();

    EXPECT_EQ(page->dateLabel(), QStringLiteral("07.03.2026"));
    EXPECT_EQ(ids(page->shownTickets()), QStringList({fresh->id, paid->id, partial->id}));
    EXPECT_EQ(cardIds(), QStringList({fresh->id, paid->id, partial->id}));
    EXPECT_EQ(labelText(page, "ticketsSummary"), QStringLiteral("07.03.2026 · Tümü · 3 kayıt"));

    named<QPushButton>(page, "ticketsChipOpen")->click();
    settle();
    EXPECT_EQ(ids(page->shownTickets()), QStringList({fresh->id, partial->id}));
    // With the open filter on, the list is down to two tickets, yet the chips still count all
    // three of the day.
    EXPECT_EQ(named<QPushButton>(page, "ticketsChipClosed")->text(), QStringLiteral("Kapalı (1)"));
    EXPECT_EQ(named<QPushButton>(page, "ticketsChipAll")->text(), QStringLiteral("Tümü (3)"));

    named<QPushButton>(page, "ticketsClearDates")->click();
    settle();
    EXPECT_EQ(page->dateLabel(), QStringLiteral("Tüm tarihler"));
    // Without dates yesterday's ticket joins the list. The open filter stays, so the paid ticket
    // is still missing, and the button that clears the dates goes away with them.
    EXPECT_EQ(ids(page->shownTickets()), QStringList({fresh->id, partial->id, older->id}));
    EXPECT_EQ(named(page, "ticketsClearDates"), nullptr);

    // The export holds the shown list with its figures.
    const ExportDocumentData doc = page->exportDocument();
    EXPECT_EQ(doc.fileName, QStringLiteral("Vorla_Adisyonlar_Tüm_tarihler"));
    EXPECT_EQ(doc.subtitle, QStringLiteral("Tüm tarihler • Açık • 3 kayıt"));
    EXPECT_EQ(doc.summary[0].value, QStringLiteral("3"));
    EXPECT_EQ(doc.summary[1].value, QStringLiteral("3"));
    EXPECT_EQ(doc.summary[2].value, QStringLiteral("1"));
    // Three shown tickets at 20 each. The row checked below is the partly paid one, second in the
    // list: 20 in total, 5 collected, 15 left.
    EXPECT_EQ(doc.summary[3].value, money(60));
    ASSERT_EQ(doc.sections[0].rows.size(), 3);
    EXPECT_EQ(doc.sections[0].rows[1],
              QStringList({formatDateTime(partial->createdAt), QStringLiteral("Ayşe Kaya"), QStringLiteral("Açık"),
                           QStringLiteral("1"), money(20), money(0), money(20), money(5), money(15)}));

    // A card opens its ticket unchanged.
    QTest::mouseClick(named(page, "ticketCard"), Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_FALSE(opened[0].second);
}

TEST_F(TicketsPageTest, PagesOfTenAndWhatKeepsThePage) {
    // One ticket a day, going back 24 days. The 30-day range below covers all 25, which makes
    // pages of 10, 10 and 5.
    for (int i = 0; i < 25; ++i) add(kNow.addDays(-i));
    open();
    page->setDates(kNow.addDays(-30), kNow);
    // Must follow setDates(), which returns to page 1.
    page->setPage(3);
    settle();
    EXPECT_EQ(page->shownPage(), 3);
    EXPECT_EQ(page->pageTickets().size(), 5u);
    EXPECT_EQ(cardIds().size(), 5);
    page->clearDates();  // "Temizle" keeps the page
    settle();
    EXPECT_EQ(page->shownPage(), 3);
    page->setFilter(TicketFilter::open);
    settle();
    EXPECT_EQ(page->shownPage(), 1);
    // Moves off page 1 again, so that the reset by the next call can be seen.
    page->setPage(3);
    page->setDates(kNow, kNow);  // a range, even the same one, goes back to page 1
    settle();
    EXPECT_EQ(page->shownPage(), 1);
    EXPECT_EQ(page->shownTickets().size(), 1u);
}

// A change naming a ticket of the shown page remakes its card alone and the counts above; a new ticket builds the
// list again.
TEST_F(TicketsPageTest, AChangeToOneTicketRemakesItsCardOnly) {
    auto first = add(kNow.addMicros(-7'200'000'000LL));
    auto second = add(kNow.addMicros(-3'600'000'000LL));
    open();
    // Maps ticket id to widget address. Comparing addresses before and after a change tells a card
    // that was kept from one that was remade.
    auto cards = [this] {
        QHash<QString, QWidget *> byId;
        for (auto *card : page->findChildren<QWidget *>(QStringLiteral("ticketCard")))
            if (card->isVisible()) byId.insert(card->property("ticketId").toString(), card);
        return byId;
    };
    // Like settle() but without rebuild(). Calling that here would remake the cards itself and
    // hide whether the page reacted properly to the notification.
    auto drain = [] {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    const auto before = cards();
    QWidget *list = named(page, "ticketsList");
    ASSERT_EQ(before.size(), 2);

    // The ticket is changed in place, so the page learns of it through the notification below.
    // closedAt stays empty, which leaves the ticket dated 08:05 and in its place above first.
    second->status = TicketStatus::paid;
    store.notifyViews(StoreChange::record(Collection::salesTickets, second->id));
    drain();
    const auto after = cards();
    EXPECT_EQ(named(page, "ticketsList"), list);
    EXPECT_EQ(after.value(first->id), before.value(first->id));
    ASSERT_NE(after.value(second->id), nullptr);
    EXPECT_NE(after.value(second->id), before.value(second->id));
    EXPECT_EQ(ids(page->pageTickets()), QStringList({second->id, first->id}));
    EXPECT_EQ(named<QPushButton>(page, "ticketsChipClosed")->text(), QStringLiteral("Kapalı (1)"));

    // This id isn't on the shown page, so there is no card to swap; the new ticket has to appear
    // at the top and raise the count to 3.
    auto third = add(kNow);
    store.notifyViews(StoreChange::record(Collection::salesTickets, third->id));
    drain();
    EXPECT_EQ(cardIds(), QStringList({third->id, second->id, first->id}));
    EXPECT_EQ(labelText(page, "ticketsSummary"), QStringLiteral("07.03.2026 · Tümü · 3 kayıt"));
}

TEST_F(TicketsPageTest, ButtonsFollowThePermissions) {
    struct Case {
        UserPermissionSet permissions;
        std::vector<const char *> shown;
        std::vector<const char *> hidden;
    };
    using P = UserPermission;
    // Managing tickets brings the creation buttons, except the customer one, which also needs
    // customersView. Viewing alone leaves search and sale history.
    const std::vector<Case> cases{
        {{P::ticketsView},
         {"ticketsSearch", "ticketsSaleHistory"},
         {"ticketsDirectSale", "ticketsQuick", "ticketsCustomer", "ticketsAppointment"}},
        {{P::ticketsView, P::ticketsManage},
         {"ticketsDirectSale", "ticketsQuick", "ticketsAppointment"},
         {"ticketsCustomer"}},
        {{P::ticketsView, P::ticketsManage, P::customersView},
         {"ticketsDirectSale", "ticketsQuick", "ticketsCustomer", "ticketsAppointment"},
         {}},
    };
    open();
    int n = 0;
    for (const Case &c : cases) {
        const QString id = QStringLiteral("clerk-%1").arg(++n);
        // Each case signs in a user of its own, so no permissions carry over from the case before.
        accesstest::addUser(store, id, roles::staff, c.permissions);
        accesstest::signIn(store, id);
        settle();
        for (const char *name : c.shown) EXPECT_NE(named(page, name), nullptr) << name << " case " << n;
        for (const char *name : c.hidden) EXPECT_EQ(named(page, name), nullptr) << name << " case " << n;
    }
    // Two creation buttons share the row's width.
    const int quick = named(page, "ticketsQuick")->width();
    EXPECT_NEAR(quick, named(page, "ticketsAppointment")->width(), 2);
}

TEST_F(TicketsPageTest, RangeDialogPresetsAndAllDates) {
    open();
    struct Case {
        const char *preset;  // null: only the action
        const char *action;
        std::optional<LocalDateTime> start, end;
    };
    const std::optional<LocalDateTime> none;
    // The cases run in order on one page and build on each other. The 7th is a Saturday, so the
    // week runs from Monday the 2nd to Sunday the 8th. The second case picks the month but
    // cancels, and so must still find the week set by the first.
    for (const Case &c : {Case{"rangeWeek", "rangeApply", LocalDateTime(2026, 3, 2), LocalDateTime(2026, 3, 8)},
                          Case{"rangeMonth", "rangeCancel", LocalDateTime(2026, 3, 2), LocalDateTime(2026, 3, 8)},
                          Case{"rangeMonth", "rangeApply", LocalDateTime(2026, 3, 1), LocalDateTime(2026, 3, 31)},
                          Case{nullptr, "rangeAll", none, none},
                          Case{"rangeToday", "rangeApply", LocalDateTime(2026, 3, 7), LocalDateTime(2026, 3, 7)}}) {
        page->setPage(2);
        answerAfter(page->chooseDateRange(), [&c] {
            auto *dialog = openDialog(QStringLiteral("ticketsRangeDialog"));
            // An ASSERT inside the lambda leaves only the lambda; the checks after answerAfter()
            // still run.
            ASSERT_NE(dialog, nullptr);
            if (c.preset) dialog->findChild<QPushButton *>(QLatin1String(c.preset))->click();
            dialog->findChild<QPushButton *>(QLatin1String(c.action))->click();
        });
        EXPECT_EQ(page->startDate(), c.start) << c.preset << " " << c.action;
        EXPECT_EQ(page->endDate(), c.end) << c.preset << " " << c.action;
    }
}

TEST_F(TicketsPageTest, QuickTicketIsDiscardedWhenLeftEmpty) {
    open();
    const std::size_t before = store.salesTickets.size();
    answerAfter(page->createQuickTicket(), [] {
        auto *dialog = openDialog(QStringLiteral("guest-identity-dialog"));
        ASSERT_NE(dialog, nullptr);
        auto *form = part<GuestIdentityForm>(dialog, "guestIdentityForm");
        ASSERT_NE(form->dateButton(), nullptr);
        form->nameField()->setText(QStringLiteral("Misafir Ali"));
        dialog->findChild<QPushButton *>(QStringLiteral("confirm"))->click();
    });
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened[0].second);
    // The logging opener adds no line or payment, so the ticket is still empty when it returns and
    // the page takes it out of the store again. The log holds the id, not the ticket, and is
    // unaffected.
    EXPECT_EQ(store.salesTickets.size(), before);
}

TEST_F(TicketsPageTest, CustomerTicketReusesTodaysTicketUntilItHasAPayment) {
    open();
    auto pickCustomer = [] {
        auto *dialog = openDialog(QStringLiteral("customer-picker-dialog"));
        ASSERT_NE(dialog, nullptr);
        clickShownRow(part<CustomerPickerPanel>(dialog, "customerPickerPanel")->list(), 0);
    };
    auto existing = add(kNow);
    answerAfter(page->createCustomerTicket(), pickCustomer);
    ASSERT_EQ(opened.size(), 1u);
    // The customer already has an open ticket of today without payments, so that one is opened,
    // flagged as unchanged.
    EXPECT_EQ(opened[0], std::make_pair(existing->id, false));

    // A default payment with no amount set is enough: having any payment entry stops the reuse,
    // and the next pick makes a new ticket, flagged as changed.
    existing->payments.push_back(TicketPayment{});
    answerAfter(page->createCustomerTicket(), pickCustomer);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_NE(opened[1].first, existing->id);
    EXPECT_TRUE(opened[1].second);
}

TEST_F(TicketsPageTest, AppointmentCandidatesAndTheirTickets) {
    auto plain = clinic.appointment("appointment-plain", 60, kNow.addMicros(3'600'000'000LL));
    auto withOpen = clinic.appointment("appointment-open", 60, kNow);
    auto withPaid = clinic.appointment("appointment-paid", 60, kNow);
    auto cancelled = clinic.appointment("appointment-cancelled", 60, kNow);
    cancelled->status = AppointmentStatus::cancelled;
    clinic.appointment("appointment-tomorrow", 60, kNow.addDays(1));
    auto openTicket = add(kNow);
    openTicket->appointmentId = withOpen->id;
    auto paidTicket = add(kNow, TicketStatus::paid, kNow, 20);
    paidTicket->appointmentId = withPaid->id;
    open();

    std::vector<QString> candidates;
    for (const auto &a : page->appointmentCandidates()) candidates.push_back(a->id);
    // Sorted by time, 09:05 before 10:05. An appointment with an open ticket is still offered,
    // while those that are paid, cancelled or on another day are not.
    EXPECT_EQ(candidates, (std::vector<QString>{withOpen->id, plain->id}));

    answerAfter(page->createAppointmentTicket(), [] {
        auto *dialog = openDialog(QStringLiteral("ticketsAppointmentDialog"));
        ASSERT_NE(dialog, nullptr);
        auto *search = dialog->findChild<QLineEdit *>(QStringLiteral("ticketsAppointmentSearch"));
        // The cast is unchecked, so this object name must stay on a PickerList.
        auto *list = static_cast<PickerList *>(dialog->findChild<QWidget *>(QStringLiteral("ticketsAppointmentList")));
        // Both words must match, the vet's name and the time, which leaves only the 10:05
        // appointment. The next search shows that letter case and outer spaces don't count.
        search->setText(QStringLiteral("deniz 10:05"));
        EXPECT_EQ(list->shownRows().size(), 1u);
        search->setText(QStringLiteral(" DR. deniz "));
        EXPECT_EQ(list->shownRows().size(), 2u);
        EXPECT_EQ(labelText(dialog, "ticketsAppointmentCount"), QStringLiteral("07.03.2026 · 2 uygun randevu"));
        // Row 0 is the 09:05 appointment, which already has an open ticket; that ticket is opened
        // instead of a second one being made.
        clickShownRow(list, 0);
    });
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], std::make_pair(openTicket->id, false));

    // Without appointmentsView nothing is offered.
    accesstest::addUser(store, QStringLiteral("cashier"), roles::staff,
                        {UserPermission::ticketsView, UserPermission::ticketsManage});
    accesstest::signIn(store, QStringLiteral("cashier"));
    // No settle() is needed after signing in, because the candidates are worked out on each call
    // from the current user's permissions.
    EXPECT_TRUE(page->appointmentCandidates().empty());
}

TEST_F(TicketsPageTest, SearchFindsEveryTicketOfTheBranch) {
    auto old = add(kNow.addDays(-40), TicketStatus::paid, kNow.addDays(-39), 20);
    old->lines[0].staffId = clinic.vet->id;
    old->notes = QStringLiteral("kontrol");
    auto today = add(kNow);
    auto orphan = add(kNow.addDays(-50));  // its customer card went by a change from outside
    orphan->customerId = QStringLiteral("customer-gone");
    open();
    // The page stands on today with the open filter, yet the search must also offer the paid
    // ticket closed 39 days ago: its entries ignore both dates and filter.
    page->setFilter(TicketFilter::open);
    const auto entries = page->searchEntries();
    ASSERT_EQ(entries.size(), 3u);
    // A ticket whose customer can't be found stays searchable, with a dash for its title. It comes
    // last as the oldest, opened 50 days ago.
    EXPECT_EQ(entries[2].title, QStringLiteral("-"));
    EXPECT_EQ(entries[0].value, today);
    EXPECT_EQ(entries[1].title, QStringLiteral("Ayşe Kaya"));
    EXPECT_EQ(entries[1].subtitle, formatDateTime(*old->closedAt) + QStringLiteral(" · Ödendi · ") + money(20) +
                                       QStringLiteral(" · Dr. Deniz"));
    for (const char *word : {"Mama", "Dr. Deniz", "Ödendi", "Nakit", "kontrol"})
        EXPECT_TRUE(entries[1].searchText.contains(QString::fromUtf8(word))) << word;
    EXPECT_TRUE(entries[1].searchText.startsWith(old->id));
}

TEST_F(TicketsPageTest, CardsShowTheTicketsState) {
    auto plain = add(kNow);
    auto partial = add(kNow, TicketStatus::open, std::nullopt, 5);
    auto paid = add(kNow.addMicros(-60'000'000LL), TicketStatus::paid, kNow, 20);
    struct Case {
        std::shared_ptr<SalesTicket> ticket;
        QString pill;
        QString progress;
    };
    for (const Case &c : {Case{plain, QStringLiteral("Açık"), QStringLiteral("<none>")},
                          Case{partial, QStringLiteral("Kısmi tahsilat"),
                               QStringLiteral("Tahsil ") + money(5) + QStringLiteral(" • Kalan ") + money(15)},
                          Case{paid, QStringLiteral("Ödendi"), QStringLiteral("Kapandı 07.03.2026 09:05")}}) {
        // The card is built on its own, without the page, so open() isn't called in this test.
        TicketCard card(store, c.ticket, [] {});
        EXPECT_EQ(labelText(&card, "ticketStatusPill"), c.pill);
        auto *progress = named<kit::ElidedLabel>(&card, "ticketCardProgress");
        EXPECT_EQ(progress ? progress->fullText() : QStringLiteral("<none>"), c.progress);
        EXPECT_EQ(labelText(&card, "ticketCardLines"), QStringLiteral("1 kalem"));
        EXPECT_EQ(labelText(&card, "ticketCardTotal"), money(20));
        EXPECT_EQ(labelText(&card, "ticketCardCreated"), formatDateTime(c.ticket->createdAt));
    }
}

TEST_F(TicketsPageTest, PageAtThreeWidths) {
    const QString folder = qEnvironmentVariable("VORLA_SHOT_DIR");
    // Without the variable the test is skipped. With it, pictures are saved to that folder and
    // nothing is compared.
    if (folder.isEmpty()) GTEST_SKIP() << "pictures only on request";
    ThemeScope look;
    const char *names[] = {"Ayşe Kaya", "Mehmet Demir", "Zeynep Arslan Çelik", "Ali"};
    for (int i = 0; i < 14; ++i) {
        // Cycles through paid in full, partly paid with 5, and unpaid. Steps of ten minutes put
        // the last ticket at 06:55, still today, and 14 tickets are enough for a second page.
        auto t = add(kNow.addMicros(-int64_t(i) * 600'000'000LL), i % 3 == 0 ? TicketStatus::paid : TicketStatus::open,
                     i % 3 == 0 ? std::optional(kNow) : std::nullopt, i % 3 == 0 ? 20 : (i % 3 == 1 ? 5 : 0));
        // Every fourth ticket keeps the clinic's own customer. The others get a copy with a new id
        // and name, so the pictures show names of different lengths.
        if (i % 4) {
            auto c = std::make_shared<Customer>(*clinic.customer);
            c->id = QStringLiteral("customer-x%1").arg(i);
            c->name = QString::fromUtf8(names[i % 4]);
            store.customers.push_back(c);
            t->customerId = c->id;
        }
    }
    open();
    for (int width : {800, 1100, 1400}) {
        window.resize(width, 1000);
        // Rebuilds and lays out at the new width before the picture is taken.
        settle();
        QDir().mkpath(folder);
        window.grab().save(QStringLiteral("%1/tickets_%2.png").arg(folder).arg(width));
    }
}
