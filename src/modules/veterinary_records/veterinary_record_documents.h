#pragma once

// The export documents of an examination and a prescription, in the clinical layout.

#include "core/export/export_document.h"

class AppStore;
struct Customer;
struct CustomerLinkedProfile;
struct VeterinaryExamination;
struct VeterinaryPrescription;

ExportDocumentData examinationDocument(const VeterinaryExamination &examination, const Customer &owner,
                                       const CustomerLinkedProfile &pet, const AppStore &store);
ExportDocumentData prescriptionDocument(const Customer &owner, const CustomerLinkedProfile &pet,
                                        const VeterinaryPrescription &prescription, const AppStore &store);
