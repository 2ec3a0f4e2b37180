#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <chrono>
#include <random>

#include "app/app_shell.h"
#include "cloud_support.h"
#include "core/account/cloud_signin.h"
#include "core/cloud/cloud_record_names.h"
#include "core/cloud/cloud_sync_engine.h"
#include "core/cloud/cloud_sync_service.h"
#include "core/platform/platform.h"
#include "core/records/finance.h"
#include "core/records/stock.h"
#include "core/records/veterinary_surgery.h"
#include "core/rules/stock_rules.h"
#include "core/store/app_store_customers.h"
#include "core/store/app_store_hospitalizations.h"
#include "core/store/app_store_stock.h"
#include "core/store/app_store_tickets.h"
#include "kit/theme.h"
#include "lab_files_support.h"
#include "modules/veterinary_hospitalizations/veterinary_hospitalizations_page.h"
#include "shared/area_registry.h"
#include "shared/clinical_page.h"

namespace {

// The owner of one clinic on two devices at once.
class ConcurrentEdits : public ::testing::Test {
protected:
    TestEnvironment env;
    const CloudConfig &config = LocalBackend::instance().config();

    static void signIn(Device &device, const QString &email) {
        labfiles::signIn(device, email);
        device.waitIdle();
        // The save after the sign-in, as its delay would have brought it before the first edit.
        runTask(device->_persistNow());
    }
    static void sync(Device &device) {
        const std::optional<QString> answer = labfiles::sync(device);
        ASSERT_FALSE(answer.has_value()) << answer->toStdString();
        device.waitIdle();
    }

    // A patient in hospital, an open ticket and two items of 10, on both devices.
    struct Clinic {
        QString stayId;
        QString ticketId;
        QStringList itemIds;
    };
    Clinic open(Device &a, Device &b) {
        const QString email = registerBusiness(config);
        signIn(a, email);
        const auto owner = labfiles::customerWithAPet(a);
        a->notifyListeners(StoreChange::record(Collection::customers, owner->id));
        EXPECT_EQ(addVeterinaryHospitalization(*a, *owner, owner->linkedProfiles.front(),
                                               {.admittedAt = LocalDateTime::now(), .admissionReason = "Gözlem"}),
                  std::nullopt);
        Clinic clinic;
        for (const char *name : {"Serum", "Mama"}) {
            StockItemForm form;
            form.name = QString::fromUtf8(name);
            form.quantity = 10;
            form.salePrice = 20;
            EXPECT_EQ(addStockItem(*a, form), std::nullopt);
            clinic.itemIds.append(a->stockItems.back()->id);
        }
        clinic.stayId = a->veterinaryHospitalizations.back()->id;
        clinic.ticketId = createWalkInTicket(*a, *owner)->id;
        sync(a);
        signIn(b, email);
        return clinic;
    }

    void restart(Device &device) { device.restart(config); }

    static QString entryValue(const OrderedTextMap &map, const char *key) {
        for (const auto &[k, v] : map)
            if (k == QLatin1String(key)) return v;
        return {};
    }

    // Every balance is the sum of its movements and every item the sum of its balances.
    static void expectStockFollowsMovements(const AppStore &store) {
        QHash<QString, double> moved;
        for (const auto &movement : store.stockMovements)
            moved[movement->branchId + QLatin1Char('/') + movement->stockItemId] +=
                stockMovementChange(movement->type, movement->quantity);
        QHash<QString, double> held;
        for (const auto &balance : store.branchStockBalances) {
            EXPECT_DOUBLE_EQ(balance->quantity,
                             moved.value(balance->branchId + QLatin1Char('/') + balance->stockItemId))
                << balance->id.toStdString();
            held[balance->stockItemId] += balance->quantity;
        }
        for (const auto &item : store.stockItems)
            EXPECT_DOUBLE_EQ(item->quantity, held.value(item->id)) << item->name.toStdString();
    }
};

}  // namespace

