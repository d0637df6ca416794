// The parts of a package as stored in its ZIP entries: most parts are one entry each, but a part
// of an interleaved package is split over entries named "<part>/[0].piece", "[1].piece", ...
// "[n].last.piece", which may come in any order in the ZIP and be empty. Assembling them gives
// each part the list of entries whose bytes, in order, are its content.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/package/zipsource.h"

namespace host::package::reading {

struct PieceName {
    std::string partName;  // the entry name before "/[n]..."
    std::uint32_t number = 0;
    bool last = false;
};

// The piece that `entryName` names ("[" and "]" around a decimal number, ".piece" or
// ".last.piece", ASCII case ignored), or nothing for an entry that is a whole part.
std::optional<PieceName> ParsePieceName(std::string_view entryName);

struct StoredPart {
    std::string name;  // the part's name without its leading "/", as the first of its entries spells it
    std::vector<ZipEntry> entries;  // in content order
    std::uint64_t size = 0;
    bool interleaved = false;
};

// The package's parts in the order their first entries come in the ZIP. A part whose pieces do
// not run from [0] to one [n].last without gaps or repeats, or an entry name that is no part name
// (empty segments, "." or ".." segments), fails the package.
HRESULT AssembleParts(const std::vector<ZipEntry>& entries, std::vector<StoredPart>& parts, PackageError& error);

}  // namespace host::package::reading
