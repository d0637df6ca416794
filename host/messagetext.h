// Messages that reach the terminal: one line, whatever names from a package or the command line
// they quote.
#pragma once

#include <string>
#include <string_view>

namespace host {

// `text` with every byte that a terminal would not show as written escaped as "\xNN": control
// characters (line ends included), DEL, the C1 controls and bytes that are not UTF-8.
std::string PrintableLine(std::string_view text);

}  // namespace host
