/*
 * Indexes the stored parts by LookupKey, so names that differ only in ways the key folds find the
 * same part. Build fails when two parts share a key. Find accepts a UTF-8 or a UTF-16 name and
 * goes through the same key.
 */
#include "host/package/packagedirectory.h"

#include "host/package/packageerror.h"
#include "host/package/partnames.h"

namespace host::package::reading {

HRESULT PackageDirectory::Build(std::vector<StoredPart> parts, PackageError& error)
{
    _parts = std::move(parts);
    _byKey.clear();
    for (std::size_t i = 0; i < _parts.size(); ++i) {
        // On a clash emplace keeps the first part's index, which names the earlier part in the
        // message.
        auto [found, added] = _byKey.emplace(LookupKey(_parts[i].name), i);
        if (!added) {
            const std::string& first = _parts[found->second].name;
            // Identical spellings mean one name stored twice; otherwise the two names differ only
            // in what LookupKey folds.
            if (first == _parts[i].name) return Fail(error, kBadPackage, "the package stores /" + first + " twice");
            return Fail(error, kBadPackage, "the package has two parts named /" + first + " and /" + _parts[i].name);
        }
    }
    return S_OK;
}

std::optional<std::size_t> PackageDirectory::Find(std::string_view name) const
{
    auto found = _byKey.find(LookupKey(name));
    if (found == _byKey.end()) return std::nullopt;
    return found->second;
}

std::optional<std::size_t> PackageDirectory::Find(std::u16string_view name) const
{
    auto found = _byKey.find(LookupKey(name));
    if (found == _byKey.end()) return std::nullopt;
    return found->second;
}

}  // namespace host::package::reading
