/*
 * Drives the engagement page and the customer card's membership parts through their real widgets
 * against an in-memory store, then checks both the store and what the widgets show. A fixture
 * fills the store and signs a user in; a test adds its records, opens the page or card, and lets
 * queued events run before reading widgets. Dialogs follow one pattern: the call that opens one is
 * handed to answerAfter together with a callback that finds the dialog by object name, fills its
 * fields and presses a button. Expected texts are the Turkish ones the user sees. The last test
 * saves pictures instead of checking values.
 */
#include "modules/engagement/engagement_page.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/picker_test_support.h"
#include "core/access_support.h"
#include "core/records/appointment.h"
#include "core/records/business.h"
#include "core/records/customer.h"
#include "core/rules/permissions.h"
#include "core/store/app_store.h"
#include "core/store/app_store_customers.h"
#include "core/store/app_store_loyalty.h"
#include "kit/url_opener.h"
#include "modules/customers/customer_profile_dialog.h"
#include "modules/engagement/engagement_area.h"
#include "shared/area_registry.h"
#include "support/test_environment.h"

namespace {

// Keeps the links the program asks to open and answers as told.
struct UrlRecorder {
    // Filled before the answer is returned, so a link the system refuses is counted as well.
    std::vector<QUrl> opened;
    bool answer = true;
    // Taken while the members are initialised, before the constructor body replaces the global
    // opener; the destructor puts it back.
    UrlOpener saved = urlOpener();
    UrlRecorder() {
        // The lambda holds a pointer to this recorder, so the recorder must stay at its address
        // for as long as it is installed. A test can change the answer after construction because
        // it is read at each call.
        urlOpener() = [this](const QUrl &url) {
            opened.push_back(url);
            return answer;
        };
    }
    ~UrlRecorder() { urlOpener() = saved; }
};

// A clinic with a service and a vet, signed in as a user with the given rights.
struct EngagementFixture : ::testing::Test {
    // Declared first, so it is set up before the store and the widgets and torn down after them.
    TestEnvironment env;
    AppStore store;
    AreaRegistry areas;
    // Declared after the store and the registry and therefore destroyed before them. The page is
    // its child and goes with it, while the store the page was built on still exists.
    QWidget window;
    // Null until open() runs; the window owns it, so tests never delete it.
    EngagementPage *page = nullptr;
    std::shared_ptr<ServiceItem> exam;
    std::shared_ptr<StaffMember> vet;

    void SetUp() override {
        accesstest::addBranch(store, QStringLiteral("branch-main"), true, true);
        // Tests start with the owner's rights. A test about narrower rights calls signInWith again
        // before it opens anything.
        signInWith(AppStore::normalizePermissions({}, roles::owner));
        exam = std::make_shared<ServiceItem>();
        exam->id = QStringLiteral("service-exam");
        exam->name = QStringLiteral("Muayene");
        // The duration and the three different prices are what the price test reads back: 45
        // minutes, 300 for the standard group and 240 for VIP.
        exam->durationMinutes = 45;
        exam->standardPrice = 300;
        exam->loyalPrice = 270;
        exam->vipPrice = 240;
        store.services.push_back(exam);
        vet = accesstest::addStaff(store, QStringLiteral("staff-vet"), {QStringLiteral("branch-main")});
        // The reminder test expects this name at the end of the chat link.
        vet->name = QStringLiteral("Dr. Deniz");
    }
    // Rejects dialogs that are still open, for instance after a failed assertion or a refused
    // input, before the fixture's window and store are destroyed. GoogleTest runs this ahead of
    // the fixture's destructor.
    void TearDown() override {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QDialog *>(w); dialog && dialog->isVisible()) dialog->reject();
    }
    // Adds a new user and signs that one in, so a second call switches users instead of changing
    // the first one's rights. Ids come from the number of users: with one present the next is
    // "user-2". The role is staff in every case, even for the owner's set, so a test varies the
    // rights through the permission set alone.
    void signInWith(UserPermissionSet permissions) {
        const QString id = QStringLiteral("user-%1").arg(store.users.size() + 1);
        accesstest::addUser(store, id, roles::staff, std::move(permissions));
        accesstest::signIn(store, id);
    }
    // Both consents are switched on here, so a test about a customer who may not be reminded has
    // to switch one off. Customers made without a phone argument share the same number.
    std::shared_ptr<Customer> customer(const QString &name, const QString &phone = QStringLiteral("0532 123 45 67")) {
        auto made = addCustomer(store, name, phone, CustomerGroup::standard, {});
        made->whatsAppConsent = true;
        made->reminderEnabled = true;
        return made;
    }
    // The start is relative to now and counted in microseconds: 90 minutes become 5,400,000,000,
    // which does not fit in 32 bits, hence the 64-bit parameter. The record is put straight into
    // the store's list without notifying anyone, so add appointments before opening a page that
    // should list them.
    std::shared_ptr<Appointment> appointment(const std::shared_ptr<Customer> &who, std::int64_t minutesAhead) {
        auto made = std::make_shared<Appointment>();
        made->id = QStringLiteral("appointment-%1").arg(store.appointments.size() + 1);
        made->customerId = who->id;
        made->serviceId = exam->id;
        made->staffId = vet->id;
        made->startAt = LocalDateTime::now().addMicros(minutesAhead * 60 * 1000000);
        store.appointments.push_back(made);
        return made;
    }
    // Meant to be called once per test, after the records are in place, because it gives the
    // window its layout and sets the page pointer. The window is really shown, since several
    // checks depend on isVisible().
    void open(int width = 1280, int height = 900) {
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        page = new EngagementPage(store, &window);
        layout->addWidget(page);
        window.resize(width, height);
        window.show();
        settle();
    }
    static void settle() {
        // One round may queue work for the next, such as a rebuild followed by a layout pass, so
        // the event loop is run several times.
        for (int i = 0; i < 4; ++i) QApplication::processEvents();
    }
    // Looks in the window the given widget belongs to: the page gives the main window's message, a
    // dialog gives its own. A missing or hidden bar counts as empty text, so an empty expectation
    // means that no message is shown.
    static QString snack(QWidget *any) {
        auto *label = any->window()->findChild<QLabel *>(QStringLiteral("snackBar"));
        return label && label->isVisible() ? label->text() : QString();
    }
    // Finds a descendant by object name and gives null if there is none; callers use the result
    // directly, so a renamed widget crashes the test rather than failing it softly. Being static,
    // it can be used in callbacks that do not capture the fixture.
    template <class T>
    static T *in(QWidget *dialog, const char *name) {
        return dialog->findChild<T *>(QLatin1String(name));
    }
    // Collects the labels' texts whether or not they are visible, so labels on a tab that is not
    // in front are included.
    static QStringList texts(QWidget *root, const char *name) {
        QStringList list;
        for (auto *label : root->findChildren<QLabel *>(QLatin1String(name))) list << label->text();
        return list;
    }
};

}  // namespace

