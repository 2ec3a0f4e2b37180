// The clinic agenda's follow-ups where the appointments page and the dashboard show them: the list, the visit
// status menu, the search, opening an item's record and the WhatsApp reminder of a follow-up.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "core/access_support.h"
#include "core/records/appointment.h"
#include "core/records/business.h"
#include "core/records/customer.h"
#include "core/records/veterinary_clinical.h"
#include "core/records/veterinary_surgery.h"
#include "core/rules/permissions.h"
#include "core/store/app_store.h"
#include "core/store/app_store_agenda.h"
#include "core/store/app_store_branches.h"
#include "kit/page_kit.h"
#include "kit/url_opener.h"
#include "modules/agenda/agenda_actions.h"
#include "modules/agenda/agenda_area.h"
#include "modules/appointments/appointments_page.h"
#include "page_test_support.h"
#include "picker_test_support.h"
#include "shared/record_search_dialog.h"
#include "support/test_environment.h"

using P = UserPermission;
using W = VeterinaryAgendaWorkStatus;

// Google Test finds this overload by argument-dependent lookup, and QString lives in the global
// namespace, so it has to stand outside the anonymous one. A failed comparison then prints
// readable text.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

namespace {

using pagetest::shown;

// qWait runs the event loop for the given time, so timers and posted events get their turn;
// processEvents then takes whatever is still queued at the end.
void settle(int ms = 50) {
    QTest::qWait(ms);
    QApplication::processEvents();
}

// The label is looked up from the top-level window, so any widget inside it will do as the
// argument. No label and a hidden label both give an empty string, which lets a test compare with
// "" to say that no message is showing.
QString snack(QWidget *any) {
    auto *label = any->window()->findChild<QLabel *>(QStringLiteral("snackBar"));
    return label && label->isVisible() ? label->text() : QString();
}

// The sample clinic on 07.03.2026 with Ayşe's cat Pamuk, due today for a control (an ear infection), a rabies
// repeat and a control after her operation, which a later examination already made.
struct ClinicalFixture : ::testing::Test {
    TestEnvironment env;
    AppStore store;
    AreaRegistry areas;
    // Members are destroyed in reverse order, so the window goes before the areas and the store.
    // It takes the page, its child, along while the store and areas the page was built with still
    // exist.
    QWidget window;
    AppointmentsPage *page = nullptr;
    // These three are shared with the store's vectors: a change made through them is a change to
    // the stored record, and what the page writes can be read back here.
    std::shared_ptr<VeterinaryExamination> control;
    std::shared_ptr<VeterinaryVaccination> rabies;
    std::shared_ptr<VeterinarySurgeryRecord> surgery;
    std::vector<VeterinaryAgendaItem> opened;

