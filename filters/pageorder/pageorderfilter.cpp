/*
 * Holds back the pages of each unbound document whose page order is not "Standard", then sends
 * them reversed when the next document part arrives or Finalize runs. A new document first flushes
 * what is held, under the settings the pages were held with, and only then loads its own ticket
 * and settings. FlushHeldPages chooses a flush path by pages per sheet: FlushCache reverses page
 * by page, while FlushCacheForNupOrBookletSettigs reverses whole sheets. Both paths pad the cache
 * through PadTo and CreatePadPage.
 */
#include "pageorderfilter.h"

#include "checkhresult.h"
#include "filterinterface.h"
#include "methodlog.h"

namespace {

constexpr const WCHAR* kStandard = u"Standard";

}  // namespace

// The order starts as "Standard", so pages pass straight through until a ticket names another
// order.
PageOrderFilter::PageOrderFilter() { m_pageOrder = SysAllocString(kStandard); }

PageOrderFilter::~PageOrderFilter()
{
    SysFreeString(m_pageOrder);
    m_pageCache.clear();
}

// A null order counts as standard. The comparison is exact and case-sensitive, so "standard" would
// hold pages.
bool PageOrderFilter::IsStandardOrder() const { return m_pageOrder == nullptr || wcscmp(m_pageOrder, kStandard) == 0; }

PageOrderFilter::Settings PageOrderFilter::CurrentSettings() const
{
    return {m_pageOrder ? m_pageOrder : u"", m_bindingScope, m_pagesPerSheet, m_duplex};
}

HRESULT PageOrderFilter::QueryInterface(REFIID riid, void** ppv)
{
    return QueryFilterInterface(static_cast<IPrintPipelineFilter*>(this), riid, ppv, u"PageOrderFilter::QueryInterface");
}

HRESULT PageOrderFilter::ProcessUnknownPart(IUnknown* part)
{
    CComPtr<IPartDiscardControl> discardControl;
    if (part != nullptr && SUCCEEDED(part->QueryInterface(IID_IPartDiscardControl, reinterpret_cast<void**>(&discardControl)))) {
        // Pages are reordered here, so no later stage may discard by the order they came in.
        ModuleLogger->LogTrace(u"PageOrderFilter::ProcessUnknownPart", u"Received IPartDiscardControl\n");
        return S_OK;
    }
    return XPSFilterBase::ProcessUnknownPart(part);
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
        // The manager must hold this document's ticket before ReadDocumentSettings reads from it.
        // The document part itself is forwarded last.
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
        // Bound documents and the standard order are forwarded at once. Any other page is held,
        // and its CComPtr keeps a reference until the flush.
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
    // One page per sheet or fewer takes the plain reverse; two or more take the sheet path.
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
    // A group of 0 pads nothing. For example, 5 held pages with a group of 4 get 3 pads, giving 8.
    // A pad is counted in added only once it is held, so added matches what was appended even when
    // the loop stops early.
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
            // With stopOnFailure the caller gets E_FAIL. Otherwise padding just stops and S_OK
            // comes back with fewer pads.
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
        // Without a writer nothing is sent and the pages stay held; E_PENDING tells the caller so.
        if (_writer == nullptr) return LogMethodExit(kName, E_PENDING);
        ULONG added = 0;
        if (m_duplex) {
            ModuleLogger->LogTrace(kName, u"Duplex option is selected");
            hr = PadTo(2, true, &added);
        }
        // The pad page is the last held, so it goes out first. A page sent is let go at once: the
        // stages after this one then hold it only as long as they need it.
        for (size_t i = m_pageCache.size(); i > 0 && SUCCEEDED(hr); --i) {
            // Sending stops at the first failure, and the clear below empties the cache either
            // way.
            hr = _writer->SendFixedPage(m_pageCache[i - 1]);
            m_pageCache[i - 1].Release();
        }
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
        // Clamped to at least 1, so the group is never 0 and the sheet loop below always advances.
        const size_t perSheet = size_t(m_pagesPerSheet < 1 ? 1 : m_pagesPerSheet);
        size_t group = perSheet;
        if (m_duplex) {
            ModuleLogger->LogTrace(kName, u"Duplex option is selected");
            // Two-sided sheets carry twice the pages, so 2 per sheet with duplex pads to groups of
            // 4.
            group *= 2;
        } else {
            ModuleLogger->LogTrace(kName, u"Duplex option is not selected");
        }
        ULONG added = 0;
        // PadTo's result is ignored. The number of pads it did add is still reported.
        PadTo(group, false, &added);

        VARIANT count;
        VariantInit(&count);
        count.vt = VT_UINT;
        // The number of pads added in this flush is published as a VT_UINT property. If that
        // fails, the pages stay held and none are sent.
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
            // Example: 8 held pages at 2 per sheet go out as 6,7 then 4,5, 2,3 and 0,1. With 7
            // pages, the last step sends page 0 alone.
            const size_t begin = end > perSheet ? end - perSheet : 0;
            for (size_t i = begin; i < end; ++i) {
                HRESULT sent = _writer->SendFixedPage(m_pageCache[i]);
                m_pageCache[i].Release();
                // Unlike FlushCache, every page is sent even after a failure, and the first
                // failure is returned rather than the last result.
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
