#include "xpsnamespaces.h"

#include <string_view>

namespace {

std::u16string_view View(const WCHAR* text, int length)
{
    return text == nullptr || length <= 0 ? std::u16string_view() : std::u16string_view(text, static_cast<size_t>(length));
}

}  // namespace

bool IsXpsNamespace(const WCHAR* namespaceUri, int namespaceLength)
{
    const std::u16string_view ns = View(namespaceUri, namespaceLength);
    return ns == kXpsNamespace || ns == kOpenXpsNamespace;
}

bool IsFixedPageElement(const WCHAR* namespaceUri, int namespaceLength, const WCHAR* localName, int localLength)
{
    return View(localName, localLength) == u"FixedPage" && IsXpsNamespace(namespaceUri, namespaceLength);
}
