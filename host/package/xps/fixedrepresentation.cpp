/*
 * Reads the XPS structure parts (the fixed document sequence, fixed documents and the
 * discard-control part) with the streaming ScanXml and hands each wanted child element to a
 * visitor, in document order. ParseChildren checks the root's namespace and name and picks out the
 * direct children in the root's namespace. ParseSources and ParseDiscardControl add the attribute
 * checks. A visitor's failure or a parse error ends the scan with that result.
 */
#include "host/package/xps/fixedrepresentation.h"

#include "host/package/packageerror.h"
#include "platform/text/wide.h"

namespace host::package::reading {

namespace {

constexpr std::string_view kXpsNamespace = "http://schemas.microsoft.com/xps/2005/06";
constexpr std::string_view kOpenXpsNamespace = "http://schemas.openxps.org/oxps/v1.0";

// Trims spaces, tabs, carriage returns and newlines at both ends. An all-blank text gives an empty
// string.
std::u16string Trimmed(std::u16string_view text)
{
    constexpr std::u16string_view kSpace = u" \t\r\n";
    std::size_t first = text.find_first_not_of(kSpace);
    if (first == std::u16string_view::npos) return {};
    return std::u16string(text.substr(first, text.find_last_not_of(kSpace) - first + 1));
}

// Each `child` element right under a `root` element of the XPS or OpenXPS namespace that ends in
// `namespaceEnding`, in order.
HRESULT ParseChildren(const XmlPieceReader& read, std::string_view partName, std::string_view namespaceEnding, const char* root,
                      const char* child, const std::string& kindForMessage, const std::function<HRESULT(const XmlElement&)>& visit,
                      PackageError& error)
{
    const std::string name(partName);
    // With the ending "/discard-control", the XPS choice becomes kXpsNamespace followed by
    // "/discard-control"; with "" each namespace stands as it is.
    const std::string xps = std::string(kXpsNamespace) + std::string(namespaceEnding);
    const std::string openXps = std::string(kOpenXpsNamespace) + std::string(namespaceEnding);
    std::string problem;
    std::string ns;
    HRESULT hr = ScanXml(
        read,
        [&](const XmlElement& element) -> HRESULT {
            // Depth 0 is the root. Its namespace is recorded so that children are matched against
            // that same namespace, not the other accepted one.
            if (element.depth == 0) {
                ns = std::string(element.namespaceUri);
                if ((ns == xps || ns == openXps) && element.localName == root) return S_OK;
                // A root of another name or namespace fails the whole parse with kBadPackage.
                return Fail(error, kBadPackage, name + " is not a " + kindForMessage);
            }
            // Deeper elements, and children of another name or namespace, are skipped without
            // failing.
            if (element.depth != 1 || element.namespaceUri != ns || element.localName != child) return S_OK;
            return visit(element);
        },
        problem);
    // Only a parse error with detail fills error. Other failures, such as from read, come back as
    // they are with error untouched.
    if (hr == XML_E_PARSEERROR && !problem.empty()) return Fail(error, hr, "malformed XML in " + name + ": " + problem);
    return hr;
}

// The Source attribute of every `child` element of a `root` element, in order.
HRESULT ParseSources(const XmlPieceReader& read, std::string_view partName, const char* root, const char* child,
                     const std::string& kindForMessage, const SourceVisitor& visit, PackageError& error)
{
    const std::string name(partName);
    return ParseChildren(read, partName, "", root, child, kindForMessage, [&](const XmlElement& element) -> HRESULT {
        std::u16string source;
        // A missing Source and one that is all blanks both end up empty and are refused below.
        if (std::optional<std::string_view> written = element.Attribute("Source")) {
            source = Trimmed(platform::text::FromUtf8(std::string(*written)));
        }
        if (source.empty()) return Fail(error, kBadPackage, name + ": a " + child + " has no Source");
        return visit(std::move(source));
    }, error);
}

}  // namespace

HRESULT ParseDiscardControl(const XmlPieceReader& read, std::string_view partName, const DiscardVisitor& visit, PackageError& error)
{
    const std::string name(partName);
    return ParseChildren(read, partName, "/discard-control", "DiscardControl", "Discard", "discard-control part",
                         [&](const XmlElement& element) -> HRESULT {
                             std::optional<std::string_view> sentinel = element.Attribute("SentinelPage");
                             std::optional<std::string_view> target = element.Attribute("Target");
                             // Both attributes must be present. Values that are present but empty
                             // still reach the visitor, trimmed.
                             if (!sentinel || !target) return Fail(error, kBadPackage, name + ": a Discard lacks its SentinelPage or Target");
                             return visit(Trimmed(platform::text::FromUtf8(std::string(*sentinel))),
                                          Trimmed(platform::text::FromUtf8(std::string(*target))));
                         },
                         error);
}

HRESULT ParseDocumentSequence(const XmlPieceReader& read, std::string_view partName, const SourceVisitor& visit, PackageError& error)
{
    // Root FixedDocumentSequence, with one Source for each DocumentReference child.
    return ParseSources(read, partName, "FixedDocumentSequence", "DocumentReference", "fixed document sequence", visit, error);
}

HRESULT ParseFixedDocument(const XmlPieceReader& read, std::string_view partName, const SourceVisitor& visit, PackageError& error)
{
    // Root FixedDocument, with one Source for each PageContent child.
    return ParseSources(read, partName, "FixedDocument", "PageContent", "fixed document", visit, error);
}

}  // namespace host::package::reading
