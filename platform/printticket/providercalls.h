// Records of provider calls, for the test hooks of printticketprovider.h.
#pragma once

#include "platform/com/types.h"

namespace platform::printticket {
void RecordOpenCall();
void RecordMergeCall();
}  // namespace platform::printticket
