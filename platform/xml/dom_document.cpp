// The DOM document: loading and saving, node creation, namespaces and selection properties.
#include <libxml/SAX2.h>

#include <cerrno>
#include <cstdio>
#include <new>

#include "platform/text/wide.h"
#include "platform/xml/dom_entity_bounds.h"
#include "platform/xml/dom_markup.h"
#include "platform/xml/dom_namespaces.h"
#include "platform/xml/dom_objects.h"
#include "platform/xml/libxml_support.h"
#include "platform/xml/xml_classes.h"

namespace platform::xml::dom {

namespace {

// Gives null when libxml2 cannot allocate the document. It serves as the starting tree and as the
// tree after any failed load, so a document object always holds a tree.
TreePtr EmptyTree()
{
    xmlDocPtr document = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
    return document ? std::make_shared<Tree>(document) : nullptr;
}

// A null or empty text counts as white space. Only space, tab, CR and LF count.
bool IsWhiteSpace(const xmlChar* text)
{
    for (; text && *text; ++text) {
        if (*text != ' ' && *text != '\t' && *text != '\r' && *text != '\n') return false;
    }
    return true;
}

// Drops text nodes of white space only, except where xml:space="preserve" says otherwise. Runs on
// a freshly parsed document, which no object points into yet, so the nodes can be freed.
void DropWhiteSpaceText(xmlDocPtr document)
{
    // Nodes are collected first and freed after the walk, so the walk never steps onto a node that
    // has already been freed.
    std::vector<xmlNodePtr> blank;
    ForEachElement(xmlDocGetRootElement(document), [&](xmlNodePtr element) {
        bool checked = false;
        bool preserve = false;
        for (xmlNodePtr child = element->children; child; child = child->next) {
            if (child->type != XML_TEXT_NODE || !IsWhiteSpace(child->content)) continue;
            // xml:space is looked up at most once per element, and only when the element has a
            // blank text child. libxml2 takes the value from the nearest ancestor that sets it.
            if (!checked) {
                preserve = xmlNodeGetSpacePreserve(element) == 1;
                checked = true;
            }
            if (!preserve) blank.push_back(child);
        }
    });
    for (xmlNodePtr node : blank) {
        xmlUnlinkNode(node);
        xmlFreeNode(node);
    }
}

HRESULT WriteAll(ISequentialStream* stream, const std::string& bytes)
{
    size_t written = 0;
    while (written < bytes.size()) {
        // At most 1 << 20 = 1048576 bytes per call, so each chunk fits a ULONG whatever the total
        // size.
        const auto chunk = static_cast<ULONG>(std::min<size_t>(bytes.size() - written, 1u << 20));
        ULONG count = 0;
        HRESULT hr = stream->Write(bytes.data() + written, chunk, &count);
        if (FAILED(hr)) return hr;
        // A stream that takes no bytes would otherwise keep the loop running for ever.
        if (count == 0) return STG_E_WRITEFAULT;
        // A count above the chunk is clamped, so written can never pass the size.
        written += std::min<ULONG>(count, chunk);
    }
    return S_OK;
}

HRESULT WriteFile(const std::string& path, const std::string& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return HresultFromErrno(errno);
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // errno is saved before fclose can overwrite it. A write failure is reported ahead of a close
    // failure.
    const int writeError = errno;
    const bool closed = std::fclose(file) == 0;
    if (!written) return HresultFromErrno(writeError);
    return closed ? S_OK : HresultFromErrno(errno);
}

// A qualified name split at its colon (no prefix: empty).
void SplitName(const std::string& name, std::string& prefix, std::string& local)
{
    // For example, "p:name" gives "p" and "name", and "name" gives "" and "name".
    const size_t colon = name.find(':');
    prefix = colon == std::string::npos ? "" : name.substr(0, colon);
    local = colon == std::string::npos ? name : name.substr(colon + 1);
}

}  // namespace

// The tree is null when allocation fails; Create checks for this.
DocumentObject::DocumentObject() : _tree(EmptyTree()) { }

DocumentObject::~DocumentObject() = default;

HRESULT DocumentObject::Create(TreePtr tree, DocumentObject** document)
{
    *document = nullptr;
    auto* created = new (std::nothrow) DocumentObject();
    if (created == nullptr || !created->_tree) {
        // Release destroys the half-made object.
        if (created) created->Release();
        return E_OUTOFMEMORY;
    }
    // A supplied tree replaces the empty one. The empty tree is still built first, and if it
    // fails, Create fails even when a tree is given.
    if (tree) created->_tree = std::move(tree);
    *document = created;
    return S_OK;
}

HRESULT DocumentObject::QueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, IID_IXMLDOMNode) ||
        IsEqualIID(riid, IID_IXMLDOMDocument) || IsEqualIID(riid, IID_IXMLDOMDocument2)) {
        *ppv = static_cast<IXMLDOMDocument2*>(this);
        AddRef();
        return S_OK;
    }
    // The stream is a new object holding the markup as serialised at this moment. Later changes to
    // the document do not reach it, and its reference passes to the caller without another AddRef.
    if (IsEqualIID(riid, IID_IStream) || IsEqualIID(riid, IID_ISequentialStream)) {
        // A snapshot of the markup, taken now.
        const std::string markup = DocumentFile(_tree->Document());
        IStream* stream = nullptr;
        HRESULT hr = platform::com::CreateStreamOnBytes(markup.data(), markup.size(), &stream);
        if (FAILED(hr)) return hr;
        *ppv = IsEqualIID(riid, IID_IStream) ? static_cast<void*>(stream) : static_cast<ISequentialStream*>(stream);
        return S_OK;
    }
    return E_NOINTERFACE;
}

