// The XML parser services: a SAX reader and a DOM document with XPath selection, in the shape of
// the MSXML 6 interfaces that the filters are written against, over libxml2.
//
// Conventions:
// - Input strings that MSXML passes as BSTR are `const OLECHAR*` here, so that literals can be
//   passed; null reads as the empty string. Out strings are BSTRs from SysAllocString that the
//   caller frees.
// - SAX events pass (pointer, length) pairs. The lengths are authoritative; the texts are also
//   NUL-terminated as a courtesy. The pointers are valid only during the call.
// - Input is untrusted: no external DTD or external entity is ever loaded, nothing is fetched from
//   the network, and entity expansion is bounded (a document that expands too much fails).
// - A document that is not well-formed (namespaces included) fails with XML_E_PARSEERROR.
#pragma once

#include <string_view>

#include "platform/com/bstr.h"
#include "platform/com/hresult.h"
#include "platform/com/stream.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

// Classes, created with CoCreateInstance ("SAXXMLReader60", "DOMDocument60" in the class table).
DEFINE_CLSID(SAXXMLReader60, "88D96A0C-F192-11D4-A65F-0040963251E5");
DEFINE_CLSID(DOMDocument60, "39AC1CD6-06C7-4367-91C4-A01601F7159D");

DECLARE_INTERFACE_IID(ISAXXMLReader, "A4F96ED0-F829-476E-81C0-CDC7BD2A0802");
DECLARE_INTERFACE_IID(ISAXContentHandler, "1545CDFA-9E4E-4497-A8A4-2BF7D0112C44");
DECLARE_INTERFACE_IID(ISAXAttributes, "223AEA68-E934-4E45-A7BC-650773BA6BB0");
DECLARE_INTERFACE_IID(ISAXLocator, "E0D5CD0D-C9C8-4186-AB58-B0800DAB93A6");
DECLARE_INTERFACE_IID(ISAXErrorHandler, "5F7E6DB7-B744-42FA-871E-5C41F84A30B7");
DECLARE_INTERFACE_IID(ISAXUtf8ElementHandler, "FC3212DA-C2BD-42EF-B9DA-442B65B35B5E");
DECLARE_INTERFACE_IID(IXMLDOMNode, "C94B42BD-5EAF-41EF-BB7A-74F47D5405ED");
DECLARE_INTERFACE_IID(IXMLDOMNodeList, "31A0F0E8-43BF-4B74-8B04-7428714DB811");
DECLARE_INTERFACE_IID(IXMLDOMNamedNodeMap, "65B5263E-4F01-434D-BD32-BC9DF4B498EF");
DECLARE_INTERFACE_IID(IXMLDOMElement, "1FC50613-0699-4844-8C36-882302CC0C74");
DECLARE_INTERFACE_IID(IXMLDOMAttribute, "FDD23FB5-F27A-480A-B798-F53E37C9E62F");
DECLARE_INTERFACE_IID(IXMLDOMCharacterData, "83921C87-F9F4-42EB-B5B5-78EF0B0A4747");
DECLARE_INTERFACE_IID(IXMLDOMText, "4BD849EF-CBD7-45F3-802F-E636E934F82E");
DECLARE_INTERFACE_IID(IXMLDOMComment, "1EEF97F9-89D0-4F99-B124-F1BFE65B5CCA");
DECLARE_INTERFACE_IID(IXMLDOMProcessingInstruction, "369DDE3F-9989-411B-A997-87E0BC5FA019");
DECLARE_INTERFACE_IID(IXMLDOMParseError, "090ABA1E-B04B-4B35-9831-757E69177D32");
DECLARE_INTERFACE_IID(IXMLDOMDocument, "697CBA5B-9A8E-46F2-9251-936D462D501C");
DECLARE_INTERFACE_IID(IXMLDOMDocument2, "E32B46C1-767D-455E-B5BD-1C782B12A2F8");
DECLARE_INTERFACE_IID(IXMLDOMSchemaCollection, "81E9C2E9-133B-47BC-B364-C43A2E2C917D");

// The namespace URI that the SAX attributes and the DOM report for namespace declarations
// (xmlns and xmlns:p attributes).
inline constexpr const WCHAR* kXmlnsNamespaceUri = u"http://www.w3.org/2000/xmlns/";

