/*
 * Wraps a Print Schema DOM document for XPath queries that use the prefixes the document itself
 * declares. The constructor binds the fixed "psf" prefix so SelectRoot can find //psf:<root>,
 * reads prefixes from the root's xmlns attributes, and then rebinds so the document's own
 * framework prefix also resolves. SelectNodes and GetNodeValue build their queries with that
 * stored prefix. GetNodeValue finds a value directly, or through a ParameterRef and the matching
 * ParameterInit anywhere in the document.
 */
#include "pshandler.h"

#include "heapwstring.h"
#include "methodlog.h"
#include "printschemanamespaces.h"

namespace {

// The text is copied into a BSTR VARIANT, which is cleared whether or not setProperty succeeds.
HRESULT SetTextProperty(IXMLDOMDocument2* document, const WCHAR* name, const WCHAR* text)
{
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    value.bstrVal = SysAllocString(text);
    if (value.bstrVal == nullptr) return E_OUTOFMEMORY;
    HRESULT hr = document->setProperty(name, value);
    VariantClear(&value);
    return hr;
}

// Binds "psf" and, when the document uses another prefix, that one too, both to the framework
// namespace: queries built with the document's own prefix and the fixed "//psf:PrintTicket"
// lookups both work.
HRESULT BindFrameworkPrefixes(IXMLDOMDocument2* document, const WCHAR* ownPrefix)
{
    CHeapWString declarations;
    declarations.Format(u"xmlns:%s='%s'", u"psf", kPrintSchemaFrameworkNamespace);
    // When ownPrefix is "psf" no second declaration is added, since the first already binds it;
    // for "p2" the text is xmlns:psf='ns' xmlns:p2='ns', with ns the framework namespace.
    if (!IsEmptyText(ownPrefix) && CHeapWString::Compare(ownPrefix, u"psf") != 0) {
        CHeapWString own;
        own.Format(u" xmlns:%s='%s'", ownPrefix, kPrintSchemaFrameworkNamespace);
        declarations.Append(own);
    }
    return SetTextProperty(document, u"SelectionNamespaces", declarations);
}

}  // namespace

CPSHandler::CPSHandler(const WCHAR* rootName, IXMLDOMDocument2* document)
{
    constexpr const WCHAR* kName = u"CPSHandler::CPSHandler";
    LogMethodEntry(kName);
    if (document == nullptr) {
        LogMethodExit(kName, E_PENDING);
        throw CXDException(E_PENDING);
    }
    m_pDOMDoc = document;
    m_bstrRootName = rootName ? rootName : u"";
    HRESULT hr = S_OK;
    try {
        hr = SetTextProperty(document, u"SelectionLanguage", u"XPath");
        // Only psf is bound here: SelectRoot queries with that fixed prefix, and the document's
        // own prefix is not known until the root is read.
        if (SUCCEEDED(hr)) hr = BindFrameworkPrefixes(document, nullptr);
        // The three prefixes come from one look-up of the root: a ticket handler is made for
        // every page, and each look-up searches the whole document.
        CComPtr<IXMLDOMNode> root;
        if (SUCCEEDED(hr)) hr = SelectRoot(root);
        // When SelectRoot gives S_FALSE the prefixes stay null, and the check below turns that
        // into E_FAIL. PrefixOn returns S_FALSE even when it finds a prefix, so only success is
        // tested.
        if (hr == S_OK) {
            hr = PrefixOn(root, kPrintSchemaFrameworkNamespace, &m_bstrFrameworkPrefix);
            if (SUCCEEDED(hr)) hr = PrefixOn(root, kXmlSchemaInstanceNamespace, &m_bstrXsiPrefix);
            if (SUCCEEDED(hr)) hr = PrefixOn(root, kXmlSchemaNamespace, &m_bstrXsdPrefix);
        }
        if (SUCCEEDED(hr)) {
            // The prefix without its colon; none (or nothing before the colon) cannot be queried.
            CHeapWString own(m_bstrFrameworkPrefix.m_str ? m_bstrFrameworkPrefix.m_str : u"");
            // PrefixOn always appends a colon, so a found "p2:" gives colon 2 and binds "p2",
            // while a null prefix gives -1.
            int colon = own.Find(u":", 0);
            if (colon <= 0) {
                hr = E_FAIL;
            } else {
                own.Delete(colon, own.GetLength() - colon);
                hr = BindFrameworkPrefixes(document, own);
            }
        }
    } catch (const CXDException& e) {
        hr = e.GetHResult();
    }
    LogMethodExit(kName, hr);
    if (FAILED(hr)) throw CXDException(hr);
}

