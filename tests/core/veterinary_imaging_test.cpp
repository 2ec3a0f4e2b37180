/*
 * Checks the store functions for imaging studies and their attached files: adding, editing,
 * archiving, attaching, removing and taking over an imported file. ImagingClinic supplies one
 * stored study and a valid form, and the check builders return lists of refusal and fault that are
 * joined with + in the order expected of each function. Other tests call the functions directly to
 * pin limits, duplicate detection and what gets announced. The last test writes real files to the
 * managed folder, because a refused import must also delete its copy.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/clinical_checks_support.h"
#include "core/cloud/veterinary_attachment_files.h"
#include "core/records/customer.h"
#include "core/records/veterinary_diagnostics.h"
#include "core/store/app_store.h"
#include "core/store/app_store_imaging.h"

using namespace vettest;

namespace {

// The digest is trimmed for the id and path but stored as given, so a padded digest reaches the
// code under test unchanged. The path is derived from the id, so equal digests share one path.
VeterinaryImagingAttachment file(const QString &sha, std::int64_t size = 2048) {
    VeterinaryImagingAttachment a;
    a.id = QStringLiteral("vet-imaging-file-") + sha.trimmed();
    a.fileName = QStringLiteral("rontgen.jpg");
    a.localRelativePath = QStringLiteral("vudi-vevev/branch-main/draft/") + a.id + QStringLiteral(".jpg");
    a.sizeBytes = size;
    a.sha256 = sha;
    return a;
}

// The digests are "0", "1" and so on, all different, so a long list trips the count limit and not
// the duplicate check.
std::vector<VeterinaryImagingAttachment> files(int count) {
    std::vector<VeterinaryImagingAttachment> result;
    for (int i = 0; i < count; ++i) result.push_back(file(QString::number(i)));
    return result;
}

// One thorax study of Pamuk with one file; the form is a draft with an id of its own and two files.
struct ImagingClinic : ClinicalClinic {
    // Held by the store as well, so tests can read results and set faults through it.
    std::shared_ptr<VeterinaryImagingRecord> held = std::make_shared<VeterinaryImagingRecord>();
    // Passes the checks for both adding and updating. The draft id is padded and is expected to be
    // stored trimmed; the two files carry the digests "0" and "1".
    ImagingForm form{.staffId = vet->id,
                     .imagingType = VeterinaryImagingType::ultrasound,
                     .studyName = QStringLiteral("Batın USG"),
                     .requestedAt = day(0, 8),
                     .performedAt = day(0, 9),
                     .draftId = QStringLiteral(" vet-imaging-draft "),
                     .attachments = files(2)};

    ImagingClinic() {
        scope(*held, "vet-imaging-1", *ayse);
        held->attachments.push_back(file(QStringLiteral("aa11")));
        store.veterinaryImagingRecords.push_back(held);
    }
    std::optional<QString> add() { return addVeterinaryImagingRecord(store, *ayse, pamuk(), form); }
    std::optional<QString> update() { return updateVeterinaryImagingRecord(store, *held, *ayse, pamuk(), form); }
};
using Checks = std::vector<OrderedCheck<ImagingClinic>>;

// Adding and updating share these checks and differ only in the text for another person's records,
// passed in as staffText. The performed time is put one microsecond before the request, the
// smallest step the fault can take; equal times are accepted in a later test.
Checks fieldAndStaffChecks(const char *staffText) {
    return {
        {"Görüntüleme / inceleme adını girin.", [](ImagingClinic &t) { t.form.studyName = QStringLiteral(" "); }},
        {"Uygulama tarihi istem tarihinden önce olamaz.",
         [](ImagingClinic &t) { t.form.performedAt = t.form.requestedAt.addMicros(-1); }},
        {"Seçilen personel bu mağazada aktif değil.", inactiveStaff},
        {staffText, staffOfOthers},
    };
}

// Attaching and removing a file go through the same record checks first and differ in two texts.
// Unlike an edit of the study, both are refused on an archived record.
Checks attachmentRecordChecks(const char *rightText, const char *archivedText) {
    return {
        {rightText, noManageRight},
        {"Görüntüleme kaydı bulunamadı.", notListed},
        {"Bu görüntüleme kaydı seçili mağazaya ait değil.", noBranchAccess},
        {archivedText, [](ImagingClinic &t) { t.held->isArchived = true; }},
    };
}

}  // namespace

TEST(ImagingChecks, RefusalsComeInOrder) {
    // The padded " vet-imaging-1 " matches the stored study, so the id is compared after trimming.
    // The id and file checks come last, after the staff checks.
    expectRefusalOrder<ImagingClinic>(
        addScopeChecks<ImagingClinic>("Görüntüleme kaydı ekleme yetkiniz yok.") +
            fieldAndStaffChecks("Bu personel için görüntüleme kaydı oluşturma yetkiniz yok.") +
            Checks{
                {"Görüntüleme kayıt kimliği zaten kullanılıyor.",
                 [](ImagingClinic &t) { t.form.draftId = QStringLiteral(" vet-imaging-1 "); }},
                {"Bir görüntüleme kaydına en fazla 20 dosya eklenebilir.",
                 [](ImagingClinic &t) { t.form.attachments = files(21); }},
            },
        [](ImagingClinic &t) { return t.add(); });
    // Has no id or file checks, since an update takes neither the draft id nor the attachments
    // from the form.
    expectRefusalOrder<ImagingClinic>(
        updateScopeChecks<ImagingClinic>("Görüntüleme kaydını düzenleme yetkiniz yok.", "Görüntüleme kaydı bulunamadı.",
                                         "Görüntüleme kaydı seçili mağaza/hasta ile eşleşmiyor.",
                                         [](ImagingClinic &t) { t.held->customerId = QStringLiteral("customer-x"); }) +
            fieldAndStaffChecks("Bu personel için görüntüleme kaydını düzenleme yetkiniz yok."),
        [](ImagingClinic &t) { return t.update(); });
    expectRefusalOrder<ImagingClinic>(
        archiveChecks<ImagingClinic>("Görüntüleme kaydını arşivleme yetkiniz yok.", "Görüntüleme kaydı bulunamadı.",
                                     "Bu görüntüleme kaydı seçili mağazaya ait değil."),
        [](ImagingClinic &t) { return setVeterinaryImagingRecordArchived(t.store, *t.held, true); });
}

TEST(ImagingChecks, TheDraftsFiles) {
    // 50 MB is 50 * 1024 * 1024 = 52428800 bytes and is itself allowed. "ab" and " AB" give
    // different ids and paths, so the duplicate can only be found by comparing digests without
    // padding or case.
    const struct {
        const char *what;
        std::vector<VeterinaryImagingAttachment> attachments;
        std::optional<QString> refusal;
    } cases[] = {
        {"twenty", files(20), std::nullopt},
        {"none", {}, std::nullopt},
        {"50 MB", {file(QStringLiteral("a"), 52428800)}, std::nullopt},
        {"one byte more",
         {file(QStringLiteral("a"), 52428801)},
         QStringLiteral("Görüntüleme dosyası en fazla 50 MB olabilir.")},
        {"no digest", {file(QStringLiteral(" "))}, QStringLiteral("Görüntüleme dosyası bilgileri geçersiz.")},
        {"one file twice",
         {file(QStringLiteral("ab")), file(QStringLiteral(" AB"))},
         QStringLiteral("Aynı görüntüleme dosyası birden fazla kez eklenemez.")},
    };
    for (const auto &c : cases) {
        // A new clinic per case, so the draft id is still free each time.
        ImagingClinic t;
        t.form.attachments = c.attachments;
        EXPECT_EQ(t.add(), c.refusal) << c.what;
    }
}

TEST(ImagingChecks, AddKeepsTheDraftAndUpdateKeepsTheFiles) {
    ImagingClinic t;
    t.form.studyName = QStringLiteral("  Batın USG ");
    t.form.findings = QStringLiteral(" temiz ");
    ASSERT_EQ(t.add(), std::nullopt);
    const auto added = t.store.veterinaryImagingRecords.back();
    // The announcement carries the trimmed id, the one the record is stored under.
    t.expectAnnounced(Collection::veterinaryImagingRecords, {QStringLiteral("vet-imaging-draft")});
    EXPECT_EQ(added->id, QStringLiteral("vet-imaging-draft"));
    EXPECT_EQ(added->studyName, QStringLiteral("Batın USG"));
    EXPECT_EQ(added->findings, QStringLiteral("temiz"));
    EXPECT_EQ(added->imagingType, VeterinaryImagingType::ultrasound);
    ASSERT_EQ(added->attachments.size(), 2u);
    // The files keep the form's order: digest "1" stays second.
    EXPECT_EQ(added->attachments[1].sha256, QStringLiteral("1"));

    // A blank draft id gets a new one; performed at the moment requested, or not yet, is accepted.
    for (const auto performedAt : {std::optional<LocalDateTime>(t.form.requestedAt), std::optional<LocalDateTime>()}) {
        // The form still holds the files "0" and "1" that the first study already has. They are
        // accepted again, so duplicates count only within one study.
        t.form.draftId.clear();
        t.form.performedAt = performedAt;
        ASSERT_EQ(t.add(), std::nullopt);
        EXPECT_TRUE(t.store.veterinaryImagingRecords.back()->id.startsWith(QStringLiteral("vet-imaging-")));
        // Emptied so that the update below is checked on its own announcement.
        t.announced.clear();
    }

    // An archived study can still be edited and stays archived. Emptying the form's files shows
    // that the update leaves the stored one in place, while the performed time, empty since the
    // last loop round, is taken over.
    t.held->isArchived = true;
    t.form.attachments.clear();
    ASSERT_EQ(t.update(), std::nullopt);
    t.expectAnnounced(Collection::veterinaryImagingRecords, {t.held->id});
    EXPECT_EQ(t.held->id, QStringLiteral("vet-imaging-1"));
    EXPECT_EQ(t.held->attachments.size(), 1u);
    EXPECT_EQ(t.held->performedAt, std::nullopt);
    EXPECT_TRUE(t.held->isArchived);
}

TEST(ImagingChecks, AttachmentsOfASavedRecord) {
    expectRefusalOrder<ImagingClinic>(attachmentRecordChecks("Görüntüleme dosyası ekleme yetkiniz yok.",
                                                             "Arşivlenmiş görüntüleme kaydına dosya eklenemez.") +
                                          Checks{{"Görüntüleme dosyası bilgileri geçersiz.", [](ImagingClinic &) {}}},
                                      [](ImagingClinic &t) {
                                          // The size of 0 bytes makes the file invalid in each
                                          // round, so the last check needs no fault and must wait
                                          // behind the record checks.
                                          return addVeterinaryImagingAttachment(t.store, *t.held,
                                                                                file(QStringLiteral("b"), 0));
                                      });
    // The removal and its dry run (asked before the cloud copy goes) refuse alike.
    for (const auto check : {&removeVeterinaryImagingAttachment, +[](AppStore &store, VeterinaryImagingRecord &record,
                                                                     const VeterinaryImagingAttachment &a) {
                                 // The unary plus turns the lambda into a function pointer,
                                 // because both elements of the braced list must have one type.
                                 return veterinaryImagingAttachmentRemovalRefusal(store, record, a);
                             }})
        expectRefusalOrder<ImagingClinic>(
            attachmentRecordChecks("Görüntüleme dosyasını silme yetkiniz yok.",
                                   "Arşivlenmiş görüntüleme kaydının dosyaları değiştirilemez.") +
                Checks{{"Görüntüleme dosyası bulunamadı.", [](ImagingClinic &) {}}},
            [check](ImagingClinic &t) {
                // An equal copy is not found, whereas the record's own element is accepted further
                // down. Callers must pass the object inside the record's list, not one with the
                // same values.
                const auto copy = t.held->attachments.front();
                return check(t.store, *t.held, copy);
            });

    ImagingClinic t;
    // " AA11" matches the stored "aa11", so saved records ignore padding and case like drafts do.
    EXPECT_EQ(addVeterinaryImagingAttachment(t.store, *t.held, file(QStringLiteral(" AA11"))),
              QStringLiteral("Bu dosya görüntüleme kaydına daha önce eklenmiş."));
    EXPECT_EQ(addVeterinaryImagingAttachment(t.store, *t.held, file(QStringLiteral("x"), 52428801)),
              QStringLiteral("Görüntüleme dosyası en fazla 50 MB olabilir."));
    // Nineteen more files join the one already held, reaching exactly 20. The next digest, "21",
    // is new, so only the count can refuse it.
    for (int i = 1; i < 20; ++i)
        ASSERT_EQ(addVeterinaryImagingAttachment(t.store, *t.held, file(QString::number(i))), std::nullopt);
    t.announced.clear();
    EXPECT_EQ(addVeterinaryImagingAttachment(t.store, *t.held, file(QStringLiteral("21"))),
              QStringLiteral("Bir görüntüleme kaydına en fazla 20 dosya eklenebilir."));
    // The dry run accepts but neither announces nor removes anything: 20 files remain until the
    // real removal.
    EXPECT_EQ(veterinaryImagingAttachmentRemovalRefusal(t.store, *t.held, t.held->attachments.front()), std::nullopt);
    EXPECT_TRUE(t.announced.empty());
    EXPECT_EQ(t.held->attachments.size(), 20u);
    ASSERT_EQ(removeVeterinaryImagingAttachment(t.store, *t.held, t.held->attachments.front()), std::nullopt);
    t.expectAnnounced(Collection::veterinaryImagingRecords, {t.held->id});
    EXPECT_EQ(t.held->attachments.size(), 19u);
    // The first file, "aa11", is the one removed, so "1" moves to the front.
    EXPECT_EQ(t.held->attachments.front().sha256, QStringLiteral("1"));
}

// A file just imported is kept by the record that takes it; one the record refuses leaves no copy behind, whether
// the record is saved or still an editor's draft (which takes the same file checks but announces nothing).
TEST(ImagingChecks, AnImportedFileTheRecordRefusesLeavesNoCopy) {
    ImagingClinic t;
    // Stands in for the import step: it writes a small file where the service resolves the
    // attachment's relative path. The folder is created first because opening a file for writing
    // does not create it.
    const auto imported = [](const QString &sha) {
        VeterinaryImagingAttachment a = file(sha);
        const QString path = VeterinaryImagingAttachmentService::resolveManagedFile(a.localRelativePath);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile copy(path);
        EXPECT_TRUE(copy.open(QIODevice::WriteOnly));
        copy.write("jpg");
        return a;
    };
    for (const bool draft : {false, true}) {
        SCOPED_TRACE(draft ? "draft" : "saved");
        t.announced.clear();
        // The digest differs per round, since the study keeps the file taken in the saved round
        // and would refuse it as a duplicate in the draft round.
        const VeterinaryImagingAttachment fresh = imported(draft ? QStringLiteral("d1") : QStringLiteral("s1"));
        EXPECT_EQ(takeImportedImagingAttachment(t.store, *t.held, fresh, draft), std::nullopt);
        EXPECT_TRUE(VeterinaryImagingAttachmentService::exists(fresh));
        // Only the saved round announces; clearing the list at the top of the round keeps the
        // first round's announcement out of the second.
        EXPECT_EQ(t.announced.empty(), draft);
        // Written anew in each round, as the refusal below deletes the copy.
        const VeterinaryImagingAttachment twice = imported(QStringLiteral("aa11"));
        EXPECT_EQ(takeImportedImagingAttachment(t.store, *t.held, twice, draft),
                  QStringLiteral("Bu dosya görüntüleme kaydına daha önce eklenmiş."));
        EXPECT_FALSE(VeterinaryImagingAttachmentService::exists(twice));
    }
    // Fills the study directly, without files on disk or store checks. Using the current size as
    // the digest keeps the digests distinct.
    while (t.held->attachments.size() < 20)
        t.held->attachments.push_back(file(QString::number(t.held->attachments.size())));
    // Asks about the record alone, before there is a file; the import of one more then ends in the
    // same text.
    EXPECT_EQ(veterinaryImagingAttachmentRoomRefusal(*t.held),
              QStringLiteral("Bir görüntüleme kaydına en fazla 20 dosya eklenebilir."));
    const VeterinaryImagingAttachment extra = imported(QStringLiteral("e1"));
    EXPECT_EQ(takeImportedImagingAttachment(t.store, *t.held, extra, true),
              QStringLiteral("Bir görüntüleme kaydına en fazla 20 dosya eklenebilir."));
    EXPECT_FALSE(VeterinaryImagingAttachmentService::exists(extra));
}
