// BSTR copies that fail loudly instead of handing back null.
#pragma once

#include <objbase.h>

// A new BSTR copy of text, which the caller frees with SysFreeString. Throws CXDException
// E_OUTOFMEMORY when no BSTR comes back, which includes a null text.
BSTR AllocBSTR(const WCHAR* text);
