/*
 * Maps kernel services onto the C library and POSIX: heap calls onto malloc and free behind a tag
 * address, the last error onto a per-thread variable, ids onto getpid and gettid, ticks onto the
 * monotonic clock, and local and file times onto the real-time clock.
 */
#include "platform/win32/kernel.h"

#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {
thread_local DWORD lastError = 0;
// Any non-null value names the process heap; all heap calls go to the C allocator.
char processHeapTag;
}  // namespace

HANDLE GetProcessHeap() { return &processHeapTag; }

void* HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes)
{
    if (hHeap == nullptr) return nullptr;
    // A zero-byte request allocates one byte, so success never answers null, which callers would
    // read as failure.
    void* block = (dwFlags & HEAP_ZERO_MEMORY) ? std::calloc(1, dwBytes ? dwBytes : 1) : std::malloc(dwBytes ? dwBytes : 1);
    if (block == nullptr) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return block;
}

void* HeapReAlloc(HANDLE hHeap, DWORD /*dwFlags*/, void* lpMem, SIZE_T dwBytes)
{
    // Unlike realloc, a null block is not allocated here: the call answers null and leaves the
    // last error as it was.
    if (hHeap == nullptr || lpMem == nullptr) return nullptr;
    void* block = std::realloc(lpMem, dwBytes ? dwBytes : 1);
    if (block == nullptr) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return block;
}

BOOL HeapFree(HANDLE hHeap, DWORD /*dwFlags*/, void* lpMem)
{
    if (hHeap == nullptr) return FALSE;
    std::free(lpMem);
    return TRUE;
}

DWORD GetLastError() { return lastError; }
void SetLastError(DWORD dwErrCode) { lastError = dwErrCode; }

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }
DWORD GetCurrentThreadId() { return static_cast<DWORD>(syscall(SYS_gettid)); }

ULONGLONG GetTickCount64()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return ULONGLONG(now.tv_sec) * 1000 + ULONGLONG(now.tv_nsec) / 1000000;
}

// Truncated to 32 bits, the count wraps after about 49.7 days.
DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }

void Sleep(DWORD dwMilliseconds)
{
    timespec wait{static_cast<time_t>(dwMilliseconds / 1000), static_cast<long>(dwMilliseconds % 1000) * 1000000L};
    // When a signal interrupts the sleep, nanosleep writes the time still left into wait, so the
    // loop sleeps only the remainder.
    while (nanosleep(&wait, &wait) != 0) {
    }
}

void GetLocalTime(SYSTEMTIME* st)
{
    if (st == nullptr) return;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    st->wYear = static_cast<WORD>(local.tm_year + 1900);
    st->wMonth = static_cast<WORD>(local.tm_mon + 1);
    st->wDayOfWeek = static_cast<WORD>(local.tm_wday);
    st->wDay = static_cast<WORD>(local.tm_mday);
    st->wHour = static_cast<WORD>(local.tm_hour);
    st->wMinute = static_cast<WORD>(local.tm_min);
    st->wSecond = static_cast<WORD>(local.tm_sec);
    st->wMilliseconds = static_cast<WORD>(now.tv_nsec / 1000000);
}

void GetSystemTimeAsFileTime(FILETIME* lpFileTime)
{
    if (lpFileTime == nullptr) return;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    constexpr ULONGLONG kUnixEpochIn1601 = 116444736000000000ULL;
    // FILETIME counts 100-nanosecond ticks: a time one second and 500 ns past the Unix epoch adds
    // 10000000 + 5 ticks to the constant.
    ULONGLONG ticks = kUnixEpochIn1601 + ULONGLONG(now.tv_sec) * 10000000ULL + ULONGLONG(now.tv_nsec) / 100;
    lpFileTime->dwLowDateTime = static_cast<DWORD>(ticks);
    lpFileTime->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
}
