// The store's side of the state document and the sample clinic: the document works on the records and settings
// (persistence/), the store keeps its own state beside them in step.

#include "core/persistence/sample_data.h"
#include "core/persistence/state_document.h"
#include "core/store/app_store.h"

std::string AppStore::_stateHeadJson() const { return writeStateHead(*this); }

std::string AppStore::_stateJson(std::string buffer) const {
    std::string text = writeStateDocument(*this, std::move(buffer), lastStateSize_);
    lastStateSize_ = text.size();
    return text;
}

void AppStore::_loadStateJson(const std::string &text) { loadStateJson(text, nullptr); }

void AppStore::_loadStateJson(std::string &&text) { loadStateJson(text, &text); }

void AppStore::noteRefusedNumbers(int count) {
    unreadableDataNotice = QStringLiteral(
                               "Kayıtlı verilerdeki %1 sayı izin verilen sınırın dışında olduğu için boş "
                               "okundu; ilgili kayıtları kontrol edin.")
                               .arg(count);
}

void AppStore::loadStateJson(const std::string &text, std::string *releasedAfterParse) {
    // A reload moves new values into the objects it keeps: no kept text stands.
    keptTexts_.dropAll();
    if (!stateParser_) stateParser_ = newStateParser();
    StateReadSteps steps{
        // A number past the bound reads as null, as a value of the wrong kind does: its field takes its default,
        // and the user is told how many did.
        .numbersRefused = [this](int count) { noteRefusedNumbers(count); },
        .cleared = [this] { _clearState(); },
        .settled =
            [this] {
                signedIn = false;
                currentUserId.clear();
            },
    };
    lastReadAsStored_ = false;
    lastReadAsStored_ = readStateDocument(*this, *static_cast<StateParser *>(stateParser_.get()), text,
                                          releasedAfterParse, steps, lastStateSize_);
}

void AppStore::_seed() {
    _dropAllKeptTexts();
    seedSampleClinic(*this);
}

void AppStore::_takeStateApart(StateApart &apart, const ListedState &listed) {
    const std::int64_t sequenceBefore = _sequence;
    const std::uint64_t idsMadeBefore = _idsMade;
    announcements.clear();
    signedIn = false;
    currentUserId.clear();
    const std::array<bool, kCollectionCount> asListed = takeStateApart(*this, apart, listed);
    // An id drawn meanwhile without a change (a form's draft) is never drawn again.
    _sequence = std::max(_sequence, sequenceBefore);
    _idsMade += idsMadeBefore;
    if (apart.refusedNumbers > 0) noteRefusedNumbers(apart.refusedNumbers);
    lastStateSize_ = apart.documentSize;
    lastReadAsStored_ = false;
    for (std::size_t c = 0; c < kCollectionCount; ++c) {
        KeptCollection &kept = keptTexts_.collections[c];
        const std::uint64_t dropsBefore = kept.drops;
        if (asListed[c])
            kept = std::move(apart.texts[c]);
        else
            kept.dropAll();
        kept.drops = dropsBefore + 1;
        kept.asStored = false;
    }
}
