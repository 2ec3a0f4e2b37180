#include "shared/area_registry.h"

#include <algorithm>

void AreaRegistry::addDestination(DestinationSpec spec) {
    std::erase_if(destinations_, [&spec](const DestinationSpec &d) { return d.id == spec.id; });
    auto before = [](const DestinationSpec &a, const DestinationSpec &b) {
        return std::pair(a.order, a.id) < std::pair(b.order, b.id);
    };
    destinations_.insert(std::upper_bound(destinations_.begin(), destinations_.end(), spec, before), std::move(spec));
}

const DestinationSpec *AreaRegistry::destination(DestinationId id) const {
    for (const DestinationSpec &d : destinations_)
        if (d.id == id) return &d;
    return nullptr;
}
