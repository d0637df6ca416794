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
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::text::EscapeXmlAttribute(c.value), c.escaped) << c.value;
        std::string appended = "x=\"";
        platform::text::AppendXmlAttribute(appended, c.value);
        EXPECT_EQ(appended, "x=\"" + c.escaped) << c.value;
    }
}

}  // namespace
