// The COM objects of the DOM: the document, its nodes and their collections. Internal to the XML
// services.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "platform/com/comptr.h"
#include "platform/xml/dom_tree.h"
#include "platform/xml/dom_xpath.h"
#include "platform/xml/msxml.h"
#include "platform/xml/push_parser.h"

namespace platform::xml::dom {

class DocumentObject;

// The tree position behind a node object of ours; null for a node object from elsewhere.
class NodeAccess {
public:
    // Gives the tree, node and optional namespace record the object stands for; every NodeImpl
    // method reads its position through this.
    virtual NodeRef Ref() const = 0;

protected:
    // Protected and non-virtual, so no one deletes an object through this base; lifetime follows
    // the COM reference count.
    ~NodeAccess() = default;
};
NodeAccess* AccessOf(IXMLDOMNode* node);

// A new object for the node (the owner itself for its current document node), asked for T.
// S_FALSE and null for no node.
HRESULT WrapNode(DocumentObject* owner, const NodeRef& ref, REFIID riid, void** object);
// The IID is taken from T itself, so the interface asked for always matches the pointer type
// handed back.
template <typename T>
HRESULT Wrap(DocumentObject* owner, const NodeRef& ref, T** object)
{
    return WrapNode(owner, ref, __uuidof(T), reinterpret_cast<void**>(object));
}
// Wraps a bare libxml2 node as a plain node with no namespace part, so never as a declaration. A
// null node becomes an empty ref, which WrapNode answers with S_FALSE and a null pointer.
inline HRESULT Wrap(DocumentObject* owner, const TreePtr& tree, xmlNodePtr node, IXMLDOMNode** object)
{
    return WrapNode(
        owner, node ? NodeRef{tree, node, nullptr} : NodeRef{}, IID_IXMLDOMNode, reinterpret_cast<void**>(object));
}

// Text arguments and results.
std::string Utf8(const OLECHAR* text);
// Fails with E_POINTER when out is null.
HRESULT GiveText(const std::string& utf8, BSTR* out);
// The text of a VARIANT (a BSTR, or anything that converts to one).
HRESULT VariantText(const VARIANT& value, std::string& text);

// The IXMLDOMNode part that documents and nodes share, over the position the object stands for.
template <typename... Interfaces>
class NodeImpl : public Interfaces..., public NodeAccess {
public:
    // Each method reads its position from Ref and makes wrappers through Owner, so one
    // implementation serves both the document and all other nodes.
    HRESULT get_nodeName(BSTR* name) override;
    HRESULT get_nodeValue(VARIANT* value) override;
    HRESULT put_nodeValue(VARIANT value) override;
    HRESULT get_nodeType(DOMNodeType* type) override;
    // The navigation getters go through Wrap, so a missing parent, child or sibling gives S_FALSE
    // and a null pointer rather than an error.
    HRESULT get_parentNode(IXMLDOMNode** parent) override;
    HRESULT get_childNodes(IXMLDOMNodeList** childList) override;
    HRESULT get_firstChild(IXMLDOMNode** firstChild) override;
    HRESULT get_lastChild(IXMLDOMNode** lastChild) override;
    HRESULT get_previousSibling(IXMLDOMNode** previousSibling) override;
    HRESULT get_nextSibling(IXMLDOMNode** nextSibling) override;
    HRESULT get_attributes(IXMLDOMNamedNodeMap** attributeMap) override;
    // The editing methods check their arguments through ChildArgument and InsertChild; nodes taken
    // out of the tree stay allocated in the tree's detached list.
    HRESULT insertBefore(IXMLDOMNode* newChild, VARIANT refChild, IXMLDOMNode** outNewChild) override;
    HRESULT replaceChild(IXMLDOMNode* newChild, IXMLDOMNode* oldChild, IXMLDOMNode** outOldChild) override;
    HRESULT removeChild(IXMLDOMNode* childNode, IXMLDOMNode** oldChild) override;
    HRESULT appendChild(IXMLDOMNode* newChild, IXMLDOMNode** outNewChild) override;
    HRESULT hasChildNodes(VARIANT_BOOL* hasChild) override;
    HRESULT get_ownerDocument(IXMLDOMDocument** XMLDOMDocument) override;
    HRESULT cloneNode(VARIANT_BOOL deep, IXMLDOMNode** cloneRoot) override;
    HRESULT get_nodeTypeString(BSTR* nodeType) override;
    HRESULT get_text(BSTR* text) override;
    HRESULT put_text(const OLECHAR* text) override;
    HRESULT get_specified(VARIANT_BOOL* isSpecified) override;
    HRESULT get_nodeTypedValue(VARIANT* typedValue) override;
    HRESULT put_nodeTypedValue(VARIANT typedValue) override;
    HRESULT get_xml(BSTR* xmlString) override;
    HRESULT selectNodes(const OLECHAR* queryString, IXMLDOMNodeList** resultList) override;
    HRESULT selectSingleNode(const OLECHAR* queryString, IXMLDOMNode** resultNode) override;
    HRESULT get_parsed(VARIANT_BOOL* isParsed) override;
    HRESULT get_namespaceURI(BSTR* namespaceURI) override;
    HRESULT get_prefix(BSTR* prefixString) override;
    HRESULT get_baseName(BSTR* nameString) override;

protected:
    // Protected like NodeAccess's destructor: objects are released, never deleted from outside.
    ~NodeImpl() = default;
    // The document object that owns every wrapper these methods make; the document answers with
    // itself, and a node answers with the document it holds.
    virtual DocumentObject* Owner() = 0;
    HRESULT Insert(IXMLDOMNode* newChild, xmlNodePtr before, IXMLDOMNode** outNewChild);
};

using DocumentBase = NodeImpl<IXMLDOMDocument2>;
using NodeBase = NodeImpl<IXMLDOMElement, IXMLDOMAttribute, IXMLDOMText, IXMLDOMComment, IXMLDOMProcessingInstruction>;

// Stands for whatever tree _tree holds now, while node objects and lists keep a TreePtr in their
// own refs. WrapNode compares the two, so only the current tree's document node maps back to this
// object.
class DocumentObject final : public DocumentBase {
public:
    DocumentObject();
    static HRESULT Create(TreePtr tree, DocumentObject** document);  // one reference