ULONG DocumentObject::Release()
{
    ULONG count = --_references;
    if (count == 0) delete this;
    return count;
}

HRESULT DocumentObject::cloneNode(VARIANT_BOOL deep, IXMLDOMNode** cloneRoot)
{
    if (cloneRoot == nullptr) return E_POINTER;
    *cloneRoot = nullptr;
    // 1 copies the whole tree; 0 copies only the document node.
    xmlDocPtr copy = xmlCopyDoc(_tree->Document(), deep != VARIANT_FALSE ? 1 : 0);
    if (copy == nullptr) return E_OUTOFMEMORY;
    auto tree = std::make_shared<Tree>(copy);
    DocumentObject* document = nullptr;
    HRESULT hr = Create(tree, &document);
    if (FAILED(hr)) return hr;
    // Settings are copied, but the URL and last parse failure are not: the clone starts with none.
    document->_namespaces = _namespaces;
    document->_preserveWhiteSpace = _preserveWhiteSpace;
    document->_async = _async;
    // QueryInterface adds the caller's reference, and Release drops the one from Create, so the
    // caller ends up with the only one.
    hr = document->QueryInterface(IID_IXMLDOMNode, reinterpret_cast<void**>(cloneRoot));
    document->Release();
    return hr;
}

HRESULT DocumentObject::get_documentElement(IXMLDOMElement** DOMElement)
{
    xmlNodePtr root = xmlDocGetRootElement(_tree->Document());
    if (DOMElement == nullptr) return E_POINTER;
    // A document with no root element is wrapped as an empty reference.
    return Wrap(this, root ? NodeRef{_tree, root, nullptr} : NodeRef{}, DOMElement);
}

HRESULT DocumentObject::putref_documentElement(IXMLDOMElement* DOMElement)
{
    NodeAccess* access = AccessOf(DOMElement);
    if (access == nullptr) return E_INVALIDARG;
    const NodeRef element = access->Ref();
    if (element.IsDeclaration() || element.node->type != XML_ELEMENT_NODE) return E_INVALIDARG;
    xmlNodePtr old = xmlDocGetRootElement(_tree->Document());
    if (old == element.node) return S_OK;
    // The old root is detached only once InsertChild succeeds, so on failure the document keeps
    // its root.
    HRESULT hr = InsertChild(Ref(), element, old, old);
    if (SUCCEEDED(hr) && old) DetachNode(*_tree, old);
    return hr;
}