// Both devices add a care entry, a ticket line and a stock receipt to the same records before either
// synchronises: every entry stays on both, and the stock follows the movements.
TEST_F(ConcurrentEdits, EntriesAndStockAddedOnBothDevicesAllStay) {
    Device a(config);
    Device b(config);
    const Clinic clinic = open(a, b);

    auto edit = [&](Device &device, const QString &note, int itemIndex, double received) {
        auto stay = byId(device->veterinaryHospitalizations, clinic.stayId);
        ASSERT_TRUE(stay);
        ASSERT_EQ(
            addVeterinaryHospitalizationCareEntry(*device, *stay, {.recordedAt = LocalDateTime::now(), .note = note}),
            std::nullopt);
        auto item = byId(device->stockItems, clinic.itemIds[itemIndex]);
        auto ticket = byId(device->salesTickets, clinic.ticketId);
        ASSERT_TRUE(item && ticket);
        ASSERT_EQ(addProductToTicket(*device, *item, std::nullopt, *ticket, 1, 0, 20), std::nullopt);
        ASSERT_EQ(addStockMovement(*device, *byId(device->stockItems, clinic.itemIds[0]), StockMovementType::stockIn,
                                   received, QStringLiteral("Alım"), LocalDateTime::now()),
                  std::nullopt);
    };
    edit(a, QStringLiteral("A cihazı: ateş düştü"), 0, 5);
    edit(b, QStringLiteral("B cihazı: serum takıldı"), 1, 7);
    sync(a);
    sync(b);
    sync(a);

    for (Device *device : {&a, &b}) {
        SCOPED_TRACE(device == &a ? "device a" : "device b");
        QStringList notes;
        for (const auto &entry : byId((*device)->veterinaryHospitalizations, clinic.stayId)->careEntries)
            notes.append(entry.note);
        EXPECT_TRUE(notes.contains(QStringLiteral("A cihazı: ateş düştü"))) << notes.join(" | ").toStdString();
        EXPECT_TRUE(notes.contains(QStringLiteral("B cihazı: serum takıldı"))) << notes.join(" | ").toStdString();
        EXPECT_EQ(byId((*device)->salesTickets, clinic.ticketId)->lines.size(), 2u);
        expectStockFollowsMovements(**device);
        // 10 + 5 + 7: a line of an open ticket takes its stock when the ticket is paid.
        EXPECT_DOUBLE_EQ(byId((*device)->stockItems, clinic.itemIds[0])->quantity, 22);
        EXPECT_EQ((*device)->stockMovements.size(), a->stockMovements.size());
        // Nothing of either side was replaced.
        EXPECT_FALSE((*device)->cloudSyncService().replacementNotice.has_value())
            << (*device)->cloudMessage.toStdString();
    }
}

