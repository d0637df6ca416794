// The interface proxies of the framework. A framework object implements no COM interface itself;
// each interface it hands out is a small proxy that it owns, whose every method forwards to a
// virtual operation of the owner. The proxies' IUnknown methods reach the owner's, so one
// reference count covers the owner and all its proxies, and a proxy lives exactly as long as its
// owner, which deletes it.
#pragma once

#include <filterpipeline.h>
#include <msxml6.h>

#include "xfinterfaces.h"

// What every proxy is: its interface table and a pointer to its owner (not a counted reference).
template <typename Interface, typename Owner>
class XFProxy : public Interface {
public:
    // A proxy without an owner could forward nowhere: E_POINTER, thrown.
    explicit XFProxy(Owner* owner) : _owner(owner)
    {
        // Each forwarding call dereferences _owner, so a null owner is refused here rather than at
        // the first call.
        if (owner == nullptr) throw HRESULT(E_POINTER);
    }
    // A proxy belongs to one owner, which holds it through a unique_ptr; a proxy is never copied.
    XFProxy(const XFProxy&) = delete;
    XFProxy& operator=(const XFProxy&) = delete;

    // Forwards to the owner's virtual QueryInterface, so every proxy of an object answers alike:
    // the SAX handler proxy asked for IID_IUnknown returns the object's IUnknown proxy.
    HRESULT QueryInterface(REFIID riid, void** ppv) override { return _owner->QueryInterface(riid, ppv); }
    // The returned count is the owner's single count, not a count for this proxy.
    ULONG AddRef() override { return _owner->AddRef(); }
    // When this brings the count to zero, the owner deletes itself and this proxy with it, so
    // nothing here may touch the proxy after the call returns.
    ULONG Release() override { return _owner->Release(); }

protected:
    // Derived proxies reach this as this->owner(), since their base depends on the template
    // arguments.
    Owner* owner() const { return _owner; }

private:
    Owner* _owner;
};

// Adds no methods: it is the IUnknown table built from the base's forwarding methods, used by
// XFUnknown.
template <typename Owner>
class IUnknownProxy final : public XFProxy<IUnknown, Owner> {
public:
    using XFProxy<IUnknown, Owner>::XFProxy;
};

// Lets a factory object be handed out as IXFFactory; CreateInstance goes to the owner's method of
// that name.
template <typename Owner>
class IXFFactoryProxy final : public XFProxy<IXFFactory, Owner> {
public:
    using XFProxy<IXFFactory, Owner>::XFProxy;
    HRESULT CreateInstance(REFCLSID rclsid, REFIID riid, void** ppv) override
    {
        return this->owner()->CreateInstance(rclsid, riid, ppv);
    }
};

// Forwards AddClass with its class id and creator function unchanged.
template <typename Owner>
class IXFFactoryInitializableProxy final : public XFProxy<IXFFactoryInitializable, Owner> {
public:
    using XFProxy<IXFFactoryInitializable, Owner>::XFProxy;
    HRESULT AddClass(REFCLSID rclsid, XFCreatorFunction creator) override { return this->owner()->AddClass(rclsid, creator); }
};

template <typename Owner>
class IXFPrintPropertyBagInitializableProxy final : public XFProxy<IXFPrintPropertyBagInitializable, Owner> {
public:
    using XFProxy<IXFPrintPropertyBagInitializable, Owner>::XFProxy;
    // For XFPrintTicketManager, this keeps the bag and then returns the object itself for riid.
    HRESULT Initialize(IPrintPipelinePropertyBag* propertyBag, REFIID riid, void** ppv) override
    {
        return this->owner()->Initialize(propertyBag, riid, ppv);
    }
};

