// The HRESULT that a CXDException thrown by an operation carries; S_OK when none is thrown.
#pragma once

#include "xdexception.h"

template <typename Operation>
HRESULT ThrownHResult(Operation&& operation)
{
    try {
        operation();
    } catch (const CXDException& e) {
        return e.GetHResult();
    }
    return S_OK;
}
