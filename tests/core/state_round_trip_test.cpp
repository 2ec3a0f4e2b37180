#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <string>

#include "core/persistence/json_value.h"
#include "core/records/appointment.h"
#include "core/records/customer.h"
#include "core/records/finance.h"
#include "core/records/veterinary_clinical.h"
#include "core/records/veterinary_diagnostics.h"
#include "core/records/veterinary_surgery.h"
#include "core/store/app_store.h"
#include "support/state_generator.h"
#include "support/test_environment.h"

namespace {

// The ids a read of the store's document draws: one per record of every list but the branches,
// and one per nested record that has an id.
std::int64_t idsDrawnByRead(const AppStore &s) {
    std::size_t n = storedRecordCount(s) - s.branches.size();
    for (const auto &c : s.customers) n += c->timelineNotes.size() + c->photos.size() + c->linkedProfiles.size();
    for (const auto &t : s.salesTickets) n += t->lines.size() + t->payments.size() + t->refunds.size();
    for (const auto &r : s.veterinaryPrescriptions) n += r->items.size();
    for (const auto &r : s.veterinaryLabResults) n += r->measurements.size() + r->attachments.size();
    for (const auto &r : s.veterinaryImagingRecords) n += r->attachments.size();
    for (const auto &r : s.veterinaryHospitalizations) n += r->careEntries.size();
    for (const auto &r : s.veterinarySurgeryRecords)
        n += r->anesthesiaMonitoringEntries.size() + r->usedItems.size() + r->recoveryEntries.size();
    return static_cast<std::int64_t>(n);
}

// Takes the "sequence" value out of a document, leaving the rest of the text as it was.
std::int64_t takeSequence(std::string &text) {
    static constexpr std::string_view kKey = "\"sequence\":";
    const std::size_t start = text.find(kKey) + kKey.size();
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data() + start, text.data() + text.size(), value);
    EXPECT_EQ(error, std::errc());
    text.erase(start, static_cast<std::size_t>(end - (text.data() + start)));
    return value;
}

// Where two documents part, with some text of each around it.
std::string firstDifference(const std::string &a, const std::string &b) {
    const auto [ia, ib] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    const std::size_t at = static_cast<std::size_t>(ia - a.begin());
    const std::size_t from = at > 400 ? at - 400 : 0;
    return "at byte " + std::to_string(at) + "\nwritten: …" + a.substr(from, 600) + "\nre-read: …" +
           b.substr(from, 600);
}

class StateRoundTrip : public ::testing::TestWithParam<bool> {
protected:
    TestEnvironment env;
};

TEST_P(StateRoundTrip, ReadingTheWrittenStateChangesNothingButTheSequence) {
    const bool everyOptionalSet = GetParam();
    AppStore store;
    fillRealisticState(store, 300, everyOptionalSet);
    std::string written = store._stateJson();

    // Every list holds records, and with every optional set no value is null.
    simdjson::dom::parser parser;
    const simdjson::dom::object document = parser.parse(written).get_object().value();
    int lists = 0;
    for (auto field : document) {
        if (!field.value.is_array()) continue;
        ++lists;
        EXPECT_GT(field.value.get_array().value().size(), 0u) << field.key;
    }
    EXPECT_EQ(lists, 29);
    if (everyOptionalSet) {
        EXPECT_EQ(written.find("null"), std::string::npos);
    }

    AppStore reread;
    reread._loadStateJson(written);
    std::string rewritten = reread._stateJson();

    // One number for every record and every nested record with an id, drawn whether or not it has one.
    const std::int64_t sequence = takeSequence(written);
    EXPECT_EQ(takeSequence(rewritten), sequence + idsDrawnByRead(store));
    EXPECT_TRUE(rewritten == written) << firstDifference(written, rewritten);
}

INSTANTIATE_TEST_SUITE_P(Optionals, StateRoundTrip, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? std::string("EveryOptionalSet") : std::string("EveryOptionalAbsent");
                         });

// Texts that repeat are shared between records, and a field whose values keep differing is no longer
// looked up after some thousand records: every value must still come back as written, and a record
// changed afterwards must change alone.
TEST(StateRead, RepeatedAndDifferingTextsReadBackOverThousandsOfRecords) {
    TestEnvironment env;
    AppStore store;
    fillRealisticState(store, 30, false);
    const auto model = store.appointments.front();
    store.appointments.clear();
    for (int i = 0; i < 3000; ++i) {
        auto a = std::make_shared<Appointment>(*model);
        a->id = QStringLiteral("appointment-%1").arg(i);
        a->notes = i < 2500 ? QStringLiteral("Not %1 ğüşiöç").arg(i) : QStringLiteral("Aç karnına gelmeli.");
        a->staffId = i % 2 ? QStringLiteral("staff-a") : QString();
        a->createdByName = i % 3 ? QStringLiteral("Ayşe") : QStringLiteral("Çağrı");
        store.appointments.push_back(a);
    }
    std::string written = store._stateJson();

    AppStore reread;
    reread._loadStateJson(written);
    ASSERT_EQ(reread.appointments.size(), 3000u);
    std::string rewritten = reread._stateJson();
    takeSequence(written);
    takeSequence(rewritten);
    EXPECT_TRUE(rewritten == written) << firstDifference(written, rewritten);

    Appointment &first = *reread.appointments.front();
    const Appointment &sameName = *reread.appointments[2997];
    ASSERT_EQ(first.createdByName, sameName.createdByName);
    first.createdByName += QStringLiteral(" K.");
    first.notes.clear();
    EXPECT_EQ(sameName.createdByName, QStringLiteral("Çağrı"));
    EXPECT_EQ(reread.appointments[1]->notes, QStringLiteral("Not 1 ğüşiöç"));
    EXPECT_EQ(reread.appointments[2600]->notes, QStringLiteral("Aç karnına gelmeli."));
    EXPECT_FALSE(reread.appointments[2]->staffId.isNull());  // an empty text stays empty, not absent
}

}  // namespace
