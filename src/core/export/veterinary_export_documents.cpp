/*
 * Turns stored clinical records into ExportDocumentData values: a title, a file name, a subtitle,
 * summary pairs and table sections whose text is already formatted. Each public builder fills the
 * same skeleton through document(), puts the shared patient rows in the summary, then adds its own
 * rows and sections in reading order. Records, customer, pet and store are only read, and the
 * store serves to turn branch and staff ids into names. Missing values become Turkish placeholder
 * text along the way, so a reader can tell an unset field from a lost one. The health history
 * differs in that it first flattens records of several kinds into one list of HistoryEntry values,
 * sorts that by time and prints it as a single table.
 */
#include "core/export/veterinary_export_documents.h"

#include <algorithm>

#include "core/records/business.h"
#include "core/records/customer.h"
#include "core/records/veterinary.h"
#include "core/rules/formatters.h"
#include "core/rules/lab_rules.h"
#include "core/rules/veterinary_labels.h"
#include "core/store/app_store_lookups.h"
#include "core/store/pet_health_timeline.h"

namespace {

// The default placeholder for filled(), dateTimeOr() and staff lookups. Narrow table cells use a
// dash instead, and some fields pass a sentence of their own.
const QString kUnset = QStringLiteral("Belirtilmedi");
// Separates the parts of a one-cell detail text. Parts::joined() uses it by default, so a list
// built from present parts never starts or ends with it.
const QString kJoin = QStringLiteral(" • ");

// Scans the branches for the id and returns the first match. An unknown or empty id that matches
// no branch still gives a readable label, the generic word for a shop, so subtitles and summaries
// have text in that place.
QString _branchName(const StoreFace &store, const QString &branchId) {
    for (const auto &branch : store.branches)
        if (branch->id == branchId) return branch->name;
    return QStringLiteral("Mağaza");
}

// Fixes the fallback to kUnset, so a staff id that cannot be resolved reads the same in every
// document and in the history table.
QString _staffName(const StoreFace &store, const QString &staffId) { return staffNameOr(store, staffId, kUnset); }

// The trimmed text, or the placeholder when nothing is left.
QString filled(const QString &text, const QString &placeholder = kUnset) {
    // Trimming comes before the test, so a text of spaces counts as missing. The trimmed form is
    // also what gets printed: "  abc " becomes "abc".
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? placeholder : trimmed;
}

// Only an absent time takes the placeholder. Callers pass their own wording where absence has a
// meaning, such as a study not yet performed or a patient not yet discharged.
QString dateTimeOr(const std::optional<LocalDateTime> &at, const QString &placeholder = kUnset) {
    return at ? formatDateTime(*at) : placeholder;
}

// Takes a signed size as Qt containers report it. Sizes of standard containers are unsigned, so
// callers cast them first.
QString count(qsizetype n) { return QString::number(n); }

// Builds the six opening rows shared by the documents here. The branch is passed separately
// because it comes from the record when there is one, and from the customer for the documents that
// span many records.
QList<ExportField> _patientSummary(const QString &branchId, const Customer &customer, const CustomerLinkedProfile &pet,
                                   const StoreFace &store) {
    // Collects only the values that are present, so the slash appears only between two of them:
    // species and breed give "A / B", one alone gives "A". With neither, the cell is an empty
    // text, not the placeholder.
    QStringList kind;
    for (const QString &key : {QStringLiteral("species"), QStringLiteral("breed")}) {
        const QString value = pet.fieldValue(key).trimmed();
        if (!value.isEmpty()) kind.append(value);
    }
    return {
        {QStringLiteral("Mağaza / Klinik"), _branchName(store, branchId)},
        {QStringLiteral("Hayvan sahibi"), customer.name},
        {QStringLiteral("Telefon"), customer.phone},
        {QStringLiteral("Hayvan"), pet.name},
        {QStringLiteral("Tür / Irk"), kind.join(QStringLiteral(" / "))},
        {QStringLiteral("Mikroçip"), filled(pet.fieldValue(QStringLiteral("microchip")))},
    };
}

// Sets only the three heading texts. Summary and sections start empty, and the calling builder
// fills them in the order they are to appear.
ExportDocumentData document(const QString &title, const QString &fileName, const QString &subtitle) {
    ExportDocumentData d;
    d.title = title;
    d.fileName = fileName;
    d.subtitle = subtitle;
    return d;
}

// Prefixes the branch name for the subtitle. Imaging, vital history and surgery documents use the
// bare branch name instead, so a change here does not reach them.
QString vorlaSubtitle(const StoreFace &store, const QString &branchId) {
    return QStringLiteral("Vorla • ") + _branchName(store, branchId);
}

// Joins prefix, pet name and day. The prefix must bring its own trailing underscore, since none is
// added between it and the name; the prescription builder relies on this to slip the prescription
// number in. No extension is added.
QString fileName(const QString &prefix, const CustomerLinkedProfile &pet, const LocalDateTime &date) {
    return prefix + pet.name + u'_' + formatDate(date);
}

// Headings for the two-column sections that list a label and its value. Rows under it need exactly
// two cells to line up.
const QStringList kFieldHeaders = {QStringLiteral("Alan"), QStringLiteral("Bilgi")};

// Gives the closing section for the vet's name and for stamp and signature. The surgery document
// does not use it, because it prints the operator's name in a block of its own.
ExportSection approvalSection() {
    // Built on the first call and kept for later ones. Returning by value hands each document its
    // own copy, so a caller that changes its section cannot alter the shared one.
    static const ExportSection section{QStringLiteral("Onay"),
                                       {QStringLiteral("Ridudizud Hekim"), QStringLiteral("Kaşe / İmza")},
                                       {{QString(), QString()}}};
    return section;
}

// Joins the parts that are present.
class Parts {
public:
    // Tests for emptiness without trimming, so callers trim free text before passing it. Dropping
    // empty parts lets callers write a conditional part inline as a choice between text and an
    // empty string, without breaking the chain.
    Parts &add(const QString &part) {
        if (!part.isEmpty()) parts_.append(part);
        return *this;
    }
    // The prefix and the trimmed text, when the text is not blank.
    Parts &add(const QString &prefix, const QString &text) {
        // The prefix is dropped together with a blank text, so a label such as "Lot: " never
        // stands without its value.
        const QString trimmed = text.trimmed();
        if (!trimmed.isEmpty()) parts_.append(prefix + trimmed);
        return *this;
    }
    // Returns a new string, not a reference, which makes it valid to call at the end of a chain on
    // a temporary Parts.
    QString joined(const QString &separator = kJoin) const { return parts_.join(separator); }
    bool isEmpty() const { return parts_.isEmpty(); }

private:
    QStringList parts_;
};

// A stay counts as active only when both signs agree: the status is still admitted and no
// discharge time is set. A discharge time alone is enough to end it, even if the status was not
// moved on. The hospitalization document and the history line share this rule, so they report the
// same state.
bool isActiveStay(const VeterinaryHospitalization &stay) {
    return stay.status == VeterinaryHospitalizationStatus::admitted && !stay.dischargedAt;
}

// Weights are given to two decimals and temperatures to one. The vital history, the care entries
// and the history lines all go through these two helpers, which keeps one measurement looking the
// same everywhere it is printed.
QString weightText(double kg) { return formatDecimal(kg, 2); }
QString temperatureText(double celsius) { return formatDecimal(celsius, 1); }

// Newest first; records of the same time keep their given order.
template <class T, class Time>
RecordList<T> newestFirst(const RecordList<T> &records, Time time) {
    // Sorts a copy, so the caller's list keeps its order. The list holds smart pointers, so the
    // records themselves are not duplicated. The comparison must stay strict: with "not older
    // than", equal times would break the ordering rule that std::stable_sort requires.
    RecordList<T> sorted = records;
    std::stable_sort(sorted.begin(), sorted.end(), [&](const auto &a, const auto &b) { return time(*a) > time(*b); });
    return sorted;
}

}  // namespace

