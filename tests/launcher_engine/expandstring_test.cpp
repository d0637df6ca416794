#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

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
    // References between names that lead back to each other stay as written; names outside the
    // cycle are expanded as anywhere else.
    Load("A=x%B%y\nB=1\nSelf=<%Self%>\nPing=a%Pong%\nPong=b%Ping%\nFan=%Fan%%Fan%\nN0=%N0%%N1%%N2%\nN1=%N0%%N1%%N2%\nN2=%N0%%N1%%N2%\n"
         "Back=%A%+%Back%\nIntoPing=>%Ping%\n");
    struct Case {
        const char* text;
        const char* expanded;
    };
    const Case cases[] = {
        {"%Self%", "<%Self%>"},
        {"[%Self%|%Self%]", "[<%Self%>|<%Self%>]"},
        {"%Ping%", "a%Pong%"},
        {"%Pong%", "b%Ping%"},
        {"%Pong%%Ping%", "b%Ping%a%Pong%"},
        {"%IntoPing%|%Pong%", ">a%Pong%|b%Ping%"},
        {"%Fan%", "%Fan%%Fan%"},
        {"%N0%", "%N0%%N1%%N2%"},
        {"%Back%", "x1y+%Back%"},
    };
    for (const Case& c : cases) EXPECT_EQ(ExpandString(c.text), c.expanded) << c.text;
    EXPECT_EQ(NlsFile::GetString("Ping"), "a%Pong%");
    EXPECT_EQ(NlsFile::GetString("Self"), "<%Self%>");
}

// Names in cycles of several shapes, with what some of them read as alone.
struct CycleGraph {
    const char* what;
    std::vector<std::pair<std::string, std::string>> values;
    std::map<std::string, std::string> alone;
    bool namesIgnoreCase = false;  // only as the language strings find them
};

std::vector<CycleGraph> CycleGraphs()
{
    return {
        {"three names in a ring", {{"A", "a%B%"}, {"B", "b%C%"}, {"C", "c%A%"}}, {{"A", "a%B%"}, {"C", "c%A%"}}},
        {"two rings through one name",
         {{"Hub", "h%L1%%R1%"}, {"L1", "l1%L2%"}, {"L2", "l2%Hub%"}, {"R1", "r1%Hub%"}, {"Out", "o"}},
         {{"Hub", "h%L1%%R1%"}, {"L2", "l2%Hub%"}}},
        {"a ring with a way in and a way out",
         {{"In", "i%P%"}, {"P", "p%Q%%Out%"}, {"Q", "q%P%%Out%"}, {"Out", "o"}},
         {{"In", "ip%Q%o"}, {"Q", "q%P%o"}}},
        {"a ring whose names refer to themselves too",
         {{"S", "s%S%%T%"}, {"T", "t%T%%S%"}, {"U", "%S%%T%"}},
         {{"S", "s%S%%T%"}, {"U", "s%S%%T%t%T%%S%"}}},
        // The language strings find both spellings under one key; each spelling leads back to
        // itself only.
        {"spellings of one name that differ in case", {{"M", "m%m%"}, {"K", "%M%|%m%"}}, {{"M", "mm%m%"}, {"K", "mm%m%|m%m%"}}, true},
        {"a value that holds a ring of its own twice", {{"W", "%A%-%B%-%A%"}, {"A", "a%B%"}, {"B", "b%A%"}},
         {{"W", "a%B%-b%A%-a%B%"}}},
    };
}

// The graph's names forwards, backwards and in each rotation.
std::vector<std::vector<std::string>> Orders(const CycleGraph& g)
{
    std::vector<std::string> names;
    for (const auto& [name, value] : g.values) names.push_back(name);
    std::vector<std::vector<std::string>> orders = {names, {names.rbegin(), names.rend()}};
    for (std::size_t shift = 1; shift < names.size(); ++shift) {
        std::vector<std::string> rotated(names.begin() + static_cast<std::ptrdiff_t>(shift), names.end());
        rotated.insert(rotated.end(), names.begin(), names.begin() + static_cast<std::ptrdiff_t>(shift));
        orders.push_back(rotated);
    }
    return orders;
}

