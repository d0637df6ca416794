// Runs the print-ticket provider as the job's user: the thread takes the token that the pipeline
// publishes in its property bag, and gives it back on every path.
#pragma once

#include <filterpipeline.h>

// Reads "UserSecurityToken" from the bag. A value that does not hold a handle is E_INVALIDARG.
HRESULT ReadUserToken(IPrintPipelinePropertyBag* bag, HANDLE* token);

class ThreadImpersonation {
public:
    ThreadImpersonation() = default;
    ThreadImpersonation(const ThreadImpersonation&) = delete;
    ThreadImpersonation& operator=(const ThreadImpersonation&) = delete;
    // Reverts if still impersonating (a failure to revert can then only be ignored).
    ~ThreadImpersonation();

    // HRESULT_FROM_WIN32 of the last error when the token cannot be set.
    HRESULT Impersonate(HANDLE token);
    // S_OK when not impersonating; HRESULT_FROM_WIN32 of the last error when reverting fails.
    HRESULT Revert();

private:
    bool _active = false;
};
