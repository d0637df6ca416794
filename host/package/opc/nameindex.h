// An index of many names by a hash of their keys, for the tables of a package's entries: about
// 10 bytes a name, the names themselves staying wherever their owner keeps them. A lookup
// confirms each hash match with the owner's own comparison, so two names whose hashes are equal
// are never taken for one another.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/text/keyhash.h"

namespace host::package {

using platform::text::ForEachFolderKey;
using platform::text::KeyHash;

class NameIndex {
public:
    // Room for `count` names without growing.
    void Reserve(std::size_t count);

    // The id entered with `hash` for which `matches(id)` is true, or nothing.
    template <typename Matches>
    std::optional<std::uint32_t> Find(std::uint64_t hash, Matches matches) const
    {
        if (_slots.empty()) return std::nullopt;
        const std::size_t mask = _slots.size() - 1;
        for (std::size_t slot = static_cast<std::size_t>(hash) & mask;; slot = (slot + 1) & mask) {
            const std::uint32_t entry = _slots[slot];
            if (entry == 0) return std::nullopt;
            if (_hashes[entry - 1] == static_cast<std::uint32_t>(hash) && matches(entry - 1)) return entry - 1;
        }
    }

    // Enters the next id (0, 1, 2... in the order of entry) under `hash`; answers it.
    std::uint32_t Insert(std::uint64_t hash);

    std::size_t Size() const { return _hashes.size(); }

private:
    void Place(std::uint32_t id);
    void Grow(std::size_t slots);

    std::vector<std::uint32_t> _hashes;  // by id: the low half of each name's hash
    std::vector<std::uint32_t> _slots;   // id + 1, 0 for a free slot; a power of two in size
};

}  // namespace host::package