// Each name alone, then all of them in one text in each order: a name reads the same whatever was
// expanded before it, in the same text or inside a value.
template <typename Expand>
void ExpectTheSameInEveryOrder(const CycleGraph& g, Expand expand)
{
    std::map<std::string, std::string> alone;
    for (const auto& [name, value] : g.values) alone[name] = expand("[%" + name + "%]");
    for (const auto& [name, expected] : g.alone) EXPECT_EQ(alone[name], "[" + expected + "]") << name;
    for (const auto& order : Orders(g)) {
        std::string text, expected;
        for (const std::string& name : order) {
            text += "[%" + name + "%]";
            expected += alone[name];
        }
        EXPECT_EQ(expand(text), expected) << text;
    }
}

TEST_F(ExpandStringTest, ANameReadsTheSameWhateverWasExpandedBefore)
{
    for (const CycleGraph& g : CycleGraphs()) {
        SCOPED_TRACE(g.what);
        std::string lines;
        for (const auto& [name, value] : g.values) lines += name + "=" + value + "\n";
        Load(lines);
        ExpectTheSameInEveryOrder(g, [](const std::string& text) { return std::string(ExpandString(text)); });
        // Asked for by its name, a string reads as a reference to it does.
        for (const auto& [name, value] : g.values) {
            const std::string alone = ExpandString("[%" + name + "%]");
            EXPECT_EQ(NlsFile::GetString(name), alone.substr(1, alone.size() - 2)) << name;
        }
    }
}

TEST_F(ExpandStringTest, AThreeNameRingReadsTheSameInEitherOrder)
{
    Load("A=a%B%\nB=b%C%\nC=c%A%\n");
    EXPECT_EQ(ExpandString("[%C%]"), "[c%A%]");
    EXPECT_EQ(ExpandString("[%B%][%C%]"), "[b%C%][c%A%]");
    EXPECT_EQ(ExpandString("[%C%][%B%]"), "[c%A%][b%C%]");
    EXPECT_EQ(ExpandString("[%B%]"), "[b%C%]");
}

// GCC 12 takes the strings built here from short literals for overlapping copies: a false -Wrestrict.
#pragma GCC diagnostic push
#if defined(__GNUC__) && !defined(__clang__)  // Clang has no such warning, and warns of the name
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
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
#pragma GCC diagnostic pop

TEST_F(ExpandStringTest, NamesReferringToEachOtherStayLinear)
{
    // Through the language strings: five names that all refer to each other once grew to
    // 5^10 references. Each name is expanded once, and as they lead back to each other, their
    // references to each other stay as written.
    std::string lines;
    for (const auto& [name, value] : Clique(5)) lines += name + "=" + value + "\n";
    Load(lines);
    CStdStr five = ExpandString("%N0%");
    EXPECT_EQ(five, "%N0%%N1%%N2%%N3%%N4%");
    EXPECT_EQ(LastExpansionWork().lookups, 5u);
}

