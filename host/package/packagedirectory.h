// The package's parts by name: the lookup that relationship targets and markup references go
// through, where names match without regard to ASCII case or percent-encoding.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/package/pieces.h"

namespace host::package::reading {

class PackageDirectory {
public:
    // Two stored parts whose names match each other fail the package.
    HRESULT Build(std::vector<StoredPart> parts, PackageError& error);

    const std::vector<StoredPart>& Parts() const { return _parts; }
    // The index in Parts() of the part named `name` (with or without its leading "/").
    std::optional<std::size_t> Find(std::string_view name) const;
    std::optional<std::size_t> Find(std::u16string_view name) const;

private:
    std::vector<StoredPart> _parts;
    std::unordered_map<std::string, std::size_t> _byKey;
};

}  // namespace host::package::reading
