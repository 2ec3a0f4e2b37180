#include "shared/area_registry.h"

#include <algorithm>

void AreaRegistry::addDestination(DestinationSpec spec) {
    auto at = std::lower_bound(destinations_.begin(), destinations_.end(), spec.id,
                               [](const DestinationSpec &d, DestinationId id) { return d.id < id; });
    if (at != destinations_.end() && at->id == spec.id)
        *at = std::move(spec);
    else
        destinations_.insert(at, std::move(spec));
}

const DestinationSpec *AreaRegistry::destination(DestinationId id) const {
    for (const DestinationSpec &d : destinations_)
        if (d.id == id) return &d;
    return nullptr;
}
