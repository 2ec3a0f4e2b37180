/*
 * Checks how customers, branches, services, staff, users, appointments, membership plans, loyalty
 * transactions and reminders turn into JSON text and back. The round trip tests push a filled
 * fixture, then a stripped one, through expectRoundTrip, while the tolerant read tests feed short
 * hand-written documents to a Reader and compare single fields. A Reader carries a sequence that
 * starts at 100 and a fixed read time, kReadNow, so drawn ids and default dates can be predicted.
 * The sequence runs on from read to read, so assertions on it depend on what the same Reader read
 * before. Other tests cover loading users, the schema version gates, sorting, labels and the range
 * check on raw text.
 */
#include <gtest/gtest.h>

#include "core/persistence/people_repairs.h"
#include "core/persistence/record_json.h"
#include "core/persistence/records_in_place.h"
#include "core/records/appointment.h"
#include "core/records/business.h"
#include "core/records/customer.h"
#include "support/record_reader.h"

using testjson::expectRoundTrip;
using testjson::kReadNow;
using testjson::Reader;

namespace {

// All dates made here fall in February 2026, at 15 minutes and 30 seconds past the hour, so day
// can go no higher than 28. A non-zero micro adds a fraction of a second, as in at(3, 10, 7),
// which a writer that cut dates to whole seconds would lose.
LocalDateTime at(int day, int hour, int micro = 0) { return LocalDateTime(2026, 2, day, hour, 15, 30, 0, micro); }

// Every record kind with every optional field and list filled.
struct FullFixture {
    Customer customer;
    BusinessBranch branch;
    ServiceItem service;
    StaffMember staff;
    AppUser user;
    Appointment appointment;
    MembershipPlan plan;
    LoyaltyTransaction loyalty;
    ReminderLog reminder;

