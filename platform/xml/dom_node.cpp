// Node objects: elements, attributes (namespace declarations included), character data and
// processing instructions. One class answers for every kind; QueryInterface offers the
// interfaces of the node's kind only.
#include <new>

#include "platform/xml/dom_attributes.h"
#include "platform/xml/dom_objects.h"
#include "platform/xml/libxml_support.h"

namespace platform::xml::dom {

// Attribute and list wrappers made by this object share its owner document object.
NodeObject::NodeObject(DocumentObject* owner, NodeRef ref) : _owner(owner), _ref(std::move(ref)) { }

HRESULT NodeObject::QueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    // The interfaces offered depend on the node's current kind. For example, an element answers
    // IXMLDOMElement but gives E_NOINTERFACE for IXMLDOMText.
    const DOMNodeType type = NodeTypeOf(_ref);
    // Text covers CDATA sections too. Text and comment nodes each reach IXMLDOMCharacterData
    // through their own base, picked by a double cast.
    const bool text = type == NODE_TEXT || type == NODE_CDATA_SECTION;
    const bool comment = type == NODE_COMMENT;
    // These three share Identity(), so every request for the base interfaces returns one pointer.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, IID_IXMLDOMNode)) {
        *ppv = Identity();
    } else if (IsEqualIID(riid, IID_IXMLDOMElement) && type == NODE_ELEMENT) {
        *ppv = static_cast<IXMLDOMElement*>(this);
    } else if (IsEqualIID(riid, IID_IXMLDOMAttribute) && type == NODE_ATTRIBUTE) {
        *ppv = static_cast<IXMLDOMAttribute*>(this);
    } else if (IsEqualIID(riid, IID_IXMLDOMText) && text) {
        *ppv = static_cast<IXMLDOMText*>(this);
    } else if (IsEqualIID(riid, IID_IXMLDOMComment) && comment) {
        *ppv = static_cast<IXMLDOMComment*>(this);
    } else if (IsEqualIID(riid, IID_IXMLDOMCharacterData) && (text || comment)) {
        *ppv = text ? static_cast<IXMLDOMCharacterData*>(static_cast<IXMLDOMText*>(this))
                    : static_cast<IXMLDOMCharacterData*>(static_cast<IXMLDOMComment*>(this));
    } else if (IsEqualIID(riid, IID_IXMLDOMProcessingInstruction) && type == NODE_PROCESSING_INSTRUCTION) {
        *ppv = static_cast<IXMLDOMProcessingInstruction*>(this);
    } else {
        return E_NOINTERFACE;
    }
    // Only a granted interface is counted.
    AddRef();
    return S_OK;
}

ULONG NodeObject::Release()
{
    // The count is kept in a local because this may already be deleted when it is returned.
    ULONG count = --_references;
    if (count == 0) delete this;
    return count;
}

// ---- Element

HRESULT NodeObject::get_tagName(BSTR* tagName)
{
    return GiveText(NodeName(_ref), tagName);
}

HRESULT NodeObject::getAttribute(const OLECHAR* name, VARIANT* value)
{
    if (value == nullptr) return E_POINTER;
    VariantInit(value);
    // A missing attribute or a non-element leaves VT_NULL with S_FALSE. A failed text copy also
    // leaves VT_NULL.
    value->vt = VT_NULL;
    NodeRef attribute;
    if (!IsElement() || !FindAttribute(_ref.tree, _ref.node, Utf8(name), attribute)) return S_FALSE;
    HRESULT hr = GiveText(TextOf(attribute), &value->bstrVal);
    if (SUCCEEDED(hr)) value->vt = VT_BSTR;
    return hr;
}

HRESULT NodeObject::setAttribute(const OLECHAR* name, VARIANT value)
{
    // Unlike the lookups, which give S_FALSE, writing on a non-element fails.
    if (!IsElement()) return E_FAIL;
    std::string text;
    HRESULT hr = VariantText(value, text);
    if (FAILED(hr)) return hr;
    // Variant conversion errors are returned before anything is changed.
    return SetAttribute(*_ref.tree, _ref.node, Utf8(name), text);
}

HRESULT NodeObject::removeAttribute(const OLECHAR* name)
{
    NodeRef attribute;
    // A missing attribute is S_FALSE, not an error.
    if (!IsElement() || !FindAttribute(_ref.tree, _ref.node, Utf8(name), attribute)) return S_FALSE;
    return RemoveAttribute(*_ref.tree, attribute);
}

HRESULT NodeObject::getAttributeNode(const OLECHAR* name, IXMLDOMAttribute** attributeNode)
{
    if (attributeNode == nullptr) return E_POINTER;
    *attributeNode = nullptr;
    NodeRef attribute;
    if (!IsElement() || !FindAttribute(_ref.tree, _ref.node, Utf8(name), attribute)) return S_FALSE;
    return Wrap(_owner, attribute, attributeNode);
}

HRESULT NodeObject::setAttributeNode(IXMLDOMAttribute* DOMAttribute, IXMLDOMAttribute** attributeNode)
{
    if (attributeNode) *attributeNode = nullptr;
    // AccessOf yields null for objects that are not this implementation's nodes, and those are
    // refused.
    NodeAccess* access = AccessOf(DOMAttribute);
    if (access == nullptr || !IsElement()) return E_INVALIDARG;
    NodeRef replaced;
    HRESULT hr = AttachAttribute(_ref, access->Ref(), replaced);
    // The replaced attribute is wrapped only when one was displaced and the caller asked for it.
    if (FAILED(hr) || attributeNode == nullptr || replaced.node == nullptr) return hr;
    return Wrap(_owner, replaced, attributeNode);
}