// ---------------------------------------------------------------------------------------------
// SAX

// Where the reader is in the document, for the handlers' messages.
struct ISAXLocator : IUnknown {
    virtual HRESULT getColumnNumber(int* pnColumn) = 0;
    virtual HRESULT getLineNumber(int* pnLine) = 0;
    virtual HRESULT getPublicId(const WCHAR** ppwchPublicId) = 0;  // always null
    virtual HRESULT getSystemId(const WCHAR** ppwchSystemId) = 0;  // the parseURL path, else null

protected:
    ~ISAXLocator() = default;
};

// The attributes of one start tag. Namespace declarations come first, in document order, as
// attributes in the namespace kXmlnsNamespaceUri: xmlns:p has local name "p" and xmlns has local
// name "xmlns"; the element's other attributes follow in document order. Values are as the
// document means them (references expanded, attribute-value normalisation applied). Lookups that
// find nothing, and indexes out of range, answer E_INVALIDARG. A handler that keeps the object
// after its startElement keeps its content: the reader does not reuse an object still held.
struct ISAXAttributes : IUnknown {
    virtual HRESULT getLength(int* pnLength) = 0;
    virtual HRESULT getURI(int nIndex, const WCHAR** ppwchUri, int* pcchUri) = 0;
    virtual HRESULT getLocalName(int nIndex, const WCHAR** ppwchLocalName, int* pcchLocalName) = 0;
    virtual HRESULT getQName(int nIndex, const WCHAR** ppwchQName, int* pcchQName) = 0;
    virtual HRESULT getName(int nIndex, const WCHAR** ppwchUri, int* pcchUri, const WCHAR** ppwchLocalName,
        int* pcchLocalName, const WCHAR** ppwchQName, int* pcchQName) = 0;
    virtual HRESULT getIndexFromName(
        const WCHAR* pwchUri, int cchUri, const WCHAR* pwchLocalName, int cchLocalName, int* pnIndex) = 0;
    virtual HRESULT getIndexFromQName(const WCHAR* pwchQName, int cchQName, int* pnIndex) = 0;
    // Every attribute is of type "CDATA": there is no DTD typing.
    virtual HRESULT getType(int nIndex, const WCHAR** ppwchType, int* pcchType) = 0;
    virtual HRESULT getTypeFromName(const WCHAR* pwchUri, int cchUri, const WCHAR* pwchLocalName, int cchLocalName,
        const WCHAR** ppwchType, int* pcchType) = 0;
    virtual HRESULT getTypeFromQName(const WCHAR* pwchQName, int cchQName, const WCHAR** ppwchType, int* pcchType) = 0;
    virtual HRESULT getValue(int nIndex, const WCHAR** ppwchValue, int* pcchValue) = 0;
    virtual HRESULT getValueFromName(const WCHAR* pwchUri, int cchUri, const WCHAR* pwchLocalName, int cchLocalName,
        const WCHAR** ppwchValue, int* pcchValue) = 0;
    virtual HRESULT getValueFromQName(
        const WCHAR* pwchQName, int cchQName, const WCHAR** ppwchValue, int* pcchValue) = 0;

protected:
    ~ISAXAttributes() = default;
};

