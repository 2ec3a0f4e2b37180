/*
 * Makes record ids and fixes the sector of the state. nextId gathers the clock, the running
 * sequence and a random number; formatRecordId turns them into text without touching the state, so
 * equal inputs give equal ids.
 */
#include "core/persistence/store_state.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "core/platform/platform.h"
#include "core/records/customer.h"

StoreState::StoreState() : customerProfileSector(CustomerProfileSector::veterinary) {}

QString StoreState::formatRecordId(std::string_view prefix, std::int64_t micros, std::int64_t sequence,
                                   std::uint32_t random) {
    // Three dashes, two 64-bit numbers of up to 20 characters and 8 hex digits take 51 at most.
    // The prefix stays outside the buffer, so its length does not count.
    char buf[96];
    char *end = buf + sizeof buf;
    char *o = buf;
    auto put = [&](std::string_view s) {
        const std::size_t n = std::min<std::size_t>(s.size(), static_cast<std::size_t>(end - o));
        std::copy_n(s.data(), n, o);
        o += n;
    };
    QString id = QString::fromUtf8(prefix.data(), static_cast<qsizetype>(prefix.size()));
    put("-");
    o = std::to_chars(o, end, micros).ptr;
    put("-");
    o = std::to_chars(o, end, sequence).ptr;
    put("-");
    // Prefix "x" with 1700, 100 and 255 gives "x-1700-100-ff".
    o = std::to_chars(o, end, random, 16).ptr;
    id.append(QLatin1StringView(buf, o - buf));
    return id;
}

QString StoreState::nextId(std::string_view prefix) {
    const std::int64_t micros = platform::nowMicros();
    const std::uint32_t random = platform::secureRandomBelow(0xFFFFFF);
    // A stored sequence at the top of its range stays there rather than wrapping to a negative number.
    const std::int64_t sequence = _sequence == std::numeric_limits<std::int64_t>::max() ? _sequence : _sequence++;
    // Counts even when the sequence stands still at its maximum.
    ++_idsMade;
    return formatRecordId(prefix, micros, sequence, random);
}

void StoreState::_enforceVeterinaryState() {
    customerProfileSector = CustomerProfileSector::veterinary;
    customerProfileSectorConfirmed = true;
}