    void SetUp() override {
        // Seeding, the branch and the sign-in come before the first record, because clinical()
        // copies the store's current branch and the id of its first customer.
        store._seed();
        _ensureBranchFoundation(store);
        accesstest::signIn(store, QStringLiteral("user-owner"));
        CustomerLinkedProfile pet;
        pet.id = QStringLiteral("pet-pamuk");
        pet.name = QStringLiteral("Pamuk");
        pet.profileType = QStringLiteral("pet");
        store.customers[0]->linkedProfiles.push_back(pet);

        control = clinical<VeterinaryExamination>("exam-ear");
        control->examinedAt = LocalDateTime(2026, 2, 20, 10);
        control->diagnosis = QStringLiteral("Otit");
        control->controlAt = LocalDateTime(2026, 3, 7, 14);
        store.veterinaryExaminations.push_back(control);

        rabies = clinical<VeterinaryVaccination>("vaccine-rabies");
        rabies->vaccineName = QStringLiteral("Kuduz");
        rabies->appliedAt = LocalDateTime(2026, 2, 7, 11);
        rabies->nextDueAt = LocalDateTime(2026, 3, 7, 11);
        store.veterinaryVaccinations.push_back(rabies);

        surgery = clinical<VeterinarySurgeryRecord>("surgery-spay");
        surgery->operationName = QStringLiteral("Kısırlaştırma");
        surgery->status = VeterinarySurgeryStatus::completed;
        surgery->scheduledAt = LocalDateTime(2026, 3, 1, 9);
        surgery->performedAt = LocalDateTime(2026, 3, 1, 9);
        surgery->followUpAt = LocalDateTime(2026, 3, 7, 16, 30);
        store.veterinarySurgeryRecords.push_back(surgery);
        // The source type and id tie this examination to the operation, and it took place on 6
        // March, after the operation of 1 March. That is what turns the surgery's control into a
        // completed item. It has no controlAt of its own, so the page still lists three items, not
        // four.
        auto followUp = clinical<VeterinaryExamination>("exam-after-surgery");
        followUp->examinedAt = LocalDateTime(2026, 3, 6, 15);
        followUp->followUpSourceType = QStringLiteral("surgery");
        followUp->followUpSourceId = surgery->id;
        store.veterinaryExaminations.push_back(followUp);

        registerAgendaArea(areas);
        // Assigned after registerAgendaArea so that this recording opener has the last word; tests
        // read what it collected in opened.
        areas.actions.openAgendaItemSource = [this](QWidget *, const VeterinaryAgendaItem &item, AppStore &) {
            opened.push_back(item);
        };
    }
    // Fills the fields the record types share and ties them to Pamuk. The record isn't in the
    // store yet: the caller sets its dates and pushes it into the matching vector.
    template <class Record>
    std::shared_ptr<Record> clinical(const char *id) {
        auto record = std::make_shared<Record>();
        record->id = QString::fromLatin1(id);
        record->branchId = store.currentBranchId;
        record->customerId = store.customers[0]->id;
        record->petProfileId = QStringLiteral("pet-pamuk");
        return record;
    }
    // Separate from SetUp so that a test can pick the width and prepare the areas first. Meant for
    // one call per test, since a widget takes only one layout. The window owns the page.
    void open(int width) {
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        page = new AppointmentsPage(store, areas, &window);
        layout->addWidget(page);
        window.resize(width, 800);
        window.show();
        rebuild();
    }
    // Follows a change of record, filter, range, width or user, so that the checks see the new
    // state. Look cards up again afterwards instead of keeping pointers to them.
    void rebuild() {
        page->rebuildNow();
        settle();
    }
    QWidget *card(const QString &sourceId) {
        for (QWidget *c : shown(page, "clinicalCard"))
            if (c->property("sourceId") == sourceId) return c;
        return nullptr;
    }
    // A missing card passes through as a null chip, so a test can assert on the result alone.
    kit::StatusChip *chip(const QString &sourceId) {
        QWidget *c = card(sourceId);
        return c ? c->findChild<kit::StatusChip *>(QStringLiteral("clinicalStatusButton")) : nullptr;
    }
    // Returns a copy, which stays usable after the page is rebuilt or the store changes. ASSERT
    // macros need a void function, so a miss is reported with ADD_FAILURE and a default item is
    // returned.
    VeterinaryAgendaItem item(const QString &sourceId) {
        for (const auto &i : page->clinicalItems())
            if (i.sourceId == sourceId) return i;
        ADD_FAILURE() << "no item " << sourceId.toStdString();
        return {};
    }
};

}  // namespace

