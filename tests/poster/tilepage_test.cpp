// The tile pages' names, in process, against a writer that says which names the job already has.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/text/wide.h"
#include "tests/support/partsonlyconsumer.h"
#include "tilepage.h"

namespace {

// A writer whose job has parts under the tile names with the counter values `taken`; every other
// new part is created (as no object: the names are what is looked at).
class NamingWriter final : public testsupport::PartsOnlyConsumer<> {
public:
    explicit NamingWriter(std::set<int> taken, HRESULT failure = S_OK) : _taken(std::move(taken)), _failure(failure) {}

    HRESULT QueryInterface(REFIID, void** ppv) override
    {
        if (ppv != nullptr) *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT GetNewEmptyPart(const OLECHAR* uri, REFIID, IUnknown** part, IPrintWriteStream** stream) override
    {
        *part = nullptr;
        *stream = nullptr;
        const std::string name = platform::text::ToUtf8(uri);
        asked.push_back(name);
        if (FAILED(_failure)) return _failure;
        static const std::regex tileName(R"(/custom_page_\d+_(-?\d+)\.xaml)");
        std::smatch match;
        if (!std::regex_match(name, match, tileName)) return E_INVALIDARG;
        return _taken.count(std::stoi(match[1].str())) ? HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS) : S_OK;
    }

    std::vector<std::string> asked;

private:
    std::set<int> _taken;
    HRESULT _failure;
};

// A tile name that a part of the job already has does not stop the job: the next counter value
// names the tile instead. Any other failure is the answer at once.
TEST(TilePageTest, ANameInUseTakesTheNextCounterValue)
{
    const struct {
        const char* what;
        std::set<int> taken;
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
        NamingWriter writer(test.taken, test.failure);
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