    // Ids agree across the records: the appointment names customer-1, service-1, staff-1 and
    // branch-2, and the loyalty entry points back to appointment-1.
    FullFixture() {
        // Designated initializers must follow the declaration order of the members, so moving a
        // field in Customer means moving it here. A member left out silently takes its default, so
        // a new field has to be added by hand to keep the fixture full. The quotes in the name and
        // the line break in the address force JSON escapes. The photo bytes begin with a zero
        // byte, which is why their length of 6 is passed: without it the array would end at once.
        customer = Customer{
            .id = "customer-1",
            .businessId = "vudi-vevev",
            .branchId = "branch-2",
            .name = "Ayşe \"Yılmaz\"",
            .phone = "0555 111 22 33",
            .email = "ayse@example.com",
            .address = "Kadıköy\nİstanbul",
            .source = "Online randevu",
            .preferredStaffId = "staff-1",
            .birthDate = LocalDateTime(1990, 5, 17),
            .group = CustomerGroup::vip,
            .notes = "not",
            .preferences = "sabah",
            .allergies = "penisilin",
            .colorFormula = "7.1",
            .hairType = "ince",
            .hairCondition = "iyi",
            .porosity = "orta",
            .naturalLevel = "6",
            .greyPercentage = "10",
            .marketingConsent = true,
            .whatsAppConsent = true,
            .reminderEnabled = false,
            .isArchived = true,
            .archivedAt = at(3, 10, 7),
            .loyaltyPoints = -12,
            .membershipName = "Altın",
            .membershipPlanId = "membership-1",
            .membershipStartedAt = at(1, 9),
            .membershipValidUntil = at(28, 9),
            .tags = {"kedi", "öncelikli"},
            .timelineNotes = {CustomerNote{"note-1", "Isırabilir", at(2, 11), true},
                              CustomerNote{"note-2", "", at(2, 12), false}},
            .photos = {ClientPhoto{"photo-1", QByteArray("\x00\xff\x10png", 6), "Ön", ClientPhotoCategory::before,
                                   at(4, 8)}},
            .customPrices = {{"service-2", 150.0}, {"service-1", 99.5}},
            .sectorData = {{"ownerInstructions", "Günde iki öğün"}, {"clinicPreferences", "Sabah"}},
            .linkedProfiles = {CustomerLinkedProfile{
                .id = "linked-profile-1",
                .name = "Pamuk",
                .profileType = "pet",
                .fields =
                    {{"species", "Kedi"}, {"name", "Pamuk"}, {"lifeStatus", "deceased"}, {"deathDate", "2026-01-05"}},
                .notes = "sakin",
                .isArchived = true,
                .createdAt = at(1, 8),
                .updatedAt = at(5, 8, 999999),
            }},
            .createdAt = at(1, 7),
            .updatedAt = at(6, 7),
        };
        // Filled by position: neighbouring texts, flags or dates that change places in the struct
        // would still compile here with their values swapped.
        branch = BusinessBranch{"branch-2", "vudi-vevev", "Şube", "Moda", "0216", false, true, at(1, 1), at(2, 2)};
        // The three prices differ on purpose to the test: a missing loyal or VIP price reads as
        // the standard one, so equal prices would hide a lost field. The second recipe line has
        // quantity 0 and must survive, since only lines without a stock item id are dropped on
        // reading.
        service = ServiceItem{.id = "service-1",
                              .name = "Kuduz aşısı",
                              .durationMinutes = 45,
                              .standardPrice = 100,
                              .loyalPrice = 90,
                              .vipPrice = 80.25,
                              .taxSpec = TaxSpec(20, TaxPriceMode::inclusive, TaxTreatment::taxable),
                              .laborCost = 12.5,
                              .recipe = {ServiceStockUsage{"stock-1", 1.5}, ServiceStockUsage{"stock-2", 0}},
                              .isActive = false};
        // The branch list differs from the single "branch-main" that a missing or empty list reads
        // as, so losing it would show.
        staff = StaffMember{.id = "staff-1",
                            .name = "Dr. Can",
                            .title = "Veteriner hekim",
                            .phone = "0532",
                            .notes = "gece",
                            .monthlySalary = 40000,
                            .serviceCommissionPercent = 10,
                            .productCommissionPercent = 2.5,
                            .serviceIds = {"service-1", "service-2"},
                            .branchIds = {"branch-2", "branch-main"},
                            .isActive = false};
        // Hash and salt must both be non-empty text. A user without either one is read in the
        // legacy form, which clears lastLoginAt, and so would not come back the same.
        user = AppUser{
            .id = "user-1",
            .name = "Can",
            .username = "can",
            .passwordHash = "hash=",
            .passwordSalt = "salt",
            .role = "Yönetici",
            .linkedStaffId = "staff-1",
            .cloudEmail = "can@example.com",
            .cloudAuthUserId = "auth-1",
            .cloudProvisioned = true,
            .mustChangePassword = true,
            .lastLoginAt = at(6, 18, 1),
            // Not in declaration order: the set keeps the order of addition.
            .permissions = {UserPermission::suppliersManage, UserPermission::dashboardView, UserPermission::cashView},
            .isActive = false};
        // materialCost is a stored value, not one worked out from the lines: 1.5 times 80.333 is
        // 120.4995, while the field holds 120.5. Both must come back as they were given.
        appointment = Appointment{.id = "appointment-1",
                                  .branchId = "branch-2",
                                  .customerId = "customer-1",
                                  .serviceId = "service-1",
                                  .staffId = "staff-1",
                                  .startAt = at(10, 14),
                                  .durationMinutes = 45,
                                  .price = 500,
                                  .priceSource = "Altın üyelik indirimi (%10.0)",
                                  .status = AppointmentStatus::noShow,
                                  .notes = "kontrol",
                                  .reminderSentAt = at(9, 10),
                                  .loyaltyAwarded = true,
                                  .costCalculated = true,
                                  .materialCost = 120.5,
                                  .laborCost = 100,
                                  .costWarning = "Stok yetersiz",
                                  .costLines = {AppointmentCostLine{"stock-1", "Aşı", "doz", 1.5, 80.333}},
                                  .createdByUserId = "user-1",
                                  .createdByName = "Can",
                                  .createdAt = at(8, 9),
                                  .updatedAt = at(10, 15)};
        plan = MembershipPlan{"membership-1", "vudi-vevev", "Altın", 365, 2500, 10, 50, "Yıllık", false};
        // Points carry their own sign, so a redemption is held as -40 and not as 40 with a type
        // that implies subtraction.
        loyalty = LoyaltyTransaction{"loyalty-1",
                                     "vudi-vevev",
                                     "customer-1",
                                     -40,
                                     "Puan kullanımı",
                                     at(11, 10),
                                     LoyaltyTransactionType::redeem,
                                     "appointment-1",
                                     "user-1"};
        // The source type and id are given outright, because a reminder stored without a type has
        // its source worked out from the appointment id when read.
        reminder = ReminderLog{
            "reminder-1",           "vudi-vevev",    "",         "customer-1",       "Aşı zamanı", at(12, 9), "user-1",
            "veterinaryPreventive", "vet-vaccine-1", "branch-2", "linked-profile-1", "sms",        at(20, 0)};
    }
};

}  // namespace

// A field handled by only the writer or only the reader has a value to lose here, which an empty
// field would not.
TEST(PeopleRecords, EveryKindRoundTripsWithEveryOptionalSet) {
    const FullFixture f;
    expectRoundTrip(f.customer);
    expectRoundTrip(f.branch);
    expectRoundTrip(f.service);
    expectRoundTrip(f.staff);
    expectRoundTrip(f.user);
    expectRoundTrip(f.appointment);
    expectRoundTrip(f.plan);
    expectRoundTrip(f.loyalty);
    expectRoundTrip(f.reminder);
}

// Starts from the full fixture and empties just the optionals and lists, so the plain fields stay
// filled around the gaps.
TEST(PeopleRecords, EveryKindRoundTripsWithEveryOptionalAbsent) {
    FullFixture f;
    Customer &c = f.customer;
    c.preferredStaffId.reset();
    c.birthDate.reset();
    c.archivedAt.reset();
    c.membershipPlanId.reset();
    c.membershipStartedAt.reset();
    c.membershipValidUntil.reset();
    c.tags.clear();
    c.timelineNotes.clear();
    // One photo stays, to cover zero-length bytes and an empty label. That label must remain
    // empty, although a missing one reads as "Fotoğraf".
    c.photos = {ClientPhoto{"photo-1", QByteArray(), "", ClientPhotoCategory::profile, at(4, 8)}};
    c.customPrices.clear();
    c.sectorData.clear();
    // The profile itself stays, which puts an empty map inside a nested record. front() needs the
    // one profile the fixture provides.
    c.linkedProfiles.front().fields.clear();
    f.service.recipe.clear();
    f.staff.serviceIds.clear();
    f.user.linkedStaffId.reset();
    f.user.lastLoginAt.reset();
    f.user.permissions.clear();
    f.appointment.reminderSentAt.reset();
    f.appointment.costLines.clear();
    f.appointment.createdByUserId.reset();
    f.loyalty.appointmentId.reset();
    f.loyalty.createdByUserId.reset();
    f.reminder.sentByUserId.reset();
    f.reminder.scheduledAt.reset();
    // The branch and the plan are not repeated, as nothing in them was changed above.
    expectRoundTrip(f.customer);
    expectRoundTrip(f.service);
    expectRoundTrip(f.staff);
    expectRoundTrip(f.user);
    expectRoundTrip(f.appointment);
    expectRoundTrip(f.loyalty);
    expectRoundTrip(f.reminder);
}

