#include "pageorderfilter.h"

#include "checkhresult.h"
#include "methodlog.h"

namespace {

constexpr const WCHAR* kStandard = u"Standard";

}  // namespace

PageOrderFilter::PageOrderFilter() { m_pageOrder = SysAllocString(kStandard); }

PageOrderFilter::~PageOrderFilter()
{
    SysFreeString(m_pageOrder);
    m_pageCache.clear();
}

bool PageOrderFilter::IsStandardOrder() const { return m_pageOrder == nullptr || wcscmp(m_pageOrder, kStandard) == 0; }

PageOrderFilter::Settings PageOrderFilter::CurrentSettings() const
{
    return {m_pageOrder ? m_pageOrder : u"", m_bindingScope, m_pagesPerSheet, m_duplex};
}

HRESULT PageOrderFilter::QueryInterface(REFIID riid, void** ppv)
{
    constexpr const WCHAR* kName = u"PageOrderFilter::QueryInterface";
    if (ppv == nullptr) return E_POINTER;
    ModuleLogger->LogTrace(kName, u"Client requested interface ID {%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", riid.Data1,
                           riid.Data2, riid.Data3, riid.Data4[0], riid.Data4[1], riid.Data4[2], riid.Data4[3], riid.Data4[4],
                           riid.Data4[5], riid.Data4[6], riid.Data4[7]);
    if (IsEqualIID(riid, IID_IPrintPipelineFilter)) {
        ModuleLogger->LogTrace(kName, u"Request processed for REFIID IID_IPrintPipelineFilter");
    } else if (IsEqualIID(riid, IID_IUnknown)) {
        ModuleLogger->LogTrace(kName, u"Request processed for REFIID IID_IUnknown");
    } else {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    *ppv = static_cast<IPrintPipelineFilter*>(this);
    AddRef();
    return S_OK;
}

HRESULT PageOrderFilter::StartOperation()
{
    constexpr const WCHAR* kName = u"PageOrderFilter::StartOperation";
    LogMethodEntry(kName);
    HRESULT hr = S_OK;
    HRESULT apartment = E_FAIL;
    try {
        if (_propertyBag == nullptr) throw HRESULT(E_PENDING);
        apartment = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        CheckHRESULT check;
        check = apartment;
        check = InitialiseXPSIO();
        check = InitializePrintTicketManager();
        ModuleLogger->LogTrace(kName, u"About to enter main processing loop. Waiting for next XPS part\n");
        CComPtr<IUnknown> part;
        check = _reader->GetXpsPart(&part);
        while (part != nullptr) {
            CComPtr<IPartDiscardControl> discardControl;
            CComPtr<IXpsDocument> xpsDocument;
            CComPtr<IFixedDocumentSequence> sequence;
            CComPtr<IFixedDocument> document;
            CComPtr<IFixedPage> page;
            if (SUCCEEDED(part->QueryInterface(IID_IPartDiscardControl, reinterpret_cast<void**>(&discardControl)))) {
                // Pages are reordered here, so a later stage must not discard by the old order.
                ModuleLogger->LogTrace(kName, u"Received IPartDiscardControl\n");
            } else if (SUCCEEDED(part->QueryInterface(IID_IXpsDocument, reinterpret_cast<void**>(&xpsDocument)))) {
                ModuleLogger->LogTrace(kName, u"Received IXpsDocument\n");
                check = XPSFilterBase::ProcessDocumentPart(xpsDocument.p);
                ModuleLogger->LogTrace(kName, u"Finished IXpsDocument\n");
            } else if (SUCCEEDED(part->QueryInterface(IID_IFixedDocumentSequence, reinterpret_cast<void**>(&sequence)))) {
                ModuleLogger->LogTrace(kName, u"Received IFixedDocumentSequence\n");
                check = ProcessDocumentPart(sequence.p);
                ModuleLogger->LogTrace(kName, u"Finished IFixedDocumentSequence\n");
            } else if (SUCCEEDED(part->QueryInterface(IID_IFixedDocument, reinterpret_cast<void**>(&document)))) {
                ModuleLogger->LogTrace(kName, u"Received IFixedDocument\n");
                check = ProcessDocumentPart(document.p);
                ModuleLogger->LogTrace(kName, u"Finished IFixedDocument\n");
            } else if (SUCCEEDED(part->QueryInterface(IID_IFixedPage, reinterpret_cast<void**>(&page)))) {
                ModuleLogger->LogTrace(kName, u"Received IFixedPage\n");
                check = ProcessDocumentPart(page.p);
                ModuleLogger->LogTrace(kName, u"Finished IFixedPage\n");
            } else {
                check = _writer->SendXpsUnknown(part);
            }
            ModuleLogger->LogTrace(kName, u"Waiting for next XPS part\n");
            part.Release();
            check = _reader->GetXpsPart(&part);
        }
        ModuleLogger->LogTrace(kName, u"No more page parts available in main processing loop\n");
        check = Finalize();
    } catch (HRESULT caught) {
        hr = LogCaughtHResult(kName, caught, __LINE__, WIDE_FILE);
        RequestShutdown(hr);
    } catch (...) {
        hr = LogCaughtUnexpected(kName, __LINE__, WIDE_FILE);
        RequestShutdown(hr);
    }
    if (_writer != nullptr) _writer->CloseSender();
    if (SUCCEEDED(apartment)) CoUninitialize();
    FilterFinished();
    return LogMethodExit(kName, hr);
}

HRESULT PageOrderFilter::ProcessDocumentPart(IFixedDocumentSequence* sequence)
{
    constexpr const WCHAR* kName = u"PageOrderFilter::ProcessDocumentPart(IFixedDocumentSequence *)";
    LogMethodEntry(kName);
    HRESULT hr = S_OK;
    try {
        if (sequence == nullptr) throw HRESULT(E_POINTER);
        CheckHRESULT check;
        check = _printTicketManager.SetTicket(sequence);
        check = _writer->SendFixedDocumentSequence(sequence);
    }
    CATCH_AND_LOG(kName, hr)
    return LogMethodExit(kName, hr);
}

HRESULT PageOrderFilter::ProcessDocumentPart(IFixedDocument* document)
{
    constexpr const WCHAR* kName = u"PageOrderFilter::ProcessDocumentPart(IFixedDocument *)";
    LogMethodEntry(kName);
    HRESULT hr = S_OK;
    try {
        if (document == nullptr) throw HRESULT(E_POINTER);
        CheckHRESULT check;
        // The previous document's pages go out under the settings they were held with, before
        // this document's part.
        check = FlushHeldPages();
        check = _printTicketManager.SetTicket(document);
        ReadDocumentSettings();
        check = _writer->SendFixedDocument(document);
    }
    CATCH_AND_LOG(kName, hr)
    return LogMethodExit(kName, hr);
}

HRESULT PageOrderFilter::ProcessDocumentPart(IFixedPage* page)
{
    constexpr const WCHAR* kName = u"PageOrderFilter::ProcessDocumentPart(IFixedPage *)";
    LogMethodEntry(kName);
    HRESULT hr = S_OK;
    try {
        if (page == nullptr) throw HRESULT(E_POINTER);
        if (IsStandardOrder() || m_bindingScope != None) {
            ModuleLogger->LogTrace(kName, u"Send the page, no pushing into cache");
            CheckHRESULT check;
            check = _writer->SendFixedPage(page);
        } else {
            m_pageCache.emplace_back(page);
        }
    }
    CATCH_AND_LOG(kName, hr)
    return LogMethodExit(kName, hr);
}

HRESULT PageOrderFilter::FlushHeldPages()
{
    if (m_pageCache.empty()) return S_OK;
    if (m_pagesPerSheet <= 1) {
        ModuleLogger->LogTrace(u"PageOrderFilter::FlushHeldPages", u"Calling FlushCache() \n");
        return FlushCache();
    }
    HRESULT hr = FlushCacheForNupOrBookletSettigs();
    ModuleLogger->LogTrace(u"PageOrderFilter::FlushHeldPages", u"Calling FlushCacheForNupOrBookletSettigs() \n");
    return hr;
}

HRESULT PageOrderFilter::Finalize()
{
    HRESULT hr = FlushHeldPages();
    ModuleLogger->LogExit(u"PageOrderFilter::Finalize", u"return code 0x%08X", hr);
    return hr;
}

HRESULT PageOrderFilter::PadTo(size_t group, bool stopOnFailure, ULONG* added)
{
    constexpr const WCHAR* kName = u"PageOrderFilter::PadTo";
    *added = 0;
    while (group > 0 && m_pageCache.size() % group != 0) {
        ModuleLogger->LogTrace(kName, u"Calling CreatePadPage() \n");
        CComPtr<IFixedPage> pad;
        HRESULT hr = E_FAIL;
        try {
            hr = CreatePadPage(&pad);
            if (SUCCEEDED(hr)) {
                m_pageCache.push_back(pad);
                ++*added;
                ModuleLogger->LogTrace(kName, u" Pushing back this new page \n");
            }
        } catch (...) {
            ModuleLogger->LogException(kName, u" Error, exception in Pushing back this new page");
            hr = E_FAIL;
        }
        if (FAILED(hr)) {
            ModuleLogger->LogTrace(kName, u"Failed to create new page \n");
            if (stopOnFailure) return E_FAIL;
            break;
        }
    }
    return S_OK;
}

HRESULT PageOrderFilter::FlushCache()
{
    constexpr const WCHAR* kName = u"PageOrderFilter::FlushCache";
    HRESULT hr = S_OK;
    try {
        if (m_pageCache.empty()) return LogMethodExit(kName, S_OK);
        if (_writer == nullptr) return LogMethodExit(kName, E_PENDING);
        ULONG added = 0;
        if (m_duplex) {
            ModuleLogger->LogTrace(kName, u"Duplex option is selected");
            hr = PadTo(2, true, &added);
        }
        // The pad page is the last held, so it goes out first.
        for (size_t i = m_pageCache.size(); i > 0 && SUCCEEDED(hr); --i) hr = _writer->SendFixedPage(m_pageCache[i - 1]);
        m_pageCache.clear();
    } catch (...) {
        ModuleLogger->LogException(kName, u"Exception occurred during reverse processing.");
        hr = E_FAIL;
    }
    ModuleLogger->LogExit(kName, u"return code 0x%08X", hr);
    return hr;
}

HRESULT PageOrderFilter::FlushCacheForNupOrBookletSettigs()
{
    constexpr const WCHAR* kName = u"PageOrderFilter::FlushCacheForNupOrBookletSettigs";
    HRESULT hr = S_OK;
    try {
        if (m_pageCache.empty()) return LogMethodExit(kName, S_OK);
        if (_writer == nullptr) return LogMethodExit(kName, E_PENDING);
        ModuleLogger->LogTrace(kName, u"Its going to reverse the page order \n");
        const size_t perSheet = size_t(m_pagesPerSheet < 1 ? 1 : m_pagesPerSheet);
        size_t group = perSheet;
        if (m_duplex) {
            ModuleLogger->LogTrace(kName, u"Duplex option is selected");
            group *= 2;
        } else {
            ModuleLogger->LogTrace(kName, u"Duplex option is not selected");
        }
        ULONG added = 0;
        PadTo(group, false, &added);

        VARIANT count;
        VariantInit(&count);
        count.vt = VT_UINT;
        count.uintVal = added;
        hr = _propertyBag != nullptr ? _propertyBag->AddProperty(u"BdxPrivatePropertyPadPageCount", &count) : E_PENDING;
        if (FAILED(hr)) {
            ModuleLogger->LogTrace(kName, u"Failed to add property BdxPrivatePropertyPadPageCount to propertybag \n");
            return LogMethodExit(kName, hr);
        }
        ModuleLogger->LogTrace(kName, u"Added property BdxPrivatePropertyPadPageCount, pad page count = %d \n", int(added));

        // Sheets from the last to the first, the pages of a sheet in their order. When padding
        // stopped early, the first sheet is the shorter one.
        HRESULT firstFailure = S_OK;
        size_t end = m_pageCache.size();
        while (end > 0) {
            const size_t begin = end > perSheet ? end - perSheet : 0;
            for (size_t i = begin; i < end; ++i) {
                HRESULT sent = _writer->SendFixedPage(m_pageCache[i]);
                if (FAILED(sent) && SUCCEEDED(firstFailure)) firstFailure = sent;
                hr = sent;
            }
            end = begin;
        }
        if (FAILED(firstFailure)) hr = firstFailure;
        m_pageCache.clear();
    } catch (...) {
        ModuleLogger->LogException(kName, u"Exception occurred during reverse processing.");
        hr = E_FAIL;
    }
    ModuleLogger->LogExit(kName, u"return code 0x%08X", hr);
    return hr;
}
