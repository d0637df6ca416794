// The Print Schema namespaces that the validation rule matches names against.
#pragma once

#include <windows.h>

inline constexpr const WCHAR* kPrintSchemaFrameworkNamespace =
    u"http://schemas.microsoft.com/windows/2003/08/printing/printschemaframework";
inline constexpr const WCHAR* kPrintSchemaKeywordsNamespace =
    u"http://schemas.microsoft.com/windows/2003/08/printing/printschemakeywords";