// Each overload forwards to the owner's overload with the same argument type, so a page, document
// or sequence keeps its own scope there.
template <typename Owner>
class IXFPrintTicketManagerProxy final : public XFProxy<IXFPrintTicketManager, Owner> {
public:
    using XFProxy<IXFPrintTicketManager, Owner>::XFProxy;
    HRESULT SetTicket(EPrintTicketScope scope, IXMLDOMDocument2* ticket) override { return this->owner()->SetTicket(scope, ticket); }
    HRESULT SetTicket(IFixedPage* page) override { return this->owner()->SetTicket(page); }
    HRESULT SetTicket(IFixedDocument* document) override { return this->owner()->SetTicket(document); }
    HRESULT SetTicket(IFixedDocumentSequence* sequence) override { return this->owner()->SetTicket(sequence); }
    HRESULT GetTicket(EPrintTicketScope scope, IXMLDOMDocument2** ticket) override { return this->owner()->GetTicket(scope, ticket); }
    HRESULT GetURI(EPrintTicketScope scope, BSTR* uri) override { return this->owner()->GetURI(scope, uri); }
};

// Every SAX event goes to the owner's virtual method of the same name, with each string's pointer
// and length passed on as given; XFSaxContentHandlerBase answers S_OK unless a subclass overrides
// the event.
template <typename Owner>
class ISAXContentHandlerProxy final : public XFProxy<ISAXContentHandler, Owner> {
public:
    using XFProxy<ISAXContentHandler, Owner>::XFProxy;
    HRESULT putDocumentLocator(ISAXLocator* locator) override { return this->owner()->putDocumentLocator(locator); }
    HRESULT startDocument() override { return this->owner()->startDocument(); }
    HRESULT endDocument() override { return this->owner()->endDocument(); }
    HRESULT startPrefixMapping(const WCHAR* prefix, int prefixLength, const WCHAR* uri, int uriLength) override
    {
        return this->owner()->startPrefixMapping(prefix, prefixLength, uri, uriLength);
    }
    HRESULT endPrefixMapping(const WCHAR* prefix, int prefixLength) override
    {
        return this->owner()->endPrefixMapping(prefix, prefixLength);
    }
    HRESULT startElement(const WCHAR* namespaceUri, int namespaceUriLength, const WCHAR* localName, int localNameLength,
                         const WCHAR* qualifiedName, int qualifiedNameLength, ISAXAttributes* attributes) override
    {
        return this->owner()->startElement(namespaceUri, namespaceUriLength, localName, localNameLength, qualifiedName,
                                           qualifiedNameLength, attributes);
    }
    HRESULT endElement(const WCHAR* namespaceUri, int namespaceUriLength, const WCHAR* localName, int localNameLength,
                       const WCHAR* qualifiedName, int qualifiedNameLength) override
    {
        return this->owner()->endElement(namespaceUri, namespaceUriLength, localName, localNameLength, qualifiedName,
                                         qualifiedNameLength);
    }
    HRESULT characters(const WCHAR* chars, int length) override { return this->owner()->characters(chars, length); }
    HRESULT ignorableWhitespace(const WCHAR* chars, int length) override
    {
        return this->owner()->ignorableWhitespace(chars, length);
    }
    HRESULT processingInstruction(const WCHAR* target, int targetLength, const WCHAR* data, int dataLength) override
    {
        return this->owner()->processingInstruction(target, targetLength, data, dataLength);
    }
    HRESULT skippedEntity(const WCHAR* name, int length) override { return this->owner()->skippedEntity(name, length); }
};

// The interface through which the print pipeline drives a filter.
template <typename Owner>
class IPrintPipelineFilterProxy final : public XFProxy<IPrintPipelineFilter, Owner> {
public:
    using XFProxy<IPrintPipelineFilter, Owner>::XFProxy;
    // For XFReadPackageFilter, this keeps the part reader that the communicator provides.
    HRESULT InitializeFilter(IInterFilterCommunicator* communicator, IPrintPipelinePropertyBag* propertyBag,
                             IPrintPipelineManagerControl* managerControl) override
    {
        return this->owner()->InitializeFilter(communicator, propertyBag, managerControl);
    }
    HRESULT ShutdownOperation() override { return this->owner()->ShutdownOperation(); }
    // For XFReadPackageFilter, this runs the whole read loop before returning.
    HRESULT StartOperation() override { return this->owner()->StartOperation(); }
};
