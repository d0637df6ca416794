#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "configstring.h"

namespace {

// GCC 12 takes the strings built here from short literals for overlapping copies: a false -Wrestrict.
#pragma GCC diagnostic push
#if defined(__GNUC__) && !defined(__clang__)  // Clang has no such warning, and warns of the name
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
TEST(ConfigString, FindsKeysAsWholeWordsOutsideValues)
{
    // A configuration of the largest size taken (1 MB) holds a hundred thousand settings.
    std::u16string distinct;
    std::u16string repeated;
    for (int k = 0; k < 100000; ++k) {
        distinct += u"k" + platform::text::FromUtf8(std::to_string(k)) + u"=\"v\" ";
        repeated += k == 0 ? u"Trace=\"on\" " : u"Trace=\"off\" ";
    }
    struct Case {
        std::u16string text;
        const char16_t* key;
        std::optional<std::u16string> value;  // nullopt: the key is not set
    } cases[] = {
        {u"TimeStamp=\"on\" ComponentName=\"PosterDLL\"", u"ComponentName", u"PosterDLL"},
        {u"EntryMarker=\"{\" Entry=\"on\"", u"Entry", u"on"},                // not inside a longer key
        {u"EntryMarker=\"{\"", u"Entry", std::nullopt},
        {u"ComponentName=\"Entry Trace\" Trace=\"off\"", u"Entry", std::nullopt},  // not inside a value
        {u"ComponentName=\"Entry Trace\" Trace=\"off\"", u"Trace", u"off"},
        {u"Trace = \"on\"", u"Trace", u"on"},                                // blanks and "=" are skipped
        {u"Trace\t:\"on\"", u"Trace", u"on"},
        {u"Trace junk \"on\"", u"Trace", std::nullopt},                      // the value is junk's
        {u"MyTrace=\"on\" Trace_2=\"on\"", u"Trace", std::nullopt},
        {u"Trace=\"on\" Trace=\"off\"", u"Trace", u"on"},                    // the first setting wins
        {u"Trace=\"on\"Exit=\"on\"", u"Exit", u"on"},                        // strings joined without a blank
        {u"Trace=\"\"", u"Trace", u""},
        {u"\"on\" Trace", u"Trace", std::nullopt},
        {u"Trace=\"on", u"Trace", std::nullopt},                             // no closing quote: no setting
        {u"Exit=\"on\" Trace=\"on", u"Exit", u"on"},
        {u"Trace=on", u"Trace", std::nullopt},
        {u"", u"Trace", std::nullopt},
        {distinct + u"Trace=\"on\"", u"Trace", u"on"},
        {distinct, u"k99999", u"v"},
        {repeated, u"Trace", u"on"},
    };
    for (const auto& c : cases) {
        const ConfigString config(c.text.c_str());
        const std::u16string* found = config.Find(c.key);
        const std::optional<std::u16string> value = found != nullptr ? std::optional(*found) : std::nullopt;
        EXPECT_EQ(value, c.value) << platform::text::ToUtf8(c.text.substr(0, 80)) << " / " << platform::text::ToUtf8(c.key);
    }
    EXPECT_EQ(ConfigString(nullptr).Find(u"Trace"), nullptr);
}
#pragma GCC diagnostic pop

TEST(ConfigString, SwitchIsOnOnlyForExactlyOn)
{
    const ConfigString config(u"A=\"on\" B=\"On\" C=\"on \" D=\"\" E=\"yes\"");
    EXPECT_TRUE(config.IsOn(u"A"));
    for (const char16_t* key : {u"B", u"C", u"D", u"E", u"F"}) EXPECT_FALSE(config.IsOn(key)) << platform::text::ToUtf8(key);
}

}  // namespace
