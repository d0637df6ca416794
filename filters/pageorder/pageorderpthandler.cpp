/*
 * Two ticket readers over CBXPTHandler. PageOrderPTHandler adds only entry and exit tracing, and
 * BindingPTHandler's GetData finds the binding feature with its option and gutter. GetData tries
 * the features in table order and stops at the first one the ticket has.
 */
#include "pageorderpthandler.h"

#include "methodlog.h"

namespace {

// Table order is lookup order, so job binding is tried before document binding. The index here
// becomes featureIndex.
constexpr const WCHAR* kBindingFeatures[] = {u"JobBindAllDocuments", u"DocumentBinding"};
// The indexes match XDPrintSchema::Binding::Fold (0) and None (1).
constexpr const WCHAR* kBindingOptions[] = {u"Fold", u"None"};
constexpr const WCHAR* kBindingGutter = u"BindingGutter";

}  // namespace

PageOrderPTHandler::PageOrderPTHandler(IXMLDOMDocument2* ticket) : CBXPTHandler(ticket, FALSE)
{
    LogMethodEntry(u"PageOrderPTHandler::PageOrderPTHandler");
    ModuleLogger->LogExit(u"PageOrderPTHandler::PageOrderPTHandler", u"");
}

PageOrderPTHandler::~PageOrderPTHandler()
{
    LogMethodEntry(u"PageOrderPTHandler::~PageOrderPTHandler");
    ModuleLogger->LogExit(u"PageOrderPTHandler::~PageOrderPTHandler", u"returning");
}

BindingPTHandler::BindingPTHandler(IXMLDOMDocument2* ticket) : CBXPTHandler(ticket, FALSE)
{
    LogMethodEntry(u"BindingPTHandler::BindingPTHandler");
    ModuleLogger->LogExit(u"BindingPTHandler::BindingPTHandler", u"");
}

BindingPTHandler::~BindingPTHandler()
{
    LogMethodEntry(u"BindingPTHandler::~BindingPTHandler");
    ModuleLogger->LogExit(u"BindingPTHandler::~BindingPTHandler", u"returning");
}

HRESULT BindingPTHandler::GetData(BindingData* data)
{
    constexpr const WCHAR* kName = u"BindingPTHandler::GetData";
    LogMethodEntry(kName);
    if (data == nullptr) return LogMethodExit(kName, E_POINTER);
    HRESULT hr = E_ELEMENT_NOT_FOUND;
    BindingData found;
    for (LONG index = 0; index < LONG(std::size(kBindingFeatures)); ++index) {
        CComBSTR option;
        hr = GetOptionName(kBindingFeatures[index], &option);
        if (SUCCEEDED(hr)) {
            found.featureIndex = index;
            ModuleLogger->LogTrace(kName, u"bstrFeature.m_str[%s], bstrBindOption[%s]\n", kBindingFeatures[index],
                                   option.m_str ? option.m_str : u"");
            for (LONG o = 0; o < LONG(std::size(kBindingOptions)); ++o) {
                // An option in neither table leaves bindOption at -1, which the validation below
                // turns into E_FAIL.
                if (option.m_str != nullptr && wcscmp(option, kBindingOptions[o]) == 0) {
                    found.bindOption = o;
                    break;
                }
            }
            LONG gutter = 0;
            // A gutter that cannot be read becomes 0 and does not fail the call.
            found.gutter = SUCCEEDED(GetScoredPropertyIntValue(kBindingFeatures[index], kBindingGutter, &gutter)) ? gutter : 0;
            break;
        }
        // Only a missing feature moves on to the next one; any other error ends the search with
        // that result.
        if (hr == E_ELEMENT_NOT_FOUND) {
            ModuleLogger->LogTrace(kName, u"Error Element is not found, 0x%08X\n", hr);
            continue;
        }
        ModuleLogger->LogTrace(kName, u"Error check, 0x%08X\n", hr);
        break;
    }
    ModuleLogger->LogTrace(kName, u"NOw it is validating data\n");
    if (SUCCEEDED(hr)) {
        ModuleLogger->LogTrace(kName, u"NOw it will validating data\n");
        // After a feature is found, hr holds the lookup's success, so this range check is what
        // rejects unknown options. data is written only on success.
        if (found.featureIndex < 0 || found.featureIndex > 1 || found.bindOption < 0 || found.bindOption > 1) hr = E_FAIL;
    }
    if (SUCCEEDED(hr)) *data = found;
    ModuleLogger->LogExit(kName, u"Returning HRESULT 0x%08X\n", hr);
    return hr;
}
