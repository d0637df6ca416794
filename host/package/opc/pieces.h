// The parts of a package as stored in its ZIP entries: most parts are one entry each, but a part
// of an interleaved package is split over entries named "<part>/[0].piece", "[1].piece", ...
// "[n].last.piece", which may come in any order in the ZIP and be empty. Assembling them gives
// each part the list of entries whose bytes, in order, are its content.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/package/zip/zipsource.h"

namespace host::package::reading {

struct PieceName {
    std::string partName;  // the entry name before "/[n]..."
    std::uint32_t number = 0;
    bool last = false;
};

// The piece that `entryName` names ("[" and "]" around a decimal number, ".piece" or
// ".last.piece", ASCII case ignored), or nothing for an entry that is a whole part.
std::optional<PieceName> ParsePieceName(std::string_view entryName);

// Whether `entryName` has the shape of a piece's name ("<part>/[...].piece" or "[...].last.piece")
// whatever stands between the brackets: one whose index is no number cannot be a part either.
bool LooksLikePieceName(std::string_view entryName);

// A part of the package as its entries hold it, in 24 bytes: its name is a prefix of the name of
// the entry that comes first in the ZIP, its content the bytes of its pieces in order (its only
// entry for a part that is not interleaved).
struct StoredPart {
    std::uint32_t nameEntry = 0;   // libzip's index
    std::uint32_t nameLength = 0;  // bytes of that entry's name
    std::uint32_t firstPiece = 0;  // into StoredParts::Pieces()
    std::uint32_t pieceCount = 0;  // 0 for a part that is one entry (nameEntry)
    std::uint64_t size = 0;
};

struct StoredPiece {
    std::uint32_t entry = 0;  // libzip's index
    std::uint64_t size = 0;
};

// The package's parts in the order their first entries come in the ZIP; read-only once assembled,
// shared by everything that reads the package.
class StoredParts {
public:
    explicit StoredParts(ZipSourcePtr source) : _source(std::move(source)) {}

    const ZipSourcePtr& Source() const { return _source; }
    std::size_t Count() const { return _parts.size(); }
    const StoredPart& Part(std::size_t index) const { return _parts[index]; }
    // The part's name without its leading "/", as the first of its entries spells it.
    std::string_view Name(std::size_t index) const
    {
        const StoredPart& part = _parts[index];
        return _source->EntryName(part.nameEntry).substr(0, part.nameLength);
    }
    // The entries that hold the part's content, in order.
    std::vector<StoredPiece> Pieces(std::size_t index) const;

private:
    friend HRESULT AssembleParts(const ZipSourcePtr&, const std::vector<ZipEntry>&, StoredParts&, PackageError&);

    ZipSourcePtr _source;
    std::vector<StoredPart> _parts;
    std::vector<StoredPiece> _pieces;  // of interleaved parts
};

using StoredPartsPtr = std::shared_ptr<const StoredParts>;

// Assembles the parts from the entries of `source`. A part whose pieces do not run from [0] to
// one [n].last without gaps or repeats, a piece whose index is no decimal number, or an entry name
// that is no part name (empty segments, "." or ".." segments), fails the package.
HRESULT AssembleParts(const ZipSourcePtr& source, const std::vector<ZipEntry>& entries, StoredParts& parts, PackageError& error);

}  // namespace host::package::reading
