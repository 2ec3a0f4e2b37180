#pragma once

#include <memory>
#include <utility>

#include "core/persistence/clinical_kinds.h"
#include "core/persistence/state_lists.h"
#include "core/store/store_face.h"
#include "shared/area_registry.h"
#include "shared/clinical_page.h"

// Registers the pet page of a clinical kind with the key, label and place its table gives it; `open(context,
// patient)` opens it for the pet.
template <class Open>
void addClinicalPetPage(AreaRegistry &areas, Collection kind, Open open) {
    const ClinicalKindInfo &info = clinicalKind(kind);
    AreaRegistry *registry = &areas;
    areas.addPetPage({.key = info.petPageKeyText(),
                      .label = info.petPageLabelText(),
                      .order = info.petPageOrder,
                      .open = [registry, open](QWidget *context, AppStore &store, std::shared_ptr<Customer> owner,
                                               const CustomerLinkedProfile &pet) {
                          open(context, PatientContext{store, *registry, std::move(owner), pet});
                      }});
}

// The usual pet page: a `Page` made from the pet's context, opened as a clinical page.
template <class Page>
void addClinicalPetPage(AreaRegistry &areas, Collection kind) {
    addClinicalPetPage(areas, kind, [](QWidget *context, PatientContext patient) {
        auto task = openClinicalPage(context, new Page(std::move(patient)));
    });
}

// The record of the list with this id; null when the list holds none.
template <class T>
std::shared_ptr<T> recordWithId(const RecordList<T> &list, const QString &id) {
    for (const auto &record : list)
        if (record->id == id) return record;
    return nullptr;
}

// Registers how a record of a clinical kind opens by its id (from the agenda or the health timeline):
// `open(context, patient, record)` over the record the kind's list holds under it, null when it holds none.
template <Collection C, class Open>
void addClinicalRecordOpener(AreaRegistry &areas, Open open) {
    AreaRegistry *registry = &areas;
    areas.addRecordOpener(C, [registry, open](QWidget *context, AppStore &store, std::shared_ptr<Customer> owner,
                                              const CustomerLinkedProfile &pet, const QString &id) {
        auto record = recordWithId(faceOf(store).*(std::get<std::size_t(C)>(kCollectionMembers).list), id);
        auto task = open(context, PatientContext{store, *registry, std::move(owner), pet}, std::move(record));
    });
}
