/*
 * Checks the launcher's text conversions against the code page that a test profile sets. In the
 * first test, each case converts both ways and also through CStdStrFromWide. The later tests cover
 * characters a code page lacks becoming '?', null inputs giving null or empty results, and file
 * names passing between the code page and UTF-8.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/text/ansi.h"
#include "scopedprofile.h"
#include "textconvert.h"

namespace {

TEST(TextConvert, AnsiAndWideFollowTheProfileCodePage)
{
    struct Case {
        const char* profile;
        std::string ansi;
        std::u16string wide;
    };
    // Each case pairs bytes with the UTF-16 text they must give under that profile, so one table
    // checks both directions. The first case, with no codepage line, checks the profile's default.
    const Case cases[] = {
        {"", "caf\xE9 \x80", u"caf\u00E9 \u20AC"},
        {"codepage=1252\n", "\x9C", u"\u0153"},
        {"codepage=1251\n", "\xC4\xE0", u"\u0414\u0430"},
        {"codepage=932\n", "\x93\xFA\x96\x7B", u"\u65E5\u672C"},
        {"codepage=65001\n", "\xC3\xA9", u"\u00E9"},
    };
    for (const Case& c : cases) {
        // Built inside the loop, so each case gets its own profile object.
        ScopedProfile profile(c.profile);
        std::unique_ptr<WCHAR[]> wide(AnsiToWide(c.ansi.c_str()));
        ASSERT_TRUE(wide) << c.profile;
        EXPECT_EQ(std::u16string(wide.get()), c.wide) << c.profile;
        std::unique_ptr<char[]> ansi(WideToAnsi(c.wide.c_str()));
        ASSERT_TRUE(ansi) << c.profile;
        EXPECT_EQ(std::string(ansi.get()), c.ansi) << c.profile;
        EXPECT_EQ(CStdStrFromWide(c.wide.c_str()), c.ansi) << c.profile;
    }
}

TEST(TextConvert, CharactersOutsideTheCodePageBecomeTheDefaultCharacter)
{
    ScopedProfile profile("codepage=1252\n");
    bool usedDefault = false;
    // A base-plane character and a surrogate pair each become a single '?', and usedDefault
    // reports that a substitution happened.
    EXPECT_EQ(platform::text::Utf16ToAnsi(u"a\u65E5b\U0001F600c", &usedDefault), "a?b?c");
    EXPECT_TRUE(usedDefault);
    // Bytes that 1252 leaves undefined do not stop the conversion.
    EXPECT_EQ(platform::text::AnsiToUtf16("a\x81z").front(), u'a');
    EXPECT_EQ(platform::text::AnsiToUtf16("a\x81z").back(), u'z');
}

TEST(TextConvert, NullTextsAndHeapCopies)
{
    EXPECT_EQ(WideToAnsi(nullptr), nullptr);
    EXPECT_EQ(AnsiToWide(static_cast<const char*>(nullptr)), nullptr);
    std::unique_ptr<char[]> copy(CopyToHeap(CStdStr("abc")));
    EXPECT_STREQ(copy.get(), "abc");
    EXPECT_EQ(CStdStrFromWide(nullptr), "");
}

TEST(TextConvert, FileNamesBecomeUtf8)
{
    ScopedProfile profile("codepage=1252\n");
    EXPECT_EQ(platform::text::AnsiToUtf8("R\xE9sum\xE9.txt"), "R\xC3\xA9sum\xC3\xA9.txt");
    EXPECT_EQ(platform::text::Utf8ToAnsi("R\xC3\xA9sum\xC3\xA9.txt"), "R\xE9sum\xE9.txt");
    EXPECT_EQ(platform::text::AnsiToUtf8("plain"), "plain");
}

}  // namespace
