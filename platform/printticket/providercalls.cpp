/*
 * Keeps process-wide atomics with the calling thread's token at the latest open and merge calls
 * and a count of merge calls, so test hooks can read them from any thread.
 */
#include "platform/printticket/providercalls.h"

#include <atomic>

#include "platform/printticket/printticketprovider.h"
#include "platform/win32/kernel.h"

namespace {
std::atomic<HANDLE> lastOpenToken{nullptr};
std::atomic<HANDLE> lastMergeToken{nullptr};
std::atomic<unsigned> mergeCount{0};
}  // namespace

void platform::printticket::RecordOpenCall() { lastOpenToken = platform::win32::CurrentThreadToken(); }

void platform::printticket::RecordMergeCall()
{
    lastMergeToken = platform::win32::CurrentThreadToken();
    // An atomic increment, so concurrent merge calls are each counted.
    ++mergeCount;
}

HANDLE platform::printticket::LastOpenToken() { return lastOpenToken; }
HANDLE platform::printticket::LastMergeToken() { return lastMergeToken; }
unsigned platform::printticket::MergeCount() { return mergeCount; }