CPSHandler::~CPSHandler() = default;

HRESULT CPSHandler::GetNamespacePrefix(const WCHAR* uri, BSTR* prefix)
{
    if (prefix == nullptr) return E_POINTER;
    if (IsEmptyText(uri)) return E_INVALIDARG;
    try {
        CComPtr<IXMLDOMNode> root;
        // The root is looked up again on each call; a missing root returns S_FALSE and leaves
        // *prefix untouched.
        HRESULT hr = SelectRoot(root);
        return hr == S_OK ? PrefixOn(root, uri, prefix) : hr;
    } catch (const CXDException& e) {
        return e.GetHResult();
    }
}

HRESULT CPSHandler::SelectRoot(CComPtr<IXMLDOMNode>& root)
{
    CHeapWString query;
    query.Format(u"//%s:%s", u"psf", m_bstrRootName.m_str ? m_bstrRootName.m_str : u"");
    // Released first because the address-of operator of an ATL CComPtr expects an empty pointer,
    // and a pointer left from earlier would be overwritten.
    root.Release();
    HRESULT hr = SelectSingleNode(query, &root);
    // MSXML's S_FALSE for no match, and S_OK with a null node, both become S_FALSE.
    if (hr != S_OK || root == nullptr) return FAILED(hr) ? hr : S_FALSE;
    return S_OK;
}

HRESULT CPSHandler::PrefixOn(IXMLDOMNode* root, const WCHAR* uri, BSTR* prefix)
{
    CComPtr<IXMLDOMNamedNodeMap> attributes;
    HRESULT hr = root->get_attributes(&attributes);
    if (FAILED(hr)) return hr;
    if (attributes == nullptr) return S_FALSE;
    LONG count = 0;
    hr = attributes->get_length(&count);
    if (FAILED(hr)) return hr;
    // Every attribute whose text equals uri is checked, not only xmlns ones. The loop goes on
    // after a match, so the last matching declaration overwrites *prefix.
    for (LONG i = 0; i < count; ++i) {
        CComPtr<IXMLDOMNode> attribute;
        hr = attributes->get_item(i, &attribute);
        if (FAILED(hr)) return hr;
        if (attribute == nullptr) continue;
        CComBSTR value;
        hr = attribute->get_text(&value);
        if (FAILED(hr)) return hr;
        if (value.m_str == nullptr || CHeapWString::Compare(value, uri) != 0) continue;
        CComBSTR name;
        hr = attribute->get_nodeName(&name);
        if (FAILED(hr)) return hr;
        const WCHAR* text = name.m_str ? name.m_str : u"";
        // A match named plain xmlns (a default declaration), or any other attribute whose text is
        // the uri, gives E_FAIL; "xmlns:p2" yields "p2:".
        if (wcsncmp(text, u"xmlns:", 6) != 0 || text[6] == u'\0') return E_FAIL;
        CHeapWString found(text + 6);
        found.Append(u":");
        BSTR copy = SysAllocString(found.GetString());
        if (copy == nullptr) return E_OUTOFMEMORY;
        SysFreeString(*prefix);
        *prefix = copy;
    }
    return S_FALSE;
}

HRESULT CPSHandler::SelectSingleNode(const WCHAR* query, IXMLDOMNode** node)
{
    if (node == nullptr) return E_POINTER;
    if (m_pDOMDoc == nullptr) return E_PENDING;
    *node = nullptr;
    if (IsEmptyText(query)) return E_INVALIDARG;
    return m_pDOMDoc->selectSingleNode(query, node);
}

HRESULT CPSHandler::SelectNodes(const WCHAR* localName, IXMLDOMNodeList** nodes)
{
    if (nodes == nullptr) return E_POINTER;
    if (IsEmptyText(localName)) return E_FAIL;
    *nodes = nullptr;
    if (m_pDOMDoc == nullptr) return E_PENDING;
    try {
        CHeapWString query;
        // The stored prefix carries its colon, so "p2:" and ParameterInit give //p2:ParameterInit,
        // which matches at any depth.
        query.Format(u"//%s%s", m_bstrFrameworkPrefix.m_str ? m_bstrFrameworkPrefix.m_str : u"", localName);
        return m_pDOMDoc->selectNodes(query, nodes);
    } catch (const CXDException& e) {
        return e.GetHResult();
    }
}

