// The set of open provider handles, so that a stale or made-up handle is refused rather than
// followed.
#pragma once

#include "platform/printticket/printticketprovider.h"

namespace platform::printticket {
bool IsOpenProvider(HPTPROVIDER provider);
}  // namespace platform::printticket
