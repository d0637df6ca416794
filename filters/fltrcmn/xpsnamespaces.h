// The two namespaces that fixed page markup comes in: XPS (2005/06) and OpenXPS. Every filter that
// looks for an element of page markup recognises it in both.
#pragma once

#include <windows.h>

#include <string_view>

inline constexpr const WCHAR* kXpsNamespace = u"http://schemas.microsoft.com/xps/2005/06";
inline constexpr const WCHAR* kOpenXpsNamespace = u"http://schemas.openxps.org/oxps/v1.0";

// Whether the namespace URI (length units, not terminated) is the XPS or the OpenXPS one.
bool IsXpsNamespace(const WCHAR* namespaceUri, int namespaceLength);

// Whether the element is a page: local name "FixedPage" in either namespace, whatever its prefix.
bool IsFixedPageElement(const WCHAR* namespaceUri, int namespaceLength, const WCHAR* localName, int localLength);

// The same for a UTF-8 namespace URI and local name, as the SAX reader hands them over in UTF-8.
bool IsXpsNamespace(std::string_view namespaceUri);
bool IsFixedPageElement(std::string_view namespaceUri, std::string_view localName);
