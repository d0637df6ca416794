// The package's own XML (content types, relationships, the fixed document sequence and its
// documents, as read and as written) scanned element by element without building a document, so
// that a document of ten thousand pages costs no more memory than one of ten. libxml2's push
// parser takes the bytes in pieces, as they are read. The input is untrusted: no network, no
// document type declaration (the package format allows none, and refusing it keeps entity
// expansion out), so no entity but the predefined ones and character references.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/com/hresult.h"

namespace host::package {

// The package's XML parts are small; larger ones are refused before they are read.
inline constexpr std::size_t kMaxXmlBytes = 64 * 1024 * 1024;

// An element as it starts: where it is, what it is, and its attributes.
class XmlElement {
public:
    int depth = 0;  // 0 for the root
    std::string_view namespaceUri;  // empty for none
    std::string_view localName;

    // The value of the attribute `name` that has no namespace, when there is one.
    std::optional<std::string_view> Attribute(std::string_view name) const;

private:
    friend struct XmlScanState;
    const void* _attributes = nullptr;  // libxml2's: local name, prefix, URI, value, end (x count)
    int _count = 0;
};

// Gives the next piece of the input: `size` 0 at its end. A failure ends the scan with it.
using XmlPieceReader = std::function<HRESULT(const char*& data, std::size_t& size)>;
// Told of every element start, in document order; a failure ends the scan with it.
using XmlElementVisitor = std::function<HRESULT(const XmlElement& element)>;

// Scans the document. Markup that is not well-formed, or declares a document type, fails with
// XML_E_PARSEERROR and `problem` saying why in one line ("a document type declaration is not
// allowed", or the parser's message with its line); a document without a root element fails so
// too ("no root element"). Failures of `read` or `visit` come back as they are, `problem` empty;
// after `visit` failed, the rest is only checked for being well-formed, which comes first.
HRESULT ScanXml(const XmlPieceReader& read, const XmlElementVisitor& visit, std::string& problem);

// The same over bytes at hand.
HRESULT ScanXml(std::string_view bytes, const XmlElementVisitor& visit, std::string& problem);

}  // namespace host::package
