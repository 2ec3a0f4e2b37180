/*
 * Pins the JSON form and the reading rules of the veterinary records, together with helpers that
 * build on them: prescription numbers, attachment paths, quantity texts and the check that a
 * record has an owner. Fixture functions build filled records that the round-trip and key-order
 * tests share. The other tests read small JSON texts through a Reader with a fixed clock and id
 * numbers from 100, then check fallbacks, dropped entries, sorting and fields repaired from one
 * another. Nested entries draw a number even when they are dropped, so the expected ids depend on
 * the order in which entries are read.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/persistence/record_json.h"
#include "core/persistence/veterinary_repairs.h"
#include "core/records/customer.h"
#include "core/records/veterinary.h"
#include "core/store/app_store.h"
#include "support/record_reader.h"
#include "support/test_environment.h"

using testjson::expectRoundTrip;
using testjson::kReadNow;
using testjson::Reader;

namespace {

// Joins the keys of the outermost object in document order; keys of nested objects are not listed,
// so a nested record has to be written on its own to be checked. The parser must outlive the
// object, which points into the parser's memory. Text that is not a JSON object makes value()
// throw.
std::string keysOf(const std::string &json) {
    simdjson::dom::parser parser;
    std::string keys;
    const simdjson::dom::object object = parser.parse(json).get_object().value();
    for (auto field : object) {
        if (!keys.empty()) keys += ',';
        keys += field.key;
    }
    return keys;
}

// ---- Fixtures: every optional field set, and every optional field absent

LocalDateTime at(int day, int hour, int micro = 0) { return LocalDateTime(2026, 2, day, hour, 15, 30, 250, micro); }

// Sets the fields that the main clinical records share, leaving the specific ones to the caller.
// The archived flag is true and the creator's name contains quotes, so neither a skipped flag nor
// missing escaping can hide behind a default. The two times end in 1 and 999 microseconds, the
// ends of the non-zero range.
template <class T>
void fillCommon(T &r, const char *id) {
    r.id = QString::fromLatin1(id);
    r.businessId = QStringLiteral("vudi-vevev");
    r.branchId = QStringLiteral("branch-kadikoy");
    r.customerId = QStringLiteral("customer-1");
    r.petProfileId = QStringLiteral("pet-1");
    r.staffId = QStringLiteral("staff-vet");
    r.isArchived = true;
    r.createdByUserId = QStringLiteral("user-7");
    r.createdByName = QStringLiteral("Dr. Ayşe \"Vet\" Yılmaz");
    r.createdAt = at(1, 8, 1);
    r.updatedAt = at(2, 9, 999);
}

// Sets just an id and a branch, leaving the other fields as the record type builds them. That
// keeps the optional fields absent for the round trip that needs them so.
template <class T>
void fillBare(T &r, const char *id) {
    r.id = QString::fromLatin1(id);
    r.branchId = QStringLiteral("branch-main");
}

// A filled examination for tests that need each optional present. The control time and the
// follow-up source are set as well, so no null appears in its text.
VeterinaryExamination fullExamination() {
    VeterinaryExamination r;
    fillCommon(r, "vet-exam-1");
    r.examinedAt = at(3, 10, 5);
    r.complaint = QStringLiteral("İştahsızlık");
    r.anamnesis = QStringLiteral("İki gündür yemiyor");
    r.findings = QStringLiteral("Ateş yok");
    r.diagnosisCategory = QStringLiteral("Sindirim");
    r.diagnosis = QStringLiteral("Gastrit");
    r.treatment = QStringLiteral("Sıvı tedavisi");
    r.prescription = QStringLiteral("Probiyotik");
    r.notes = QStringLiteral("Kontrol önerildi\nsatır 2");
    r.controlAt = at(10, 11);
    r.followUpSourceType = QStringLiteral("surgery");
    r.followUpSourceId = QStringLiteral("vet-surgery-1");
    // Differs from waiting, the fallback for an unknown status, so a status lost on reading would
    // be noticed.
    r.agendaVisitStatus = VeterinaryAgendaVisitStatus::noShow;
    return r;
}

// Uses a care type other than the fallback vaccine, and a repeat interval other than the fallback
// 0.
VeterinaryVaccination fullVaccination() {
    VeterinaryVaccination r;
    fillCommon(r, "vet-vaccine-1");
    r.careType = VeterinaryPreventiveCareType::externalParasite;
    r.vaccineName = QStringLiteral("Pipet");
    r.appliedAt = at(4, 12);
    r.nextDueAt = at(28, 12);
    r.repeatIntervalDays = 30;
    r.lotNumber = QStringLiteral("LOT-9");
    r.manufacturer = QStringLiteral("Üretici");
    r.notes = QStringLiteral("ense");
    r.agendaVisitStatus = VeterinaryAgendaVisitStatus::arrived;
    return r;
}

// The items carry their own ids, so reading must keep those instead of putting drawn ones in their
// place.
VeterinaryPrescription fullPrescription() {
    VeterinaryPrescription r;
    fillCommon(r, "vet-rx-1");
    r.examinationId = QStringLiteral("vet-exam-1");
    r.prescribedAt = at(3, 10, 6);
    r.diagnosis = QStringLiteral("Gastrit");
    // The second item ends with an empty instruction, which must come back as an empty text and
    // not as null.
    r.items = {{QStringLiteral("vet-rx-item-1"), QStringLiteral("İlaç"), QStringLiteral("1 tablet"),
                QStringLiteral("2x1"), QStringLiteral("5 gün"), QStringLiteral("oral"), QStringLiteral("Tok")},
               {QStringLiteral("vet-rx-item-2"), QStringLiteral("Şurup"), QStringLiteral("2 ml"), QStringLiteral("1x1"),
                QStringLiteral("3 gün"), QStringLiteral("oral"), QString()}};
    r.notes = QStringLiteral("not");
    return r;
}

// All four readings are set. The source stays at its default, because a record with the
// hospitalization source would be marked as not to be kept after reading.
VeterinaryVitalRecord fullVital() {
    VeterinaryVitalRecord r;
    fillCommon(r, "vet-vital-1");
    r.recordedAt = at(5, 9, 42);
    r.temperatureC = 38.5;
    r.heartRateBpm = 120;
    r.respiratoryRateBpm = 24;
    r.weightKg = 4.25;
    r.notes = QStringLiteral("sakin");
    // A source record id is kept even though the source is manual; the two fields are not tied
    // together on reading.
    r.sourceRecordId = QStringLiteral("kept as written");
    return r;
}

// Builds an attachment that passes the read filter: non-blank id, name, hash and path, and a size
// above zero. Tests that change it must leave those intact if the attachment is to survive.
VeterinaryLabAttachment labFile(const char *id) {
    VeterinaryLabAttachment a;
    a.id = QString::fromLatin1(id);
    a.fileName = QStringLiteral("hemogram.pdf");
    a.mimeType = QStringLiteral("application/pdf");
    // Larger than a 32-bit integer can hold, so a size narrowed anywhere on the way would come
    // back changed.
    a.sizeBytes = 10'000'000'000;
    a.sha256 = QStringLiteral("ab12cd34");
    a.localRelativePath = QStringLiteral("vudi-vevev/branch-main/vet-lab-1/file.pdf");
    a.storageObjectKey = QStringLiteral("objects/file.pdf");
    a.storageSynced = true;
    a.addedByUserId = QStringLiteral("user-7");
    a.addedByName = QStringLiteral("Ayşe");
    a.addedAt = at(6, 14, 3);
    return a;
}

// The measurements have to satisfy the reader's rules, or the round trip would return fewer of
// them than were written.
VeterinaryLabResult fullLabResult() {
    VeterinaryLabResult r;
    fillCommon(r, "vet-lab-1");
    r.testName = QStringLiteral("Hemogram");
    r.requestedAt = at(6, 10);
    r.resultAt = at(6, 13);
    r.sampleType = QStringLiteral("Kan");
    r.laboratoryName = QStringLiteral("Merkez Lab");
    r.resultText = QStringLiteral("WBC yüksek");
    r.referenceText = QStringLiteral("6-17");
    r.interpretation = QStringLiteral("Enfeksiyon");
    r.notes = QStringLiteral("tekrar");
    // The first value, 18.25, lies above its range of 6 to 17. The range describes the value but
    // does not filter it, so the measurement stays. The second shows that a negative lower limit
    // is allowed.
    r.measurements = {{QStringLiteral("m1"), QStringLiteral("WBC"), 18.25, QStringLiteral("10^9/L"), 6.0, 17.0},
                      {QStringLiteral("m2"), QStringLiteral("HCT"), 40.0, QStringLiteral("%"), -1.5, 55.5}};
    r.attachments = {labFile("vet-lab-file-1")};
    return r;
}

// The imaging type differs from the fallback radiography, and the performed time is set because it
// is optional here.
VeterinaryImagingRecord fullImaging() {
    VeterinaryImagingRecord r;
    fillCommon(r, "vet-imaging-1");
    r.imagingType = VeterinaryImagingType::endoscopy;
    r.studyName = QStringLiteral("Gastroskopi");
    r.requestedAt = at(7, 10);
    r.performedAt = at(7, 11, 1);
    r.bodyRegion = QStringLiteral("Mide");
    r.projections = QStringLiteral("VD, LL");
    r.findings = QStringLiteral("Ülser yok");
    r.impression = QStringLiteral("Normal");
    r.notes = QStringLiteral("sedasyon");
    // Imaging has its own attachment type, so its fields are filled separately, although the
    // stored keys are the same as for lab files.
    VeterinaryImagingAttachment a;
    a.id = QStringLiteral("vet-imaging-file-1");
    a.fileName = QStringLiteral("görüntü.dcm");
    a.mimeType = QStringLiteral("application/dicom");
    a.sizeBytes = 2048;
    a.sha256 = QStringLiteral("ffee");
    a.localRelativePath = QStringLiteral("vudi-vevev/branch-main/vet-imaging-1/x.dcm");
    a.storageObjectKey = QStringLiteral("k");
    a.storageSynced = true;
    a.addedByUserId = QStringLiteral("user-7");
    a.addedByName = QStringLiteral("Ayşe");
    a.addedAt = at(7, 12);
    r.attachments = {a};
    return r;
}

// The largest fixture. Its status, times and entries have to agree with each other, because
// reading clears, fills, drops and sorts parts of a surgery; a value it would repair makes the
// round trip fail.
VeterinarySurgeryRecord fullSurgery() {
    VeterinarySurgeryRecord r;
    fillCommon(r, "vet-surgery-1");
    r.assistantStaffId = QStringLiteral("staff-2");
    r.surgeryType = VeterinarySurgeryType::orthopedic;
    r.operationName = QStringLiteral("Fraktür fiksasyonu");
    r.scheduledAt = at(8, 9);
    r.performedAt = at(8, 10, 77);
    // Needed for the performed time above to survive: for a planned or cancelled surgery, reading
    // clears it.
    r.status = VeterinarySurgeryStatus::completed;
    r.preoperativeDiagnosis = QStringLiteral("Femur kırığı");
    r.preoperativeAssessment = QStringLiteral("ASA II");
    r.anesthesiaType = VeterinaryAnesthesiaType::sedation;
    r.anesthesiaProtocol = QStringLiteral("Protokol");
    // One complete monitoring entry, with each reading set so that none is written as null.
    VeterinaryAnesthesiaMonitoringEntry m;
    m.id = QStringLiteral("mon-1");
    m.recordedAt = at(8, 10, 100);
    m.heartRateBpm = 110;
    m.respiratoryRateBpm = 18;
    m.spo2Percent = 98;
    m.temperatureC = 37.25;
    m.systolicBloodPressure = 120;
    m.diastolicBloodPressure = 80;
    m.meanArterialPressure = 93;
    m.etco2MmHg = 40;
    m.notes = QStringLiteral("stabil");
    m.createdByUserId = QStringLiteral("user-7");
    m.createdByName = QStringLiteral("Ayşe");
    // A copy that differs only in id and time. It comes second in the list because reading sorts
    // monitoring entries from oldest to newest.
    VeterinaryAnesthesiaMonitoringEntry later = m;
    later.id = QStringLiteral("mon-2");
    later.recordedAt = at(8, 11);
    r.anesthesiaMonitoringEntries = {m, later};
    // Name, unit and a quantity above zero are what keep a used item from being dropped on
    // reading. Name and unit have no outer spaces, since reading would trim them.
    VeterinarySurgeryUsedItem item;
    item.id = QStringLiteral("item-1");
    item.type = VeterinarySurgeryUsedItemType::implant;
    item.name = QStringLiteral("Plak");
    item.quantity = 1.5;
    item.unit = QStringLiteral("adet");
    item.administrationRoute = QStringLiteral("cerrahi");
    item.lotSerial = QStringLiteral("SN-1");
    item.notes = QStringLiteral("titanyum");
    item.stockItemId = QStringLiteral("stock-1");
    // The stock, ticket and used quantities differ, 2.0, 1.0 and 1.5, so values swapped between
    // them on one side show up.
    item.stockQuantity = 2.0;
    item.deductFromStock = true;
    item.addToTicket = true;
    item.ticketQuantity = 1.0;
    item.ticketUnitPrice = 1250.75;
    item.ticketTaxSpec = TaxSpec(20, TaxPriceMode::inclusive, TaxTreatment::taxable);
    item.createdByUserId = QStringLiteral("user-7");
    item.createdByName = QStringLiteral(" Ayşe ");  // the name is kept as stored
    r.usedItems = {item};
    r.recoveryStatus = VeterinarySurgeryRecoveryStatus::readyForDischarge;
    // The recovery entry has a pain score, readings and a note. Any content of that kind keeps it,
    // whereas a state of consciousness alone would not.
    VeterinarySurgeryRecoveryEntry rec;
    rec.id = QStringLiteral("rec-1");
    rec.recordedAt = at(8, 13);
    rec.consciousness = VeterinarySurgeryRecoveryConsciousness::alert;
    rec.painScore = 3;
    rec.temperatureC = 38.0;
    rec.heartRateBpm = 100;
    rec.respiratoryRateBpm = 20;
    rec.notes = QStringLiteral("uyanık");
    rec.createdByUserId = QStringLiteral("user-7");
    rec.createdByName = QStringLiteral("Ayşe");
    r.recoveryEntries = {rec};
    r.recoveryDischargedAt = at(9, 17);
    r.followUpAt = at(20, 10);
    r.dischargeInstructionsGiven = true;
    r.dischargeDietInstructions = QStringLiteral("diyet");
    r.dischargeActivityInstructions = QStringLiteral("kafes");
    r.dischargeWoundCareInstructions = QStringLiteral("yara");
    r.dischargeMedicationInstructions = QStringLiteral("ilaç");
    r.dischargeWarningSigns = QStringLiteral("kanama");
    // The chained assignments on this line and the next set all eight checklist flags, which the
    // checklist count test relies on to get 8.
    r.patientIdentityVerified = r.procedureSiteVerified = r.fastingVerified = r.ownerConsentConfirmed = true;
    r.allergyRiskReviewed = r.preopTestsReviewed = r.ivFluidPlanReady = r.equipmentSterilityReady = true;
    r.safetyChecklistNotes = QStringLiteral("tamam");
    r.procedureSummary = QStringLiteral("özet");
    r.findings = QStringLiteral("bulgu");
    r.complications = QStringLiteral("yok");
    r.postoperativePlan = QStringLiteral("plan");
    r.notes = QStringLiteral("not");
    r.agendaVisitStatus = VeterinaryAgendaVisitStatus::arrived;
    return r;
}

// A finished stay: status and discharge time are set together, because reading removes a discharge
// time from a stay that is marked admitted.
VeterinaryHospitalization fullHospitalization() {
    VeterinaryHospitalization r;
    fillCommon(r, "vet-hosp-1");
    r.admittedAt = at(11, 8);
    r.dischargedAt = at(13, 18, 5);
    r.status = VeterinaryHospitalizationStatus::discharged;
    r.ward = QStringLiteral("Kedi servisi");
    r.cageNumber = QStringLiteral("K-3");
    r.admissionReason = QStringLiteral("Kusma");
    r.diagnosis = QStringLiteral("Gastroenterit");
    r.carePlan = QStringLiteral("Sıvı");
    r.dietPlan = QStringLiteral("Açlık");
    r.dischargeSummary = QStringLiteral("İyileşti");
    r.notes = QStringLiteral("not");
    VeterinaryHospitalizationCareEntry e;
    e.id = QStringLiteral("care-2");
    e.recordedAt = at(12, 20);
    e.staffId = QStringLiteral("staff-3");
    e.type = VeterinaryHospitalizationCareType::medication;
    // The note is what keeps a care entry; readings alone are not enough.
    e.note = QStringLiteral("Antiemetik verildi");
    e.temperatureC = 38.75;
    e.heartRateBpm = 130;
    e.respiratoryRateBpm = 30;
    e.weightKg = 3.5;
    e.createdByUserId = QStringLiteral("user-7");
    e.createdByName = QStringLiteral("Ayşe");
    // One microsecond after the recorded time, so the two times cannot be exchanged unnoticed.
    e.createdAt = at(12, 20, 1);
    VeterinaryHospitalizationCareEntry earlier = e;
    earlier.id = QStringLiteral("care-1");
    earlier.recordedAt = at(11, 9);
    // Hospital care entries are sorted the opposite way to surgery monitoring. Storing the older
    // one first would make the text differ after reading.
    r.careEntries = {e, earlier};  // newest first
    return r;
}

}  // namespace

// First proves that the fixtures really set each optional, then round-trips them. An optional
// added to a record but not to its fixture is written as null and fails the first part.
TEST(VeterinaryRecords, EveryOptionalFieldSetSurvivesWriteReadWrite) {
    const std::string texts[] = {
        recordjson::recordText(fullExamination()),  recordjson::recordText(fullVaccination()),
        recordjson::recordText(fullPrescription()), recordjson::recordText(fullVital()),
        recordjson::recordText(fullLabResult()),    recordjson::recordText(fullImaging()),
        recordjson::recordText(fullSurgery()),      recordjson::recordText(fullHospitalization())};
    // Searches the whole text, nested entries included, so no fixture may contain the letters
    // "null" in one of its own texts.
    for (const std::string &text : texts) EXPECT_EQ(text.find("null"), std::string::npos) << text;

    expectRoundTrip(fullExamination(), "examination");
    expectRoundTrip(fullVaccination(), "vaccination");
    expectRoundTrip(fullPrescription(), "prescription");
    expectRoundTrip(fullVital(), "vital");
    expectRoundTrip(fullLabResult(), "lab");
    expectRoundTrip(fullImaging(), "imaging");
    expectRoundTrip(fullSurgery(), "surgery");
    expectRoundTrip(fullHospitalization(), "hospitalization");
}

// The counterpart of the test above: optionals are left absent, and nested entries hold just
// enough to pass the read filters.
TEST(VeterinaryRecords, EveryOptionalFieldAbsentSurvivesWriteReadWrite) {
    VeterinaryExamination exam;
    fillBare(exam, "e");
    VeterinaryVaccination vaccination;
    fillBare(vaccination, "v");
    VeterinaryPrescription prescription;
    fillBare(prescription, "p");
    // An item with nothing but an id is enough, as prescription items have no content filter.
    prescription.items = {VeterinaryPrescriptionItem{QStringLiteral("i"), {}, {}, {}, {}, {}, {}}};
    VeterinaryVitalRecord vital;
    fillBare(vital, "vt");
    vital.weightKg = 0.0;  // a record needs one reading to be kept
    VeterinaryLabResult lab;
    fillBare(lab, "l");
    // Starts from a full attachment and takes away only what may be missing: the storage key, the
    // synced flag and the adding user. The file data must stay, or the attachment would be
    // dropped.
    VeterinaryLabAttachment labAttachment = labFile("f");
    labAttachment.storageObjectKey.clear();
    labAttachment.storageSynced = false;
    labAttachment.addedByUserId.reset();
    lab.attachments = {labAttachment};
    // Covers no limits at all and an upper limit alone. The second value equals its limit of 4.0,
    // and the negative first value is as usable as any other.
    lab.measurements = {{QStringLiteral("m"), QStringLiteral("ALT"), -0.5, QString(), std::nullopt, std::nullopt},
                        {QStringLiteral("n"), QStringLiteral("AST"), 4, QString(), std::nullopt, 4.0}};
    VeterinaryImagingRecord imaging;
    fillBare(imaging, "im");
    VeterinarySurgeryRecord surgery;
    fillBare(surgery, "s");
    VeterinaryAnesthesiaMonitoringEntry monitoring;
    monitoring.id = QStringLiteral("m");
    // With no readings set, the note is the only content that keeps this entry.
    monitoring.notes = QStringLiteral("yalnız not");
    surgery.anesthesiaMonitoringEntries = {monitoring};
    VeterinarySurgeryRecoveryEntry recovery;
    recovery.id = QStringLiteral("r");
    // A pain score of 0 is a reading, not an absence, so it keeps the entry without a note.
    recovery.painScore = 0;
    surgery.recoveryEntries = {recovery};
    VeterinarySurgeryUsedItem item;
    item.id = QStringLiteral("u");
    item.name = QStringLiteral("Gazlı bez");
    // An eighth is exact in binary and above zero, so the item survives without stock or ticket
    // data.
    item.quantity = 0.125;
    item.unit = QStringLiteral("paket");
    surgery.usedItems = {item};
    VeterinaryHospitalization stay;
    fillBare(stay, "h");
    VeterinaryHospitalizationCareEntry care;
    care.id = QStringLiteral("c");
    // A care entry without text would be dropped, so this note stands in for otherwise absent
    // fields.
    care.note = QStringLiteral("yalnız not");
    stay.careEntries = {care};

    expectRoundTrip(exam, "examination");
    expectRoundTrip(vaccination, "vaccination");
    expectRoundTrip(prescription, "prescription");
    expectRoundTrip(vital, "vital");
    expectRoundTrip(lab, "lab");
    expectRoundTrip(imaging, "imaging");
    expectRoundTrip(surgery, "surgery");
    expectRoundTrip(stay, "hospitalization");
}

// Compares key order for each record and each nested entry type. Adding, removing or moving a
// stored key needs a matching change here.
TEST(VeterinaryRecords, StoredKeysStandInTheirOrder) {
    // The shared keys come in two blocks around the specific ones. The commas belong to the
    // blocks: head ends with one and tail starts with one, so the middle parts have none at their
    // edges.
    const std::string head = "id,businessId,branchId,customerId,petProfileId,staffId,";
    const std::string tail = ",isArchived,createdByUserId,createdByName,createdAt,updatedAt";
    // Lab and imaging attachments are separate types but must be stored with the same keys, so
    // both are checked against one list.
    const std::string attachment =
        "id,fileName,mimeType,sizeBytes,sha256,localRelativePath,storageObjectKey,storageSynced,addedByUserId,"
        "addedByName,addedAt";
    const VeterinarySurgeryRecord surgery = fullSurgery();
    const VeterinaryHospitalization stay = fullHospitalization();
    // Each row pairs a written text with its expected keys. Nested entries such as items,
    // measurements and monitoring get rows of their own, since a parent's row shows only the key
    // of the list.
    const std::pair<std::string, std::string> cases[] = {
        {recordjson::recordText(fullExamination()),
         head +
             "examinedAt,complaint,anamnesis,findings,diagnosisCategory,diagnosis,treatment,prescription,notes,"
             "controlAt,followUpSourceType,followUpSourceId,agendaVisitStatus" +
             tail},
        {recordjson::recordText(fullVaccination()),
         head +
             "careType,vaccineName,appliedAt,nextDueAt,repeatIntervalDays,lotNumber,manufacturer,notes,"
             "agendaVisitStatus" +
             tail},
        {recordjson::recordText(fullPrescription()), head + "examinationId,prescribedAt,diagnosis,items,notes" + tail},
        {recordjson::recordText(fullPrescription().items[0]),
         "id,medicineName,dose,frequency,duration,route,instructions"},
        {recordjson::recordText(fullVital()),
         head + "recordedAt,temperatureC,heartRateBpm,respiratoryRateBpm,weightKg,notes,source,sourceRecordId" + tail},
        {recordjson::recordText(fullLabResult()),
         head +
             "testName,requestedAt,resultAt,sampleType,laboratoryName,resultText,referenceText,interpretation,notes,"
             "measurements,attachments" +
             tail},
        {recordjson::recordText(fullLabResult().measurements[0]), "id,name,value,unit,referenceMin,referenceMax"},
        {recordjson::recordText(fullLabResult().attachments[0]), attachment},
        {recordjson::recordText(fullImaging().attachments[0]), attachment},
        {recordjson::recordText(fullImaging()),
         head +
             "imagingType,studyName,requestedAt,performedAt,bodyRegion,projections,findings,impression,notes,"
             "attachments" +
             tail},
        {recordjson::recordText(surgery),
         head +
             "assistantStaffId,surgeryType,operationName,scheduledAt,performedAt,status,preoperativeDiagnosis,"
             "preoperativeAssessment,anesthesiaType,anesthesiaProtocol,anesthesiaMonitoringEntries,usedItems,"
             "recoveryStatus,recoveryEntries,recoveryDischargedAt,followUpAt,dischargeInstructionsGiven,"
             "dischargeDietInstructions,dischargeActivityInstructions,dischargeWoundCareInstructions,"
             "dischargeMedicationInstructions,dischargeWarningSigns,patientIdentityVerified,procedureSiteVerified,"
             "fastingVerified,ownerConsentConfirmed,allergyRiskReviewed,preopTestsReviewed,ivFluidPlanReady,"
             "equipmentSterilityReady,safetyChecklistNotes,procedureSummary,findings,complications,"
             "postoperativePlan,notes,agendaVisitStatus" +
             tail},
        {recordjson::recordText(surgery.anesthesiaMonitoringEntries[0]),
         "id,recordedAt,heartRateBpm,respiratoryRateBpm,spo2Percent,temperatureC,systolicBloodPressure,"
         "diastolicBloodPressure,meanArterialPressure,etco2MmHg,notes,createdByUserId,createdByName"},
        {recordjson::recordText(surgery.usedItems[0]),
         "id,type,name,quantity,unit,administrationRoute,lotSerial,notes,stockItemId,stockQuantity,deductFromStock,"
         "addToTicket,ticketQuantity,ticketUnitPrice,ticketTaxSpec,createdByUserId,createdByName"},
        {recordjson::recordText(surgery.recoveryEntries[0]),
         "id,recordedAt,consciousness,painScore,temperatureC,heartRateBpm,respiratoryRateBpm,notes,createdByUserId,"
         "createdByName"},
        {recordjson::recordText(stay),
         head +
             "admittedAt,dischargedAt,status,ward,cageNumber,admissionReason,diagnosis,carePlan,dietPlan,"
             "dischargeSummary,notes,careEntries" +
             tail},
        {recordjson::recordText(stay.careEntries[0]),
         "id,recordedAt,staffId,type,note,temperatureC,heartRateBpm,respiratoryRateBpm,weightKg,createdByUserId,"
         "createdByName,createdAt"},
    };
    for (const auto &[text, keys] : cases) EXPECT_EQ(keysOf(text), keys) << text;
}

// Checks exact text, not just a round trip. A whole double is written as 38.0 but an integer as
// 72, absent readings are null, and a time has six fraction digits when it holds microseconds and
// three when it does not.
TEST(VeterinaryRecords, ValuesAreWrittenInTheirStoredForms) {
    VeterinaryVitalRecord r;
    r.id = QStringLiteral("v");
    r.recordedAt = LocalDateTime(2026, 1, 1, 9, 0, 0, 0, 5);
    r.temperatureC = 38;
    r.heartRateBpm = 72;
    // Values never set are written as the record was built: an empty branch and times at the start
    // of 1970. The fallbacks "branch-main" and the time of reading belong to the reader, so a
    // missing key and a default-built field are not the same.
    EXPECT_EQ(recordjson::recordText(r),
              R"({"id":"v","businessId":"vudi-vevev","branchId":"","customerId":"","petProfileId":"","staffId":"",)"
              R"("recordedAt":"2026-01-01T09:00:00.000005","temperatureC":38.0,"heartRateBpm":72,)"
              R"("respiratoryRateBpm":null,"weightKg":null,"notes":"","source":"manual","sourceRecordId":"",)"
              R"("isArchived":false,"createdByUserId":null,"createdByName":"","createdAt":"1970-01-01T00:00:00.000",)"
              R"("updatedAt":"1970-01-01T00:00:00.000"})");
}

// The shared fields are checked through an examination. Mistyped values fall back, except the
// creator's user id, which takes the number 42 as the text "42".
TEST(VeterinaryRecords, CommonFieldsFallBackAndUserIdsTakeTheirTextForm) {
    Reader reader;
    const auto exam = reader.read<VeterinaryExamination>(
        R"({"id":5,"businessId":3,"branchId":null,"staffId":false,"isArchived":"true","createdByUserId":42,)"
        R"("createdByName":7,"createdAt":"nope","examinedAt":"2026-02-01T10:00:00.123456","agendaVisitStatus":"Arrived"})");
    // The number 5 is not accepted as an id, so one is drawn from the kind's prefix and the first
    // free number, 100.
    EXPECT_EQ(exam.id, QStringLiteral("vet-exam#100"));
    EXPECT_EQ(exam.businessId, QStringLiteral("vudi-vevev"));
    EXPECT_EQ(exam.branchId, QStringLiteral("branch-main"));
    EXPECT_EQ(exam.staffId, QString());
    // The text "true" is not a boolean, so the record counts as not archived.
    EXPECT_FALSE(exam.isArchived);
    EXPECT_EQ(exam.createdByUserId, QStringLiteral("42"));
    EXPECT_EQ(exam.createdByName, QString());
    // A text that is no time and a missing one both give the time of reading.
    EXPECT_EQ(exam.createdAt, kReadNow);
    EXPECT_EQ(exam.updatedAt, kReadNow);
    // The six fraction digits split into 123 milliseconds and 456 microseconds.
    EXPECT_EQ(exam.examinedAt, LocalDateTime(2026, 2, 1, 10, 0, 0, 123, 456));
    EXPECT_FALSE(exam.controlAt.has_value());
    // Status names are case-sensitive, so "Arrived" is unknown and gives waiting.
    EXPECT_EQ(exam.agendaVisitStatus, VeterinaryAgendaVisitStatus::waiting);

    EXPECT_FALSE(reader.read<VeterinaryExamination>(R"({"createdByUserId":null})").createdByUserId.has_value());
    // An empty text is still a text: it stays as the id and is not replaced by a drawn one.
    EXPECT_EQ(reader.read<VeterinaryExamination>(R"({"id":""})").id, QString());
}

// The text "30" is not read as a number and leaves the interval at 0, while the number 14.9 loses
// its fraction and becomes 14.
TEST(VeterinaryRecords, VaccinationDefaults) {
    Reader reader;
    const auto v = reader.read<VeterinaryVaccination>(R"({"careType":"Vaccine","repeatIntervalDays":"30"})");
    EXPECT_EQ(v.vaccineName, QStringLiteral("Aşı"));
    // The capital letter makes "Vaccine" unknown, but the fallback is the same care type.
    EXPECT_EQ(v.careType, VeterinaryPreventiveCareType::vaccine);
    EXPECT_EQ(v.repeatIntervalDays, 0);
    EXPECT_EQ(v.appliedAt, kReadNow);
    EXPECT_EQ(reader.read<VeterinaryVaccination>(R"({"repeatIntervalDays":14.9})").repeatIntervalDays, 14);
    // A second care type proves that names really are matched, which the fallback above could not
    // show.
    EXPECT_EQ(reader.read<VeterinaryVaccination>(R"({"careType":"internalParasite"})").careType,
              VeterinaryPreventiveCareType::internalParasite);
}

// A prescription keeps each element of its list, because silently losing a medicine would change
// what it says. Broken parts become empty texts.
TEST(VeterinaryRecords, PrescriptionItemsAreNeverDropped) {
    Reader reader;
    const auto p = reader.read<VeterinaryPrescription>(
        R"({"id":"vet-rx-1","items":[5,{"id":7,"medicineName":"A","dose":3,"route":null},{"id":""}]})");
    ASSERT_EQ(p.items.size(), 3u);
    // The prescription itself took number 100, although its id was stored, so the first item gets
    // 101.
    EXPECT_EQ(p.items[0].id, QStringLiteral("vet-rx-item#101"));
    EXPECT_EQ(p.items[0].medicineName, QString());
    EXPECT_EQ(p.items[1].id, QStringLiteral("vet-rx-item#102"));
    EXPECT_EQ(p.items[1].medicineName, QStringLiteral("A"));
    EXPECT_EQ(p.items[1].dose, QString());
    // The third item keeps its empty id but still uses up number 103, which is why the sequence
    // ends at 104.
    EXPECT_EQ(p.items[2].id, QString());
    EXPECT_EQ(reader.sequence, 104);
    // An object in place of the array is not treated as a single item; the list is simply empty.
    EXPECT_TRUE(reader.read<VeterinaryPrescription>(R"({"items":{"id":"x"}})").items.empty());
}

// Reading returns a record in any case and keepAfterRead says whether it should stay. It needs at
// least one reading present and a source other than hospitalization.
TEST(VeterinaryRecords, VitalReadingsAndWhichRecordsAreKept) {
    struct Case {
        const char *json;
        bool kept;
        std::optional<double> temperature;
        std::optional<int> heartRate;
    };
    // A present key that is not null counts as a reading even when its value is unusable: the text
    // "80" gives 0 and keeps the record. Fractions are cut toward zero, so -72.9 becomes -72, and
    // 1e12 is held at the largest int. Only the exact lower-case source name marks a record as not
    // kept.
    const Case cases[] = {
        {R"({"notes":"yalnız not"})", false, std::nullopt, std::nullopt},
        {R"({"heartRateBpm":null,"temperatureC":null})", false, std::nullopt, std::nullopt},
        {R"({"heartRateBpm":"80"})", true, std::nullopt, 0},
        {R"({"temperatureC":38})", true, 38.0, std::nullopt},
        {R"({"heartRateBpm":72.9})", true, std::nullopt, 72},
        {R"({"heartRateBpm":-72.9})", true, std::nullopt, -72},
        {R"({"temperatureC":false})", true, 0.0, std::nullopt},
        {R"({"heartRateBpm":1e12})", true, std::nullopt, INT_MAX},
        {R"({"weightKg":0})", true, std::nullopt, std::nullopt},
        {R"({"temperatureC":38.5,"source":"hospitalization"})", false, 38.5, std::nullopt},
        {R"({"temperatureC":38.5,"source":"Hospitalization"})", true, 38.5, std::nullopt},
        {R"({"temperatureC":38.5,"source":7})", true, 38.5, std::nullopt},
    };
    for (const Case &c : cases) {
        Reader reader;
        const auto r = reader.read<VeterinaryVitalRecord>(c.json);
        // The row with temperature 38.5 from a hospitalization shows that the values are still
        // read there; only the verdict is false.
        EXPECT_EQ(r.keepAfterRead(), c.kept) << c.json;
        EXPECT_EQ(r.temperatureC, c.temperature) << c.json;
        EXPECT_EQ(r.heartRateBpm, c.heartRate) << c.json;
    }
    // An unknown source falls back to manual, so such a record is treated like one entered by
    // hand.
    Reader reader;
    const auto manual = reader.read<VeterinaryVitalRecord>(R"({"weightKg":4,"source":"other"})");
    EXPECT_EQ(manual.source, VeterinaryVitalSource::manual);
    EXPECT_DOUBLE_EQ(*manual.weightKg, 4.0);
}

// The number has four parts after RX: year, a four-digit part, a three-digit part and a
// six-character code. They come from the pieces of an id that starts with vet-rx, or from the
// creation year and the id's last characters if the id has another shape.
TEST(VeterinaryRecords, ClinicPrescriptionNumber) {
    struct Case {
        const char *id;
        const char *expected;
    };
    // Created in 2025; 1718000000000345 µs falls in June 2024.
    const Case cases[] = {
        {"vet-rx-1718000000000345-101-9f3c", "RX-2024-0101-345-009F3C"},
        {"VET-Rx-1718000000000345-101-9f3c", "RX-2024-0101-345-009F3C"},
        {"  vet-rx-1718000000000345-101-9f3c ", "RX-2024-0101-345-009F3C"},
        {"vet-rx-1718000000000345-101-9f3c-extra-pieces", "RX-2024-0101-345-009F3C"},
        {"ab-c", "RX-2025-0000-000-000ABC"},
        {"", "RX-2025-0000-000-000000"},
        {"vet-rx-1718000000000345-101", "RX-2025-0000-000-345101"},
        {"vetx-rx-1718000000000345-101-9f3c", "RX-2025-0000-000-019F3C"},
        {"vet-rx-abc-12-ff", "RX-2025-0012-000-0000FF"},
        {"vet-rx-+0012-1a2b-ç_d.e", "RX-1970-0012-012-0000DE"},
        {"vet-rx-5-123456-abcdef123", "RX-1970-3456-005-DEF123"},
        {"vet-rx-9000000000000000000-1-a", "RX-2025-0001-000-00000A"},
        {"vet-rx-99999999999999999999-1-a", "RX-2025-0001-000-00000A"},
        {"vet-rx--1-a", "RX-2025-0001-000-00000A"},
    };
    for (const Case &c : cases) {
        VeterinaryPrescription p;
        p.id = QString::fromUtf8(c.id);
        // The creation year 2025 differs from the years inside the ids, so the result shows which
        // of the two was used.
        p.createdAt = LocalDateTime(2025, 6, 1, 12);
        EXPECT_EQ(p.clinicPrescriptionNumber(), QString::fromLatin1(c.expected)) << c.id;
    }
}

// A measurement needs a non-blank id and name and a numeric value, and its lower limit may not
// exceed its upper one. Anything else in the list is left out, unlike the items of a prescription.
TEST(VeterinaryRecords, LabMeasurementsThatAreNotUsableAreDropped) {
    Reader reader;
    const auto r = reader.read<VeterinaryLabResult>(
        R"({"measurements":[)"
        R"({"id":"a","name":" WBC ","value":12,"unit":" 10^9/L ","referenceMin":"6","referenceMax":17},)"
        R"({"id":"b","name":"x","unit":"u"},)"
        R"({"id":"c","name":"x","value":"5"},)"
        R"({"id":"d","name":"  ","value":5},)"
        R"({"id":" ","name":"x","value":5},)"
        R"({"id":7,"name":"x","value":5},)"
        R"({"id":"e","name":"x","value":5,"referenceMin":5,"referenceMax":3},)"
        R"({"id":"f","name":"equal","value":4,"referenceMin":4,"referenceMax":4},)"
        R"(3,)"
        R"({"id":"g","name":"last","value":-1.5,"referenceMin":null}]})");
    // Of the ten elements, the first, the one with id 7, "equal" and "last" remain. Equal limits
    // are allowed, so 4 to 4 stays while 5 to 3 does not.
    ASSERT_EQ(r.measurements.size(), 4u);
    // Name and unit are trimmed on reading.
    EXPECT_EQ(r.measurements[0].name, QStringLiteral("WBC"));
    EXPECT_EQ(r.measurements[0].unit, QStringLiteral("10^9/L"));
    EXPECT_DOUBLE_EQ(r.measurements[0].value, 12.0);
    // A text limit is only ignored: the measurement stays with its upper limit alone.
    EXPECT_FALSE(r.measurements[0].referenceMin.has_value());
    EXPECT_EQ(r.measurements[0].referenceMax, 17.0);
    // It is the sixth element, and the result took 100, so its number is 106. The dropped elements
    // before it used up theirs as well.
    EXPECT_EQ(r.measurements[1].id, QStringLiteral("vet-lab-measure#106"));  // a number is no id
    EXPECT_EQ(r.measurements[2].name, QStringLiteral("equal"));
    EXPECT_EQ(r.measurements[3].name, QStringLiteral("last"));
    EXPECT_EQ(reader.sequence, 111);  // the result and each of its ten elements, kept or not

    EXPECT_EQ(r.testName, QStringLiteral("Tahlil"));
    EXPECT_TRUE(reader.read<VeterinaryLabResult>(R"({"measurements":{"id":"a"}})").measurements.empty());
}

// An attachment without a name, a hash, a path or a positive size cannot point to a file, so it is
// left out. Lab results also refuse a blank id, which imaging accepts.
TEST(VeterinaryRecords, AttachmentsWithoutAUsableFileAreDropped) {
    // Split in two so that the last part of the test can leave the name out. The size 12.9 is read
    // as 12.
    const std::string file = R"("sha256":"ab","localRelativePath":"b/c/a.pdf","sizeBytes":12.9)";
    const std::string good = R"("fileName":"a.pdf",)" + file;
    struct Case {
        std::string element;
        bool keptAsLab;
        bool keptAsImaging;
    };
    // Rows spoil a field by repeating its key after the good value; the later one wins, so
    // "sizeBytes" 0 replaces 12.9. A text size counts as no size. A name of the wrong kind gets
    // the default name and passes, but a blank text name is kept as blank and fails.
    const Case cases[] = {
        {R"({"id":"f",)" + good + "}", true, true},
        {R"({"id":"  ",)" + good + "}", false, true},
        {"{" + good + "}", true, true},  // a drawn id
        {R"({"id":"f",)" + good + R"(,"sizeBytes":0})", false, false},
        {R"({"id":"f",)" + good + R"(,"sizeBytes":"12"})", false, false},
        {R"({"id":"f",)" + good + R"(,"sha256":" "})", false, false},
        {R"({"id":"f",)" + good + R"(,"localRelativePath":""})", false, false},
        {R"({"id":"f",)" + good + R"(,"fileName":" "})", false, false},
        {R"({"id":"f",)" + good + R"(,"fileName":5})", true, true},  // the read default name
        {"5", false, false},
    };
    // The same text is read as a lab result and as an imaging record, so any difference between
    // the two comes from their rules and not from the data.
    for (const Case &c : cases) {
        Reader reader;
        const std::string lab = R"({"attachments":[)" + c.element + "]}";
        EXPECT_EQ(reader.read<VeterinaryLabResult>(lab).attachments.size(), c.keptAsLab ? 1u : 0u) << c.element;
        EXPECT_EQ(reader.read<VeterinaryImagingRecord>(lab).attachments.size(), c.keptAsImaging ? 1u : 0u) << c.element;
    }

    Reader reader;
    // Only imaging can show the fields of an attachment with a blank id, as a lab result would
    // drop it.
    const std::string stored = R"({"attachments":[{"id":"  ","addedByUserId":9,)" + good + "}]}";
    const auto imaging = reader.read<VeterinaryImagingRecord>(stored);
    ASSERT_EQ(imaging.attachments.size(), 1u);
    const VeterinaryImagingAttachment &a = imaging.attachments[0];
    // The blank id is kept as stored, neither trimmed nor replaced by a drawn one.
    EXPECT_EQ(a.id, QStringLiteral("  "));
    EXPECT_EQ(a.sizeBytes, 12);
    EXPECT_EQ(a.mimeType, QStringLiteral("application/octet-stream"));
    EXPECT_EQ(a.storageObjectKey, QString());
    EXPECT_FALSE(a.storageSynced);
    // The adding user's id takes the text form of a number, like the creator's id of a record.
    EXPECT_EQ(a.addedByUserId, QStringLiteral("9"));
    EXPECT_EQ(a.addedAt, kReadNow);

    // A null name gives the default name, which differs between the two kinds.
    const std::string nameless = R"({"attachments":[{"fileName":null,)" + file + "}]}";
    EXPECT_EQ(reader.read<VeterinaryLabResult>(nameless).attachments.at(0).fileName, QStringLiteral("Tahlil dosyası"));
    EXPECT_EQ(reader.read<VeterinaryImagingRecord>(nameless).attachments.at(0).fileName,
              QStringLiteral("goruntuleme-dosyasi"));
}

// An unknown type such as "xray" gives radiography. An empty performed time means not performed,
// while the missing requested time becomes the time of reading.
TEST(VeterinaryRecords, ImagingDefaults) {
    Reader reader;
    const auto r = reader.read<VeterinaryImagingRecord>(R"({"imagingType":"xray","performedAt":""})");
    EXPECT_EQ(r.imagingType, VeterinaryImagingType::radiography);
    EXPECT_EQ(r.studyName, QStringLiteral("Görüntüleme"));
    EXPECT_EQ(r.requestedAt, kReadNow);
    EXPECT_FALSE(r.performedAt.has_value());
    EXPECT_EQ(reader.read<VeterinaryImagingRecord>(R"({"imagingType":"mri"})").imagingType, VeterinaryImagingType::mri);
}

// A stored path is joined to a root folder, so one that could leave it or mean something else on
// Windows must be refused before it is used.
TEST(VeterinaryRecords, UnsafeAttachmentPathsNeverReachTheFileSystem) {
    struct Case {
        const char *path;
        bool safe;
    };
    // Refused are absolute paths, empty, "." and ".." parts, backslashes, colons, control
    // characters and parts that end in a dot or a space. Windows device names are refused whatever
    // their case or extension, but only as the whole base name: com1.pdf is out, while com10.pdf
    // and console.pdf pass.
    const Case cases[] = {
        {"vudi-vevev/branch-main/vet-lab-1/vet-lab-file-1-ab12cd34.pdf", true},
        {"a", true},
        {"a/.hidden", true},
        {"a/b c/d", true},
        {"tahlil/görüntü.png", true},
        {"", false},
        {"/etc/passwd", false},
        {"../outside.pdf", false},
        {"a/../../outside.pdf", false},
        {"a/..", false},
        {"a/./b", false},
        {".", false},
        {"a//b", false},
        {"a/b/", false},
        {"a\\..\\b", false},
        {"C:/Windows/x", false},
        {"c:x", false},
        {"a/file.pdf:stream", false},
        {"a/b./c", false},
        {"a/b /c", false},
        {"a/b\t", false},
        {"a/b\xc2\xa0", false},  // a no-break space at the end
        {"a/\nb", false},
        {"a/CON", false},
        {"a/nul.txt", false},
        {"a/com1.pdf", false},
        {"a/LPT9", false},
        {"a/console.pdf", true},
        {"a/com10.pdf", true},
    };
    for (const Case &c : cases) {
        const QString path = QString::fromUtf8(c.path);
        EXPECT_EQ(isSafeRelativeAttachmentPath(path), c.safe) << c.path;
        // An empty result is the sign of refusal, so callers of attachmentLocalFilePath must check
        // for it before they open anything.
        EXPECT_EQ(attachmentLocalFilePath(QStringLiteral("/data/lab"), path).isEmpty(), !c.safe) << c.path;
    }
    // The zero character is joined in by hand, because a plain string literal passed as a pointer
    // would end there and hide the rest.
    EXPECT_FALSE(isSafeRelativeAttachmentPath(QStringLiteral("a/b") + QChar(0) + QStringLiteral("c")));
    EXPECT_EQ(attachmentLocalFilePath(QStringLiteral("/data/lab"), QStringLiteral("b/c/a.pdf")),
              QStringLiteral("/data/lab/b/c/a.pdf"));
    // Without a root folder the result is empty too; otherwise the relative path would be resolved
    // against the working directory.
    EXPECT_EQ(attachmentLocalFilePath(QString(), QStringLiteral("a.pdf")), QString());
}

// Only a completed surgery has a performed time after reading. If it lacks one, the scheduled time
// is used, so code that handles a completed surgery can count on the value.
TEST(VeterinaryRecords, SurgeryPerformanceTimeFollowsItsStatus) {
    const LocalDateTime scheduled(2026, 2, 1, 9);
    const LocalDateTime performed(2026, 2, 1, 10, 30);
    struct Case {
        const char *json;
        std::optional<LocalDateTime> performedAt;
    };
    // The second row has no status and counts as planned, so its performed time is dropped. In the
    // last row the 7 is no time and the scheduled time is missing too, which itself fell back to
    // the time of reading.
    const Case cases[] = {
        {R"({"status":"planned","scheduledAt":"2026-02-01T09:00:00.000","performedAt":"2026-02-01T10:30:00.000"})",
         std::nullopt},
        {R"({"scheduledAt":"2026-02-01T09:00:00.000","performedAt":"2026-02-01T10:30:00.000"})", std::nullopt},
        {R"({"status":"cancelled","performedAt":"2026-02-01T10:30:00.000"})", std::nullopt},
        {R"({"status":"completed","scheduledAt":"2026-02-01T09:00:00.000","performedAt":"2026-02-01T10:30:00.000"})",
         performed},
        {R"({"status":"completed","scheduledAt":"2026-02-01T09:00:00.000"})", scheduled},
        {R"({"status":"completed","performedAt":7})", kReadNow},
    };
    for (const Case &c : cases) {
        Reader reader;
        EXPECT_EQ(reader.read<VeterinarySurgeryRecord>(c.json).performedAt, c.performedAt) << c.json;
    }
    Reader reader;
    // "Completed" with a capital is unknown and gives planned, so a misspelt status also costs the
    // surgery its performed time.
    const auto bare = reader.read<VeterinarySurgeryRecord>(R"({"status":"Completed"})");
    EXPECT_EQ(bare.status, VeterinarySurgeryStatus::planned);
    EXPECT_EQ(bare.surgeryType, VeterinarySurgeryType::softTissue);
    EXPECT_EQ(bare.anesthesiaType, VeterinaryAnesthesiaType::general);
    EXPECT_EQ(bare.recoveryStatus, VeterinarySurgeryRecoveryStatus::notStarted);
    EXPECT_EQ(bare.operationName, QStringLiteral("Operasyon"));
    // The number 1 does not tick a checklist point; only a real boolean does.
    EXPECT_FALSE(reader.read<VeterinarySurgeryRecord>(R"({"patientIdentityVerified":1})").patientIdentityVerified);
}

// Monitoring entries without a time use the performed time as stored, before the status rule
// clears it. Recovery entries use the performed time that is left after that rule, or else the
// scheduled time.
TEST(VeterinaryRecords, SurgeryEntriesWithoutATimeTakeOneOfTheSurgery) {
    // This is the second half of a JSON object. The head of each row opens it and ends with a
    // comma, so the two must be joined to be valid.
    const char *entries = R"("anesthesiaMonitoringEntries":[{"id":"m","spo2Percent":98}],)"
                          R"("recoveryEntries":[{"id":"r","notes":"uyanık"}]})";
    struct Case {
        std::string head;
        LocalDateTime monitoring;
        LocalDateTime recovery;
    };
    const LocalDateTime scheduled(2026, 2, 1, 9);
    const LocalDateTime performed(2026, 2, 1, 10, 30);
    // The cancelled row is the one that separates the two rules: monitoring gets 10:30 and
    // recovery gets 9:00. With no times stored at all, both end up at the time of reading.
    const Case cases[] = {
        // A cancelled surgery still holding a performance time: monitoring took place then.
        {R"({"status":"cancelled","scheduledAt":"2026-02-01T09:00:00.000","performedAt":"2026-02-01T10:30:00.000",)",
         performed, scheduled},
        {R"({"status":"completed","scheduledAt":"2026-02-01T09:00:00.000","performedAt":"2026-02-01T10:30:00.000",)",
         performed, performed},
        {R"({"status":"completed","scheduledAt":"2026-02-01T09:00:00.000",)", scheduled, scheduled},
        {R"({"status":"completed",)", kReadNow, kReadNow},
    };
    for (const Case &c : cases) {
        Reader reader;
        const auto s = reader.read<VeterinarySurgeryRecord>(c.head + entries);
        // The size checks must stop the test, since the lines below index into both lists.
        ASSERT_EQ(s.anesthesiaMonitoringEntries.size(), 1u) << c.head;
        ASSERT_EQ(s.recoveryEntries.size(), 1u) << c.head;
        EXPECT_EQ(s.anesthesiaMonitoringEntries[0].recordedAt, c.monitoring) << c.head;
        EXPECT_EQ(s.recoveryEntries[0].recordedAt, c.recovery) << c.head;
    }
}

// Entries are filtered first by content and then sorted by time from oldest to newest. Both lists
// are stored here in the wrong order on purpose.
TEST(VeterinaryRecords, SurgeryEntriesWithoutContentAreDroppedAndTheRestSorted) {
    Reader reader;
    const auto s = reader.read<VeterinarySurgeryRecord>(
        R"({"anesthesiaMonitoringEntries":[)"
        R"({"id":"late","recordedAt":"2026-02-01T11:00:00.000","heartRateBpm":"x"},)"
        R"({"id":"blank","recordedAt":"2026-02-01T10:00:00.000","notes":"   "},)"
        R"({"id":"early","recordedAt":"2026-02-01T10:00:00.000","spo2Percent":98}],)"
        R"("usedItems":[)"
        R"({"id":"zero","name":"a","quantity":0,"unit":"ml"},)"
        R"({"id":"noname","name":" ","quantity":1,"unit":"ml"},)"
        R"({"id":"nounit","name":"a","quantity":1,"unit":" "},)"
        R"({"id":"textqty","name":"a","quantity":"2","unit":"ml"},)"
        R"({"name":"  Gazlı bez ","quantity":2,"unit":" adet ","type":"Implant","lotSerial":" L1 ","stockItemId":5,)"
        R"("createdByName":" Ayşe ","createdByUserId":3}],)"
        R"("recoveryEntries":[)"
        R"({"id":"r2","recordedAt":"2026-02-02T10:00:00.000","painScore":2},)"
        R"({"id":"conscious","recordedAt":"2026-02-01T10:00:00.000","consciousness":"alert"},)"
        R"({"id":"r1","recordedAt":"2026-02-01T10:00:00.000","notes":"not","consciousness":"dazed"}]})");
    // "blank" has neither a reading nor a real note and is gone. "late" stays because its heart
    // rate is present, although the text "x" is read as 0.
    ASSERT_EQ(s.anesthesiaMonitoringEntries.size(), 2u);
    EXPECT_EQ(s.anesthesiaMonitoringEntries[0].id, QStringLiteral("early"));
    EXPECT_EQ(s.anesthesiaMonitoringEntries[1].id, QStringLiteral("late"));
    EXPECT_EQ(s.anesthesiaMonitoringEntries[1].heartRateBpm, 0);

    // Four of the five items fail: zero quantity, blank name, blank unit and a quantity given as
    // text.
    ASSERT_EQ(s.usedItems.size(), 1u);
    const VeterinarySurgeryUsedItem &item = s.usedItems[0];
    // The surgery takes 100, the three monitoring entries 101 to 103 and the five items 104 to
    // 108, so the last item has 108. Reading the lists in another order would change it.
    EXPECT_EQ(item.id, QStringLiteral("vet-surgery-item#108"));
    EXPECT_EQ(item.name, QStringLiteral("Gazlı bez"));
    EXPECT_EQ(item.unit, QStringLiteral("adet"));
    EXPECT_EQ(item.lotSerial, QStringLiteral("L1"));
    EXPECT_EQ(item.stockItemId, QString());
    // "Implant" does not match in case, so the type is other.
    EXPECT_EQ(item.type, VeterinarySurgeryUsedItemType::other);
    EXPECT_EQ(item.ticketTaxSpec, kDefaultTaxSpec);
    // Name, unit and lot are trimmed, but the creator's name is kept with its spaces.
    EXPECT_EQ(item.createdByName, QStringLiteral(" Ayşe "));
    EXPECT_EQ(item.createdByUserId, QStringLiteral("3"));

    // "conscious" is dropped, as a state of consciousness is not content by itself. The unknown
    // state "dazed" becomes drowsy and does no harm to r1, which has a note.
    ASSERT_EQ(s.recoveryEntries.size(), 2u);
    EXPECT_EQ(s.recoveryEntries[0].id, QStringLiteral("r1"));
    EXPECT_EQ(s.recoveryEntries[0].consciousness, VeterinarySurgeryRecoveryConsciousness::drowsy);
    EXPECT_EQ(s.recoveryEntries[1].id, QStringLiteral("r2"));
    EXPECT_EQ(reader.sequence, 112);  // the surgery and each of its eleven entries, kept or not
}

// The text uses a decimal comma and at most three decimals, and drops trailing zeros of the
// fraction only: 100 stays 100.
TEST(VeterinaryRecords, UsedItemQuantityTextAndChecklistCount) {
    struct Case {
        double quantity;
        const char *unit;
        const char *expected;
    };
    // 0.0004 rounds to 0 and is shown without decimals. Large numbers get no thousands separator.
    // The unit is trimmed, and an empty one leaves no space after the number.
    const Case cases[] = {
        {2.5, "ml", "2,5 ml"},   {3, " adet ", "3 adet"}, {1.25, "", "1,25"},
        {0, "ml", "0 ml"},       {10, "ml", "10 ml"},     {100, "", "100"},
        {0.125, "g", "0,125 g"}, {0.0004, "g", "0 g"},    {1234567.5, "", "1234567,5"},
    };
    for (const Case &c : cases) {
        VeterinarySurgeryUsedItem item;
        item.quantity = c.quantity;
        item.unit = QString::fromUtf8(c.unit);
        EXPECT_EQ(item.quantityText(), QString::fromUtf8(c.expected)) << c.quantity;
    }

    VeterinarySurgeryRecord surgery;
    EXPECT_EQ(surgery.safetyChecklistCompletedCount(), 0);
    // The fixture ticks all eight points, so a flag missing from the count would give 7.
    EXPECT_EQ(fullSurgery().safetyChecklistCompletedCount(), 8);
    surgery.fastingVerified = surgery.equipmentSterilityReady = true;
    EXPECT_EQ(surgery.safetyChecklistCompletedCount(), 2);
}

// After reading, a discharged stay has a discharge time and an admitted one has none. The status
// is taken first if it is a known name; otherwise the presence of a discharge time decides.
TEST(VeterinaryRecords, HospitalStayStatusAndDischargeAgree) {
    struct Case {
        const char *json;
        VeterinaryHospitalizationStatus status;
        std::optional<LocalDateTime> dischargedAt;
    };
    const LocalDateTime admitted(2026, 2, 1, 9);
    const LocalDateTime discharged(2026, 2, 3, 18);
    // A discharged stay without a time takes its admission time. An explicit "admitted" beats a
    // stored discharge time, which is cleared. "Discharged" with a capital is unknown, but the
    // discharge time beside it leads to the same status. In the last row the admission time is
    // missing too, so both are the time of reading.
    const Case cases[] = {
        {R"({"admittedAt":"2026-02-01T09:00:00.000","status":"discharged"})",
         VeterinaryHospitalizationStatus::discharged, admitted},
        {R"({"admittedAt":"2026-02-01T09:00:00.000","status":"admitted","dischargedAt":"2026-02-03T18:00:00.000"})",
         VeterinaryHospitalizationStatus::admitted, std::nullopt},
        {R"({"admittedAt":"2026-02-01T09:00:00.000","dischargedAt":"2026-02-03T18:00:00.000"})",
         VeterinaryHospitalizationStatus::discharged, discharged},
        {R"({"status":"Discharged","dischargedAt":"2026-02-03T18:00:00.000"})",
         VeterinaryHospitalizationStatus::discharged, discharged},
        {R"({"status":"gone"})", VeterinaryHospitalizationStatus::admitted, std::nullopt},
        {R"({"status":"discharged"})", VeterinaryHospitalizationStatus::discharged, kReadNow},
    };
    for (const Case &c : cases) {
        Reader reader;
        const auto stay = reader.read<VeterinaryHospitalization>(c.json);
        EXPECT_EQ(stay.status, c.status) << c.json;
        EXPECT_EQ(stay.dischargedAt, c.dischargedAt) << c.json;
    }
}

// A care entry needs a note, even if it has readings. The rest are sorted from newest to oldest.
TEST(VeterinaryRecords, CareEntriesNeedTextAndReadNewestFirst) {
    Reader reader;
    const auto stay = reader.read<VeterinaryHospitalization>(
        R"({"admittedAt":"2026-02-01T09:00:00.000","careEntries":[)"
        R"({"id":"readings","note":"  ","temperatureC":39.5,"recordedAt":"2026-02-05T09:00:00.000"},)"
        R"({"id":"untimed","note":"Kabul","type":"bath"},)"
        R"({"id":"latest","note":"Mama verildi","recordedAt":"2026-02-02T09:00:00.000","type":"feeding",)"
        R"("heartRateBpm":null,"weightKg":"4"}]})");
    // "readings" would have been the newest, but its note is blank, so it is dropped and "latest"
    // leads.
    ASSERT_EQ(stay.careEntries.size(), 2u);
    EXPECT_EQ(stay.careEntries[0].id, QStringLiteral("latest"));
    EXPECT_EQ(stay.careEntries[0].type, VeterinaryHospitalizationCareType::feeding);
    // Null leaves a reading absent, whereas the text "4" for the weight counts as present and
    // gives 0.
    EXPECT_FALSE(stay.careEntries[0].heartRateBpm.has_value());
    EXPECT_EQ(stay.careEntries[0].weightKg, 0.0);
    EXPECT_EQ(stay.careEntries[1].id, QStringLiteral("untimed"));
    // An entry without a time takes the admission time, which puts it behind the later one in the
    // list.
    EXPECT_EQ(stay.careEntries[1].recordedAt, LocalDateTime(2026, 2, 1, 9));
    EXPECT_EQ(stay.careEntries[1].type, VeterinaryHospitalizationCareType::clinicalNote);
    // The creation time does not follow the admission time; when missing it is the time of
    // reading.
    EXPECT_EQ(stay.careEntries[1].createdAt, kReadNow);
}

// Fills a store with customers that each stand for one case of the owner rule. The members are
// built before the constructor body runs, so the store can be filled there even though it is
// declared further down.
class VeterinaryOwnerRule : public ::testing::Test {
protected:
    VeterinaryOwnerRule() {
        // One customer with a current pet, an archived pet and a profile that is not a pet, to
        // show which of these can own a record.
        addCustomer("c1", "branch-main", {{"pet-1", "pet", false}, {"pet-old", "pet", true}, {"kid", "child", false}});
        addCustomer("c2", "branch-2", {{"pet-2", "pet", false}});
        // The same customer id is added twice, first without profiles, so a lookup that stops at
        // the first match would miss pet-3.
        addCustomer("c3", "branch-main", {});
        addCustomer("c3", "branch-main", {{"pet-3", "pet", false}});  // a later duplicate counts too
        // A pet with an empty id, to show that an empty pet id in a record does not match it.
        addCustomer("c4", "branch-main", {{"", "pet", false}});
    }
    // A short form of a linked profile with just the fields the rule looks at.
    struct Profile {
        const char *id;
        const char *type;
        bool archived;
    };
    // Adds a customer without checking whether the id is already there, which is what makes the
    // duplicate possible.
    void addCustomer(const char *id, const char *branch, std::initializer_list<Profile> profiles) {
        auto customer = std::make_shared<Customer>();
        customer->id = QString::fromLatin1(id);
        customer->branchId = QString::fromLatin1(branch);
        for (const Profile &p : profiles) {
            CustomerLinkedProfile profile;
            profile.id = QString::fromLatin1(p.id);
            profile.profileType = QString::fromLatin1(p.type);
            profile.isArchived = p.archived;
            customer->linkedProfiles.push_back(profile);
        }
        store.customers.push_back(customer);
    }

    TestEnvironment env;
    AppStore store;
};

// Customer, pet and branch have to agree. A missing or null branch counts as the main branch, as
// it does when a record is read.
TEST_F(VeterinaryOwnerRule, KeepsOnlyRecordsOfAKnownPetOfACustomerInTheRecordsBranch) {
    struct Case {
        const char *element;
        bool kept;
    };
    // An archived pet still owns its records, but a child profile does not, and neither does
    // another customer's pet. Ids are case-sensitive. Pet-2 is refused without a branch, since its
    // customer belongs to branch-2. If a key is repeated, the last value counts, as in the row
    // that ends with pet-1. A number as customer id or an element that is no object has no owner.
    const Case cases[] = {
        {R"({"branchId":"branch-main","customerId":"c1","petProfileId":"pet-1"})", true},
        {R"({"customerId":"c1","petProfileId":"pet-1"})", true},
        {R"({"branchId":null,"customerId":"c1","petProfileId":"pet-1"})", true},
        {R"({"branchId":"branch-main","customerId":"c1","petProfileId":"pet-old"})", true},
        {R"({"branchId":"branch-2","customerId":"c1","petProfileId":"pet-1"})", false},
        {R"({"customerId":"c2","petProfileId":"pet-2"})", false},
        {R"({"branchId":"branch-2","customerId":"c2","petProfileId":"pet-2"})", true},
        {R"({"customerId":"c1","petProfileId":"kid"})", false},
        {R"({"customerId":"c1","petProfileId":"pet-2"})", false},
        {R"({"customerId":"c1","petProfileId":"PET-1"})", false},
        {R"({"customerId":"c1"})", false},
        {R"({"customerId":"c4","petProfileId":""})", false},
        {R"({"customerId":"c3","petProfileId":"pet-3"})", true},
        {R"({"customerId":5,"petProfileId":"pet-1"})", false},
        {R"({"customerId":"c1","petProfileId":"x","petProfileId":"pet-1"})", true},
        {R"({})", false},
        {R"(7)", false},
    };
    Reader reader;
    // Built once from the filled store and then asked for each row, while the free function takes
    // the store on each call. Both must give the same answer, so a change to the rule has to reach
    // both.
    const ClinicalRecordOwners owners(store);
    for (const Case &c : cases) {
        const JsonValue element = reader.parse(c.element);
        EXPECT_EQ(owners.hasOwner(element), c.kept) << c.element;
        EXPECT_EQ(clinicalRecordHasOwner(store, element), c.kept) << c.element;
    }
}

// The check looks at the raw JSON, so such a record can be recognised without reading it and
// without drawing an id. Only an object whose source is exactly "hospitalization" counts; the same
// word inside an array does not.
TEST(VeterinaryRecords, DerivedVitalRecordsAreRecognisedBeforeReading) {
    const std::pair<const char *, bool> cases[] = {
        {R"({"source":"hospitalization"})", true},
        {R"({"source":"manual"})", false},
        {R"({"source":"Hospitalization"})", false},
        {R"({"source":null})", false},
        {R"({})", false},
        {R"(["hospitalization"])", false},
    };
    Reader reader;
    for (const auto &[json, derived] : cases) EXPECT_EQ(isDerivedVitalRecord(reader.parse(json)), derived) << json;
}
