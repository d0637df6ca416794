// The page order filter's settings from the document and job tickets.
#include "methodlog.h"
#include "pageorderfilter.h"

namespace {

constexpr const WCHAR* kPageOrder = u"JobPageOrder";
constexpr const WCHAR* kNup = u"JobNUpAllDocumentsContiguously";
constexpr const WCHAR* kPagesPerSheet = u"PagesPerSheet";
constexpr const WCHAR* kDuplex = u"JobDuplexAllDocumentsContiguously";

}  // namespace

HRESULT PageOrderFilter::GetPageOrderData(IXMLDOMDocument2* ticket)
{
    constexpr const WCHAR* kName = u"PageOrderFilter::GetPageOrderData";
    LogMethodEntry(kName);
    if (ticket == nullptr) return LogMethodExit(kName, E_POINTER);
    HRESULT hr = S_OK;
    try {
        CBXPTHandler handler(ticket, FALSE);
        // The option name is stored as the page order itself, which IsStandardOrder later compares
        // with "Standard".
        hr = handler.GetOptionName(kPageOrder, &m_pageOrder);
    } catch (const CXDException& e) {
        // Both exception types become the returned code, so ReadDocumentSettings can tell a
        // missing feature from other errors.
        hr = e.GetHResult();
    } catch (HRESULT caught) {
        hr = caught;
    }
    return LogMethodExit(kName, hr);
}

HRESULT PageOrderFilter::GetScope(ULONG* scope)
{
    if (scope == nullptr) return E_POINTER;
    *scope = None;
    ModuleLogger->LogTrace(u"PageOrderFilter::GetScope",
                           u" PageOrderFilter::None[%d],XDPrintSchema::Binding::None[%d],m_bindData.bindOption [%d] ", int(None),
                           int(XDPrintSchema::Binding::None), int(m_bindData.bindOption));
    // Fold under JobBindAllDocuments (featureIndex 0) gives JobBindScope, and Fold under
    // DocumentBinding gives DocumentBindScope. The None option leaves the scope at None.
    if (m_bindData.bindOption != XDPrintSchema::Binding::None) *scope = m_bindData.featureIndex != 0 ? DocumentBindScope : JobBindScope;
    ModuleLogger->LogExit(u"PageOrderFilter::GetScope", u"  return code 0x%08X", S_OK);
    return S_OK;
}

HRESULT PageOrderFilter::SetBindingScope(IXMLDOMDocument2* ticket)
{
    constexpr const WCHAR* kName = u"PageOrderFilter::SetBindingScope";
    LogMethodEntry(kName);
    HRESULT hr = S_OK;
    if (ticket == nullptr) {
        hr = E_POINTER;
    } else {
        try {
            BindingPTHandler handler(ticket);
            BindingData data;
            hr = handler.GetData(&data);
            // On failure, including an unknown option's E_FAIL, m_bindData and m_bindingScope keep
            // their earlier values.
            if (SUCCEEDED(hr)) {
                m_bindData = data;
                hr = GetScope(&m_bindingScope);
            }
        } catch (const CXDException& e) {
            hr = e.GetHResult();
        } catch (HRESULT caught) {
            hr = caught;
        }
    }
    ModuleLogger->LogExit(kName, u"  return code 0x%08X", hr);
    return hr;
}

HRESULT PageOrderFilter::GetNupOrBookletData(IXMLDOMDocument2* ticket)
{
    constexpr const WCHAR* kName = u"PageOrderFilter::GetNupOrBookletData";
    LogMethodEntry(kName);
    if (ticket == nullptr) return LogMethodExit(kName, E_POINTER);
    // The ticket is not read in this case, so a PagesPerSheet value in it has no effect.
    if (m_bindingScope != None) {
        // A bound job is read as a booklet.
        m_pagesPerSheet = 4;
        return LogMethodExit(kName, S_OK);
    }
    HRESULT hr = S_OK;
    try {
        PageOrderPTHandler handler(ticket);
        LONG pages = 1;
        // pages reaches m_pagesPerSheet only when the read succeeds; a failure keeps the earlier
        // value.
        hr = handler.GetScoredPropertyIntValue(kNup, kPagesPerSheet, &pages);
        // For example, 0 becomes 1, 100 becomes 64 and 6 stays 6.
        if (SUCCEEDED(hr)) {
            // Values without meaning for grouping are kept in a range where padding stays small.
            m_pagesPerSheet = pages < 1 ? 1 : (pages > kMaxPagesPerSheet ? kMaxPagesPerSheet : pages);
        }
    } catch (const CXDException& e) {
        hr = e.GetHResult();
    } catch (HRESULT caught) {
        hr = caught;
    }
    return LogMethodExit(kName, hr);
}

