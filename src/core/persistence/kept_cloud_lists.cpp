/*
 * Gathers the head and each list's texts into one vector in that order, counting first so it is
 * allocated once; the count includes texts left out.
 */
#include "core/persistence/kept_cloud_lists.h"

KeptCloudRecords KeptCloudLists::records() const {
    std::size_t count = head.size();
    for (const auto &[prefix, texts] : lists) count += texts->size();
    KeptCloudRecords records;
    records.reserve(count);
    records.insert(records.end(), head.begin(), head.end());
    for (const auto &[prefix, texts] : lists)
        for (const KeptRecordPtr &kept : *texts)
            if (!kept->id.isEmpty()) records.emplace_back(prefix + kept->id, kept);
    return records;
}
