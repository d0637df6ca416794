// The reference counting and interface lookup that every COM-style object of the pipeline shares.
#pragma once

#include "platform/com/unknown.h"
#include "platform/win32/interlocked.h"

namespace platform::pipeline {

// An object implementing `Primary`, answering IUnknown, `Primary` and each of `Also` (bases of
// `Primary`). It starts with one reference, owned by whoever made it, and deletes itself when the
// last one goes; the count is interlocked, as objects travel between the stages' threads.
template <typename Primary, typename... Also>
class ComObject : public Primary {
public:
    HRESULT QueryInterface(REFIID riid, void** out) override
    {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        if (riid == IID_IUnknown || riid == __uuidof(Primary)) {
            *out = static_cast<Primary*>(this);
        } else {
            (void)((riid == __uuidof(Also) ? (*out = static_cast<Also*>(static_cast<Primary*>(this)), true) : false) || ...);
        }
        if (*out == nullptr) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return InterlockedIncrement(&_references); }
    ULONG Release() override
    {
        ULONG count = InterlockedDecrement(&_references);
        if (count == 0) delete this;
        return count;
    }

protected:
    ComObject() = default;
    virtual ~ComObject() = default;
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

private:
    volatile ULONG _references = 1;
};

}  // namespace platform::pipeline