HRESULT PageOrderFilter::GetDuplexOptionValue(IXMLDOMDocument2* ticket)
{
    constexpr const WCHAR* kName = u"PageOrderFilter::GetDuplexOptionValue";
    LogMethodEntry(kName);
    if (ticket == nullptr) return LogMethodExit(kName, E_POINTER);
    HRESULT hr = S_OK;
    try {
        PageOrderPTHandler handler(ticket);
        CComBSTR option;
        hr = handler.GetOptionName(kDuplex, &option);
        // Only an exact S_OK updates the setting; any other success code leaves it unchanged.
        if (hr == S_OK) {
            ModuleLogger->LogTrace(kName, u"Retrieved values : Feature : %s, Option : %s \n", kDuplex, option.m_str ? option.m_str : u"");
            // One-sided clears what an earlier document asked for.
            m_duplex = option.m_str != nullptr && wcsstr(option.m_str, u"TwoSided") != nullptr ? 1 : 0;
        }
    } catch (const CXDException& e) {
        hr = e.GetHResult();
    } catch (HRESULT caught) {
        hr = caught;
    }
    return LogMethodExit(kName, hr);
}

void PageOrderFilter::ReadDocumentSettings()
{
    // Job-wide features are in the job ticket only; the document's ticket holds its own scope.
    IXMLDOMDocument2* documentTicket = nullptr;
    IXMLDOMDocument2* jobTicket = nullptr;
    // A failed lookup leaves the ticket null, which the overload below treats as no ticket.
    if (FAILED(_printTicketManager.GetTicket(kPTDocumentScope, &documentTicket))) documentTicket = nullptr;
    if (FAILED(_printTicketManager.GetTicket(kPTJobScope, &jobTicket))) jobTicket = nullptr;
    // Each CComPtr adds a reference and releases it when this method returns, after the read.
    CComPtr<IXMLDOMDocument2> keepDocument(documentTicket);
    CComPtr<IXMLDOMDocument2> keepJob(jobTicket);
    ReadDocumentSettings(documentTicket, jobTicket);
}

void PageOrderFilter::ReadDocumentSettings(IXMLDOMDocument2* documentTicket, IXMLDOMDocument2* jobTicket)
{
    constexpr const WCHAR* kName = u"PageOrderFilter::ReadDocumentSettings";
    // Each setting from the document's ticket, else from the job's.
    auto read = [&](HRESULT (PageOrderFilter::*reader)(IXMLDOMDocument2*)) {
        // The job ticket is a fallback only for E_ELEMENT_NOT_FOUND. Any other error from the
        // document's ticket is kept, and the same ticket is never read twice.
        HRESULT hr = documentTicket ? (this->*reader)(documentTicket) : E_ELEMENT_NOT_FOUND;
        if (hr == E_ELEMENT_NOT_FOUND && jobTicket != nullptr && jobTicket != documentTicket) hr = (this->*reader)(jobTicket);
        return hr;
    };

    // With no page order in either ticket, m_pageOrder keeps its value from an earlier document,
    // or "Standard".
    if (read(&PageOrderFilter::GetPageOrderData) == E_ELEMENT_NOT_FOUND) ModuleLogger->LogTrace(kName, u"Page order data not found.");

    // A job-wide binding applies to every document; otherwise the document's own. A ticket
    // without one ends the binding; one with an option we do not know leaves it as it was.
    HRESULT binding = E_ELEMENT_NOT_FOUND;
    if (jobTicket != nullptr) {
        // At first, only JobBindAllDocuments counts from the job ticket, and a DocumentBinding
        // found there is undone so the document's own ticket decides. Example: a job ticket with
        // DocumentBinding Fold and a document ticket with no binding make the last try below read
        // the job ticket again and take its DocumentBinding.
        BindingData previous = m_bindData;
        ULONG previousScope = m_bindingScope;
        binding = SetBindingScope(jobTicket);
        if (SUCCEEDED(binding) && m_bindData.featureIndex != 0) {
            m_bindData = previous;
            m_bindingScope = previousScope;
            binding = E_ELEMENT_NOT_FOUND;
        }
    }
    if (binding == E_ELEMENT_NOT_FOUND && documentTicket != nullptr && documentTicket != jobTicket) binding = SetBindingScope(documentTicket);
    if (binding == E_ELEMENT_NOT_FOUND && jobTicket != nullptr) binding = SetBindingScope(jobTicket);
    // No binding in either ticket resets the data, so an earlier document's binding does not carry
    // over.
    if (binding == E_ELEMENT_NOT_FOUND) {
        m_bindData = BindingData();
        m_bindingScope = None;
    }

    // Bound documents take 4 pages per sheet without the N-up reader being run.
    if (m_bindingScope != None) {
        m_pagesPerSheet = 4;
    } else if (read(&PageOrderFilter::GetNupOrBookletData) == E_ELEMENT_NOT_FOUND) {
        // Unlike page order and duplex, pages per sheet goes back to 1 when neither ticket has it.
        m_pagesPerSheet = 1;
        ModuleLogger->LogTrace(kName, u"Nup setting is absent in PT, m_pagesPerSheet= %d \n", int(m_pagesPerSheet));
    }
    // A ticket without the duplex feature leaves the setting as it was; only a one-sided option
    // clears it.
    read(&PageOrderFilter::GetDuplexOptionValue);
    ModuleLogger->LogTrace(kName, u"Duplex option is %d \n", int(m_duplex));
}
