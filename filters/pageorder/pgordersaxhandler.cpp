/*
 * Holds a reference on the pad page's stream from construction to destruction and writes to that
 * stream as a parser reports a held page. startDocument writes the declaration, and startElement
 * writes the first FixedPage start tag with its attributes, closed at once.
 */
#include "pgordersaxhandler.h"

#include <new>
#include <string>
#include <string_view>

#include "markupattribute.h"
#include "methodlog.h"
#include "xpsnamespaces.h"

PgOrderSaxHandler::PgOrderSaxHandler(IPrintWriteStream* stream)
{
    LogMethodEntry(u"PgOrderSaxHandler::PgOrderSaxHandler");
    // A null stream throws before any reference is taken, so the destructor has nothing to
    // release.
    if (stream == nullptr) throw CXDException(E_POINTER);
    _stream = stream;
    _stream->AddRef();
    ModuleLogger->LogExit(u"PgOrderSaxHandler::PgOrderSaxHandler", u" LogExit");
}

PgOrderSaxHandler::~PgOrderSaxHandler()
{
    LogMethodEntry(u"PgOrderSaxHandler::~PgOrderSaxHandler");
    if (_stream != nullptr) _stream->Release();
    ModuleLogger->LogExit(u"PgOrderSaxHandler::~PgOrderSaxHandler", u" LogExit");
}

HRESULT PgOrderSaxHandler::startDocument()
{
    constexpr const WCHAR* kName = u"PgOrderSaxHandler::startDocument";
    // Returns E_FAIL when there is no stream, and nothing is written.
    HRESULT hr = E_FAIL;
    if (_stream != nullptr) {
        try {
            CHeapWString declaration(u"<?xml version=\"1.0\" encoding=\"utf-8\"?>");
            hr = WriteToPrintStream(&declaration, _stream);
        } catch (const CXDException& e) {
            hr = e.GetHResult();
        }
    }
    ModuleLogger->LogExit(kName, u" return code 0x%08X", hr);
    return hr;
}

HRESULT PgOrderSaxHandler::startElement(const WCHAR* namespaceUri, int namespaceUriLength, const WCHAR* localName,
                                        int localNameLength, const WCHAR* qName, int qNameLength, ISAXAttributes* attributes)
{
    constexpr const WCHAR* kName = u"PgOrderSaxHandler::startElement";
    // Only the page element is written, whatever prefix it carries; everything inside it is left
    // out. Its namespace declarations are among its attributes, so the pad page is in the template
    // page's namespace, XPS or OpenXPS.
    if (_wrotePage || !IsFixedPageElement(namespaceUri, namespaceUriLength, localName, localNameLength)) return S_OK;
    HRESULT hr = S_OK;
    try {
        // Reaching this point means this is the first FixedPage element; a null attribute list
        // fails it with E_POINTER.
        if (attributes == nullptr) throw CXDException(E_POINTER);
        int count = 0;
        hr = attributes->getLength(&count);
        if (FAILED(hr)) throw CXDException(hr);
        std::u16string tag(u"<");
        // The qualified name is copied as written, which keeps the page's own prefix.
        tag += CHeapWString(qName, qNameLength).GetString();
        // Any failure reading an attribute abandons the whole tag, so no partial markup is
        // written.
        for (int i = 0; i < count; ++i) {
            const WCHAR* name = nullptr;
            int nameLength = 0;
            const WCHAR* value = nullptr;
            int valueLength = 0;
            hr = attributes->getQName(i, &name, &nameLength);
            if (SUCCEEDED(hr)) hr = attributes->getValue(i, &value, &valueLength);
            if (FAILED(hr)) throw CXDException(hr);
            AppendMarkupAttribute(tag, name, nameLength, value, valueLength);
        }
        tag += u"/>";
        CHeapWString markup(tag.c_str());
        hr = WriteToPrintStream(&markup, _stream);
        // The flag is set only after a successful write, so a failed write leaves WrotePage false.
        if (SUCCEEDED(hr)) _wrotePage = true;
    } catch (const CXDException& e) {
        hr = e.GetHResult();
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    }
    ModuleLogger->LogExit(kName, u"  return code 0x%08X", hr);
    return hr;
}