// GCC 12 takes the strings built here from short literals for overlapping copies: a false -Wrestrict.
#pragma GCC diagnostic push
#if defined(__GNUC__) && !defined(__clang__)  // Clang has no such warning, and warns of the name
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
TEST_F(ExpandStringTest, AHostileLanguageFileCostsWorkInProportionToItsSize)
{
    // Five names with long values (90 KB in all): each says five names 500 times over, so its
    // expansion would grow five-hundredfold at every level. Names that refer to each other keep
    // those references as written; names that each say the next one grow until the ceiling, and
    // the log says where. Either way each name is looked up once.
    struct Case {
        const char* what;
        bool eachSaysTheNext;
        bool stops;
    };
    for (const Case& c : {Case{"names referring to each other", false, false}, Case{"names each saying the next", true, true}}) {
        SCOPED_TRACE(c.what);
        std::string lines;
        for (int name = 0; name < 5; ++name) {
            std::string says;
            for (int other = 0; other < 5; ++other)
                says += "%N" + std::to_string(c.eachSaysTheNext ? std::min(name + 1, 5) : other) + "%";
            lines += "N" + std::to_string(name) + "=";
            for (int i = 0; i < 500; ++i) lines += says + " and more words ";
            lines += "\n";
        }
        Load(lines + "N5=end\nTitle=Setup %N2%\n");
        for (const char* text : {"%N0%", "%Title%"}) {
            CStdStr out = ExpandString(text);
            ExpansionWork work = LastExpansionWork();
            EXPECT_LE(work.lookups, 7u) << text;
            EXPECT_LE(work.read, 91000u) << text;
            EXPECT_LE(work.produced, kExpansionCeiling + work.read) << text;
            EXPECT_LE(out.size(), kExpansionCeiling) << text;
        }
        EXPECT_EQ(scope_.Log().find("): Expansion stopped at %N") != std::string::npos, c.stops) << scope_.Log();
    }
}

TEST_F(ExpandStringTest, LongAndWideTextsComeOutWhole)
{
    // Texts that a language file may well hold, each far below the ceiling, expanded in full.
    const std::string a1000(1000, 'a'), a40000(40000, 'b'), a30000(30000, 'c');
    std::string lines = "A=" + a1000 + "\nB=";
    for (int i = 0; i < 200; ++i) lines += "%A%";
    lines += "\nBig=" + a40000 + "\nE0=" + a30000 + "\nE1=%E0%\nE2=%E1%\nE3=%E2%\nE4=%E3%\n";
    for (int i = 0; i < 16; ++i) lines += "C" + std::to_string(i) + "=" + std::to_string(i) + "%C" + std::to_string(i + 1) + "%\n";
    lines += "C16=end\n";
    std::string distinct, distinctExpanded;
    for (int i = 0; i < 1200; ++i) {
        lines += "K" + std::to_string(i) + "=<" + std::to_string(i) + ">\n";
        distinct += "%K" + std::to_string(i) + "%";
        distinctExpanded += "<" + std::to_string(i) + ">";
    }
    Load(lines);
    std::string b, chain;
    for (int i = 0; i < 200; ++i) b += a1000;
    for (int i = 0; i < 16; ++i) chain += std::to_string(i);
    struct Case {
        const char* what;
        std::string text;
        std::string expanded;
    };
    const Case cases[] = {
        {"a value naming a long one 200 times", "%B%", b},
        {"a long value three times", "%Big%%Big%%Big%", a40000 + a40000 + a40000},
        {"a long value through four names", "%E4%", a30000},
        {"a chain of sixteen names", "%C0%", chain + "end"},
        {"1,200 distinct names", distinct, distinctExpanded},
    };
    for (const Case& c : cases) {
        CStdStr out = ExpandString(c.text);
        EXPECT_EQ(out.size(), c.expanded.size()) << c.what;
        EXPECT_TRUE(out == c.expanded) << c.what;
    }
    EXPECT_EQ(scope_.Log().find("Expansion"), std::string::npos) << scope_.Log();
}

TEST_F(ExpandStringTest, AChainLongerThanAnyTextStopsAndSaysWhere)
{
    // Five thousand names each naming the next: the stack stays small, the reference past the
    // depth stays as written, and the log names it.
    std::string lines;
    for (int i = 0; i < 5000; ++i) lines += "L" + std::to_string(i) + "=.%L" + std::to_string(i + 1) + "%\n";
    Load(lines);
    CStdStr out = ExpandString("%L0%");
    const std::string reached = "%L" + std::to_string(kMaxExpansionDepth) + "%";
    EXPECT_EQ(out, std::string(kMaxExpansionDepth, '.') + reached);
    EXPECT_NE(scope_.Log().find("): Expansion left " + reached + " as written"), std::string::npos) << scope_.Log();
}
#pragma GCC diagnostic pop

