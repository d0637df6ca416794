/*
 * Wraps a pipeline read stream in the two COM stream shapes the XML parsers take, and feeds a SAX
 * parse through the sequential one. ParsePrintReadStream builds a PrintReadStreamToSeqStream and
 * hands it to the reader inside a VARIANT. When the reader has no error handler, it lends it a
 * ParseErrorRecorder on the stack so that a parse error can be logged with its place.
 * PrintReadStreamToIStream passes reads and seeks to the wrapped stream, measures its size by
 * seeking and keeps three timestamps for Stat; every other IStream method logs and answers
 * E_NOTIMPL. Both adapters hold one reference on the wrapped stream for as long as they live.
 */
#include "streamadapters.h"

#include <atlbase.h>

#include <cstring>
#include <new>
#include <string>

#include "methodlog.h"

namespace streamutils {

namespace {

// Keeps the parser's account of markup it could not read, for the log.
class ParseErrorRecorder final : public ISAXErrorHandler {
public:
    // Hands out this without AddRef; with the fixed counts below, a reference count means nothing
    // for this object.
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv == nullptr) return E_POINTER;
        *ppv = IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ISAXErrorHandler) ? this : nullptr;
        return *ppv ? S_OK : E_NOINTERFACE;
    }
    // Lives on the stack of the parse and outlasts it.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    // Errors and fatal errors both go to Record; warnings are dropped.
    HRESULT error(ISAXLocator* locator, const WCHAR* message, HRESULT) override { return Record(locator, message); }
    HRESULT fatalError(ISAXLocator* locator, const WCHAR* message, HRESULT) override { return Record(locator, message); }
    HRESULT ignorableWarning(ISAXLocator*, const WCHAR*, HRESULT) override { return S_OK; }

    // Empty until the first error; ParsePrintReadStream logs only when it is not empty.
    std::u16string message;
    // These stay 0 without a locator, and a line of 0 selects the log line that has no place.
    int line = 0;
    int column = 0;

private:
    HRESULT Record(ISAXLocator* locator, const WCHAR* text)
    {
        // Only the first report is kept, so a fatal error that follows an error does not replace
        // the earlier account.
        if (!message.empty()) return S_OK;
        message = text != nullptr ? text : u"";
        if (locator != nullptr) {
            locator->getLineNumber(&line);
            locator->getColumnNumber(&column);
        }
        return S_OK;
    }
};

}  // namespace

HRESULT ParsePrintReadStream(ISAXXMLReader* reader, IPrintReadStream* stream)
{
    if (reader == nullptr || stream == nullptr) return E_POINTER;
    // Starts with one reference, owned here. The VARIANT below adds none, and the Release after
    // the parse drops it, so the object lives on only if the reader still holds references of its
    // own.
    auto* sequential = new (std::nothrow) PrintReadStreamToSeqStream(stream);
    if (sequential == nullptr) return E_OUTOFMEMORY;
    VARIANT input;
    VariantInit(&input);
    input.vt = VT_UNKNOWN;
    input.punkVal = sequential;
    // Why markup could not be read goes to the log, where the reason a job stopped is looked for;
    // a reader that has an error handler of its own keeps it.
    ParseErrorRecorder recorder;
    CComPtr<ISAXErrorHandler> own;
    // The recorder is put in only when own comes back null. It is taken out again after the parse
    // because it dies with this frame, and the reader must not keep a pointer to it.
    reader->getErrorHandler(&own);
    if (own == nullptr) reader->putErrorHandler(&recorder);
    HRESULT hr = reader->parse(input);
    if (own == nullptr) reader->putErrorHandler(nullptr);
    sequential->Release();
    if (hr == XML_E_PARSEERROR && !recorder.message.empty() && recorder.line > 0) {
        ModuleLogger->LogError(u"streamutils::ParsePrintReadStream", u"The markup cannot be read (line %d, column %d): %s", recorder.line,
                               recorder.column, recorder.message.c_str());
    } else if (hr == XML_E_PARSEERROR && !recorder.message.empty()) {
        ModuleLogger->LogError(u"streamutils::ParsePrintReadStream", u"The markup cannot be read: %s", recorder.message.c_str());
    }
    return hr;
}

PrintReadStreamToSeqStream::PrintReadStreamToSeqStream(IPrintReadStream* stream) : _stream(stream)
{
    if (_stream != nullptr) _stream->AddRef();
}

PrintReadStreamToSeqStream::~PrintReadStreamToSeqStream()
{
    if (_stream != nullptr) _stream->Release();
}

HRESULT PrintReadStreamToSeqStream::QueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualIID(riid, IID_ISequentialStream) || IsEqualIID(riid, IID_IUnknown)) {
        *ppv = static_cast<ISequentialStream*>(this);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

ULONG PrintReadStreamToSeqStream::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&_refCount)); }

ULONG PrintReadStreamToSeqStream::Release()
{
    LONG count = InterlockedDecrement(&_refCount);
    if (count == 0) delete this;
    return static_cast<ULONG>(count);
}

HRESULT PrintReadStreamToSeqStream::Read(void* pv, ULONG cb, ULONG* pcbRead)
{
    // Once ReadBytes has set _endOfStream, the wrapped stream is not asked again; S_FALSE with 0
    // bytes tells the parser the input is over.
    if (_endOfStream) {
        if (pcbRead != nullptr) *pcbRead = 0;
        return S_FALSE;
    }
    if (_stream == nullptr) return E_POINTER;
    // ReadBytes fills _endOfStream itself, so the end is latched by the very read that reaches it.
    return _stream->ReadBytes(pv, cb, pcbRead, &_endOfStream);
}

HRESULT PrintReadStreamToSeqStream::Write(const void*, ULONG, ULONG*) { return E_NOTIMPL; }

}  // namespace streamutils