    TreePtr CurrentTree() const { return _tree; }
    const SelectionNamespaces& Namespaces() const { return _namespaces; }
    // Built from _tree on each call, so it always names the current tree's document node, with no
    // namespace part.
    NodeRef Ref() const override { return {_tree, _tree->DocumentNode(), nullptr}; }

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    // The count is atomic, so AddRef and Release may run on several threads at once.
    ULONG AddRef() override { return ++_references; }
    ULONG Release() override;

    // The only IXMLDOMNode member the document answers itself instead of through NodeImpl.
    HRESULT cloneNode(VARIANT_BOOL deep, IXMLDOMNode** cloneRoot) override;

    HRESULT get_documentElement(IXMLDOMElement** DOMElement) override;
    HRESULT putref_documentElement(IXMLDOMElement* DOMElement) override;
    HRESULT createElement(const OLECHAR* tagName, IXMLDOMElement** element) override;
    HRESULT createTextNode(const OLECHAR* data, IXMLDOMText** text) override;
    HRESULT createComment(const OLECHAR* data, IXMLDOMComment** comment) override;
    HRESULT createProcessingInstruction(
        const OLECHAR* target, const OLECHAR* data, IXMLDOMProcessingInstruction** pi) override;
    HRESULT createAttribute(const OLECHAR* name, IXMLDOMAttribute** attribute) override;
    HRESULT getElementsByTagName(const OLECHAR* tagName, IXMLDOMNodeList** resultList) override;
    HRESULT createNode(VARIANT Type, const OLECHAR* name, const OLECHAR* namespaceURI, IXMLDOMNode** node) override;
    HRESULT load(VARIANT xmlSource, VARIANT_BOOL* isSuccessful) override;
    HRESULT get_readyState(LONG* value) override;
    HRESULT get_parseError(IXMLDOMParseError** errorObj) override;
    HRESULT get_url(BSTR* urlString) override;
    HRESULT get_async(VARIANT_BOOL* isAsync) override;
    HRESULT put_async(VARIANT_BOOL isAsync) override;
    HRESULT loadXML(const OLECHAR* bstrXML, VARIANT_BOOL* isSuccessful) override;
    HRESULT save(VARIANT destination) override;
    HRESULT get_preserveWhiteSpace(VARIANT_BOOL* isPreserving) override;
    HRESULT put_preserveWhiteSpace(VARIANT_BOOL isPreserving) override;
    HRESULT get_namespaces(IXMLDOMSchemaCollection** namespaceCollection) override;
    HRESULT setProperty(const OLECHAR* name, VARIANT value) override;
    HRESULT getProperty(const OLECHAR* name, VARIANT* value) override;

protected:
    DocumentObject* Owner() override { return this; }

private:
    ~DocumentObject();
    HRESULT Load(InputSource& source, const std::u16string& url, VARIANT_BOOL* isSuccessful);
    HRESULT AddDetached(xmlNodePtr node, REFIID riid, void** object);
    HRESULT NewElement(const std::string& name, xmlNodePtr& node);
    HRESULT NewAttribute(const std::string& name, xmlNodePtr& node);

