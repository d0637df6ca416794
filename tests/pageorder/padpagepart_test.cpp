// The pad pages' names, in process, against a writer that says which names the job already has.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "padpagepart.h"
#include "tests/support/countednamingwriter.h"

namespace {

// A pad page name that the job already has does not stop the padding: the next counter value
// names the page instead, as with the poster's tiles. Any other failure is the answer at once.
TEST(PadPagePartTest, ANameInUseTakesTheNextCounterValue)
{
    const struct {
        const char* what;
        std::set<long> taken;
        HRESULT failure;
        HRESULT answer;
        std::size_t attempts;
    } cases[] = {
        {"a free name", {}, S_OK, S_OK, 1},
        {"the first name in use", {3}, S_OK, S_OK, 2},
        {"three names in use one after another", {3, 4, 5}, S_OK, S_OK, 4},
        {"a later name in use only", {4}, S_OK, S_OK, 1},
        {"another failure", {}, E_OUTOFMEMORY, E_OUTOFMEMORY, 1},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        testsupport::CountedNamingWriter writer("Pad_page", test.taken, test.failure);
        LONG counter = 3;
        IFixedPage* page = nullptr;
        IPrintWriteStream* stream = nullptr;
        EXPECT_EQ(NewPadPagePart(&writer, counter, u"test", &page, &stream), test.answer);
        ASSERT_EQ(writer.asked.size(), test.attempts);
        EXPECT_EQ(counter, LONG(3 + test.attempts));  // every name asked for took a value
        for (std::size_t i = 0; i < writer.asked.size(); ++i) {
            EXPECT_TRUE(std::regex_match(writer.asked[i], std::regex(R"(/Pad_page_\d+_)" + std::to_string(3 + i) + R"(\.xaml)")))
                << writer.asked[i];
        }
    }
    LONG counter = 0;
    IFixedPage* page = nullptr;
    IPrintWriteStream* stream = nullptr;
    EXPECT_EQ(NewPadPagePart(nullptr, counter, u"test", &page, &stream), E_POINTER);
    EXPECT_EQ(counter, 0);
}

}  // namespace
