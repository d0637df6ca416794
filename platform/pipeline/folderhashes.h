// The folders of many part names ("a" and "a/b" of "a/b/c"), each once, by the KeyHash of its key
// alone: 8 bytes a distinct folder (at most twice that in slots), however many names share it.
// Two folders of one hash count as one, so an answer of "present" may be wrong once in about 2^64
// lookups; its users take such an answer only as a reason to choose another name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace platform::pipeline {

class FolderHashes {
public:
    // Enters each folder of `key` (a key of part names, segments separated by "/", no leading "/").
    void AddFoldersOf(std::string_view key);
    // Enters one folder by its hash.
    void Add(std::uint64_t hash);
    bool Contains(std::uint64_t hash) const;
    // Distinct folders entered.
    std::size_t Size() const { return _count; }

private:
    static std::uint64_t Stored(std::uint64_t hash) { return hash == 0 ? 1 : hash; }  // 0 marks a free slot
    void Grow();

    std::vector<std::uint64_t> _slots;  // a power of two in size, at most three quarters taken
    std::size_t _count = 0;
};

}  // namespace platform::pipeline