HRESULT NodeObject::removeAttributeNode(IXMLDOMAttribute* DOMAttribute, IXMLDOMAttribute** attributeNode)
{
    if (attributeNode) *attributeNode = nullptr;
    NodeAccess* access = AccessOf(DOMAttribute);
    if (access == nullptr || !IsElement()) return E_INVALIDARG;
    const NodeRef attribute = access->Ref();
    // A namespace declaration's ref points at the element that holds it, while an ordinary
    // attribute's points at itself with the element as parent. An attribute from another tree or
    // element is refused.
    const bool mine = attribute.tree == _ref.tree &&
        (attribute.IsDeclaration() ? attribute.node == _ref.node : attribute.node->parent == _ref.node);
    if (!mine) return E_INVALIDARG;
    HRESULT hr = RemoveAttribute(*_ref.tree, attribute);
    if (FAILED(hr) || attributeNode == nullptr) return hr;
    return Wrap(_owner, attribute, attributeNode);
}

HRESULT NodeObject::getElementsByTagName(const OLECHAR* tagName, IXMLDOMNodeList** resultList)
{
    if (resultList == nullptr) return E_POINTER;
    std::vector<NodeRef> nodes;
    // A non-element yields an empty list with S_OK rather than an error.
    if (IsElement()) {
        for (xmlNodePtr element : ElementsByTagName(_ref.node, Utf8(tagName)))
            nodes.push_back({_ref.tree, element, nullptr});
    }
    *resultList = new (std::nothrow) NodeListObject(_owner, std::move(nodes));
    // A nothrow new leaves the out pointer null on failure.
    return *resultList ? S_OK : E_OUTOFMEMORY;
}

// ---- Attribute

HRESULT NodeObject::get_name(BSTR* attributeName)
{
    return GiveText(NodeName(_ref), attributeName);
}

HRESULT NodeObject::get_value(VARIANT* attributeValue)
{
    // The value and nodeValue properties share one implementation.
    return get_nodeValue(attributeValue);
}

HRESULT NodeObject::put_value(VARIANT attributeValue)
{
    return put_nodeValue(attributeValue);
}

// ---- Character data and processing instructions

HRESULT NodeObject::get_data(BSTR* data)
{
    return GiveText(TextOf(_ref), data);
}

HRESULT NodeObject::put_data(const OLECHAR* data)
{
    return SetText(*_ref.tree, _ref, Utf8(data));
}

HRESULT NodeObject::get_length(LONG* dataLength)
{
    if (dataLength == nullptr) return E_POINTER;
    *dataLength = static_cast<LONG>(ToUtf16(reinterpret_cast<const xmlChar*>(TextOf(_ref).c_str())).size());
    return S_OK;
}

HRESULT NodeObject::substringData(LONG offset, LONG count, BSTR* data)
{
    if (data == nullptr) return E_POINTER;
    *data = nullptr;
    const std::u16string text = ToUtf16(reinterpret_cast<const xmlChar*>(TextOf(_ref).c_str()));
    // An offset equal to the length is allowed and gives an empty string. For "abc", offset 1 and
    // count 10 give "bc" because substr clips, while offset 4 is E_INVALIDARG.
    if (offset < 0 || count < 0 || static_cast<size_t>(offset) > text.size()) return E_INVALIDARG;
    return ToBstr(std::u16string_view(text).substr(static_cast<size_t>(offset), static_cast<size_t>(count)), data);
}

HRESULT NodeObject::EditData(LONG offset, LONG count, const OLECHAR* insert)
{
    // Edits in UTF-16 units like the readers, then writes the whole text back as UTF-8 through
    // SetText. A count past the end removes to the end, and a null insert only deletes.
    std::u16string text = ToUtf16(reinterpret_cast<const xmlChar*>(TextOf(_ref).c_str()));
    if (offset < 0 || count < 0 || static_cast<size_t>(offset) > text.size()) return E_INVALIDARG;
    text.replace(static_cast<size_t>(offset), static_cast<size_t>(count), insert ? insert : u"");
    return SetText(*_ref.tree, _ref, ToXmlUtf8(text));
}

HRESULT NodeObject::appendData(const OLECHAR* data)
{
    // Appending is an insert at the current UTF-16 length.
    return EditData(static_cast<LONG>(ToUtf16(reinterpret_cast<const xmlChar*>(TextOf(_ref).c_str())).size()), 0, data);
}

HRESULT NodeObject::insertData(LONG offset, const OLECHAR* data)
{
    return EditData(offset, 0, data);
}

HRESULT NodeObject::deleteData(LONG offset, LONG count)
{
    return EditData(offset, count, nullptr);
}

HRESULT NodeObject::replaceData(LONG offset, LONG count, const OLECHAR* data)
{
    return EditData(offset, count, data);
}

HRESULT NodeObject::get_target(BSTR* name)
{
    // A processing instruction's target is its node name.
    return GiveText(NodeName(_ref), name);
}

}  // namespace platform::xml::dom
