#include "licencefile.h"

#include "debuglog.h"
#include "graphemes.h"

#include "platform/text/ansi.h"
#include "platform/win32/drivetable.h"
#include "platform/win32/regularfile.h"

#include <ostream>
#include <string_view>

namespace {

std::u16string DecodedUtf16(const std::string& bytes, std::size_t from) {
  std::u16string text;
  text.reserve((bytes.size() - from) / 2);
  for (std::size_t i = from; i + 1 < bytes.size(); i += 2) {
    text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                  (static_cast<unsigned char>(bytes[i + 1]) << 8));
  }
  return text;
}

std::u16string DecodedAnsi(const std::string& bytes, unsigned codePage) {
  std::u16string text;
  // Every code page of the language table keeps the line feed and the NUL bytes as they are, so
  // the bytes are decoded in one piece and the lines split afterwards.
  if (!platform::text::AnsiToUtf16(bytes, codePage, text)) text = platform::text::AnsiToUtf16(bytes);
  return text;
}

// The decoded text as a text file's lines: each line's carriage return before the line feed and
// whatever follows a NUL dropped, an empty piece after the last line feed not counted as a line.
std::u16string AsLines(const std::u16string& decoded, bool dropLastLine) {
  std::u16string text;
  text.reserve(decoded.size());
  std::size_t position = 0;
  bool first = true;
  while (position < decoded.size()) {
    std::size_t end = decoded.find(u'\n', position);
    const bool last = end == std::u16string::npos;
    if (last) end = decoded.size();
    if (last && dropLastLine && !first) break;
    std::size_t lineEnd = end;
    const std::size_t nul = std::u16string_view(decoded).substr(position, end - position).find(u'\0');
    if (nul != std::u16string_view::npos) {
      lineEnd = position + nul;
    } else if (lineEnd > position && decoded[lineEnd - 1] == u'\r') {
      --lineEnd;
    }
    if (!(last && lineEnd == position)) {
      if (!first) text += u'\n';
      text.append(decoded, position, lineEnd - position);
      first = false;
    }
    position = last ? end : end + 1;
  }
  return text;
}

}  // namespace

LicenceFileText ReadLicenceFile(const CStdStr& path, unsigned codePage, std::size_t maxBytes) {
  LicenceFileText result;
  std::string native;
  std::string bytes;
  // Read as the media's files are: a FIFO, a device or a file of /proc that waits for data in
  // place of the licence is a file that cannot be read, and never holds the screen.
  if (path.empty() || !platform::win32::MapToNative(path, native) ||
      platform::win32::ReadRegularFileStart(native, maxBytes, bytes, result.more).problem !=
          platform::win32::RegularFileRead::Problem::None) {
    GetDebugLog().Line() << "Quenlo::Licence file could not be opened: " << path << std::endl;
    return result;
  }
  result.read = true;
  const bool utf16 = bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
                     static_cast<unsigned char>(bytes[1]) == 0xFE;
  const std::u16string decoded = utf16 ? DecodedUtf16(bytes, 2) : DecodedAnsi(bytes, codePage);
  result.text = AsLines(decoded, result.more);
  if (result.more) {
    // A line that fills what was read may end in the first part of a character, decoded as a
    // replacement character or a lone surrogate.
    std::u16string& text = result.text;
    if (!text.empty() && IsHighSurrogate(text.back())) text.pop_back();
    for (int i = 0; i < 3 && !text.empty() && text.back() == u'\uFFFD'; ++i) text.pop_back();
  }
  return result;
}
