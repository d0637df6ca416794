// An index of many names by a hash of their keys, for the tables of a package's entries: about
// 10 bytes a name, the names themselves staying wherever their owner keeps them. A lookup
// confirms each hash match with the owner's own comparison, so two names whose hashes are equal
// are never taken for one another.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace host::package {

// SipHash-1-3 over the bytes of a key, fed in pieces, under a key drawn at random once a process.
// A package chooses its names, and with a hash it could know (FNV-1a, say) it could give
// thousands of them one hash: every lookup would then compare them all, and reading the package
// would cost the square of their number (8,192 such names took 109 s). Unknown to the package,
// this hash spreads its names as it would any others.
class KeyHash {
public:
    KeyHash();
    void Add(std::string_view bytes)
    {
        for (unsigned char c : bytes) {
            _pending |= static_cast<std::uint64_t>(c) << (8 * (_length & 7));
            if ((++_length & 7) == 0) {
                Compress(_pending);
                _pending = 0;
            }
        }
    }
    std::uint64_t Value() const;

    static std::uint64_t Of(std::string_view bytes)
    {
        KeyHash hash;
        hash.Add(bytes);
        return hash.Value();
    }

private:
    static std::uint64_t Rotate(std::uint64_t x, int bits) { return (x << bits) | (x >> (64 - bits)); }
    void Round()
    {
        _v0 += _v1;
        _v1 = Rotate(_v1, 13) ^ _v0;
        _v0 = Rotate(_v0, 32);
        _v2 += _v3;
        _v3 = Rotate(_v3, 16) ^ _v2;
        _v0 += _v3;
        _v3 = Rotate(_v3, 21) ^ _v0;
        _v2 += _v1;
        _v1 = Rotate(_v1, 17) ^ _v2;
        _v2 = Rotate(_v2, 32);
    }
    void Compress(std::uint64_t word)
    {
        _v3 ^= word;
        Round();
        _v0 ^= word;
    }

    std::uint64_t _v0, _v1, _v2, _v3;
    std::uint64_t _pending = 0;  // the bytes after the last whole word, first byte lowest
    std::uint64_t _length = 0;
};

// Calls `visit(folderKey, hash)` for each folder of `key`, a key of a valid part name ("a" and
// "a/b" of "a/b/c"), with the KeyHash of the folder's key, until `visit` answers false. The hashes
// are made as the key is read, so that a name of many segments costs its length, not its length
// for each of its segments.
template <typename Visit>
void ForEachFolderKey(std::string_view key, Visit visit)
{
    KeyHash hash;
    for (std::size_t at = 0; at < key.size(); ++at) {
        if (key[at] == '/' && !visit(key.substr(0, at), hash.Value())) return;
        hash.Add(key.substr(at, 1));
    }
}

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