// A round trip still passes when writer and reader change their format together. These literal
// texts pin the stored form, so that data already saved stays readable.
TEST(PeopleRecords, WrittenFormsOfTheNestedValues) {
    const FullFixture f;
    const std::string customer = recordjson::recordText(f.customer);
    EXPECT_NE(customer.find(R"("tags":["kedi","öncelikli"])"), std::string::npos);
    // Bytes are stored as base64: 00 ff 10 gives "AP8Q" and the letters png give "cG5n".
    EXPECT_NE(customer.find(R"("bytes":"AP8QcG5n")"), std::string::npos);
    // Prices keep the order in which they were added, service-2 first, and a whole price is still
    // written as a real number, 150.0.
    EXPECT_NE(customer.find(R"("customPrices":{"service-2":150.0,"service-1":99.5})"), std::string::npos);
    // The text stops after a comma because deathDate follows; the match covers the order of the
    // first three keys.
    EXPECT_NE(customer.find(R"("fields":{"species":"Kedi","name":"Pamuk","lifeStatus":"deceased",)"),
              std::string::npos);
    // The closing comma matters: without it, -120 or -12.0 would match as well.
    EXPECT_NE(customer.find(R"("loyaltyPoints":-12,)"), std::string::npos);
    EXPECT_NE(recordjson::recordText(f.user).find(R"("permissions":["suppliersManage","dashboardView","cashView"])"),
              std::string::npos);
    // Compares the whole text, so key order and the absence of spaces count too.
    EXPECT_EQ(recordjson::recordText(f.appointment.costLines.front()),
              R"({"stockItemId":"stock-1","stockItemName":"Aşı","unitLabel":"doz","quantity":1.5,"unitCost":80.333})");
}

// Reading a nearly empty customer and writing it back shows every default in one comparison.
// Absent optionals are written as null instead of being left out, and both dates take the read
// time. A new Customer field that is written must be added to this text at its place.
TEST(PeopleRecords, CustomerOfOnlyAnIdReadsAsDefaults) {
    Reader reader;
    const Customer c = reader.read<Customer>(R"({"id":"c1"})");
    EXPECT_EQ(recordjson::recordText(c),
              R"({"id":"c1","businessId":"vudi-vevev","branchId":"branch-main","name":"İsimsiz müşteri","phone":"",)"
              R"("email":"","address":"","source":"Belirtilmedi","preferredStaffId":null,"birthDate":null,)"
              R"("group":"standard","notes":"","preferences":"","allergies":"","colorFormula":"","hairType":"",)"
              R"("hairCondition":"","porosity":"","naturalLevel":"","greyPercentage":"","marketingConsent":false,)"
              R"("whatsAppConsent":false,"reminderEnabled":true,"isArchived":false,"archivedAt":null,)"
              R"("loyaltyPoints":0,"membershipName":"","membershipPlanId":null,"membershipStartedAt":null,)"
              R"("membershipValidUntil":null,"tags":[],"timelineNotes":[],"photos":[],"customPrices":{},)"
              R"("sectorData":{},"linkedProfiles":[],"createdAt":"2026-03-07T09:00:00.000",)"
              R"("updatedAt":"2026-03-07T09:00:00.000"})");
    // One number was drawn although the document has an id: the sequence moves from 100 to 101
    // either way.
    EXPECT_EQ(reader.sequence, 101);
}

