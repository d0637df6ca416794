// The attribute list that the SAX reader hands to startElement. Internal to the XML services.
#pragma once

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xml/msxml.h"

namespace platform::xml {

// Implements ISAXAttributes directly. Objects exist only on the heap through Create and end only
// through Release, because the constructor and destructor are private.
class SaxAttributes final : public ISAXAttributes {
public:
    static SaxAttributes* Create();  // one reference

    // Refilling is for the reader only, and only while no handler holds the object.
    bool IsHeldElsewhere() const { return _references.load() > 1; }
    void Clear();
    void Add(std::u16string_view uri, std::u16string_view localName, std::u16string_view qualifiedName,
        std::u16string_view value);

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT getLength(int* pnLength) override;
    HRESULT getURI(int nIndex, const WCHAR** ppwchUri, int* pcchUri) override;
    HRESULT getLocalName(int nIndex, const WCHAR** ppwchLocalName, int* pcchLocalName) override;
    HRESULT getQName(int nIndex, const WCHAR** ppwchQName, int* pcchQName) override;
    HRESULT getName(int nIndex, const WCHAR** ppwchUri, int* pcchUri, const WCHAR** ppwchLocalName, int* pcchLocalName,
        const WCHAR** ppwchQName, int* pcchQName) override;
    HRESULT getIndexFromName(
        const WCHAR* pwchUri, int cchUri, const WCHAR* pwchLocalName, int cchLocalName, int* pnIndex) override;
    HRESULT getIndexFromQName(const WCHAR* pwchQName, int cchQName, int* pnIndex) override;
    HRESULT getType(int nIndex, const WCHAR** ppwchType, int* pcchType) override;
    HRESULT getTypeFromName(const WCHAR* pwchUri, int cchUri, const WCHAR* pwchLocalName, int cchLocalName,
        const WCHAR** ppwchType, int* pcchType) override;
    HRESULT getTypeFromQName(const WCHAR* pwchQName, int cchQName, const WCHAR** ppwchType, int* pcchType) override;
    HRESULT getValue(int nIndex, const WCHAR** ppwchValue, int* pcchValue) override;
    HRESULT getValueFromName(const WCHAR* pwchUri, int cchUri, const WCHAR* pwchLocalName, int cchLocalName,
        const WCHAR** ppwchValue, int* pcchValue) override;
    HRESULT getValueFromQName(const WCHAR* pwchQName, int cchQName, const WCHAR** ppwchValue, int* pcchValue) override;

private:
    SaxAttributes() = default;
    ~SaxAttributes() = default;

    // Offsets into _text, where each piece is stored followed by a NUL.
    struct Piece {
        // Index of the piece's first unit in _text. Unlike a pointer, it stays right when _text
        // reallocates as it grows.
        size_t offset;
        // Number of UTF-16 units, not counting the trailing NUL. It is an int because the
        // interface reports lengths as int.
        int length;
    };
    struct Item {
        // Add stores the four pieces of an item one after another in _text.
        Piece uri, localName, qualifiedName, value;
    };

    Piece Store(std::u16string_view text);
    HRESULT Give(int index, Piece Item::*which, const WCHAR** text, int* length) const;
    HRESULT FindByName(const WCHAR* uri, int uriLength, const WCHAR* localName, int localLength, int& index) const;
    HRESULT FindByQName(const WCHAR* qualifiedName, int length, int& index) const;
    // Builds the view from the current buffer on each call, so it is good only until _text next
    // changes.
    std::u16string_view View(Piece piece) const { return {_text.data() + piece.offset, size_t(piece.length)}; }

    // Starts at 1 for the reference Create returns. IsHeldElsewhere reads any count above 1 as
    // someone else still holding the object.
    std::atomic<ULONG> _references{1};
    std::u16string _text;
    // One entry per attribute, in the order added. Its position is the index the index getters
    // take.
    std::vector<Item> _items;
};

}  // namespace platform::xml
