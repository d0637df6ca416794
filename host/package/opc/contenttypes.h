// The package's content types ([Content_Types].xml): a default per file extension and overrides
// per part name.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "host/package/opc/xmlscan.h"
#include "host/package/packageerror.h"

namespace host::package::reading {

class ContentTypeMap {
public:
    // Reads the content types part; a part of another shape fails with a message. A failure of
    // `read` comes back as it is, `error` untouched.
    HRESULT Parse(const XmlPieceReader& read, PackageError& error);

    // The content type of the part stored as `name`: its override, else the default for its
    // extension (ASCII case ignored in both), else empty.
    std::u16string Find(std::string_view name) const;

private:
    std::unordered_map<std::string, std::u16string> _defaults;   // folded extension
    std::unordered_map<std::string, std::u16string> _overrides;  // LookupKey of the part name
};

}  // namespace host::package::reading