TEST_F(EngagementFixture, AReminderOpensTheFilledChatLinkAndIsLoggedOnlyWhenConfirmed) {
    // Each row pairs what the system and the user answer with what must remain: links counts
    // attempts to open the chat, logs counts reminders recorded as sent. Only the confirmed row
    // leaves a log; a refused link is still one attempt, and a phone without digits never gets
    // that far.
    const struct {
        const char *what;
        const char *phone;
        bool opens;
        const char *answer;  // the confirmation's button, or none
        int links;
        int logs;
        const char *snack;
    } cases[] = {
        {"confirmed", "0532 123 45 67", true, "confirmYes", 1, 1,
         "WhatsApp hatırlatması gönderildi olarak kaydedildi."},
        {"not yet sent", "0532 123 45 67", true, "confirmNo", 1, 0, ""},
        {"the system refuses", "0532 123 45 67", false, nullptr, 1, 0, "WhatsApp açılamadı."},
        {"no digits", "yok", true, nullptr, 0, 0, "Müşterinin geçerli telefon numarası bulunmuyor."},
    };
    open();
    for (const auto &c : cases) {
        // The store is shared by the rows, so the logs are emptied to let each row count from
        // zero.
        store.reminderLogs.clear();
        auto who = customer(QStringLiteral("Ayşe Kaya"), QString::fromUtf8(c.phone));
        auto visit = appointment(who, 90);
        // Lives for one row only, which gives every row an empty list and restores the opener
        // before the next one.
        UrlRecorder recorder;
        recorder.answer = c.opens;
        const char *answer = c.answer;
        pickertest::answerAfter(page->reminders()->sendReminder(visit), [answer] {
            // A null answer marks the rows where no confirmation is expected, so there is no
            // dialog to look for.
            if (!answer) return;
            QWidget *dialog = pickertest::openDialog(QStringLiteral("reminderSentDialog"));
            ASSERT_NE(dialog, nullptr);
            in<QPushButton>(dialog, answer)->click();
        });
        settle();
        // Stops the test here on a mismatch, because the link check below reads the first entry.
        ASSERT_EQ(int(recorder.opened.size()), c.links) << c.what;
        EXPECT_EQ(int(store.reminderLogs.size()), c.logs) << c.what;
        // The time on the appointment and the log entry must go together: both are set after a
        // confirmation, neither without one.
        EXPECT_EQ(visit->reminderSentAt.has_value(), c.logs == 1) << c.what;
        EXPECT_EQ(snack(page), QString::fromUtf8(c.snack)) << c.what;
        if (c.links == 1) {
            const QString link = recorder.opened[0].toString(QUrl::FullyEncoded);
            // The number is turned into international form: "0532 123 45 67" loses its spaces and
            // its leading 0 becomes 90, giving 905321234567. The message is encoded too, with ş as
            // %C5%9F, the comma as %2C and spaces as plus signs.
            EXPECT_TRUE(link.startsWith(QStringLiteral("https://wa.me/905321234567?text=Merhaba+Ay%C5%9Fe+Kaya%2C+")))
                << link.toStdString();
            EXPECT_TRUE(link.endsWith(QStringLiteral("+Personel%3A+Dr.+Deniz."))) << link.toStdString();
        }
        // Clears the message of this row; otherwise "not yet sent", which expects none, could
        // still see the one left by "confirmed".
        hideSnackBar(page);
    }
}

