/*
 * Turns a ZIP's entry list into the package's stored parts, joining the pieces of interleaved
 * parts ("a.fpage/[0].piece" to "a.fpage/[2].last.piece") into one part each. AssembleParts
 * validates every entry name, groups pieces by their part's folded name, and lays out one
 * StoredPart per whole entry or group. A group's pieces go into a shared list that
 * StoredParts::Pieces slices by firstPiece and pieceCount. A group's sequence is checked only when
 * it is laid out.
 */
#include "host/package/opc/pieces.h"

#include <algorithm>
#include <unordered_map>

#include "host/package/packageerror.h"
#include "host/package/opc/partnames.h"

namespace host::package::reading {

namespace {

// `lowerSuffix` must be in lower case; only the tail of `text` is folded to match it.
bool EndsWithFolded(std::string_view text, std::string_view lowerSuffix)
{
    return text.size() >= lowerSuffix.size() && FoldAscii(text.substr(text.size() - lowerSuffix.size())) == lowerSuffix;
}

struct PieceGroup {
    // The part name as the first piece seen spells it.
    std::string name;
    std::uint32_t nameEntry = 0;  // the group's first entry in the ZIP
    std::vector<std::pair<PieceName, ZipEntry>> pieces;
};

HRESULT CheckPieces(PieceGroup& group, PackageError& error)
{
    // After sorting, the piece at position i must be numbered i, and only the final piece may be
    // marked last. [0],[1].last passes and [0],[2].last fails at i = 1. A repeated [0] fails
    // because its second copy sits at position 1. [0].last,[1].last fails at i = 0.
    std::sort(group.pieces.begin(), group.pieces.end(),
              [](const auto& a, const auto& b) { return a.first.number < b.first.number; });
    const std::size_t count = group.pieces.size();
    for (std::size_t i = 0; i < count; ++i) {
        const PieceName& piece = group.pieces[i].first;
        bool shouldBeLast = i + 1 == count;
        if (piece.number != i || piece.last != shouldBeLast) {
            return Fail(error, kBadPackage, "interleaved part /" + group.name + " has missing, repeated or misplaced pieces");
        }
    }
    return S_OK;
}

}  // namespace

std::optional<PieceName> ParsePieceName(std::string_view entryName)
{
    std::size_t slash = entryName.rfind('/');
    // A piece must sit in a folder named for its part, so "[0].piece" in the root, or under a lone
    // leading "/", is no piece.
    if (slash == std::string_view::npos || slash == 0) return std::nullopt;
    std::string_view file = entryName.substr(slash + 1);
    bool last = false;
    // ".last.piece" is tested first because it also ends in ".piece". The 11 and 6 removed are the
    // two suffix lengths.
    if (EndsWithFolded(file, ".last.piece")) {
        last = true;
        file.remove_suffix(11);
    } else if (EndsWithFolded(file, ".piece")) {
        file.remove_suffix(6);
    } else {
        return std::nullopt;
    }
    // At least one character must stand between the brackets.
    if (file.size() < 3 || file.front() != '[' || file.back() != ']') return std::nullopt;
    std::string_view digits = file.substr(1, file.size() - 2);
    // Nine digits keep the number in range; no leading zeros, so each piece has one spelling.
    if (digits.empty() || digits.size() > 9 || (digits.size() > 1 && digits.front() == '0')) return std::nullopt;
    std::uint32_t number = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        // A non-digit, as in "[1a]", fails here. Nine digits reach at most 999,999,999, which fits
        // a uint32_t.
        number = number * 10 + static_cast<std::uint32_t>(c - '0');
    }
    // The part name is the entry name up to its last slash, as stored. "Docs/A.fpage/[3].piece"
    // gives "Docs/A.fpage", number 3, not last.
    return PieceName{std::string(entryName.substr(0, slash)), number, last};
}

// Only the shape is checked, so "[]", "[x]" and "[01]" look like pieces although ParsePieceName
// rejects them. AssembleParts fails such entries instead of taking them for whole parts.
bool LooksLikePieceName(std::string_view entryName)
{
    std::size_t slash = entryName.rfind('/');
    if (slash == std::string_view::npos || slash == 0) return false;
    std::string_view file = entryName.substr(slash + 1);
    if (EndsWithFolded(file, ".last.piece")) {
        file.remove_suffix(11);
    } else if (EndsWithFolded(file, ".piece")) {
        file.remove_suffix(6);
    } else {
        return false;
    }
    return file.size() >= 2 && file.front() == '[' && file.back() == ']';
}

