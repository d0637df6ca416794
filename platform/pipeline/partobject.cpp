/*
 * Copies a UTF-16 view into a newly allocated BSTR of the same length, and reports an allocation
 * failure as E_OUTOFMEMORY.
 */
#include "platform/pipeline/partobject.h"

namespace platform::pipeline {

HRESULT CopyToBstr(std::u16string_view text, BSTR* out)
{
    if (out == nullptr) return E_POINTER;
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace platform::pipeline
