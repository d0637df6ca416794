// The namespaces that print tickets are read with.
#pragma once

#include <objbase.h>

// The scheme and host of the maker's private keywords namespace: a build setting, so that every
// filter uses one value (see XPSDRV_PRIVATE_KEYWORDS_ORIGIN in the build).
#ifndef XPSDRV_PRIVATE_KEYWORDS_ORIGIN
#define XPSDRV_PRIVATE_KEYWORDS_ORIGIN "http://schemas.bdxprint.example"
#endif

inline constexpr const WCHAR* kPrintSchemaFrameworkNamespace =
    u"http://schemas.microsoft.com/windows/2003/08/printing/printschemaframework";
inline constexpr const WCHAR* kPrintSchemaKeywordsNamespace =
    u"http://schemas.microsoft.com/windows/2003/08/printing/printschemakeywords";
inline constexpr const WCHAR* kXmlSchemaNamespace = u"http://www.w3.org/2001/XMLSchema";
inline constexpr const WCHAR* kXmlSchemaInstanceNamespace = u"http://www.w3.org/2001/XMLSchema-instance";
inline constexpr const WCHAR* kPrivateKeywordsNamespace =
    u"" XPSDRV_PRIVATE_KEYWORDS_ORIGIN "/windows/2007/01/printing/printschemakeywords";
// The prefix under which the filters declare the private namespace themselves.
inline constexpr const WCHAR* kPrivateKeywordsPrefix = u"vkw";
