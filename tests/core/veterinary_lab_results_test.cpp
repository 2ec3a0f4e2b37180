/*
 * Tests the rules for a pet's lab results, from the validation and display of single measurements
 * to the store functions that add, edit and archive a result and change its files. The pure rules
 * get hand-built measurements, while the store tests work on a LabClinic, which holds one listed
 * record and a valid form. A store call answers with an empty optional on success and with the
 * text shown to the user on refusal. Refusal tests therefore list pairs of a text and a setup that
 * provokes it, in the order in which the checks must answer. The last test covers the search for
 * an earlier result to compare with.
 */
#include <gtest/gtest.h>

#include <limits>

#include "core/clinical_checks_support.h"
#include "core/records/customer.h"
#include "core/records/veterinary_diagnostics.h"
#include "core/rules/lab_rules.h"
#include "core/store/app_store.h"
#include "core/store/app_store_lab_results.h"
#include "core/store/app_store_veterinary.h"

using namespace vettest;

namespace {

// The name doubles as the id and neither is trimmed, so a test can pass blanks and see which of
// the two the store cleans. A bound left out is nullopt, which means no limit; a NaN bound is a
// different thing and is refused.
VeterinaryLabMeasurement measure(const char *name, double value, const char *unit = "",
                                 std::optional<double> min = std::nullopt, std::optional<double> max = std::nullopt) {
    return {.id = QString::fromUtf8(name),
            .name = QString::fromUtf8(name),
            .value = value,
            .unit = QString::fromUtf8(unit),
            .referenceMin = min,
            .referenceMax = max};
}

// The id and the path are built from the hash, so files with different hashes differ in all three.
// The default size lies within the accepted range, which leaves the hash as the only thing a
// caller must choose.
VeterinaryLabAttachment file(const char *sha, std::int64_t size = 1024) {
    VeterinaryLabAttachment a;
    a.id = QStringLiteral("vet-lab-file-") + QString::fromUtf8(sha);
    a.fileName = QStringLiteral("sonuc.pdf");
    a.localRelativePath = QStringLiteral("vudi-vevev/branch-main/vet-lab-1/") + a.id + QStringLiteral(".pdf");
    a.sizeBytes = size;
    a.sha256 = QString::fromUtf8(sha);
    return a;
}

// One hemogram of Pamuk with one file.
struct LabClinic : ClinicalClinic {
    // The store lists this same object, so a change made through the pointer is at once what the
    // store functions see. It must be declared before the constructor body uses it, and it needs
    // the store and the owner that the base class sets up.
    std::shared_ptr<VeterinaryLabResult> held = result("vet-lab-1", "Hemogram", day(-2));
    LabResultForm form{.staffId = vet->id,
                       .testName = QStringLiteral("Biyokimya"),
                       .requestedAt = day(0, 8),
                       .measurements = {measure("ALT", 40, "U/L", 10, 100)}};

    // This file counts as the first of the twelve allowed, and its hash is the one the duplicate
    // case collides with.
    LabClinic() { held->attachments.push_back(file("aa11")); }