HRESULT DocumentObject::AddDetached(xmlNodePtr node, REFIID riid, void** object)
{
    // A null node means the libxml2 call that made it failed, which lets the create methods pass
    // that call's result straight in.
    if (node == nullptr) return E_OUTOFMEMORY;
    _tree->KeepDetached(node);
    return WrapNode(this, {_tree, node, nullptr}, riid, object);
}

HRESULT DocumentObject::NewElement(const std::string& name, xmlNodePtr& node)
{
    // The name must be a valid qualified name. A prefix does not need to be declared here.
    if (xmlValidateQName(XmlChars(name), 0) != 0) return E_INVALIDARG;
    node = xmlNewDocNode(_tree->Document(), nullptr, XmlChars(name), nullptr);
    return node ? S_OK : E_OUTOFMEMORY;
}

HRESULT DocumentObject::NewAttribute(const std::string& name, xmlNodePtr& node)
{
    // Namespace declarations are made with setAttribute on their element.
    if (xmlValidateQName(XmlChars(name), 0) != 0 || name == "xmlns" || name.rfind("xmlns:", 0) == 0) return E_INVALIDARG;
    node = reinterpret_cast<xmlNodePtr>(xmlNewDocProp(_tree->Document(), XmlChars(name), nullptr));
    return node ? S_OK : E_OUTOFMEMORY;
}

HRESULT DocumentObject::createElement(const OLECHAR* tagName, IXMLDOMElement** element)
{
    if (element == nullptr) return E_POINTER;
    *element = nullptr;
    xmlNodePtr node = nullptr;
    HRESULT hr = NewElement(Utf8(tagName), node);
    return FAILED(hr) ? hr : AddDetached(node, IID_IXMLDOMElement, reinterpret_cast<void**>(element));
}

HRESULT DocumentObject::createTextNode(const OLECHAR* data, IXMLDOMText** text)
{
    if (text == nullptr) return E_POINTER;
    *text = nullptr;
    return AddDetached(
        xmlNewDocText(_tree->Document(), XmlChars(Utf8(data))), IID_IXMLDOMText, reinterpret_cast<void**>(text));
}

HRESULT DocumentObject::createComment(const OLECHAR* data, IXMLDOMComment** comment)
{
    if (comment == nullptr) return E_POINTER;
    *comment = nullptr;
    return AddDetached(
        xmlNewDocComment(_tree->Document(), XmlChars(Utf8(data))), IID_IXMLDOMComment, reinterpret_cast<void**>(comment));
}

HRESULT DocumentObject::createProcessingInstruction(
    const OLECHAR* target, const OLECHAR* data, IXMLDOMProcessingInstruction** pi)
{
    if (pi == nullptr) return E_POINTER;
    *pi = nullptr;
    const std::string name = Utf8(target);
    // A processing instruction target is checked as a plain name, since it has no prefix.
    if (xmlValidateName(XmlChars(name), 0) != 0) return E_INVALIDARG;
    return AddDetached(xmlNewDocPI(_tree->Document(), XmlChars(name), XmlChars(Utf8(data))), IID_IXMLDOMProcessingInstruction,
        reinterpret_cast<void**>(pi));
}

HRESULT DocumentObject::createAttribute(const OLECHAR* name, IXMLDOMAttribute** attribute)
{
    if (attribute == nullptr) return E_POINTER;
    *attribute = nullptr;
    xmlNodePtr node = nullptr;
    HRESULT hr = NewAttribute(Utf8(name), node);
    return FAILED(hr) ? hr : AddDetached(node, IID_IXMLDOMAttribute, reinterpret_cast<void**>(attribute));
}

HRESULT DocumentObject::getElementsByTagName(const OLECHAR* tagName, IXMLDOMNodeList** resultList)
{
    if (resultList == nullptr) return E_POINTER;
    // The elements are collected now into a snapshot list, so later changes to the tree do not
    // show in it.
    std::vector<NodeRef> nodes;
    for (xmlNodePtr element : ElementsByTagName(_tree->DocumentNode(), Utf8(tagName)))
        nodes.push_back({_tree, element, nullptr});
    *resultList = new (std::nothrow) NodeListObject(this, std::move(nodes));
    return *resultList ? S_OK : E_OUTOFMEMORY;
}

