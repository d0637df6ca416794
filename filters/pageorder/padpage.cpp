// Blank pad pages: a new page part whose markup is the first held page's FixedPage start tag,
// closed as an empty element.
#include <msxml6.h>

#include "methodlog.h"
#include "padpagepart.h"
#include "pageorderfilter.h"
#include "pgordersaxhandler.h"
#include "streamadapters.h"

HRESULT PageOrderFilter::CreatePadPage(IFixedPage** page)
{
    constexpr const WCHAR* kName = u"PageOrderFilter::CreatePadPage";
    LogMethodEntry(kName);
    if (page == nullptr || _writer == nullptr) {
        HRESULT hr = page == nullptr ? E_POINTER : E_PENDING;
        ModuleLogger->LogExit(kName, u" return code 0x%08X", hr);
        return hr;
    }
    *page = nullptr;
    HRESULT hr = S_OK;
    PgOrderSaxHandler* handler = nullptr;
    CComPtr<IPrintWriteStream> writeStream;
    try {
        // The counter moves with every name asked for, so that names never repeat within the
        // job, also after failures.
        if (m_pageCache.empty()) {
            ++m_padPageCounter;
            throw CXDException(E_UNEXPECTED);
        }
        hr = NewPadPagePart(_writer, m_padPageCounter, kName, page, &writeStream);
        if (FAILED(hr)) throw CXDException(hr);
        CComPtr<ISAXXMLReader> reader;
        hr = reader.CoCreateInstance(CLSID_SAXXMLReader60, nullptr, CLSCTX_ALL);
        if (FAILED(hr)) throw CXDException(hr);
        handler = new (std::nothrow) PgOrderSaxHandler(writeStream);
        if (handler == nullptr) throw CXDException(E_OUTOFMEMORY);
        hr = reader->putContentHandler(handler);
        if (SUCCEEDED(hr)) {
            CComPtr<IPrintReadStream> readStream;
            hr = m_pageCache.front()->GetStream(&readStream);
            if (SUCCEEDED(hr)) hr = streamutils::ParsePrintReadStream(reader, readStream);
            // A template without a page element would give a page without one: no pad page then.
            if (SUCCEEDED(hr) && !handler->WrotePage()) hr = E_FAIL;
        }
        HRESULT closed = writeStream->Close();
        if (SUCCEEDED(hr) && FAILED(closed)) hr = closed;
        writeStream.Release();
        reader->putContentHandler(nullptr);
    } catch (const CXDException& e) {
        ModuleLogger->LogException(kName, u" Error, Exception during parsing");
        hr = e.GetHResult();
        if (writeStream != nullptr) writeStream->Close();
    }
    if (handler != nullptr) handler->Release();
    ModuleLogger->LogExit(kName, u" return code 0x%08X", hr);
    return hr;
}