// All three times start equal to the construction time; afterwards only _accessed moves, at each
// Read.
PrintReadStreamToIStream::PrintReadStreamToIStream(IPrintReadStream* stream) : CUnknown<IStream>(IID_IStream), _stream(stream)
{
    if (_stream == nullptr) throw HRESULT(E_POINTER);
    HRESULT hr = CoFileTimeNow(&_modified);
    if (FAILED(hr)) throw hr;
    _created = _accessed = _modified;
    // The reference is taken only after both checks pass, so a throw leaves nothing to release.
    _stream->AddRef();
}

PrintReadStreamToIStream::~PrintReadStreamToIStream() { _stream->Release(); }

HRESULT PrintReadStreamToIStream::Read(void* pv, ULONG cb, ULONG* pcbRead)
{
    HRESULT hr = S_OK;
    if (pv == nullptr || pcbRead == nullptr) {
        hr = E_POINTER;
    } else {
        // The access time is updated even when cb is 0 and nothing is read; the end-of-file flag
        // that ReadBytes reports is not kept.
        hr = CoFileTimeNow(&_accessed);
        if (SUCCEEDED(hr) && cb > 0) {
            BOOL endOfFile = FALSE;
            hr = _stream->ReadBytes(pv, cb, pcbRead, &endOfFile);
        }
    }
    return LogMethodExit(u"Read", hr);
}

HRESULT PrintReadStreamToIStream::Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition)
{
    ULONGLONG position = 0;
    // The origin is passed through unchanged, so it must be one the wrapped stream's Seek
    // understands; the new position is written out only on success.
    HRESULT hr = _stream->Seek(dlibMove.QuadPart, dwOrigin, &position);
    if (SUCCEEDED(hr) && plibNewPosition != nullptr) plibNewPosition->QuadPart = position;
    return LogMethodExit(u"Seek", hr);
}

HRESULT PrintReadStreamToIStream::Unsupported(const WCHAR* name)
{
    ModuleLogger->LogTrace(name, u"Unsupported method called\n");
    return LogMethodExit(name, E_NOTIMPL);
}

HRESULT PrintReadStreamToIStream::Write(const void*, ULONG, ULONG*) { return Unsupported(u"Write"); }
HRESULT PrintReadStreamToIStream::SetSize(ULARGE_INTEGER) { return Unsupported(u"SetSize"); }
HRESULT PrintReadStreamToIStream::CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*)
{
    return Unsupported(u"CopyTo");
}
HRESULT PrintReadStreamToIStream::Commit(DWORD) { return Unsupported(u"Commit"); }
HRESULT PrintReadStreamToIStream::Revert() { return Unsupported(u"Revert"); }
HRESULT PrintReadStreamToIStream::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return Unsupported(u"LockRegion"); }
HRESULT PrintReadStreamToIStream::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return Unsupported(u"Unlockregion"); }
HRESULT PrintReadStreamToIStream::Clone(IStream**) { return Unsupported(u"Clone"); }

HRESULT PrintReadStreamToIStream::GetStreamSize(ULONGLONG* size)
{
    HRESULT hr = S_OK;
    if (size == nullptr) {
        hr = E_POINTER;
    } else if (_size != 0) {
        *size = _size;
    } else {
        ULONGLONG current = 0;
        ULONGLONG end = 0;
        // A nonzero size is cached, so the stream is measured once; an empty stream is measured
        // again on each call. Measuring seeks to the end and back: at position 100 of a 500-byte
        // stream it reads 100, then 500, then returns to 100, so the caller's position is
        // unchanged.
        hr = _stream->Seek(0, STREAM_SEEK_CUR, &current);
        if (SUCCEEDED(hr)) hr = _stream->Seek(0, STREAM_SEEK_END, &end);
        if (SUCCEEDED(hr)) hr = _stream->Seek(static_cast<LONGLONG>(current), STREAM_SEEK_SET, nullptr);
        if (SUCCEEDED(hr)) {
            _size = end;
            *size = end;
        }
    }
    return LogMethodExit(u"GetStreamSize", hr);
}

HRESULT PrintReadStreamToIStream::Stat(STATSTG* pstatstg, DWORD grfStatFlag)
{
    HRESULT hr = S_OK;
    ULONGLONG size = 0;
    if (pstatstg == nullptr) {
        hr = E_POINTER;
    } else if (SUCCEEDED(hr = GetStreamSize(&size))) {
        // Zeroing first leaves pwcsName null when the name is not asked for.
        std::memset(pstatstg, 0, sizeof *pstatstg);
        // A flag of 0 (STATFLAG_DEFAULT) asks for the name. It is copied into CoTaskMemAlloc
        // memory that the caller frees with CoTaskMemFree, and sizeof kName includes the
        // terminator.
        if (grfStatFlag == 0) {
            static constexpr WCHAR kName[] = u"PrintReadStream";
            pstatstg->pwcsName = static_cast<LPOLESTR>(CoTaskMemAlloc(sizeof kName));
            if (pstatstg->pwcsName != nullptr) {
                std::memcpy(pstatstg->pwcsName, kName, sizeof kName);
            } else {
                hr = E_OUTOFMEMORY;
            }
        }
        pstatstg->type = STGTY_STREAM;
        pstatstg->cbSize.QuadPart = size;
        pstatstg->mtime = _modified;
        pstatstg->ctime = _created;
        pstatstg->atime = _accessed;
        pstatstg->grfMode = STGM_SHARE_DENY_WRITE;
        pstatstg->grfLocksSupported = LOCK_WRITE;
        pstatstg->clsid = GUID_NULL;
        pstatstg->grfStateBits = 0;
    }
    return LogMethodExit(u"Stat", hr);
}
