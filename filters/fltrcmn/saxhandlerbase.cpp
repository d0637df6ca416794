/*
 * Gives markup-rewriting SAX handlers a shared base: a logged COM reference count and interface
 * lookup, content events that only log and succeed, and static helpers that write UTF-8 to a print
 * write stream or escape markup characters in a BSTR. The logged methods turn a thrown HRESULT or
 * any other exception into a trace line that carries the source line of the catch, then return
 * through LogMethodExit. The object starts with one reference, so its creator owns it without an
 * extra AddRef, and the last Release deletes it.
 */
#include "saxhandlerbase.h"

#include "allocbstr.h"
#include "methodlog.h"
#include "replaceall.h"
#include "widetoutf8.h"

namespace {

// The handler base writes its caught failures as trace lines.
HRESULT TraceCaughtHResult(const WCHAR* name, HRESULT hr, int line)
{
    // Reports the caught code with the line of the catch and this file, then hands the code back
    // so the caller can assign it in one step.
    ModuleLogger->LogTrace(name, kCaughtHResultFormat, hr, line, WIDE_FILE);
    return hr;
}

HRESULT TraceCaughtUnexpected(const WCHAR* name, int line)
{
    // Anything that is not a thrown HRESULT ends here and is reported as E_UNEXPECTED, for example
    // a CXDException thrown from ReplaceAll.
    ModuleLogger->LogTrace(name, kCaughtUnexpectedFormat, line, WIDE_FILE);
    return E_UNEXPECTED;
}

// Each default event logs its exit with S_OK, so a derived handler that leaves an event alone lets
// parsing go on.
HRESULT StubEvent(const WCHAR* name) { return LogMethodExit(name, S_OK); }

}  // namespace

HRESULT SaxHandlerBase::QueryInterface(REFIID riid, void** ppv)
{
    constexpr const WCHAR* kName = u"SaxHandlerBase::QueryInterface";
    LogMethodEntry(kName);
    HRESULT hr = S_OK;
    try {
        if (ppv == nullptr) throw HRESULT(E_POINTER);
        // IUnknown and ISAXContentHandler both give the same pointer, cast through
        // ISAXContentHandler, so the IUnknown identity of the object stays the same whichever
        // interface is asked for.
        if (IsEqualIID(riid, IID_IUnknown)) {
            *ppv = static_cast<ISAXContentHandler*>(this);
            ModuleLogger->LogTrace(kName, u"Request processed for REFIID IID_IUnknown\n");
        } else if (IsEqualIID(riid, IID_ISAXContentHandler)) {
            *ppv = static_cast<ISAXContentHandler*>(this);
            ModuleLogger->LogTrace(kName, u"Request processed for REFIID ISAXContentHandler\n");
        } else {
            *ppv = nullptr;
            // ppv is cleared before the throw, so a caller that gets E_NOINTERFACE never holds a
            // stale pointer.
            throw HRESULT(E_NOINTERFACE);
        }
        // This is reached only on success; it counts the reference handed out through ppv, which
        // the caller must release.
        AddRef();
    } catch (HRESULT caught) {
        hr = TraceCaughtHResult(kName, caught, __LINE__);
    } catch (...) {
        hr = TraceCaughtUnexpected(kName, __LINE__);
    }
    return LogMethodExit(kName, hr);
}

ULONG SaxHandlerBase::AddRef()
{
    constexpr const WCHAR* kName = u"SaxHandlerBase::AddRef";
    LogMethodEntry(kName);
    ModuleLogger->LogExit(kName, u"new refernce count %u\n", static_cast<ULONG>(_refCount + 1));
    return static_cast<ULONG>(InterlockedIncrement(&_refCount));
}

ULONG SaxHandlerBase::Release()
{
    constexpr const WCHAR* kName = u"SaxHandlerBase::Release";
    LogMethodEntry(kName);
    // Uses an interlocked decrement, so that only the call that brings the count to zero deletes
    // the object.
    LONG count = InterlockedDecrement(&_refCount);
    if (count != 0) {
        ModuleLogger->LogExit(kName, u"new reference count %u\n", static_cast<ULONG>(count));
        return static_cast<ULONG>(count);
    }
    ModuleLogger->LogTrace(kName, u"Reference count is 0, deleting object\n");
    // After this no member may be touched; the logging that follows uses only the module logger.
    delete this;
    ModuleLogger->LogExit(kName, u"");
    return 0;
}