HRESULT DocumentObject::createNode(VARIANT Type, const OLECHAR* name, const OLECHAR* namespaceURI, IXMLDOMNode** node)
{
    if (node == nullptr) return E_POINTER;
    *node = nullptr;
    VARIANT number;
    VariantInit(&number);
    // Any variant that converts to a 4-byte integer selects the type, a numeric string among them.
    // One that does not convert gives E_INVALIDARG.
    if (FAILED(VariantChangeType(&number, &Type, 0, VT_I4))) return E_INVALIDARG;
    const std::string uri = Utf8(namespaceURI);
    const std::string qualifiedName = Utf8(name);
    std::string prefix;
    std::string local;
    SplitName(qualifiedName, prefix, local);
    xmlNodePtr created = nullptr;
    HRESULT hr = S_OK;
    switch (number.lVal) {
    case NODE_ELEMENT:
        hr = NewElement(qualifiedName, created);
        // The full qualified name is checked first, then the node is renamed to its local part and
        // given a namespace declared on itself. For example, "p:item" with URI "u" becomes "item",
        // with p bound to "u" on that element.
        if (SUCCEEDED(hr) && !uri.empty()) {
            xmlNodeSetName(created, XmlChars(local));
            xmlNsPtr ns = xmlNewNs(created, XmlChars(uri), prefix.empty() ? nullptr : XmlChars(prefix));
            // After a failed xmlNewNs, the element keeps no namespace, and the node is kept below
            // rather than wrapped.
            if (ns == nullptr) hr = E_OUTOFMEMORY;
            xmlSetNs(created, ns);
        }
        break;
    case NODE_ATTRIBUTE:
        if (uri.empty()) {
            hr = NewAttribute(qualifiedName, created);
            break;
        }
        // An attribute in a namespace needs a prefix; its declaration is made where it is put.
        if (prefix.empty() || prefix == "xmlns") return E_INVALIDARG;
        hr = NewAttribute(qualifiedName, created);
        if (SUCCEEDED(hr)) {
            xmlNodeSetName(created, XmlChars(local));
            // The namespace is bound to no node, so nothing declares it yet. The tree keeps it
            // until the attribute is attached, where xmlReconciliateNs in AttachAttribute declares
            // it on the element.
            xmlNsPtr ns = xmlNewNs(nullptr, XmlChars(uri), XmlChars(prefix));
            if (ns)
                _tree->KeepDetachedNamespace(ns);
            else
                hr = E_OUTOFMEMORY;
            created->ns = ns;
        }
        break;
    // The name is not used, and the node starts empty.
    case NODE_TEXT: created = xmlNewDocText(_tree->Document(), XmlChars("")); break;  // the name is not used
    case NODE_COMMENT: created = xmlNewDocComment(_tree->Document(), XmlChars("")); break;
    // Other node types are refused before anything is created.
    default: return E_NOTIMPL;
    }
    if (FAILED(hr)) {
        // On failure, a node that was made is handed to the tree with KeepDetached instead of
        // being freed here.
        if (created) _tree->KeepDetached(created);
        return hr;
    }
    return AddDetached(created, IID_IXMLDOMNode, reinterpret_cast<void**>(node));
}

