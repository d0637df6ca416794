// Names of parts found the way a reader of the package finds them: percent-escapes decoded and
// ASCII letters folded, as in relationship targets. The table keeps about 10 bytes a name; its
// owner keeps the names and tells them when a lookup needs to confirm a match.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/package/opc/nameindex.h"
#include "platform/com/hresult.h"

namespace host::package {

class PartKeys {
public:
    // Tells the name entered as `ref`; a failure when it cannot be read.
    using NameOf = std::function<HRESULT(std::uint32_t ref, std::string& name)>;

    explicit PartKeys(NameOf nameOf) : _nameOf(std::move(nameOf)) {}

    // Enters `name` (UTF-8, with or without its leading "/") as `ref`.
    void Add(std::string_view name, std::uint32_t ref);
    // Whether a name entered matches `partName`; a failure when a name could not be told.
    HRESULT Contains(std::u16string_view partName, bool& found) const;

private:
    NameOf _nameOf;
    NameIndex _index;
    std::vector<std::uint32_t> _refs;  // by the index's ids
};

}  // namespace host::package
