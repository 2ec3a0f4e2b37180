/*
 * Turns an examination or a prescription into the data of an export document: title, file name,
 * subtitle, a summary of label and value pairs, and sections with rows of text. The two builders
 * share the patient lines, the staff lookup and the date stamp in the anonymous namespace. They
 * only read the records and the store, and hand the finished document back by value.
 */
#include "modules/veterinary_records/veterinary_record_documents.h"

#include <QRegularExpression>

#include "core/records/business.h"
#include "core/records/customer.h"
#include "core/records/veterinary_clinical.h"
#include "core/rules/formatters.h"
#include "core/store/app_store.h"
#include "core/store/app_store_lookups.h"
#include "shared/clinical_page.h"

namespace {

// An empty id skips the lookup. An id without a staff member behind it ends in the same text, so
// the document can still be built.
QString staffName(const AppStore &store, const QString &staffId) {
    const auto member = staffId.isEmpty() ? nullptr : staffByIdOrNull(store, staffId);
    return member ? member->name : QStringLiteral("Belirtilmedi");
}

// The filter keeps only parts with a non-blank character, so the bullet stands only between two
// filled parts: "Kedi" with an empty breed gives "Kedi".
QList<ExportField> patientFields(const Customer &owner, const CustomerLinkedProfile &pet) {
    return {{QStringLiteral("Hasta"), pet.name},
            {QStringLiteral("Tür / ırk"),
             QStringList{pet.fieldValue(QStringLiteral("species")), pet.fieldValue(QStringLiteral("breed"))}
                 .filter(QRegularExpression(QStringLiteral("\\S")))
                 .join(QStringLiteral(" • "))},
            {QStringLiteral("Sahip"), owner.name}};
}

// Month and day are padded to two digits: 5 March 2024 gives 20240305, and the names for one pet
// sort by day.
QString fileStamp(const LocalDateTime &time) {
    return QStringLiteral("%1%2%3")
        .arg(time.year())
        .arg(time.month(), 2, 10, QLatin1Char('0'))
        .arg(time.day(), 2, 10, QLatin1Char('0'));
}

}  // namespace

ExportDocumentData examinationDocument(const VeterinaryExamination &e, const Customer &owner,
                                       const CustomerLinkedProfile &pet, const AppStore &store) {
    ExportDocumentData doc;
    doc.title = QString(kVeterinaryTitleMarker) + QStringLiteral(" • Muayene Raporu");
    // The two-value arg fills both places in one pass, so a pet name that holds "%2" is not filled
    // a second time.
    doc.fileName = QStringLiteral("muayene_%1_%2").arg(pet.name, fileStamp(e.examinedAt));
    doc.subtitle = formatDateTime(e.examinedAt);
    doc.summary = patientFields(owner, pet);
    doc.summary.append({QStringLiteral("Personel / hekim"), staffName(store, e.staffId)});
    doc.summary.append({QStringLiteral("Kontrol tarihi"),
                        e.controlAt ? formatDateTime(*e.controlAt) : QStringLiteral("Belirtilmedi")});
    ExportSection findings{QStringLiteral("Muayene"), {QStringLiteral("Alan"), QStringLiteral("Bilgi")}, {}};
    const std::pair<QString, QString> rows[] = {
        {QStringLiteral("Şikâyet"), e.complaint}, {QStringLiteral("Anamnez"), e.anamnesis},
        {QStringLiteral("Bulgular"), e.findings}, {QStringLiteral("Vaka / teşhis kategorisi"), e.diagnosisCategory},
        {QStringLiteral("Teşhis"), e.diagnosis},  {QStringLiteral("Tedavi"), e.treatment},
        {QStringLiteral("Not"), e.notes},         {QStringLiteral("Eski reçete / ilaç planı"), e.prescription}};
    // A row is written for each of the eight fields, filled or not, so the report keeps one shape.
    for (const auto &[label, value] : rows) findings.rows.append({label, detailValue(value)});
    doc.sections.append(findings);
    return doc;
}

ExportDocumentData prescriptionDocument(const Customer &owner, const CustomerLinkedProfile &pet,
                                        const VeterinaryPrescription &rx, const AppStore &store) {
    ExportDocumentData doc;
    doc.title = QString(kVeterinaryTitleMarker) + QStringLiteral(" • Reçete");
    doc.fileName = QStringLiteral("recete_%1_%2").arg(pet.name, fileStamp(rx.prescribedAt));
    doc.subtitle = rx.clinicPrescriptionNumber();
    doc.summary = patientFields(owner, pet);
    doc.summary.append({QStringLiteral("Reçete tarihi"), formatDateTime(rx.prescribedAt)});
    doc.summary.append({QStringLiteral("Personel / hekim"), staffName(store, rx.staffId)});
    doc.summary.append({QStringLiteral("Teşhis"), detailValue(rx.diagnosis)});
    doc.summary.append({QStringLiteral("İlaç sayısı"), QString::number(rx.items.size())});
    ExportSection plan{QStringLiteral("İlaç planı"),
                       {QStringLiteral("İlaç"), QStringLiteral("Doz"), QStringLiteral("Sıklık"), QStringLiteral("Süre"),
                        QStringLiteral("Uygulama yolu"), QStringLiteral("Talimat")},
                       {}};
    // The six values follow the order of the six headings above; a new column needs a change in
    // both.
    for (const auto &item : rx.items)
        plan.rows.append({item.medicineName, item.dose, item.frequency, item.duration, item.route, item.instructions});
    doc.sections.append(plan);
    // The note has no headings, just one row with a single cell.
    doc.sections.append({QStringLiteral("Genel not / öneri"), {}, {{detailValue(rx.notes)}}});
    return doc;
}