// The document's content, in document order, on the thread that called parse. A failed result
// from any event ends the parse: parse answers exactly that result and no further event comes.
// Element text may arrive in several characters calls; CDATA sections and white space arrive
// through characters too (ignorableWhitespace is not used without a validating DTD). Comments
// are not reported. Prefix mappings of an element are reported in declaration order, just
// before its startElement and just after its endElement. A reference to an external entity,
// which is never loaded, is reported through skippedEntity.
struct ISAXContentHandler : IUnknown {
    virtual HRESULT putDocumentLocator(ISAXLocator* pLocator) = 0;
    virtual HRESULT startDocument() = 0;
    virtual HRESULT endDocument() = 0;
    virtual HRESULT startPrefixMapping(const WCHAR* pwchPrefix, int cchPrefix, const WCHAR* pwchUri, int cchUri) = 0;
    virtual HRESULT endPrefixMapping(const WCHAR* pwchPrefix, int cchPrefix) = 0;
    virtual HRESULT startElement(const WCHAR* pwchNamespaceUri, int cchNamespaceUri, const WCHAR* pwchLocalName,
        int cchLocalName, const WCHAR* pwchQName, int cchQName, ISAXAttributes* pAttributes) = 0;
    virtual HRESULT endElement(const WCHAR* pwchNamespaceUri, int cchNamespaceUri, const WCHAR* pwchLocalName,
        int cchLocalName, const WCHAR* pwchQName, int cchQName) = 0;
    virtual HRESULT characters(const WCHAR* pwchChars, int cchChars) = 0;
    virtual HRESULT ignorableWhitespace(const WCHAR* pwchChars, int cchChars) = 0;
    virtual HRESULT processingInstruction(
        const WCHAR* pwchTarget, int cchTarget, const WCHAR* pwchData, int cchData) = 0;
    virtual HRESULT skippedEntity(const WCHAR* pwchName, int cchName) = 0;

protected:
    ~ISAXContentHandler() = default;
};

// Not an MSXML interface: a content handler that also answers this one is given its elements and
// character data in UTF-8, as the parser holds them, instead of through startElement, endElement
// and characters in UTF-16 (a markup copier need not convert every name and value there and back).
// Everything else (document, prefix mappings, processing instructions, skipped entities) still
// arrives through ISAXContentHandler. The attributes are as ISAXAttributes would list them:
// namespace declarations first (URI kXmlnsNamespaceUri), values with their references expanded.
// The views are valid only during the call.
struct SaxUtf8Attribute {
    std::string_view uri;
    std::string_view localName;
    std::string_view qualifiedName;
    std::string_view value;
};
struct ISAXUtf8ElementHandler : IUnknown {
    virtual HRESULT startElementUtf8(std::string_view namespaceUri, std::string_view localName,
        std::string_view qualifiedName, const SaxUtf8Attribute* attributes, size_t attributeCount) = 0;
    virtual HRESULT endElementUtf8(
        std::string_view namespaceUri, std::string_view localName, std::string_view qualifiedName) = 0;
    virtual HRESULT charactersUtf8(std::string_view text) = 0;

protected:
    ~ISAXUtf8ElementHandler() = default;
};

// Told about a document that is not well-formed (fatalError, with XML_E_PARSEERROR) before
// parse answers the failure. error and ignorableWarning are not called.
struct ISAXErrorHandler : IUnknown {
    virtual HRESULT error(ISAXLocator* pLocator, const WCHAR* pwchErrorMessage, HRESULT hrErrorCode) = 0;
    virtual HRESULT fatalError(ISAXLocator* pLocator, const WCHAR* pwchErrorMessage, HRESULT hrErrorCode) = 0;
    virtual HRESULT ignorableWarning(ISAXLocator* pLocator, const WCHAR* pwchErrorMessage, HRESULT hrErrorCode) = 0;

protected:
    ~ISAXErrorHandler() = default;
};

// Features: "http://xml.org/sax/features/namespaces" and ".../namespace-prefixes" are always
// true, ".../external-general-entities" and ".../external-parameter-entities" always false;
// putting the value a feature has answers S_OK, another value E_NOTIMPL, an unknown name
// E_INVALIDARG. No property is supported (E_INVALIDARG).
struct ISAXXMLReader : IUnknown {
    virtual HRESULT getFeature(const WCHAR* pwchName, VARIANT_BOOL* pvfValue) = 0;
    virtual HRESULT putFeature(const WCHAR* pwchName, VARIANT_BOOL vfValue) = 0;
    virtual HRESULT getProperty(const WCHAR* pwchName, VARIANT* pvarValue) = 0;
    virtual HRESULT putProperty(const WCHAR* pwchName, VARIANT varValue) = 0;
    virtual HRESULT getContentHandler(ISAXContentHandler** ppHandler) = 0;
    virtual HRESULT putContentHandler(ISAXContentHandler* pHandler) = 0;
    virtual HRESULT getErrorHandler(ISAXErrorHandler** ppHandler) = 0;
    virtual HRESULT putErrorHandler(ISAXErrorHandler* pHandler) = 0;
    // varInput: VT_UNKNOWN or VT_DISPATCH of an object answering IStream or ISequentialStream
    // (read from its current position to its end, in bounded chunks), or VT_BSTR holding the
    // document text itself (its encoding declaration is then ignored). Answers S_OK, the failure
    // of a handler, XML_E_PARSEERROR, the failure of the stream's Read, or E_INVALIDARG for
    // another input.
    virtual HRESULT parse(VARIANT varInput) = 0;
    // A local file path; Windows form ("\" separators) accepted, "file://" too; other URLs are
    // refused with E_INVALIDARG. A file that cannot be opened answers the HRESULT of its Win32
    // error (HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) and the like).
    virtual HRESULT parseURL(const WCHAR* pwchUrl) = 0;

protected:
    ~ISAXXMLReader() = default;
};