HRESULT SaxHandlerBase::putDocumentLocator(ISAXLocator*) { return StubEvent(u"SaxHandlerBase::putDocumentLocator"); }
HRESULT SaxHandlerBase::startDocument() { return StubEvent(u"SaxHandlerBase::startDocument"); }
HRESULT SaxHandlerBase::endDocument() { return StubEvent(u"SaxHandlerBase::endDocument"); }
HRESULT SaxHandlerBase::startPrefixMapping(const WCHAR*, int, const WCHAR*, int)
{
    return StubEvent(u"SaxHandlerBase::startPrefixMapping");
}
HRESULT SaxHandlerBase::endPrefixMapping(const WCHAR*, int) { return StubEvent(u"SaxHandlerBase::endPrefixMapping"); }
HRESULT SaxHandlerBase::startElement(const WCHAR*, int, const WCHAR*, int, const WCHAR*, int, ISAXAttributes*)
{
    return StubEvent(u"SaxHandlerBase::startElement");
}
HRESULT SaxHandlerBase::endElement(const WCHAR*, int, const WCHAR*, int, const WCHAR*, int)
{
    return StubEvent(u"SaxHandlerBase::endElement");
}
HRESULT SaxHandlerBase::characters(const WCHAR*, int) { return StubEvent(u"SaxHandlerBase::characters"); }
HRESULT SaxHandlerBase::ignorableWhitespace(const WCHAR*, int) { return StubEvent(u"SaxHandlerBase::ignorableWhitespace"); }
HRESULT SaxHandlerBase::processingInstruction(const WCHAR*, int, const WCHAR*, int)
{
    return StubEvent(u"SaxHandlerBase::processingInstruction");
}
HRESULT SaxHandlerBase::skippedEntity(const WCHAR*, int) { return StubEvent(u"SaxHandlerBase::skippedEntity"); }

HRESULT SaxHandlerBase::WriteToPrintStream(const CHeapWString* text, IPrintWriteStream* stream)
{
    constexpr const WCHAR* kName = u"SaxHandlerBase::WriteToPrintStream";
    HRESULT hr = S_OK;
    try {
        if (text == nullptr || stream == nullptr) throw HRESULT(E_POINTER);
        // The write happens inside the converter's scope, so the buffer it hands out through
        // GetBuffer is used before the converter is destroyed.
        WideToUTF8 converter(text);
        const char* bytes = nullptr;
        ULONG length = 0;
        hr = converter.GetBuffer(&bytes, &length);
        if (FAILED(hr)) throw hr;
        // The byte overload does the null check, the write and the length check, and its HRESULT
        // becomes this method's result.
        hr = WriteToPrintStream(bytes, length, stream);
    } catch (HRESULT caught) {
        hr = TraceCaughtHResult(kName, caught, __LINE__);
    } catch (...) {
        hr = TraceCaughtUnexpected(kName, __LINE__);
    }
    return LogMethodExit(kName, hr);
}

HRESULT SaxHandlerBase::WriteToPrintStream(const char* bytes, ULONG length, IPrintWriteStream* stream)
{
    constexpr const WCHAR* kName = u"SaxHandlerBase::WriteToPrintStream";
    HRESULT hr = S_OK;
    try {
        if (bytes == nullptr || stream == nullptr) throw HRESULT(E_POINTER);
        ULONG written = 0;
        hr = stream->WriteBytes(bytes, length, &written);
        if (FAILED(hr)) throw hr;
        // A stream that takes fewer bytes than given would cut the markup short.
        if (written != length) throw HRESULT(STG_E_WRITEFAULT);
    } catch (HRESULT caught) {
        hr = TraceCaughtHResult(kName, caught, __LINE__);
    } catch (...) {
        hr = TraceCaughtUnexpected(kName, __LINE__);
    }
    return LogMethodExit(kName, hr);
}

HRESULT SaxHandlerBase::EscapeEntity(BSTR* text)
{
    constexpr const WCHAR* kName = u"SaxHandlerBase::EscapeEntity";
    HRESULT hr = S_OK;
    try {
        if (text == nullptr) throw HRESULT(E_POINTER);
        // A null or empty BSTR has length 0 and is left untouched with S_OK.
        if (SysStringLen(*text) > 0) {
            CHeapWString escaped;
            // The copy takes the count from SysStringLen rather than scanning for a terminator.
            escaped.Assign(*text, SysStringLen(*text));
            // "&" first, so that the ampersands of the other replacements stay as they are.
            ReplaceAll(escaped, u"&", u"&amp;");
            // Example: a<b & "c" becomes a&lt;b &amp; &quot;c&quot;; if "<" were replaced before
            // "&", its result would turn into &amp;lt;.
            ReplaceAll(escaped, u"<", u"&lt;");
            ReplaceAll(escaped, u">", u"&gt;");
            ReplaceAll(escaped, u"\"", u"&quot;");
            ReplaceAll(escaped, u"'", u"&apos;");
            // The new BSTR is made before the old one is freed, so if AllocBSTR throws, text still
            // holds the original string.
            BSTR replacement = AllocBSTR(escaped);
            // The caller's old BSTR is freed here and the escaped copy takes its place, which the
            // caller must free in turn.
            SysFreeString(*text);
            *text = replacement;
        }
    } catch (HRESULT caught) {
        hr = TraceCaughtHResult(kName, caught, __LINE__);
    } catch (...) {
        hr = TraceCaughtUnexpected(kName, __LINE__);
    }
    return LogMethodExit(kName, hr);
}
