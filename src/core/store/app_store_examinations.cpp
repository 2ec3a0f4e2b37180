/*
 * Keeps the examinations of a pet and bills them. Adding, editing and archiving are handed to
 * shared clinical templates, which ExaminationKind supplies with the types, list, permission,
 * texts and field handling of an examination. Billing is separate: it creates a ticket whose
 * single line names the examination as its source. That source pair is the only link between the
 * two, and the ticket search relies on it to tell whether an examination is already billed. A
 * returned text is a refusal, nullopt a success.
 */
#include "core/store/app_store_examinations.h"

#include <algorithm>
#include <cmath>

#include "core/records/business.h"
#include "core/records/customer.h"
#include "core/records/finance.h"
#include "core/records/veterinary_clinical.h"
#include "core/store/app_store.h"
#include "core/store/app_store_clinical.h"
#include "core/store/app_store_services.h"
#include "core/store/app_store_tickets.h"
#include "core/store/app_store_veterinary.h"
#include "core/store/ticket_steps.h"

namespace {

// The template argument that adapts the shared clinical operations to examinations. The
// static_assert below it checks the required shape at compile time, so a missing or misshapen
// member is reported here and not deep inside a template.
struct ExaminationKind {
    using Record = VeterinaryExamination;
    using Form = ExaminationForm;
    static constexpr Collection collection = Collection::veterinaryExaminations;
    static constexpr UserPermission permission = UserPermission::appointmentsManage;
    static constexpr std::string_view idPrefix = "vet-exam";
    static constexpr ClinicalTexts texts{
        .addRight = "Muayene kaydı ekleme yetkiniz yok.",
        .updateRight = "Muayene kaydını düzenleme yetkiniz yok.",
        .archiveRight = "Muayene kaydını arşivleme yetkiniz yok.",
        .notFound = "Muayene kaydı bulunamadı.",
        .mismatch = "Muayene kaydı seçili mağaza/hasta ile eşleşmiyor.",
        .notOfBranch = "Bu muayene kaydı seçili mağazaya ait değil.",
        .staffOnAdd = "Bu personel için kayıt oluşturma yetkiniz yok.",
        .staffOnUpdate = "Bu personel için kayıt düzenleme yetkiniz yok.",
    };

    // Returns a reference, so the shared code works on the store's own list and not on a copy.
    static RecordList<Record> &list(AppStore &store) { return store.veterinaryExaminations; }

    static std::optional<QString> fieldRefusal(const StoreFace &store, const Customer &owner,
                                               const CustomerLinkedProfile &pet, const Form &form,
                                               const Record *existing) {
        // An update skips the check because it keeps the stored link. Running it would also refuse
        // valid edits: the search for an earlier follow-up would find the very examination being
        // edited.
        if (existing) return std::nullopt;
        return _validateVeterinaryFollowUpSource(store, owner, pet, form.followUpSourceType, form.followUpSourceId);
    }

    static void write(AppStore &, Record &record, const Form &form, bool isNew, StoreChange &) {
        record.examinedAt = form.examinedAt;
        record.controlAt = form.controlAt;
        record.complaint = form.complaint.trimmed();
        record.anamnesis = form.anamnesis.trimmed();
        record.findings = form.findings.trimmed();
        record.diagnosisCategory = form.diagnosisCategory.trimmed();
        record.diagnosis = form.diagnosis.trimmed();
        record.treatment = form.treatment.trimmed();
        record.prescription = form.prescription.trimmed();
        record.notes = form.notes.trimmed();
        // An edit ends here, so whatever link the form carries is ignored and the visit status
        // does not fall back to waiting.
        if (!isNew) return;
        // Stored trimmed because the follow-up check compares trimmed values with these fields; a
        // stray space would hide an existing follow-up from it.
        record.followUpSourceType = form.followUpSourceType.trimmed();
        record.followUpSourceId = form.followUpSourceId.trimmed();
        record.agendaVisitStatus = VeterinaryAgendaVisitStatus::waiting;
    }
};
static_assert(ClinicalKind<ExaminationKind>);

// Whether the list holds a record of this owner and pet in the current branch with the id.
template <class T>
bool patientRecordExists(const StoreFace &store, const RecordList<T> &records, const Customer &owner,
                         const CustomerLinkedProfile &pet, const QString &id) {
    return std::any_of(records.begin(), records.end(), [&](const auto &record) {
        return record->id == id && record->businessId == AppStore::kBusinessId &&
               record->branchId == store.currentBranchId && record->customerId == owner.id &&
               record->petProfileId == pet.id;
    });
}

// Written on the billed line and compared when searching. Changing the text would cut existing
// tickets off from their examinations, which could then be billed a second time.
const QString kExaminationLineSource = QStringLiteral("veterinaryExamination");

// Type and id must match on the same line, since an id alone does not say which kind of record it
// belongs to.
bool billsExamination(const SalesTicket &ticket, const QString &examinationId) {
    return std::any_of(ticket.lines.begin(), ticket.lines.end(), [&examinationId](const TicketLine &line) {
        return line.sourceType == kExaminationLineSource && line.sourceId == examinationId;
    });
}

}  // namespace

