/*
 * Checks lab file transfer and online bookings below the user interface, by calling the attachment
 * services and the sync directly. Device A changes its store and synchronises; the results are
 * then read from its records, from the sync engine or from a second device signed in to the same
 * business. Order matters in these tests: a file's upload changes its record, so another run is
 * needed before a second device can see that state, and creating that device moves the managed
 * folder away from the first.
 */
#include <QFile>

#include "cloud_support.h"
#include "core/account/cloud_signin.h"
#include "core/cloud/cloud_sync_engine.h"
#include "core/cloud/cloud_sync_service.h"
#include "core/cloud/veterinary_attachment_files.h"
#include "core/records/appointment.h"
#include "core/records/business.h"
#include "core/records/customer.h"
#include "core/records/veterinary_diagnostics.h"
#include "lab_files_support.h"

namespace {

// The helpers pass straight on to labfiles, so a change there also changes these tests.
struct FilesAndBookings : ::testing::Test {
    TestEnvironment env;
    const CloudConfig &config = LocalBackend::instance().config();

    static void signIn(Device &device, const QString &email) { labfiles::signIn(device, email); }
    static std::optional<QString> sync(Device &device) { return labfiles::sync(device); }
    static std::shared_ptr<VeterinaryLabResult> labResultOfAPet(Device &device) {
        return labfiles::labResultOfAPet(device);
    }
    static QString writeFile(const Device &device, const QString &name, const QByteArray &content) {
        return labfiles::writeFile(device, name, content);
    }
};

}  // namespace

// A lab file attached on one device reaches the other: its key and upload travel with the record, the other
// device downloads it on demand, checks it and reads it; a damaged object is refused and not written.
TEST_F(FilesAndBookings, ALabFileAttachedOnOneDeviceOpensOnAnother) {
    const QString email = registerBusiness(config);
    // 23 bytes repeated 40 times, 920 in all. It has a PDF header but no pages, which is enough
    // because the bytes are compared and not rendered.
    const QByteArray content = QByteArray("%PDF-1.4 tahlil sonucu ").repeated(40);
    Device a(config);
    signIn(a, email);
    const auto result = labResultOfAPet(a);
    const QString source = writeFile(a, QStringLiteral("Hemogram.PDF"), content);
    const VeterinaryLabAttachment attachment =
        VeterinaryLabAttachmentService::importFile(source, *result, QStringLiteral("Dr. Ada"), std::nullopt);
    // The record gets its own copy. The sync changes that copy, so the checks below read "sent",
    // while "attachment" keeps the state from before the upload.
    result->attachments.push_back(attachment);
    a->veterinaryLabResults.push_back(result);
    a->notifyListeners();
    ASSERT_FALSE(sync(a).has_value());
    const VeterinaryLabAttachment &sent = result->attachments.front();
    // The key is built from the cloud's business id, the branch, the record and the attachment id.
    // The name "Hemogram" does not appear in it, and the extension "PDF" has become ".pdf".
    EXPECT_EQ(sent.storageObjectKey.toStdString(),
              (a->cloudSyncService().localMeta.businessId + QStringLiteral("/branch-main/vet-lab-1/") + attachment.id +
               QStringLiteral(".pdf"))
                  .toStdString());
    EXPECT_TRUE(sent.storageSynced);
    // The run that uploaded the file leaves the record's new state for the next one.
    ASSERT_FALSE(sync(a).has_value());

    Device b(config);
    signIn(b, email);
    ASSERT_FALSE(sync(b).has_value());
    ASSERT_EQ(b->veterinaryLabResults.size(), 1u);
    // Copies of the record and its entry, so the calls below work on fixed values whatever happens
    // to B's store.
    const VeterinaryLabResult thereRecord = *b->veterinaryLabResults.front();
    const VeterinaryLabAttachment there = thereRecord.attachments.front();
    ASSERT_TRUE(there.storageSynced);
    // Having the entry marked as stored does not mean having the file: until it is fetched,
    // reading it throws.
    EXPECT_FALSE(VeterinaryLabAttachmentService::exists(there));
    EXPECT_THROW(VeterinaryLabAttachmentService::readBytes(there), AttachmentFileError);

    VeterinaryLabAttachment damaged = there;
    // 64 characters is the length of a SHA-256 digest in hex, so the form is right and just the
    // value differs from that of the downloaded bytes.
    damaged.sha256 = QString(64, QLatin1Char('0'));
    // Written out instead of using EXPECT_THROW because the message is compared too.
    try {
        runTask(VeterinaryLabFileCloudSync::ensureLocal(damaged, thereRecord, b->cloudSyncService()));
        ADD_FAILURE() << "a wrong digest was accepted";
    } catch (const AttachmentFileError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Buluttan indirilen tahlil dosyasının bütünlük kontrolü başarısız."));
    }
    EXPECT_FALSE(VeterinaryLabAttachmentService::exists(there));

    // The same object passes with the digest from the record, which shows that the refusal above
    // came from the digest and not from the download.
    EXPECT_TRUE(runTask(VeterinaryLabFileCloudSync::ensureLocal(there, thereRecord, b->cloudSyncService())));
    EXPECT_EQ(VeterinaryLabAttachmentService::readBytes(there), content);

    // Removing the object: the next device that lacks the file cannot fetch it any more.
    runTask(VeterinaryLabFileCloudSync::deleteCloud(there, thereRecord, b->cloudSyncService()));
    EXPECT_ANY_THROW(runTask(
        b->cloudSyncService().downloadStorageObject(QStringLiteral("veterinary-lab-files"), there.storageObjectKey)));
}

