#include <gtest/gtest.h>

#include <map>
#include <string>

#include "enginescope.h"
#include "expandstring.h"
#include "nlsfile.h"

namespace {

// Strings of a language file of the test's own, loaded as the process's language strings.
class ExpandStringTest : public ::testing::Test {
protected:
    void Load(const std::string& globalLines)
    {
        ScopedDrives::WriteFile(scope_.Drives().D() / "Lang" / "en.nls", "[Global]\n" + globalLines + "[Menu]\nItem=menu %A%\n");
        ASSERT_TRUE(NlsFile::LoadFile("D:\\Lang\\en.nls", "en"));
    }
    EngineScope scope_;
};

TEST_F(ExpandStringTest, ReferencesInTextOrder)
{
    Load("A=x%B%y\nB=1\nC=%A%-%Menu.Item%\n");
    struct Case {
        const char* text;
        const char* expanded;
    };
    const Case cases[] = {
        {"[%A%]", "[x1y]"},
        {"%Unknown% and %A%", "%Unknown% and x1y"},
        {"100% sure %A%", "100% sure %A%"},
        {"%A%-%A%", "x1y-x1y"},
        {"%C%", "x1y-menu x1y"},
        {"%%", "%%"},
        {"no references", "no references"},
        {"50%", "50%"},
        {"%B%%B%", "11"},
        {"%B%%A%%", "1x1y%"},
    };
    for (const Case& c : cases) EXPECT_EQ(ExpandString(c.text), c.expanded) << c.text;
    EXPECT_EQ(NlsFile::GetString("C"), "x1y-menu x1y");
}

TEST_F(ExpandStringTest, CyclesEndCleanly)
{
    Load("Self=<%Self%>\nPing=a%Pong%\nPong=b%Ping%\nFan=%Fan%%Fan%\n");
    CStdStr self = ExpandString("%Self%");
    EXPECT_EQ(self.Find("%Self%"), static_cast<int>(kMaxExpansionDepth)) << self;
    EXPECT_EQ(self.Right(6 + kMaxExpansionDepth), "%Self%" + std::string(kMaxExpansionDepth, '>'));

    CStdStr ping = ExpandString("%Ping%");
    EXPECT_EQ(ping.Left(4), "abab");
    EXPECT_TRUE(ping.Find("%Ping%") > 0 || ping.Find("%Pong%") > 0) << ping;

    // Doubling references stay bounded by the depth limit.
    CStdStr fan = ExpandString("%Fan%");
    EXPECT_EQ(fan.size(), (std::size_t{1} << kMaxExpansionDepth) * 5);
}

// A resolver that answers its values as they are, unexpanded.
class TableResolver : public Resolver {
public:
    explicit TableResolver(std::map<CStdStr, CStdStr> values) : values_(std::move(values)) {}
    CStdStr Lookup(const CStdStr& name) override
    {
        ++lookups;
        auto it = values_.find(name);
        return it == values_.end() ? CStdStr() : it->second;
    }
    int lookups = 0;

private:
    std::map<CStdStr, CStdStr> values_;
};

TEST_F(ExpandStringTest, InsertedValuesAreNeverScannedAgain)
{
    TableResolver resolver({{"A", "%B%"}, {"B", "1"}, {"D", "$TEMP_DIR$"}, {"P", "50%"}});
    EXPECT_EQ(ExpandStringWithResolver("%A% %B%", resolver), "%B% 1");
    EXPECT_EQ(ExpandStringWithResolver("%D% $TEMP_DIR$", resolver), "$TEMP_DIR$ C:\\Temp");
    EXPECT_EQ(ExpandStringWithResolver("%P%B%", resolver), "50%B%");
    // A value that holds a dollar sign cannot pair with one of the text.
    EXPECT_EQ(ExpandStringWithResolver("$%D%", resolver), "$$TEMP_DIR$");
    // Each name is asked for once per text.
    resolver.lookups = 0;
    EXPECT_EQ(ExpandStringWithResolver("%B%-%B%-%B%", resolver), "1-1-1");
    EXPECT_EQ(resolver.lookups, 1);
}

TEST(HashPlaceholder, OnlyEnclosedTextsArePlaceholders)
{
    struct Case {
        const char* text;
        bool notPlaceholder;
    };
    for (const Case& c : {Case{"#DEFAULT#", false}, Case{"##", false}, Case{"#", true}, Case{"#x", true}, Case{"", true},
                          Case{"x#", true}, Case{"value", true}})
        EXPECT_EQ(IsNotHashPlaceholder(c.text), c.notPlaceholder) << c.text;
}

}  // namespace
