// The project's own filter plug-ins by short name: the one place that says which library and
// class each is. A class id stays empty until the filter is built and its id is fixed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/com/guid.h"

namespace host {

struct CatalogFilter {
    std::string_view name;         // what --filter takes
    std::string_view library;      // the plug-in's file in the build's lib folder
    std::string_view classId;      // "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX", empty while unknown
    std::string_view description;
    // The name its logger configuration goes by ("component_name" in the logger configuration).
    std::u16string_view component;
    // A plug-in of the tests: found by its name, but never offered to users (help, messages).
    bool forTests = false;
};

inline constexpr CatalogFilter kFilterCatalog[] = {
    {"streamoptimizing", "Dropwell.so", "58826078-C9BB-4CD6-8D1C-1534D6F6754F", "stream-optimizing filter", u"StreamOptimizingDLL"},
    {"pageorder", "Sequala.so", "6DA60F02-7A7C-4CFC-A1C4-215D9B5A3D2A", "page order filter", u"PageOrderDLL"},
    {"poster", "Mosaro.so", "DD9A5747-CBFE-416A-B9E1-E88BD9AD7447", "poster filter", u"PosterDLL"},
    {"validation", "Tickwise.so", "35D44781-5122-4AE3-84D9-E91EF8A5ACDD", "print-ticket validation filter", u"PrintTicketValidation"},
    {"pass", "PassFilter.so", "7E1A5C3B-9D24-4F8E-A6B1-3C5D7E9F0A21", "pass-through filter of the tests", u"PassFilter", true},
};

// The logger plug-in that the build puts beside the filters.
inline constexpr const char* kLoggerLibrary = "Scribix.so";

// The entry with this short name (ASCII case ignored).
const CatalogFilter* FindCatalogFilterByName(std::string_view name);
// The entry whose library has this file name (ASCII case ignored; "X.dll" matches "X.so").
const CatalogFilter* FindCatalogFilterByLibrary(std::string_view fileName);

// A class id written with or without braces; nothing when the text is none.
std::optional<CLSID> ParseClassId(std::string_view text);

}  // namespace host