// ===== Examination, prescription, vaccination, imaging =====

ExportDocumentData veterinaryExaminationDocument(const VeterinaryExamination &examination, const Customer &customer,
                                                 const CustomerLinkedProfile &pet, const StoreFace &store) {
    ExportDocumentData d = document(QStringLiteral("Ridudizud Muayene Kaydı"),
                                    fileName(QStringLiteral("muayene_"), pet, examination.examinedAt),
                                    vorlaSubtitle(store, examination.branchId));
    // Assigning replaces the whole summary, so this has to come before the appended rows.
    d.summary = _patientSummary(examination.branchId, customer, pet, store);
    d.summary.append({QStringLiteral("Muayene tarihi"), formatDateTime(examination.examinedAt)});
    d.summary.append({QStringLiteral("Personel / Hekim"), _staffName(store, examination.staffId)});
    d.summary.append({QStringLiteral("Kontrol tarihi"), dateTimeOr(examination.controlAt)});
    // These texts go in as stored, without filled(), so an unanswered question shows an empty cell
    // next to its label instead of a placeholder.
    d.sections.append({QStringLiteral("Muayene Bilgileri"),
                       kFieldHeaders,
                       {
                           {QStringLiteral("Şikâyet / Başvuru"), examination.complaint},
                           {QStringLiteral("Anamnez"), examination.anamnesis},
                           {QStringLiteral("Muayene Bulguları"), examination.findings},
                           {QStringLiteral("Teşhis"), examination.diagnosis},
                           {QStringLiteral("Tedavi / Uygulama"), examination.treatment},
                           {QStringLiteral("Reçete / İlaç Planı"), examination.prescription},
                           {QStringLiteral("Ek Not"), examination.notes},
                       }});
    return d;
}

ExportDocumentData veterinaryStructuredPrescriptionDocument(const Customer &customer, const CustomerLinkedProfile &pet,
                                                            const VeterinaryPrescription &prescription,
                                                            const StoreFace &store) {
    // Fetched once and used both in the file name and in the first summary row, so the two cannot
    // differ. In the file name it sits between the prefix and the pet's name.
    const QString number = prescription.clinicPrescriptionNumber();
    ExportDocumentData d = document(QStringLiteral("Ridudizud Reçetesi"),
                                    fileName(QStringLiteral("recete_") + number + u'_', pet, prescription.prescribedAt),
                                    vorlaSubtitle(store, prescription.branchId));
    // The number comes first, so here the patient rows are appended as a list. Assigning them, as
    // the other builders do, would wipe out this row.
    d.summary.append({QStringLiteral("Klinik Reçete No"), number});
    d.summary.append(_patientSummary(prescription.branchId, customer, pet, store));
    d.summary.append({QStringLiteral("Reçete tarihi"), formatDateTime(prescription.prescribedAt)});
    d.summary.append({QStringLiteral("Ridudizud / Hekim"), _staffName(store, prescription.staffId)});
    // A prescription without a diagnosis loses the row altogether, unlike most optional fields,
    // which keep their row and show a placeholder.
    if (!prescription.diagnosis.trimmed().isEmpty())
        d.summary.append({QStringLiteral("Teşhis"), prescription.diagnosis.trimmed()});
    d.summary.append({QStringLiteral("İlaç sayısı"), count(static_cast<qsizetype>(prescription.items.size()))});

    // The cells of each row below follow these six headings by position: medicine, dose,
    // frequency, duration, route, instructions. A new column needs a change in both places.
    // Without items the table keeps its headings and has no rows.
    ExportSection plan{QStringLiteral("İlaç Planı"),
                       {QStringLiteral("İlaç"), QStringLiteral("Doz"), QStringLiteral("Sıklık"), QStringLiteral("Süre"),
                        QStringLiteral("Uygulama"), QStringLiteral("Talimat")},
                       {}};
    for (const VeterinaryPrescriptionItem &item : prescription.items)
        plan.rows.append({item.medicineName, item.dose, item.frequency, item.duration, item.route, item.instructions});
    d.sections.append(plan);
    // A one-column section: the outer braces hold the rows, the inner ones the single cell. Blank
    // notes print a sentence saying there are none, so the section is never empty.
    d.sections.append({QStringLiteral("Not / Öneri"),
                       {QStringLiteral("Açıklama")},
                       {{filled(prescription.notes, QStringLiteral("Ek not bulunmuyor."))}}});
    d.sections.append(approvalSection());
    return d;
}

ExportDocumentData veterinaryVaccinationDocument(const Customer &customer, const CustomerLinkedProfile &pet,
                                                 const StoreFace &store, const VeterinaryVaccination &vaccination) {
    ExportDocumentData d = document(QStringLiteral("Ridudizud Aşı / Parazit Kaydı"),
                                    fileName(QStringLiteral("koruyucu_takip_"), pet, vaccination.appliedAt),
                                    vorlaSubtitle(store, vaccination.branchId));
    d.summary = _patientSummary(vaccination.branchId, customer, pet, store);
    d.summary.append({QStringLiteral("Kayıt türü"), preventiveCareTypeLabel(vaccination.careType)});
    d.summary.append({QStringLiteral("Aşı / Ürün"), vaccination.vaccineName});
    d.summary.append({QStringLiteral("Uygulama tarihi"), formatDateTime(vaccination.appliedAt)});
    d.summary.append({QStringLiteral("Tekrar / Sonraki tarih"), dateTimeOr(vaccination.nextDueAt)});
    // An interval counts only from one day up: 21 prints "21 gün", while 0 or a negative number
    // means that no automatic repeat is planned. The row is independent of the next due date above
    // it, which can be set without an interval.
    d.summary.append(
        {QStringLiteral("Tekrar planı"), vaccination.repeatIntervalDays >= 1
                                             ? QString::number(vaccination.repeatIntervalDays) + QStringLiteral(" gün")
                                             : QStringLiteral("Manuel / belirtilmedi")});
    d.summary.append({QStringLiteral("Personel / Hekim"), _staffName(store, vaccination.staffId)});
    d.summary.append({QStringLiteral("Lot / Seri No"), filled(vaccination.lotNumber)});
    d.summary.append({QStringLiteral("Üretici / Marka"), filled(vaccination.manufacturer)});
    d.sections.append({QStringLiteral("Not"),
                       {QStringLiteral("Açıklama")},
                       {{filled(vaccination.notes, QStringLiteral("Not bulunmuyor."))}}});
    d.sections.append(approvalSection());
    return d;
}

