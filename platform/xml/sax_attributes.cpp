/*
 * Holds one element's attributes for a SAX handler. Add copies each attribute's URI, local name,
 * qualified name and value into one shared UTF-16 buffer, each text followed by a NUL, and keeps
 * only offsets and lengths per item. The pointers handed out are therefore good only while the
 * list is not cleared or added to. Index getters go through Give, which picks one piece by member
 * pointer. Name lookups go through FindByName or FindByQName, which scan the items in order and
 * return the first match. Every type query reports CDATA.
 */
#include "platform/xml/sax_attributes.h"

#include <new>

namespace platform::xml {

namespace {

// Every attribute is reported with this type, whatever its declaration. GiveType hands out a
// pointer into this constant, which views a string literal, so the text lasts for the whole
// program and a NUL follows it.
constexpr std::u16string_view kCdataType = u"CDATA";

// A (pointer, length) argument as a view; false when it is not a valid pair.
bool ArgumentView(const WCHAR* text, int length, std::u16string_view& view)
{
    // A null pointer is accepted only with length 0, which gives an empty view. So (nullptr, 0)
    // matches an empty stored piece, such as the URI of an attribute without a namespace.
    if (length < 0 || (text == nullptr && length > 0)) return false;
    view = text ? std::u16string_view(text, static_cast<size_t>(length)) : std::u16string_view();
    return true;
}

HRESULT GiveType(const WCHAR** type, int* length)
{
    if (type == nullptr || length == nullptr) return E_POINTER;
    *type = kCdataType.data();
    *length = static_cast<int>(kCdataType.size());
    return S_OK;
}

}  // namespace

SaxAttributes* SaxAttributes::Create()
{
    // Returns null instead of throwing when allocation fails. The new object starts with the
    // single reference set by the _references initializer, and that reference belongs to the
    // caller.
    return new (std::nothrow) SaxAttributes();
}

void SaxAttributes::Clear()
{
    // Both containers keep their capacity, so refilling the list for the next element reuses their
    // storage.
    _text.clear();
    _items.clear();
}

SaxAttributes::Piece SaxAttributes::Store(std::u16string_view text)
{
    // The piece starts where the buffer currently ends. For example, with 10 units stored, a
    // 3-unit text gets offset 10 and length 3, and the next piece starts at 14 because of the NUL.
    Piece piece{_text.size(), static_cast<int>(text.size())};
    _text.append(text);
    // The NUL after each piece lets a caller that reads up to a terminator see exactly this piece.
    _text.push_back(u'\0');
    return piece;
}

void SaxAttributes::Add(std::u16string_view uri, std::u16string_view localName, std::u16string_view qualifiedName,
    std::u16string_view value)
{
    // The four texts are stored one after another in this fixed order, each with its own NUL, so
    // even an empty text takes one unit.
    Item item;
    item.uri = Store(uri);
    item.localName = Store(localName);
    item.qualifiedName = Store(qualifiedName);
    item.value = Store(value);
    _items.push_back(item);
}

HRESULT SaxAttributes::QueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr) return E_POINTER;
    // Only IUnknown and ISAXAttributes are answered. Both get the same pointer, with a reference
    // added for the caller.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ISAXAttributes)) {
        *ppv = static_cast<ISAXAttributes*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG SaxAttributes::AddRef()
{
    return ++_references;
}

ULONG SaxAttributes::Release()
{
    ULONG count = --_references;
    // The count is read into a local before the delete, so no member is touched after the object
    // is gone.
    if (count == 0) delete this;
    return count;
}

HRESULT SaxAttributes::getLength(int* pnLength)
{
    if (pnLength == nullptr) return E_POINTER;
    *pnLength = static_cast<int>(_items.size());
    return S_OK;
}

HRESULT SaxAttributes::Give(int index, Piece Item::*which, const WCHAR** text, int* length) const
{
    if (text == nullptr || length == nullptr) return E_POINTER;
    // The range is checked before the item is read. An out-of-range index, negative ones included,
    // fails with E_INVALIDARG and leaves both outputs untouched.
    if (index < 0 || static_cast<size_t>(index) >= _items.size()) return E_INVALIDARG;
    // The member pointer selects which of the item's four pieces to hand out, so every index
    // getter shares this one check and lookup.
    const Piece piece = _items[static_cast<size_t>(index)].*which;
    *text = _text.data() + piece.offset;
    *length = piece.length;
    return S_OK;
}

HRESULT SaxAttributes::getURI(int nIndex, const WCHAR** ppwchUri, int* pcchUri)
{
    return Give(nIndex, &Item::uri, ppwchUri, pcchUri);
}

HRESULT SaxAttributes::getLocalName(int nIndex, const WCHAR** ppwchLocalName, int* pcchLocalName)
{
    return Give(nIndex, &Item::localName, ppwchLocalName, pcchLocalName);
}

HRESULT SaxAttributes::getQName(int nIndex, const WCHAR** ppwchQName, int* pcchQName)
{
    return Give(nIndex, &Item::qualifiedName, ppwchQName, pcchQName);
}

