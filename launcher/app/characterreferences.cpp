/*
 * Scans screen texts for numeric character references the way the toolkit parses them.
 * MendCharacterReferences rewrites those whose value is no Unicode scalar value.
 * OpenReferenceAtEnd and CutOutsideReference keep a cut from splitting a reference. The character
 * tests below accept ASCII bytes only, so bytes of multibyte text never count as digits or
 * reference characters.
 */
#include "characterreferences.h"

#include <cstdint>

namespace {


bool IsDecimal(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDecimal(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsAlphanumeric(char c) { return IsDecimal(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// Characters that can stand inside a reference after its "&".
bool IsReferenceChar(char c) { return IsAlphanumeric(c) || c == '#'; }

unsigned HexValue(char c) {
  if (IsDecimal(c)) return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  return static_cast<unsigned>(c - 'A' + 10);
}

}  // namespace

std::size_t MendCharacterReferences(std::string_view text, std::string& out) {
  std::size_t mended = 0;
  std::size_t copied = 0;
  for (std::size_t amp = text.find("&#"); amp != std::string_view::npos; amp = text.find("&#", amp + 1)) {
    std::size_t at = amp + 2;
    const bool hex = at < text.size() && (text[at] == 'x' || text[at] == 'X');
    if (hex) ++at;
    const std::size_t digits = at;
    std::uint32_t value = 0;  // as the toolkit reads it: wrapping past 32 bits
    while (at < text.size() && (hex ? IsHex(text[at]) : IsDecimal(text[at]))) {
      // Example: "&#4294967361;" wraps to 65, a valid character, so it is left as written.
      value = hex ? value * 16u + HexValue(text[at]) : value * 10u + static_cast<unsigned>(text[at] - '0');
      ++at;
    }
    // A bare "&#" or "&#x" with no digits after it is no reference and stays as it is.
    if (at == digits) continue;
    const bool noCharacter = (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF;
    if (!noCharacter) continue;
    // A ';' right after the digits belongs to the reference and is replaced along with it.
    if (at < text.size() && text[at] == ';') ++at;
    out.append(text, copied, amp - copied);
    out += "&#xFFFD;";
    copied = at;
    // The loop adds one, so the next search starts right after the replaced reference.
    amp = at - 1;
    ++mended;
  }
  // The tail is copied even when nothing was mended, so `out` always receives the whole text.
  out.append(text, copied, std::string_view::npos);
  return mended;
}

std::size_t OpenReferenceAtEnd(std::string_view text) {
  std::size_t at = text.size();
  while (at > 0 && IsReferenceChar(text[at - 1])) --at;
  // Example: "a&#x1" walks back over "#x1" to the "&" at 1; "a b" stops at the space, with no "&"
  // before the run, and gives npos.
  return at > 0 && text[at - 1] == '&' ? at - 1 : std::string_view::npos;
}

std::size_t CutOutsideReference(std::string_view text, std::size_t cut) {
  if (cut >= text.size()) return cut;
  const std::size_t amp = OpenReferenceAtEnd(text.substr(0, cut));
  if (amp == std::string_view::npos) return cut;
  const char next = text[cut];
  // Example: "x&#12354;" cut at 5 leaves "x&#12", open at 1, and the next character '3' continues
  // it, so the cut moves back to 1.
  return (IsReferenceChar(next) || next == ';') ? amp : cut;
}
