// The package's own XML (content types, relationships, the fixed document sequence and its
// documents) parsed with libxml2 as untrusted input: no network, no DTD (the package format
// allows none, and refusing it keeps entity expansion out), a size limit.
#pragma once

#include <libxml/tree.h>

#include <string>
#include <string_view>

#include "host/packagereader.h"

namespace host::package::reading {

class XmlPart {
public:
    // Larger XML parts are refused before they are parsed.
    static constexpr std::size_t kMaxBytes = 64 * 1024 * 1024;

    XmlPart() = default;
    ~XmlPart();
    XmlPart(XmlPart&& other) noexcept : _document(other._document) { other._document = nullptr; }
    XmlPart& operator=(XmlPart&& other) noexcept;
    XmlPart(const XmlPart&) = delete;
    XmlPart& operator=(const XmlPart&) = delete;

    // `partName` (absolute) names the part in messages.
    static HRESULT Parse(const std::string& bytes, std::string_view partName, XmlPart& part, PackageError& error);

    xmlNode* Root() const { return _document ? xmlDocGetRootElement(_document) : nullptr; }

private:
    xmlDoc* _document = nullptr;
};

// True for an element named `localName` in namespace `namespaceUri`.
bool IsElement(const xmlNode* node, std::string_view namespaceUri, std::string_view localName);
// The namespace URI of an element ("" for none).
std::string_view NamespaceOf(const xmlNode* node);
// The value of the unqualified attribute `name`, or nothing.
bool GetAttribute(const xmlNode* node, const char* name, std::u16string& value);

}  // namespace host::package::reading
