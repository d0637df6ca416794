// The DOM's collections: node lists, attribute maps, the namespace list and the parse error.
#include <new>

#include "platform/xml/dom_attributes.h"
#include "platform/xml/dom_objects.h"
#include "platform/xml/libxml_support.h"

namespace platform::xml::dom {

namespace {

// Answers IUnknown, IDispatch and the object's own interface with the same pointer, adding one
// reference to self. Every other interface gets a null pointer and E_NOINTERFACE.
template <typename Self, typename Interface>
HRESULT QueryOne(Self* self, Interface* object, REFIID own, REFIID riid, void** ppv)
{
    if (ppv == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, own)) {
        *ppv = object;
        self->AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

}  // namespace

// ---- Node lists

NodeListObject::NodeListObject(DocumentObject* owner, NodeRef parent)
    : _owner(owner), _live(true), _parent(std::move(parent))
{
}

// A snapshot list holds the nodes it was given and never looks at the tree again. A live list
// keeps only its parent and reads the parent's children on every call.
NodeListObject::NodeListObject(DocumentObject* owner, std::vector<NodeRef> nodes)
    : _owner(owner), _live(false), _nodes(std::move(nodes))
{
}

HRESULT NodeListObject::QueryInterface(REFIID riid, void** ppv)
{
    return QueryOne(this, static_cast<IXMLDOMNodeList*>(this), IID_IXMLDOMNodeList, riid, ppv);
}

ULONG NodeListObject::Release()
{
    // The count is read from the local copy, since the object may already be deleted by the time
    // it is returned.
    ULONG count = --_references;
    if (count == 0) delete this;
    return count;
}

bool NodeListObject::At(LONG index, NodeRef& ref) const
{
    // A negative index is refused before any cast to size_t, where it would wrap round to a huge
    // value.
    if (index < 0) return false;
    if (!_live) {
        if (static_cast<size_t>(index) >= _nodes.size()) return false;
        ref = _nodes[static_cast<size_t>(index)];
        return true;
    }
    // A namespace declaration has no children, so a live list over one is always empty.
    if (_parent.IsDeclaration()) return false;
    // Each call walks from the first child, so it sees the tree as it is now, and the cost grows
    // with the index.
    xmlNodePtr child = FirstChild(_parent.node);
    for (LONG i = 0; child && i < index; ++i)
        child = child->next;
    if (child == nullptr) return false;
    ref = {_parent.tree, child, nullptr};
    return true;
}

HRESULT NodeListObject::get_item(LONG index, IXMLDOMNode** listItem)
{
    if (listItem == nullptr) return E_POINTER;
    *listItem = nullptr;
    NodeRef ref;
    // An index out of range is no error: the result is S_FALSE with a null item.
    return At(index, ref) ? Wrap(_owner, ref, listItem) : S_FALSE;
}

HRESULT NodeListObject::get_length(LONG* listLength)
{
    if (listLength == nullptr) return E_POINTER;
    if (!_live) {
        *listLength = static_cast<LONG>(_nodes.size());
        return S_OK;
    }
    // A live list counts the children again on every call, so the length follows changes to the
    // tree.
    LONG count = 0;
    if (!_parent.IsDeclaration()) {
        for (xmlNodePtr child = FirstChild(_parent.node); child; child = child->next)
            ++count;
    }
    *listLength = count;
    return S_OK;
}

HRESULT NodeListObject::nextNode(IXMLDOMNode** nextItem)
{
    if (nextItem == nullptr) return E_POINTER;
    // The cursor moves only on S_OK. At the end, each further call returns S_FALSE again until
    // reset. On a live list the cursor is a plain index, so after the tree changes it points at
    // whatever child now sits there.
    HRESULT hr = get_item(_next, nextItem);
    if (hr == S_OK) ++_next;
    return hr;
}

HRESULT NodeListObject::reset()
{
    _next = 0;
    return S_OK;
}

// ---- Attribute maps

AttributeMapObject::AttributeMapObject(DocumentObject* owner, NodeRef element)
    : _owner(owner), _element(std::move(element))
{
}

HRESULT AttributeMapObject::QueryInterface(REFIID riid, void** ppv)
{
    return QueryOne(this, static_cast<IXMLDOMNamedNodeMap*>(this), IID_IXMLDOMNamedNodeMap, riid, ppv);
}

ULONG AttributeMapObject::Release()
{
    ULONG count = --_references;
    if (count == 0) delete this;
    return count;
}

HRESULT AttributeMapObject::getNamedItem(const OLECHAR* name, IXMLDOMNode** namedItem)
{
    if (namedItem == nullptr) return E_POINTER;
    *namedItem = nullptr;
    NodeRef attribute;
    // The name is the qualified name as written, so "xmlns:p" finds a declaration.
    if (!FindAttribute(_element.tree, _element.node, Utf8(name), attribute)) return S_FALSE;
    return Wrap(_owner, attribute, namedItem);
}

HRESULT AttributeMapObject::setNamedItem(IXMLDOMNode* newItem, IXMLDOMNode** nameItem)
{
    if (nameItem) *nameItem = nullptr;
    // A node that AccessOf cannot open is refused.
    NodeAccess* access = AccessOf(newItem);
    if (access == nullptr) return E_INVALIDARG;
    NodeRef replaced;
    const NodeRef attribute = access->Ref();
    HRESULT hr = AttachAttribute(_element, attribute, replaced);
    // Any attribute replaced by the same name is detached but not handed back. nameItem receives
    // the attached attribute itself.
    if (FAILED(hr) || nameItem == nullptr) return hr;
    return Wrap(_owner, attribute, nameItem);
}

// Shared by removeNamedItem and removeQualifiedItem. An attribute that was not found gives
// S_FALSE, and a removed one is wrapped only after it has been detached.
HRESULT AttributeMapObject::Remove(bool found, const NodeRef& attribute, IXMLDOMNode** removed)
{
    if (removed) *removed = nullptr;
    if (!found) return S_FALSE;
    HRESULT hr = RemoveAttribute(*_element.tree, attribute);
    if (FAILED(hr) || removed == nullptr) return hr;
    return Wrap(_owner, attribute, removed);
}

HRESULT AttributeMapObject::removeNamedItem(const OLECHAR* name, IXMLDOMNode** namedItem)
{
    NodeRef attribute;
    const bool found = FindAttribute(_element.tree, _element.node, Utf8(name), attribute);
    return Remove(found, attribute, namedItem);
}

HRESULT AttributeMapObject::get_item(LONG index, IXMLDOMNode** listItem)
{
    if (listItem == nullptr) return E_POINTER;
    *listItem = nullptr;
    NodeRef attribute;
    // Indexes count declarations first, as in AttributeAt, and an index past the end gives
    // S_FALSE.
    if (index < 0 || !AttributeAt(_element.tree, _element.node, static_cast<size_t>(index), attribute)) return S_FALSE;
    return Wrap(_owner, attribute, listItem);
}

HRESULT AttributeMapObject::get_length(LONG* listLength)
{
    if (listLength == nullptr) return E_POINTER;
    *listLength = static_cast<LONG>(AttributeCount(_element.node));
    return S_OK;
}

HRESULT AttributeMapObject::getQualifiedItem(
    const OLECHAR* baseName, const OLECHAR* namespaceURI, IXMLDOMNode** qualifiedItem)
{
    if (qualifiedItem == nullptr) return E_POINTER;
    *qualifiedItem = nullptr;
    NodeRef attribute;
    // An empty namespace URI matches only attributes in no namespace.
    if (!FindQualifiedAttribute(_element.tree, _element.node, Utf8(baseName), Utf8(namespaceURI), attribute))
        return S_FALSE;
    return Wrap(_owner, attribute, qualifiedItem);
}

HRESULT AttributeMapObject::removeQualifiedItem(
    const OLECHAR* baseName, const OLECHAR* namespaceURI, IXMLDOMNode** qualifiedItem)
{
    NodeRef attribute;
    const bool found =
        FindQualifiedAttribute(_element.tree, _element.node, Utf8(baseName), Utf8(namespaceURI), attribute);
    return Remove(found, attribute, qualifiedItem);
}

HRESULT AttributeMapObject::nextNode(IXMLDOMNode** nextItem)
{
    if (nextItem == nullptr) return E_POINTER;
    // Same cursor rule as the node list: it moves only on S_OK.
    HRESULT hr = get_item(_next, nextItem);
    if (hr == S_OK) ++_next;
    return hr;
}

HRESULT AttributeMapObject::reset()
{
    _next = 0;
    return S_OK;
}

// ---- Namespace list

namespace {

// Holds its own list of URIs, taken when it was made, so later changes to the document do not show
// in it.
class NamespaceCollection final : public IXMLDOMSchemaCollection {
public:
    explicit NamespaceCollection(std::vector<std::string> uris) : _uris(std::move(uris)) { }

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        return QueryOne(this, static_cast<IXMLDOMSchemaCollection*>(this), IID_IXMLDOMSchemaCollection, riid, ppv);
    }
    ULONG AddRef() override { return ++_references; }
    ULONG Release() override
    {
        ULONG count = --_references;
        if (count == 0) delete this;
        return count;
    }
    HRESULT get_length(LONG* length) override
    {
        if (length == nullptr) return E_POINTER;
        *length = static_cast<LONG>(_uris.size());
        return S_OK;
    }
    HRESULT get_namespaceURI(LONG index, BSTR* uri) override
    {
        if (uri == nullptr) return E_POINTER;
        *uri = nullptr;
        // Unlike the lists, an index out of range here is an error and not S_FALSE.
        if (index < 0 || static_cast<size_t>(index) >= _uris.size()) return E_INVALIDARG;
        return GiveText(_uris[static_cast<size_t>(index)], uri);
    }

private:
    // The destructor is private, so the object can only be destroyed through Release.
    ~NamespaceCollection() = default;
    // Starts at 1: the creator owns the first reference without calling AddRef.
    std::atomic<ULONG> _references{1};
    std::vector<std::string> _uris;
};

class ParseErrorObject final : public IXMLDOMParseError {
public:
    // Keeps its own copy of the failure and URL, so the document can load again without changing
    // an error object already handed out.
    ParseErrorObject(ParseFailure failure, std::u16string url) : _failure(std::move(failure)), _url(std::move(url)) { }

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        return QueryOne(this, static_cast<IXMLDOMParseError*>(this), IID_IXMLDOMParseError, riid, ppv);
    }
    ULONG AddRef() override { return ++_references; }
    ULONG Release() override
    {
        ULONG count = --_references;
        if (count == 0) delete this;
        return count;
    }
    HRESULT get_errorCode(LONG* errorCode) override { return Give(_failure.code, errorCode); }
    HRESULT get_url(BSTR* urlString) override { return urlString ? ToBstr(_url, urlString) : E_POINTER; }
    HRESULT get_reason(BSTR* reasonString) override
    {
        return reasonString ? ToBstr(_failure.reason, reasonString) : E_POINTER;
    }
    // No source text is kept, so the answer is always an empty string.
    HRESULT get_srcText(BSTR* sourceString) override { return sourceString ? ToBstr(u"", sourceString) : E_POINTER; }
    HRESULT get_line(LONG* lineNumber) override { return Give(_failure.line, lineNumber); }
    HRESULT get_linepos(LONG* linePosition) override { return Give(_failure.column, linePosition); }
    HRESULT get_filepos(LONG* filePosition) override { return Give(_failure.offset, filePosition); }

private:
    ~ParseErrorObject() = default;
    // Shared by the numeric getters: a null out gives E_POINTER, otherwise the long value is
    // narrowed to LONG.
    static HRESULT Give(long value, LONG* out)
    {
        if (out == nullptr) return E_POINTER;
        *out = static_cast<LONG>(value);
        return S_OK;
    }

    std::atomic<ULONG> _references{1};
    ParseFailure _failure;
    std::u16string _url;
};

}  // namespace

// collection must not be null. The new object's first reference passes to the caller.
HRESULT CreateNamespaceCollection(std::vector<std::string> uris, IXMLDOMSchemaCollection** collection)
{
    *collection = new (std::nothrow) NamespaceCollection(std::move(uris));
    return *collection ? S_OK : E_OUTOFMEMORY;
}

HRESULT CreateParseError(const ParseFailure& failure, const std::u16string& url, IXMLDOMParseError** error)
{
    *error = new (std::nothrow) ParseErrorObject(failure, url);
    return *error ? S_OK : E_OUTOFMEMORY;
}

}  // namespace platform::xml::dom