// Both desks open the same stay's and customer's editors; A saves first and B, whose editors still hold the old
// values, saves later after its device took A's change: B puts on only what it changed. Where B changed a field A
// changed too, nothing is replaced until B's user agreed to it.
TEST_F(ConcurrentEdits, AStaleEditorPutsOnlyItsOwnChangesOntoTheRecordAsItStands) {
    Device a(config);
    Device b(config);
    const Clinic clinic = open(a, b);
    auto stayOf = [&](Device &device) { return byId(device->veterinaryHospitalizations, clinic.stayId); };
    auto customerOf = [&](Device &device) { return byId(device->customers, stayOf(device)->customerId); };
    auto formOf = [](const VeterinaryHospitalization &s) {
        return HospitalizationForm{.staffId = s.staffId,
                                   .admittedAt = s.admittedAt,
                                   .admissionReason = s.admissionReason,
                                   .ward = s.ward,
                                   .cageNumber = s.cageNumber,
                                   .diagnosis = s.diagnosis,
                                   .carePlan = s.carePlan,
                                   .dietPlan = s.dietPlan,
                                   .notes = s.notes};
    };
    auto detailsOf = [](const Customer &c, const QString &key, const QString &text) {
        CustomerDetails d;
        d.name = c.name;
        d.phone = c.phone;
        d.email = c.email;
        d.address = c.address;
        d.source = c.source;
        d.group = c.group;
        d.birthDate = c.birthDate;
        d.preferredStaffId = c.preferredStaffId;
        d.preferences = c.preferences;
        d.allergies = c.allergies;
        d.notes = c.notes;
        d.tags = c.tags;
        d.marketingConsent = c.marketingConsent;
        d.whatsAppConsent = c.whatsAppConsent;
        d.reminderEnabled = c.reminderEnabled;
        d.sectorData = OrderedTextMap{{QStringLiteral("clinicPreferences"), QString()},
                                      {QStringLiteral("ownerInstructions"), QString()}};
        for (auto &[k, v] : *d.sectorData)
            if (k == key) v = text;
        return d;
    };
    const auto owner = customerOf(a);
    OpenedRecord<VeterinaryHospitalization> stayA{*stayOf(a), {}, {}}, stayB{*stayOf(b), {}, {}};
    OpenedRecord<Customer> cardA{*customerOf(a), {}, {}}, cardB{*customerOf(b), {}, {}};
    const CustomerLinkedProfile &petA = owner->linkedProfiles.front();

    HospitalizationForm formA = formOf(stayA.opened);
    formA.carePlan = QStringLiteral("A: serum 2x");
    ASSERT_EQ(updateVeterinaryHospitalization(*a, *stayOf(a), *owner, petA, formA, &stayA), std::nullopt);
    ASSERT_EQ(
        updateCustomerDetails(*a, *customerOf(a),
                              detailsOf(cardA.opened, "clinicPreferences", QStringLiteral("Sabah randevusu")), &cardA),
        std::nullopt);
    sync(a);
    sync(b);
    ASSERT_EQ(stayOf(b)->carePlan, QStringLiteral("A: serum 2x"));

    // The customer: another field of the same card, no question.
    ASSERT_EQ(updateCustomerDetails(*b, *customerOf(b),
                                    detailsOf(cardB.opened, "ownerInstructions", QStringLiteral("Günde iki kez mama")),
                                    &cardB),
              std::nullopt);
    // The stay: the care plan changed on both desks is told and waits for the user.
    HospitalizationForm formB = formOf(stayB.opened);
    formB.carePlan = QStringLiteral("B: antibiyotik");
    formB.dietPlan = QStringLiteral("B: yumuşak mama");
    const auto &petB = customerOf(b)->linkedProfiles.front();
    EXPECT_EQ(updateVeterinaryHospitalization(*b, *stayOf(b), *customerOf(b), petB, formB, &stayB), kEditConflictText);
    EXPECT_EQ(stayB.conflicts, QStringList{"carePlan"});
    EXPECT_EQ(stayOf(b)->dietPlan, stayB.opened.dietPlan) << "nothing replaced before the answer";
    stayB.agreed = stayB.conflicts;
    ASSERT_EQ(updateVeterinaryHospitalization(*b, *stayOf(b), *customerOf(b), petB, formB, &stayB), std::nullopt);
    sync(b);
    sync(a);

    for (Device *device : {&a, &b}) {
        SCOPED_TRACE(device == &a ? "device a" : "device b");
        EXPECT_EQ(stayOf(*device)->carePlan, QStringLiteral("B: antibiyotik"));
        EXPECT_EQ(stayOf(*device)->dietPlan, QStringLiteral("B: yumuşak mama"));
        const OrderedTextMap &sector = customerOf(*device)->sectorData;
        EXPECT_EQ(entryValue(sector, "clinicPreferences"), QStringLiteral("Sabah randevusu"));
        EXPECT_EQ(entryValue(sector, "ownerInstructions"), QStringLiteral("Günde iki kez mama"));
    }
}