TEST(PeopleRecords, CustomerFieldsReadTolerantly) {
    Reader reader;
    struct GroupCase {
        const char *json;
        CustomerGroup expected;
    };
    // Group names must match exactly, including case. Anything else becomes standard, and a number
    // is not taken as an index into the enum.
    for (const GroupCase &g :
         {GroupCase{R"({"group":"VIP"})", CustomerGroup::standard}, GroupCase{R"({"group":"vip"})", CustomerGroup::vip},
          GroupCase{R"({"group":"loyal"})", CustomerGroup::loyal},
          GroupCase{R"({"group":2})", CustomerGroup::standard}})
        EXPECT_EQ(reader.read<Customer>(g.json).group, g.expected) << g.json;

    // Tags keep duplicates, and items that are not text are turned into text, so null becomes the
    // word "null". A value that is no list at all gives no tags.
    EXPECT_EQ(reader.read<Customer>(R"({"tags":["a","a",5,null]})").tags, (QStringList{"a", "5", "null"}));
    EXPECT_TRUE(reader.read<Customer>(R"({"tags":"a"})").tags.isEmpty());

    // A price must be a JSON number. The text "150" is not parsed and null is not skipped: both
    // keep their key with 0.0, so a bad price leaves an entry that costs nothing, not a missing
    // one.
    const Customer prices =
        reader.read<Customer>(R"({"customPrices":{"service-9":"150","service-1":150,"service-2":12.75,"x":null}})");
    EXPECT_EQ(prices.customPrices,
              (OrderedRealMap{{"service-9", 0.0}, {"service-1", 150.0}, {"service-2", 12.75}, {"x", 0.0}}));

    // Here null becomes an empty text, unlike in tags. A nested list is flattened to "[1, a]",
    // with a space after the comma and no quotes, which is not JSON.
    const Customer sector = reader.read<Customer>(
        R"({"sectorData":{"clinicPreferences":null,"ownerInstructions":3,"other":true,"list":[1,"a"]}})");
    EXPECT_EQ(
        sector.sectorData,
        (OrderedTextMap{{"clinicPreferences", ""}, {"ownerInstructions", "3"}, {"other", "true"}, {"list", "[1, a]"}}));
    EXPECT_TRUE(reader.read<Customer>(R"({"sectorData":[1]})").sectorData.empty());

    EXPECT_EQ(reader.read<Customer>(R"({"preferredStaffId":"staff-3"})").preferredStaffId, QStringLiteral("staff-3"));
    EXPECT_FALSE(reader.read<Customer>(R"({"preferredStaffId":null})").preferredStaffId.has_value());
    // Optional ids are strict: null means no id, but a number or an object throws StateReadError,
    // so a damaged reference is not quietly dropped.
    EXPECT_THROW(reader.read<Customer>(R"({"preferredStaffId":12})"), StateReadError);
    EXPECT_THROW(reader.read<Customer>(R"({"membershipPlanId":{}})"), StateReadError);
    // The fraction is cut off, not rounded: 12.9 gives 12.
    EXPECT_EQ(reader.read<Customer>(R"({"loyaltyPoints":12.9})").loyaltyPoints, 12);
    // A date in another notation reads as no date and, unlike a bad id, does not throw.
    EXPECT_FALSE(reader.read<Customer>(R"({"birthDate":"17.05.1990"})").birthDate.has_value());
}

TEST(PeopleRecords, CustomerNestedRecordsReadAndDrawIds) {
    Reader reader;
    // Each nested list mixes a complete element with a poor one: a bare 7 among the notes, broken
    // base64 in the first photo, a photo without an id, and a profile whose fields repeat the key
    // "name".
    const Customer c = reader.read<Customer>(
        R"({"id":"c1","timelineNotes":[{"id":"n1","text":"a","isStaffAlert":"true"},7],)"
        R"("photos":[{"id":"p1","bytes":"not base64!","category":"selfie"},{"bytes":"aGk=","label":"x"}],)"
        R"("linkedProfiles":[{"id":"pet-1","profileType":"pet","fields":{"species":"Köpek","name":"Karabaş",)"
        R"("breed":null,"name":"Kara"},"isArchived":1}]})");
    // The customer, two notes, two photos and one profile each drew a number.
    EXPECT_EQ(reader.sequence, 106);

    ASSERT_EQ(c.timelineNotes.size(), 2u);
    // The text "true" is not the boolean true, so the flag stays off.
    EXPECT_FALSE(c.timelineNotes[0].isStaffAlert);
    EXPECT_EQ(c.timelineNotes[0].createdAt, kReadNow);
    // An id uses the number before the step. The customer took 100 and the first note 101, though
    // both have ids of their own, so the note made from the bare 7 gets 102.
    EXPECT_EQ(c.timelineNotes[1].id, QStringLiteral("note#102"));

    ASSERT_EQ(c.photos.size(), 2u);
    // Bytes that cannot be decoded become empty, and the photo is kept with its id.
    EXPECT_TRUE(c.photos[0].bytes.isEmpty());
    EXPECT_EQ(c.photos[0].label, QStringLiteral("Fotoğraf"));
    EXPECT_EQ(c.photos[0].category, ClientPhotoCategory::other);
    EXPECT_EQ(c.photos[1].id, QStringLiteral("photo#104"));
    EXPECT_EQ(c.photos[1].bytes, QByteArray("hi"));

    ASSERT_EQ(c.linkedProfiles.size(), 1u);
    const CustomerLinkedProfile &pet = c.linkedProfiles[0];
    // The profile's own name was not stored, so it takes the default. The "name" inside fields is
    // a separate value and does not fill it.
    EXPECT_EQ(pet.name, QStringLiteral("Bağlı profil"));
    // A 1 does not count as true either.
    EXPECT_FALSE(pet.isArchived);
    // Stored key order is kept; a repeated key keeps its first place and its last value.
    EXPECT_EQ(pet.fields, (OrderedTextMap{{"species", "Köpek"}, {"name", "Kara"}, {"breed", ""}}));
    EXPECT_EQ(pet.fieldValue("name"), QStringLiteral("Kara"));
    // An unknown key gives an empty text, so a caller cannot tell it from a key stored with an
    // empty value.
    EXPECT_EQ(pet.fieldValue("microchip"), QString());
    EXPECT_TRUE(c.hasPet("pet-1"));
    EXPECT_FALSE(c.hasPet("pet-2"));

    // hasPet wants the exact type "pet", so "Pet" fails, while linkedProfile finds the same
    // profile by its id alone.
    const Customer other = reader.read<Customer>(R"({"linkedProfiles":[{"id":"p","profileType":"Pet"}]})");
    EXPECT_FALSE(other.hasPet("p"));
    EXPECT_NE(other.linkedProfile("p"), nullptr);
}