TEST_F(ClinicalFixture, FollowUpsOfTheRangeJoinTheListTheCountsAndTheExport) {
    open(1400);
    ASSERT_EQ(page->clinicalItems().size(), 3u);
    EXPECT_EQ(page->entries().size(), page->appointments().size() + 3);
    EXPECT_EQ(shown(page, "clinicalCard").size(), 3);
    ASSERT_NE(card(control->id), nullptr);
    EXPECT_TRUE(card(control->id)->property("oneLine").toBool());
    const QString detail = shown<QLabel>(card(control->id), "clinicalDetail").first()->text();
    EXPECT_EQ(detail, QStringLiteral("Kontrol • Kontrol randevusu • Otit"));
    // Nobody set this status: it follows from the later examination that names the surgery as its
    // source.
    EXPECT_EQ(item(surgery->id).workStatus, W::completed);
    EXPECT_EQ(chip(rabies->id)->toolTip(), QStringLiteral("Klinik takip durumunu değiştir"));
    EXPECT_TRUE(chip(rabies->id)->isEnabled());
    // A follow-up already made shows its badge without a menu, even to the owner.
    EXPECT_FALSE(chip(surgery->id)->isEnabled());

    // Entries stand by time whatever their kind.
    const std::vector<ScheduleEntry> all = page->entries();
    // Only a step back in time fails here; two entries at the same time count as sorted.
    EXPECT_TRUE(
        std::is_sorted(all.begin(), all.end(), [](const auto &a, const auto &b) { return a.date() < b.date(); }));

    // Waiting follow-ups count as pending, made ones as completed.
    page->setStatusFilter(AppointmentStatus::completed);
    rebuild();
    const auto completed = page->filteredEntries();
    // clinicalItem is tested before it is read because the list also holds plain appointments,
    // which have none.
    ASSERT_TRUE(std::any_of(completed.begin(), completed.end(), [this](const ScheduleEntry &e) {
        return e.clinicalItem && e.clinicalItem->sourceId == surgery->id;
    }));
    EXPECT_EQ(shown(page, "clinicalCard").size(), 1);

    // The filter is lifted before the export so that its total can be compared with the list taken
    // earlier, when no filter was set.
    page->setStatusFilter(std::nullopt);
    rebuild();
    const ExportDocumentData document = page->exportDocument();
    EXPECT_EQ(document.summary.at(1).value, QString::number(all.size()));
    const auto &rows = document.sections.at(0).rows;
    const auto controlRow = std::find_if(rows.begin(), rows.end(), [](const QStringList &row) {
        return row.at(3) == QStringLiteral("Kontrol • Kontrol randevusu");
    });
    ASSERT_NE(controlRow, rows.end());
    // Date and time come from controlAt, 7 March at 14:00, and not from the examination of 20
    // February at 10:00. The diagnosis closes the row.
    EXPECT_EQ(*controlRow, (QStringList{"07.03.2026", "14:00", "Ayşe Yılmaz", "Kontrol • Kontrol randevusu", "Pamuk",
                                        "Bekliyor", "-", "Otit"}));

    // The next day holds none of them; a narrow window shows the cards in a column.
    page->shiftRange(1);
    rebuild();
    EXPECT_TRUE(page->clinicalItems().empty());
    // Back to 7 March, since the narrow layout can only be checked on a day that has cards.
    page->shiftRange(-1);
    window.resize(800, 800);
    settle(100);
    rebuild();
    ASSERT_NE(card(rabies->id), nullptr);
    EXPECT_FALSE(card(rabies->id)->property("oneLine").toBool());
}

TEST_F(ClinicalFixture, TheVisitStatusMenuSetsTheRecordAndAsksBeforeNoShow) {
    open(1400);
    chip(control->id)->click();
    settle();
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QStringList labels;
    // Completed is no choice in this menu: it comes from a follow-up examination, as with the
    // surgery.
    for (QAction *action : menu->actions()) labels << action->text();
    EXPECT_EQ(labels, (QStringList{"Bekliyor", "Geldi", "Gelmedi"}));
    menu->actions().at(1)->trigger();
    // Triggering an action from code doesn't close the menu as a mouse click would, so it is
    // closed by hand.
    menu->close();
    settle();
    EXPECT_EQ(control->agendaVisitStatus, VeterinaryAgendaVisitStatus::arrived);
    rebuild();
    EXPECT_EQ(item(control->id).workStatus, W::arrived);

    // The refusal goes first: the record has to be still waiting after "confirmNo", and only then
    // may "confirmYes" turn it into a no-show.
    for (const char *answer : {"confirmNo", "confirmYes"}) {
        pickertest::answerAfter(page->changeClinicalVisitStatus(item(rabies->id), VeterinaryAgendaVisitStatus::noShow),
                                [answer] {
                                    QWidget *dialog = pickertest::openDialog(QStringLiteral("clinicalNoShowDialog"));
                                    ASSERT_NE(dialog, nullptr);
                                    dialog->findChild<QPushButton *>(QLatin1String(answer))->click();
                                });
        settle();
        EXPECT_EQ(rabies->agendaVisitStatus, QLatin1String(answer) == QLatin1String("confirmYes")
                                                 ? VeterinaryAgendaVisitStatus::noShow
                                                 : VeterinaryAgendaVisitStatus::waiting)
            << answer;
    }

    // The store's refusal shows as it is; the record stays.
    control->isArchived = true;
    pickertest::answerAfter(page->changeClinicalVisitStatus(item(control->id), VeterinaryAgendaVisitStatus::waiting),
                            [] {});
    EXPECT_EQ(snack(page), QStringLiteral("Kontrol kaydı bulunamadı veya seçili mağazaya ait değil."));
    EXPECT_EQ(control->agendaVisitStatus, VeterinaryAgendaVisitStatus::arrived);
    control->isArchived = false;

    // Without appointmentsManage the badge is no menu.
    accesstest::addUser(store, QStringLiteral("viewer"), roles::staff, {P::appointmentsView, P::appointmentsAllStaff});
    accesstest::signIn(store, QStringLiteral("viewer"));
    rebuild();
    ASSERT_NE(chip(control->id), nullptr);
    EXPECT_FALSE(chip(control->id)->isEnabled());
}

