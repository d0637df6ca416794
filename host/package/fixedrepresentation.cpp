/*
 * Reads the two XPS ordering parts, a fixed document sequence and a fixed document, into the
 * ordered list of the Source attributes of their reference elements. Both public functions pass
 * their own element names to one shared parser. That parser accepts a root in either the XPS or
 * the OpenXPS namespace. It requires every child of the wanted kind to carry a non-blank Source
 * and skips children with other names.
 */
#include "host/package/fixedrepresentation.h"

#include "host/package/packageerror.h"

namespace host::package::reading {

namespace {

constexpr std::string_view kXpsNamespace = "http://schemas.microsoft.com/xps/2005/06";
constexpr std::string_view kOpenXpsNamespace = "http://schemas.openxps.org/oxps/v1.0";

// Strips spaces, tabs, CR and LF from both ends, and an empty or all-whitespace text gives an
// empty view; for u"  p.fpage " the first kept index is 2 and the last is 8, so 8 - 2 + 1 = 7
// characters remain.
std::u16string_view Trimmed(std::u16string_view text)
{
    constexpr std::u16string_view kSpace = u" \t\r\n";
    std::size_t first = text.find_first_not_of(kSpace);
    if (first == std::u16string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// The Source attribute of every `child` element of a `root` element, in order.
HRESULT ParseSources(const std::string& bytes, std::string_view partName, const char* root, const char* child,
                     const std::string& kindForMessage, std::vector<std::u16string>& sources, PackageError& error)
{
    // Cleared first, so nothing from an earlier call survives; a failure partway leaves the
    // Sources read before it.
    sources.clear();
    const std::string name(partName);
    XmlPart xml;
    HRESULT hr = XmlPart::Parse(bytes, partName, xml, error);
    if (FAILED(hr)) return hr;
    // The root's own namespace is also required of the children, so children in the other of the
    // two namespaces are skipped.
    std::string_view ns = NamespaceOf(xml.Root());
    if ((ns != kXpsNamespace && ns != kOpenXpsNamespace) || !IsElement(xml.Root(), ns, root)) {
        return Fail(error, kBadPackage, name + " is not a " + kindForMessage);
    }
    for (const xmlNode* node = xml.Root()->children; node; node = node->next) {
        if (!IsElement(node, ns, child)) continue;
        std::u16string source;
        GetAttribute(node, "Source", source);
        source = Trimmed(source);
        // An absent attribute leaves `source` empty, so a missing Source and a blank one fail
        // alike.
        if (source.empty()) return Fail(error, kBadPackage, name + ": a " + child + " has no Source");
        sources.push_back(std::move(source));
    }
    return S_OK;
}

}  // namespace

HRESULT ParseDocumentSequence(const std::string& bytes, std::string_view partName, std::vector<std::u16string>& documents,
                              PackageError& error)
{
    return ParseSources(bytes, partName, "FixedDocumentSequence", "DocumentReference", "fixed document sequence", documents, error);
}

HRESULT ParseFixedDocument(const std::string& bytes, std::string_view partName, std::vector<std::u16string>& pages,
                           PackageError& error)
{
    return ParseSources(bytes, partName, "FixedDocument", "PageContent", "fixed document", pages, error);
}

}  // namespace host::package::reading