TEST(PeopleRecords, BranchServiceAndStaffReadTolerantly) {
    Reader reader;
    // An id that is not text falls back to the fixed "branch-main" and not to a drawn one, so two
    // such branches would share an id.
    const BusinessBranch branch = reader.read<BusinessBranch>(R"({"id":7})");
    EXPECT_EQ(branch.id, QStringLiteral("branch-main"));
    EXPECT_EQ(branch.name, QStringLiteral("Mağaza"));
    EXPECT_TRUE(branch.isActive);
    EXPECT_FALSE(branch.isDefault);
    EXPECT_EQ(reader.sequence, 100);  // a branch draws no id

    struct PriceCase {
        const char *json;
        double standard, loyal, vip;
    };
    // Loyal and VIP prices fall back separately, and both to the standard price. With only a loyal
    // price of 90, VIP is 0, the missing standard price, and not 90. A stored 0 is a real price
    // and is kept, while the text "90" counts as missing.
    for (const PriceCase &p : {PriceCase{R"({"standardPrice":100})", 100, 100, 100},
                               PriceCase{R"({"standardPrice":100,"loyalPrice":"90"})", 100, 100, 100},
                               PriceCase{R"({"standardPrice":100,"loyalPrice":90,"vipPrice":0})", 100, 90, 0},
                               PriceCase{R"({"loyalPrice":90})", 0, 90, 0}}) {
        const ServiceItem s = reader.read<ServiceItem>(p.json);
        EXPECT_DOUBLE_EQ(s.standardPrice, p.standard) << p.json;
        EXPECT_DOUBLE_EQ(s.loyalPrice, p.loyal) << p.json;
        EXPECT_DOUBLE_EQ(s.vipPrice, p.vip) << p.json;
    }
    // Recipe lines with an empty or missing stock item id are dropped, as is the bare 5. Of the
    // four elements only "st" remains, even with quantity 0.
    const ServiceItem s = reader.read<ServiceItem>(
        R"({"durationMinutes":45.7,"recipe":[{"stockItemId":"","quantity":2},{"stockItemId":"st","quantity":0},)"
        R"({"quantity":3},5]})");
    EXPECT_EQ(s.durationMinutes, 45);
    ASSERT_EQ(s.recipe.size(), 1u);
    EXPECT_EQ(s.recipe[0].stockItemId, QStringLiteral("st"));
    EXPECT_DOUBLE_EQ(s.recipe[0].quantity, 0.0);
    EXPECT_EQ(reader.read<ServiceItem>("{}").name, QStringLiteral("Hizmet"));
    EXPECT_EQ(reader.read<ServiceItem>("{}").durationMinutes, 30);

    struct StaffCase {
        const char *json;
        QStringList serviceIds, branchIds;
    };
    // A missing, empty or malformed branch list becomes "branch-main", so that a staff member has
    // a branch, while serviceIds may stay empty. In the last case null turns into the text "null",
    // which counts as an entry and prevents the fallback.
    for (const StaffCase &c :
         {StaffCase{R"({"branchIds":[]})", {}, {"branch-main"}}, StaffCase{R"({})", {}, {"branch-main"}},
          StaffCase{R"({"branchIds":"branch-2"})", {}, {"branch-main"}},
          StaffCase{R"({"serviceIds":[5],"branchIds":[null,"b2"]})", {"5"}, {"null", "b2"}}}) {
        const StaffMember m = reader.read<StaffMember>(c.json);
        EXPECT_EQ(m.serviceIds, c.serviceIds) << c.json;
        EXPECT_EQ(m.branchIds, c.branchIds) << c.json;
    }
    EXPECT_EQ(reader.read<StaffMember>("{}").name, QStringLiteral("Personel"));
}

TEST(PeopleRecords, UserPermissionsKeepTheOrderFirstMet) {
    Reader reader;
    struct Case {
        const char *json;
        UserPermissionSet expected;
    };
    // Names must match exactly: "cashview", " cashView" with its leading space, unknown names,
    // numbers and null are skipped without an error. A repeated name adds nothing, so stockView
    // stays first in the second case.
    const Case cases[] = {
        {R"({"permissions":["cashView","cashview","cashView","unknown"]})", {UserPermission::cashView}},
        {R"({"permissions":["stockView"," cashView",3,null,"dashboardView","stockView"]})",
         {UserPermission::stockView, UserPermission::dashboardView}},
        {R"({"permissions":"cashView"})", {}},
        {R"({})", {}},
    };
    for (const Case &c : cases) EXPECT_EQ(reader.read<AppUser>(c.json).permissions, c.expected) << c.json;
    // Adding or removing a UserPermission changes this count, so the number has to be updated with
    // the enum.
    EXPECT_EQ(UserPermissionSet::all().size(), 30u);
    EXPECT_EQ(*UserPermissionSet::all().begin(), UserPermission::dashboardView);
}