// The same field changed on both devices: the later change stays, and the device whose change it replaced says
// which record and which backup holds the change as it was made there.
TEST_F(ConcurrentEdits, AChangeTheLaterOneReplacedIsToldWithItsRecordAndBackup) {
    Device a(config);
    Device b(config);
    const Clinic clinic = open(a, b);

    auto diagnose = [&](Device &device, const QString &diagnosis) {
        auto stay = byId(device->veterinaryHospitalizations, clinic.stayId);
        Customer &owner = *customerNamed(*device, QStringLiteral("cust-1"));
        HospitalizationForm form{
            .admittedAt = stay->admittedAt, .admissionReason = stay->admissionReason, .diagnosis = diagnosis};
        ASSERT_EQ(updateVeterinaryHospitalization(*device, *stay, owner, owner.linkedProfiles.front(), form),
                  std::nullopt);
    };
    diagnose(b, QStringLiteral("Gastrit"));
    diagnose(a, QStringLiteral("Pankreatit"));
    sync(a);
    sync(b);

    EXPECT_EQ(byId(b->veterinaryHospitalizations, clinic.stayId)->diagnosis, QStringLiteral("Pankreatit"));
    const QString message = b->cloudMessage;
    EXPECT_NE(message, cloudAllCurrentText());
    EXPECT_TRUE(message.contains(QStringLiteral("Yatış"))) << message.toStdString();
    const std::optional<QString> notice = b->cloudSyncService().takeReplacementNotice();
    ASSERT_TRUE(notice.has_value()) << message.toStdString();
    EXPECT_TRUE(message.contains(*notice));
    // The backup it names holds the change as it was made here.
    const QString marker = QStringLiteral("yedekte duruyor: ");
    const qsizetype at = notice->indexOf(marker);
    ASSERT_GE(at, 0) << notice->toStdString();
    QFile backup(QDir::fromNativeSeparators(notice->mid(at + marker.size()).chopped(1)));
    ASSERT_TRUE(backup.open(QIODevice::ReadOnly)) << backup.fileName().toStdString();
    EXPECT_TRUE(backup.readAll().contains("Gastrit"));

    sync(a);
    EXPECT_EQ(byId(a->veterinaryHospitalizations, clinic.stayId)->diagnosis, QStringLiteral("Pankreatit"));
    EXPECT_FALSE(a->cloudSyncService().replacementNotice.has_value());
}

// Desk A's clock runs a day ahead of the backend's. Whichever desk edits a customer's phone first, the change
// written to the cloud later stands on both desks, and the desk whose change gave way is told; a clock ahead does not
// make an earlier change the later one.
TEST_F(ConcurrentEdits, AClockADayAheadNeverMakesAnEarlierChangeStand) {
    const auto dayAhead = [] {
        using namespace std::chrono;
        return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count() + 86'400'000'000;
    };
    for (const bool aheadEditsFirst : {true, false}) {
        SCOPED_TRACE(aheadEditsFirst ? "the desk ahead edits first" : "the desk ahead edits later");
        Device a(config);
        Device b(config);
        const QString email = registerBusiness(config);
        signIn(a, email);
        addCustomer(*a, QStringLiteral("cust-1"), QStringLiteral("Ayşe"));
        sync(a);
        signIn(b, email);
        const auto fixedNow = [] { return platform::nowMicros(); }();
        auto onDesk = [&](Device &device, const std::function<void()> &work) {
            if (&device == &a) platform::setClockForTesting(dayAhead);
            work();
            platform::setClockForTesting([fixedNow] { return fixedNow; });
        };
        auto edit = [&](Device &device, const QString &phone) {
            onDesk(device, [&] {
                const auto customer = customerNamed(*device, QStringLiteral("cust-1"));
                customer->phone = phone;
                customer->updatedAt = LocalDateTime::now();
                device->notifyListeners(StoreChange::record(Collection::customers, customer->id));
            });
        };
        Device &earlier = aheadEditsFirst ? a : b;
        Device &later = aheadEditsFirst ? b : a;
        edit(earlier, QStringLiteral("0555 000 00 01"));
        edit(later, QStringLiteral("0555 000 00 02"));
        // The later change is written to the cloud first.
        onDesk(later, [&] { sync(later); });
        onDesk(earlier, [&] { sync(earlier); });
        for (Device *device : {&later, &earlier}) onDesk(*device, [&] { sync(*device); });

        for (Device *device : {&a, &b}) {
            EXPECT_EQ(customerNamed(**device, QStringLiteral("cust-1"))->phone, QStringLiteral("0555 000 00 02"));
            EXPECT_TRUE((*device)->cloudEngine().conflicts().isEmpty());
        }
        const QString told = earlier->cloudSyncService().takeReplacementNotice().value_or(QString());
        EXPECT_TRUE(told.contains(QStringLiteral("yerine geçti: Müşteri “Ayşe”"))) << told.toStdString();
        EXPECT_FALSE(later->cloudSyncService().takeReplacementNotice().has_value());
    }
}