ExportDocumentData veterinaryImagingDocument(const Customer &customer, const CustomerLinkedProfile &pet,
                                             const VeterinaryImagingRecord &imaging, const StoreFace &store) {
    // The performed time alone decides the status row. No separate status is read, so a record
    // with findings but no performed time is still shown as requested.
    const bool performed = imaging.performedAt.has_value();
    ExportDocumentData d =
        document(QStringLiteral("Ridudizud Radyoloji / Görüntüleme Kaydı"),
                 fileName(QStringLiteral("goruntuleme_"), pet, imaging.performedAt.value_or(imaging.requestedAt)),
                 _branchName(store, imaging.branchId));
    d.summary = _patientSummary(imaging.branchId, customer, pet, store);
    d.summary.append({QStringLiteral("Görüntüleme türü"), imagingTypeLabel(imaging.imagingType)});
    d.summary.append({QStringLiteral("İnceleme"), imaging.studyName});
    d.summary.append({QStringLiteral("İstem tarihi"), formatDateTime(imaging.requestedAt)});
    d.summary.append(
        {QStringLiteral("Uygulama tarihi"), dateTimeOr(imaging.performedAt, QStringLiteral("Henüz uygulanmadı"))});
    d.summary.append({QStringLiteral("Personel / Hekim"), _staffName(store, imaging.staffId)});
    d.summary.append({QStringLiteral("Vücut bölgesi"), filled(imaging.bodyRegion)});
    d.summary.append({QStringLiteral("Pozisyon / Projeksiyon"), filled(imaging.projections)});
    d.summary.append(
        {QStringLiteral("Durum"), performed ? QStringLiteral("Tamamlandı") : QStringLiteral("İstem oluşturuldu")});
    d.summary.append({QStringLiteral("Kaydı oluşturan"), filled(imaging.createdByName)});
    d.sections.append({QStringLiteral("Görüntüleme Raporu"),
                       kFieldHeaders,
                       {
                           {QStringLiteral("Bulgular"), filled(imaging.findings)},
                           {QStringLiteral("Sonuç / İzlenim"), filled(imaging.impression)},
                           {QStringLiteral("Not"), filled(imaging.notes)},
                       }});
    d.sections.append(approvalSection());
    return d;
}

// ===== Laboratory result =====

QString labMeasurementKey(const VeterinaryLabMeasurement &measurement) { return _labMeasurementKey(measurement); }

// Formats the measured value, the previous value and the change in the lab table. Sharing one
// function keeps the three comparable digit for digit.
QString labNumberText(double value) { return _formatLabMeasurementNumber(value); }

namespace {

// Adds the space only when a unit follows, which avoids a trailing blank. The unit is tested as
// given, so callers trim it first.
QString withUnit(const QString &number, const QString &unit) { return unit.isEmpty() ? number : number + u' ' + unit; }

// The placeholder is for a measurement with neither bound. One bound is enough to build a
// reference text, so open-ended ranges are still shown.
QString labReferenceText(const VeterinaryLabMeasurement &m) {
    if (!m.referenceMin && !m.referenceMax) return kUnset;
    return _referenceText(m);
}

// Describes how a value moved since the earlier result. The counterpart is looked up in the
// previous result, and when none is found, as for a parameter measured for the first time, the
// cell says so.
QString labComparisonText(const VeterinaryLabMeasurement &m, const VeterinaryLabResult *previous) {
    const VeterinaryLabMeasurement *match = _matchingLabMeasurement(previous, m);
    if (!match) return QStringLiteral("Önceki sonuç yok");
    // The current measurement's unit labels both the previous value and the change. No conversion
    // takes place: the difference is taken from the raw numbers.
    const QString unit = m.unit.trimmed();
    // Current minus previous, so a rise is positive. From 5 to 7 gives 2, printed with a plus
    // added by hand; from 5 to 4 gives -1, which already carries its sign. No change also gets the
    // plus, since the test includes zero.
    const double change = m.value - match->value;
    return QStringLiteral("Önceki ") + withUnit(labNumberText(match->value), unit) + QStringLiteral(" • Değişim ") +
           (change >= 0 ? QStringLiteral("+") : QString()) + withUnit(labNumberText(change), unit);
}

}  // namespace

ExportDocumentData veterinaryLabResultDocument(const VeterinaryLabResult &result, const Customer &customer,
                                               const CustomerLinkedProfile &pet, const StoreFace &store,
                                               const VeterinaryLabResult *previous) {
    // Dated by the request, not by the result, so the file name stays the same when the result
    // arrives later.
    ExportDocumentData d =
        document(QStringLiteral("Ridudizud Laboratuvar / Tahlil Kaydı"),
                 fileName(QStringLiteral("tahlil_"), pet, result.requestedAt), vorlaSubtitle(store, result.branchId));
    d.summary = _patientSummary(result.branchId, customer, pet, store);
    d.summary.append({QStringLiteral("Tahlil / Test"), result.testName});
    d.summary.append({QStringLiteral("İstem tarihi"), formatDateTime(result.requestedAt)});
    d.summary.append({QStringLiteral("Sonuç tarihi"), labResultTimeText(result)});
    d.summary.append({QStringLiteral("Personel / Hekim"), _staffName(store, result.staffId)});
    d.summary.append({QStringLiteral("Numune türü"), filled(result.sampleType)});
    d.summary.append({QStringLiteral("Laboratuvar"), filled(result.laboratoryName)});
    d.summary.append({QStringLiteral("Parametre sayısı"), count(static_cast<qsizetype>(result.measurements.size()))});
    d.summary.append({QStringLiteral("Dosya sayısı"), count(static_cast<qsizetype>(result.attachments.size()))});

    // The table appears only when there are structured measurements. The free-text section after
    // it is always added, so a result entered purely as text, or not entered yet, still yields a
    // complete document.
    if (!result.measurements.empty()) {
        ExportSection measured{QStringLiteral("Yapılandırılmış Sonuçlar"),
                               {QStringLiteral("Parametre"), QStringLiteral("Sonuç"), QStringLiteral("Referans"),
                                QStringLiteral("Durum"), QStringLiteral("Önceki / Değişim")},
                               {}};
        // One row per measurement in stored order, with cells matching the five headings. Each is
        // compared with the previous result on its own, so some rows can show a change while
        // others report no earlier value.
        for (const VeterinaryLabMeasurement &m : result.measurements)
            measured.rows.append({m.name.trimmed(), withUnit(labNumberText(m.value), m.unit.trimmed()),
                                  labReferenceText(m), labMeasurementFlag(m), labComparisonText(m, previous)});
        d.sections.append(measured);
    }
    d.sections.append(
        {QStringLiteral("Sonuç"),
         kFieldHeaders,
         {
             {QStringLiteral("Sonuç / Değerler"), filled(result.resultText, QStringLiteral("Sonuç girilmedi."))},
             {QStringLiteral("Referans / Aralık"), filled(result.referenceText)},
             {QStringLiteral("Değerlendirme / Yorum"), filled(result.interpretation)},
             {QStringLiteral("Not"), filled(result.notes, QStringLiteral("Not bulunmuyor."))},
         }});
    d.sections.append(approvalSection());
    return d;
}

