#include "core/persistence/state_apart.h"

#include <QHash>

#include "core/persistence/record_identities.h"
#include "core/persistence/record_json.h"
#include "core/persistence/state_document.h"
#include "core/persistence/state_lists.h"
#include "core/platform/pieces.h"
#include "core/platform/platform.h"

namespace {

// The records of the fresh list that take a listed object: the first listed of an id, once (as the reload's
// identity keeping matches them).
template <class T>
std::vector<std::pair<std::size_t, std::size_t>> matchIdentities(const RecordList<T> &fresh,
                                                                 const std::vector<ListedRecord> &listed) {
    std::vector<std::pair<std::size_t, std::size_t>> matches;
    if (listed.empty() || fresh.empty()) return matches;
    QHash<QString, std::size_t> byId;
    byId.reserve(qsizetype(listed.size()));
    for (std::size_t i = 0; i < listed.size(); ++i)
        if (!byId.contains(listed[i].id)) byId.insert(listed[i].id, i);
    for (std::size_t i = 0; i < fresh.size(); ++i) {
        const auto it = byId.constFind(fresh[i]->id);
        if (it == byId.cend()) continue;
        matches.emplace_back(i, *it);
        byId.erase(it);
    }
    return matches;
}

// The texts of a list, each made for the object its record ends in.
template <class T>
KeptCollection keptOf(const RecordList<T> &fresh, const std::vector<ListedRecord> &listed,
                      const std::vector<std::pair<std::size_t, std::size_t>> &matches) {
    KeptCollection kept;
    kept.records.resize(fresh.size());
    for (std::size_t i = 0; i < fresh.size(); ++i) kept.records[i] = fresh[i].get();
    for (const auto &[at, from] : matches) kept.records[at] = listed[from].record;
    std::vector<KeptRecordPtr> ordered(fresh.size());
    constexpr std::size_t kChunk = 1024;
    std::vector<std::size_t> chunks;
    for (std::size_t start = 0; start < fresh.size(); start += kChunk) chunks.push_back(start);
    platform::forEachInPieces(chunks, [&](std::size_t start) {
        const std::size_t end = std::min(fresh.size(), start + kChunk);
        for (std::size_t i = start; i < end; ++i) {
            auto text = std::make_shared<KeptRecord>();
            text->text = recordjson::recordText(*fresh[i]);
            text->checksum = recordChecksum(text->text);
            text->id = fresh[i]->id;
            text->record = kept.records[i];
            text->slot = i;
            ordered[i] = std::move(text);
        }
    });
    kept.byId.reserve(qsizetype(fresh.size()));
    for (const KeptRecordPtr &text : ordered) kept.byId.insert(text->id, text);
    kept.uniqueIds = std::size_t(kept.byId.size()) == fresh.size();
    kept.complete = true;
    kept.ordered = std::make_shared<const KeptList>(std::move(ordered));
    return kept;
}

}  // namespace

std::unique_ptr<StateApart> readStateApart(std::string text, const ListedState &listed) {
    auto apart = std::make_unique<StateApart>();
    const std::shared_ptr<StateParser> parser = newStateParser();
    StateReadSteps steps;
    steps.numbersRefused = [&apart](int count) { apart->refusedNumbers = count; };
    readStateDocument(apart->state, *parser, text, &text, steps, apart->documentSize);
    std::apply(
        [&](const auto &...member) {
            ((apart->kept[std::size_t(member.collection)] =
                  matchIdentities(apart->state.*(member.list), listed[std::size_t(member.collection)])),
             ...);
            ((apart->texts[std::size_t(member.collection)] =
                  keptOf(apart->state.*(member.list), listed[std::size_t(member.collection)],
                         apart->kept[std::size_t(member.collection)])),
             ...);
        },
        kCollectionMembers);
    return apart;
}

std::array<bool, kCollectionCount> takeStateApart(StoreState &state, StateApart &apart, const ListedState &listed) {
    std::array<bool, kCollectionCount> asListed{};
    std::apply(
        [&](const auto &...member) {
            auto take = [&](const auto &m) {
                const std::size_t c = std::size_t(m.collection);
                auto &previous = state.*(m.list);
                auto &fresh = apart.state.*(m.list);
                const std::vector<ListedRecord> &was = listed[c];
                bool same = previous.size() == was.size();
                for (std::size_t i = 0; same && i < was.size(); ++i) same = previous[i].get() == was[i].record;
                if (same) {
                    // One pointer compared per record above; only the matched records' values move.
                    for (const auto &[at, from] : apart.kept[c]) {
                        std::swap(*previous[from], *fresh[at]);
                        std::swap(previous[from], fresh[at]);
                    }
                } else {
                    keepIdentities(fresh, previous);
                }
                asListed[c] = same;
                // The fresh list in, the previous one (with the fresh objects whose values moved) out.
                std::swap(previous, fresh);
            };
            (take(member), ...);
        },
        kCollectionMembers);
    // Everything but the lists (settings, sequence, announcements seen) from the state read; the previous lists
    // go to `apart.state`, and only emptied lists are freed here.
    auto swapLists = [](StoreState &a, StoreState &b) {
        std::apply([&](const auto &...member) { (std::swap(a.*(member.list), b.*(member.list)), ...); },
                   kCollectionMembers);
    };
    StoreState read = std::move(apart.state);
    swapLists(read, apart.state);
    swapLists(read, state);
    state = std::move(read);
    return asListed;
}