// Both desks rename one customer alike while the later rename of another replaces this desk's: only that other one
// is named.
TEST_F(ConcurrentEdits, ARenameMadeAlikeOnBothDesksIsNeverNamed) {
    Device a(config);
    Device b(config);
    const QString email = registerBusiness(config);
    signIn(a, email);
    addCustomer(*a, QStringLiteral("cust-1"), QStringLiteral("Yerel"));
    addCustomer(*a, QStringLiteral("cust-2"), QStringLiteral("Aynı"));
    sync(a);
    signIn(b, email);
    // Made a moment apart: alike but for their change times.
    platform::setClockForTesting([micros = platform::nowMicros()]() mutable { return micros += 1'000'000; });
    auto rename = [](Device &device, const QString &id, const QString &name) {
        const auto customer = customerNamed(*device, id);
        customer->name = name;
        customer->updatedAt = LocalDateTime::now();
        device->notifyListeners(StoreChange::record(Collection::customers, id));
    };
    rename(b, QStringLiteral("cust-1"), QStringLiteral("Yerel B"));
    rename(a, QStringLiteral("cust-1"), QStringLiteral("Yerel A"));
    for (Device *device : {&a, &b}) rename(*device, QStringLiteral("cust-2"), QStringLiteral("Aynı Ad"));
    sync(a);
    sync(b);
    const QString told = b->cloudSyncService().takeReplacementNotice().value_or(QString());
    EXPECT_TRUE(told.contains(QStringLiteral("yerine geçti: Müşteri “Yerel B”."))) << told.toStdString();
    EXPECT_FALSE(told.contains(QStringLiteral("Aynı"))) << told.toStdString();
}

namespace {

// The stay's fields a desk edits: an empty value leaves the field as it is.
struct StayEdit {
    QString carePlan;
    QString diagnosis;
};

// One case of two desks editing one stay before either synchronises.
struct TwoDeskCase {
    const char *name;
    StayEdit first;   // made first, on desk a
    StayEdit second;  // made after it, on desk b
    bool secondSendsFirst = false;
    bool restartFirstBeforeItSends = false;  // a closes after its edit and opens again (its start-up run sends)
    QString carePlan;                        // what both hold at the end
    QString diagnosis;
    bool firstTold = false;  // the desk whose change gave way names the stay, the other nothing
    bool secondTold = false;
};

const TwoDeskCase kTwoDeskCases[] = {
    {"the same change on both desks",
     {"Serum 2x1", ""},
     {"Serum 2x1", ""},
     false,
     false,
     "Serum 2x1",
     "",
     false,
     false},
    {"one field, the first desk sends first",
     {"A planı", ""},
     {"B planı", ""},
     false,
     false,
     "A planı",
     "",
     false,
     true},
    {"one field, the second desk sends first",
     {"A planı", ""},
     {"B planı", ""},
     true,
     false,
     "B planı",
     "",
     true,
     false},
    {"different fields", {"A planı", ""}, {"", "Gastrit"}, true, false, "A planı", "Gastrit", false, false},
    {"different fields with a restart before the first desk sends",
     {"A planı", ""},
     {"", "Gastrit"},
     true,
     true,
     "A planı",
     "Gastrit",
     false,
     false},
    {"one field with a restart before the first desk sends",
     {"A planı", ""},
     {"B planı", ""},
     true,
     true,
     "B planı",
     "",
     true,
     false},
};

}  // namespace