// ===== Vital history and hospital stay =====

ExportDocumentData veterinaryVitalHistoryDocument(const RecordList<VeterinaryVitalRecord> &records,
                                                  const Customer &customer, const CustomerLinkedProfile &pet,
                                                  const StoreFace &store) {
    // Sorting comes first because the rest depends on it: the search for the latest readings, the
    // date of the last measurement and the order of both tables.
    const RecordList<VeterinaryVitalRecord> sorted =
        newestFirst(records, [](const VeterinaryVitalRecord &r) { return r.recordedAt; });
    // Returns the newest record that holds the requested reading, or null. Walking the sorted list
    // from the front makes the first hit the latest one. The pointer refers to a record held by
    // the sorted list, which stays alive to the end of the function.
    auto latest = [&sorted](auto reading) -> const VeterinaryVitalRecord * {
        for (const auto &record : sorted)
            if (reading(*record)) return record.get();
        return nullptr;
    };
    // Each reading is searched separately because a record need not hold all four. If today's
    // entry has only a weight and yesterday's has a pulse, the summary shows today's weight beside
    // yesterday's pulse.
    const auto *weight = latest([](const VeterinaryVitalRecord &r) { return r.weightKg.has_value(); });
    const auto *temperature = latest([](const VeterinaryVitalRecord &r) { return r.temperatureC.has_value(); });
    const auto *heart = latest([](const VeterinaryVitalRecord &r) { return r.heartRateBpm.has_value(); });
    const auto *breath = latest([](const VeterinaryVitalRecord &r) { return r.respiratoryRateBpm.has_value(); });

    // The document covers many records and perhaps none, so there is no record to take a date or a
    // branch from. The day of export and the customer's branch stand in, which means the name
    // changes with the day of export.
    ExportDocumentData d = document(QStringLiteral("Ridudizud Kilo + Vital Takip"),
                                    fileName(QStringLiteral("kilo_vital_"), pet, LocalDateTime::now()),
                                    _branchName(store, customer.branchId));
    d.summary = _patientSummary(customer.branchId, customer, pet, store);
    d.summary.append({QStringLiteral("Toplam ölçüm"), count(static_cast<qsizetype>(records.size()))});
    // The emptiness test guards front(), which must not be called on an empty list.
    d.summary.append({QStringLiteral("Son ölçüm"), sorted.empty() ? QStringLiteral("Kayıt bulunmuyor")
                                                                  : formatDateTime(sorted.front()->recordedAt)});
    d.summary.append(
        {QStringLiteral("Son kilo"), weight ? weightText(*weight->weightKg) + QStringLiteral(" kg") : kUnset});
    d.summary.append({QStringLiteral("Son ateş"),
                      temperature ? temperatureText(*temperature->temperatureC) + QStringLiteral(" °C") : kUnset});
    d.summary.append(
        {QStringLiteral("Son nabız"), heart ? QString::number(*heart->heartRateBpm) + QStringLiteral(" /dk") : kUnset});
    d.summary.append({QStringLiteral("Son solunum"),
                      breath ? QString::number(*breath->respiratoryRateBpm) + QStringLiteral(" /dk") : kUnset});

    // Inside the tables a dash marks a missing reading, which keeps the numeric columns narrow.
    // The summary above uses the longer placeholder.
    const QString none = QStringLiteral("-");
    ExportSection values{QStringLiteral("Ölçüm Değerleri"),
                         {QStringLiteral("Tarih"), QStringLiteral("Kaynak"), QStringLiteral("Kilo (kg)"),
                          QStringLiteral("Ateş (°C)"), QStringLiteral("Nabız (/dk)"), QStringLiteral("Solunum (/dk)")},
                         {}};
    ExportSection notes{
        QStringLiteral("Kayıt Notları"),
        {QStringLiteral("Tarih"), QStringLiteral("Kaynak"), QStringLiteral("Kaydeden"), QStringLiteral("Not")},
        {}};
    for (const auto &r : sorted) {
        values.rows.append({formatDateTime(r->recordedAt), vitalSourceLabel(r->source),
                            r->weightKg ? weightText(*r->weightKg) : none,
                            r->temperatureC ? temperatureText(*r->temperatureC) : none,
                            r->heartRateBpm ? QString::number(*r->heartRateBpm) : none,
                            r->respiratoryRateBpm ? QString::number(*r->respiratoryRateBpm) : none});
        // Only records with a real note get a line here, so this table can be shorter than the one
        // with the values. Date and source are repeated so that a note can be matched to its
        // measurement.
        if (!r->notes.trimmed().isEmpty())
            notes.rows.append({formatDateTime(r->recordedAt), vitalSourceLabel(r->source), filled(r->createdByName),
                               r->notes.trimmed()});
    }
    // Keeps an empty table from looking broken. The 6 has to equal the number of headings in the
    // values table; the notes table below needs four cells for the same reason.
    if (values.rows.isEmpty()) values.rows.append(QStringList(6, none));
    if (notes.rows.isEmpty()) notes.rows.append({none, none, none, QStringLiteral("Not bulunmuyor.")});
    d.sections = {values, notes};
    return d;
}

