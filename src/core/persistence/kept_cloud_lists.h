#pragma once

// The shared records as the UI thread takes them for a comparison of every record: the settings' record and each
// readable collection's kept texts under its key prefix. Their keys are made on a worker, a whole business's
// being many.

#include <QString>
#include <memory>
#include <utility>
#include <vector>

#include "core/persistence/kept_texts.h"

struct KeptCloudLists {
    KeptCloudRecords head;                                                   // the settings, when shared
    std::vector<std::pair<QString, std::shared_ptr<const KeptList>>> lists;  // "collection/" and its texts

    // Every record by its key, in the cloud record order (the head first): each keyed by the id its text was made
    // with, one made without an id left out. Reads only immutable texts, so it runs on any thread.
    KeptCloudRecords records() const;
};