    // The list and the caller share the record, so tests go on setting times, staff or the archive
    // flag after it has been stored.
    std::shared_ptr<VeterinaryLabResult> result(const char *id, const char *test, const LocalDateTime &requestedAt,
                                                std::vector<VeterinaryLabMeasurement> measurements = {}) {
        auto r = std::make_shared<VeterinaryLabResult>();
        scope(*r, id, *ayse);
        r->testName = QString::fromUtf8(test);
        r->requestedAt = requestedAt;
        r->measurements = std::move(measurements);
        store.veterinaryLabResults.push_back(r);
        return r;
    }
    // Both calls read the form at the moment they run, so a setup only has to alter the form or
    // the record beforehand.
    std::optional<QString> add() { return addVeterinaryLabResult(store, *ayse, pamuk(), form); }
    std::optional<QString> update() { return updateVeterinaryLabResult(store, *held, *ayse, pamuk(), form); }
};
using Checks = std::vector<OrderedCheck<LabClinic>>;

Checks fieldAndStaffChecks(const char *staffText) {
    // The order of the rows is part of the expectation: a missing test name is reported before a
    // bad measurement, and both before the choice of staff. Only the last text differs between
    // adding and editing.
    return {
        {"Tahlil / test adını girin.", [](LabClinic &t) { t.form.testName.clear(); }},
        {"Tahlil parametre adını girin.", [](LabClinic &t) { t.form.measurements.push_back(measure(" ", 1)); }},
        {"Seçilen personel bu mağazada aktif değil.", inactiveStaff},
        {staffText, staffOfOthers},
    };
}

// The checks of an attachment change after the record's own.
Checks attachmentRecordChecks(const char *rightText, const char *archivedText) {
    // An archived result refuses file changes, although its fields can still be edited, as the
    // update in AddAndUpdateStoreTrimmedCopies shows.
    return {
        {rightText, noManageRight},
        {"Tahlil kaydı bulunamadı.", notListed},
        {"Bu tahlil kaydı seçili mağazaya ait değil.", [](LabClinic &t) { t.held->branchId = QStringLiteral("b-2"); }},
        {archivedText, [](LabClinic &t) { t.held->isArchived = true; }},
    };
}

}  // namespace

TEST(LabRules, MeasurementChecks) {
    using M = std::vector<VeterinaryLabMeasurement>;
    // Comparisons with NaN are false, so a plain test for min greater than max would let it pass.
    // Values and bounds need their own check for being finite, which the NaN and infinity rows
    // demand.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const M forty(40, measure("x", 1));
    M distinct;
    // The names run from 0 to 40, which makes 41 different keys. The count is then the only fault,
    // and the duplicate rule cannot be what refuses the list.
    for (int i = 0; i < 41; ++i) distinct.push_back(measure(QString::number(i).toUtf8().constData(), 1));
    // Each refused row carries one fault, so its text shows which rule answered. Texts quote the
    // trimmed name: " ALT " is reported as ALT. For a duplicate the later row is quoted: "ALT "
    // and " alt" share the key alt|u/l, and the text names alt. Bounds of 5 and 5 are accepted,
    // since only a lower bound above the upper one is crossed.
    const struct {
        const char *what;
        M measurements;
        std::optional<QString> refusal;
    } cases[] = {
        {"none", {}, std::nullopt},
        {"41", distinct, QStringLiteral("Bir tahlil kaydına en fazla 40 yapılandırılmış sonuç eklenebilir.")},
        {"a blank name", {measure("  ", 1)}, QStringLiteral("Tahlil parametre adını girin.")},
        {"no value", {measure(" ALT ", nan)}, QStringLiteral("ALT için geçerli bir sonuç değeri girin.")},
        {"an endless lower bound",
         {measure("ALT", 1, "", -inf)},
         QStringLiteral("ALT için alt referans değeri geçersiz.")},
        {"no upper bound", {measure("ALT", 1, "", 0, nan)}, QStringLiteral("ALT için üst referans değeri geçersiz.")},
        {"crossed bounds",
         {measure("ALT", 1, "", 10, 5)},
         QStringLiteral("ALT için alt referans üst referanstan büyük olamaz.")},
        {"equal bounds, a lower bound alone", {measure("ALT", 1, "", 5, 5), measure("AST", 1, "", 3)}, std::nullopt},
        {"one key twice",
         {measure("ALT ", 1, "U/L"), measure(" alt", 2, "u/l")},
         QStringLiteral("alt parametresi aynı birimle birden fazla kez eklenemez.")},
        {"one name in two units", {measure("ALT", 1, "U/L"), measure("ALT", 2, "mg/dL")}, std::nullopt},
    };
    for (const auto &c : cases) EXPECT_EQ(_validateVeterinaryLabMeasurements(c.measurements), c.refusal) << c.what;
    // Forty rows pass where 41 failed, so the limit itself is still allowed.
    M unique;
    for (int i = 0; i < 40; ++i) unique.push_back(distinct[i]);
    EXPECT_EQ(_validateVeterinaryLabMeasurements(unique), std::nullopt);
    // The key ignores case, outer blanks and repeated inner blanks, then joins name and unit with
    // a bar. The unit is part of it, which is why ALT in U/L and ALT in mg/dL may stand side by
    // side.
    EXPECT_EQ(_labMeasurementKey(measure("ALT  Test ", 1, " U/L")), QStringLiteral("alt test|u/l"));
}