HRESULT DocumentObject::Load(InputSource& source, const std::u16string& url, VARIANT_BOOL* isSuccessful)
{
    xmlSAXHandler handlers;
    // Fills in libxml2's default SAX2 handlers, which build the tree while PushParser feeds them.
    xmlSAXVersion(&handlers, 2);  // libxml2's tree builder
    PushParser parser(handlers, this);
    HRESULT hr = parser.Run(source);
    xmlDocPtr document = parser.TakeDocument();
    // The entity check runs only after a clean parse, measured against the number of input bytes
    // read. Failing it makes the load a parse failure with the parser's code.
    if (hr == S_OK && document && !EntityExpansionWithinBounds(document, parser.InputBytes())) {
        parser.Fail(u"The document's entities expand beyond the limits for its size.");
        hr = parser.Failure().code;
    }
    // The URL is recorded whether or not the load succeeds.
    _url = url;
    // Success needs a root element: a document without one takes the failure path below.
    if (hr == S_OK && document && xmlDocGetRootElement(document)) {
        // White space is dropped before a Tree wraps the document, while nothing points into it
        // yet, as DropWhiteSpaceText requires.
        if (!_preserveWhiteSpace) DropWhiteSpaceText(document);
        _tree = std::make_shared<Tree>(document);
        _lastFailure = {};
        *isSuccessful = VARIANT_TRUE;
        return S_OK;
    }
    // After any failure, the document's earlier content is replaced by an empty tree. Only when
    // that tree cannot be made does the old one stay and E_OUTOFMEMORY return.
    if (document) xmlFreeDoc(document);
    TreePtr empty = EmptyTree();
    if (!empty) return E_OUTOFMEMORY;
    _tree = empty;
    // A parse error keeps the parser's own failure, with its position, and gives S_FALSE with
    // isSuccessful still false.
    if (hr == XML_E_PARSEERROR) {
        _lastFailure = parser.Failure();
        return S_FALSE;
    }
    // A failed HRESULT is recorded and returned. A parse that ended in S_OK without a document or
    // root records E_FAIL and returns S_FALSE.
    _lastFailure = {FAILED(hr) ? hr : E_FAIL, u"The document could not be read.", 0, 0, 0};
    return FAILED(hr) ? hr : S_FALSE;
}

HRESULT DocumentObject::load(VARIANT xmlSource, VARIANT_BOOL* isSuccessful)
{
    if (isSuccessful == nullptr) return E_POINTER;
    *isSuccessful = VARIANT_FALSE;
    std::unique_ptr<InputSource> source;
    // A string is a location that LocalFilePath must turn into a local path. When it cannot, the
    // document is left untouched.
    if (xmlSource.vt == VT_BSTR) {
        std::string path;
        HRESULT hr = LocalFilePath(xmlSource.bstrVal, path);
        if (FAILED(hr)) return hr;
        const std::u16string url = xmlSource.bstrVal;
        hr = FileSource(path, source);
        // A file that will not open still resets the document to an empty tree and records the
        // failure, which get_parseError then reports.
        if (FAILED(hr)) {
            _tree = EmptyTree();
            _url = url;
            _lastFailure = {hr, u"The file could not be opened.", 0, 0, 0};
            return _tree ? S_FALSE : E_OUTOFMEMORY;
        }
        return Load(*source, url, isSuccessful);
    }
    // Any other variant must be something StreamSourceFromVariant can read. Such a document has no
    // URL.
    HRESULT hr = StreamSourceFromVariant(xmlSource, source);
    if (FAILED(hr)) return hr;
    return Load(*source, u"", isSuccessful);
}

HRESULT DocumentObject::get_readyState(LONG* value)
{
    if (value == nullptr) return E_POINTER;
    *value = 4;
    return S_OK;
}

HRESULT DocumentObject::get_parseError(IXMLDOMParseError** errorObj)
{
    if (errorObj == nullptr) return E_POINTER;
    return CreateParseError(_lastFailure, _url, errorObj);
}

HRESULT DocumentObject::get_url(BSTR* urlString)
{
    if (urlString == nullptr) return E_POINTER;
    *urlString = nullptr;
    // A document loaded from text or a stream, or never loaded, has no URL and gives S_FALSE.
    if (_url.empty()) return S_FALSE;
    return ToBstr(_url, urlString);
}

