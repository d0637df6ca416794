#include "platform/text/xmlescape.h"

#include <algorithm>

namespace {

bool NeedsReference(char c)
{
    switch (c) {
    case '&': case '<': case '>': case '"': case '\t': case '\n': case '\r': return true;
    default: return false;
    }
}

}  // namespace

std::string platform::text::EscapeXmlAttribute(std::string_view utf8)
{
    std::string escaped;
    AppendXmlAttribute(escaped, utf8);
    return escaped;
}

void platform::text::AppendXmlAttribute(std::string& escaped, std::string_view utf8)
{
    if (std::none_of(utf8.begin(), utf8.end(), NeedsReference)) {
        escaped.append(utf8);
        return;
    }
    escaped.reserve(escaped.size() + utf8.size());
    for (char c : utf8) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        case '\t': escaped += "&#9;"; break;
        case '\n': escaped += "&#10;"; break;
        case '\r': escaped += "&#13;"; break;
        default: escaped += c; break;
        }
    }
}
