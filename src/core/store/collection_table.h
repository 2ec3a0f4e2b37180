#pragma once

// The collections bound to the store's record lists (persistence/state_lists.h) and, for the cloud, in the order
// its records go.

#include "core/persistence/state_document.h"
#include "core/persistence/state_lists.h"
#include "core/store/app_store.h"

// Calls f(info, list) for the collections the cloud shares, in the cloud record order.
template <class Store, class F>
void forEachCloudCollection(Store &store, F &&f) {
    [&]<std::size_t... P>(std::index_sequence<P...>) {
        (f(collectionInfo(kCloudRecordOrder[P]),
           store.*(std::get<std::size_t(kCloudRecordOrder[P])>(kCollectionMembers).list)),
         ...);
    }
    (std::make_index_sequence<kSharedCollectionCount>{});
}
