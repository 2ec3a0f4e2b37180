#pragma once

#include <string>

// Whether a stock transfer's JSON names one of the statuses this program acts on. Any other, or none, would read as
// a draft here and be written back so; the program makes no drafts, so a draft is never one it read either.
bool stockTransferStatusKnown(const std::string &payload);
