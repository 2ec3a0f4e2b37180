#pragma once

// The clinical kinds (persistence/clinical_kinds.h) as the views follow them: their collections and the changes
// that touch them.

#include <initializer_list>
#include <vector>

#include "core/persistence/clinical_kinds.h"
#include "core/persistence/store_change.h"

// The collections of the kinds, with `also` first; `followUpsOnly` keeps those with agenda follow-ups.
inline std::vector<Collection> clinicalCollections(std::initializer_list<Collection> also = {},
                                                   bool followUpsOnly = false) {
    std::vector<Collection> collections(also);
    for (const ClinicalKindInfo &kind : kClinicalKinds)
        if (!followUpsOnly || kind.agendaFollowUps()) collections.push_back(kind.collection);
    return collections;
}

// Whether the batch changed records of a kind (of a kind with follow-ups).
inline bool touchesClinicalKind(const StoreChange &change, bool followUpsOnly = false) {
    for (const ClinicalKindInfo &kind : kClinicalKinds)
        if ((!followUpsOnly || kind.agendaFollowUps()) && change.touches(kind.collection)) return true;
    return false;
}
