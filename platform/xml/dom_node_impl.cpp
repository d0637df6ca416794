// What every DOM node object answers, the document included.
#include <new>

#include "platform/xml/dom_markup.h"
#include "platform/xml/dom_objects.h"
#include "platform/xml/libxml_support.h"

namespace platform::xml::dom {

// Recovers the tree position behind an interface pointer by a dynamic_cast across the object's
// bases. It gives null both for a null pointer and for any IXMLDOMNode not built on NodeAccess,
// and callers reject either as an argument.
NodeAccess* AccessOf(IXMLDOMNode* node)
{
    return node ? dynamic_cast<NodeAccess*>(node) : nullptr;
}

// The out pointer is cleared first, so every S_FALSE and failure path leaves it null. An ordinary
// node gets a new NodeObject on each call. Its count starts at one, QueryInterface adds one, and
// the Release drops the first, so on success the caller holds the only reference.
HRESULT WrapNode(DocumentObject* owner, const NodeRef& ref, REFIID riid, void** object)
{
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (ref.node == nullptr) return S_FALSE;
    // The document node never gets a NodeObject; the owner answers for it through its own
    // QueryInterface, so the caller sees the same object as the document itself.
    if (!ref.IsDeclaration() && ref.node->type == XML_DOCUMENT_NODE) {
        // Only the document object's current tree has an object for its document node.
        if (ref.tree != owner->CurrentTree()) return S_FALSE;
        return owner->QueryInterface(riid, object);
    }
    auto* node = new (std::nothrow) NodeObject(owner, ref);
    if (node == nullptr) return E_OUTOFMEMORY;
    HRESULT hr = node->QueryInterface(riid, object);
    node->Release();
    return hr;
}

std::string Utf8(const OLECHAR* text)
{
    return ToXmlUtf8(text);
}

HRESULT GiveText(const std::string& utf8, BSTR* out)
{
    if (out == nullptr) return E_POINTER;
    return ToBstr(reinterpret_cast<const xmlChar*>(utf8.c_str()), out);
}

// A BSTR is read directly; anything else is converted by VariantChangeType into a temporary BSTR,
// which is copied out and then cleared. For example, a VT_I4 holding 42 yields "42". When the
// conversion fails, its error is returned and text is left unchanged.
HRESULT VariantText(const VARIANT& value, std::string& text)
{
    if (value.vt == VT_BSTR) {
        text = Utf8(value.bstrVal);
        return S_OK;
    }
    VARIANT converted;
    VariantInit(&converted);
    HRESULT hr = VariantChangeType(&converted, &value, 0, VT_BSTR);
    if (FAILED(hr)) return hr;
    text = Utf8(converted.bstrVal);
    VariantClear(&converted);
    return S_OK;
}

namespace {

HRESULT GiveNull(VARIANT* value)
{
    if (value == nullptr) return E_POINTER;
    VariantInit(value);
    value->vt = VT_NULL;
    return S_OK;
}

// The VARIANT is initialised before converting, so if the BSTR cannot be made the caller is left
// with VT_EMPTY rather than stale contents.
HRESULT GiveBstrVariant(const std::string& text, VARIANT* value)
{
    if (value == nullptr) return E_POINTER;
    VariantInit(value);
    BSTR bstr = nullptr;
    HRESULT hr = GiveText(text, &bstr);
    if (FAILED(hr)) return hr;
    value->vt = VT_BSTR;
    value->bstrVal = bstr;
    return S_OK;
}

HRESULT GiveBool(bool value, VARIANT_BOOL* out)
{
    if (out == nullptr) return E_POINTER;
    *out = value ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

// Any value not listed, including NODE_INVALID from NodeTypeOf, maps to the empty string.
const char* TypeString(DOMNodeType type)
{
    switch (type) {
    case NODE_ELEMENT: return "element";
    case NODE_ATTRIBUTE: return "attribute";
    case NODE_TEXT: return "text";
    case NODE_CDATA_SECTION: return "cdatasection";
    case NODE_ENTITY_REFERENCE: return "entityreference";
    case NODE_ENTITY: return "entity";
    case NODE_PROCESSING_INSTRUCTION: return "processinginstruction";
    case NODE_COMMENT: return "comment";
    case NODE_DOCUMENT: return "document";
    case NODE_DOCUMENT_TYPE: return "documenttype";
    case NODE_DOCUMENT_FRAGMENT: return "documentfragment";
    case NODE_NOTATION: return "notation";
    default: return "";
    }
}

// Attributes and declarations are not children of anything, and have no siblings in the DOM.
bool IsAttribute(const NodeRef& ref)
{
    // Used to cut parent and sibling navigation for such nodes and to keep them out of child
    // arguments.
    return ref.IsDeclaration() || ref.node->type == XML_ATTRIBUTE_NODE;
}

// A child of the node from an argument; false when it is not one of ours or not its child.
bool ChildArgument(const NodeRef& parent, IXMLDOMNode* child, NodeRef& ref)
{
    NodeAccess* access = AccessOf(child);
    if (access == nullptr) return false;
    ref = access->Ref();
    // libxml2 links an attribute to its element through parent, so without the last test an
    // attribute would pass as its element's child; the tree test rejects nodes from any other
    // tree.
    return ref.tree == parent.tree && !ref.IsDeclaration() && ref.node->parent == parent.node && !IsAttribute(ref);
}

}  // namespace

template <typename... I>
HRESULT NodeImpl<I...>::get_nodeName(BSTR* name)
{
    return GiveText(NodeName(Ref()), name);
}

// Only attributes, declarations and character data (text, CDATA, comments, processing
// instructions) have a value; an element or the document reports VT_NULL.
template <typename... I>
HRESULT NodeImpl<I...>::get_nodeValue(VARIANT* value)
{
    const NodeRef ref = Ref();
    return HasValue(ref) ? GiveBstrVariant(TextOf(ref), value) : GiveNull(value);
}

template <typename... I>
HRESULT NodeImpl<I...>::put_nodeValue(VARIANT value)
{
    const NodeRef ref = Ref();
    // Nodes without a value fail here, before the VARIANT is converted.
    if (!HasValue(ref)) return E_FAIL;
    std::string text;
    HRESULT hr = VariantText(value, text);
    return FAILED(hr) ? hr : SetText(*ref.tree, ref, text);
}

template <typename... I>
HRESULT NodeImpl<I...>::get_nodeType(DOMNodeType* type)
{
    if (type == nullptr) return E_POINTER;
    *type = NodeTypeOf(Ref());
    return S_OK;
}

template <typename... I>
HRESULT NodeImpl<I...>::get_parentNode(IXMLDOMNode** parent)
{
    const NodeRef ref = Ref();
    // Attributes and declarations report no parent, even though libxml2 records the element there.
    // A detached node or the document node has a null parent and gives S_FALSE.
    if (IsAttribute(ref)) return Wrap(Owner(), ref.tree, nullptr, parent);
    return Wrap(Owner(), ref.tree, ref.node->parent, parent);
}

template <typename... I>
HRESULT NodeImpl<I...>::get_childNodes(IXMLDOMNodeList** childList)
{
    // The list is built over this position rather than copied, so it reflects later inserts and
    // removals.
    if (childList == nullptr) return E_POINTER;
    *childList = new (std::nothrow) NodeListObject(Owner(), Ref());
    return *childList ? S_OK : E_OUTOFMEMORY;
}

template <typename... I>
HRESULT NodeImpl<I...>::get_firstChild(IXMLDOMNode** firstChild)
{
    const NodeRef ref = Ref();
    // A declaration has no children, and FirstChild also gives none for kinds treated as
    // childless, such as text.
    return Wrap(Owner(), ref.tree, ref.IsDeclaration() ? nullptr : FirstChild(ref.node), firstChild);
}

template <typename... I>
HRESULT NodeImpl<I...>::get_lastChild(IXMLDOMNode** lastChild)
{
    const NodeRef ref = Ref();
    return Wrap(Owner(), ref.tree, ref.IsDeclaration() ? nullptr : LastChild(ref.node), lastChild);
}

template <typename... I>
HRESULT NodeImpl<I...>::get_previousSibling(IXMLDOMNode** previousSibling)
{
    const NodeRef ref = Ref();
    return Wrap(Owner(), ref.tree, IsAttribute(ref) ? nullptr : ref.node->prev, previousSibling);
}

template <typename... I>
HRESULT NodeImpl<I...>::get_nextSibling(IXMLDOMNode** nextSibling)
{
    const NodeRef ref = Ref();
    return Wrap(Owner(), ref.tree, IsAttribute(ref) ? nullptr : ref.node->next, nextSibling);
}

template <typename... I>
HRESULT NodeImpl<I...>::get_attributes(IXMLDOMNamedNodeMap** attributeMap)
{
    if (attributeMap == nullptr) return E_POINTER;
    *attributeMap = nullptr;
    const NodeRef ref = Ref();
    // Only elements have an attribute map; the document, text and the rest give S_FALSE with a
    // null map.
    if (ref.IsDeclaration() || ref.node->type != XML_ELEMENT_NODE) return S_FALSE;
    *attributeMap = new (std::nothrow) AttributeMapObject(Owner(), ref);
    return *attributeMap ? S_OK : E_OUTOFMEMORY;
}

// Shared by insertBefore and appendChild, with a null before meaning append. InsertChild makes
// every tree check, and on success the caller gets a new wrapper for the inserted node rather than
// the object it passed.
template <typename... I>
HRESULT NodeImpl<I...>::Insert(IXMLDOMNode* newChild, xmlNodePtr before, IXMLDOMNode** outNewChild)
{
    if (outNewChild) *outNewChild = nullptr;
    NodeAccess* access = AccessOf(newChild);
    if (access == nullptr) return E_INVALIDARG;
    const NodeRef child = access->Ref();
    HRESULT hr = InsertChild(Ref(), child, before);
    if (FAILED(hr) || outNewChild == nullptr) return hr;
    return Wrap(Owner(), child, outNewChild);
}

template <typename... I>
HRESULT NodeImpl<I...>::insertBefore(IXMLDOMNode* newChild, VARIANT refChild, IXMLDOMNode** outNewChild)
{
    xmlNodePtr before = nullptr;
    // A null object, VT_EMPTY or VT_NULL all mean append; any other VARIANT type is rejected.
    if (refChild.vt == VT_UNKNOWN || refChild.vt == VT_DISPATCH) {
        IUnknown* object = refChild.vt == VT_UNKNOWN ? refChild.punkVal : refChild.pdispVal;
        if (object) {
            // An object without IXMLDOMNode leaves node null, which ChildArgument rejects like a
            // non-child.
            CComQIPtr<IXMLDOMNode> node(object);
            NodeRef ref;
            if (!ChildArgument(Ref(), node, ref)) return E_INVALIDARG;
            before = ref.node;
        }
    } else if (refChild.vt != VT_EMPTY && refChild.vt != VT_NULL) {
        return E_INVALIDARG;
    }
    return Insert(newChild, before, outNewChild);
}

template <typename... I>
HRESULT NodeImpl<I...>::replaceChild(IXMLDOMNode* newChild, IXMLDOMNode* oldChild, IXMLDOMNode** outOldChild)
{
    if (outOldChild) *outOldChild = nullptr;
    const NodeRef parent = Ref();
    NodeRef old;
    NodeAccess* access = AccessOf(newChild);
    if (access == nullptr || !ChildArgument(parent, oldChild, old)) return E_INVALIDARG;
    const NodeRef replacement = access->Ref();
    // When the replacement is the old child itself, nothing moves and it is simply returned.
    if (!(replacement == old)) {
        // Old is passed both as the insertion point and as the node being replaced, so replacing a
        // document's root element passes the one-element rule. Old is detached only after the
        // insert succeeds, so a failed replacement leaves the tree as it was.
        HRESULT hr = InsertChild(parent, replacement, old.node, old.node);
        if (FAILED(hr)) return hr;
        DetachNode(*old.tree, old.node);
    }
    return outOldChild ? Wrap(Owner(), old, outOldChild) : S_OK;
}

template <typename... I>
HRESULT NodeImpl<I...>::removeChild(IXMLDOMNode* childNode, IXMLDOMNode** oldChild)
{
    if (oldChild) *oldChild = nullptr;
    NodeRef child;
    if (!ChildArgument(Ref(), childNode, child)) return E_INVALIDARG;
    // The node leaves the tree but stays allocated in the tree's detached list, so the returned
    // wrapper and any existing ones still have a node to stand for.
    DetachNode(*child.tree, child.node);
    return oldChild ? Wrap(Owner(), child, oldChild) : S_OK;
}

template <typename... I>
HRESULT NodeImpl<I...>::appendChild(IXMLDOMNode* newChild, IXMLDOMNode** outNewChild)
{
    return Insert(newChild, nullptr, outNewChild);
}

template <typename... I>
HRESULT NodeImpl<I...>::hasChildNodes(VARIANT_BOOL* hasChild)
{
    const NodeRef ref = Ref();
    return GiveBool(!ref.IsDeclaration() && FirstChild(ref.node) != nullptr, hasChild);
}

template <typename... I>
HRESULT NodeImpl<I...>::get_ownerDocument(IXMLDOMDocument** XMLDOMDocument)
{
    if (XMLDOMDocument == nullptr) return E_POINTER;
    *XMLDOMDocument = nullptr;
    const NodeRef ref = Ref();
    // The document node has no owner document; any other node, even a detached one or one in an
    // earlier tree, gets the owning document object.
    if (!ref.IsDeclaration() && ref.node->type == XML_DOCUMENT_NODE) return S_FALSE;
    return Owner()->QueryInterface(IID_IXMLDOMDocument, reinterpret_cast<void**>(XMLDOMDocument));
}

template <typename... I>
HRESULT NodeImpl<I...>::cloneNode(VARIANT_BOOL deep, IXMLDOMNode** cloneRoot)
{
    if (cloneRoot == nullptr) return E_POINTER;
    *cloneRoot = nullptr;
    const NodeRef ref = Ref();
    if (ref.IsDeclaration()) return E_NOTIMPL;
    // The last argument is 1 for a recursive copy and 2 for a copy with attributes and namespaces
    // but no children. The copy starts unlinked, so KeepDetached gives it to the tree, which frees
    // it if it is never inserted.
    xmlNodePtr copy = xmlDocCopyNode(ref.node, ref.tree->Document(), deep != VARIANT_FALSE ? 1 : 2);
    if (copy == nullptr) return E_OUTOFMEMORY;
    ref.tree->KeepDetached(copy);
    return Wrap(Owner(), ref.tree, copy, cloneRoot);
}

template <typename... I>
HRESULT NodeImpl<I...>::get_nodeTypeString(BSTR* nodeType)
{
    return GiveText(TypeString(NodeTypeOf(Ref())), nodeType);
}

template <typename... I>
HRESULT NodeImpl<I...>::get_text(BSTR* text)
{
    return GiveText(TextOf(Ref()), text);
}

template <typename... I>
HRESULT NodeImpl<I...>::put_text(const OLECHAR* text)
{
    const NodeRef ref = Ref();
    // For an element or attribute, SetText drops every child and puts one text node in their
    // place.
    return SetText(*ref.tree, ref, Utf8(text));
}

template <typename... I>
HRESULT NodeImpl<I...>::get_specified(VARIANT_BOOL* isSpecified)
{
    return GiveBool(true, isSpecified);
}

template <typename... I>
HRESULT NodeImpl<I...>::get_nodeTypedValue(VARIANT* typedValue)
{
    // The node's text always comes back as a BSTR; no data type is applied.
    return GiveBstrVariant(TextOf(Ref()), typedValue);
}

template <typename... I>
HRESULT NodeImpl<I...>::put_nodeTypedValue(VARIANT typedValue)
{
    // Unlike put_nodeValue, there is no value check, so on an element this replaces all children
    // with one text node.
    std::string text;
    HRESULT hr = VariantText(typedValue, text);
    if (FAILED(hr)) return hr;
    const NodeRef ref = Ref();
    return SetText(*ref.tree, ref, text);
}

template <typename... I>
HRESULT NodeImpl<I...>::get_xml(BSTR* xmlString)
{
    return GiveText(NodeMarkup(Ref()), xmlString);
}

template <typename... I>
HRESULT NodeImpl<I...>::selectNodes(const OLECHAR* queryString, IXMLDOMNodeList** resultList)
{
    if (resultList == nullptr) return E_POINTER;
    *resultList = nullptr;
    std::vector<NodeRef> nodes;
    // Prefixes in the query resolve against the owner's selection namespaces. The matched refs are
    // moved into the list, so later edits do not change which nodes it holds.
    HRESULT hr = Select(Ref(), Utf8(queryString), Owner()->Namespaces(), nodes);
    if (FAILED(hr)) return hr;
    *resultList = new (std::nothrow) NodeListObject(Owner(), std::move(nodes));
    return *resultList ? S_OK : E_OUTOFMEMORY;
}

template <typename... I>
HRESULT NodeImpl<I...>::selectSingleNode(const OLECHAR* queryString, IXMLDOMNode** resultNode)
{
    if (resultNode == nullptr) return E_POINTER;
    *resultNode = nullptr;
    std::vector<NodeRef> nodes;
    HRESULT hr = Select(Ref(), Utf8(queryString), Owner()->Namespaces(), nodes);
    if (FAILED(hr)) return hr;
    // The whole selection is evaluated and only its first match is kept.
    if (nodes.empty()) return S_FALSE;
    return Wrap(Owner(), nodes.front(), resultNode);
}

template <typename... I>
HRESULT NodeImpl<I...>::get_parsed(VARIANT_BOOL* isParsed)
{
    return GiveBool(true, isParsed);
}

template <typename... I>
HRESULT NodeImpl<I...>::get_namespaceURI(BSTR* namespaceURI)
{
    return GiveText(NamespaceUri(Ref()), namespaceURI);
}

template <typename... I>
HRESULT NodeImpl<I...>::get_prefix(BSTR* prefixString)
{
    return GiveText(Prefix(Ref()), prefixString);
}

template <typename... I>
HRESULT NodeImpl<I...>::get_baseName(BSTR* nameString)
{
    return GiveText(LocalName(Ref()), nameString);
}

// Member definitions live only in this file, so these two instantiations, for the document and for
// all other nodes, are the ones other files can link against.
template class NodeImpl<IXMLDOMDocument2>;
template class NodeImpl<IXMLDOMElement, IXMLDOMAttribute, IXMLDOMText, IXMLDOMComment, IXMLDOMProcessingInstruction>;

}  // namespace platform::xml::dom