ExportDocumentData veterinaryHospitalizationDocument(const VeterinaryHospitalization &stay, const Customer &customer,
                                                     const CustomerLinkedProfile &pet, const StoreFace &store) {
    // Collects pointers so that the care entries can be ordered without copying them or touching
    // the stay, which is const. They point into the stay's own list and are used only within this
    // call.
    std::vector<const VeterinaryHospitalizationCareEntry *> entries;
    for (const VeterinaryHospitalizationCareEntry &entry : stay.careEntries) entries.push_back(&entry);
    // Oldest first, the reverse of the vital history, so the stay reads as a daily log. Entries
    // with the same time keep their stored order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto *a, const auto *b) { return a->recordedAt < b->recordedAt; });
    const bool active = isActiveStay(stay);

    ExportDocumentData d =
        document(QStringLiteral("Ridudizud Yatış / Hospitalizasyon Kaydı"),
                 fileName(QStringLiteral("yatis_"), pet, stay.admittedAt), vorlaSubtitle(store, stay.branchId));
    d.summary = _patientSummary(stay.branchId, customer, pet, store);
    d.summary.append({QStringLiteral("Durum"), active ? QStringLiteral("Yatıyor") : QStringLiteral("Taburcu")});
    d.summary.append({QStringLiteral("Yatış tarihi"), formatDateTime(stay.admittedAt)});
    d.summary.append(
        {QStringLiteral("Taburcu tarihi"), dateTimeOr(stay.dischargedAt, QStringLiteral("Henüz taburcu edilmedi"))});
    d.summary.append({QStringLiteral("Sorumlu hekim / personel"), _staffName(store, stay.staffId)});
    d.summary.append({QStringLiteral("Servis / bölüm"), filled(stay.ward)});
    d.summary.append({QStringLiteral("Kafes / oda"), filled(stay.cageNumber)});
    d.summary.append({QStringLiteral("Takip kaydı"), count(static_cast<qsizetype>(stay.careEntries.size()))});

    // The last row picks its placeholder by state: for an active stay a missing discharge summary
    // is expected and the text says the patient is still in, while for an ended stay it says that
    // none was entered.
    d.sections.append({QStringLiteral("Yatış / Tedavi Bilgileri"),
                       kFieldHeaders,
                       {
                           {QStringLiteral("Yatış nedeni"), filled(stay.admissionReason)},
                           {QStringLiteral("Teşhis / Ön tanı"), filled(stay.diagnosis)},
                           {QStringLiteral("Bakım / Tedavi planı"), filled(stay.carePlan)},
                           {QStringLiteral("Beslenme planı"), filled(stay.dietPlan)},
                           {QStringLiteral("Ek not"), filled(stay.notes, QStringLiteral("Not bulunmuyor."))},
                           {QStringLiteral("Taburcu özeti"),
                            filled(stay.dischargeSummary, active ? QStringLiteral("Hasta henüz taburcu edilmedi.")
                                                                 : QStringLiteral("Taburcu özeti girilmedi."))},
                       }});

    // Packs the readings of one care entry into a single cell and skips those not taken. A pulse
    // of 120 and a breathing rate of 30 give "Nabız 120/dk • Solunum 30/dk"; with no readings the
    // cell shows the placeholder.
    auto vitals = [](const VeterinaryHospitalizationCareEntry &e) {
        Parts parts;
        if (e.temperatureC)
            parts.add(QStringLiteral("Ateş ") + temperatureText(*e.temperatureC) + QStringLiteral(" °C"));
        if (e.heartRateBpm)
            parts.add(QStringLiteral("Nabız ") + QString::number(*e.heartRateBpm) + QStringLiteral("/dk"));
        if (e.respiratoryRateBpm)
            parts.add(QStringLiteral("Solunum ") + QString::number(*e.respiratoryRateBpm) + QStringLiteral("/dk"));
        if (e.weightKg) parts.add(QStringLiteral("Kilo ") + weightText(*e.weightKg) + QStringLiteral(" kg"));
        return parts.isEmpty() ? kUnset : parts.joined();
    };
    ExportSection care{QStringLiteral("Günlük Takip / Uygulamalar"),
                       {QStringLiteral("Tarih"), QStringLiteral("Tür"), QStringLiteral("Personel / Hekim"),
                        QStringLiteral("Vital bilgiler"), QStringLiteral("Not / Uygulama")},
                       {}};
    for (const VeterinaryHospitalizationCareEntry *e : entries)
        care.rows.append({formatDateTime(e->recordedAt), hospitalizationCareTypeLabel(e->type),
                          _staffName(store, e->staffId), vitals(*e),
                          filled(e->note, QStringLiteral("Not girilmedi."))});
    // Without care entries one row of dashes with an explanation is added. It has five cells, like
    // the headings.
    if (care.rows.isEmpty())
        care.rows.append({QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"),
                          QStringLiteral("Takip kaydı bulunmuyor.")});
    d.sections.append(care);
    d.sections.append(approvalSection());
    return d;
}

// ===== Surgery =====

