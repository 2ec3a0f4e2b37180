#pragma once

#include <memory>
#include <utility>

#include "core/store/clinical_kinds.h"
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
