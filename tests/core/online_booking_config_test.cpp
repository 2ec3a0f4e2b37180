/*
 * Checks the rules that carry online booking settings from a JSON answer to working values and
 * back into the JSON that is sent. load fills an OnlineBookingValues, the payload functions and
 * saveRefusal read it together with the service and staff lists, and its per-service and per-staff
 * maps are keyed by record id. The helpers build small records in memory, so each test states only
 * what matters to it. Slugs, links and logo checks work on plain arguments and need no such
 * values.
 */
#include "core/rules/online_booking_config.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/records/business.h"

namespace {

using json = nlohmann::json;
namespace ob = onlinebooking;

std::shared_ptr<BusinessBranch> branch(const char *id, bool active) {
    auto b = std::make_shared<BusinessBranch>();
    b->id = QString::fromUtf8(id);
    b->isActive = active;
    return b;
}

std::shared_ptr<ServiceItem> service(const char *id, bool active = true) {
    auto s = std::make_shared<ServiceItem>();
    s->id = QString::fromUtf8(id);
    // The name equals the id, so the refusal text, which lists services, can be compared with the
    // ids.
    s->name = s->id;
    s->isActive = active;
    return s;
}

std::shared_ptr<StaffMember> member(const char *id, QStringList services, bool active = true,
                                    QStringList branches = {QStringLiteral("branch-main")}) {
    auto m = std::make_shared<StaffMember>();
    m->id = QString::fromUtf8(id);
    m->serviceIds = std::move(services);
    m->branchIds = std::move(branches);
    m->isActive = active;
    return m;
}

// Dumps the answer to text first, so load's own parsing runs too. Two active branches and an
// inactive one let the tests tell a usable branch id from one that must be replaced.
OnlineBookingValues loaded(const json &answer) {
    OnlineBookingValues values;
    ob::load(values, answer.dump(),
             {branch("branch-main", true), branch("branch-2", true), branch("branch-off", false)});
    return values;
}

}  // namespace

TEST(OnlineBookingConfig, LoadingTakesDefaultsForOddValues) {
    struct IntCase {
        json value;
        long long read;
    };
    // Numeric text is accepted and a fraction is cut, not rounded: 45.9 gives 45. Text without a
    // number and null fall back to 30, while 500 passes through unclamped.
    for (const IntCase &c : std::vector<IntCase>{{"45", 45}, {45.9, 45}, {"abc", 30}, {nullptr, 30}, {500, 500}})
        EXPECT_EQ(loaded({{"profile", {{"slot_interval_minutes", c.value}}}}).slotIntervalMinutes, c.read) << c.value;

    const OnlineBookingValues odd = loaded({{"profile",
                                             {{"approval_mode", "AUTO"},
                                              {"allow_any_staff", "false"},
                                              {"show_phone", "true"},
                                              {"branch_record_id", "branch-off"},
                                              {"enabled", true},
                                              {"default_price_visibility", "sometimes"}}},
                                            {"business", {{"contact_phone", "0532"}}},
                                            {"publicUrl", "https://randevu.test/klinik"}});
    // The match is case-sensitive, so "AUTO" falls back to manual.
    EXPECT_EQ(odd.approvalMode, QStringLiteral("manual"));
    // Text is not taken for a boolean: "false" leaves this at its default true, and "true" below
    // leaves showPhone at false.
    EXPECT_TRUE(odd.allowAnyStaff);
    EXPECT_FALSE(odd.showPhone);
    // An inactive branch can't stay chosen; the active branch-main takes its place.
    EXPECT_EQ(odd.branchRecordId, QStringLiteral("branch-main"));
    EXPECT_TRUE(odd.enabled);
    // Unlike the approval mode, this value is kept as received, even when unknown.
    EXPECT_EQ(odd.defaultPriceVisibility, QStringLiteral("sometimes"));
    EXPECT_EQ(odd.phone, QStringLiteral("0532"));
    EXPECT_EQ(odd.publicUrl, QStringLiteral("https://randevu.test/klinik"));
    EXPECT_EQ(loaded({{"profile", {{"branch_record_id", " branch-2 "}}}}).branchRecordId, QStringLiteral("branch-2"));
    // A profile of the wrong type counts as absent instead of making the load fail.
    EXPECT_EQ(loaded({{"profile", "not an object"}}).slotIntervalMinutes, 30);

    struct TimeCase {
        const char *text;
        const char *read;
    };
    // Text without a colon gives 09:00. Otherwise hour and minute are limited separately, so
    // "25:75" becomes 23:59 and "-1:30" becomes 00:30, and seconds are dropped.
    for (const TimeCase &c : std::vector<TimeCase>{{"8", "09:00"},
                                                   {"9.30", "09:00"},
                                                   {"25:75", "23:59"},
                                                   {"-1:30", "00:30"},
                                                   {"08:30:00", "08:30"},
                                                   {"", "09:00"}})
        EXPECT_EQ(ob::timeValue(ob::parseTime(QString::fromUtf8(c.text))), QString::fromUtf8(c.read)) << c.text;

    // Only the row for "3" counts, its weekday being text that reads as a number. Weekdays 0 and 8
    // lie outside 1 to 7, and the bare 5 is no object.
    const OnlineBookingValues hours = loaded(
        {{"hours", json::array({{{"weekday", 0}}, {{"weekday", "3"}, {"opens_at", "10:00"}}, {{"weekday", 8}}, 5})}});
    for (int day = 1; day <= 7; ++day) EXPECT_EQ(hours.dayOpen.value(day), day == 3) << day;
    EXPECT_EQ(ob::timeValue(hours.opensAt.value(3)), QStringLiteral("10:00"));
    // Day 3 has a row without closes_at, so it gets the 09:00 that parseTime falls back to; day 1
    // has no row and keeps 19:00.
    EXPECT_EQ(ob::timeValue(hours.closesAt.value(3)), QStringLiteral("09:00"));
    EXPECT_EQ(ob::timeValue(hours.closesAt.value(1)), QStringLiteral("19:00"));
}