std::optional<QString> _validateVeterinaryFollowUpSource(const StoreFace &store, const Customer &owner,
                                                         const CustomerLinkedProfile &pet, const QString &sourceType,
                                                         const QString &sourceId) {
    const QString type = sourceType.trimmed();
    const QString id = sourceId.trimmed();
    // Two blanks mean an ordinary examination that follows up nothing. A type without an id, or an
    // id without a type, is refused as an incomplete link.
    if (type.isEmpty() && id.isEmpty()) return std::nullopt;
    if (type.isEmpty() || id.isEmpty()) return QStringLiteral("Kontrol kaydı bağlantısı eksik.");
    bool found = false;
    // The type decides which list is searched, so an examination's id given with the surgery type
    // is looked up among surgeries only. Any other type is refused before a search.
    if (type == kAgendaSourceExamination)
        found = patientRecordExists(store, store.veterinaryExaminations, owner, pet, id);
    else if (type == kAgendaSourceSurgery)
        found = patientRecordExists(store, store.veterinarySurgeryRecords, owner, pet, id);
    else
        return QStringLiteral("Kontrol kaydı kaynak türü geçersiz.");
    if (!found) return QStringLiteral("Kontrolün bağlı olduğu klinik kayıt bulunamadı.");
    const auto &exams = store.veterinaryExaminations;
    // Type and id are compared together, so following up a surgery does not use up an examination
    // that happens to share its id. The archive flag is not looked at: an archived follow-up still
    // blocks a new one.
    const bool followedUp = std::any_of(exams.begin(), exams.end(), [&](const auto &exam) {
        return exam->businessId == AppStore::kBusinessId && exam->branchId == store.currentBranchId &&
               exam->customerId == owner.id && exam->petProfileId == pet.id && exam->followUpSourceType == type &&
               exam->followUpSourceId == id;
    });
    if (followedUp) return QStringLiteral("Bu kontrol için klinik kayıt zaten oluşturulmuş.");
    return std::nullopt;
}

std::optional<QString> addVeterinaryExamination(AppStore &store, const Customer &owner,
                                                const CustomerLinkedProfile &pet, const ExaminationForm &form) {
    // The steps live in the shared template; this function and the two below only choose the kind,
    // so a rule special to examinations belongs in ExaminationKind.
    return addClinicalRecord<ExaminationKind>(store, owner, pet, form);
}

std::optional<QString> updateVeterinaryExamination(AppStore &store, VeterinaryExamination &examination,
                                                   const Customer &owner, const CustomerLinkedProfile &pet,
                                                   const ExaminationForm &form,
                                                   OpenedRecord<VeterinaryExamination> *edit) {
    return updateClinicalRecord<ExaminationKind>(store, examination, owner, pet, form, edit);
}

std::optional<QString> setVeterinaryExaminationArchived(AppStore &store, VeterinaryExamination &examination,
                                                        bool archived) {
    return setClinicalRecordArchived<ExaminationKind>(store, examination, archived);
}

// Returns the first match in list order, or null when no live ticket bills the examination.
// Cancelled and deleted tickets are passed over, which makes an examination billable again once
// its ticket is gone.
std::shared_ptr<SalesTicket> veterinaryExaminationTicketFor(const StoreFace &store,
                                                            const VeterinaryExamination &examination) {
    if (examination.businessId != AppStore::kBusinessId) return nullptr;
    for (const auto &ticket : store.salesTickets) {
        if (ticket->businessId != AppStore::kBusinessId || ticket->branchId != examination.branchId ||
            ticket->customerId != examination.customerId || ticket->status == TicketStatus::cancelled ||
            ticket->deletedAt)
            continue;
        if (billsExamination(*ticket, examination.id)) return ticket;
    }
    return nullptr;
}