// Each desk says which of its changes the cloud's record replaced: exactly those, both ways, also when the desk
// closed between its edit and its run.
TEST_F(ConcurrentEdits, TheTwoDeskNoticeNamesExactlyWhatWasReplaced) {
    // The times weighed are those of the edits and of the writes to the cloud: each case runs more than once.
    for (int repeat = 0; repeat < 2; ++repeat) {
        for (const TwoDeskCase &c : kTwoDeskCases) {
            SCOPED_TRACE(c.name);
            Device a(config);
            Device b(config);
            const Clinic clinic = open(a, b);
            const QString key = QStringLiteral("veterinaryHospitalizations/") + clinic.stayId;
            QStringList told[2];
            auto take = [&](Device &device, int desk) {
                if (auto notice = device->cloudSyncService().takeReplacementNotice()) told[desk].append(*notice);
            };
            auto edit = [&](Device &device, const StayEdit &change) {
                auto stay = byId(device->veterinaryHospitalizations, clinic.stayId);
                Customer &owner = *customerNamed(*device, QStringLiteral("cust-1"));
                HospitalizationForm form{.admittedAt = stay->admittedAt,
                                         .admissionReason = stay->admissionReason,
                                         .diagnosis = change.diagnosis.isEmpty() ? stay->diagnosis : change.diagnosis,
                                         .carePlan = change.carePlan.isEmpty() ? stay->carePlan : change.carePlan};
                ASSERT_EQ(updateVeterinaryHospitalization(*device, *stay, owner, owner.linkedProfiles.front(), form),
                          std::nullopt);
            };
            edit(a, c.first);
            edit(b, c.second);
            const QString firstName = cloudRecordName(key, a->_keptCloudRecord(key)->text, &*a);
            const QString secondName = cloudRecordName(key, b->_keptCloudRecord(key)->text, &*b);
            // The stay as the desks know it: the pet, its owner and the day it came in.
            EXPECT_EQ(firstName, QStringLiteral("Yatış kaydı (Pamuk · Ayşe · 07.03.2026)"));
            if (c.restartFirstBeforeItSends) {
                // Its record and what it was agreed at are on disk before it closes.
                a.waitIdle();
                runTask(a->_persistNow());
                sync(b);
                take(b, 1);
                restart(a);
                take(a, 0);
            } else if (c.secondSendsFirst) {
                sync(b);
                take(b, 1);
                sync(a);
                take(a, 0);
            } else {
                sync(a);
                take(a, 0);
                sync(b);
                take(b, 1);
            }
            for (int round = 0; round < 2; ++round) {
                sync(a);
                take(a, 0);
                sync(b);
                take(b, 1);
            }

            for (Device *device : {&a, &b}) {
                const auto stay = byId((*device)->veterinaryHospitalizations, clinic.stayId);
                EXPECT_EQ(stay->carePlan, c.carePlan);
                EXPECT_EQ(stay->diagnosis, c.diagnosis);
                EXPECT_TRUE((*device)->cloudEngine().conflicts().isEmpty());
            }
            const QString lead = QStringLiteral(
                "Başka bir cihazdan buluta daha sonra yazılan değişiklik bu cihazdakinin yerine geçti: ");
            auto expectTold = [&](const QStringList &notices, bool wanted, const QString &name) {
                ASSERT_EQ(notices.size(), wanted ? 1 : 0) << notices.join(" | ").toStdString();
                if (wanted) {
                    EXPECT_TRUE(notices.front().startsWith(lead + name + QStringLiteral(". Değişiklikten önceki")))
                        << notices.front().toStdString();
                }
            };
            {
                SCOPED_TRACE("first desk");
                expectTold(told[0], c.firstTold, firstName);
            }
            {
                SCOPED_TRACE("second desk");
                expectTold(told[1], c.secondTold, secondName);
            }
        }
    }
}