HRESULT DocumentObject::get_async(VARIANT_BOOL* isAsync)
{
    if (isAsync == nullptr) return E_POINTER;
    *isAsync = _async ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT DocumentObject::put_async(VARIANT_BOOL isAsync)
{
    _async = isAsync != VARIANT_FALSE;
    return S_OK;
}

HRESULT DocumentObject::loadXML(const OLECHAR* bstrXML, VARIANT_BOOL* isSuccessful)
{
    if (isSuccessful == nullptr) return E_POINTER;
    *isSuccessful = VARIANT_FALSE;
    std::unique_ptr<InputSource> source = TextSource(bstrXML);
    return Load(*source, u"", isSuccessful);
}

HRESULT DocumentObject::save(VARIANT destination)
{
    // The markup is serialised before the destination is checked.
    const std::string markup = DocumentFile(_tree->Document());
    if (destination.vt == VT_BSTR) {
        std::string path;
        HRESULT hr = LocalFilePath(destination.bstrVal, path);
        return FAILED(hr) ? hr : WriteFile(path, markup);
    }
    if (destination.vt != VT_UNKNOWN && destination.vt != VT_DISPATCH) return E_INVALIDARG;
    IUnknown* object = destination.vt == VT_UNKNOWN ? destination.punkVal : destination.pdispVal;
    if (object == nullptr) return E_INVALIDARG;
    CComPtr<ISequentialStream> stream;
    IStream* full = nullptr;
    // IStream is tried first, then ISequentialStream. Attach takes over the reference
    // QueryInterface added, so CComPtr releases it exactly once.
    if (SUCCEEDED(object->QueryInterface(IID_IStream, reinterpret_cast<void**>(&full))) && full) {
        stream.Attach(full);
    } else if (FAILED(object->QueryInterface(IID_ISequentialStream, reinterpret_cast<void**>(&stream))) || !stream) {
        return E_INVALIDARG;
    }
    return WriteAll(stream, markup);
}

HRESULT DocumentObject::get_preserveWhiteSpace(VARIANT_BOOL* isPreserving)
{
    if (isPreserving == nullptr) return E_POINTER;
    *isPreserving = _preserveWhiteSpace ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT DocumentObject::put_preserveWhiteSpace(VARIANT_BOOL isPreserving)
{
    _preserveWhiteSpace = isPreserving != VARIANT_FALSE;
    return S_OK;
}

HRESULT DocumentObject::get_namespaces(IXMLDOMSchemaCollection** namespaceCollection)
{
    if (namespaceCollection == nullptr) return E_POINTER;
    return CreateNamespaceCollection(DeclaredNamespaceUris(_tree->Document()), namespaceCollection);
}

HRESULT DocumentObject::setProperty(const OLECHAR* name, VARIANT value)
{
    const std::u16string property = name ? name : u"";
    std::string text;
    if (property == u"SelectionLanguage") {
        HRESULT hr = VariantText(value, text);
        if (FAILED(hr)) return E_INVALIDARG;
        // Only XPath is accepted. XSLPattern is known but not implemented, and any other value is
        // invalid.
        if (text == "XPath") return S_OK;
        return text == "XSLPattern" ? E_NOTIMPL : E_INVALIDARG;
    }
    if (property == u"SelectionNamespaces") {
        HRESULT hr = VariantText(value, text);
        // The text is parsed and stored by _namespaces.Set, which decides what it accepts.
        return FAILED(hr) ? E_INVALIDARG : _namespaces.Set(text);
    }
    // Unknown property names, a null name among them, are invalid.
    return E_INVALIDARG;
}

HRESULT DocumentObject::getProperty(const OLECHAR* name, VARIANT* value)
{
    if (value == nullptr) return E_POINTER;
    const std::u16string property = name ? name : u"";
    std::string text;
    if (property == u"SelectionLanguage")
        text = "XPath";
    else if (property == u"SelectionNamespaces")
        text = _namespaces.Text();
    else
        return E_INVALIDARG;
    // vt is set only after the string is made, so a failure leaves the variant empty.
    VariantInit(value);
    HRESULT hr = GiveText(text, &value->bstrVal);
    if (SUCCEEDED(hr)) value->vt = VT_BSTR;
    return hr;
}

}  // namespace platform::xml::dom

namespace platform::xml {

HRESULT CreateDomDocument(REFIID riid, void** ppv)
{
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    // libxml2 is set up before the first document builds its tree.
    EnsureLibxml();
    dom::DocumentObject* document = nullptr;
    // A null tree keeps the empty document that the constructor made.
    HRESULT hr = dom::DocumentObject::Create(nullptr, &document);
    if (FAILED(hr)) return hr;
    hr = document->QueryInterface(riid, ppv);
    document->Release();
    return hr;
}

}  // namespace platform::xml
