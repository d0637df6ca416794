/*
 * Converts an element's names and attributes from UTF-16 to UTF-8 into one buffer and exposes each
 * of them as a string view into it.
 */
#include "utf8element.h"

#include <algorithm>

#include "platform/text/wide.h"

HRESULT Utf8Element::Assign(const WCHAR* namespaceUri, int namespaceUriLength, const WCHAR* localName, int localNameLength,
                            const WCHAR* qName, int qNameLength, ISAXAttributes* attributes, bool skipUnreadableValues)
{
    // A new Assign makes the previous views invalid, since they point into _text.
    _text.clear();
    _ends.clear();
    // Each piece records its end even when it is null or empty, so every piece keeps a fixed
    // place: three names, then four per attribute (uri, local name, qualified name, value).
    auto add = [this](const WCHAR* text, int length) {
        if (text != nullptr && length > 0) platform::text::AppendUtf8(_text, std::u16string_view(text, static_cast<size_t>(length)));
        _ends.push_back(_text.size());
    };
    add(namespaceUri, namespaceUriLength);
    add(localName, localNameLength);
    add(qName, qNameLength);
    int count = 0;
    if (attributes != nullptr) {
        const HRESULT hr = attributes->getLength(&count);
        if (FAILED(hr)) return hr;
    }
    for (int i = 0; i < count; ++i) {
        const WCHAR* uri = nullptr;
        const WCHAR* local = nullptr;
        const WCHAR* qualified = nullptr;
        const WCHAR* value = nullptr;
        int uriLength = 0;
        int localLength = 0;
        int qualifiedLength = 0;
        int valueLength = 0;
        HRESULT hr = attributes->getName(i, &uri, &uriLength, &local, &localLength, &qualified, &qualifiedLength);
        if (FAILED(hr)) return hr;
        hr = attributes->getValue(i, &value, &valueLength);
        if (FAILED(hr)) {
            // A skipped attribute adds no piece at all, so the four-per-attribute layout stays
            // aligned.
            if (skipUnreadableValues) continue;
            return hr;
        }
        add(uri, uriLength);
        add(local, localLength);
        add(qualified, qualifiedLength);
        add(value, valueLength);
    }
    // Views are taken only after every append, since appending may move _text's storage. With two
    // attributes there are 11 ends and (11 - 3) / 4 = 2 entries.
    auto piece = [this](size_t index) {
        const size_t begin = index == 0 ? 0 : _ends[index - 1];
        return std::string_view(_text).substr(begin, _ends[index] - begin);
    };
    this->namespaceUri = piece(0);
    this->localName = piece(1);
    this->qualifiedName = piece(2);
    _attributes.resize((_ends.size() - 3) / 4);
    for (size_t i = 0; i < _attributes.size(); ++i)
        _attributes[i] = {piece(3 + 4 * i), piece(4 + 4 * i), piece(5 + 4 * i), piece(6 + 4 * i)};
    return S_OK;
}
