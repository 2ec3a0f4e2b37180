#pragma once

// Filled clinical records of one pet for the document tests and the benchmark: realistic Turkish texts, and
// lists long enough that the documents' tables and timelines run over pages.

#include <vector>

#include "core/export/veterinary_export_documents.h"
#include "core/store/app_store.h"

namespace clinicalsamples {

struct Patient {
    const AppStore &store;
    const Customer &owner;
    const CustomerLinkedProfile &pet;
    QString vetId;
    QString nurseId;
};

// The nine clinical documents of the pet, in the order of their builders.
std::vector<ExportDocumentData> nineDocuments(const Patient &patient);

// `count` records of the pet spread over every kind (newest on `latest`, one a day before it).
VeterinaryHealthHistoryRecords historyRecords(const Patient &patient, int count, const LocalDateTime &latest);

}  // namespace clinicalsamples
