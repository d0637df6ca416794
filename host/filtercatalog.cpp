/*
 * Looks filters up in kFilterCatalog by short name or by library file name, both ignoring ASCII
 * case, and reads class ids through the platform GUID parser.
 */
#include "host/filtercatalog.h"

#include <cctype>

namespace host {

namespace {

std::string Folded(std::string_view text)
{
    std::string folded(text);
    // The cast to unsigned char keeps tolower defined for bytes above 127.
    for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return folded;
}

// "x.dll" is looked up as "x.so", as the library loader does.
std::string LibraryKey(std::string_view fileName)
{
    std::string key = Folded(fileName);
    // "Foo.DLL" becomes "foo.so", while a name that is only ".dll" stays as it is.
    if (key.size() > 4 && key.ends_with(".dll")) key.replace(key.size() - 4, 4, ".so");
    return key;
}

}  // namespace

const CatalogFilter* FindCatalogFilterByName(std::string_view name)
{
    for (const CatalogFilter& filter : kFilterCatalog) {
        if (Folded(filter.name) == Folded(name)) return &filter;
    }
    return nullptr;
}

const CatalogFilter* FindCatalogFilterByLibrary(std::string_view fileName)
{
    for (const CatalogFilter& filter : kFilterCatalog) {
        if (LibraryKey(filter.library) == LibraryKey(fileName)) return &filter;
    }
    return nullptr;
}

std::optional<CLSID> ParseClassId(std::string_view text)
{
    CLSID id{};
    // The size is passed because a string_view need not end with a null.
    if (!platform::com::ParseGuid(text.data(), text.size(), id)) return std::nullopt;
    return id;
}

}  // namespace host