TEST(PeopleRecords, UsersInTheLegacyFormAreFlaggedForRebuilding) {
    Reader reader;
    // Hash and salt are both present, so the stored business, login date and password flag are
    // taken as they stand.
    const AppUser current = reader.read<AppUser>(
        R"({"id":"u1","businessId":"other","passwordHash":"h","passwordSalt":"s","mustChangePassword":false,)"
        R"("lastLoginAt":"2026-03-01T10:00:00"})");
    EXPECT_FALSE(current._readInLegacyForm);
    EXPECT_EQ(current.businessId, QStringLiteral("other"));
    EXPECT_FALSE(current.mustChangePassword);
    EXPECT_TRUE(current.lastLoginAt.has_value());

    // Three ways to fall into the legacy form: an empty hash, no salt, and a salt that is not
    // text.
    for (const char *json : {R"({"passwordHash":"","passwordSalt":"s"})", R"({"passwordHash":"h"})",
                             R"({"passwordHash":"h","passwordSalt":5})"}) {
        // Position 1 is just after the opening brace. The added text ends in a comma, which is
        // valid only because each case has at least one key of its own. It supplies a business and
        // a login date to show that the legacy form discards both and forces a password change.
        const std::string doc = std::string(json).insert(1, R"("businessId":"other","lastLoginAt":"2026-03-01",)");
        const AppUser legacy = reader.read<AppUser>(doc);
        EXPECT_TRUE(legacy._readInLegacyForm) << json;
        EXPECT_EQ(legacy.businessId, QStringLiteral("vudi-vevev")) << json;
        EXPECT_TRUE(legacy.mustChangePassword) << json;
        EXPECT_FALSE(legacy.lastLoginAt.has_value()) << json;
    }
    EXPECT_THROW(reader.read<AppUser>(R"({"linkedStaffId":12})"), StateReadError);

    // An empty object has no hash or salt, yet the ordinary defaults still apply.
    const AppUser defaults = reader.read<AppUser>("{}");
    EXPECT_EQ(defaults.name, QStringLiteral("Kullanıcı"));
    EXPECT_EQ(defaults.username, QStringLiteral("kullanici"));
    EXPECT_EQ(defaults.role, QStringLiteral("Personel"));
    EXPECT_TRUE(defaults.isActive);
}

TEST(PeopleRecords, ReadUsersHandsLegacyUsersToTheRebuild) {
    Reader reader;
    // Made from the reader, so the numbers drawn by readUsers show up in reader.sequence.
    recordjson::ReadContext ctx = reader.context();
    const JsonValue root =
        reader.parse(R"([{"id":"u1","passwordHash":"h","passwordSalt":"s"},{"id":"u2","password":"gizli1234"},)"
                     R"({"id":"u3","passwordHash":"","password":7},4])");
    std::vector<std::shared_ptr<AppUser>> users;
    std::vector<std::pair<QString, std::optional<QString>>> rebuilt;
    // The callback runs for each user in the legacy form and receives the plain password, if the
    // document has one as text. It gets the user by reference, so it can fill in new credentials;
    // the fixed salt here stands out when checked below.
    readUsers(root, users, ctx, [&](AppUser &user, const std::optional<QString> &password) {
        rebuilt.emplace_back(user.id, password);
        user.passwordSalt = QStringLiteral("new-salt");
    });
    ASSERT_EQ(users.size(), 4u);
    EXPECT_EQ(reader.sequence, 104);
    // Only u1 has both hash and salt, so the other three go to the callback, in document order.
    ASSERT_EQ(rebuilt.size(), 3u);
    EXPECT_EQ(rebuilt[0], (std::pair<QString, std::optional<QString>>{"u2", QStringLiteral("gizli1234")}));
    // A password of 7 is not text and arrives as nullopt, so the callback must cope with having
    // none.
    EXPECT_EQ(rebuilt[1], (std::pair<QString, std::optional<QString>>{"u3", std::nullopt}));
    EXPECT_EQ(rebuilt[2].first, QStringLiteral("user#103"));  // a non-object element is a user of defaults
    // The change made in the callback reached the stored user and not a copy.
    EXPECT_EQ(users[1]->passwordSalt, QStringLiteral("new-salt"));
    // The plain password is never written back.
    EXPECT_EQ(recordjson::recordText(*users[1]).find("\"password\""), std::string::npos);
}

