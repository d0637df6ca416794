// An element's UTF-16 SAX events made UTF-8, for the markup handlers that copy markup in UTF-8 (as
// the reader hands it to them) and still answer the UTF-16 events the same way.
#pragma once

#include <msxml6.h>

#include <string>
#include <string_view>
#include <vector>

class Utf8Element {
public:
    // Fills the names and attributes from the events' arguments. A failure to read an attribute's
    // name is the answer; one to read its value too, unless skipUnreadableValues leaves such an
    // attribute out.
    HRESULT Assign(const WCHAR* namespaceUri, int namespaceUriLength, const WCHAR* localName, int localNameLength,
                   const WCHAR* qName, int qNameLength, ISAXAttributes* attributes, bool skipUnreadableValues = false);

    std::string_view namespaceUri, localName, qualifiedName;
    const SaxUtf8Attribute* Attributes() const { return _attributes.data(); }
    size_t AttributeCount() const { return _attributes.size(); }

private:
    // Every text one after the other, and where each ends; viewed once all are in.
    std::string _text;
    std::vector<size_t> _ends;
    std::vector<SaxUtf8Attribute> _attributes;
};