TEST_F(ClinicalFixture, TheSearchFindsFollowUpsAndOpensTheirRecord) {
    open(1400);
    pickertest::answerAfter(page->showSearch(), [] {
        QWidget *dialog = pickertest::openDialog(QStringLiteral("record-search-dialog"));
        ASSERT_NE(dialog, nullptr);
        auto *panel = pickertest::part<RecordSearchPanel>(dialog, "recordSearchPanel");
        // The row's title names only the customer and the pet, so the match must come from the
        // vaccine's name, "Kuduz", and without regard to case.
        panel->searchField()->setText(QStringLiteral("kuduz"));
        ASSERT_EQ(panel->list()->shownTitles(), QStringList{QStringLiteral("Ayşe Yılmaz • Pamuk")});
        pickertest::clickShownRow(panel->list(), 0);
    });
    settle(400);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].sourceId, rabies->id);
    EXPECT_EQ(opened[0].kind, VeterinaryAgendaKind::preventive);
}

TEST_F(ClinicalFixture, AFollowUpOpensThroughTheOpenerOfItsRecordsKind) {
    open(1400);
    // This test calls the opening function directly, past the recording action from SetUp. With no
    // record opener registered yet, the first call has to end in the message.
    const VeterinaryAgendaItem controlItem = item(control->id);
    runTask(openVeterinaryAgendaItemSource(page, controlItem, store, areas));
    EXPECT_EQ(snack(page), QStringLiteral("İlgili kayıt bulunamadı veya erişilemiyor.")) << "no area opens the kind";
    hideSnackBar(page);

    // Hides the fixture's member of the same name. Each opener writes its own form of text, so the
    // final comparison shows which one ran, in what order and with which customer, pet and record.
    QStringList opened;
    areas.addRecordOpener(Collection::veterinaryExaminations,
                          [&opened](QWidget *, AppStore &, std::shared_ptr<Customer> customer,
                                    const CustomerLinkedProfile &pet, const QString &recordId) {
                              opened << customer->id + QLatin1Char('/') + pet.id + QLatin1Char('/') + recordId;
                          });
    areas.addRecordOpener(Collection::veterinaryVaccinations,
                          [&opened](QWidget *, AppStore &, std::shared_ptr<Customer>, const CustomerLinkedProfile &,
                                    const QString &recordId) { opened << QStringLiteral("vaccination/") + recordId; });
    runTask(openVeterinaryAgendaItemSource(page, controlItem, store, areas));
    runTask(openVeterinaryAgendaItemSource(page, item(rabies->id), store, areas));
    EXPECT_EQ(opened, (QStringList{store.customers[0]->id + QStringLiteral("/pet-pamuk/exam-ear"),
                                   QStringLiteral("vaccination/") + rabies->id}));
}

