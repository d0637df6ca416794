// What the filters recognise in page markup: the page element in both namespaces, and the colour
// references of colour converted bitmaps and context colours.
#include <gtest/gtest.h>

#include <string>

#include "colormarkup.h"
#include "platform/text/wide.h"
#include "xpsnamespaces.h"

namespace {

// Gives a null string length zero rather than measuring it, so the null namespace and null local
// name cases reach the recognisers as a pointer and a length.
int Length(const char16_t* text) { return text == nullptr ? 0 : int(std::char_traits<char16_t>::length(text)); }

// Each case pairs a namespace and a local name with whether they name a page. The match is exact
// on both: a trailing slash on the namespace, an unknown namespace, an empty or null one,
// "fixedpage" in lower case, or a dotted property element such as "FixedPage.Resources" are all
// refused.
TEST(PageMarkup, APageIsAFixedPageInEitherNamespace)
{
    const struct {
        const char16_t* ns;
        const char16_t* local;
        bool page;
    } cases[] = {
        {u"http://schemas.microsoft.com/xps/2005/06", u"FixedPage", true},
        {u"http://schemas.openxps.org/oxps/v1.0", u"FixedPage", true},
        {u"http://schemas.openxps.org/oxps/v1.0/", u"FixedPage", false},
        {u"http://example.com/xps", u"FixedPage", false},
        {u"", u"FixedPage", false},
        {nullptr, u"FixedPage", false},
        {u"http://schemas.openxps.org/oxps/v1.0", u"fixedpage", false},
        {u"http://schemas.openxps.org/oxps/v1.0", u"FixedPage.Resources", false},
        {u"http://schemas.microsoft.com/xps/2005/06", nullptr, false},
    };
    for (const auto& test : cases) {
        // Null members are printed as "(null)" so that a failing null case can be told apart from
        // one with an empty string.
        SCOPED_TRACE(platform::text::ToUtf8(std::u16string(test.ns ? test.ns : u"(null)") + u" " + (test.local ? test.local : u"(null)")));
        EXPECT_EQ(IsFixedPageElement(test.ns, Length(test.ns), test.local, Length(test.local)), test.page);
    }
    // Lengths count, not terminators: a longer buffer with the namespace at its start.
    const std::u16string padded = u"http://schemas.openxps.org/oxps/v1.0XYZ";
    // Subtracting 3 drops the "XYZ" suffix, so the namespace is read over exactly its own
    // characters although the buffer goes on. Given the full size, the three extra characters make
    // it a namespace that is not recognised.
    EXPECT_TRUE(IsXpsNamespace(padded.c_str(), int(padded.size()) - 3));
    EXPECT_FALSE(IsXpsNamespace(padded.c_str(), int(padded.size())));
}

// Each case expects the profile to be the first token after the ContextColor keyword, with leading
// and repeated spaces skipped. The keyword must stand alone, so "ContextColorX" finds nothing. A
// keyword with nothing after it, a hex colour or an sc# colour gives no profile.
TEST(PageMarkup, AContextColorNamesItsProfile)
{
    const struct {
        const char16_t* value;
        const char16_t* profile;  // null: no context colour
    } cases[] = {
        {u"ContextColor /p.icc 1,0.5,0.5,0.5", u"/p.icc"},
        {u"  ContextColor   ../Resources/p.icc 1,1,0,0", u"../Resources/p.icc"},
        {u"ContextColor p.icc", u"p.icc"},
        {u"ContextColor ", nullptr},
        {u"ContextColor", nullptr},
        {u"ContextColorX p.icc 1,0", nullptr},
        {u"#FF000000", nullptr},
        {u"sc#1,0,0", nullptr},
        {u"", nullptr},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(platform::text::ToUtf8(test.value));
        const std::u16string_view value(test.value);
        size_t start = 0;
        size_t length = 0;
        // start and length are offsets into value and are only meaningful on success, hence the
        // assert before they are used.
        ASSERT_EQ(FindContextColorProfile(value, start, length), test.profile != nullptr);
        if (test.profile == nullptr) continue;
        EXPECT_EQ(value.substr(start, length), std::u16string_view(test.profile));
        // Replacing the profile keeps everything around it as written.
        const std::u16string replaced = ReplaceContextColorProfile(value, start, length, u"/new.icc");
        // For "ContextColor p.icc" the profile starts at 13 with length 5, so the expected result
        // is "ContextColor /new.icc".
        EXPECT_EQ(replaced, std::u16string(value.substr(0, start)) + u"/new.icc" + std::u16string(value.substr(start + length)));
    }
}

// The cases show that any braced extension is split, not only a colour converted one. The head
// keeps the brace and keyword, dropping a space after the brace, and spaces around the whole value
// are trimmed. With one argument, as in "{StaticResource b}", the closing brace stays on the image
// and the profile is empty. A plain path is not an extension.
TEST(PageMarkup, AColorConvertedBitmapSplitsIntoImageAndProfile)
{
    const struct {
        const char16_t* value;
        bool extension;
        const char16_t* head;
        const char16_t* image;
        const char16_t* profile;
    } cases[] = {
        {u"{ColorConvertedBitmap ./a.tif ../p.icc}", true, u"{ColorConvertedBitmap", u"./a.tif", u"../p.icc"},
        {u"  { ColorConvertedBitmap a.tif p.icc} ", true, u"{ColorConvertedBitmap", u"a.tif", u"p.icc"},
        {u"{StaticResource b}", true, u"{StaticResource", u"b}", u""},
        {u"/Resources/a.png", false, u"", u"", u""},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(platform::text::ToUtf8(test.value));
        ColorConvertedBitmap parsed;
        ASSERT_EQ(ParseColorConvertedBitmap(test.value, parsed), test.extension);
        if (!test.extension) continue;
        EXPECT_EQ(std::u16string(parsed.head.GetString()), test.head);
        EXPECT_EQ(std::u16string(parsed.image.GetString()), test.image);
        EXPECT_EQ(std::u16string(parsed.profile.GetString()), test.profile);
        // The kind is judged from the head, so an extension of another kind parses but is not
        // reported as a colour converted bitmap.
        EXPECT_EQ(parsed.IsColorConvertedBitmap(), std::u16string(test.head) == u"{ColorConvertedBitmap");
    }
}

}  // namespace
