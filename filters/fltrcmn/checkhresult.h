// An HRESULT holder that turns failures into exceptions: every call's result is assigned to it, and
// the first failure leaves the method as a thrown HRESULT for its boundary to catch and log.
#pragma once

#include <windows.h>

class CheckHRESULT {
public:
    CheckHRESULT() noexcept = default;
    // A failed value is thrown at once, without a log line.
    CheckHRESULT(const HRESULT& hResult);
    CheckHRESULT(const CheckHRESULT&) noexcept = default;
    CheckHRESULT& operator=(const CheckHRESULT&) noexcept = default;
    virtual ~CheckHRESULT() = default;

    // A failed value is logged as an exit line of this operator, then thrown.
    CheckHRESULT& operator=(const HRESULT& hResult);

    // The last value held, so that a method can return it.
    operator HRESULT() const noexcept { return m_hResult; }

private:
    HRESULT m_hResult = S_OK;
};