TEST_F(ClinicalFixture, OpeningARecordThatIsGoneTellsSo) {
    // The opener does nothing but has to be registered: a kind without an opener gives the same
    // message as a missing record, and the cases below couldn't tell the two apart.
    areas.addRecordOpener(Collection::veterinaryVaccinations, [](QWidget *, AppStore &, std::shared_ptr<Customer>,
                                                                 const CustomerLinkedProfile &, const QString &) {});
    open(1400);
    // Copied while the record still exists, like an item that stays on screen after its data has
    // gone.
    const VeterinaryAgendaItem rabiesItem = item(rabies->id);
    struct Case {
        const char *what;
        std::function<void()> change;
        const char *snack;
    } cases[] = {
        {"present", [] {}, ""},
        {"record gone", [this] { store.veterinaryVaccinations.clear(); }, "İlgili kayıt bulunamadı veya erişilemiyor."},
        {"pet archived", [this] { store.customers[0]->linkedProfiles.back().isArchived = true; },
         "İlgili kayıt bulunamadı veya erişilemiyor."},
    };
    for (const Case &c : cases) {
        c.change();
        runTask(openVeterinaryAgendaItemSource(page, rabiesItem, store, areas));
        EXPECT_EQ(snack(page), QString::fromUtf8(c.snack)) << c.what;
        // Hidden after each case so that the next one can't read an old message as its own.
        hideSnackBar(page);
    }
}

TEST_F(ClinicalFixture, AFollowUpsWhatsAppReminderIsLoggedOnlyWhenSent) {
    open(1400);
    std::vector<QUrl> links;
    // urlOpener() gives access to the opener itself, which the whole program shares. It is
    // replaced to catch the links without starting a browser, and put back at the end.
    UrlOpener saved = urlOpener();
    urlOpener() = [&links](const QUrl &url) {
        links.push_back(url);
        return true;
    };
    const std::vector<VeterinaryReminderItem> items =
        buildVeterinaryReminderItems(store, 30, std::nullopt, LocalDateTime::now());
    ASSERT_FALSE(items.empty());
    const VeterinaryReminderItem first = items.front();
    // The chat opens every time, but only a confirmed sending is logged: no, yes, yes gives three
    // links and two log entries.
    for (const char *answer : {"confirmNo", "confirmYes", "confirmYes"}) {
        const bool logged = pickertest::answerAfter(openVeterinaryReminderWhatsApp(page, first, store), [answer] {
            QWidget *dialog = pickertest::openDialog(QStringLiteral("veterinaryReminderSentDialog"));
            ASSERT_NE(dialog, nullptr);
            dialog->findChild<QPushButton *>(QLatin1String(answer))->click();
        });
        EXPECT_EQ(logged, QLatin1String(answer) == QLatin1String("confirmYes"));
    }
    EXPECT_EQ(links.size(), 3u);
    // wa.me needs the number in international form, so the country code 90 has to come before the
    // customer's own digits.
    EXPECT_TRUE(links[0].toString(QUrl::FullyEncoded).startsWith(QStringLiteral("https://wa.me/90532")));
    // Two sendings, two entries; the later one is the last sent.
    int entries = 0;
    for (const auto &log : store.reminderLogs) entries += log->sourceId == first.sourceId ? 1 : 0;
    EXPECT_EQ(entries, 2);
    EXPECT_TRUE(veterinaryReminderLastSent(store, first).has_value());
    EXPECT_EQ(snack(page), QStringLiteral("WhatsApp hatırlatması gönderildi olarak kaydedildi."));

    // An owner without a usable phone gets no chat.
    store.customers[0]->phone = QStringLiteral("-");
    EXPECT_FALSE(runTask(openVeterinaryReminderWhatsApp(page, first, store)));
    EXPECT_EQ(snack(page), QStringLiteral("Geçerli telefon numarası bulunmuyor."));
    EXPECT_EQ(links.size(), 3u);
    urlOpener() = saved;
}

TEST_F(ClinicalFixture, PageAtThreeWidths) {
    const QString dir = qEnvironmentVariable("VORLA_SHOT_DIR");
    // An ordinary run skips this test. The directory must already exist, because saving a picture
    // doesn't create it.
    if (dir.isEmpty()) GTEST_SKIP() << "screenshots only on request";
    pickertest::ThemeScope theme;
    open(1400);
    for (int width : {1400, 1100, 800}) {
        window.resize(width, 900);
        // The resize has to reach the page before the rebuild, as the cards are laid out by width:
        // one line at 1400, a column at 800.
        settle(100);
        rebuild();
        window.grab().save(dir + QStringLiteral("/clinical_%1.png").arg(width));
    }
}