// Desk a has the stay's page open over its window when desk b's later change of the same field replaces its own:
// the page shows b's text, and the notice, naming the stay as the desk knows it, is shown on that page.
TEST_F(ConcurrentEdits, TheReplacementIsToldOnTheClinicalPageOpenOverTheWindow) {
    Device a(config);
    Device b(config);
    const Clinic clinic = open(a, b);
    AppShell shell(*a);
    shell.resize(1280, 800);
    shell.show();
    AreaRegistry areas;
    const auto owner = customerNamed(*a, QStringLiteral("cust-1"));
    auto shown =
        openVeterinaryHospitalizationDetailPage(&shell, PatientContext{*a, areas, owner, owner->linkedProfiles.front()},
                                                byId(a->veterinaryHospitalizations, clinic.stayId));
    ASSERT_TRUE(waitUntil([] { return !openClinicalPages().isEmpty(); }));
    QPointer<ClinicalPage> page = openClinicalPages().last();

    auto plan = [&](Device &device, const QString &carePlan) {
        auto stay = byId(device->veterinaryHospitalizations, clinic.stayId);
        Customer &customer = *customerNamed(*device, QStringLiteral("cust-1"));
        HospitalizationForm form{
            .admittedAt = stay->admittedAt, .admissionReason = stay->admissionReason, .carePlan = carePlan};
        ASSERT_EQ(updateVeterinaryHospitalization(*device, *stay, customer, customer.linkedProfiles.front(), form),
                  std::nullopt);
    };
    plan(a, QStringLiteral("A planı"));
    plan(b, QStringLiteral("B planı"));
    sync(b);
    sync(a);

    auto showsText = [&page](const QString &text) {
        for (auto *label : page->findChildren<QLabel *>())
            if (label->isVisible() && label->text() == text) return true;
        return false;
    };
    ASSERT_TRUE(page);
    EXPECT_TRUE(waitUntil([&] { return showsText(QStringLiteral("B planı")); }, 5000));
    // Seen on the page on top, not on the window beneath it.
    EXPECT_EQ(noticeWindow(&shell), page->window());
    auto *snack = page->window()->findChild<QLabel *>(QStringLiteral("snackBar"), Qt::FindDirectChildrenOnly);
    ASSERT_TRUE(snack);
    EXPECT_TRUE(snack->isVisible());
    EXPECT_TRUE(page->window()->rect().contains(snack->geometry()));
    EXPECT_EQ(page->window()->childAt(snack->geometry().center()), snack);
    EXPECT_TRUE(snack->text().startsWith(
        QStringLiteral("Başka bir cihazdan buluta daha sonra yazılan değişiklik bu cihazdakinin yerine geçti: Yatış "
                       "kaydı (Pamuk · Ayşe · 07.03.2026). Değişiklikten önceki")))
        << snack->text().toStdString();
    EXPECT_FALSE(snack->text().contains(clinic.stayId));
    EXPECT_FALSE(shell.window()->findChild<QLabel *>(QStringLiteral("snackBar"), Qt::FindDirectChildrenOnly));
    if (const QString folder = qEnvironmentVariable("VORLA_SHOT_DIR"); !folder.isEmpty()) {
        QDir().mkpath(folder);
        page->window()->grab().save(folder + QStringLiteral("/replacement_notice_on_stay_page.png"));
    }
    page->leave();
    runTask(std::move(shown));
}

// A desk edits a record while its run is taking the other desk's change of it: the edit is not written over, and
// the next runs merge both.
TEST_F(ConcurrentEdits, AnEditMadeWhileTheRunTakesTheOtherDesksChangeStays) {
    for (int repeat = 0; repeat < 3; ++repeat) {
        Device a(config);
        Device b(config);
        const Clinic clinic = open(a, b);
        auto edit = [&](Device &device, const QString &diagnosis, const QString &carePlan) {
            auto stay = byId(device->veterinaryHospitalizations, clinic.stayId);
            Customer &owner = *customerNamed(*device, QStringLiteral("cust-1"));
            HospitalizationForm form{.admittedAt = stay->admittedAt,
                                     .admissionReason = stay->admissionReason,
                                     .diagnosis = diagnosis.isEmpty() ? stay->diagnosis : diagnosis,
                                     .carePlan = carePlan.isEmpty() ? stay->carePlan : carePlan};
            ASSERT_EQ(updateVeterinaryHospitalization(*device, *stay, owner, owner.linkedProfiles.front(), form),
                      std::nullopt);
        };
        edit(b, QStringLiteral("Gastrit"), {});
        sync(b);
        // a's run compares its records, then the care plan is typed while it sends a customer's change.
        customerNamed(*a, QStringLiteral("cust-1"))->phone = QStringLiteral("0555 000 00 0%1").arg(repeat);
        a->notifyListeners(StoreChange::record(Collection::customers, QStringLiteral("cust-1")));
        bool typed = false;
        a->cloudEngine().setBeforePushForTesting([&](QString) -> QCoro::Task<> {
            if (!std::exchange(typed, true)) edit(a, {}, QStringLiteral("Serum 2x1"));
            co_return;
        });
        sync(a);
        a->cloudEngine().setBeforePushForTesting(nullptr);
        ASSERT_TRUE(typed);
        EXPECT_EQ(byId(a->veterinaryHospitalizations, clinic.stayId)->carePlan, QStringLiteral("Serum 2x1"));
        sync(a);
        sync(b);
        for (Device *device : {&a, &b}) {
            const auto stay = byId((*device)->veterinaryHospitalizations, clinic.stayId);
            EXPECT_EQ(stay->carePlan, QStringLiteral("Serum 2x1"));
            EXPECT_EQ(stay->diagnosis, QStringLiteral("Gastrit"));
            EXPECT_FALSE((*device)->cloudSyncService().takeReplacementNotice().has_value());
        }
    }
}

