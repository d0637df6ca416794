#include "platform/text/keyhash.h"

#include <array>
#include <random>

namespace platform::text {

namespace {

// The hash's key: drawn once, on first use, from the system's random source.
const std::array<std::uint64_t, 2>& HashKey()
{
    static const std::array<std::uint64_t, 2> key = [] {
        std::random_device source;
        std::array<std::uint64_t, 2> drawn{};
        for (std::uint64_t& half : drawn) half = (static_cast<std::uint64_t>(source()) << 32) ^ source();
        return drawn;
    }();
    return key;
}

}  // namespace

KeyHash::KeyHash()
{
    const std::array<std::uint64_t, 2>& key = HashKey();
    _v0 = key[0] ^ 0x736f6d6570736575ull;
    _v1 = key[1] ^ 0x646f72616e646f6dull;
    _v2 = key[0] ^ 0x6c7967656e657261ull;
    _v3 = key[1] ^ 0x7465646279746573ull;
}

std::uint64_t KeyHash::Value() const
{
    KeyHash last = *this;
    last.Compress(last._pending | (_length << 56));
    last._v2 ^= 0xff;
    for (int i = 0; i < 3; ++i) last.Round();
    return last._v0 ^ last._v1 ^ last._v2 ^ last._v3;
}

}  // namespace platform::text
