// The package's parts by name: the lookup that relationship targets and markup references go
// through, where names match without regard to ASCII case or percent-encoding. It keeps about 16
// bytes a part and 8 to 16 a distinct folder; the names stay where libzip keeps them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/package/opc/nameindex.h"
#include "host/package/opc/pieces.h"
#include "platform/pipeline/folderhashes.h"

namespace host::package::reading {

class PackageDirectory {
public:
    // Two stored parts whose names match each other fail the package, and so does a part whose
    // name is a folder of another's.
    HRESULT Build(StoredPartsPtr parts, PackageError& error);

    const StoredParts& Parts() const { return *_parts; }
    const StoredPartsPtr& SharedParts() const { return _parts; }
    // The index in Parts() of the part named `name` (with or without its leading "/").
    std::optional<std::size_t> Find(std::string_view name) const;
    std::optional<std::size_t> Find(std::u16string_view name) const;
    // The same by a name's key (LookupKey) and its KeyHash.
    std::optional<std::size_t> FindKey(std::string_view key, std::uint64_t hash) const;
    // Whether the key (LookupKey) is a folder of a part's name, by its KeyHash alone: a false
    // "yes" comes about once in 2^64 lookups.
    bool IsFolder(std::uint64_t hash) const { return _folders.Contains(hash); }

private:
    std::optional<std::size_t> FindKey(const std::string& key) const;

    StoredPartsPtr _parts;
    NameIndex _byKey;  // by LookupKey; ids are the parts' indexes
    platform::pipeline::FolderHashes _folders;  // every folder of every part's name, once
};

}  // namespace host::package::reading
