// A hash of names' keys that a package cannot aim at, made as a key is read, and the folders of
// a key with their hashes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform::text {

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

// A key for KeyHash from `draw` (32 random bits a call). A system may have no random source to
// give (`draw` throws then, as std::random_device does): the key then comes from the clocks, the
// process and its addresses, which a package cannot know either, instead of the job ending.
std::array<std::uint64_t, 2> DrawHashKey(std::uint32_t (*draw)());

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

}  // namespace platform::text
