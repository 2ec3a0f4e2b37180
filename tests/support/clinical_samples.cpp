/*
 * Fills hand-written veterinary records for one pet and turns them into export documents. Each
 * block of nineDocuments makes a record with the shared owner, pet and staff fields, sets the
 * fields of its kind and hands it to the matching document builder, so the order of the blocks is
 * the order of the result. The last document takes its input from historyRecords, which can also
 * be called alone for a list of a chosen length. Nothing is random: optional fields are switched
 * on and off by the remainder of the loop index, so the output is the same on each run.
 */
#include "support/clinical_samples.h"

#include "core/records/customer.h"
#include "core/records/veterinary.h"

namespace clinicalsamples {
namespace {

// Sets only the fields that the clinical kinds used here have in common; the date, status and
// contents stay at the defaults of T until the caller fills them. The branch comes from the owner,
// not from the pet or the staff member. T must have all the members named below, or the template
// does not compile.
template <class T>
std::shared_ptr<T> record(const Patient &p, const QString &id, const QString &staffId) {
    auto r = std::make_shared<T>();
    r->id = id;
    r->branchId = p.owner.branchId;
    r->customerId = p.owner.id;
    r->petProfileId = p.pet.id;
    r->staffId = staffId;
    r->createdByName = QStringLiteral("Şükrü Öztürk");
    return r;
}

// All fixed times lie in February 2026, so day must stay within 1 to 28; the latest used is at(28,
// 10), the follow-up of the surgery.
LocalDateTime at(int day, int hour, int minute = 0) { return LocalDateTime(2026, 2, day, hour, minute); }

// A paragraph much longer than the other texts. It goes into long text fields here and also into
// every fourth care note of the stay, so short and long notes follow one another in one list.
const QString kLongFinding = QStringLiteral(
    "Genel durum iyi, mukozalar pembe, kapiller dolum zamanı 2 saniyenin altında. Sağ kulakta eritem ve kahverengi "
    "akıntı; sol kulak temiz. Abdominal palpasyonda ağrı yok, lenf yumrularında büyüme izlenmedi. Deri turgoru "
    "normal, tüylerde hafif dökülme. Dişlerde tartar (derece 2), ağız kokusu mevcut; sahibine diş bakımı önerildi.");

// Each field depends on a different remainder of i, which mixes filled and empty cells. Item 0 is
// 0.5 ml of the first name with a note but no route or lot; item 9 is 2.75 ml of the second name
// with route IV, no lot and no note.
VeterinarySurgeryUsedItem usedItem(int i) {
    static const char *names[] = {"Propofol",   "İzofluran", "Sütür 3/0 PGA", "Steril gazlı bez",
                                  "Meloksikam", "Sefazolin", "IV kanül 22G",  "Ringer laktat"};
    VeterinarySurgeryUsedItem item;
    item.type = static_cast<VeterinarySurgeryUsedItemType>(i % 4);
    // The table has eight names, so from the ninth item on the index is added: item 8 becomes
    // "Propofol (8)" and stays distinct from item 0.
    item.name = QString::fromUtf8(names[i % 8]) + (i >= 8 ? QStringLiteral(" (%1)").arg(i) : QString());
    item.quantity = 0.5 + i * 0.25;
    item.unit = i % 3 == 0 ? QStringLiteral("ml") : QStringLiteral("adet");
    item.administrationRoute = i % 2 ? QStringLiteral("IV") : QString();
    item.lotSerial = i % 3 ? QStringLiteral("LOT-%1-ĞÜŞ").arg(2400 + i) : QString();
    item.notes = i % 5 == 0 ? QStringLiteral("Premedikasyon sonrası uygulandı; reaksiyon izlenmedi.") : QString();
    return item;
}

}  // namespace

// The documents are built from records that live only in this function; the store, owner and pet
// are borrowed from the Patient, whose references must be valid during the call.
std::vector<ExportDocumentData> nineDocuments(const Patient &p) {
    std::vector<ExportDocumentData> out;

    auto exam = record<VeterinaryExamination>(p, QStringLiteral("vet-exam-1"), p.vetId);
    exam->examinedAt = at(10, 14, 30);
    exam->complaint = QStringLiteral("Kulak kaşıntısı, baş sallama; iştahsızlık (2 gündür).");
    exam->anamnesis = QStringLiteral("Aşıları güncel. Geçen ay banyo yaptırılmış. Çağrı Işık'ın bakımında.");
    exam->findings = kLongFinding;
    exam->diagnosis = QStringLiteral("Otitis externa (sağ)");
    exam->treatment = QStringLiteral("Kulak temizliği yapıldı; topikal damla başlandı.");
    exam->prescription = QStringLiteral("Otomax damla 2x1, 7 gün");
    exam->notes = QStringLiteral("Bir hafta sonra kontrol.\nSahibi bilgilendirildi.");
    exam->controlAt = at(17, 10);
    out.push_back(veterinaryExaminationDocument(*exam, p.owner, p.pet, p.store));

    auto rx = record<VeterinaryPrescription>(p, QStringLiteral("vet-rx-1770733800000000-104-9f3c2a"), p.vetId);
    rx->prescribedAt = at(10, 15);
    rx->diagnosis = QStringLiteral("Otitis externa");
    // The columns are name, dose, frequency, duration, route and instructions, read below by
    // position, so a new column needs a change in the loop too. The empty strings give rows with
    // some cells missing, down to a medicine with just a frequency and an instruction.
    const char *medicines[][6] = {
        {"Otomax kulak damlası", "4 damla", "Günde 2 kez", "7 gün", "Kulağa", "Damladan önce kulağı temizleyin."},
        {"Meloksikam 1,5 mg/ml", "0,1 ml/kg", "Günde 1 kez", "5 gün", "Ağızdan", "Tok karnına veriniz."},
        {"Amoksisilin-Klavulanat 250 mg", "½ tablet", "12 saatte bir", "10 gün", "Ağızdan", ""},
        {"Probiyotik macun", "2 g", "Günde 1 kez", "10 gün", "", ""},
        {"Kulak temizleme solüsyonu", "", "Haftada 2 kez", "", "", "İyileşme sonrası bakımda kullanılacak."},
    };
    for (const auto &m : medicines) {
        VeterinaryPrescriptionItem item;
        item.medicineName = QString::fromUtf8(m[0]);
        item.dose = QString::fromUtf8(m[1]);
        item.frequency = QString::fromUtf8(m[2]);
        item.duration = QString::fromUtf8(m[3]);
        item.route = QString::fromUtf8(m[4]);
        item.instructions = QString::fromUtf8(m[5]);
        rx->items.push_back(item);
    }
    rx->notes = QStringLiteral("Tedavi süresince banyo yaptırmayınız. Şikâyet sürerse kliniğe başvurunuz.");
    out.push_back(veterinaryStructuredPrescriptionDocument(p.owner, p.pet, *rx, p.store));

    auto vaccine = record<VeterinaryVaccination>(p, QStringLiteral("vet-vaccine-1"), p.nurseId);
    vaccine->careType = VeterinaryPreventiveCareType::vaccine;
    vaccine->vaccineName = QStringLiteral("Karma aşı (FVRCP)");
    vaccine->appliedAt = at(3, 11);
    // Written out in full because at() covers February 2026 only. It is exactly 365 days after
    // appliedAt, in step with repeatIntervalDays.
    vaccine->nextDueAt = LocalDateTime(2027, 2, 3, 11, 0);
    vaccine->repeatIntervalDays = 365;
    vaccine->lotNumber = QStringLiteral("ŞG-2291");
    vaccine->manufacturer = QStringLiteral("Göktürk İlaç");
    out.push_back(veterinaryVaccinationDocument(p.owner, p.pet, p.store, *vaccine));

    auto imaging = record<VeterinaryImagingRecord>(p, QStringLiteral("vet-imaging-1"), p.vetId);
    imaging->imagingType = VeterinaryImagingType::radiography;
    imaging->studyName = QStringLiteral("Toraks grafisi");
    imaging->requestedAt = at(11, 9);
    imaging->performedAt = at(11, 9, 40);
    imaging->bodyRegion = QStringLiteral("Göğüs boşluğu");
    imaging->projections = QStringLiteral("Sağ lateral, VD");
    imaging->findings = kLongFinding;
    imaging->impression = QStringLiteral("Akciğer alanları temiz; kalp silueti normal sınırlarda.");
    out.push_back(veterinaryImagingDocument(p.owner, p.pet, *imaging, p.store));

    auto lab = record<VeterinaryLabResult>(p, QStringLiteral("vet-lab-1"), p.vetId);
    lab->testName = QStringLiteral("Tam kan sayımı + biyokimya");
    lab->requestedAt = at(12, 8, 15);
    lab->resultAt = at(12, 16);
    lab->sampleType = QStringLiteral("EDTA'lı kan, serum");
    lab->laboratoryName = QStringLiteral("Güneş Veteriner Laboratuvarı");
    lab->interpretation = QStringLiteral("Hafif lökositoz; enfeksiyon ile uyumlu.");
    // Copied after the common fields are set but before there are measurements, so both lists
    // start empty. The loop then appends to both, and an index means the same parameter in each.
    auto previous = *lab;
    const char *parameters[][2] = {
        {"WBC", "10^9/L"}, {"RBC", "10^12/L"}, {"Hemoglobin", "g/dL"}, {"HCT", "%"},           {"PLT", "10^9/L"},
        {"ALT", "U/L"},    {"ALP", "U/L"},     {"Üre", "mmol/L"},      {"Kreatinin", "mg/dL"}, {"Glukoz", "mg/dL"}};
    // Ten parameters are used three times; the number of the round keeps the names apart: i = 0 is
    // "WBC", i = 10 "WBC 2" and i = 20 "WBC 3".
    for (int i = 0; i < 30; ++i) {
        VeterinaryLabMeasurement m;
        m.name =
            QString::fromUtf8(parameters[i % 10][0]) + (i >= 10 ? QStringLiteral(" %1").arg(i / 10 + 1) : QString());
        m.unit = QString::fromUtf8(parameters[i % 10][1]);
        // The value grows faster than the limits, so the early rows lie inside their range and
        // later ones above it: i = 0 gives 4.5 between 3 and 8, while i = 11 gives 19.625 against
        // an upper limit of 19.
        m.value = 4.5 + i * 1.375;
        // One row in four lacks the lower limit and another one in four the upper; no row lacks
        // both.
        if (i % 4 != 3) m.referenceMin = 3.0 + i;
        if (i % 4 != 2) m.referenceMax = 8.0 + i;
        lab->measurements.push_back(m);
        // The first list already holds its own copy of m, so lowering the value here changes only
        // the earlier result: 0.75 less with the same name, unit and limits.
        m.value -= 0.75;
        previous.measurements.push_back(m);
    }
    out.push_back(veterinaryLabResultDocument(*lab, p.owner, p.pet, p.store, &previous));

    RecordList<VeterinaryVitalRecord> vitals;
    // Forty daily readings from 1 January to 9 February, oldest first. Weight and breathing rate
    // are set in each; temperature is missing for even i and heart rate for multiples of 3. Where
    // both are missing, as at i = 0, 6 and 12, the record carries a note instead.
    for (int i = 0; i < 40; ++i) {
        auto v = record<VeterinaryVitalRecord>(p, QStringLiteral("vet-vital-%1").arg(i), p.nurseId);
        v->recordedAt = LocalDateTime(2026, 1, 1, 9, 0).addDays(i);
        v->weightKg = 4.1 + i * 0.02;
        if (i % 2) v->temperatureC = 38.2 + (i % 5) * 0.1;
        if (i % 3) v->heartRateBpm = 110 + i;
        v->respiratoryRateBpm = 24;
        v->source = i % 4 ? VeterinaryVitalSource::manual : VeterinaryVitalSource::hospitalization;
        if (i % 6 == 0) v->notes = QStringLiteral("İştahı düzeldi, su tüketimi normal.");
        vitals.push_back(v);
    }
    out.push_back(veterinaryVitalHistoryDocument(vitals, p.owner, p.pet, p.store));

    auto stay = record<VeterinaryHospitalization>(p, QStringLiteral("vet-hosp-1"), p.vetId);
    stay->admittedAt = at(13, 18);
    stay->dischargedAt = at(16, 11);
    stay->status = VeterinaryHospitalizationStatus::discharged;
    stay->ward = QStringLiteral("Kedi servisi");
    stay->cageNumber = QStringLiteral("K-3");
    stay->admissionReason = QStringLiteral("Dehidrasyon ve kusma");
    stay->diagnosis = QStringLiteral("Akut gastroenterit");
    stay->carePlan = QStringLiteral("IV sıvı tedavisi, antiemetik, 12 saatte bir kontrol.");
    stay->dietPlan = QStringLiteral("İlk 24 saat aç, sonra hassas mide maması.");
    stay->dischargeSummary = QStringLiteral("Klinik bulgular düzeldi; evde diyet ve ilaçlara devam.");
    for (int i = 0; i < 25; ++i) {
        VeterinaryHospitalizationCareEntry e;
        // One entry every three hours, so i = 8 falls 24 hours after the first. The index is
        // widened first because 3 * 3600 * 1000000 alone is 10.8 billion, more than a 32-bit int
        // holds.
        e.recordedAt = at(13, 19).addMicros(std::int64_t(i) * 3 * 3600 * 1000000);
        e.staffId = i % 2 ? p.nurseId : p.vetId;
        e.type = static_cast<VeterinaryHospitalizationCareType>(i % 5);
        e.note = i % 4 ? QStringLiteral("Sıvı hızı 10 ml/saat; kusma yok.") : kLongFinding;
        if (i % 3 == 0) e.temperatureC = 38.4;
        if (i % 2 == 0) e.heartRateBpm = 150;
        if (i % 5 == 0) e.weightKg = 3.95;
        stay->careEntries.insert(stay->careEntries.begin(), e);  // newest first, as stored
    }
    out.push_back(veterinaryHospitalizationDocument(*stay, p.owner, p.pet, p.store));

    auto surgery = record<VeterinarySurgeryRecord>(p, QStringLiteral("vet-surgery-1"), p.vetId);
    surgery->assistantStaffId = p.nurseId;
    surgery->surgeryType = VeterinarySurgeryType::reproductive;
    surgery->operationName = QStringLiteral("Ovariohisterektomi (kısırlaştırma)");
    surgery->scheduledAt = at(18, 8, 30);
    surgery->performedAt = at(18, 9, 5);
    surgery->status = VeterinarySurgeryStatus::completed;
    surgery->preoperativeDiagnosis = QStringLiteral("Elektif kısırlaştırma");
    surgery->preoperativeAssessment = QStringLiteral("ASA I; kan tetkikleri normal sınırlarda.");
    surgery->anesthesiaProtocol = QStringLiteral(
        "Premedikasyon: medetomidin + butorfanol; indüksiyon propofol; "
        "idame izofluran %2.");
    for (int i = 0; i < 10; ++i) {
        VeterinaryAnesthesiaMonitoringEntry e;
        // The minutes run from 10 to 55. An eleventh entry would pass minute 60 to at(), which
        // hands it on without carrying it into the hour.
        e.recordedAt = at(18, 9, 10 + i * 5);
        e.heartRateBpm = 120 - i;
        e.respiratoryRateBpm = 16;
        e.spo2Percent = 98;
        e.etco2MmHg = 38;
        e.temperatureC = 37.8 - i * 0.1;
        e.systolicBloodPressure = 115;
        e.diastolicBloodPressure = 70;
        e.meanArterialPressure = 85;
        if (i == 4) e.notes = QStringLiteral("İzofluran %1,5'e düşürüldü.");
        surgery->anesthesiaMonitoringEntries.push_back(e);
    }
    // Enough items to go through the eight names more than five times; the last, i = 44, is
    // "Meloksikam (44)" with quantity 11.5.
    for (int i = 0; i < 45; ++i) surgery->usedItems.push_back(usedItem(i));
    surgery->recoveryStatus = VeterinarySurgeryRecoveryStatus::discharged;
    for (int i = 0; i < 4; ++i) {
        VeterinarySurgeryRecoveryEntry e;
        e.recordedAt = at(18, 11 + i);
        // The cast takes the enum values 0 to 3 in order, while the pain score falls from 4 to 1
        // and the temperature rises from 37.2 to 38.1.
        e.consciousness = static_cast<VeterinarySurgeryRecoveryConsciousness>(i);
        e.painScore = 4 - i;
        e.temperatureC = 37.2 + i * 0.3;
        e.heartRateBpm = 130 - i * 5;
        surgery->recoveryEntries.push_back(e);
    }
    surgery->recoveryDischargedAt = at(18, 17);
    surgery->followUpAt = at(28, 10);
    surgery->dischargeInstructionsGiven = true;
    surgery->dischargeDietInstructions = QStringLiteral("Akşam az miktarda yaş mama.");
    surgery->dischargeWoundCareInstructions = QStringLiteral("Yakalık 10 gün çıkarılmayacak; yara kuru tutulacak.");
    surgery->dischargeWarningSigns = QStringLiteral("Kanama, şişlik, 24 saatten uzun iştahsızlık.");
    // Six checks are set in these two lines; preopTestsReviewed and equipmentSterilityReady are
    // left at their defaults.
    surgery->patientIdentityVerified = surgery->procedureSiteVerified = surgery->fastingVerified = true;
    surgery->ownerConsentConfirmed = surgery->allergyRiskReviewed = surgery->ivFluidPlanReady = true;
    surgery->safetyChecklistNotes = QStringLiteral("Preop tetkik sonuçları ameliyat sonrası dosyaya eklenecek.");
    surgery->procedureSummary = QStringLiteral("Ventral orta hat insizyonu; iki taraflı ligasyon; üç kat kapatma.");
    surgery->findings = QStringLiteral("Uterus ve ovaryumlar normal görünümde.");
    surgery->postoperativePlan = QStringLiteral("Meloksikam 3 gün; 10. gün dikiş kontrolü.");
    out.push_back(veterinarySurgeryDocument(p.owner, p.pet, p.store, *surgery));

    // Sixty records one day apart reach back from 20 February 2026 to 23 December 2025.
    out.push_back(veterinaryHealthHistoryDocument(historyRecords(p, 60, at(20, 10)), p.owner, p.pet, p.store));
    return out;
}

// The remainder of i by 8 picks the kind, so the kinds take turns and their counts differ by at
// most one: 60 records give eight each of the first four kinds and seven of the others. As the
// date moves back with i, each list ends up newest first. A count of 0 or less gives empty lists.
VeterinaryHealthHistoryRecords historyRecords(const Patient &p, int count, const LocalDateTime &latest) {
    VeterinaryHealthHistoryRecords r;
    for (int i = 0; i < count; ++i) {
        const LocalDateTime when = latest.addDays(-i);
        const QString id = QStringLiteral("history-%1").arg(i);
        const QString staff = i % 3 ? p.vetId : p.nurseId;
        switch (i % 8) {
            case 0: {
                auto e = record<VeterinaryExamination>(p, id, staff);
                e->examinedAt = when;
                e->diagnosis = QStringLiteral("Kontrol muayenesi");
                e->treatment = QStringLiteral("Kulak temizliği");
                // Examinations come at i = 0, 8, 16 and so on, so every second one gets the long
                // text and the others an empty prescription.
                e->prescription = i % 16 ? QString() : kLongFinding;
                r.of<VeterinaryExamination>().push_back(e);
                break;
            }
            case 1: {
                auto v = record<VeterinaryVaccination>(p, id, staff);
                v->careType = static_cast<VeterinaryPreventiveCareType>(i % 4);
                v->vaccineName = QStringLiteral("Kuduz aşısı");
                v->appliedAt = when;
                v->lotNumber = QStringLiteral("L-%1").arg(i);
                v->nextDueAt = when.addDays(365);
                r.of<VeterinaryVaccination>().push_back(v);
                break;
            }
            case 2: {
                auto l = record<VeterinaryLabResult>(p, id, staff);
                l->testName = QStringLiteral("Biyokimya paneli");
                l->requestedAt = when;
                l->sampleType = QStringLiteral("Serum");
                if (i % 4) l->resultAt = when.addDays(1);
                r.of<VeterinaryLabResult>().push_back(l);
                break;
            }
            case 3: {
                auto m = record<VeterinaryImagingRecord>(p, id, staff);
                m->imagingType = static_cast<VeterinaryImagingType>(i % 6);
                m->studyName = QStringLiteral("Abdomen");
                m->requestedAt = when;
                m->bodyRegion = QStringLiteral("Karın");
                m->impression = QStringLiteral("Özellik yok");
                r.of<VeterinaryImagingRecord>().push_back(m);
                break;
            }
            case 4: {
                auto x = record<VeterinaryPrescription>(p, id, staff);
                x->prescribedAt = when;
                for (const char *name : {"Meloksikam", "Amoksisilin", "Probiyotik"}) {
                    VeterinaryPrescriptionItem item;
                    item.medicineName = QString::fromUtf8(name);
                    x->items.push_back(item);
                }
                r.of<VeterinaryPrescription>().push_back(x);
                break;
            }
            case 5: {
                auto h = record<VeterinaryHospitalization>(p, id, staff);
                h->admittedAt = when;
                h->admissionReason = QStringLiteral("Gözlem");
                h->ward = QStringLiteral("Kedi servisi");
                h->dischargedAt = when.addDays(1);
                h->status = VeterinaryHospitalizationStatus::discharged;
                r.of<VeterinaryHospitalization>().push_back(h);
                break;
            }
            case 6: {
                auto s = record<VeterinarySurgeryRecord>(p, id, staff);
                s->scheduledAt = when;
                s->operationName = QStringLiteral("Diş taşı temizliği");
                s->surgeryType = VeterinarySurgeryType::dental;
                s->procedureSummary = QStringLiteral("Ultrasonik temizlik, polisaj.");
                r.of<VeterinarySurgeryRecord>().push_back(s);
                break;
            }
            default: {
                auto v = record<VeterinaryVitalRecord>(p, id, staff);
                v->recordedAt = when;
                v->weightKg = 4.25;
                v->temperatureC = 38.4;
                v->heartRateBpm = 140;
                r.of<VeterinaryVitalRecord>().push_back(v);
                break;
            }
        }
    }
    return r;
}

}  // namespace clinicalsamples
