/*
 * Draws the process-wide key for KeyHash and finishes its hash. HashKey draws the key once, on
 * first use, through DrawHashKey. When the random source throws, DrawHashKey instead mixes the
 * clocks, process id, thread id and two addresses. Each KeyHash constructor seeds its four state
 * words from that one key, and Value finalizes a copy of the state so that hashing can go on after
 * it.
 */
#include "platform/text/keyhash.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <random>
#include <thread>

namespace platform::text {

namespace {

std::uint32_t SystemRandom()
{
    static std::random_device source;
    return source();
}

// SplitMix64's step: every bit of the sum reaches every bit of the answer.
std::uint64_t Mix(std::uint64_t& state, std::uint64_t value)
{
    state += value + 0x9e3779b97f4a7c15ull;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

// The hash's key: drawn once, on first use, from the system's random source.
const std::array<std::uint64_t, 2>& HashKey()
{
    static const std::array<std::uint64_t, 2> key = DrawHashKey(SystemRandom);
    return key;
}

}  // namespace

std::array<std::uint64_t, 2> DrawHashKey(std::uint32_t (*draw)())
{
    std::array<std::uint64_t, 2> drawn{};
    try {
        // Each half joins two 32-bit draws, the first in the high 32 bits.
        for (std::uint64_t& half : drawn) half = (static_cast<std::uint64_t>(draw()) << 32) ^ draw();
        return drawn;
    } catch (...) {
        // No random source: the next best that a package cannot know or choose.
    }
    // The fetch_add gives each fallback call its own count, so two fallback keys drawn in one
    // process within the same clock tick still differ.
    static std::atomic<std::uint64_t> calls{0};
    int local = 0;
    std::uint64_t state = 0;
    const std::uint64_t facts[] = {
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()),
        static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()),
        static_cast<std::uint64_t>(::getpid()),
        std::hash<std::thread::id>()(std::this_thread::get_id()),
        reinterpret_cast<std::uintptr_t>(&local),
        reinterpret_cast<std::uintptr_t>(&calls),
        calls.fetch_add(1),
    };
    for (std::uint64_t fact : facts) Mix(state, fact);
    // Mixing zero still adds the constant to state, so the two halves come out different.
    for (std::uint64_t& half : drawn) half = Mix(state, 0);
    return drawn;
}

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
    // Works on a copy, because ForEachFolderKey reads a value at each slash and then keeps adding
    // bytes to the same hash.
    KeyHash last = *this;
    // The last word holds the pending bytes and, in its top byte, the length mod 256: for "ab" it
    // is 0x0200000000006261.
    last.Compress(last._pending | (_length << 56));
    last._v2 ^= 0xff;
    // One round per word in Compress and three rounds here are the 1 and 3 of SipHash-1-3.
    for (int i = 0; i < 3; ++i) last.Round();
    return last._v0 ^ last._v1 ^ last._v2 ^ last._v3;
}

}  // namespace platform::text