// ---------------------------------------------------------------------------------------------
// DOM

enum DOMNodeType {
    NODE_INVALID = 0,
    NODE_ELEMENT = 1,
    NODE_ATTRIBUTE = 2,
    NODE_TEXT = 3,
    NODE_CDATA_SECTION = 4,
    NODE_ENTITY_REFERENCE = 5,
    NODE_ENTITY = 6,
    NODE_PROCESSING_INSTRUCTION = 7,
    NODE_COMMENT = 8,
    NODE_DOCUMENT = 9,
    NODE_DOCUMENT_TYPE = 10,
    NODE_DOCUMENT_FRAGMENT = 11,
    NODE_NOTATION = 12,
};

struct IXMLDOMNodeList;
struct IXMLDOMNamedNodeMap;
struct IXMLDOMDocument;

// A node of a document. Each call that gives a node gives a new object for it; the node itself
// lives as long as its document or any object for it. Namespace declarations are attribute
// nodes in the namespace kXmlnsNamespaceUri (name "xmlns:p", prefix "xmlns", base name "p"; or
// "xmlns" alone). Navigation calls that find nothing answer S_FALSE and null.
struct IXMLDOMNode : IDispatch {
    virtual HRESULT get_nodeName(BSTR* name) = 0;
    // Attributes, text, CDATA, comments and processing instructions have a value (VT_BSTR);
    // other nodes VT_NULL.
    virtual HRESULT get_nodeValue(VARIANT* value) = 0;
    virtual HRESULT put_nodeValue(VARIANT value) = 0;
    virtual HRESULT get_nodeType(DOMNodeType* type) = 0;
    virtual HRESULT get_parentNode(IXMLDOMNode** parent) = 0;
    virtual HRESULT get_childNodes(IXMLDOMNodeList** childList) = 0;  // live
    virtual HRESULT get_firstChild(IXMLDOMNode** firstChild) = 0;
    virtual HRESULT get_lastChild(IXMLDOMNode** lastChild) = 0;
    virtual HRESULT get_previousSibling(IXMLDOMNode** previousSibling) = 0;
    virtual HRESULT get_nextSibling(IXMLDOMNode** nextSibling) = 0;
    // Elements only (live: namespace declarations first, then the other attributes, each group
    // in document order); other nodes answer S_FALSE and null.
    virtual HRESULT get_attributes(IXMLDOMNamedNodeMap** attributeMap) = 0;
    // refChild: VT_EMPTY, VT_NULL or a null interface appends; else VT_UNKNOWN/VT_DISPATCH of a
    // child of this node. A node is moved from where it was; nodes of another document are
    // refused (E_INVALIDARG).
    virtual HRESULT insertBefore(IXMLDOMNode* newChild, VARIANT refChild, IXMLDOMNode** outNewChild) = 0;
    virtual HRESULT replaceChild(IXMLDOMNode* newChild, IXMLDOMNode* oldChild, IXMLDOMNode** outOldChild) = 0;
    virtual HRESULT removeChild(IXMLDOMNode* childNode, IXMLDOMNode** oldChild) = 0;
    virtual HRESULT appendChild(IXMLDOMNode* newChild, IXMLDOMNode** outNewChild) = 0;
    virtual HRESULT hasChildNodes(VARIANT_BOOL* hasChild) = 0;
    virtual HRESULT get_ownerDocument(IXMLDOMDocument** XMLDOMDocument) = 0;
    virtual HRESULT cloneNode(VARIANT_BOOL deep, IXMLDOMNode** cloneRoot) = 0;
    virtual HRESULT get_nodeTypeString(BSTR* nodeType) = 0;
    // The text of the node and its descendants, concatenated.
    virtual HRESULT get_text(BSTR* text) = 0;
    // Replaces the node's content by the text (an element's children by one text node).
    virtual HRESULT put_text(const OLECHAR* text) = 0;
    virtual HRESULT get_specified(VARIANT_BOOL* isSpecified) = 0;
    // VT_BSTR of the text: there is no schema typing.
    virtual HRESULT get_nodeTypedValue(VARIANT* typedValue) = 0;
    virtual HRESULT put_nodeTypedValue(VARIANT typedValue) = 0;
    // The node's markup. For the document: its top-level nodes, each followed by a line feed,
    // without an XML declaration (the text has no byte encoding to declare).
    virtual HRESULT get_xml(BSTR* xmlString) = 0;
    // XPath 1.0 with the document's "SelectionNamespaces". The list is a snapshot in document
    // order. A query that is not valid XPath, uses an unbound prefix, or does not give a node-set
    // answers E_INVALIDARG.
    virtual HRESULT selectNodes(const OLECHAR* queryString, IXMLDOMNodeList** resultList) = 0;
    // The first node in document order; S_FALSE and null when nothing matches.
    virtual HRESULT selectSingleNode(const OLECHAR* queryString, IXMLDOMNode** resultNode) = 0;
    virtual HRESULT get_parsed(VARIANT_BOOL* isParsed) = 0;
    virtual HRESULT get_namespaceURI(BSTR* namespaceURI) = 0;
    virtual HRESULT get_prefix(BSTR* prefixString) = 0;
    virtual HRESULT get_baseName(BSTR* nameString) = 0;

protected:
    ~IXMLDOMNode() = default;
};

