/*
 * Keeps one impersonation token per thread; SetThreadToken only sets the calling thread's (null
 * thread pointer), and RevertToSelf clears it.
 */
#include "platform/win32/kernel.h"

namespace {
thread_local HANDLE impersonationToken = nullptr;
}  // namespace

BOOL SetThreadToken(HANDLE* thread, HANDLE token)
{
    if (thread != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    impersonationToken = token;
    return TRUE;
}

BOOL RevertToSelf()
{
    impersonationToken = nullptr;
    return TRUE;
}

HANDLE platform::win32::CurrentThreadToken() { return impersonationToken; }
