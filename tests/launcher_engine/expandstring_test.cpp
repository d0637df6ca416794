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
    // A name met again inside its own value stays as written, however it came back.
    Load("A=x%B%y\nB=1\nSelf=<%Self%>\nPing=a%Pong%\nPong=b%Ping%\nFan=%Fan%%Fan%\nN0=%N0%%N1%%N2%\nN1=%N0%%N1%%N2%\nN2=%N0%%N1%%N2%\n"
         "Back=%A%+%Back%\n");
    struct Case {
        const char* text;
        const char* expanded;
    };
    const Case cases[] = {
        {"%Self%", "<%Self%>"},
        {"[%Self%|%Self%]", "[<%Self%>|<%Self%>]"},
        {"%Ping%", "ab%Ping%"},
        {"%Pong%", "ba%Pong%"},
        {"%Fan%", "%Fan%%Fan%"},
        {"%N0%", "%N0%%N0%%N1%%N0%%N1%%N2%%N0%%N1%%N2%"},
        {"%Back%", "x1y+%Back%"},
    };
    for (const Case& c : cases) EXPECT_EQ(ExpandString(c.text), c.expanded) << c.text;
}

// Values made for the breadth tests: names that all refer to each other, and levels of names each
// referring several times to the next.
std::map<CStdStr, CStdStr> Clique(int names)
{
    std::map<CStdStr, CStdStr> values;
    CStdStr all;
    for (int i = 0; i < names; ++i) all += "%N" + std::to_string(i) + "%";
    for (int i = 0; i < names; ++i) values["N" + std::to_string(i)] = all;
    return values;
}

std::map<CStdStr, CStdStr> Levels(int levels, int references)
{
    std::map<CStdStr, CStdStr> values;
    for (int i = 0; i < levels; ++i) {
        CStdStr value;
        for (int r = 0; r < references; ++r) value += "%L" + std::to_string(i + 1) + "%";
        values["L" + std::to_string(i)] = value;
    }
    values["L" + std::to_string(levels)] = "leaf";
    return values;
}

TEST_F(ExpandStringTest, NamesReferringToEachOtherStayLinear)
{
    // Through the language strings: five names that all refer to each other once grew to
    // 5^10 references.
    std::string lines;
    for (const auto& [name, value] : Clique(5)) lines += name + "=" + value + "\n";
    Load(lines);
    CStdStr five = ExpandString("%N0%");
    EXPECT_LE(five.size(), 16 * 5 * 20u) << five.size();
    EXPECT_EQ(five.Left(8), "%N0%%N0%");
}

// A resolver that expands the values it answers, as the language strings do, and counts its work.
class ExpandingResolver : public Resolver {
public:
    explicit ExpandingResolver(std::map<CStdStr, CStdStr> values) : values_(std::move(values)) {}
    CStdStr Lookup(const CStdStr& name) override
    {
        ++lookups;
        auto it = values_.find(name);
        return it == values_.end() ? CStdStr() : ExpandStringWithResolver(it->second, *this);
    }
    std::size_t SourceSize() const
    {
        std::size_t size = 0;
        for (const auto& [name, value] : values_) size += value.size();
        return size;
    }
    std::size_t lookups = 0;

private:
    std::map<CStdStr, CStdStr> values_;
};

TEST_F(ExpandStringTest, BreadthIsBoundedByTheInputAndTheValues)
{
    struct Case {
        const char* what;
        std::map<CStdStr, CStdStr> values;
        const char* text;
    };
    const Case cases[] = {
        {"five names referring to each other", Clique(5), "%N0%"},
        {"thirty names referring to each other", Clique(30), "<%N7%>"},
        {"eleven levels of five references", Levels(11, 5), "%L0%"},
        {"thirty levels of two references", Levels(30, 2), "%L0% and %L0%"},
    };
    for (const Case& c : cases) {
        ExpandingResolver resolver(c.values);
        CStdStr out = ExpandStringWithResolver(c.text, resolver);
        std::size_t source = std::string(c.text).size() + resolver.SourceSize();
        EXPECT_LE(out.size(), source + kExpansionAllowance + kExpansionGrowth * source) << c.what;
        // Each name is looked up once.
        EXPECT_LE(resolver.lookups, c.values.size()) << c.what;
    }
    // Within the bounds nothing is lost: eight levels of two references expand in full.
    ExpandingResolver doubling(Levels(8, 2));
    EXPECT_EQ(ExpandStringWithResolver("%L0%", doubling).size(), 256 * 4u);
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
