// An HRESULT holder whose assignment of a failure throws it, without a log line (unlike
// CheckHRESULT). Both throw the plain HRESULT, so one handler catches either.
#pragma once

#include <windows.h>

class ValidateHRESULT {
public:
    ValidateHRESULT() noexcept = default;
    virtual ~ValidateHRESULT() = default;
    ValidateHRESULT(const ValidateHRESULT&) noexcept = default;
    ValidateHRESULT& operator=(const ValidateHRESULT&) noexcept = default;

    ValidateHRESULT& operator=(HRESULT hr)
    {
        if (FAILED(hr)) throw hr;
        _hr = hr;
        return *this;
    }
    operator HRESULT() const noexcept { return _hr; }

private:
    HRESULT _hr = S_OK;
};
