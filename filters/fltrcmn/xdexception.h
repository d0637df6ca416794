// The exception that the heap strings and their helpers throw.
//
// A type of its own rather than a bare HRESULT: the plain HRESULT handlers at method boundaries do
// not catch it, so there it ends in the catch-all clause. Code that needs the HRESULT catches this
// type by name.
#pragma once

#include <windows.h>

class CXDException {
public:
    explicit CXDException(HRESULT hResult) noexcept : m_hResult(hResult) {}

    HRESULT GetHResult() const noexcept { return m_hResult; }

private:
    HRESULT m_hResult;
};
