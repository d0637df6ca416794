// The package's parts by name: the lookup that relationship targets and markup references go
// through, where names match without regard to ASCII case or percent-encoding. It keeps about 16
// bytes a part; the names stay where libzip keeps them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/package/opc/nameindex.h"
#include "host/package/opc/pieces.h"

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

private:
    std::optional<std::size_t> FindKey(const std::string& key) const;
    std::optional<std::size_t> FindKey(std::string_view key, std::uint64_t hash) const;

    StoredPartsPtr _parts;
    NameIndex _byKey;  // by LookupKey; ids are the parts' indexes
};

}  // namespace host::package::reading
