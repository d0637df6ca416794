// Adapters that give a pipeline read stream to the XML parsers: a forward-only sequential stream
// for the SAX reader and part tickets, and a read-only full stream (seek and status) for the DOM
// loader.
#pragma once

#include <filterpipeline.h>
#include <msxml6.h>

namespace streamutils {

// A sequential stream over a pipeline read stream. Once the wrapped stream has reported its end,
// every further Read answers S_FALSE with 0 bytes without touching it again.
class PrintReadStreamToSeqStream final : public ISequentialStream {
public:
    explicit PrintReadStreamToSeqStream(IPrintReadStream* stream);
    ~PrintReadStreamToSeqStream();

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override;
    HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;

private:
    LONG _refCount = 1;
    IPrintReadStream* _stream;
    BOOL _endOfStream = FALSE;
};

// Parses a part's content with a SAX reader whose content handler is already set: the content
// goes in as a sequential stream. E_OUTOFMEMORY when the adapter cannot be made.
HRESULT ParsePrintReadStream(ISAXXMLReader* reader, IPrintReadStream* stream);

}  // namespace streamutils

// The small reference-counting base of a COM object that answers IUnknown and one interface.
template <typename Interface>
class CUnknown : public Interface {
public:
    explicit CUnknown(REFIID iid) : _iid(iid) {}
    virtual ~CUnknown() = default;

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv == nullptr) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, _iid)) {
            *ppv = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&_refCount)); }
    ULONG Release() override
    {
        LONG count = InterlockedDecrement(&_refCount);
        if (count == 0) delete this;
        return static_cast<ULONG>(count);
    }

private:
    LONG _refCount = 1;
    IID _iid;
};

// A read-only stream with seeking and status over a pipeline read stream. It answers IStream only
// (not ISequentialStream), as its base answers one interface.
class PrintReadStreamToIStream final : public CUnknown<IStream> {
public:
    // A null stream, or a failure to read the time, is thrown as an HRESULT.
    explicit PrintReadStreamToIStream(IPrintReadStream* stream);
    ~PrintReadStreamToIStream() override;

    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override;
    HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;
    HRESULT Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) override;
    HRESULT SetSize(ULARGE_INTEGER libNewSize) override;
    HRESULT CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead, ULARGE_INTEGER* pcbWritten) override;
    HRESULT Commit(DWORD grfCommitFlags) override;
    HRESULT Revert() override;
    HRESULT LockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) override;
    HRESULT UnlockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) override;
    HRESULT Stat(STATSTG* pstatstg, DWORD grfStatFlag) override;
    HRESULT Clone(IStream** ppstm) override;

private:
    HRESULT GetStreamSize(ULONGLONG* size);
    HRESULT Unsupported(const WCHAR* name);

    IPrintReadStream* _stream;
    ULONGLONG _size = 0;
    FILETIME _modified{};
    FILETIME _created{};
    FILETIME _accessed{};
};
