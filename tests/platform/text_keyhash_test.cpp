// The key of the hash of part names' keys.
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/text/keyhash.h"

namespace platform::text {
namespace {

int gDraws = 0;

// A system's random source as a test sets it up: 32 bits a call, or none past a number of calls.
template <int kFailingFrom>
std::uint32_t Source()
{
    if (gDraws >= kFailingFrom) throw std::runtime_error("random_device could not be read");
    return static_cast<std::uint32_t>(0x01020304u * static_cast<std::uint32_t>(++gDraws));
}

// The key is drawn from the system's random source; a system that has none to give (the source
// throws, when made or half-way through the key) still gets a key, a new one each draw, and the
// job goes on.
TEST(KeyHashKey, ASystemWithoutARandomSourceStillGetsAKey)
{
    const struct {
        const char* what;
        std::uint32_t (*draw)();
        bool fromSource;
    } cases[] = {
        {"a source that answers", Source<1000>, true},
        {"no source at all", Source<0>, false},
        {"a source that fails half-way", Source<3>, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gDraws = 0;
        std::array<std::uint64_t, 2> first{}, second{};
        ASSERT_NO_THROW(first = DrawHashKey(c.draw));
        gDraws = 0;
        ASSERT_NO_THROW(second = DrawHashKey(c.draw));
        if (c.fromSource) {
            EXPECT_EQ(first, second);
            EXPECT_EQ(first[0], (std::uint64_t{0x01020304u} << 32) ^ 0x02040608u);
        } else {
            EXPECT_NE(first, second);
            EXPECT_NE(first[0], first[1]);
        }
    }
}

}  // namespace
}  // namespace platform::text
