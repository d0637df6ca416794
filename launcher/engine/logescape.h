// Text that the debug log quotes (file names, values of the media, paths) written so that it can
// neither end the line it stands in nor start another: every control character is escaped as
// "\xHH", one escape for each of its bytes, and every other byte stays as it is.
#pragma once

#include <string>
#include <string_view>

#include "platform/com/hresult.h"

// The control characters are those of the code page the log is written in (the system's ANSI
// code page): C0 (0x00-0x1F) and DEL in every one; C1 (U+0080-U+009F) and the line and paragraph
// separators (U+2028, U+2029) where the code page has them: as their two- and three-byte forms in
// UTF-8, and as the single bytes that iconv reads so in a code page where such a byte never
// stands inside another character (ISO-8859-1's 0x85, Big5's 0x80). In windows-1252 and its kin
// 0x80-0x9F are letters and signs, kept as they are.
std::string LogSafeText(std::string_view text, UINT codePage);
std::string LogSafeText(std::string_view text);
