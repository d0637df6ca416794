// A content handler for tests that hands another handler's ISAXContentHandler events on and hides
// everything else that handler answers, so that the SAX reader gives it its elements in UTF-16.
#pragma once

#include <atlbase.h>
#include <msxml6.h>

namespace testsupport {

// QueryInterface gives out this wrapper and never the wrapped handler, so a reader that asks for
// anything beyond IUnknown and ISAXContentHandler is refused even if the wrapped handler supports
// it. Each content event is passed on unchanged, with the wrapped handler's result returned as is.
class Utf16Only final : public ISAXContentHandler {
public:
    // The CComPtr holds a reference on the wrapped handler until the wrapper is deleted.
    explicit Utf16Only(ISAXContentHandler* handler) : _handler(handler) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        // Returns this wrapper and not _handler, so no other interface of the wrapped handler can
        // be reached through it.
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ISAXContentHandler)) {
            *ppv = static_cast<ISAXContentHandler*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // The count starts at 1 for the creator; the Release that brings it to 0 deletes the wrapper.
    ULONG AddRef() override { return ++_references; }
    ULONG Release() override
    {
        const ULONG count = --_references;
        if (count == 0) delete this;
        return count;
    }
    // Each of the ten ISAXContentHandler methods below passes its arguments straight to the
    // wrapped handler and does nothing else.
    HRESULT putDocumentLocator(ISAXLocator* locator) override { return _handler->putDocumentLocator(locator); }
    HRESULT startDocument() override { return _handler->startDocument(); }
    HRESULT endDocument() override { return _handler->endDocument(); }
    HRESULT startPrefixMapping(const WCHAR* prefix, int prefixLength, const WCHAR* uri, int uriLength) override
    {
        return _handler->startPrefixMapping(prefix, prefixLength, uri, uriLength);
    }
    HRESULT endPrefixMapping(const WCHAR* prefix, int prefixLength) override { return _handler->endPrefixMapping(prefix, prefixLength); }
    HRESULT startElement(const WCHAR* uri, int uriLength, const WCHAR* local, int localLength, const WCHAR* qName, int qNameLength,
                         ISAXAttributes* attributes) override
    {
        return _handler->startElement(uri, uriLength, local, localLength, qName, qNameLength, attributes);
    }
    HRESULT endElement(const WCHAR* uri, int uriLength, const WCHAR* local, int localLength, const WCHAR* qName, int qNameLength) override
    {
        return _handler->endElement(uri, uriLength, local, localLength, qName, qNameLength);
    }
    HRESULT characters(const WCHAR* chars, int length) override { return _handler->characters(chars, length); }
    HRESULT ignorableWhitespace(const WCHAR* chars, int length) override { return _handler->ignorableWhitespace(chars, length); }
    HRESULT processingInstruction(const WCHAR* target, int targetLength, const WCHAR* data, int dataLength) override
    {
        return _handler->processingInstruction(target, targetLength, data, dataLength);
    }
    HRESULT skippedEntity(const WCHAR* name, int length) override { return _handler->skippedEntity(name, length); }

private:
    // The destructor is private, so the wrapper cannot be a stack or member object and is
    // destroyed only through Release.
    ~Utf16Only() = default;
    CComPtr<ISAXContentHandler> _handler;
    // A plain counter, not atomic, unlike the RecordingLogger's.
    ULONG _references = 1;
};

}  // namespace testsupport