TEST(PeopleRecords, LegacyUserGatesFollowTheSchemaVersion) {
    // Builds fresh users for each version, because the gates change them in place and one run
    // would spoil the next.
    const auto makeUsers = [] {
        std::vector<std::shared_ptr<AppUser>> users;
        for (const char *role : {"İşletme sahibi", "Yönetici", "Resepsiyon", "Personel", "Resepsiyon"}) {
            auto user = std::make_shared<AppUser>();
            user->role = QString::fromUtf8(role);
            user->permissions = {UserPermission::ticketsView};
            users.push_back(std::move(user));
        }
        // The last receptionist gets a cloud account and no permissions. This tells apart the
        // password gate, which skips cloud users, from the permission gate, which does not.
        users.back()->cloudProvisioned = true;
        users.back()->permissions.clear();
        return users;
    };
    // The owner and manager roles gain ticket and staff finance rights, reception gains the ticket
    // rights only, and other staff gain nothing. ticketsView is part of what is added: the
    // receptionist who starts with no permissions ends with both ticket rights.
    const UserPermissionSet managerAdds{UserPermission::ticketsView, UserPermission::ticketsManage,
                                        UserPermission::staffFinanceView, UserPermission::staffFinanceManage};
    const UserPermissionSet receptionAdds{UserPermission::ticketsView, UserPermission::ticketsManage};
    const UserPermissionSet untouched{UserPermission::ticketsView};

    auto v2 = makeUsers();
    applyLegacyUserGates(v2, 2);
    EXPECT_EQ(v2[0]->permissions, managerAdds);
    EXPECT_EQ(v2[1]->permissions, managerAdds);
    EXPECT_EQ(v2[2]->permissions, receptionAdds);
    EXPECT_EQ(v2[3]->permissions, untouched);
    EXPECT_EQ(v2[4]->permissions, receptionAdds);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(v2[i]->mustChangePassword) << i;
    EXPECT_FALSE(v2[4]->mustChangePassword);  // has a cloud account

    auto v5 = makeUsers();
    // The two gates close at different versions: at 5 a receptionist no longer gains permissions
    // but must still change the password.
    applyLegacyUserGates(v5, 5);
    EXPECT_EQ(v5[2]->permissions, untouched);
    EXPECT_TRUE(v5[2]->mustChangePassword);

    auto v6 = makeUsers();
    applyLegacyUserGates(v6, 6);
    // From version 6 users are left as they are. The cloud user's empty set is how makeUsers built
    // it, not something removed here.
    for (const auto &user : v6) {
        EXPECT_EQ(user->permissions, user->cloudProvisioned ? UserPermissionSet{} : untouched);
        EXPECT_FALSE(user->mustChangePassword);
    }
}

TEST(PeopleRecords, AppointmentReadsTolerantly) {
    Reader reader;
    // Start time falls back to the read time, so an appointment stored without one appears to
    // begin when the data was loaded.
    const Appointment a = reader.read<Appointment>(R"({"id":"a1"})");
    EXPECT_EQ(a.startAt, kReadNow);
    EXPECT_EQ(a.status, AppointmentStatus::pending);
    EXPECT_EQ(a.priceSource, QStringLiteral("Standart fiyat"));
    EXPECT_EQ(a.durationMinutes, 30);
    EXPECT_EQ(a.branchId, QStringLiteral("branch-main"));
    EXPECT_TRUE(a.costLines.empty());
    EXPECT_FALSE(a.createdByUserId.has_value());

    struct StatusCase {
        const char *json;
        AppointmentStatus expected;
    };
    // Only the exact spelling "noShow" is recognised; other forms become pending, which turns a
    // missed appointment back into an open one.
    for (const StatusCase &c : {StatusCase{R"({"status":"no_show"})", AppointmentStatus::pending},
                                StatusCase{R"({"status":"NoShow"})", AppointmentStatus::pending},
                                StatusCase{R"({"status":"noShow"})", AppointmentStatus::noShow},
                                StatusCase{R"({"status":"cancelled"})", AppointmentStatus::cancelled}})
        EXPECT_EQ(reader.read<Appointment>(c.json).status, c.expected) << c.json;

    struct CreatorCase {
        const char *json;
        std::optional<QString> expected;
    };
    // The creator id is lenient here: a number or a boolean is turned into text. The field of the
    // same name in a loyalty transaction throws on a number instead, so the two readers cannot be
    // swapped.
    for (const CreatorCase &c : {CreatorCase{R"({"createdByUserId":42})", QStringLiteral("42")},
                                 CreatorCase{R"({"createdByUserId":"user-1"})", QStringLiteral("user-1")},
                                 CreatorCase{R"({"createdByUserId":false})", QStringLiteral("false")},
                                 CreatorCase{R"({"createdByUserId":null})", std::nullopt}})
        EXPECT_EQ(reader.read<Appointment>(c.json).createdByUserId, c.expected) << c.json;

    // Unlike recipe lines, cost lines are all kept: a bad stock id becomes empty, the text "2"
    // becomes 0, and null becomes a line of defaults.
    const Appointment costed =
        reader.read<Appointment>(R"({"costLines":[{"stockItemId":5,"quantity":"2","unitCost":3.5},null]})");
    ASSERT_EQ(costed.costLines.size(), 2u);
    EXPECT_EQ(costed.costLines[0].stockItemId, QString());
    EXPECT_DOUBLE_EQ(costed.costLines[0].quantity, 0.0);
    EXPECT_DOUBLE_EQ(costed.costLines[0].unitCost, 3.5);
}

TEST(PeopleRecords, GrossProfitIsPriceLessCosts) {
    // Starts from a default appointment and sets just the three amounts that enter the result.
    const auto profit = [](double price, double material, double labor) {
        Appointment a;
        a.price = price;
        a.materialCost = material;
        a.laborCost = labor;
        return a.grossProfit();
    };
    // 500 less 120.5 less 100 leaves 279.5. Costs above the price give a negative profit, which is
    // not raised to zero.
    EXPECT_DOUBLE_EQ(profit(500, 120.5, 100), 279.5);
    EXPECT_DOUBLE_EQ(profit(500, 0, 0), 500.0);
    EXPECT_DOUBLE_EQ(profit(0, 10, 0), -10.0);
}

