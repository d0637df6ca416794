#include <gtest/gtest.h>

#include <string>

#include "platform/text/xmlescape.h"

namespace {

// Every character that needs a reference gets it wherever it stands (first, last, one after the
// other), the bytes between them are kept, multi-byte characters too, and what the text is
// appended to stays in front.
TEST(TextXmlEscape, ReferencesStandForMarkupAndNormalisedWhiteSpace)
{
    const struct {
        std::string value;
        std::string escaped;
    } cases[] = {
        {"", ""},
        {"plain value 1,0.5", "plain value 1,0.5"},
        {"&", "&amp;"},
        {"<a href=\"x\">", "&lt;a href=&quot;x&quot;&gt;"},
        {"\t\n\r", "&#9;&#10;&#13;"},
        {"a&&b", "a&amp;&amp;b"},
        {"caf\xC3\xA9 & \xF0\x9F\x98\x80<", "caf\xC3\xA9 &amp; \xF0\x9F\x98\x80&lt;"},
        {"' stays", "' stays"},
        {std::string("nul\0byte", 8), std::string("nul\0byte", 8)},
        // Longer values, with references on either side of every eighth byte and bytes that look
        // alike (other control characters, bytes of multi-byte characters) that need none.
        {"0123456&89abcdef<hijklmno", "0123456&amp;89abcdef&lt;hijklmno"},
        {"01234567\"9abcdef>", "01234567&quot;9abcdef&gt;"},
        {"M 96,96 L 480,96 480,336 96,336 Z", "M 96,96 L 480,96 480,336 96,336 Z"},
        {"\x01\x1f\x7f \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 \x01\n", "\x01\x1f\x7f \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 \x01&#10;"},
        {std::string(64, 'a') + "\r" + std::string(9, 'b'), std::string(64, 'a') + "&#13;" + std::string(9, 'b')},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::text::EscapeXmlAttribute(c.value), c.escaped) << c.value;
        std::string appended = "x=\"";
        platform::text::AppendXmlAttribute(appended, c.value);
        EXPECT_EQ(appended, "x=\"" + c.escaped) << c.value;
    }
}

// Every byte value in every place of a value two words long: a reference exactly for the seven
// characters that need one.
TEST(TextXmlEscape, EveryByteInEveryPlace)
{
    auto reference = [](char c) -> std::string {
        switch (c) {
        case '&': return "&amp;";
        case '<': return "&lt;";
        case '>': return "&gt;";
        case '"': return "&quot;";
        case '\t': return "&#9;";
        case '\n': return "&#10;";
        case '\r': return "&#13;";
        default: return std::string(1, c);
        }
    };
    for (int value = 0; value < 256; ++value) {
        for (size_t place = 0; place < 17; ++place) {
            std::string text(17, 'x');
            text[place] = static_cast<char>(value);
            const std::string expected = text.substr(0, place) + reference(text[place]) + text.substr(place + 1);
            ASSERT_EQ(platform::text::EscapeXmlAttribute(text), expected) << value << " at " << place;
        }
    }
}

}  // namespace
