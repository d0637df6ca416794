/*
 * Gives the SAX handler base its COM face. The constructor builds the ISAXContentHandler proxy,
 * whose events forward to the virtual methods below, and QueryInterface hands that proxy out with
 * a reference on the object. The default events all return S_OK and ignore their arguments.
 */
#include "xfsaxcontenthandlerbase.h"

#include "xfmethodlog.h"

XFSaxContentHandlerBase::XFSaxContentHandlerBase(IXFFactory* factory)
    : XFBaseClass(factory), _handlerProxy(std::make_unique<ISAXContentHandlerProxy<XFSaxContentHandlerBase>>(this))
{
}

XFSaxContentHandlerBase::~XFSaxContentHandlerBase() = default;

// A null ppv is refused before any interface is compared.
HRESULT XFSaxContentHandlerBase::QueryInterface(REFIID riid, void** ppv)
{
    constexpr const WCHAR* kName = u"XFSaxContentHandlerBase::QueryInterface";
    Logger()->LogEntry(kName, u"");
    HRESULT hr = S_OK;
    if (ppv == nullptr) {
        // typeid(*this) names the dynamic type, so the log shows the subclass.
        Logger()->LogError(kName, u"%s: ppv == NULL", XFWideClassName(typeid(*this)).c_str());
        hr = E_INVALIDARG;
    } else if (IsEqualIID(riid, IID_ISAXContentHandler)) {
        Logger()->LogTrace(kName, u"riid == IID_ISAXContentHandler");
        AddRef();
        *ppv = static_cast<ISAXContentHandler*>(_handlerProxy.get());
    } else {
        // Any other interface falls to XFUnknown, which answers IUnknown or nulls *ppv and returns
        // E_NOINTERFACE.
        hr = XFUnknown::QueryInterface(riid, ppv);
    }
    return XFLogExit(Logger(), kName, hr);
}

HRESULT XFSaxContentHandlerBase::putDocumentLocator(ISAXLocator*) { return S_OK; }
HRESULT XFSaxContentHandlerBase::startDocument() { return S_OK; }
HRESULT XFSaxContentHandlerBase::endDocument() { return S_OK; }
HRESULT XFSaxContentHandlerBase::startPrefixMapping(const WCHAR*, int, const WCHAR*, int) { return S_OK; }
HRESULT XFSaxContentHandlerBase::endPrefixMapping(const WCHAR*, int) { return S_OK; }
HRESULT XFSaxContentHandlerBase::startElement(const WCHAR*, int, const WCHAR*, int, const WCHAR*, int, ISAXAttributes*)
{
    return S_OK;
}
HRESULT XFSaxContentHandlerBase::endElement(const WCHAR*, int, const WCHAR*, int, const WCHAR*, int) { return S_OK; }
HRESULT XFSaxContentHandlerBase::characters(const WCHAR*, int) { return S_OK; }
HRESULT XFSaxContentHandlerBase::ignorableWhitespace(const WCHAR*, int) { return S_OK; }
HRESULT XFSaxContentHandlerBase::processingInstruction(const WCHAR*, int, const WCHAR*, int) { return S_OK; }
HRESULT XFSaxContentHandlerBase::skippedEntity(const WCHAR*, int) { return S_OK; }