namespace {

// The suffix belongs to the value and vanishes with it: 98 with "%" gives "98%", a missing value
// only "-". A stored 0 is a value and prints as one.
QString monitorInt(const std::optional<int> &value, const QString &suffix = {}) {
    return value ? QString::number(*value) + suffix : QStringLiteral("-");
}

// One decimal with the Turkish comma, a trailing ",0" dropped.
QString monitorDouble(const std::optional<double> &celsius) {
    // The dash stands without the unit, so a missing temperature cannot be taken for a reading.
    if (!celsius) return QStringLiteral("-");
    return trimmedDecimal(*celsius, 1) + QStringLiteral(" °C");
}

// Shows systolic over diastolic. With both missing there is one dash rather than "-/-"; with one
// missing its side alone is dashed, as in "120/-". The mean pressure is added independently, so a
// device that reports only that still gives "- (MAP 90)".
QString monitorPressure(const VeterinaryAnesthesiaMonitoringEntry &e) {
    QString text = !e.systolicBloodPressure && !e.diastolicBloodPressure
                       ? QStringLiteral("-")
                       : monitorInt(e.systolicBloodPressure) + u'/' + monitorInt(e.diastolicBloodPressure);
    if (e.meanArterialPressure) text += QStringLiteral(" (MAP ") + QString::number(*e.meanArterialPressure) + u')';
    return text;
}

QString shown(const QString &text, const QString &empty = kUnset) { return filled(text, empty); }

// Decides whether the discharge section is worth printing. One sign is enough: a recovery status
// past not started, a discharge or follow-up time, the flag for instructions given, or any
// instruction text.
bool hasDischargeData(const VeterinarySurgeryRecord &s) {
    if (s.recoveryStatus != VeterinarySurgeryRecoveryStatus::notStarted || s.recoveryDischargedAt || s.followUpAt ||
        s.dischargeInstructionsGiven)
        return true;
    // Goes through pointers to avoid copying the strings. Texts are trimmed before the test, so
    // stray spaces do not bring up an otherwise blank section. A new instruction field must be
    // added here and in dischargeSection().
    for (const QString *text :
         {&s.dischargeDietInstructions, &s.dischargeActivityInstructions, &s.dischargeWoundCareInstructions,
          &s.dischargeMedicationInstructions, &s.dischargeWarningSigns})
        if (!text->trimmed().isEmpty()) return true;
    return false;
}

// Fills the whole summary of the surgery document. It assigns the patient rows first, so rows put
// in before the call would be lost; anything extra has to be appended afterwards.
void appendSurgerySummary(ExportDocumentData &d, const Customer &customer, const CustomerLinkedProfile &pet,
                          const StoreFace &store, const VeterinarySurgeryRecord &surgery) {
    const auto monitoring = static_cast<qsizetype>(surgery.anesthesiaMonitoringEntries.size());
    const auto used = static_cast<qsizetype>(surgery.usedItems.size());
    d.summary = _patientSummary(surgery.branchId, customer, pet, store);
    // The braces form a list, so all these rows are added in one append. The total of 8 in the
    // safety row is written out as text and matches the eight checks laid out in
    // safetyChecklistSection(); adding a check means changing both.
    d.summary.append({
        {QStringLiteral("Operasyon / İşlem"), surgery.operationName},
        {QStringLiteral("Operasyon türü"), surgeryTypeLabel(surgery.surgeryType)},
        {QStringLiteral("Durum"), surgeryStatusLabel(surgery.status)},
        {QStringLiteral("Planlanan tarih"), formatDateTime(surgery.scheduledAt)},
        {QStringLiteral("Gerçekleşme tarihi"), dateTimeOr(surgery.performedAt)},
        {QStringLiteral("Operatör hekim"), _staffName(store, surgery.staffId)},
        {QStringLiteral("Yardımcı personel"), _staffName(store, surgery.assistantStaffId)},
        {QStringLiteral("Anestezi"), anesthesiaTypeLabel(surgery.anesthesiaType)},
        {QStringLiteral("Monitörizasyon"),
         monitoring > 0 ? count(monitoring) + QStringLiteral(" ölçüm") : QStringLiteral("Ölçüm yok")},
        {QStringLiteral("Postoperatif recovery"), surgeryRecoveryStatusLabel(surgery.recoveryStatus)},
        {QStringLiteral("Kontrol tarihi"), dateTimeOr(surgery.followUpAt)},
        {QStringLiteral("Cerrahi güvenlik"),
         QString::number(surgery.safetyChecklistCompletedCount()) + QStringLiteral("/8 tamamlandı")},
        {QStringLiteral("Kullanılan ilaç / malzeme"),
         used > 0 ? count(used) + QStringLiteral(" kayıt") : QStringLiteral("Kayıt yok")},
        {QStringLiteral("Kaydı oluşturan"), shown(surgery.createdByName)},
    });
}

// Lays the eight checks out two to a row, each followed by its state, which is why the headings
// repeat. A check not yet confirmed reads as pending, not as failed.
ExportSection safetyChecklistSection(const VeterinarySurgeryRecord &surgery) {
    auto status = [](bool done) { return done ? QStringLiteral("Tamamlandı") : QStringLiteral("Bekliyor"); };
    ExportSection checklist{
        QStringLiteral("Cerrahi Güvenlik Kontrolü"),
        {QStringLiteral("Kontrol"), QStringLiteral("Durum"), QStringLiteral("Kontrol"), QStringLiteral("Durum")},
        {
            {QStringLiteral("Hasta kimliği"), status(surgery.patientIdentityVerified),
             QStringLiteral("Operasyon / bölge"), status(surgery.procedureSiteVerified)},
            {QStringLiteral("Açlık durumu"), status(surgery.fastingVerified), QStringLiteral("Sahip onamı"),
             status(surgery.ownerConsentConfirmed)},
            {QStringLiteral("Alerji / reaksiyon"), status(surgery.allergyRiskReviewed),
             QStringLiteral("Preop tetkik / risk"), status(surgery.preopTestsReviewed)},
            {QStringLiteral("IV / sıvı planı"), status(surgery.ivFluidPlanReady), QStringLiteral("Ekipman / sterilite"),
             status(surgery.equipmentSterilityReady)},
        }};
    // The note takes the first two cells, and two further strings fill the row up to the four
    // columns of the table.
    if (!surgery.safetyChecklistNotes.trimmed().isEmpty())
        checklist.rows.append(
            {QStringLiteral("Kontrol notu"), surgery.safetyChecklistNotes.trimmed(), QString(), QString()});
    return checklist;
}

// One row per monitoring entry in stored order, with no sorting here. Related readings share a
// cell to keep the table at five columns, and each half is dashed on its own: a known SpO2 of 98
// without ETCO2 gives "98% / -".
ExportSection anesthesiaMonitoringSection(const VeterinarySurgeryRecord &surgery) {
    const QString none = QStringLiteral("-");
    ExportSection section{QStringLiteral("Anestezi Monitörizasyonu"),
                          {QStringLiteral("Tarih / Saat"), QStringLiteral("Nabız / Solunum"),
                           QStringLiteral("SpO2 / ETCO2"), QStringLiteral("Isı / Kan basıncı"), QStringLiteral("Not")},
                          {}};
    for (const VeterinaryAnesthesiaMonitoringEntry &e : surgery.anesthesiaMonitoringEntries)
        section.rows.append({formatDateTime(e.recordedAt),
                             monitorInt(e.heartRateBpm) + QStringLiteral(" / ") + monitorInt(e.respiratoryRateBpm),
                             monitorInt(e.spo2Percent, QStringLiteral("%")) + QStringLiteral(" / ") +
                                 monitorInt(e.etco2MmHg, QStringLiteral(" mmHg")),
                             monitorDouble(e.temperatureC) + QStringLiteral(" / ") + monitorPressure(e),
                             shown(e.notes, none)});
    return section;
}

// An item without a name shows the longer placeholder, since the name identifies the row, while
// route, lot and notes are optional and fall back to a dash.
ExportSection usedItemsSection(const VeterinarySurgeryRecord &surgery) {
    const QString none = QStringLiteral("-");
    ExportSection section{QStringLiteral("Kullanılan İlaç / Malzeme"),
                          {QStringLiteral("Tür"), QStringLiteral("Ad"), QStringLiteral("Miktar"),
                           QStringLiteral("Uygulama"), QStringLiteral("Lot / Seri"), QStringLiteral("Not")},
                          {}};
    for (const VeterinarySurgeryUsedItem &item : surgery.usedItems)
        section.rows.append({surgeryUsedItemTypeLabel(item.type), shown(item.name), item.quantityText(),
                             shown(item.administrationRoute, none), shown(item.lotSerial, none),
                             shown(item.notes, none)});
    return section;
}

// Prints the wake-up checks in stored order. Temperature, pulse and breathing share one cell and
// each has its own dash, so their positions stay fixed even when one is missing.
ExportSection recoverySection(const VeterinarySurgeryRecord &surgery) {
    const QString none = QStringLiteral("-");
    ExportSection section{QStringLiteral("Postoperatif Recovery / Uyanma Takibi"),
                          {QStringLiteral("Tarih / Saat"), QStringLiteral("Bilinç"), QStringLiteral("Ağrı"),
                           QStringLiteral("Isı / Nabız / Solunum"), QStringLiteral("Not")},
                          {}};
    // The pain score is tested for presence, not for being above zero: a score of 0 prints "0/10",
    // which means no pain, while a dash means it was not assessed.
    for (const VeterinarySurgeryRecoveryEntry &e : surgery.recoveryEntries)
        section.rows.append({formatDateTime(e.recordedAt), surgeryRecoveryConsciousnessLabel(e.consciousness),
                             e.painScore ? QString::number(*e.painScore) + QStringLiteral("/10") : none,
                             monitorDouble(e.temperatureC) + QStringLiteral(" / ") + monitorInt(e.heartRateBpm) +
                                 QStringLiteral(" / ") + monitorInt(e.respiratoryRateBpm),
                             shown(e.notes, none)});
    return section;
}

// Prints every row once the section is shown at all. Gaps then appear as placeholders, which makes
// it visible which instructions were left out.
ExportSection dischargeSection(const VeterinarySurgeryRecord &surgery) {
    return {QStringLiteral("Taburcu / Evde Bakım Talimatları"),
            kFieldHeaders,
            {
                {QStringLiteral("Recovery durumu"), surgeryRecoveryStatusLabel(surgery.recoveryStatus)},
                {QStringLiteral("Taburcu tarihi"), dateTimeOr(surgery.recoveryDischargedAt)},
                {QStringLiteral("Kontrol tarihi"), dateTimeOr(surgery.followUpAt)},
                {QStringLiteral("Sahibine talimat verildi"),
                 surgery.dischargeInstructionsGiven ? QStringLiteral("Evet") : QStringLiteral("Hayır")},
                {QStringLiteral("Beslenme"), shown(surgery.dischargeDietInstructions)},
                {QStringLiteral("Aktivite"), shown(surgery.dischargeActivityInstructions)},
                {QStringLiteral("Yara bakımı"), shown(surgery.dischargeWoundCareInstructions)},
                {QStringLiteral("İlaç / tedavi"), shown(surgery.dischargeMedicationInstructions)},
                {QStringLiteral("Uyarı bulguları"), shown(surgery.dischargeWarningSigns)},
            }};
}

}  // namespace