// Checks run from the right to manage tickets through examination, patient and service to the
// price, and nothing is stored until all pass. The ticket is filled completely before it enters
// the list, so listeners do not see a partial one.
std::optional<QString> addVeterinaryExaminationToTicket(AppStore &store, const Customer &owner,
                                                        const VeterinaryExamination &examination,
                                                        const CustomerLinkedProfile &pet, const ServiceItem &service) {
    if (!store.hasPermission(UserPermission::ticketsManage)) return QStringLiteral("Adisyon yönetme yetkiniz yok.");
    if (!AppStore::isListed(store.veterinaryExaminations, examination))
        return QStringLiteral("Muayene kaydı bulunamadı.");
    if (examination.businessId != AppStore::kBusinessId || examination.branchId != store.currentBranchId ||
        examination.customerId != owner.id || examination.petProfileId != pet.id)
        return QStringLiteral("Muayene kaydı seçili mağaza/hasta ile eşleşmiyor.");
    if (auto refusal = _validateVeterinaryPatientScope(store, owner, pet, examination.branchId)) return refusal;
    if (!AppStore::isListed(store.services, service) || service.businessId != AppStore::kBusinessId ||
        !service.isActive)
        return QStringLiteral("Seçilen hizmet aktif değil veya bu işletmeye ait değil.");
    // This keeps billing to one live ticket per examination; a second call is refused until the
    // first ticket is cancelled or deleted.
    if (veterinaryExaminationTicketFor(store, examination))
        return QStringLiteral("Bu muayene zaten bir adisyona bağlı.");
    // The price is worked out for this owner, so it may differ between customers. Zero is
    // accepted, while negative, infinite and NaN values are refused.
    const double price = calculatePrice(store, owner, service).price;
    if (!std::isfinite(price) || price < 0) return QStringLiteral("Hizmet fiyatı geçersiz.");

    // The label falls back from diagnosis to complaint to a fixed word. With a blank diagnosis,
    // the complaint "öksürük" and a pet named Boncuk, the source label reads "Muayene • Boncuk •
    // öksürük".
    QString label = examination.diagnosis.trimmed();
    if (label.isEmpty()) label = examination.complaint.trimmed();
    if (label.isEmpty()) label = QStringLiteral("Muayene");
    const LocalDateTime now = LocalDateTime::now();
    auto ticket = std::make_shared<SalesTicket>();
    ticket->id = store.nextId("ticket");
    TicketLine line;
    line.id = store.nextId("ticket-line");
    line.type = TicketLineType::service;
    line.referenceId = service.id;
    line.name = service.name + QStringLiteral(" • ") + pet.name;
    line.quantity = 1;
    line.unitPrice = price;
    line.costPrice = serviceTotalCost(store, service);
    line.taxSpec = service.taxSpec;
    // A blank staff id leaves the line's optional unset instead of storing an empty id.
    if (!examination.staffId.trimmed().isEmpty()) line.staffId = examination.staffId;
    // These two fields are what veterinaryExaminationTicketFor looks for; without them the ticket
    // would not be found and the examination would count as unbilled.
    line.sourceType = kExaminationLineSource;
    line.sourceId = examination.id;
    line.sourceLabel = QStringLiteral("Muayene • ") + pet.name + QStringLiteral(" • ") + label;
    line.stockHandledExternally = false;
    ticket->businessId = AppStore::kBusinessId;
    ticket->branchId = examination.branchId;
    ticket->customerId = owner.id;
    ticket->createdAt = ticket->updatedAt = now;
    ticket->createdByUserId = ticketsteps::signedInUserId(store);
    ticket->lines.push_back(std::move(line));
    // The id is copied before the pointer is moved into the list, because ticket is null
    // afterwards and the notification still needs the id.
    const QString id = ticket->id;
    store.salesTickets.insert(store.salesTickets.begin(), std::move(ticket));
    store.notifyListeners(StoreChange::record(Collection::salesTickets, id));
    return std::nullopt;
}
