#pragma once

#include <QStringView>
#include <string>

// Whether a stock transfer's JSON names one of the statuses this program acts on. Any other, or none, would read as
// a draft here and be written back so; the program makes no drafts, so a draft is never one it read either.
bool stockTransferStatusKnown(const std::string &payload);

// Whether a row of the cloud may be taken as the record its key names: the key's id is usable (usableRecordId) and,
// unless the row is a deletion, the payload is an object whose one "id" is that same text and whose branch and staff
// references ("branchId", "fromBranchId", "toBranchId", "staffId", "branchIds") never trim to "." or "..". A record's
// identity is its key's: a payload naming another record would be filed, and sent back, as that one.
bool cloudRowIdentityHolds(QStringView recordId, const std::string &payload, bool deleted);

// Whether a sales ticket's money reads as the program's steps write it: its lines' quantities and prices, its
// payments' and refunds' amounts and its discount are numbers (none a text such as "100") not below 0, and the
// refunds come to no more than was paid. A ticket of negative payments or a discount of -1e6 would be summed into
// every report as it stands.
bool ticketAmountsHold(const std::string &payload);