TEST(PeopleRecords, EngagementRecordsReadTolerantly) {
    Reader reader;
    // An unknown type becomes an adjustment, and the points keep their sign.
    const LoyaltyTransaction bonus = reader.read<LoyaltyTransaction>(R"({"type":"bonus","points":-25})");
    EXPECT_EQ(bonus.type, LoyaltyTransactionType::adjustment);
    EXPECT_EQ(bonus.points, -25);
    EXPECT_EQ(bonus.createdAt, kReadNow);
    EXPECT_THROW(reader.read<LoyaltyTransaction>(R"({"createdByUserId":42})"), StateReadError);
    EXPECT_THROW(reader.read<LoyaltyTransaction>(R"({"appointmentId":1})"), StateReadError);
    EXPECT_THROW(reader.read<ReminderLog>(R"({"sentByUserId":true})"), StateReadError);

    // Unlike prices, a duration in days is also accepted as text, so "30" reads as 30. Fractions
    // are cut, 45.9 to 45.
    EXPECT_EQ(reader.read<MembershipPlan>(R"({"durationDays":"30"})").durationDays, 30);
    EXPECT_EQ(reader.read<MembershipPlan>(R"({"durationDays":45.9})").durationDays, 45);
    EXPECT_EQ(reader.read<MembershipPlan>("{}").name, QStringLiteral("Üyelik"));
    EXPECT_TRUE(reader.read<MembershipPlan>("{}").isActive);

    struct ReminderCase {
        const char *json;
        const char *sourceType;
        const char *sourceId;
    };
    // A textual sourceType wins, and its sourceId is then taken as stored, even when empty.
    // Without one, a non-empty appointmentId gives "appointment" and that id; otherwise the source
    // is "other" with no id. A sourceType of 7 is not text and counts as missing, so the last case
    // falls back to a1.
    for (const ReminderCase &c :
         {ReminderCase{R"({"appointmentId":"a1"})", "appointment", "a1"}, ReminderCase{R"({})", "other", ""},
          ReminderCase{R"({"appointmentId":""})", "other", ""},
          ReminderCase{R"({"appointmentId":"a1","sourceType":"veterinaryControl","sourceId":""})", "veterinaryControl",
                       ""},
          ReminderCase{R"({"appointmentId":"a1","sourceType":7,"sourceId":7})", "appointment", "a1"}}) {
        const ReminderLog log = reader.read<ReminderLog>(c.json);
        EXPECT_EQ(log.sourceType, QString::fromUtf8(c.sourceType)) << c.json;
        EXPECT_EQ(log.sourceId, QString::fromUtf8(c.sourceId)) << c.json;
    }
    const ReminderLog log = reader.read<ReminderLog>("{}");
    EXPECT_EQ(log.channel, QStringLiteral("whatsapp"));
    EXPECT_EQ(log.branchId, QStringLiteral("branch-main"));
    EXPECT_EQ(log.sentAt, kReadNow);
}

TEST(PeopleRecords, AppointmentsSortByStart) {
    std::vector<std::shared_ptr<Appointment>> list;
    // The days are added out of order and share one hour, so only the day decides the result.
    for (int day : {5, 1, 3}) {
        list.push_back(std::make_shared<Appointment>());
        list.back()->startAt = at(day, 9);
    }
    sortAppointmentsByStart(list);
    EXPECT_EQ(list[0]->startAt, at(1, 9));
    EXPECT_EQ(list[1]->startAt, at(3, 9));
    EXPECT_EQ(list[2]->startAt, at(5, 9));
}

TEST(PeopleRecords, EnumLabels) {
    // Labels are for display and separate from the stored names: the group is saved as "loyal" and
    // shown as "Devamlı", so a label can change without touching saved data.
    EXPECT_EQ(customerGroupLabel(CustomerGroup::loyal), QStringLiteral("Devamlı"));
    EXPECT_EQ(appointmentStatusLabel(AppointmentStatus::noShow), QStringLiteral("Gelmedi"));
}

// A whole number its field cannot hold is told, never read as another number; texts of many digits are no numbers.
TEST(PeopleRecords, WholeNumbersBeyondTheirFieldAreTold) {
    // The cases sit on the edges of a signed 32-bit integer: 2147483647 fits and one more does
    // not, nor does one below -2147483648. In the last case the long digits stand inside quoted
    // texts. The escaped quotes in the note do not end its text, so a scan that missed the
    // backslash would take 9999999999 for a number.
    const struct {
        const char *json;
        bool fits;
    } cases[] = {
        {R"({"id":"c1","loyaltyPoints":1e15})", false},
        {R"({"id":"c1","loyaltyPoints":2147483648})", false},
        {R"({"id":"c1","loyaltyPoints":-2147483649})", false},
        {R"({"id":"c1","loyaltyPoints":2147483647})", true},
        {R"({"id":"c1","loyaltyPoints":12,"phone":"05551234567890","note":"1e99 \"9999999999\""})", true},
    };
    for (const auto &c : cases) EXPECT_EQ(recordNumbersFit("customers", c.json), c.fits) << c.json;
    // The first argument selects which fields are checked: the same key with the same oversized
    // number passes under "settings".
    EXPECT_TRUE(recordNumbersFit("settings", R"({"loyaltyPoints":1e15})"));
}