ExportDocumentData veterinarySurgeryDocument(const Customer &customer, const CustomerLinkedProfile &pet,
                                             const StoreFace &store, const VeterinarySurgeryRecord &surgery) {
    // The file carries the day the operation took place, or the planned day as long as it has not.
    ExportDocumentData d =
        document(QStringLiteral("Ridudizud Operasyon / Cerrahi Kaydı"),
                 fileName(QStringLiteral("operasyon_"), pet, surgery.performedAt.value_or(surgery.scheduledAt)),
                 _branchName(store, surgery.branchId));
    appendSurgerySummary(d, customer, pet, store, surgery);

    d.sections.append({QStringLiteral("Preoperatif Değerlendirme"),
                       kFieldHeaders,
                       {
                           {QStringLiteral("Teşhis / Endikasyon"), shown(surgery.preoperativeDiagnosis)},
                           {QStringLiteral("Preoperatif değerlendirme"), shown(surgery.preoperativeAssessment)},
                           {QStringLiteral("Anestezi protokolü / İlaçlar"), shown(surgery.anesthesiaProtocol)},
                       }});
    d.sections.append(safetyChecklistSection(surgery));
    // These tables appear only when they have rows, so they need no placeholder row like those in
    // the vital history and hospitalization documents. The order of the calls is the order in the
    // finished document.
    if (!surgery.anesthesiaMonitoringEntries.empty()) d.sections.append(anesthesiaMonitoringSection(surgery));
    if (!surgery.usedItems.empty()) d.sections.append(usedItemsSection(surgery));
    if (!surgery.recoveryEntries.empty()) d.sections.append(recoverySection(surgery));
    if (hasDischargeData(surgery)) d.sections.append(dischargeSection(surgery));
    d.sections.append({QStringLiteral("Operasyon / Cerrahi"),
                       kFieldHeaders,
                       {
                           {QStringLiteral("Operasyon / İşlem özeti"), shown(surgery.procedureSummary)},
                           {QStringLiteral("Cerrahi bulgular"), shown(surgery.findings)},
                           {QStringLiteral("Komplikasyonlar"),
                            shown(surgery.complications, QStringLiteral("Komplikasyon belirtilmedi"))},
                       }});
    d.sections.append({QStringLiteral("Postoperatif Plan"),
                       kFieldHeaders,
                       {
                           {QStringLiteral("Bakım / Tedavi planı"), shown(surgery.postoperativePlan)},
                           {QStringLiteral("Ek not"), shown(surgery.notes, QStringLiteral("Ek not bulunmuyor"))},
                       }});
    // Replaces the common approval section: the operator's name is filled in, and 28 underscores
    // form the line for stamp and signature.
    d.sections.append({QStringLiteral("Onay / İmza"),
                       {QStringLiteral("Operatör Ridudizud Hekim"), QStringLiteral("Kaşe / İmza")},
                       {{_staffName(store, surgery.staffId), QString(28, u'_')}}});
    return d;
}

// ===== Health history =====

