// The page order filter: under a page order other than "Standard" it holds the pages of each
// document back and sends them last to first (N-up: last sheet first) when the next document
// starts or the job ends, padded with blank pages so that duplex sheets and sheet groups are
// full. Bound documents pass in their order; discard-control parts are dropped.
#pragma once

#include <string>
#include <vector>

#include <atlbase.h>

#include "pageorderpthandler.h"
#include "xpsfilterbase.h"

DEFINE_CLSID(PageOrderFilter, "6DA60F02-7A7C-4CFC-A1C4-215D9B5A3D2A");

class PageOrderFilter : public XPSFilterBase {
public:
    enum BindScope : ULONG { None = 0, JobBindScope = 1, DocumentBindScope = 2 };

    // The largest pages-per-sheet value that is taken as it is; larger ones are clamped to it.
    static constexpr LONG kMaxPagesPerSheet = 64;

    PageOrderFilter();
    ~PageOrderFilter() override;

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    // The sequence (and the package's own part) are handled as the base does.
    using XPSFilterBase::ProcessDocumentPart;
    HRESULT ProcessDocumentPart(IFixedPage* page) override;
    HRESULT ProcessDocumentPart(IFixedDocument* document) override;
    HRESULT Finalize() override;
    // Discard-control parts are dropped; anything else is sent on.
    HRESULT ProcessUnknownPart(IUnknown* part) override;

    // Send the held pages: one page per sheet side, respectively in sheet groups.
    HRESULT FlushCache();
    HRESULT FlushCacheForNupOrBookletSettigs();

    // The ticket readers: each fills its settings from a ticket DOM.
    HRESULT GetPageOrderData(IXMLDOMDocument2* ticket);
    HRESULT SetBindingScope(IXMLDOMDocument2* ticket);
    HRESULT GetScope(ULONG* scope);
    HRESULT GetNupOrBookletData(IXMLDOMDocument2* ticket);
    HRESULT GetDuplexOptionValue(IXMLDOMDocument2* ticket);

    // The settings in force (what the ticket readers filled in).
    struct Settings {
        std::u16string pageOrder;
        ULONG bindingScope;
        LONG pagesPerSheet;
        LONG duplex;
    };
    Settings CurrentSettings() const;
    // Reads the settings of a document now starting from its ticket and the job's (either may be
    // null): each setting from the document's ticket, else from the job's.
    void ReadDocumentSettings(IXMLDOMDocument2* documentTicket, IXMLDOMDocument2* jobTicket);

    // A blank page in the size of the first held page, already written to its new part.
    HRESULT CreatePadPage(IFixedPage** page);

private:
    bool IsStandardOrder() const;
    // Reads the settings of the document now starting from the tickets in the manager.
    void ReadDocumentSettings();
    // Sends what is held under the settings it was held with.
    HRESULT FlushHeldPages();
    // Adds pad pages until the count is a multiple of group; answers how many were added.
    HRESULT PadTo(size_t group, bool stopOnFailure, ULONG* added);

    std::vector<CComPtr<IFixedPage>> m_pageCache;
    BSTR m_pageOrder = nullptr;
    ULONG m_bindingScope = None;
    LONG m_pagesPerSheet = 1;
    LONG m_duplex = 0;
    BindingData m_bindData;
    LONG m_padPageCounter = 0;
};