TEST(LabRules, ValuesShownAgainstTheirRange) {
    // Numbers keep at most three decimals, drop trailing zeros and use a decimal comma without
    // grouping: 0.4567 becomes 0,457 and 2500.5 becomes 2500,5. A tiny negative value rounds to
    // zero but keeps its sign, hence -0.
    const struct {
        double value;
        const char *text;
    } numbers[] = {{12, "12"}, {7.25, "7,25"}, {0.4567, "0,457"}, {2500.5, "2500,5"}, {-0.5, "-0,5"}, {-0.0001, "-0"}};
    for (const auto &n : numbers) EXPECT_EQ(_formatLabMeasurementNumber(n.value), QString::fromUtf8(n.text));

    // Both bounds belong to the range, so 3 and 10 count as inside 3 – 10. With one bound only
    // that side is tested and shown. The unit is trimmed before it is appended, and without bounds
    // it is not shown at all.
    const struct {
        VeterinaryLabMeasurement m;
        const char *flag;
        const char *reference;
    } cases[] = {
        {measure("K", 5, "mmol/L", 3, 10), "Referans içinde", "3 – 10 mmol/L"},
        {measure("K", 2, "mmol/L", 3, 10), "Düşük", "3 – 10 mmol/L"},
        {measure("K", 11, "", 3, 10), "Yüksek", "3 – 10"},
        {measure("K", 3, "", 3, 10), "Referans içinde", "3 – 10"},
        {measure("K", 10, "", 3, 10), "Referans içinde", "3 – 10"},
        {measure("K", 5, " g ", std::nullopt, 10), "Referans içinde", "≤ 10 g"},
        {measure("K", 1, "", 3), "Düşük", "≥ 3"},
        {measure("K", 1, "g"), "Referans yok", "Referans yok"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(labMeasurementFlag(c.m), QString::fromUtf8(c.flag)) << c.reference;
        EXPECT_EQ(_referenceText(c.m), QString::fromUtf8(c.reference));
    }

    VeterinaryLabResult waiting;
    EXPECT_EQ(_labCompletionMeta(waiting).label, QStringLiteral("Sonuç bekliyor"));
    EXPECT_FALSE(_labCompletionMeta(waiting).completed);
    // Each pass fills just one of text, result time and measurements, which shows that any one of
    // them is enough to count as completed.
    for (int i = 0; i < 3; ++i) {
        VeterinaryLabResult r;
        if (i == 0) r.resultText = QStringLiteral("Normal");
        if (i == 1) r.resultAt = day(0);
        if (i == 2) r.measurements.push_back(measure("ALT", 1));
        EXPECT_EQ(_labCompletionMeta(r).label, QStringLiteral("Sonuçlandı")) << i;
    }

    VeterinaryLabResult previous;
    // The first entry has the right name in the wrong unit, so a match by name alone would return
    // it. The answer points into this vector and holds only as long as the vector is not changed.
    previous.measurements = {measure("ALT", 1, "mg/dL"), measure("alt", 2, "U/L")};
    EXPECT_EQ(_matchingLabMeasurement(&previous, measure(" ALT", 3, "u/l")), &previous.measurements[1]);
    EXPECT_EQ(_matchingLabMeasurement(&previous, measure("ALT", 3, "g")), nullptr);
    // A missing previous result is a valid argument and gives no match, so callers need not test
    // for it first.
    EXPECT_EQ(_matchingLabMeasurement(nullptr, measure("ALT", 3)), nullptr);
    // The pet's branch comes first and the selected one second. Both are plain strings, so
    // swapping them would compile and still read like a sensible sentence.
    EXPECT_EQ(
        labBranchMismatchText(QStringLiteral("Kadıköy"), QStringLiteral("Moda")),
        QStringLiteral("Bu hasta Kadıköy mağazasına bağlı. Şu anda Moda seçili. Mağazalar arası kayıt karışmasını "
                       "önlemek için yeni tahlil/düzenleme kapatıldı."));
}

TEST(LabResultChecks, RefusalsComeInOrder) {
    expectRefusalOrder<LabClinic>(addScopeChecks<LabClinic>("Tahlil kaydı ekleme yetkiniz yok.") +
                                      fieldAndStaffChecks("Bu personel için tahlil kaydı oluşturma yetkiniz yok."),
                                  [](LabClinic &t) { return t.add(); });
    expectRefusalOrder<LabClinic>(
        updateScopeChecks<LabClinic>("Tahlil kaydını düzenleme yetkiniz yok.", "Tahlil kaydı bulunamadı.",
                                     "Tahlil kaydı seçili mağaza/hasta ile eşleşmiyor.",
                                     [](LabClinic &t) { t.held->businessId = QStringLiteral("baska"); }) +
            fieldAndStaffChecks("Bu personel için tahlil kaydı düzenleme yetkiniz yok."),
        [](LabClinic &t) { return t.update(); });
    expectRefusalOrder<LabClinic>(
        archiveChecks<LabClinic>("Tahlil kaydını arşivleme yetkiniz yok.", "Tahlil kaydı bulunamadı.",
                                 "Bu tahlil kaydı seçili mağazaya ait değil."),
        [](LabClinic &t) { return setVeterinaryLabResultArchived(t.store, *t.held, true); });
}

// The form is padded with blanks on purpose; the stored record must hold the trimmed texts.
TEST(LabResultChecks, AddAndUpdateStoreTrimmedCopies) {
    LabClinic t;
    t.form.testName = QStringLiteral("  Biyokimya ");
    t.form.resultText = QStringLiteral(" normal ");
    t.form.measurements = {measure(" ALT ", 40, " U/L ", 10, 100)};
    ASSERT_EQ(t.add(), std::nullopt);
    // Reading the last entry relies on new results being appended, since the fixture's own record
    // already stands in the list.
    const auto added = t.store.veterinaryLabResults.back();
    t.expectAnnounced(Collection::veterinaryLabResults, {added->id});
    EXPECT_TRUE(added->id.startsWith(QStringLiteral("vet-lab-")));
    EXPECT_EQ(added->testName, QStringLiteral("Biyokimya"));
    EXPECT_EQ(added->resultText, QStringLiteral("normal"));
    ASSERT_EQ(added->measurements.size(), 1u);
    // The id is kept exactly as given, blanks included, while name and unit are trimmed.
    EXPECT_EQ(added->measurements[0].id, QStringLiteral(" ALT "));
    EXPECT_EQ(added->measurements[0].name, QStringLiteral("ALT"));
    EXPECT_EQ(added->measurements[0].unit, QStringLiteral("U/L"));
    EXPECT_EQ(added->measurements[0].referenceMax, 100);
    EXPECT_TRUE(added->attachments.empty());

    // Editing an archived result replaces its measurements and keeps its files and archive flag.
    t.held->isArchived = true;
    t.form.measurements = {measure("K", 4), measure("Na", 140)};
    ASSERT_EQ(t.update(), std::nullopt);
    t.expectAnnounced(Collection::veterinaryLabResults, {t.held->id});
    EXPECT_EQ(t.held->measurements.size(), 2u);
    EXPECT_EQ(t.held->attachments.size(), 1u);
    EXPECT_TRUE(t.held->isArchived);
}

TEST(LabResultChecks, Attachments) {
    // The last row needs no setup because the call itself passes a blank hash, which is refused as
    // soon as no earlier check answers.
    expectRefusalOrder<LabClinic>(
        attachmentRecordChecks("Tahlil dosyası ekleme yetkiniz yok.", "Arşivlenmiş tahlile dosya eklenemez.") +
            Checks{{"Tahlil dosyası bilgileri geçersiz.", [](LabClinic &) {}}},
        [](LabClinic &t) { return addVeterinaryLabAttachment(t.store, *t.held, file(" ")); });
    // The removal and its dry run (asked before the cloud copy goes) refuse alike.
    for (const auto check : {&removeVeterinaryLabAttachment,
                             +[](AppStore &store, VeterinaryLabResult &result, const VeterinaryLabAttachment &a) {
                                 // The wrapper gives the dry run the signature of the removal. The
                                 // unary plus turns the lambda into a function pointer, because
                                 // the entries of a braced list must share one type.
                                 return veterinaryLabAttachmentRemovalRefusal(store, result, a);
                             }})
        expectRefusalOrder<LabClinic>(attachmentRecordChecks("Tahlil dosyasını silme yetkiniz yok.",
                                                             "Arşivlenmiş tahlilin dosyaları değiştirilemez.") +
                                          Checks{{"Tahlil dosyası bulunamadı.", [](LabClinic &) {}}},
                                      [check](LabClinic &t) {
                                          // A file is found by identity, not by equal contents, so
                                          // this copy leads to the not-found text in the last row.
                                          // Callers have to pass a reference to the record's own
                                          // entry.
                                          const VeterinaryLabAttachment copy =
                                              t.held->attachments.front();  // equal, but not the record's own
                                          return check(t.store, *t.held, copy);
                                      });

    // The size limit is 25 × 1024 × 1024 = 26214400 bytes and is itself allowed; one byte more is
    // refused, and so is zero. Hashes are compared without case and outer blanks, so " AA11 "
    // equals the aa11 already attached.
    const struct {
        VeterinaryLabAttachment attachment;
        std::optional<QString> refusal;
    } cases[] = {
        {file("bb22", 26214400), std::nullopt},
        {file("bb22", 26214401), QStringLiteral("Tahlil dosyası en fazla 25 MB olabilir.")},
        {file("bb22", 0), QStringLiteral("Tahlil dosyası bilgileri geçersiz.")},
        {file(" AA11 "), QStringLiteral("Bu dosya tahlil kaydına daha önce eklenmiş.")},
    };
    for (const auto &c : cases) {
        // A new clinic for each row keeps the accepted bb22 from turning up as a duplicate in the
        // next one.
        LabClinic t;
        EXPECT_EQ(addVeterinaryLabAttachment(t.store, *t.held, c.attachment), c.refusal);
    }
    // The pointer to member blanks one field per pass and leaves the rest valid, so each field is
    // shown to be required by itself.
    for (const auto &blank : {&VeterinaryLabAttachment::fileName, &VeterinaryLabAttachment::localRelativePath}) {
        LabClinic t;
        auto a = file("cc33");
        a.*blank = QStringLiteral("  ");
        EXPECT_EQ(addVeterinaryLabAttachment(t.store, *t.held, a),
                  QStringLiteral("Tahlil dosyası bilgileri geçersiz."));
    }

    // Twelve files at most; the entry is appended, then removed again.
    LabClinic t;
    // With aa11 in place, the eleven hashes 2 to 12 fill the record to twelve. Index 3 then holds
    // hash 4.
    for (int i = 2; i <= 12; ++i)
        ASSERT_EQ(addVeterinaryLabAttachment(t.store, *t.held, file(QByteArray::number(i).constData())), std::nullopt);
    // Forgets the announcements of the adds, so that the later check for none covers the refused
    // thirteenth file and the dry run.
    t.announced.clear();
    EXPECT_EQ(addVeterinaryLabAttachment(t.store, *t.held, file("13")),
              QStringLiteral("Bir tahlil kaydına en fazla 12 dosya eklenebilir."));
    EXPECT_EQ(t.held->attachments.back().sha256, QStringLiteral("12"));
    EXPECT_EQ(veterinaryLabAttachmentRemovalRefusal(t.store, *t.held, t.held->attachments[3]), std::nullopt);
    EXPECT_TRUE(t.announced.empty());
    EXPECT_EQ(t.held->attachments.size(), 12u);
    // The argument refers into the vector that the call shortens. Once hash 4 is erased, the same
    // place holds hash 5, so the function must be done with the argument by then.
    ASSERT_EQ(removeVeterinaryLabAttachment(t.store, *t.held, t.held->attachments[3]), std::nullopt);
    t.expectAnnounced(Collection::veterinaryLabResults, {t.held->id});
    EXPECT_EQ(t.held->attachments.size(), 11u);
    EXPECT_EQ(t.held->attachments[3].sha256, QStringLiteral("5"));
}

// Every record that must be passed over lies closer in time than the right answer at day -5 or
// comes after the current result. If one of the filters were lost, its record would win and the
// test would fail.
TEST(LabResultChecks, PreviousComparableResult) {
    LabClinic t;
    const auto alt = [](double v) { return measure("ALT", v, "U/L"); };
    auto current = t.result("lab-now", "Biyokimya", day(-1), {alt(60), measure("K", 4)});
    current->resultAt = day(0);
    // Blanks and case differ here in test name, parameter and unit, yet the result must count as
    // comparable once the nearer one is out of sight.
    auto latest = t.result("lab-latest", " biyokimya  ", day(-10), {measure(" alt", 50, "u/l")});
    latest->staffId = t.nurse->id;
    auto older = t.result("lab-older", "Biyokimya", day(-20), {alt(40)});
    t.result("lab-no-shared-key", "Biyokimya", day(-3), {measure("Na", 140)});
    // It was requested on the same day as the current result but finished a day after it. The
    // result time takes precedence, so it is not an earlier result.
    t.result("lab-later", "Biyokimya", day(-1), {alt(70)})->resultAt = day(1);
    t.result("lab-archived", "Biyokimya", day(-4), {alt(45)})->isArchived = true;
    t.result("lab-other-test", "Hemogram", day(-2), {alt(45)});
    auto otherPet = t.result("lab-other-pet", "Biyokimya", day(-2), {alt(45)});
    otherPet->petProfileId = QStringLiteral("pet-diger");
    auto byOther = t.result("lab-by-vet", "Biyokimya", day(-5), {alt(55)});
    byOther->staffId = t.vet->id;

    EXPECT_EQ(previousComparableVeterinaryLabResult(t.store, *current), byOther);
    // Without a result time a result is timed by its request; a "Personel" user sees his own member's only.
    current->resultAt.reset();
    EXPECT_EQ(previousComparableVeterinaryLabResult(t.store, *current), byOther);
    t.withoutPermission(UserPermission::appointmentsAllStaff);
    // Without the right to all staff the vet's result at day -5 drops out, and the nurse's at day
    // -10 is the nearest one left.
    EXPECT_EQ(previousComparableVeterinaryLabResult(t.store, *current), latest);
    t.user->linkedStaffId = QString();  // a blank link is no member: nothing is seen
    EXPECT_EQ(previousComparableVeterinaryLabResult(t.store, *current), nullptr);
    // The link stays blank from here on; the right alone brings the other members' results back.
    t.user->permissions.insert(UserPermission::appointmentsAllStaff);

    EXPECT_EQ(previousComparableVeterinaryLabResult(t.store, *latest), older);
    EXPECT_EQ(previousComparableVeterinaryLabResult(t.store, *older), nullptr) << "nothing earlier";
    current->measurements.clear();
    EXPECT_EQ(previousComparableVeterinaryLabResult(t.store, *current), nullptr);
    // The copy has the same id and contents as a listed result for which an earlier one exists. It
    // still finds nothing, because the record passed in must be the store's own object.
    VeterinaryLabResult unlisted = *latest;
    EXPECT_EQ(previousComparableVeterinaryLabResult(t.store, unlisted), nullptr);
}