std::vector<StoredPiece> StoredParts::Pieces(std::size_t index) const
{
    const StoredPart& part = _parts[index];
    // A whole part reads as one piece: its own entry at its full size.
    if (part.pieceCount == 0) return {StoredPiece{part.nameEntry, part.size}};
    return std::vector<StoredPiece>(_pieces.begin() + part.firstPiece, _pieces.begin() + part.firstPiece + part.pieceCount);
}

HRESULT AssembleParts(const ZipSourcePtr& source, const std::vector<ZipEntry>& entries, StoredParts& parts, PackageError& error)
{
    // The output starts empty, whatever `parts` held before.
    parts = StoredParts(source);
    // Pieces of one part are grouped under the part's name in any case; the part then takes the
    // place of its first piece among the whole parts.
    std::vector<PieceGroup> groups;
    std::unordered_map<std::string, std::size_t> groupByKey;
    struct Slot {
        bool isGroup;
        std::size_t index;  // into entries or groups
    };
    std::vector<Slot> order;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const ZipEntry& entry = entries[i];
        if (!IsValidStoredName(entry.name)) {
            return Fail(error, kBadPackage, "ZIP entry name " + std::string(entry.name) + " is not a valid part name");
        }
        std::optional<PieceName> piece = ParsePieceName(entry.name);
        if (!piece && LooksLikePieceName(entry.name)) {
            return Fail(error, kBadPackage, "ZIP entry " + std::string(entry.name) + " is a piece whose index is not a number from 0 on");
        }
        if (!piece) {
            // No order is kept until a first piece appears. With no groups, the entries are taken
            // as they stand further down.
            if (!groups.empty()) order.push_back(Slot{false, i});
            continue;
        }
        if (groups.empty()) {
            // The first piece: the whole parts before it keep their places.
            order.reserve(entries.size());
            // The earlier whole parts get their slots here, so the order covers every entry up to
            // this one.
            for (std::size_t before = 0; before < i; ++before) order.push_back(Slot{false, before});
        }
        // Only ASCII case is folded, not escapes, so "A.fpage/[0].piece" and "a.fpage/[1].piece"
        // join one group.
        std::string key = FoldAscii(piece->partName);
        auto [found, added] = groupByKey.emplace(key, groups.size());
        if (added) {
            groups.push_back(PieceGroup{piece->partName, entry.index, {}});
            // A group takes the slot of its first piece, and later pieces add none. Entries x,
            // a/[0].piece, y and a/[1].last.piece give the parts x, a and y.
            order.push_back(Slot{true, found->second});
        }
        groups[found->second].pieces.emplace_back(std::move(*piece), entry);
    }
    auto whole = [](const ZipEntry& entry) {
        return StoredPart{entry.index, static_cast<std::uint32_t>(entry.name.size()), 0, 0, entry.size};
    };
    // With no pieces, every entry is a whole part, in entry order.
    if (groups.empty()) {
        parts._parts.reserve(entries.size());
        for (const ZipEntry& entry : entries) parts._parts.push_back(whole(entry));
        return S_OK;
    }
    parts._parts.reserve(order.size());
    for (const Slot& slot : order) {
        if (!slot.isGroup) {
            parts._parts.push_back(whole(entries[slot.index]));
            continue;
        }
        PieceGroup& group = groups[slot.index];
        // A group whose sequence CheckPieces rejects fails the whole call.
        HRESULT hr = CheckPieces(group, error);
        if (FAILED(hr)) return hr;
        // The name length counts only the folder prefix of the first piece's entry name, which is
        // the part name. firstPiece is where this group's pieces start in the shared list.
        StoredPart part{group.nameEntry, static_cast<std::uint32_t>(group.name.size()), static_cast<std::uint32_t>(parts._pieces.size()),
                        static_cast<std::uint32_t>(group.pieces.size()), 0};
        for (auto& [piece, entry] : group.pieces) {
            // A sum smaller than the running total has wrapped around, and the part is then too
            // large to represent.
            if (part.size + entry.size < part.size) return Fail(error, kBadPackage, "interleaved part /" + group.name + " is too large");
            part.size += entry.size;
            parts._pieces.push_back(StoredPiece{entry.index, entry.size});
        }
        parts._parts.push_back(part);
    }
    return S_OK;
}

}  // namespace host::package::reading