// get_item and nextNode past the end answer S_FALSE and null.
struct IXMLDOMNodeList : IDispatch {
    virtual HRESULT get_item(LONG index, IXMLDOMNode** listItem) = 0;
    virtual HRESULT get_length(LONG* listLength) = 0;
    virtual HRESULT nextNode(IXMLDOMNode** nextItem) = 0;
    virtual HRESULT reset() = 0;

protected:
    ~IXMLDOMNodeList() = default;
};

// The attributes of an element, looked up by qualified name as written ("xmlns:p", "p:name",
// "name") or by namespace URI and local name. Lookups that find nothing answer S_FALSE and null.
struct IXMLDOMNamedNodeMap : IDispatch {
    virtual HRESULT getNamedItem(const OLECHAR* name, IXMLDOMNode** namedItem) = 0;
    virtual HRESULT setNamedItem(IXMLDOMNode* newItem, IXMLDOMNode** nameItem) = 0;
    virtual HRESULT removeNamedItem(const OLECHAR* name, IXMLDOMNode** namedItem) = 0;
    virtual HRESULT get_item(LONG index, IXMLDOMNode** listItem) = 0;
    virtual HRESULT get_length(LONG* listLength) = 0;
    virtual HRESULT getQualifiedItem(
        const OLECHAR* baseName, const OLECHAR* namespaceURI, IXMLDOMNode** qualifiedItem) = 0;
    virtual HRESULT removeQualifiedItem(
        const OLECHAR* baseName, const OLECHAR* namespaceURI, IXMLDOMNode** qualifiedItem) = 0;
    virtual HRESULT nextNode(IXMLDOMNode** nextItem) = 0;
    virtual HRESULT reset() = 0;

protected:
    ~IXMLDOMNamedNodeMap() = default;
};

struct IXMLDOMAttribute;