TEST_F(EngagementFixture, TheReminderListShowsTheComingWeekWithConsentsAndLastSending) {
    auto ready = customer(QStringLiteral("Ayşe"));
    auto silent = customer(QStringLiteral("Mert"));
    // One switched-off setting is enough to disable sending, although the WhatsApp consent itself
    // stays on.
    silent->reminderEnabled = false;
    // Added before the earlier appointment on purpose: the rows must come out by start time, not
    // in the order of insertion.
    auto later = appointment(ready, 3 * 24 * 60);
    auto soon = appointment(silent, 30);
    appointment(ready, 8 * 24 * 60);  // beyond the week
    // Set before the page opens; it turns this row's button into "Tekrar gönder" and adds the last
    // sending to its subtitle.
    later->reminderSentAt = LocalDateTime(2026, 3, 7, 8, 15);
    open();
    // The tabs are memberships at 0, loyalty at 1 and reminders at 2.
    page->tabBar()->setCurrentIndex(2);
    settle();
    ReminderTab *tab = page->reminders();
    EXPECT_EQ(texts(tab, "reminderCount"), QStringList{QStringLiteral("2 randevu")});
    const auto rows = tab->findChildren<QWidget *>(QStringLiteral("reminderRow"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->property("appointmentId").toString(), soon->id);
    auto *first = in<QPushButton>(rows[0], "reminderSend");
    auto *second = in<QPushButton>(rows[1], "reminderSend");
    EXPECT_EQ(first->text(), QStringLiteral("Gönder"));
    EXPECT_FALSE(first->isEnabled());
    EXPECT_EQ(second->text(), QStringLiteral("Tekrar gönder"));
    EXPECT_TRUE(second->isEnabled());
    EXPECT_TRUE(in<QLabel>(rows[0], "reminderSubtitle")
                    ->text()
                    .endsWith(QStringLiteral("WhatsApp izni veya hatırlatma kapalı")));
    EXPECT_TRUE(in<QLabel>(rows[1], "reminderSubtitle")
                    ->text()
                    .endsWith(QStringLiteral("WhatsApp izni ve hatırlatma açık · Son gönderim 07.03.2026 08:15")));

    // The template dialog never stores a blank text and stays open for it.
    pickertest::answerAfter(tab->showTemplateDialog(), [this] {
        QWidget *dialog = pickertest::openDialog(QStringLiteral("reminderTemplateDialog"));
        ASSERT_NE(dialog, nullptr);
        // Spaces and a line break count as blank: the save is refused, the dialog stays and the
        // default template is still stored. The second attempt in the same dialog shows that
        // surrounding spaces are trimmed from a real text.
        in<QPlainTextEdit>(dialog, "reminderTemplateField")->setPlainText(QStringLiteral("   \n"));
        in<QPushButton>(dialog, "reminderTemplateSave")->click();
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(store.reminderTemplate, AppStore::kDefaultReminderTemplate);
        in<QPlainTextEdit>(dialog, "reminderTemplateField")->setPlainText(QStringLiteral(" Selam {musteri} "));
        in<QPushButton>(dialog, "reminderTemplateSave")->click();
    });
    settle();
    EXPECT_EQ(store.reminderTemplate, QStringLiteral("Selam {musteri}"));
    // The tab must show the new template without being reopened.
    EXPECT_EQ(texts(tab, "reminderTemplateText"), QStringList{QStringLiteral("Selam {musteri}")});
}

TEST_F(EngagementFixture, ViewersSeeNoActions) {
    signInWith(AppStore::normalizePermissions({UserPermission::engagementView}, roles::staff));
    // The appointment, customer and plan are there so that the rows and cards that could carry the
    // buttons exist; on an empty page the checks below would prove nothing about rights.
    appointment(customer(QStringLiteral("Ayşe")), 60);
    addMembershipPlan(store, {.name = QStringLiteral("Gümüş")});
    open();
    // Looks for null rather than for a disabled or hidden button: without the right to act the
    // buttons are not created at all.
    for (const char *name : {"reminderSend", "reminderTemplateEdit", "planAdd", "planEdit", "planToggle",
                             "membershipAssign", "loyaltyRulesEdit", "loyaltyAdjust"})
        EXPECT_EQ(page->findChild<QPushButton *>(QLatin1String(name)), nullptr) << name;
    EXPECT_EQ(page->findChildren<QWidget *>(QStringLiteral("reminderRow")).size(), 1);
}

TEST_F(EngagementFixture, PlanDialogReadsItsFieldsAndKeepsUntouchedValues) {
    open();
    MembershipTab *tab = page->memberships();
    // The discount is clamped into 0 to 100, so 150 is stored as 100 and -5 as 0, while a bad
    // duration or fee refuses the whole plan. A duration must be a whole number above zero. For
    // refused rows storedDiscount is not looked at.
    const struct {
        const char *what;
        const char *duration;
        const char *fee;
        const char *discount;
        bool saved;
        double storedDiscount;
    } cases[] = {
        {"discount above 100", "30", "99,9", "150", true, 100}, {"negative discount", "30", "0", "-5", true, 0},
        {"comma decimal", "30", "99,9", "12,5", true, 12.5},    {"zero duration", "0", "0", "0", false, 0},
        {"negative duration", "-3", "0", "0", false, 0},        {"decimal duration", "1.5", "0", "0", false, 0},
        {"fee no number", "30", "abc", "0", false, 0},
    };
    for (const auto &c : cases) {
        const std::size_t before = store.membershipPlans.size();
        pickertest::answerAfter(tab->showPlanDialog(), [&c] {
            QWidget *dialog = pickertest::openDialog(QStringLiteral("planDialog"));
            ASSERT_NE(dialog, nullptr);
            // The spaces around the name must be gone in the stored plan, which is checked further
            // down.
            in<QLineEdit>(dialog, "planNameField")->setText(QStringLiteral(" Altın "));
            in<QLineEdit>(dialog, "planDurationField")->setText(QString::fromUtf8(c.duration));
            in<QLineEdit>(dialog, "planFeeField")->setText(QString::fromUtf8(c.fee));
            in<QLineEdit>(dialog, "planDiscountField")->setText(QString::fromUtf8(c.discount));
            in<QPushButton>(dialog, "planSave")->click();
            if (!c.saved) {
                EXPECT_TRUE(dialog->isVisible()) << c.what;
                // Passing the dialog reads the message in the dialog's window, where the user is
                // looking, not the one on the page.
                EXPECT_EQ(snack(dialog), QStringLiteral("Plan bilgilerini geçerli biçimde doldurun.")) << c.what;
            }
        });
        settle();
        // Comparing with the count before the dialog shows that a refused row adds nothing. It has
        // to stop the test on a mismatch, as back() would otherwise be some earlier plan.
        ASSERT_EQ(store.membershipPlans.size(), before + (c.saved ? 1 : 0)) << c.what;
        if (c.saved) {
            EXPECT_EQ(store.membershipPlans.back()->discountPercent, c.storedDiscount) << c.what;
            EXPECT_EQ(store.membershipPlans.back()->name, QStringLiteral("Altın"));
        }
    }
    // The front plan comes from the first row, whose fee was typed as "99,9" with a decimal comma.
    EXPECT_DOUBLE_EQ(store.membershipPlans.front()->price, 99.9);

    // A fee the field shows rounded is stored as it was when left alone.
    auto plan = store.membershipPlans.front();
    // The pointer is the stored plan itself, so these values are in place when the dialog opens,
    // and the saved edit can be read back through the same pointer.
    plan->price = 149.9;
    plan->discountPercent = 7.25;
    pickertest::answerAfter(tab->showPlanDialog(plan), [] {
        QWidget *dialog = pickertest::openDialog(QStringLiteral("planDialog"));
        ASSERT_NE(dialog, nullptr);
        // Only the bonus field is touched. The price and the discount must come back exactly,
        // which is why they are compared below without a tolerance.
        in<QLineEdit>(dialog, "planBonusField")->setText(QStringLiteral("20"));
        in<QPushButton>(dialog, "planSave")->click();
    });
    EXPECT_EQ(plan->price, 149.9);
    EXPECT_EQ(plan->discountPercent, 7.25);
    EXPECT_EQ(plan->bonusPoints, 20);
}

TEST_F(EngagementFixture, MembershipsAreAssignedEndedAndCounted) {
    auto gold = addMembershipPlan(store, {.name = QStringLiteral("Altın"), .durationDays = 30, .bonusPoints = 10});
    auto paused = addMembershipPlan(store, {.name = QStringLiteral("Eski")});
    // A passive plan keeps its card on the page but must not be offered in the assignment dialog.
    toggleMembershipPlan(store, *paused);
    auto ayse = customer(QStringLiteral("Ayşe"));
    auto ended = customer(QStringLiteral("Mert"));
    // The membership is written directly with an end 24 hours ago, because this test needs one
    // that has already run out. The LL suffix matters: the offset is 86,400,000,000 microseconds,
    // too large for a 32-bit int.
    ended->membershipPlanId = gold->id;
    ended->membershipValidUntil = LocalDateTime::now().addMicros(-24LL * 3600 * 1000000);
    open();
    MembershipTab *tab = page->memberships();
    // Searches anew on each call instead of keeping a pointer, because rows may be replaced when
    // their customer changes.
    const auto rowOf = [tab](const QString &id) -> QWidget * {
        for (auto *row : tab->findChildren<QWidget *>(QStringLiteral("membershipRow")))
            if (row->property("customerId").toString() == id) return row;
        return nullptr;
    };
    // The customer still carries the plan's id, yet the row must treat an expired membership as
    // none.
    EXPECT_EQ(in<QLabel>(rowOf(ended->id), "customerSubtitle")->text(), QStringLiteral("Aktif üyelik yok"));
    EXPECT_EQ(in<QPushButton>(rowOf(ended->id), "membershipAssign")->text(), QStringLiteral("Üyelik ata"));

    pickertest::answerAfter(tab->showAssignDialog(ended), [] {
        QWidget *dialog = pickertest::openDialog(QStringLiteral("membershipDialog"));
        ASSERT_NE(dialog, nullptr);
        auto *plans = in<QComboBox>(dialog, "membershipPlanField");
        EXPECT_EQ(plans->currentText(), QStringLiteral("Üyelik yok"));
        // Two entries are "Üyelik yok" and the active plan. The assertion leaves only this
        // callback when it fails, so index 1 is not chosen from a list that lacks it.
        ASSERT_EQ(plans->count(), 2) << "a passive plan is not offered";
        EXPECT_EQ(plans->itemText(1), QStringLiteral("Altın · 30 gün"));
        plans->setCurrentIndex(1);
        in<QPushButton>(dialog, "membershipSave")->click();
    });
    settle();
    EXPECT_EQ(activeMembershipForCustomer(store, *ended), gold);
    EXPECT_EQ(ended->loyaltyPoints, 10) << "an ended membership gives its points again";
    EXPECT_EQ(in<QPushButton>(rowOf(ended->id), "membershipAssign")->text(), QStringLiteral("Üyeliği yönet"));
    QStringList holders;
    for (auto *card : tab->findChildren<QWidget *>(QStringLiteral("planCard")))
        holders << in<QWidget>(card, "planHolders")->findChild<QLabel *>(QStringLiteral("infoValue"))->text();
    // One count for each plan card: the active plan now has one holder, the passive one none.
    EXPECT_EQ(holders, QStringList({QStringLiteral("1"), QStringLiteral("0")}));

    pickertest::answerAfter(tab->showAssignDialog(ended), [] {
        QWidget *dialog = pickertest::openDialog(QStringLiteral("membershipDialog"));
        ASSERT_NE(dialog, nullptr);
        auto *plans = in<QComboBox>(dialog, "membershipPlanField");
        EXPECT_EQ(plans->currentText(), QStringLiteral("Altın · 30 gün"));
        // Choosing "Üyelik yok" and saving is how a running membership is ended; the plan id must
        // then be empty.
        plans->setCurrentIndex(0);
        in<QPushButton>(dialog, "membershipSave")->click();
    });
    EXPECT_FALSE(ended->membershipPlanId);
    EXPECT_EQ(activeMembershipForCustomer(store, *ayse), nullptr);

    // The search keeps every customer whose name, phone or e-mail holds the text.
    customer(QStringLiteral("Ayşegül"));
    // The search ignores case, also for the Turkish letter Ş: "AYŞE" finds Ayşe and Ayşegül but
    // not Mert, hence two rows.
    tab->setSearch(QStringLiteral("AYŞE"));
    EXPECT_EQ(tab->findChildren<QWidget *>(QStringLiteral("membershipRow")).size(), 2);
}

TEST_F(EngagementFixture, LoyaltyRulesAreCheckedAndUntouchedValuesKept) {
    store.loyaltyPointValue = 0.5;
    open();
    LoyaltyTab *tab = page->loyalty();
    // The rows build on one another, since the store is not reset between them. The first saves
    // without touching a field and keeps 10 and 0.5; the second stores 2.5 and 0; the refused ones
    // must leave 2.5 and 0 standing. A point value of zero is allowed, a spend of zero is not.
    const struct {
        const char *what;
        const char *spend;
        const char *threshold;
        const char *value;
        bool saved;
        double storedSpend;
        double storedValue;
    } cases[] = {
        {"untouched", nullptr, nullptr, nullptr, true, 10, 0.5}, {"comma spend", "2,5", "100", "0", true, 2.5, 0},
        {"zero spend", "0", "100", "1", false, 2.5, 0},          {"negative threshold", "5", "-1", "1", false, 2.5, 0},
        {"negative value", "5", "10", "-1", false, 2.5, 0},
    };
    for (const auto &c : cases) {
        pickertest::answerAfter(tab->showSettingsDialog(), [&c] {
            QWidget *dialog = pickertest::openDialog(QStringLiteral("loyaltySettingsDialog"));
            ASSERT_NE(dialog, nullptr);
            // Null marks the row that leaves all three fields as the dialog filled them.
            if (c.spend) {
                in<QLineEdit>(dialog, "loyaltySpendField")->setText(QString::fromUtf8(c.spend));
                in<QLineEdit>(dialog, "loyaltyThresholdField")->setText(QString::fromUtf8(c.threshold));
                in<QLineEdit>(dialog, "loyaltyPointValueField")->setText(QString::fromUtf8(c.value));
            }
            in<QPushButton>(dialog, "loyaltySettingsSave")->click();
            EXPECT_EQ(dialog->isVisible(), !c.saved) << c.what;
            if (!c.saved) {
                EXPECT_EQ(snack(dialog), QStringLiteral("Geçerli değerler girin.")) << c.what;
            }
        });
        EXPECT_EQ(store.loyaltySpendPerPoint, c.storedSpend) << c.what;
        EXPECT_EQ(store.loyaltyPointValue, c.storedValue) << c.what;
    }
    settle();
    // The card rounds to whole lira, so the stored 2.5 is shown as 3.
    EXPECT_EQ(in<QWidget>(tab, "metricSpend")->findChild<QLabel *>(QStringLiteral("metricValue"))->text(),
              QStringLiteral("3 TL = 1 puan"));
}

TEST_F(EngagementFixture, PointsAreAdjustedByHandAndTheLatestEightShown) {
    auto ayse = customer(QStringLiteral("Ayşe"));
    // The opening balance is booked through the same function the later movements use, so it
    // counts as a movement too.
    adjustLoyaltyPoints(store, *ayse, 50, QStringLiteral("Açılış"), LoyaltyTransactionType::adjustment);
    open();
    LoyaltyTab *tab = page->loyalty();
    // The balance runs on from row to row: 50 stays through the refusals, redeeming 30 leaves 20,
    // redeeming 20 leaves 0, and adding 12 gives 12. A null snack means that the entry is accepted
    // and the dialog closes.
    const struct {
        const char *what;
        bool redeem;
        const char *points;
        const char *snack;
        int balance;
    } cases[] = {
        {"empty", false, "", "Geçerli bir puan girin.", 50},
        {"zero", false, "0", "Geçerli bir puan girin.", 50},
        {"not whole", false, "2.5", "Geçerli bir puan girin.", 50},
        {"more than held", true, "51", "Müşterinin yeterli sadakat puanı yok.", 50},
        {"below the threshold", true, "30", nullptr, 20},
        {"exactly the balance", true, "20", nullptr, 0},
        {"add", false, "12", nullptr, 12},
    };
    for (const auto &c : cases) {
        pickertest::answerAfter(tab->showAdjustmentDialog(ayse), [&c] {
            QWidget *dialog = pickertest::openDialog(QStringLiteral("loyaltyAdjustmentDialog"));
            ASSERT_NE(dialog, nullptr);
            // The dialog starts in adding mode, so only redeeming rows have to switch.
            if (c.redeem) in<QPushButton>(dialog, "loyaltyRedeemMode")->click();
            in<QLineEdit>(dialog, "loyaltyPointsField")->setText(QString::fromUtf8(c.points));
            in<QPushButton>(dialog, "loyaltyApply")->click();
            EXPECT_EQ(dialog->isVisible(), c.snack != nullptr) << c.what;
            if (c.snack) {
                EXPECT_EQ(snack(dialog), QString::fromUtf8(c.snack)) << c.what;
            }
        });
        EXPECT_EQ(ayse->loyaltyPoints, c.balance) << c.what;
    }
    // The newest movement comes first: index 0 is the 12 points added, index 1 the redemption
    // before it. Points taken away are stored as a negative number.
    EXPECT_EQ(store.loyaltyTransactions[0]->type, LoyaltyTransactionType::adjustment);
    EXPECT_EQ(store.loyaltyTransactions[1]->type, LoyaltyTransactionType::redeem);
    EXPECT_EQ(store.loyaltyTransactions[1]->points, -20);

    // With the opening, two redemptions and one addition there are now twelve movements, more than
    // the eight the page lists.
    for (int i = 0; i < 8; ++i)
        adjustLoyaltyPoints(store, *ayse, 1, QStringLiteral("Hareket %1").arg(i), LoyaltyTransactionType::adjustment);
    settle();
    // The movements are read after the customer's row is unfolded.
    tab->findChild<QToolButton *>(QStringLiteral("loyaltyExpand"))->click();
    settle();
    const QStringList points = texts(tab, "movementPoints");
    ASSERT_EQ(points.size(), 8);
    EXPECT_EQ(points.front(), QStringLiteral("+1"));
    // The loop numbers its entries 0 to 7, so number 7 is the latest and must head the list.
    EXPECT_EQ(texts(tab, "movementDescription").front(), QStringLiteral("Hareket 7"));
}

// Without a rebuild from the test: a change naming one customer remakes that customer's row alone, in both
// customer tabs, and the plans' holder counts follow.
TEST_F(EngagementFixture, AChangeOfOneCustomerRemakesItsRowsAndTheCounts) {
    auto gold = addMembershipPlan(store, {.name = QStringLiteral("Altın"), .durationDays = 30});
    auto ayse = customer(QStringLiteral("Ayşe"));
    auto mert = customer(QStringLiteral("Mert"));
    open();
    // Only visible rows count, so a tab has to be in front before its rows can be found.
    const auto rowOf = [](QWidget *tab, const char *name, const Customer &who) -> QWidget * {
        for (auto *row : tab->findChildren<QWidget *>(QLatin1String(name)))
            if (row->isVisible() && row->property("customerId").toString() == who.id) return row;
        return nullptr;
    };
    const auto holders = [this] {
        QStringList counts;
        for (auto *card : page->memberships()->findChildren<QWidget *>(QStringLiteral("planCard")))
            if (card->isVisible())
                counts << in<QWidget>(card, "planHolders")->findChild<QLabel *>(QStringLiteral("infoValue"))->text();
        return counts;
    };
    page->tabBar()->setCurrentIndex(0);
    settle();
    // These pointers are kept to compare identity later: the same address for a customer means the
    // row was left alone, a different one means it was made anew.
    QWidget *ayseMember = rowOf(page->memberships(), "membershipRow", *ayse);
    QWidget *mertMember = rowOf(page->memberships(), "membershipRow", *mert);
    ASSERT_TRUE(ayseMember && mertMember);
    EXPECT_EQ(holders(), QStringList{QStringLiteral("0")});

    // Nothing but the store is called here. The page has to learn of the change by itself, remake
    // Mert's row, keep Ayşe's and raise the holder count from 0 to 1.
    assignMembership(store, *mert, *gold, LocalDateTime::now());
    settle();
    EXPECT_EQ(rowOf(page->memberships(), "membershipRow", *ayse), ayseMember);
    QWidget *mertNow = rowOf(page->memberships(), "membershipRow", *mert);
    ASSERT_TRUE(mertNow);
    EXPECT_NE(mertNow, mertMember);
    EXPECT_TRUE(in<QLabel>(mertNow, "customerSubtitle")->text().startsWith(QStringLiteral("Altın · ")));
    EXPECT_EQ(holders(), QStringList{QStringLiteral("1")});

    page->tabBar()->setCurrentIndex(1);
    settle();
    QWidget *ayseLoyal = rowOf(page->loyalty(), "loyaltyRow", *ayse);
    QWidget *mertLoyal = rowOf(page->loyalty(), "loyaltyRow", *mert);
    ASSERT_TRUE(ayseLoyal && mertLoyal);
    // The same check with the roles swapped: now Ayşe's loyalty row must be new and Mert's the old
    // one.
    adjustLoyaltyPoints(store, *ayse, 40, QStringLiteral("Hediye"), LoyaltyTransactionType::adjustment);
    settle();
    EXPECT_EQ(rowOf(page->loyalty(), "loyaltyRow", *mert), mertLoyal);
    QWidget *ayseNow = rowOf(page->loyalty(), "loyaltyRow", *ayse);
    ASSERT_TRUE(ayseNow);
    EXPECT_NE(ayseNow, ayseLoyal);
    EXPECT_TRUE(in<QLabel>(ayseNow, "customerSubtitle")->text().startsWith(QStringLiteral("40 puan")));
}

namespace {

struct CardMembership : EngagementFixture {
    std::shared_ptr<Customer> ayse;
    // Opened without a parent, so the fixture owns it and deletes it. A test that deletes it
    // earlier must set it back to null, or TearDown would delete it twice.
    CustomerProfileCard *card = nullptr;
    void SetUp() override {
        EngagementFixture::SetUp();
        // Must happen before the card is used, because the card reaches these dialogs through the
        // registry it is given.
        registerEngagementArea(areas);  // the card's membership and point dialogs
        ayse = customer(QStringLiteral("Ayşe"));
    }
    void TearDown() override {
        // The card goes before the base class cleans up and while the store and the registry it
        // was built on are alive. Deleting null is fine when a test opened none.
        delete card;
        EngagementFixture::TearDown();
    }
    // Does not remove a card opened before; delete that one first when opening a second.
    void openCard(bool canEdit = true, int width = 1080) {
        card = new CustomerProfileCard(store, areas, ayse, canEdit, nullptr);
        card->resize(width, 780);
        card->show();
        settle();
    }
};

}  // namespace

TEST_F(CardMembership, TheCardShowsTheMembershipAndTheLatestTwelveMovements) {
    auto gold = addMembershipPlan(store, {.name = QStringLiteral("Altın"), .durationDays = 30, .discountPercent = 10});
    assignMembership(store, *ayse, *gold, LocalDateTime(2026, 3, 1));
    // Every fifth movement takes a point, the others give two: sixteen times 2 less four times 1
    // leaves 28. Number 20 is one of the deductions, so the newest line reads -1.
    for (int i = 1; i <= 20; ++i)
        adjustLoyaltyPoints(store, *ayse, i % 5 == 0 ? -1 : 2, QStringLiteral("Hareket %1").arg(i),
                            LoyaltyTransactionType::adjustment);
    store.loyaltyPointValue = 0.5;
    openCard();
    EXPECT_TRUE(card->tabBar()->isTabVisible(CustomerProfileCard::membershipTab));
    card->selectTab(CustomerProfileCard::membershipTab);
    settle();
    EXPECT_EQ(texts(card, "membershipName"), QStringList{QStringLiteral("Altın")});
    const QStringList points = texts(card, "movementPoints");
    // Twenty movements are booked but the card lists the latest twelve, while the page's loyalty
    // tab stops at eight.
    ASSERT_EQ(points.size(), 12);
    EXPECT_EQ(texts(card, "movementDescription").front(), QStringLiteral("Hareket 20"));
    EXPECT_EQ(points.front(), QStringLiteral("-1"));
    QStringList values;
    for (const char *name : {"loyaltyBalance", "loyaltyWorth"})
        values << card->findChild<QWidget *>(QLatin1String(name))
                      ->findChild<QLabel *>(QStringLiteral("summaryValue"))
                      ->text();
    // The worth is the balance times the point value: 28 times 0.5 is 14 lira.
    EXPECT_EQ(values, QStringList({QStringLiteral("28 puan"), QStringLiteral("14,00 TL")}));

    // The adjustment shows its refusals in the dialog.
    pickertest::answerAfter(card->showLoyaltyAdjustment(), [] {
        QWidget *dialog = pickertest::openDialog(QStringLiteral("loyaltyAdjustmentDialog"));
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(in<QPushButton>(dialog, "loyaltyRedeemMode")->text(), QStringLiteral("Puan kullan"));
        in<QPushButton>(dialog, "loyaltyRedeemMode")->click();
        // One more than the 28 held is refused, then a text that is no number, then exactly 28
        // goes through. The redeem mode chosen at the start stays on across the refusals, so the
        // last entry empties the balance.
        in<QLineEdit>(dialog, "loyaltyPointsField")->setText(QStringLiteral("29"));
        in<QPushButton>(dialog, "loyaltyApply")->click();
        EXPECT_EQ(in<QLabel>(dialog, "loyaltyError")->text(), QStringLiteral("Müşterinin yeterli sadakat puanı yok."));
        in<QLineEdit>(dialog, "loyaltyPointsField")->setText(QStringLiteral("x"));
        in<QPushButton>(dialog, "loyaltyApply")->click();
        EXPECT_EQ(in<QLabel>(dialog, "loyaltyError")->text(), QStringLiteral("Geçerli bir puan girin."));
        in<QLineEdit>(dialog, "loyaltyPointsField")->setText(QStringLiteral("28"));
        in<QPushButton>(dialog, "loyaltyApply")->click();
    });
    EXPECT_EQ(ayse->loyaltyPoints, 0);

    // An ended membership: the manager starts on "Üyelik yok".
    ayse->membershipValidUntil = LocalDateTime::now().addMicros(-24LL * 3600 * 1000000);
    // The end date was changed directly on the customer, so the notification has to be sent by
    // hand for the open card to follow.
    store.notifyListeners(StoreChange::record(Collection::customers, ayse->id));
    settle();
    EXPECT_EQ(texts(card, "membershipName"), QStringList{QStringLiteral("Aktif üyelik yok")});
    pickertest::answerAfter(card->showMembershipManager(), [] {
        QWidget *dialog = pickertest::openDialog(QStringLiteral("membershipDialog"));
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(in<QComboBox>(dialog, "membershipPlanField")->currentText(), QStringLiteral("Üyelik yok"));
        // The card's manager lists the plan by name alone, whereas the page's dialog adds the
        // duration.
        EXPECT_EQ(in<QComboBox>(dialog, "membershipPlanField")->itemText(1), QStringLiteral("Altın"));
    });
}

TEST_F(CardMembership, RightsDecideTheTabAndItsActions) {
    signInWith(AppStore::normalizePermissions({UserPermission::engagementView}, roles::staff));
    openCard(false);
    EXPECT_TRUE(card->tabBar()->isTabVisible(CustomerProfileCard::membershipTab));
    EXPECT_EQ(card->findChild<QPushButton *>(QStringLiteral("membershipManage")), nullptr);
    EXPECT_EQ(card->findChild<QPushButton *>(QStringLiteral("loyaltyAdjust")), nullptr);
    // Without the right to edit, the price field is still there to be read, only disabled.
    EXPECT_FALSE(card->findChild<QLineEdit *>(QStringLiteral("price-service-exam"))->isEnabled());
    // The rights are checked on a fresh card opened after the second sign-in.
    delete card;
    card = nullptr;
    // This set holds the customer right alone, so the card opens but its membership tab is hidden.
    signInWith({UserPermission::customersView});
    openCard(false);
    EXPECT_FALSE(card->tabBar()->isTabVisible(CustomerProfileCard::membershipTab));
}

TEST_F(CardMembership, PricesFollowTheChosenGroupBeforeSaving) {
    openCard();
    auto *field = card->findChild<QLineEdit *>(QStringLiteral("price-service-exam"));
    // The group's price appears as a placeholder rather than as text, which leaves the field
    // itself empty for a price of the customer's own.
    EXPECT_EQ(field->placeholderText(), QStringLiteral("300"));
    EXPECT_EQ(texts(card, "priceTier"), QStringList{QStringLiteral("45 dk · Standart tarifesi 300,00 TL")});
    auto *group = card->findChild<QComboBox *>(QStringLiteral("profileGroupField"));
    // Looks the entry up by its stored group value, so the test does not depend on the order of
    // the list.
    group->setCurrentIndex(group->findData(int(CustomerGroup::vip)));
    settle();
    // The field found before the change is read again, so choosing a group must update it in
    // place: 300 becomes 240.
    EXPECT_EQ(field->placeholderText(), QStringLiteral("240"));
    EXPECT_EQ(texts(card, "priceTier"), QStringList{QStringLiteral("45 dk · VIP tarifesi 240,00 TL")});
    EXPECT_EQ(texts(card, "priceOrder"),
              QStringList{QStringLiteral("Öncelik: müşteriye özel fiyat → VIP tarifesi → standart fiyat.")});
    // The choice so far lives in the card only; the customer keeps the standard group until it is
    // saved.
    EXPECT_EQ(ayse->group, CustomerGroup::standard);
}

TEST_F(EngagementFixture, PagesAtThreeWidths) {
    // Skipped unless the variable names a folder, as this test writes files and compares nothing.
    if (qEnvironmentVariable("VORLA_SHOT_DIR").isEmpty()) GTEST_SKIP() << "pictures only on request";
    pickertest::ThemeScope look;
    const QString folder = qEnvironmentVariable("VORLA_SHOT_DIR");
    QDir().mkpath(folder);
    auto gold = addMembershipPlan(store, {.name = QStringLiteral("Altın Bakım"),
                                          .durationDays = 365,
                                          .price = 1499.9,
                                          .discountPercent = 15,
                                          .bonusPoints = 200,
                                          .description = QStringLiteral("Yıllık aşı ve kontrol paketi")});
    addMembershipPlan(store, {.name = QStringLiteral("Gümüş"), .durationDays = 90, .price = 450, .discountPercent = 5});
    // Switched to passive below, so the pictures show such a plan next to the active ones.
    auto old = addMembershipPlan(store, {.name = QStringLiteral("Yaz kampanyası"), .durationDays = 30});
    toggleMembershipPlan(store, *old);
    const char *names[] = {"Ayşe Kaya",    "Mert Demir",  "Zeynep Çelik", "Can Öztürk", "Elif Şahin", "Burak Aydın",
                           "Selin Yıldız", "Emre Arslan", "Deniz Koç",    "Ece Kurt",   "Kaan Polat", "Nil Ateş"};
    std::vector<std::shared_ptr<Customer>> people;
    for (int i = 0; i < 12; ++i) {
        people.push_back(customer(QString::fromUtf8(names[i])));
        // Customers 0, 3, 6 and 9 get the plan, so the pictures show rows with and without a
        // membership.
        if (i % 3 == 0) assignMembership(store, *people.back(), *gold, LocalDateTime(2026, 2, 1));
        adjustLoyaltyPoints(store, *people.back(), 10 * (i + 1), QStringLiteral("Adisyon puanı"),
                            LoyaltyTransactionType::earn);
    }
    // Together with the sending time set below, this gives the reminder list a blocked row, an
    // already sent one and ordinary ones.
    people[1]->reminderEnabled = false;
    // The visits start 2, 9, 16, 23 and 30 hours from now, all within the week the list covers.
    for (int i = 0; i < 5; ++i) appointment(people[i], 60 * (i * 7 + 2));
    store.appointments[2]->reminderSentAt = LocalDateTime(2026, 3, 7, 8, 40);
    for (int width : {800, 1100, 1400}) {
        QWidget frame;
        auto *layout = new QVBoxLayout(&frame);
        layout->setContentsMargins(0, 0, 0, 0);
        // Made without a parent; adding it to the layout hands it to the frame, which destroys it
        // at the end of each width.
        auto *shown = new EngagementPage(store);
        layout->addWidget(shown);
        frame.resize(width, 1100);
        frame.show();
        settle();
        // Unfolded once before the loop so that the picture of the loyalty tab includes a
        // customer's movements.
        shown->loyalty()->findChild<QToolButton *>(QStringLiteral("loyaltyExpand"))->click();
        for (int tab = 0; tab < 3; ++tab) {
            shown->tabBar()->setCurrentIndex(tab);
            settle();
            // Names combine tab and width, for example engagement_0_800.png, so nine pictures are
            // written.
            frame.grab().save(QStringLiteral("%1/engagement_%2_%3.png").arg(folder).arg(tab).arg(width));
        }
    }
    for (int width : {800, 1400}) {
        QWidget frame;
        frame.resize(width, 900);
        auto *shown = new CustomerProfileCard(store, areas, people[0], true, nullptr, &frame);
        // The card takes 94 percent of the width up to 1080: a frame of 800 gives 752, one of 1400
        // would give 1316 and is held at 1080.
        shown->resize(std::min(1080, int(width * 0.94)), 780);
        frame.show();
        for (auto tab : {CustomerProfileCard::membershipTab, CustomerProfileCard::pricesTab}) {
            shown->selectTab(tab);
            settle();
            shown->grab().save(QStringLiteral("%1/card_%2_%3.png").arg(folder).arg(int(tab)).arg(width));
        }
    }
    // The dialogs below are opened from the fixture's own page, as the pages made for the pictures
    // above are already gone.
    open(1100, 800);
    // The callbacks from here on only take a picture and press no button, so the dialogs change
    // nothing in the store.
    pickertest::answerAfter(page->memberships()->showPlanDialog(gold), [&] {
        pickertest::openDialog(QStringLiteral("planDialog"))->grab().save(folder + QStringLiteral("/plan_dialog.png"));
    });
    pickertest::answerAfter(page->loyalty()->showAdjustmentDialog(people[0]), [&] {
        pickertest::openDialog(QStringLiteral("loyaltyAdjustmentDialog"))
            ->grab()
            .save(folder + QStringLiteral("/adjust_dialog.png"));
    });
    pickertest::answerAfter(page->reminders()->showTemplateDialog(), [&] {
        pickertest::openDialog(QStringLiteral("reminderTemplateDialog"))
            ->grab()
            .save(folder + QStringLiteral("/template_dialog.png"));
    });
    pickertest::answerAfter(page->memberships()->showAssignDialog(people[0]), [&] {
        pickertest::openDialog(QStringLiteral("membershipDialog"))
            ->grab()
            .save(folder + QStringLiteral("/assign_dialog.png"));
    });
}
