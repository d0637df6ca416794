// The pad pages' names, in process, against a writer that says which names the job already has.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "padpagepart.h"
#include "platform/text/wide.h"
#include "tests/support/partsonlyconsumer.h"

namespace {

// A writer whose job has parts (or relationships parts of parts) under the pad page names with the
// counter values `taken`; every other new part is created (as no object: the names are what is
// looked at).
class PadNamingWriter final : public testsupport::PartsOnlyConsumer<> {
public:
    explicit PadNamingWriter(std::set<long> taken, HRESULT failure = S_OK) : _taken(std::move(taken)), _failure(failure) {}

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
        static const std::regex padName(R"(/Pad_page_\d+_(-?\d+)\.xaml)");
        std::smatch match;
        if (!std::regex_match(name, match, padName)) return E_INVALIDARG;
        return _taken.count(std::stol(match[1].str())) ? HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS) : S_OK;
    }

    std::vector<std::string> asked;

private:
    std::set<long> _taken;
    HRESULT _failure;
};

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
        PadNamingWriter writer(test.taken, test.failure);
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