// A resolver that expands the values it answers, as the language strings do, and counts its
// lookups.
class ExpandingResolver : public Resolver {
public:
    explicit ExpandingResolver(std::map<CStdStr, CStdStr> values) : values_(std::move(values)) {}
    CStdStr Lookup(const CStdStr& name) override
    {
        ++lookups;
        auto it = values_.find(name);
        return it == values_.end() ? CStdStr() : ExpandStringWithResolver(it->second, *this);
    }
    std::size_t lookups = 0;

private:
    std::map<CStdStr, CStdStr> values_;
};

TEST_F(ExpandStringTest, RingsReadTheSameThroughAResolverOfOurOwn)
{
    for (const CycleGraph& g : CycleGraphs()) {
        SCOPED_TRACE(g.what);
        std::map<CStdStr, CStdStr> values;
        if (g.namesIgnoreCase) continue;
        for (const auto& [name, value] : g.values) values[name] = value;
        ExpectTheSameInEveryOrder(g, [&values](const std::string& text) {
            ExpandingResolver resolver(values);
            return std::string(ExpandStringWithResolver(text, resolver));
        });
    }
}

TEST_F(ExpandStringTest, WorkIsBoundedByWhatIsProduced)
{
    // Each name is looked up once, and the characters produced at every level, kept in the end or
    // not, stop at the ceiling (plus the literal text copied after the stop, which was read).
    struct Case {
        const char* what;
        std::map<CStdStr, CStdStr> values;
        const char* text;
        std::size_t lookups;
    };
    const Case cases[] = {
        {"five names referring to each other", Clique(5), "%N0%", 5},
        {"thirty names referring to each other (4 KB)", Clique(30), "<%N7%>", 30},
        {"eleven levels of five references", Levels(11, 5), "%L0%", 12},
        {"thirty levels of two references", Levels(30, 2), "%L0% and %L0%", 31},
    };
    for (const Case& c : cases) {
        ExpandingResolver resolver(c.values);
        CStdStr out = ExpandStringWithResolver(c.text, resolver);
        ExpansionWork work = LastExpansionWork();
        EXPECT_LE(resolver.lookups, c.lookups) << c.what;
        EXPECT_EQ(work.lookups, resolver.lookups) << c.what;
        EXPECT_LE(work.produced, kExpansionCeiling + work.read) << c.what;
        EXPECT_LE(out.size(), work.produced) << c.what;
    }
    // Within the ceiling nothing is lost: eleven levels of five references (5^11 x 4 characters,
    // 195 MB) stop, but eight levels of five (1.5 MB) expand in full.
    ExpandingResolver fives(Levels(8, 5));
    EXPECT_EQ(ExpandStringWithResolver("%L0%", fives).size(), 390625 * 4u);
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
    // The text's own dollar signs pair across the references between them, wherever they stand.
    EXPECT_EQ(ExpandStringWithResolver("$TEMP_DIR$%B%$TEMP_DIR$%B%", resolver), "C:\\Temp1C:\\Temp1");
    EXPECT_EQ(ExpandStringWithResolver("<$%B%$>%B%$", resolver), "<>1$");
    EXPECT_EQ(ExpandStringWithResolver("%B%$TEMP_%B%DIR$", resolver), "1");
    // Each name is asked for once per text, a system variable too.
    resolver.lookups = 0;
    EXPECT_EQ(ExpandStringWithResolver("%B%-%B%-%B%", resolver), "1-1-1");
    EXPECT_EQ(resolver.lookups, 1);
    EXPECT_EQ(ExpandStringWithResolver("$TEMP_DIR$|$temp_dir$|%D%|$TEMP_DIR$", resolver), "C:\\Temp|C:\\Temp|$TEMP_DIR$|C:\\Temp");
    EXPECT_EQ(LastExpansionWork().lookups, 1u);
    EXPECT_EQ(LastExpansionWork().variables, 1u);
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
