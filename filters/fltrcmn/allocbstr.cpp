/*
 * Copies a wide string into a new BSTR and throws instead of returning null.
 */
#include "allocbstr.h"

#include "xdexception.h"

BSTR AllocBSTR(const WCHAR* text)
{
    BSTR copy = text != nullptr ? SysAllocString(text) : nullptr;
    if (copy == nullptr) throw CXDException(E_OUTOFMEMORY);
    return copy;
}