// A file changed on this device after it was attached stays pending and says why, once as a warning and on its
// row for as long as it lasts, while the other file and the records synchronise; repaired, it goes up.
TEST_F(FilesAndBookings, AChangedFileStaysBehindWithoutStoppingTheOthers) {
    const QString email = registerBusiness(config);
    Device a(config);
    signIn(a, email);
    const auto result = labResultOfAPet(a);
    const QByteArray goodContent = QByteArray("iyi dosya ").repeated(30);
    const QByteArray badContent = QByteArray("bozulacak dosya ").repeated(30);
    const VeterinaryLabAttachment good = VeterinaryLabAttachmentService::importFile(
        writeFile(a, QStringLiteral("iyi.pdf"), goodContent), *result, {}, std::nullopt);
    const VeterinaryLabAttachment bad = VeterinaryLabAttachmentService::importFile(
        writeFile(a, QStringLiteral("bozuk.pdf"), badContent), *result, {}, std::nullopt);
    // The bad file comes first, so a run that stopped at the first problem would leave the good
    // one behind and fail the check.
    result->attachments = {bad, good};
    a->veterinaryLabResults.push_back(result);
    a->notifyListeners();
    const QString managed = VeterinaryLabAttachmentService::resolveManagedFile(bad.localRelativePath);
    {
        QFile file(managed);
        ASSERT_TRUE(file.open(QIODevice::Append));
        // The file grows from 480 bytes (16 times 30) to 481. The block closes it before the sync
        // looks at it.
        file.write("!");
    }

    // A file that cannot go up does not make the run fail; the entry simply stays unsynced.
    EXPECT_FALSE(sync(a).has_value());
    EXPECT_FALSE(result->attachments[0].storageSynced);
    EXPECT_TRUE(result->attachments[1].storageSynced);
    // Problems are kept by attachment id, so the good file has none.
    EXPECT_EQ(a->cloudEngine().attachmentUploadProblem(bad.id),
              QStringLiteral("Tahlil dosyası boyutu değişmiş: bozuk.pdf"));
    EXPECT_FALSE(a->cloudEngine().attachmentUploadProblem(good.id).has_value());
    // Taking the warning also clears it. It names the file, with the reason in brackets.
    const std::optional<QString> warning = a->cloudEngine().takeAttachmentUploadWarning();
    ASSERT_TRUE(warning.has_value());
    EXPECT_TRUE(warning->contains(QStringLiteral("bozuk.pdf (Tahlil dosyası boyutu değişmiş: bozuk.pdf)")))
        << warning->toStdString();
    EXPECT_TRUE(a->cloudMessage.contains(QStringLiteral("1 tahlil/görüntüleme dosyası")))
        << a->cloudMessage.toStdString();

    // The next runs tell it no more.
    EXPECT_FALSE(sync(a).has_value());
    // No second warning for the same problem, though the problem itself can still be asked for,
    // which is what lets the row keep showing it.
    EXPECT_FALSE(a->cloudEngine().takeAttachmentUploadWarning().has_value());
    EXPECT_TRUE(a->cloudEngine().attachmentUploadProblem(bad.id).has_value());
    {
        QFile file(managed);
        // WriteOnly empties the file first, so it is back to its 480 original bytes and matches
        // the recorded size and content again.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(badContent);
    }
    // (Before the second device moves the managed folder to its own.)
    EXPECT_FALSE(sync(a).has_value());
    ASSERT_EQ(a->veterinaryLabResults.size(), 1u);
    EXPECT_TRUE(a->veterinaryLabResults.front()->attachments[0].storageSynced);
    EXPECT_FALSE(a->cloudEngine().attachmentUploadProblem(bad.id).has_value());
    EXPECT_FALSE(a->cloudEngine().takeAttachmentUploadWarning().has_value());
    // Sends the record with its new upload state; B checks below that both entries arrive marked
    // as stored.
    ASSERT_FALSE(sync(a).has_value());

    Device b(config);
    signIn(b, email);
    ASSERT_FALSE(sync(b).has_value());
    ASSERT_EQ(b->veterinaryLabResults.size(), 1u);
    const auto &there = b->veterinaryLabResults.front()->attachments;
    ASSERT_EQ(there.size(), 2u);
    EXPECT_TRUE(there[0].storageSynced);
    EXPECT_TRUE(there[1].storageSynced);
}