struct IXMLDOMElement : IXMLDOMNode {
    virtual HRESULT get_tagName(BSTR* tagName) = 0;
    // VT_BSTR, or VT_NULL and S_FALSE when the element has no such attribute.
    virtual HRESULT getAttribute(const OLECHAR* name, VARIANT* value) = 0;
    // The value is converted to text. "xmlns:p" (or "xmlns") declares a namespace on the element
    // (a real declaration: XPath, the namespace collection and the markup see it); re-declaring a
    // prefix in use with another URI is refused (E_FAIL). "p:name" takes the namespace bound to p
    // where the element is.
    virtual HRESULT setAttribute(const OLECHAR* name, VARIANT value) = 0;
    virtual HRESULT removeAttribute(const OLECHAR* name) = 0;  // S_FALSE when absent
    virtual HRESULT getAttributeNode(const OLECHAR* name, IXMLDOMAttribute** attributeNode) = 0;
    virtual HRESULT setAttributeNode(IXMLDOMAttribute* DOMAttribute, IXMLDOMAttribute** attributeNode) = 0;
    virtual HRESULT removeAttributeNode(IXMLDOMAttribute* DOMAttribute, IXMLDOMAttribute** attributeNode) = 0;
    // Descendant elements by qualified name ("*" for all), in document order.
    virtual HRESULT getElementsByTagName(const OLECHAR* tagName, IXMLDOMNodeList** resultList) = 0;

protected:
    ~IXMLDOMElement() = default;
};

struct IXMLDOMAttribute : IXMLDOMNode {
    virtual HRESULT get_name(BSTR* attributeName) = 0;
    virtual HRESULT get_value(VARIANT* attributeValue) = 0;
    virtual HRESULT put_value(VARIANT attributeValue) = 0;

protected:
    ~IXMLDOMAttribute() = default;
};

// Offsets and counts are in UTF-16 units; out-of-range offsets answer E_INVALIDARG.
struct IXMLDOMCharacterData : IXMLDOMNode {
    virtual HRESULT get_data(BSTR* data) = 0;
    virtual HRESULT put_data(const OLECHAR* data) = 0;
    virtual HRESULT get_length(LONG* dataLength) = 0;
    virtual HRESULT substringData(LONG offset, LONG count, BSTR* data) = 0;
    virtual HRESULT appendData(const OLECHAR* data) = 0;
    virtual HRESULT insertData(LONG offset, const OLECHAR* data) = 0;
    virtual HRESULT deleteData(LONG offset, LONG count) = 0;
    virtual HRESULT replaceData(LONG offset, LONG count, const OLECHAR* data) = 0;

protected:
    ~IXMLDOMCharacterData() = default;
};

// Text and CDATA section nodes.
struct IXMLDOMText : IXMLDOMCharacterData {
protected:
    ~IXMLDOMText() = default;
};

struct IXMLDOMComment : IXMLDOMCharacterData {
protected:
    ~IXMLDOMComment() = default;
};

struct IXMLDOMProcessingInstruction : IXMLDOMNode {
    virtual HRESULT get_target(BSTR* name) = 0;
    virtual HRESULT get_data(BSTR* value) = 0;
    virtual HRESULT put_data(const OLECHAR* value) = 0;

protected:
    ~IXMLDOMProcessingInstruction() = default;
};

// Why the last load failed. After a successful load errorCode is 0 and the texts are empty.
struct IXMLDOMParseError : IDispatch {
    virtual HRESULT get_errorCode(LONG* errorCode) = 0;  // XML_E_PARSEERROR, or the failure of reading
    virtual HRESULT get_url(BSTR* urlString) = 0;
    virtual HRESULT get_reason(BSTR* reasonString) = 0;
    virtual HRESULT get_srcText(BSTR* sourceString) = 0;  // not kept: empty
    virtual HRESULT get_line(LONG* lineNumber) = 0;
    virtual HRESULT get_linepos(LONG* linePosition) = 0;
    virtual HRESULT get_filepos(LONG* filePosition) = 0;  // byte offset in the input

protected:
    ~IXMLDOMParseError() = default;
};

// The namespace URIs declared in a document (on the document element and its descendants), in
// document order without duplicates, as a snapshot taken by get_namespaces.
struct IXMLDOMSchemaCollection : IDispatch {
    virtual HRESULT get_length(LONG* length) = 0;
    virtual HRESULT get_namespaceURI(LONG index, BSTR* length) = 0;  // E_INVALIDARG out of range

protected:
    ~IXMLDOMSchemaCollection() = default;
};

