/*
 * Fills a store with linked records so that a test can state what the clinic holds in a few lines.
 * The constructor sets up branches, sign-in, staff and service before the first customer, and the
 * builders lean on those members: they append a record to the matching store list and hand back
 * the shared pointer, so a test can still change the stored record in place. Clinical records and
 * appointments refer to their customer by id. The builders send no change notice, so a test of
 * something that listens to the store has to announce its edits itself.
 */
#pragma once

// A small clinic for the clinical list and agenda tests: the main branch and "branch-2", an owner signed in,
// a vet, a service, and records added straight to the store's lists. Times are given by the tests; the
// builders get `kNow` as their clock.

#include <memory>

#include "core/access_support.h"
#include "core/records/appointment.h"
#include "core/records/business.h"
#include "core/records/customer.h"
#include "core/records/veterinary_clinical.h"
#include "core/records/veterinary_surgery.h"
#include "core/rules/permissions.h"
#include "core/store/app_store.h"
#include "core/store/app_store_branches.h"
#include "support/test_environment.h"

namespace vettest {

// Five past nine, so a visit at day(0, 8) is already past by the clock yet still falls on today.
inline const LocalDateTime kNow(2026, 3, 7, 9, 5);
inline const LocalDateTime kToday(2026, 3, 7);
inline const QString kMain = QStringLiteral("branch-main");

// A day relative to today at the hour given.
inline LocalDateTime day(int offset, int hour = 10, int minute = 0) {
    // The cast comes before the multiplication because the product outgrows 32 bits: 23:59 is 1439
    // minutes, or 86,340,000,000 microseconds. Hours above 23 run into the following day, so
    // day(0, 27) is 03:00 tomorrow.
    return kToday.addDays(offset).addMicros(std::int64_t(hour * 60 + minute) * 60 * 1000000);
}

struct VetClinic {
    // Declared ahead of the store, so it is built before the store and destroyed after it.
    TestEnvironment env;
    AppStore store;
    std::shared_ptr<AppUser> owner;
    std::shared_ptr<StaffMember> vet;
    std::shared_ptr<ServiceItem> exam;
    std::shared_ptr<Customer> ayse;  // pet "pet-pamuk" (Pamuk)

    VetClinic() {
        _ensureBranchFoundation(store);
        accesstest::addBranch(store, QStringLiteral("branch-2"));
        owner = accesstest::addUser(store, QStringLiteral("owner"), roles::owner,
                                    AppStore::normalizePermissions({}, roles::owner));
        accesstest::signIn(store, owner->id);
        vet = accesstest::addStaff(store, QStringLiteral("staff-vet"), {kMain, QStringLiteral("branch-2")});
        vet->name = QStringLiteral("Dr. Deniz");
        exam = std::make_shared<ServiceItem>();
        exam->id = QStringLiteral("service-exam");
        exam->name = QStringLiteral("Muayene");
        store.services.push_back(exam);
        ayse = customer("customer-ayse", "Ayşe Kaya", "pet-pamuk", "Pamuk");
    }

    // The single profile gets the type "pet", and scope() later takes it as the patient, so a test
    // that edits this profile also changes what the customer's clinical records show.
    std::shared_ptr<Customer> customer(const char *id, const char *name, const char *petId, const char *petName,
                                       const QString &branchId = kMain) {
        auto c = std::make_shared<Customer>();
        c->id = QString::fromUtf8(id);
        c->name = QString::fromUtf8(name);
        c->branchId = branchId;
        CustomerLinkedProfile pet;
        pet.id = QString::fromUtf8(petId);
        pet.name = QString::fromUtf8(petName);
        pet.profileType = QStringLiteral("pet");
        c->linkedProfiles.push_back(pet);
        store.customers.push_back(c);
        return c;
    }