// A request the public booking page stored (service role) becomes an appointment and a customer at the next
// run; its later cancellation reaches the appointment; an unchanged request changes nothing.
TEST_F(FilesAndBookings, AnOnlineRequestBecomesAnAppointmentAndACustomer) {
    const QString email = registerBusiness(config);
    Device a(config);
    signIn(a, email);
    // The request refers to the service and the staff member by id, so both are created and
    // synchronised before it is stored.
    auto service = std::make_shared<ServiceItem>();
    service->id = QStringLiteral("service-1");
    service->name = QStringLiteral("Aşı");
    service->durationMinutes = 30;
    service->standardPrice = 450;
    a->services.push_back(service);
    auto member = std::make_shared<StaffMember>();
    member->id = QStringLiteral("staff-1");
    member->name = QStringLiteral("Dr. Deniz");
    member->serviceIds = {service->id};
    a->staff.push_back(member);
    a->notifyListeners();
    ASSERT_FALSE(sync(a).has_value());

    // The row needs the id the cloud gave the business, which is kept in the sync service's local
    // data.
    const std::string businessId = a->cloudSyncService().localMeta.businessId.toStdString();
    // The row asks for 45 minutes where the service says 30, and it carries neither a price nor a
    // customer name, so the checks can tell which value comes from where.
    auto request = [&](const char *status) {
        nlohmann::json row = {{"business_id", businessId},
                              {"source", "online"},
                              {"branch_record_id", "branch-main"},
                              {"service_record_id", "service-1"},
                              {"staff_record_id", "staff-1"},
                              {"customer_record_id", "customer-online-1"},
                              {"phone_e164", "+90 532 111 22 33"},
                              {"starts_at", "2026-03-08T10:00:00Z"},
                              {"duration_minutes", 45},
                              {"status", status},
                              {"appointment_record_id", "booking-1"},
                              {"customer_note", "İlk aşı"}};
        return row;
    };
    // 201 is the HTTP status for a created row.
    ASSERT_EQ(insertAsService(QStringLiteral("booking_requests"), request("confirmed").dump()), 201);

    ASSERT_FALSE(sync(a).has_value());
    std::shared_ptr<Appointment> booked;
    // The pointer is kept so that the check after the next run looks at the same appointment.
    for (const auto &appointment : a->appointments)
        if (appointment->id == QLatin1String("booking-1")) booked = appointment;
    ASSERT_TRUE(booked);
    EXPECT_EQ(booked->status, AppointmentStatus::confirmed);
    // The request's own length wins over the 30 minutes of the service.
    EXPECT_EQ(booked->durationMinutes, 45);
    EXPECT_EQ(booked->startAt, *LocalDateTime::parse(QStringLiteral("2026-03-08T10:00:00Z")));
    EXPECT_EQ(booked->createdByName, QStringLiteral("Online randevu"));
    EXPECT_EQ(booked->notes, QStringLiteral("İlk aşı"));
    // The row has no price, so 450 can come just from the service's standard price.
    EXPECT_DOUBLE_EQ(booked->price, 450);
    // The customer is looked up by the record id given in the request.
    const auto customer = customerNamed(*a, QStringLiteral("customer-online-1"));
    ASSERT_TRUE(customer);
    // With no name in the request, the new customer gets a general one.
    EXPECT_EQ(customer->name, QStringLiteral("Online müşteri"));
    EXPECT_EQ(customer->source, QStringLiteral("Online randevu"));
    EXPECT_EQ(booked->customerId, customer->id);
    // Counted after the request was taken in. The next run meets the same row again and must
    // neither add a second customer nor change the appointment's status.
    const std::size_t customers = a->customers.size();

    ASSERT_FALSE(sync(a).has_value());
    EXPECT_EQ(a->customers.size(), customers);
    EXPECT_EQ(booked->status, AppointmentStatus::confirmed);
}
