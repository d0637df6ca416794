// Text as the value of a double-quoted XML attribute: markup characters and the white space that
// attribute normalisation would change are written as references.
#pragma once

#include <string>
#include <string_view>

namespace platform::text {

// `utf8` escaped; the result is UTF-8 as well.
std::string EscapeXmlAttribute(std::string_view utf8);
// The same appended to out; a value that needs no reference, as most do, is appended as it is.
void AppendXmlAttribute(std::string& out, std::string_view utf8);

}  // namespace platform::text
