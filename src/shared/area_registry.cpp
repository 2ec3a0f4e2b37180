/*
 * Keeps destinations and pet pages sorted at registration, so readers walk the vectors as they
 * stand, and holds one opener slot per collection. A pointer got from destination() leads into the
 * vector, so a later addDestination can leave it dangling.
 */
#include "shared/area_registry.h"

#include <algorithm>

void AreaRegistry::addDestination(DestinationSpec spec) {
    std::erase_if(destinations_, [&spec](const DestinationSpec &d) { return d.id == spec.id; });
    auto before = [](const DestinationSpec &a, const DestinationSpec &b) {
        return std::pair(a.order, a.id) < std::pair(b.order, b.id);
    };
    // Searching while handing over spec is sound: std::move only casts here, and the contents move
    // inside insert, after upper_bound has read them.
    destinations_.insert(std::upper_bound(destinations_.begin(), destinations_.end(), spec, before), std::move(spec));
}

const DestinationSpec *AreaRegistry::destination(DestinationId id) const {
    for (const DestinationSpec &d : destinations_)
        if (d.id == id) return &d;
    return nullptr;
}

void AreaRegistry::addPetPage(PetPageSpec spec) {
    auto same =
        std::find_if(petPages_.begin(), petPages_.end(), [&spec](const PetPageSpec &p) { return p.key == spec.key; });
    if (same != petPages_.end())
        *same = std::move(spec);
    else
        petPages_.push_back(std::move(spec));
    // Stable, so pages a, b, c with orders 10, 20, 10 end as a, c, b.
    std::stable_sort(petPages_.begin(), petPages_.end(),
                     [](const PetPageSpec &a, const PetPageSpec &b) { return a.order < b.order; });
}

void AreaRegistry::addRecordOpener(Collection collection, RecordOpener opener) {
    recordOpeners_[std::size_t(collection)] = std::move(opener);
}

bool AreaRegistry::openRecord(Collection collection, QWidget *context, AppStore &store,
                              std::shared_ptr<Customer> customer, const CustomerLinkedProfile &pet,
                              const QString &recordId) const {
    const RecordOpener &opener = recordOpeners_[std::size_t(collection)];
    // An unregistered slot holds an empty std::function, and calling that would throw.
    if (!opener) return false;
    opener(context, store, std::move(customer), pet, recordId);
    return true;
}
