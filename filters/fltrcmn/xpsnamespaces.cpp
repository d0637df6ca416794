/*
 * Recognises a page element and its namespace in two input forms. The UTF-16 functions take a
 * pointer and a length and wrap them in a view first. The UTF-8 functions compare byte by byte
 * against the UTF-16 namespace constants.
 */
#include "xpsnamespaces.h"

#include <string_view>

namespace {

std::u16string_view View(const WCHAR* text, int length)
{
    // A null pointer or a length of zero or less gives an empty view, which matches neither
    // namespace and no local name.
    return text == nullptr || length <= 0 ? std::u16string_view() : std::u16string_view(text, static_cast<size_t>(length));
}

// The namespaces are ASCII: a UTF-8 text equals one when it has the same units.
bool EqualsAscii(std::string_view utf8, std::u16string_view ascii)
{
    // Non-ASCII UTF-8 takes several bytes per character, so its size alone often rules it out.
    if (utf8.size() != ascii.size()) return false;
    for (size_t i = 0; i < utf8.size(); ++i)
        if (static_cast<unsigned char>(utf8[i]) != ascii[i]) return false;
    return true;
}

}  // namespace

bool IsXpsNamespace(const WCHAR* namespaceUri, int namespaceLength)
{
    const std::u16string_view ns = View(namespaceUri, namespaceLength);
    return ns == kXpsNamespace || ns == kOpenXpsNamespace;
}

bool IsFixedPageElement(const WCHAR* namespaceUri, int namespaceLength, const WCHAR* localName, int localLength)
{
    // The cheaper local-name test runs first, so a null or empty name fails without the namespace
    // being looked at.
    return View(localName, localLength) == u"FixedPage" && IsXpsNamespace(namespaceUri, namespaceLength);
}

bool IsXpsNamespace(std::string_view namespaceUri)
{
    return EqualsAscii(namespaceUri, kXpsNamespace) || EqualsAscii(namespaceUri, kOpenXpsNamespace);
}

bool IsFixedPageElement(std::string_view namespaceUri, std::string_view localName)
{
    // The same order as the UTF-16 form: the local name first, then the namespace.
    return localName == "FixedPage" && IsXpsNamespace(namespaceUri);
}
