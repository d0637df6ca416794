// Names that FNV-1a (64-bit, the usual offset and prime) gives one low half, as a package could
// choose them to make a hash table of its names compare every name with every other: the low 32
// bits of FNV-1a's state depend on nothing but the low 32 bits before, so two blocks that take one
// state to the same low half keep any longer names equal there, and `stages` such pairs make
// 2^stages names. Each pair is found by the birthday bound (about 2^16 tries), the whole in
// milliseconds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace testsupport {

inline std::uint32_t FnvLowHalf(std::uint32_t state, std::string_view bytes)
{
    for (unsigned char c : bytes) state = (state ^ c) * 0x000001b3u;  // the prime's low half
    return state;
}

inline std::uint32_t FnvLowHalfOf(std::string_view bytes) { return FnvLowHalf(0x84222325u, bytes); }

// 2^stages names of 5 * stages letters and digits after `prefix`, all of one FnvLowHalfOf.
inline std::vector<std::string> FnvCollidingNames(int stages, const std::string& prefix = "")
{
    static constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::uint32_t state = FnvLowHalfOf(prefix);
    std::uint64_t counter = 0;
    std::vector<std::pair<std::string, std::string>> pairs;
    for (int stage = 0; stage < stages; ++stage) {
        std::unordered_map<std::uint32_t, std::string> seen;
        for (;;) {
            std::string block;
            // Blocks drawn apart (splitmix64 of a count): counted ones map to states too regular
            // to meet by the birthday bound.
            std::uint64_t n = (counter += 0x9e3779b97f4a7c15ull);
            n = (n ^ (n >> 30)) * 0xbf58476d1ce4e5b9ull;
            n = (n ^ (n >> 27)) * 0x94d049bb133111ebull;
            n ^= n >> 31;
            for (int k = 0; k < 5; ++k, n /= kAlphabet.size()) block += kAlphabet[n % kAlphabet.size()];
            const std::uint32_t next = FnvLowHalf(state, block);
            auto [at, fresh] = seen.emplace(next, block);
            if (!fresh && at->second != block) {
                pairs.emplace_back(at->second, block);
                state = next;
                break;
            }
        }
    }
    std::vector<std::string> names{prefix};
    for (const auto& [first, second] : pairs) {
        std::vector<std::string> longer;
        longer.reserve(names.size() * 2);
        for (const std::string& name : names) {
            longer.push_back(name + first);
            longer.push_back(name + second);
        }
        names = std::move(longer);
    }
    return names;
}

}  // namespace testsupport