    // Copies the owner's ids as they are now: an owner moved to another branch afterwards leaves
    // the record behind in the old one. The owner needs at least one linked profile, since front()
    // of an empty list is undefined.
    template <class T>
    static void scope(T &record, const char *id, const Customer &owner) {
        record.id = QString::fromUtf8(id);
        record.branchId = owner.branchId;
        record.customerId = owner.id;
        record.petProfileId = owner.linkedProfiles.front().id;
    }

    // A null owner stands for ayse, and an empty controlAt means that no control visit is planned.
    std::shared_ptr<VeterinaryExamination> examination(const char *id, const LocalDateTime &examinedAt,
                                                       std::optional<LocalDateTime> controlAt = {},
                                                       const Customer *owner = nullptr) {
        auto r = std::make_shared<VeterinaryExamination>();
        scope(*r, id, owner ? *owner : *ayse);
        r->examinedAt = examinedAt;
        r->controlAt = controlAt;
        store.veterinaryExaminations.push_back(r);
        return r;
    }

    // An examination that is the control visit of `source` ("examination" or "surgery").
    std::shared_ptr<VeterinaryExamination> followUp(const char *id, const LocalDateTime &examinedAt,
                                                    const QString &sourceType, const QString &sourceId,
                                                    std::optional<LocalDateTime> controlAt = {}) {
        auto r = examination(id, examinedAt, controlAt);
        r->followUpSourceType = sourceType;
        r->followUpSourceId = sourceId;
        return r;
    }

    std::shared_ptr<VeterinaryVaccination> vaccination(const char *id, VeterinaryPreventiveCareType type,
                                                       const char *name, const LocalDateTime &appliedAt,
                                                       std::optional<LocalDateTime> nextDueAt,
                                                       const Customer *owner = nullptr) {
        auto r = std::make_shared<VeterinaryVaccination>();
        scope(*r, id, owner ? *owner : *ayse);
        r->careType = type;
        r->vaccineName = QString::fromUtf8(name);
        r->appliedAt = appliedAt;
        r->nextDueAt = nextDueAt;
        store.veterinaryVaccinations.push_back(r);
        return r;
    }

    std::shared_ptr<VeterinarySurgeryRecord> surgery(const char *id, VeterinarySurgeryStatus status,
                                                     const LocalDateTime &scheduledAt,
                                                     std::optional<LocalDateTime> followUpAt) {
        auto r = std::make_shared<VeterinarySurgeryRecord>();
        scope(*r, id, *ayse);
        r->status = status;
        r->scheduledAt = scheduledAt;
        // Only a completed operation gets a time of performance, taken from its planned time.
        if (status == VeterinarySurgeryStatus::completed) r->performedAt = scheduledAt;
        r->followUpAt = followUpAt;
        store.veterinarySurgeryRecords.push_back(r);
        return r;
    }

    // The branch is the main one whatever the owner's is, and no pet is named; a test that needs
    // another branch sets it on the returned record.
    std::shared_ptr<Appointment> appointment(const char *id, const LocalDateTime &start,
                                             AppointmentStatus status = AppointmentStatus::pending,
                                             const Customer *owner = nullptr) {
        auto a = std::make_shared<Appointment>();
        a->id = QString::fromUtf8(id);
        a->branchId = kMain;
        a->customerId = (owner ? *owner : *ayse).id;
        a->serviceId = exam->id;
        a->staffId = vet->id;
        a->startAt = start;
        a->status = status;
        store.appointments.push_back(a);
        return a;
    }

    // Signed in as a user of the role given, linked to the staff member when one is named.
    void signInAs(const QString &role, UserPermissionSet permissions, std::optional<QString> linkedStaffId) {
        // The id comes from the list's length before the new user is added: with one user present
        // it is "user-2".
        const QString id = QStringLiteral("user-") + QString::number(store.users.size() + 1);
        accesstest::addUser(store, id, role, std::move(permissions), std::move(linkedStaffId));
        accesstest::signIn(store, id);
    }
};

}  // namespace vettest