// Rounds of edits of the same records on both devices with synchronisations in between, in an order drawn
// from a fixed seed: at the end both devices hold every care entry and ticket line either added, agree, and
// the stock follows the movements.
TEST_F(ConcurrentEdits, RoundsOfEditsOnBothDevicesLoseNothing) {
    Device a(config);
    Device b(config);
    const Clinic clinic = open(a, b);
    // Ids are made of the time, a random part and the device's sequence: with the time fixed, the two devices
    // make different ids only from a random part that moves.
    platform::setRandomForTesting(
        [n = 0u](std::uint32_t bound) mutable { return bound > 0 ? (++n * 2654435761u) % bound : 0u; });
    std::mt19937 draw(57);
    QStringList notes;
    int lines = 0;
    for (int round = 0; round < 8; ++round) {
        for (Device *device : {&a, &b}) {
            const int edits = std::uniform_int_distribution<int>(1, 3)(draw);
            for (int edit = 0; edit < edits; ++edit) {
                const int kind = std::uniform_int_distribution<int>(0, 3)(draw);
                auto stay = byId((*device)->veterinaryHospitalizations, clinic.stayId);
                auto item = byId((*device)->stockItems, clinic.itemIds[std::uniform_int_distribution<int>(0, 1)(draw)]);
                if (kind == 0) {
                    const QString note = QStringLiteral("Not %1").arg(notes.size() + 1);
                    ASSERT_EQ(addVeterinaryHospitalizationCareEntry(**device, *stay,
                                                                    {.recordedAt = LocalDateTime::now(), .note = note}),
                              std::nullopt);
                    notes.append(note);
                } else if (kind == 1) {
                    ASSERT_EQ(addStockMovement(**device, *item, StockMovementType::stockIn,
                                               std::uniform_int_distribution<int>(1, 9)(draw), QStringLiteral("Alım"),
                                               LocalDateTime::now()),
                              std::nullopt);
                } else if (kind == 2) {
                    ASSERT_EQ(addStockMovement(**device, *item, StockMovementType::stockOut, 1,
                                               QStringLiteral("Kullanım"), LocalDateTime::now()),
                              std::nullopt);
                } else {
                    // A new line each time: the product is one this device has not put on the ticket yet.
                    StockItemForm form;
                    form.name = QStringLiteral("Ürün %1").arg(++lines);
                    form.salePrice = 5;
                    form.quantity = 3;
                    ASSERT_EQ(addStockItem(**device, form), std::nullopt);
                    ASSERT_EQ(addProductToTicket(**device, *(*device)->stockItems.back(), std::nullopt,
                                                 *byId((*device)->salesTickets, clinic.ticketId), 1, 0, 5),
                              std::nullopt);
                }
            }
        }
        switch (std::uniform_int_distribution<int>(0, 2)(draw)) {
            case 0:
                sync(a);
                sync(b);
                break;
            case 1:
                sync(b);
                sync(a);
                break;
            default:
                sync(a);
                break;
        }
    }
    sync(a);
    sync(b);
    sync(a);

    for (Device *device : {&a, &b}) {
        SCOPED_TRACE(device == &a ? "device a" : "device b");
        QStringList held;
        for (const auto &entry : byId((*device)->veterinaryHospitalizations, clinic.stayId)->careEntries)
            held.append(entry.note);
        for (const QString &note : notes) EXPECT_TRUE(held.contains(note)) << note.toStdString();
        EXPECT_EQ(byId((*device)->salesTickets, clinic.ticketId)->lines.size(), std::size_t(lines));
        expectStockFollowsMovements(**device);
        EXPECT_EQ((*device)->stockMovements.size(), a->stockMovements.size());
    }
}
