/*
 * Keeps a set of 64-bit folder hashes in one open-addressed table with linear probing. Add and
 * AddFoldersOf insert, and Contains probes the same sequence. Grow doubles the table before it
 * passes three quarters full, so every probe meets a free (zero) slot and ends.
 */
#include "platform/pipeline/folderhashes.h"

#include "platform/text/keyhash.h"

namespace platform::pipeline {

void FolderHashes::AddFoldersOf(std::string_view key)
{
    platform::text::ForEachFolderKey(key, [&](std::string_view, std::uint64_t hash) {
        Add(hash);
        return true;
    });
}

void FolderHashes::Add(std::uint64_t hash)
{
    // Grows when one more entry would pass three quarters: an empty table goes to 16 slots, and at
    // 16 slots the 13th add (13*4=52 > 48) doubles it to 32.
    if ((_count + 1) * 4 > _slots.size() * 3) Grow();
    // Hashes 0 and 1 are both stored as 1, so they count as one folder.
    const std::uint64_t stored = Stored(hash);
    const std::size_t mask = _slots.size() - 1;
    for (std::size_t slot = static_cast<std::size_t>(stored) & mask;; slot = (slot + 1) & mask) {
        if (_slots[slot] == stored) return;
        if (_slots[slot] == 0) {
            _slots[slot] = stored;
            ++_count;
            return;
        }
    }
}

bool FolderHashes::Contains(std::uint64_t hash) const
{
    if (_slots.empty()) return false;
    const std::uint64_t stored = Stored(hash);
    const std::size_t mask = _slots.size() - 1;
    for (std::size_t slot = static_cast<std::size_t>(stored) & mask;; slot = (slot + 1) & mask) {
        if (_slots[slot] == stored) return true;
        if (_slots[slot] == 0) return false;
    }
}

void FolderHashes::Grow()
{
    std::vector<std::uint64_t> old = std::move(_slots);
    _slots.assign(old.empty() ? 16 : old.size() * 2, 0);
    const std::size_t mask = _slots.size() - 1;
    for (std::uint64_t stored : old) {
        if (stored == 0) continue;
        std::size_t slot = static_cast<std::size_t>(stored) & mask;
        while (_slots[slot] != 0) slot = (slot + 1) & mask;
        _slots[slot] = stored;
    }
}

}  // namespace platform::pipeline