namespace {

// The common form that the different record kinds are reduced to. The time is kept as a value
// because the entries are sorted by it; the other fields are finished text and go straight into
// the table cells.
struct HistoryEntry {
    LocalDateTime at;
    QString kind;
    QString title;
    QString detail;
    QString staff;
};

// Each kind's lines of the history, one overload per record.
void addHistoryEntries(const RecordList<VeterinaryExamination> &list, const StoreFace &store,
                       std::vector<HistoryEntry> &entries) {
    // The title falls back in steps: the diagnosis, then the complaint, then the bare word for an
    // examination. The inner call supplies the placeholder of the outer one, so the title is never
    // blank.
    for (const auto &e : list)
        entries.push_back({e->examinedAt, QStringLiteral("Muayene"),
                           filled(e->diagnosis, filled(e->complaint, QStringLiteral("Muayene"))),
                           Parts()
                               .add(QStringLiteral("Tedavi: "), e->treatment)
                               .add(QStringLiteral("Reçete: "), e->prescription)
                               .joined(),
                           _staffName(store, e->staffId)});
}

// Placed by the day of application, not by the next due date, which appears only in the detail.
// Without a due date an empty string is passed, and Parts leaves it out.
void addHistoryEntries(const RecordList<VeterinaryVaccination> &list, const StoreFace &store,
                       std::vector<HistoryEntry> &entries) {
    for (const auto &v : list)
        entries.push_back(
            {v->appliedAt, preventiveCareTypeLabel(v->careType), v->vaccineName,
             Parts()
                 .add(QStringLiteral("Lot: "), v->lotNumber)
                 .add(v->nextDueAt ? QStringLiteral("Tekrar: ") + formatDateTime(*v->nextDueAt) : QString())
                 .joined(),
             _staffName(store, v->staffId)});
}

// Placed by the request time even when the result came later, which matches the date in the lab
// document's file name.
void addHistoryEntries(const RecordList<VeterinaryLabResult> &list, const StoreFace &store,
                       std::vector<HistoryEntry> &entries) {
    for (const auto &l : list) {
        Parts detail;
        detail.add(l->sampleType.trimmed());
        // There are three cases. A result time means completed; no time and no text means still
        // waiting; text without a time adds neither word, since the result is there but its date
        // is unknown.
        if (l->resultAt)
            detail.add(QStringLiteral("Sonuçlandı"));
        else if (l->resultText.trimmed().isEmpty())
            detail.add(QStringLiteral("Sonuç bekliyor"));
        entries.push_back(
            {l->requestedAt, QStringLiteral("Tahlil"), l->testName, detail.joined(), _staffName(store, l->staffId)});
    }
}

// Uses the performed time, or the request time until then, as the imaging document does for its
// file name. The detail leaves out what is missing, including the file count when there are no
// attachments.
void addHistoryEntries(const RecordList<VeterinaryImagingRecord> &list, const StoreFace &store,
                       std::vector<HistoryEntry> &entries) {
    for (const auto &i : list)
        entries.push_back(
            {i->performedAt.value_or(i->requestedAt), QStringLiteral("Görüntüleme"),
             imagingTypeLabel(i->imagingType) + kJoin + i->studyName,
             Parts()
                 .add(i->bodyRegion.trimmed())
                 .add(QStringLiteral("Pozisyon: "), i->projections)
                 .add(i->impression.trimmed())
                 .add(i->attachments.empty() ? QString()
                                             : QString::number(i->attachments.size()) + QStringLiteral(" dosya"))
                 .joined(),
             _staffName(store, i->staffId)});
}

void addHistoryEntries(const RecordList<VeterinaryPrescription> &list, const StoreFace &store,
                       std::vector<HistoryEntry> &entries) {
    for (const auto &p : list) {
        QStringList names;
        // Lists at most four medicines to keep the detail cell short. The fallback title counts
        // all of them, so six items without a diagnosis give "6 ilaçlık reçete" above four names.
        for (std::size_t k = 0; k < p->items.size() && k < 4; ++k) names.append(p->items[k].medicineName);
        entries.push_back({p->prescribedAt, QStringLiteral("Reçete"),
                           filled(p->diagnosis, QString::number(p->items.size()) + QStringLiteral(" ilaçlık reçete")),
                           names.join(QStringLiteral(", ")), _staffName(store, p->staffId)});
    }
}

// A stay yields one line, placed at its admission; the discharge is mentioned in the detail and
// gets no line of its own. The number of care notes is always given, even when it is 0.
void addHistoryEntries(const RecordList<VeterinaryHospitalization> &list, const StoreFace &store,
                       std::vector<HistoryEntry> &entries) {
    for (const auto &h : list)
        entries.push_back(
            {h->admittedAt, QStringLiteral("Yatış"),
             filled(h->admissionReason, filled(h->diagnosis, QStringLiteral("Yatış"))),
             Parts()
                 .add(isActiveStay(*h) ? QStringLiteral("Yatıyor") : QStringLiteral("Taburcu"))
                 .add(h->ward.trimmed())
                 .add(QStringLiteral("Kafes/Oda: "), h->cageNumber)
                 .add(QString::number(h->careEntries.size()) + QStringLiteral(" takip notu"))
                 .add(h->dischargedAt ? QStringLiteral("Taburcu: ") + formatDateTime(*h->dischargedAt) : QString())
                 .joined(),
             _staffName(store, h->staffId)});
}

// Placed at the performed time, or at the planned time while that is missing, so an operation
// still ahead can head the history. The status leads the detail and tells the two apart.
void addHistoryEntries(const RecordList<VeterinarySurgeryRecord> &list, const StoreFace &store,
                       std::vector<HistoryEntry> &entries) {
    for (const auto &s : list)
        entries.push_back({s->performedAt.value_or(s->scheduledAt), QStringLiteral("Operasyon"),
                           filled(s->operationName, QStringLiteral("Operasyon / Cerrahi")),
                           Parts()
                               .add(surgeryStatusLabel(s->status))
                               .add(surgeryTypeLabel(s->surgeryType))
                               .add(anesthesiaTypeLabel(s->anesthesiaType))
                               .add(QStringLiteral("Preop: "), s->preoperativeDiagnosis)
                               .add(s->procedureSummary.trimmed())
                               .joined(),
                           _staffName(store, s->staffId)});
}

// Puts all readings of a measurement in one line, in the same wording as the care entries of a
// stay, apart from the space before "/dk". The record's source serves as the title.
void addHistoryEntries(const RecordList<VeterinaryVitalRecord> &list, const StoreFace &store,
                       std::vector<HistoryEntry> &entries) {
    for (const auto &v : list) {
        Parts detail;
        if (v->weightKg) detail.add(QStringLiteral("Kilo ") + weightText(*v->weightKg) + QStringLiteral(" kg"));
        if (v->temperatureC)
            detail.add(QStringLiteral("Ateş ") + temperatureText(*v->temperatureC) + QStringLiteral(" °C"));
        if (v->heartRateBpm)
            detail.add(QStringLiteral("Nabız ") + QString::number(*v->heartRateBpm) + QStringLiteral(" /dk"));
        if (v->respiratoryRateBpm)
            detail.add(QStringLiteral("Solunum ") + QString::number(*v->respiratoryRateBpm) + QStringLiteral(" /dk"));
        // The note joins the readings, so a record with only a note still has a useful detail. The
        // fallback sentence below is for a record with neither.
        detail.add(v->notes.trimmed());
        // The staff name goes through a helper that receives the whole record and a lookup by id,
        // instead of the direct lookup used for the other kinds.
        entries.push_back({v->recordedAt, QStringLiteral("Kilo/Vital"), vitalSourceLabel(v->source),
                           detail.isEmpty() ? QStringLiteral("Vital değeri belirtilmedi.") : detail.joined(),
                           vitalStaffName(store, *v, [&store](const QString &id) { return _staffName(store, id); })});
    }
}

}  // namespace

ExportDocumentData veterinaryHealthHistoryDocument(const VeterinaryHealthHistoryRecords &records,
                                                   const Customer &customer, const CustomerLinkedProfile &pet,
                                                   const StoreFace &store) {
    std::vector<HistoryEntry> entries;
    std::size_t total = 0;
    // A first pass only adds up the sizes, so that the list can be reserved once and does not
    // reallocate while it grows. The sum is not printed.
    records.forEach([&total](const ClinicalKindInfo &, const auto &list) { total += list.size(); });
    entries.reserve(total);
    // The type of each list selects the matching addHistoryEntries overload at compile time. A new
    // record kind therefore needs its own overload before this compiles.
    records.forEachInHistoryOrder(
        [&](const ClinicalKindInfo &, const auto &list) { addHistoryEntries(list, store, entries); });
    // Newest first across all kinds. Being stable, the sort leaves entries with the same time in
    // the order they were added, which is the history order of the kinds and then the stored order
    // within each.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const HistoryEntry &a, const HistoryEntry &b) { return a.at > b.at; });

    ExportDocumentData d = document(QStringLiteral("Ridudizud Hasta Sağlık Geçmişi"),
                                    fileName(QStringLiteral("saglik_gecmisi_"), pet, LocalDateTime::now()),
                                    vorlaSubtitle(store, customer.branchId));
    d.summary = _patientSummary(customer.branchId, customer, pet, store);
    auto size = [](const auto &list) { return static_cast<qsizetype>(list.size()); };
    // One count row per kind, in the order in which the entries were collected. Kinds without
    // records get a row too, showing 0.
    records.forEachInHistoryOrder([&](const ClinicalKindInfo &kind, const auto &list) {
        d.summary.append({kind.historyCountLabelText(), count(size(list))});
    });
    // Equals the sum of the counts above, because each overload adds exactly one entry per record.
    // An overload that skipped or split records would make the two disagree.
    d.summary.append({QStringLiteral("Toplam klinik kayıt"), count(size(entries))});
    ExportSection timeline{QStringLiteral("Kronolojik Sağlık Geçmişi"),
                           {QStringLiteral("Tarih"), QStringLiteral("Tür"), QStringLiteral("Başlık"),
                            QStringLiteral("Detay"), QStringLiteral("Personel / Hekim")},
                           {}};
    // Reserves one row per entry. A patient without records gets the table with its headings and
    // no rows.
    timeline.rows.reserve(size(entries));
    for (const HistoryEntry &e : entries)
        timeline.rows.append({formatDateTime(e.at), e.kind, e.title, e.detail, e.staff});
    d.sections.append(timeline);
    return d;
}
