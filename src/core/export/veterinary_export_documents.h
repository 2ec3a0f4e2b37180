#pragma once

// The clinical documents of a pet: pure builders over its records, the owner, the pet profile and the
// store's branch and staff names. They change nothing and return a new document on every call; the titles
// start with the word that makes the PDF renderer choose the clinical layout, and the section titles and
// headers choose how each section is drawn there.

#include <QString>

#include "core/export/export_document.h"
#include "core/persistence/state_lists.h"
#include "core/store/store_face.h"

struct Customer;
struct CustomerLinkedProfile;
struct VeterinaryExamination;
struct VeterinaryPrescription;
struct VeterinaryVaccination;
struct VeterinaryImagingRecord;
struct VeterinaryLabResult;
struct VeterinaryLabMeasurement;
struct VeterinaryVitalRecord;
struct VeterinaryHospitalization;
struct VeterinarySurgeryRecord;

ExportDocumentData veterinaryExaminationDocument(const VeterinaryExamination &examination, const Customer &customer,
                                                 const CustomerLinkedProfile &pet, const StoreFace &store);
ExportDocumentData veterinaryStructuredPrescriptionDocument(const Customer &customer, const CustomerLinkedProfile &pet,
                                                            const VeterinaryPrescription &prescription,
                                                            const StoreFace &store);
ExportDocumentData veterinaryVaccinationDocument(const Customer &customer, const CustomerLinkedProfile &pet,
                                                 const StoreFace &store, const VeterinaryVaccination &vaccination);
ExportDocumentData veterinaryImagingDocument(const Customer &customer, const CustomerLinkedProfile &pet,
                                             const VeterinaryImagingRecord &imaging, const StoreFace &store);
// previous: the pet's previous comparable result as the store finds it, or null; each measurement is compared
// with the first one of it that has the same key.
ExportDocumentData veterinaryLabResultDocument(const VeterinaryLabResult &result, const Customer &customer,
                                               const CustomerLinkedProfile &pet, const StoreFace &store,
                                               const VeterinaryLabResult *previous);
// The records in any order; the file name carries the day of the export.
ExportDocumentData veterinaryVitalHistoryDocument(const RecordList<VeterinaryVitalRecord> &records,
                                                  const Customer &customer, const CustomerLinkedProfile &pet,
                                                  const StoreFace &store);
ExportDocumentData veterinaryHospitalizationDocument(const VeterinaryHospitalization &stay, const Customer &customer,
                                                     const CustomerLinkedProfile &pet, const StoreFace &store);
ExportDocumentData veterinarySurgeryDocument(const Customer &customer, const CustomerLinkedProfile &pet,
                                             const StoreFace &store, const VeterinarySurgeryRecord &surgery);

// The records the health history prints, one list per clinical kind; the selection is the caller's.
using VeterinaryHealthHistoryRecords = ClinicalRecordLists;
ExportDocumentData veterinaryHealthHistoryDocument(const VeterinaryHealthHistoryRecords &records,
                                                   const Customer &customer, const CustomerLinkedProfile &pet,
                                                   const StoreFace &store);

// The key under which two measurements are comparable: the name and the unit, each trimmed, lower-cased and
// with runs of white space made one blank, joined by "|".
QString labMeasurementKey(const VeterinaryLabMeasurement &measurement);
// A lab number: at most three decimals, trailing zeros dropped, "," as the decimal mark ("12,5", "10").
QString labNumberText(double value);