HRESULT CPSHandler::GetAttributeValue(IXMLDOMNode* node, const WCHAR* name, BSTR* value)
{
    if (node == nullptr || value == nullptr) return E_POINTER;
    if (IsEmptyText(name)) return E_INVALIDARG;
    CComPtr<IXMLDOMNamedNodeMap> attributes;
    HRESULT hr = node->get_attributes(&attributes);
    if (FAILED(hr)) return hr;
    if (attributes == nullptr) return S_FALSE;
    CComPtr<IXMLDOMNode> attribute;
    hr = attributes->getNamedItem(name, &attribute);
    if (FAILED(hr)) return hr;
    if (attribute == nullptr) return S_FALSE;
    // *value is freed only when the attribute exists; on S_FALSE the caller's string is left as it
    // was.
    SysFreeString(*value);
    *value = nullptr;
    return attribute->get_text(value);
}

HRESULT CPSHandler::GetTypedValueText(IXMLDOMNode* node, BSTR* value)
{
    VARIANT typed;
    VariantInit(&typed);
    HRESULT hr = node->get_nodeTypedValue(&typed);
    // A typed value that is not text, such as a number from a typed node, is converted in place to
    // text.
    if (SUCCEEDED(hr) && typed.vt != VT_BSTR) hr = VariantChangeType(&typed, &typed, 0, VT_BSTR);
    // An empty or null text leaves *value unwritten, and an S_FALSE from the DOM is reported as
    // S_OK.
    if (SUCCEEDED(hr) && typed.bstrVal != nullptr && SysStringLen(typed.bstrVal) > 0) {
        *value = SysAllocStringLen(typed.bstrVal, SysStringLen(typed.bstrVal));
        if (*value == nullptr) hr = E_OUTOFMEMORY;
    }
    VariantClear(&typed);
    return FAILED(hr) ? hr : S_OK;
}

HRESULT CPSHandler::GetNodeValue(const WCHAR* query, BSTR* value)
{
    if (value == nullptr) return E_POINTER;
    // *value is cleared first, so every return other than a found value leaves it null.
    SysFreeString(*value);
    *value = nullptr;
    if (IsEmptyText(query)) return E_INVALIDARG;
    try {
        CComPtr<IXMLDOMNode> node;
        HRESULT hr = SelectSingleNode(query, &node);
        if (hr != S_OK || node == nullptr) return FAILED(hr) ? hr : S_FALSE;

        const WCHAR* prefix = m_bstrFrameworkPrefix.m_str ? m_bstrFrameworkPrefix.m_str : u"";
        CHeapWString childQuery;
        childQuery.Format(u"%sValue", prefix);
        CComPtr<IXMLDOMNode> child;
        // A query relative to the node, such as "p2:Value", finds its direct Value child. A
        // failure or a miss here falls through to the ParameterRef path.
        hr = node->selectSingleNode(childQuery, &child);
        if (SUCCEEDED(hr) && child != nullptr) return GetTypedValueText(child, value);

        childQuery.Format(u"%sParameterRef", prefix);
        child.Release();
        hr = node->selectSingleNode(childQuery, &child);
        if (FAILED(hr)) return hr;
        if (child == nullptr) return S_FALSE;
        CComBSTR reference;
        hr = GetAttributeValue(child, u"name", &reference);
        if (hr != S_OK) return FAILED(hr) ? hr : S_FALSE;

        CComPtr<IXMLDOMNodeList> initialisers;
        // Initialisers are searched across the whole document in document order, and the first
        // whose name matches the reference exactly wins. Ones that cannot be read, or that have no
        // name, are skipped.
        hr = SelectNodes(u"ParameterInit", &initialisers);
        if (FAILED(hr)) return hr;
        if (initialisers == nullptr) return S_FALSE;
        LONG count = 0;
        hr = initialisers->get_length(&count);
        if (FAILED(hr)) return hr;
        for (LONG i = 0; i < count; ++i) {
            CComPtr<IXMLDOMNode> initialiser;
            if (FAILED(initialisers->get_item(i, &initialiser)) || initialiser == nullptr) continue;
            CComBSTR name;
            if (GetAttributeValue(initialiser, u"name", &name) != S_OK || name.m_str == nullptr) continue;
            if (CHeapWString::Compare(name, reference) == 0) {
                // The initialiser's own Value element holds the value.
                CComPtr<IXMLDOMNode> initValue;
                childQuery.Format(u"%sValue", prefix);
                hr = initialiser->selectSingleNode(childQuery, &initValue);
                return GetTypedValueText(SUCCEEDED(hr) && initValue != nullptr ? initValue.p : initialiser.p, value);
            }
        }
        return S_FALSE;
    } catch (const CXDException& e) {
        return e.GetHResult();
    }
}