TEST(OnlineBookingConfig, PayloadsFollowTheWorkingValues) {
    OnlineBookingValues values = loaded({{"profile", {{"slot_interval_minutes", 500}}}});
    for (int day : {1, 3, 5}) values.dayOpen[day] = true;
    values.slug = QStringLiteral(" Klinik ");
    const json profile = json::parse(ob::profilePayload(values));
    EXPECT_EQ(profile["slot_interval_minutes"], 500);
    // The payload sends the slug as it stands, blanks and capitals included; slugify is not
    // applied on this path.
    EXPECT_EQ(profile["slug"], " Klinik ");
    EXPECT_FALSE(profile.contains("enabled"));
    // Guards the set of keys: adding or dropping one in the profile payload must be matched here.
    EXPECT_EQ(profile.size(), 19u);
    // Closed days are left out rather than sent as closed, so the receiver sees rows for days 1, 3
    // and 5 only.
    EXPECT_EQ(json::parse(ob::hoursPayload(values)),
              json::parse(R"([{"weekday":1,"opens_at":"09:00","closes_at":"19:00","sort_order":0},
                              {"weekday":3,"opens_at":"09:00","closes_at":"19:00","sort_order":0},
                              {"weekday":5,"opens_at":"09:00","closes_at":"19:00","sort_order":0}])"));

    values.serviceOnline[QStringLiteral("b")] = false;
    values.serviceBufferAfter[QStringLiteral("b")] = 15;
    // Service "a" has no entry in the maps and is still sent, with default values; the inactive
    // "off" is skipped.
    EXPECT_EQ(json::parse(ob::serviceRulesPayload(values, {service("a"), service("off", false), service("b")})),
              json::parse(R"([{"service_record_id":"a","online_enabled":false,"public_name":null,
                               "price_visibility":"inherit","buffer_before_minutes":0,"buffer_after_minutes":0},
                              {"service_record_id":"b","online_enabled":false,"public_name":null,
                               "price_visibility":"inherit","buffer_before_minutes":0,"buffer_after_minutes":15}])"));
    values.staffOnline[QStringLiteral("s3")] = true;
    const json staff =
        json::parse(ob::staffRulesPayload(values, {member("s1", {}), member("s2", {}, false), member("s3", {})}));
    // Stops the test on a wrong size, because staff[1] on a shorter constant array would be
    // undefined behaviour.
    ASSERT_EQ(staff.size(), 2u);
    // sort_order is the position in the list passed in, not in the output: s3 is the second row
    // but keeps 2, since the inactive s2 still takes up index 1.
    EXPECT_EQ(staff[1], json::parse(R"({"staff_record_id":"s3","online_enabled":true,"public_name":null,
                                        "sort_order":2,"schedule_mode":"inherit"})"));
}

