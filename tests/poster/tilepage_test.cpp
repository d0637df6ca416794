// The tile pages' names, in process, against a writer that says which names the job already has.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/support/countednamingwriter.h"
#include "tilepage.h"

namespace {

// A tile name that a part of the job already has does not stop the job: the next counter value
// names the tile instead. Any other failure is the answer at once.
TEST(TilePageTest, ANameInUseTakesTheNextCounterValue)
{
    const struct {
        const char* what;
        std::set<long> taken;
        HRESULT failure;
        HRESULT answer;
        std::size_t attempts;
    } cases[] = {
        {"a free name", {}, S_OK, S_OK, 1},
        {"the first name in use", {5}, S_OK, S_OK, 2},
        {"three names in use one after another", {5, 6, 7}, S_OK, S_OK, 4},
        {"a later name in use only", {6}, S_OK, S_OK, 1},
        {"another failure", {}, E_OUTOFMEMORY, E_OUTOFMEMORY, 1},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        testsupport::CountedNamingWriter writer("custom_page", test.taken, test.failure);
        std::atomic<LONG> counter{5};
        IFixedPage* tile = nullptr;
        IPrintWriteStream* stream = nullptr;
        EXPECT_EQ(NewTilePage(&writer, counter, &tile, &stream), test.answer);
        ASSERT_EQ(writer.asked.size(), test.attempts);
        EXPECT_EQ(counter.load(), LONG(5 + test.attempts));  // every name asked for took a value
        for (std::size_t i = 0; i < writer.asked.size(); ++i) {
            EXPECT_TRUE(std::regex_match(writer.asked[i], std::regex(R"(/custom_page_\d+_)" + std::to_string(5 + i) + R"(\.xaml)")))
                << writer.asked[i];
        }
    }
    IFixedPage* tile = nullptr;
    IPrintWriteStream* stream = nullptr;
    std::atomic<LONG> counter{0};
    EXPECT_EQ(NewTilePage(nullptr, counter, &tile, &stream), E_POINTER);
}

}  // namespace
