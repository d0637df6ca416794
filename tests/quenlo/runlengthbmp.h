// A BMP that declares any size in 64 bytes: its pixels are run-length coded as none at all, so a
// decoder that trusts the header allocates the whole picture. Shared by the rewriter's tests and
// the screens' benchmark.
#pragma once

#include <cstdint>
#include <string>

namespace quenlotest {

inline std::string LittleEndian(std::uint32_t value, int bytes) {
  std::string text;
  for (int i = 0; i < bytes; ++i) text += static_cast<char>((value >> (8 * i)) & 0xFF);
  return text;
}

inline std::string RunLengthBmp(std::uint32_t width, std::uint32_t height) {
  const std::string info = LittleEndian(40, 4) + LittleEndian(width, 4) + LittleEndian(height, 4) +
                           LittleEndian(1, 2) + LittleEndian(8, 2) + LittleEndian(1, 4) + LittleEndian(2, 4) +
                           LittleEndian(2835, 4) + LittleEndian(2835, 4) + LittleEndian(2, 4) + LittleEndian(0, 4);
  // The end-of-picture mark; as a plain literal its first NUL would end it.
  return "BM" + LittleEndian(64, 4) + LittleEndian(0, 4) + LittleEndian(62, 4) + info + std::string(8, '\0') +
         std::string("\x00\x01", 2);
}

}  // namespace quenlotest
