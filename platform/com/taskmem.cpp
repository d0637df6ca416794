/*
 * Provides task memory over malloc, realloc and free, and reads the real-time clock as a FILETIME.
 * Zero-byte requests are rounded up to one byte.
 */
#include <sys/time.h>

#include <cstdlib>
#include <ctime>

#include "platform/com/runtime.h"

void* CoTaskMemAlloc(SIZE_T cb) { return std::malloc(cb ? cb : 1); }
// A size of 0 still asks for one byte, so the block is kept rather than freed.
void* CoTaskMemRealloc(void* pv, SIZE_T cb) { return std::realloc(pv, cb ? cb : 1); }
void CoTaskMemFree(void* pv) { std::free(pv); }

HRESULT CoFileTimeNow(FILETIME* lpFileTime)
{
    if (lpFileTime == nullptr) return E_INVALIDARG;
    timespec now{};
    if (clock_gettime(CLOCK_REALTIME, &now) != 0) return E_FAIL;
    // 100-nanosecond intervals since 1601-01-01 UTC.
    constexpr ULONGLONG kUnixEpochIn1601 = 116444736000000000ULL;
    // Example: tv_sec 1 and tv_nsec 500 give the epoch offset plus 10,000,000 plus 5.
    ULONGLONG ticks = kUnixEpochIn1601 + ULONGLONG(now.tv_sec) * 10000000ULL + ULONGLONG(now.tv_nsec) / 100;
    lpFileTime->dwLowDateTime = static_cast<DWORD>(ticks);
    lpFileTime->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return S_OK;
}
