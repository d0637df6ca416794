// The COM side of a part object: reference counting and interface lookup for a part of one kind,
// and the IPartBase operations that every page and resource shares.
#pragma once

#include <string_view>

#include "platform/pipeline/part.h"
#include "platform/win32/interlocked.h"

namespace platform::pipeline {

// A copy of `text` as a BSTR in `out`; E_POINTER for a null `out`, E_OUTOFMEMORY when it cannot be
// made.
HRESULT CopyToBstr(std::u16string_view text, BSTR* out);

// A part answering IUnknown, `Primary` and each of `Also` (bases of `Primary`), and nothing else
// but the pipeline's own id for its Part.
template <typename Primary, typename... Also>
class PartObject : public Primary, public Part {
public:
    using Primary::QueryInterface;
    HRESULT QueryInterface(REFIID riid, void** out) override
    {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        if (riid == kPartObjectId) {
            *out = static_cast<Part*>(this);
        } else if (riid == IID_IUnknown || riid == __uuidof(Primary)) {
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
        if (count == 0) {
            this->NotifyReleased();
            delete this;
        }
        return count;
    }
    bool TryAddRef() override
    {
        ULONG seen = __atomic_load_n(&_references, __ATOMIC_SEQ_CST);
        while (seen != 0) {
            if (__atomic_compare_exchange_n(&_references, &seen, seen + 1, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) return true;
        }
        return false;
    }
    IUnknown* Unknown() override { return static_cast<Primary*>(this); }

protected:
    PartObject(PartKind kind, std::u16string name, ContentOptionsPtr options)
        : Part(kind, std::move(name), std::move(options))
    {
    }

private:
    volatile ULONG _references = 1;
};

// A page or resource: a part with content, answering IPartBase besides its kind.
template <typename Primary, typename... Also>
class ContentPart : public PartObject<Primary, IPartBase, Also...> {
public:
    HRESULT GetUri(BSTR* uri) override { return CopyToBstr(this->Name(), uri); }
    HRESULT GetStream(IPrintReadStream** stream) override { return this->OpenReadStream(stream); }
    HRESULT GetPartCompression(EXpsCompressionOptions* compression) override
    {
        if (compression == nullptr) return E_POINTER;
        *compression = this->Compression();
        return S_OK;
    }
    HRESULT SetPartCompression(EXpsCompressionOptions compression) override { return this->SetCompression(compression); }

protected:
    using PartObject<Primary, IPartBase, Also...>::PartObject;
};

}  // namespace platform::pipeline