    // Starts at one; Create hands this first reference to its caller.
    std::atomic<ULONG> _references{1};
    // The tree this object currently stands for; CurrentTree and Ref read it on each call.
    TreePtr _tree;
    // Prefix bindings used when selectNodes and selectSingleNode evaluate queries from any node of
    // this document.
    SelectionNamespaces _namespaces;
    ParseFailure _lastFailure;
    std::u16string _url;
    bool _preserveWhiteSpace = false;
    bool _async = true;
};

// One class for every node kind but the document. It implements the element, attribute, text,
// comment and processing-instruction interfaces at once, so which members make sense depends on
// the type of the node at _ref.
class NodeObject final : public NodeBase {
public:
    NodeObject(DocumentObject* owner, NodeRef ref);

    // Fixed at construction, so the object keeps referring to the same node in the same tree.
    NodeRef Ref() const override { return _ref; }

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return ++_references; }
    ULONG Release() override;

    // Element
    HRESULT get_tagName(BSTR* tagName) override;
    HRESULT getAttribute(const OLECHAR* name, VARIANT* value) override;
    HRESULT setAttribute(const OLECHAR* name, VARIANT value) override;
    HRESULT removeAttribute(const OLECHAR* name) override;
    HRESULT getAttributeNode(const OLECHAR* name, IXMLDOMAttribute** attributeNode) override;
    HRESULT setAttributeNode(IXMLDOMAttribute* DOMAttribute, IXMLDOMAttribute** attributeNode) override;
    HRESULT removeAttributeNode(IXMLDOMAttribute* DOMAttribute, IXMLDOMAttribute** attributeNode) override;
    HRESULT getElementsByTagName(const OLECHAR* tagName, IXMLDOMNodeList** resultList) override;
    // Attribute
    HRESULT get_name(BSTR* attributeName) override;
    HRESULT get_value(VARIANT* attributeValue) override;
    HRESULT put_value(VARIANT attributeValue) override;
    // Character data and processing instructions
    HRESULT get_data(BSTR* data) override;
    HRESULT put_data(const OLECHAR* data) override;
    HRESULT get_length(LONG* dataLength) override;
    HRESULT substringData(LONG offset, LONG count, BSTR* data) override;
    HRESULT appendData(const OLECHAR* data) override;
    HRESULT insertData(LONG offset, const OLECHAR* data) override;
    HRESULT deleteData(LONG offset, LONG count) override;
    HRESULT replaceData(LONG offset, LONG count, const OLECHAR* data) override;
    HRESULT get_target(BSTR* name) override;

protected:
    DocumentObject* Owner() override { return _owner; }

private:
    ~NodeObject() = default;
    // Picks one IXMLDOMNode base through IXMLDOMElement; with several interface bases, a direct
    // cast to IXMLDOMNode would be ambiguous.
    IXMLDOMNode* Identity() { return static_cast<IXMLDOMElement*>(this); }
    bool IsElement() const { return !_ref.IsDeclaration() && _ref.node->type == XML_ELEMENT_NODE; }
    HRESULT EditData(LONG offset, LONG count, const OLECHAR* insert);