TEST(OnlineBookingConfig, TestsBeforeASave) {
    OnlineBookingValues values;
    // Seven services, two more than the refusal text names, so the cut after five shows.
    const std::vector<std::shared_ptr<ServiceItem>> services = {
        service("s1"), service("s2"), service("s3"), service("s4"), service("s5"), service("s6"), service("s7")};
    std::vector<std::shared_ptr<StaffMember>> staff = {
        member("vet", {QStringLiteral("s1")}, true, {QStringLiteral("branch-2")})};
    // With no service online, the lack of suitable staff is no reason to refuse.
    EXPECT_EQ(ob::saveRefusal(values, services, staff), std::nullopt);
    values.showPhone = true;
    // A phone of blanks counts as missing once it is to be shown.
    values.phone = QStringLiteral("  ");
    EXPECT_EQ(ob::saveRefusal(values, services, staff),
              QStringLiteral("Telefonu müşteriye göstermek için işletme telefonunu girin."));
    values.phone = QStringLiteral("0532");
    for (const auto &s : services) values.serviceOnline[s->id] = true;
    values.staffOnline[QStringLiteral("vet")] = true;
    // s1 is listed although the vet offers it and is online, because the branch doesn't match yet;
    // s6 and s7 fall to the limit of five names.
    EXPECT_EQ(ob::saveRefusal(values, services, staff),
              QStringLiteral("Şu hizmetler için uygun online personel yok: s1, s2, s3, s4, s5. Personel kartında bu "
                             "hizmetleri personele atayın veya hizmeti online randevuya kapatın."));
    // The vet works in another branch: choosing it counts him at once.
    EXPECT_EQ(ob::eligibleOnlineStaffCount(values, staff, QStringLiteral("s1")), 0);
    values.branchRecordId = QStringLiteral("branch-2");
    EXPECT_EQ(ob::eligibleOnlineStaffCount(values, staff, QStringLiteral("s1")), 1);
}

// The address name follows its algorithm (the Turkish letters fold, every other run is one "-").
TEST(OnlineBookingConfig, SlugsAndLogos) {
    struct Case {
        QString text;
        QString slug;
    };
    // Hyphens at the edges go before the cut to 64 characters, not after: 63 letters plus " b"
    // become 65, and the cut leaves the hyphen at the end. Text with nothing usable, such as
    // "!!!", gives "isletme".
    const std::vector<Case> cases = {
        {QStringLiteral("Şirin Patiler Ridudizud Kliniği"), QStringLiteral("sirin-patiler-ridudizud-klinigi")},
        {QStringLiteral("  --Çiçek & Şule--  "), QStringLiteral("cicek-sule")},
        {QStringLiteral("İzmir 2"), QStringLiteral("izmir-2")},
        {QStringLiteral("!!!"), QStringLiteral("isletme")},
        {QString(), QStringLiteral("isletme")},
        {QString(70, QLatin1Char('a')), QString(64, QLatin1Char('a'))},
        {QString(63, QLatin1Char('a')) + QStringLiteral(" b"), QString(63, QLatin1Char('a')) + QLatin1Char('-')},
    };
    for (const Case &c : cases) EXPECT_EQ(ob::slugify(c.text), c.slug) << c.text.toStdString();

    EXPECT_EQ(ob::bookingLink(QStringLiteral("randevu.example.com"), QStringLiteral("cicek-sule")),
              QStringLiteral("https://randevu.example.com/cicek-sule"));
    // Blanks around the host and its closing slash are removed, so the link has a single slash
    // before the slug.
    EXPECT_EQ(ob::bookingLink(QStringLiteral(" randevu.example.com/ "), QStringLiteral("a")),
              QStringLiteral("https://randevu.example.com/a"));
    EXPECT_EQ(ob::bookingLink(QString(), QStringLiteral("a")), QString()) << "no host: no link, never https:///a";
    EXPECT_EQ(ob::bookingLink(QStringLiteral("  "), QStringLiteral("a")), QString());

    EXPECT_EQ(ob::checkLogo(QStringLiteral("logo.PNG"), 10).mimeType, QStringLiteral("image/png"));
    // 2097152 bytes is 2 * 1024 * 1024, and the limit itself is still accepted; one byte more is
    // refused below.
    EXPECT_EQ(ob::checkLogo(QStringLiteral("logo.jpeg"), 2097152).mimeType, QStringLiteral("image/jpeg"));
    EXPECT_EQ(ob::checkLogo(QStringLiteral("logo"), 10).refusal, QStringLiteral("Logo PNG, JPG veya WEBP olmalıdır."));
    // Only the last extension decides, so ".jpeg" before ".txt" doesn't help.
    EXPECT_EQ(ob::checkLogo(QStringLiteral("logo.jpeg.txt"), 10).refusal,
              QStringLiteral("Logo PNG, JPG veya WEBP olmalıdır."));
    // Both type and size are wrong here, and the size refusal is the one reported.
    EXPECT_EQ(ob::checkLogo(QStringLiteral("logo.txt"), 2097153).refusal,
              QStringLiteral("Logo dosyası en fazla 2 MB olabilir."));
}