HRESULT SaxAttributes::getName(int nIndex, const WCHAR** ppwchUri, int* pcchUri, const WCHAR** ppwchLocalName,
    int* pcchLocalName, const WCHAR** ppwchQName, int* pcchQName)
{
    // All six outputs are checked up front, so a null in a later pair cannot fail the call after
    // earlier pairs were already written.
    if (!ppwchUri || !pcchUri || !ppwchLocalName || !pcchLocalName || !ppwchQName || !pcchQName) return E_POINTER;
    HRESULT hr = Give(nIndex, &Item::uri, ppwchUri, pcchUri);
    if (SUCCEEDED(hr)) hr = Give(nIndex, &Item::localName, ppwchLocalName, pcchLocalName);
    if (SUCCEEDED(hr)) hr = Give(nIndex, &Item::qualifiedName, ppwchQName, pcchQName);
    return hr;
}

HRESULT SaxAttributes::FindByName(
    const WCHAR* uri, int uriLength, const WCHAR* localName, int localLength, int& index) const
{
    std::u16string_view uriView;
    std::u16string_view localView;
    // A malformed (pointer, length) pair fails with the same code as a name that is not found.
    if (!ArgumentView(uri, uriLength, uriView) || !ArgumentView(localName, localLength, localView)) return E_INVALIDARG;
    for (size_t i = 0; i < _items.size(); ++i) {
        // The first item whose local name and URI both match wins, so with duplicates the earliest
        // added is found.
        if (View(_items[i].localName) == localView && View(_items[i].uri) == uriView) {
            index = static_cast<int>(i);
            return S_OK;
        }
    }
    return E_INVALIDARG;
}

HRESULT SaxAttributes::FindByQName(const WCHAR* qualifiedName, int length, int& index) const
{
    std::u16string_view view;
    if (!ArgumentView(qualifiedName, length, view)) return E_INVALIDARG;
    for (size_t i = 0; i < _items.size(); ++i) {
        if (View(_items[i].qualifiedName) == view) {
            index = static_cast<int>(i);
            return S_OK;
        }
    }
    return E_INVALIDARG;
}

HRESULT SaxAttributes::getIndexFromName(
    const WCHAR* pwchUri, int cchUri, const WCHAR* pwchLocalName, int cchLocalName, int* pnIndex)
{
    if (pnIndex == nullptr) return E_POINTER;
    return FindByName(pwchUri, cchUri, pwchLocalName, cchLocalName, *pnIndex);
}

HRESULT SaxAttributes::getIndexFromQName(const WCHAR* pwchQName, int cchQName, int* pnIndex)
{
    if (pnIndex == nullptr) return E_POINTER;
    return FindByQName(pwchQName, cchQName, *pnIndex);
}

HRESULT SaxAttributes::getType(int nIndex, const WCHAR** ppwchType, int* pcchType)
{
    // The index is checked before the pointers. An out-of-range index gives E_INVALIDARG when both
    // outputs are given and E_POINTER otherwise.
    if (nIndex < 0 || static_cast<size_t>(nIndex) >= _items.size())
        return ppwchType && pcchType ? E_INVALIDARG : E_POINTER;
    return GiveType(ppwchType, pcchType);
}

HRESULT SaxAttributes::getTypeFromName(const WCHAR* pwchUri, int cchUri, const WCHAR* pwchLocalName, int cchLocalName,
    const WCHAR** ppwchType, int* pcchType)
{
    if (ppwchType == nullptr || pcchType == nullptr) return E_POINTER;
    int index = 0;
    HRESULT hr = FindByName(pwchUri, cchUri, pwchLocalName, cchLocalName, index);
    // The index found is not used, since every attribute has the same type. The lookup only
    // decides between returning the type and returning E_INVALIDARG.
    return FAILED(hr) ? hr : GiveType(ppwchType, pcchType);
}

HRESULT SaxAttributes::getTypeFromQName(const WCHAR* pwchQName, int cchQName, const WCHAR** ppwchType, int* pcchType)
{
    if (ppwchType == nullptr || pcchType == nullptr) return E_POINTER;
    int index = 0;
    HRESULT hr = FindByQName(pwchQName, cchQName, index);
    return FAILED(hr) ? hr : GiveType(ppwchType, pcchType);
}

HRESULT SaxAttributes::getValue(int nIndex, const WCHAR** ppwchValue, int* pcchValue)
{
    return Give(nIndex, &Item::value, ppwchValue, pcchValue);
}

HRESULT SaxAttributes::getValueFromName(const WCHAR* pwchUri, int cchUri, const WCHAR* pwchLocalName, int cchLocalName,
    const WCHAR** ppwchValue, int* pcchValue)
{
    if (ppwchValue == nullptr || pcchValue == nullptr) return E_POINTER;
    int index = 0;
    HRESULT hr = FindByName(pwchUri, cchUri, pwchLocalName, cchLocalName, index);
    // Give repeats the range check, which passes for an index FindByName has just returned.
    return FAILED(hr) ? hr : Give(index, &Item::value, ppwchValue, pcchValue);
}

HRESULT SaxAttributes::getValueFromQName(const WCHAR* pwchQName, int cchQName, const WCHAR** ppwchValue, int* pcchValue)
{
    if (ppwchValue == nullptr || pcchValue == nullptr) return E_POINTER;
    int index = 0;
    HRESULT hr = FindByQName(pwchQName, cchQName, index);
    return FAILED(hr) ? hr : Give(index, &Item::value, ppwchValue, pcchValue);
}

}  // namespace platform::xml