    // Starts at one; WrapNode releases this first reference after its QueryInterface, so the
    // caller ends up holding the only one.
    std::atomic<ULONG> _references{1};
    // A counted reference, so the document object lives at least as long as any node object of it.
    CComPtr<DocumentObject> _owner;
    NodeRef _ref;
};

// A live list of a node's children, or a snapshot of selected nodes.
class NodeListObject final : public IXMLDOMNodeList {
public:
    // Live form over a parent's children, as returned by childNodes.
    NodeListObject(DocumentObject* owner, NodeRef parent);
    // Snapshot form, as returned by selectNodes: the given refs are kept as they are, and later
    // edits do not change which nodes it holds.
    NodeListObject(DocumentObject* owner, std::vector<NodeRef> nodes);

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return ++_references; }
    ULONG Release() override;
    HRESULT get_item(LONG index, IXMLDOMNode** listItem) override;
    HRESULT get_length(LONG* listLength) override;
    HRESULT nextNode(IXMLDOMNode** nextItem) override;
    HRESULT reset() override;

private:
    ~NodeListObject() = default;
    bool At(LONG index, NodeRef& ref) const;

    std::atomic<ULONG> _references{1};
    // Like the node objects, lists and maps hold a counted reference to their document.
    CComPtr<DocumentObject> _owner;
    bool _live;
    NodeRef _parent;
    std::vector<NodeRef> _nodes;
    LONG _next = 0;
};

// The live attribute list of an element.
class AttributeMapObject final : public IXMLDOMNamedNodeMap {
public:
    // Made by get_attributes only for element nodes.
    AttributeMapObject(DocumentObject* owner, NodeRef element);

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return ++_references; }
    ULONG Release() override;
    HRESULT getNamedItem(const OLECHAR* name, IXMLDOMNode** namedItem) override;
    HRESULT setNamedItem(IXMLDOMNode* newItem, IXMLDOMNode** nameItem) override;
    HRESULT removeNamedItem(const OLECHAR* name, IXMLDOMNode** namedItem) override;
    HRESULT get_item(LONG index, IXMLDOMNode** listItem) override;
    HRESULT get_length(LONG* listLength) override;
    HRESULT getQualifiedItem(
        const OLECHAR* baseName, const OLECHAR* namespaceURI, IXMLDOMNode** qualifiedItem) override;
    HRESULT removeQualifiedItem(
        const OLECHAR* baseName, const OLECHAR* namespaceURI, IXMLDOMNode** qualifiedItem) override;
    HRESULT nextNode(IXMLDOMNode** nextItem) override;
    HRESULT reset() override;

private:
    ~AttributeMapObject() = default;
    HRESULT Remove(bool found, const NodeRef& attribute, IXMLDOMNode** removed);

    std::atomic<ULONG> _references{1};
    CComPtr<DocumentObject> _owner;
    NodeRef _element;
    LONG _next = 0;
};

HRESULT CreateNamespaceCollection(std::vector<std::string> uris, IXMLDOMSchemaCollection** collection);
HRESULT CreateParseError(const ParseFailure& failure, const std::u16string& url, IXMLDOMParseError** error);

}  // namespace platform::xml::dom