struct IXMLDOMDocument : IXMLDOMNode {
    virtual HRESULT get_documentElement(IXMLDOMElement** DOMElement) = 0;
    virtual HRESULT putref_documentElement(IXMLDOMElement* DOMElement) = 0;
    // The create calls give nodes of this document that are not yet in its tree.
    virtual HRESULT createElement(const OLECHAR* tagName, IXMLDOMElement** element) = 0;
    virtual HRESULT createTextNode(const OLECHAR* data, IXMLDOMText** text) = 0;
    virtual HRESULT createComment(const OLECHAR* data, IXMLDOMComment** comment) = 0;
    virtual HRESULT createProcessingInstruction(
        const OLECHAR* target, const OLECHAR* data, IXMLDOMProcessingInstruction** pi) = 0;
    virtual HRESULT createAttribute(const OLECHAR* name, IXMLDOMAttribute** attribute) = 0;
    virtual HRESULT getElementsByTagName(const OLECHAR* tagName, IXMLDOMNodeList** resultList) = 0;
    // type: a DOMNodeType number (element, attribute, text, comment); a namespace URI gives the
    // node that namespace, with the prefix of name.
    virtual HRESULT createNode(VARIANT Type, const OLECHAR* name, const OLECHAR* namespaceURI, IXMLDOMNode** node) = 0;
    // xmlSource: VT_UNKNOWN/VT_DISPATCH of an IStream or ISequentialStream (read from its
    // current position), or VT_BSTR of a file path (Windows form accepted). Always synchronous.
    // S_OK and true when the document was loaded; S_FALSE and false when it is not well-formed
    // or the file cannot be opened (get_parseError says why; the document is then empty);
    // E_INVALIDARG for another source; a stream's Read failure is answered as it is.
    virtual HRESULT load(VARIANT xmlSource, VARIANT_BOOL* isSuccessful) = 0;
    virtual HRESULT get_readyState(LONG* value) = 0;  // 4 (completed)
    virtual HRESULT get_parseError(IXMLDOMParseError** errorObj) = 0;
    virtual HRESULT get_url(BSTR* urlString) = 0;
    virtual HRESULT get_async(VARIANT_BOOL* isAsync) = 0;
    virtual HRESULT put_async(VARIANT_BOOL isAsync) = 0;  // kept, but loading is synchronous
    // The text itself; an encoding declaration in it is ignored. Same answers as load.
    virtual HRESULT loadXML(const OLECHAR* bstrXML, VARIANT_BOOL* isSuccessful) = 0;
    // destination: VT_BSTR of a file path (created or replaced), or VT_UNKNOWN/VT_DISPATCH of
    // an IStream or ISequentialStream to write to. The markup is UTF-8 with an XML declaration.
    virtual HRESULT save(VARIANT destination) = 0;
    // False (the default): text nodes of white space only are dropped at load, except under
    // xml:space="preserve".
    virtual HRESULT get_preserveWhiteSpace(VARIANT_BOOL* isPreserving) = 0;
    virtual HRESULT put_preserveWhiteSpace(VARIANT_BOOL isPreserving) = 0;

protected:
    ~IXMLDOMDocument() = default;
};

// The document also answers QueryInterface for IStream (and ISequentialStream) with a new
// read-only stream of its markup as save writes it, taken at the time of the query.
struct IXMLDOMDocument2 : IXMLDOMDocument {
    virtual HRESULT get_namespaces(IXMLDOMSchemaCollection** namespaceCollection) = 0;
    // "SelectionLanguage": "XPath" (the only language; "XSLPattern" is refused with E_NOTIMPL).
    // "SelectionNamespaces": declarations such as xmlns:a='uri1' xmlns:b="uri2", separated by
    // white space. Each setting adds its bindings to those set before; a prefix bound again takes
    // the new URI; an empty text removes all bindings. Malformed text is E_INVALIDARG and changes
    // nothing. getProperty gives back the bindings in force in the same form. Other names are
    // E_INVALIDARG.
    virtual HRESULT setProperty(const OLECHAR* name, VARIANT value) = 0;
    virtual HRESULT getProperty(const OLECHAR* name, VARIANT* value) = 0;

protected:
    ~IXMLDOMDocument2() = default;
};
