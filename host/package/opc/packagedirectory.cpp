/*
 * Indexes a package's stored parts by lookup key, so that names differing only in ASCII case or
 * percent-encoding find the same part. Build must run before any lookup: it fills the key index
 * and then the folder hashes that IsFolder reads, and it rejects clashing names. Every lookup
 * confirms a hash match against the stored name.
 */
#include "host/package/opc/packagedirectory.h"

#include "host/package/packageerror.h"
#include "host/package/opc/partnames.h"

namespace host::package::reading {

HRESULT PackageDirectory::Build(StoredPartsPtr parts, PackageError& error)
{
    // Replacing all three members lets Build start over on a new set of parts.
    _parts = std::move(parts);
    _byKey = NameIndex();
    _folders = platform::pipeline::FolderHashes();
    _byKey.Reserve(_parts->Count());
    // Keys go in by part index, so the index's ids are the parts' indexes, which FindKey hands
    // back.
    for (std::size_t i = 0; i < _parts->Count(); ++i) {
        const std::string key = LookupKey(_parts->Name(i));
        if (std::optional<std::size_t> found = FindKey(key)) {
            const std::string first(_parts->Name(*found));
            const std::string second(_parts->Name(i));
            // Equal stored names mean the ZIP holds one name twice. Otherwise the two names differ
            // only in case or escapes, as "A.png" and "a.png" do.
            if (first == second) return Fail(error, kBadPackage, "the package stores /" + first + " twice");
            return Fail(error, kBadPackage, "the package has two parts named /" + first + " and /" + second);
        }
        _byKey.Insert(KeyHash::Of(key));
    }
    // A part's name names no folder of another part ("/a.fpage" beside "/a.fpage/b.png"). The
    // folders are kept by hash, so that the job's new parts keep to the same rule.
    for (std::size_t i = 0; i < _parts->Count(); ++i) {
        const std::string_view name = _parts->Name(i);
        std::optional<std::size_t> folder;
        // Every folder key of each name goes into _folders, the matching one included. The
        // callback returns false once a folder key names a part.
        ForEachFolderKey(LookupKey(name), [&](std::string_view key, std::uint64_t hash) {
            folder = FindKey(key, hash);
            _folders.Add(hash);
            return !folder;
        });
        if (folder) {
            return Fail(error, kBadPackage,
                        "the package has a part /" + std::string(_parts->Name(*folder)) + " and a part inside it, /" + std::string(name));
        }
    }
    return S_OK;
}

std::optional<std::size_t> PackageDirectory::FindKey(std::string_view key, std::uint64_t hash) const
{
    // The hash only narrows the candidates. The predicate compares each candidate's stored name
    // with the key, so two keys that share a hash are told apart.
    std::optional<std::uint32_t> found = _byKey.Find(hash, [&](std::uint32_t index) { return HasLookupKey(_parts->Name(index), key); });
    if (!found) return std::nullopt;
    return *found;
}

std::optional<std::size_t> PackageDirectory::FindKey(const std::string& key) const { return FindKey(key, KeyHash::Of(key)); }

std::optional<std::size_t> PackageDirectory::Find(std::string_view name) const { return FindKey(LookupKey(name)); }

std::optional<std::size_t> PackageDirectory::Find(std::u16string_view name) const { return FindKey(LookupKey(name)); }

}  // namespace host::package::reading
