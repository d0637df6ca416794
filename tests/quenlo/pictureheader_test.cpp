// Pictures' declared sizes, read from their headers as their decoders read them: the sizes that
// decide whether the toolkit may decode them, from a few bytes, whatever the rest of the file.
#include "pictureheader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace picture_header_test {

// Writes the low 16 bits little-endian, low byte first: 0x1234 gives 0x34 then 0x12. Le32 builds
// on it, low half first.
std::string Le16(unsigned value) { return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)}; }
std::string Le32(std::uint32_t value) { return Le16(value & 0xFFFF) + Le16(value >> 16); }
// The big-endian pair, high byte first, as PNG and JPEG headers store their numbers.
std::string Be16(unsigned value) { return {static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)}; }
std::string Be32(std::uint32_t value) { return Be16(value >> 16) + Be16(value & 0xFFFF); }

// A BMP of a 14-byte file header and an info header of headerSize bytes, so the defaults give 14 +
// 40 = 54 bytes whatever the declared width and height.
std::string Bmp(std::int32_t width, std::int32_t height, unsigned bits = 24, unsigned headerSize = 40,
                unsigned planes = 1) {
  // Width and height go in as 32-bit patterns, so a negative height such as -10 is written as its
  // two's complement.
  std::string info = Le32(headerSize) + Le32(static_cast<std::uint32_t>(width)) +
                     Le32(static_cast<std::uint32_t>(height)) + Le16(planes) + Le16(bits);
  // Pads the info header with zeros up to its declared size, so 124 gives a version 5 header and
  // 99 one of a size the reader must refuse.
  info.resize(headerSize, '\0');
  // The file size and the pixel-data offset are both 14 + headerSize: the file ends where the
  // pixels would begin.
  return "BM" + Le32(14 + headerSize) + Le32(0) + Le32(14 + headerSize) + info;
}

std::string CoreBmp(unsigned width, unsigned height) {
  // The 12-byte core header holds 16-bit width and height, so the file is 14 + 12 = 26 bytes.
  return "BM" + Le32(26) + Le32(0) + Le32(26) + Le32(12) + Le16(width) + Le16(height) + Le16(1) + Le16(8);
}

// The 8-byte signature, then one chunk of length 13 (width 4 + height 4 + 5 more bytes), with a
// zero CRC. Passing a type other than IHDR makes the first chunk the wrong one.
std::string Png(std::uint32_t width, std::uint32_t height, const char* chunk = "IHDR") {
  return std::string("\x89PNG\r\n\x1a\n", 8) + Be32(13) + chunk + Be32(width) + Be32(height) +
         std::string("\x08\x02\x00\x00\x00", 5) + Be32(0);
}

// A GIF screen, then frames of the given sizes, each with a little data, then the trailer.
std::string Gif(unsigned width, unsigned height, const std::vector<std::pair<unsigned, unsigned>>& frames,
                bool trailer = true) {
  std::string gif = "GIF89a" + Le16(width) + Le16(height) + std::string("\x80\x00\x00", 3) + std::string(6, '\0');
  gif += std::string("\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
  // Each frame adds 23 bytes: 8 for its control block, 10 for its descriptor (with its own width
  // and height) and 5 of image data.
  for (const auto& [w, h] : frames) {
    gif += std::string("\x21\xf9\x04\x04\x0a\x00\x00\x00", 8);
    gif += "\x2c" + Le16(0) + Le16(0) + Le16(w) + Le16(h) + std::string(1, '\0');
    gif += std::string("\x02\x02\x4c\x01\x00", 5);
  }
  // Without the trailer the file simply stops after the last frame's data, which the reader must
  // still accept.
  if (trailer) gif += "\x3b";
  return gif;
}

// Height is written before width, as the frame header holds them; frameMarker picks the kind of
// frame, baseline by default.
std::string Jpeg(const std::string& segmentsBeforeFrame, unsigned width, unsigned height, char frameMarker = '\xc0') {
  return std::string("\xff\xd8", 2) + segmentsBeforeFrame + "\xff" + frameMarker + Be16(17) + "\x08" + Be16(height) +
         Be16(width) + std::string(12, '\x01');
}

// A 16-byte segment whose length counts its own two bytes, placed before the frame so the reader
// must skip a segment to find it.
const std::string kApp0 = std::string("\xff\xe0", 2) + Be16(16) + std::string("JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 14);

// Serves a string as the bytes of a picture, read front to back.
class StringBytes : public PictureBytes {
 public:
  explicit StringBytes(std::string bytes) : m_bytes(std::move(bytes)) {}
  std::size_t Read(void* buffer, std::size_t size) override {
    // At the end part is 0, so a read past the data returns nothing rather than failing; a cut
    // file is seen as a short read.
    const std::size_t part = std::min(size, m_bytes.size() - m_at);
    std::memcpy(buffer, m_bytes.data() + m_at, part);
    m_at += part;
    return part;
  }

 private:
  std::string m_bytes;
  std::size_t m_at = 0;
};

TEST(PictureHeader, DeclaredSizesAreReadAsTheDecoderReadsThem) {
  // Fifty frames of 100 x 100 on a 100 x 100 screen: the expected pixels 51 * 10000 show the
  // screen is counted once plus each frame.
  const std::vector<std::pair<unsigned, unsigned>> fifty(50, {100, 100});
  const struct {
    const char* what;
    std::string bytes;
    bool readable;
    std::uint32_t width, height;
    std::uint64_t pixels;
  } cases[] = {
      {"BMP", Bmp(20, 10), true, 20, 10, 200},
      {"BMP of 20000 x 20000 in 54 bytes", Bmp(20000, 20000, 8), true, 20000, 20000, 400000000},
      {"BMP drawn top-down", Bmp(20, -10), true, 20, 10, 200},
      {"BMP with the smallest height", Bmp(1, INT32_MIN), true, 1, 2147483648u, 2147483648u},
      {"BMP with a version 5 header", Bmp(300, 200, 32, 124), true, 300, 200, 60000},
      {"BMP with an OS/2 header", CoreBmp(300, 200), true, 300, 200, 60000},
      {"BMP without width", Bmp(0, 10), false, 0, 0, 0},
      {"BMP of negative width", Bmp(-5, 10), false, 0, 0, 0},
      {"BMP without height", Bmp(5, 0), false, 0, 0, 0},
      {"BMP of two planes", Bmp(5, 5, 24, 40, 2), false, 0, 0, 0},
      {"BMP of 7 bits a pixel", Bmp(5, 5, 7), false, 0, 0, 0},
      {"BMP with a header of unknown size", Bmp(5, 5, 24, 99), false, 0, 0, 0},
      {"BMP cut in its header", Bmp(5, 5).substr(0, 20), false, 0, 0, 0},
      {"PNG", Png(2000, 10), true, 2000, 10, 20000},
      {"PNG without width", Png(0, 10), false, 0, 0, 0},
      {"PNG past 2^31", Png(0x80000000u, 1), false, 0, 0, 0},
      {"PNG whose first chunk is not IHDR", Png(10, 10, "IDAT"), false, 0, 0, 0},
      {"PNG cut in its header", Png(10, 10).substr(0, 20), false, 0, 0, 0},
      {"GIF with one frame", Gif(100, 50, {{100, 50}}), true, 100, 50, 10000},
      {"GIF whose frame is larger than its screen", Gif(10, 10, {{20000, 20000}}), true, 20000, 20000, 400000100},
      {"GIF of fifty frames", Gif(100, 100, fifty), true, 100, 100, 51 * 10000},
      {"GIF that ends after its frames", Gif(100, 100, fifty, false), true, 100, 100, 51 * 10000},
      {"GIF without a frame", Gif(100, 100, {}), false, 100, 100, 10000},
      {"GIF with a frame of no width", Gif(100, 100, {{0, 5}}), false, 0, 0, 0},
      {"GIF without a screen", Gif(0, 100, {{5, 5}}), false, 0, 0, 0},
      {"JPEG", Jpeg(kApp0, 4000, 3000), true, 4000, 3000, 12000000},
      {"progressive JPEG", Jpeg(kApp0, 640, 480, '\xc2'), true, 640, 480, 307200},
      {"JPEG with fill bytes and a table first", Jpeg(std::string("\xff\xff\xff\xc4", 4) + Be16(4) + "ab", 8, 8), true,
       8, 8, 64},
      {"JPEG whose scan comes before its frame", Jpeg(std::string("\xff\xda", 2) + Be16(2), 8, 8), false, 0, 0, 0},
      {"JPEG whose height comes later", Jpeg(kApp0, 8, 0), false, 0, 0, 0},
      {"JPEG that ends before its frame", Jpeg(kApp0, 8, 8).substr(0, 10), false, 0, 0, 0},
      {"GIF88a", "GIF88a" + Gif(1, 1, {{1, 1}}).substr(6), false, 0, 0, 0},
      {"icon", std::string("\0\0\1\0\1\0", 6) + std::string(20, '\x10'), false, 0, 0, 0},
      {"TIFF", std::string("II*\0", 4) + std::string(20, '\1'), false, 0, 0, 0},
      {"text", "not a picture at all", false, 0, 0, 0},
      {"nothing", "", false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    StringBytes bytes(c.bytes);
    // With UINT64_MAX as the limit no declared size can pass it, so every case is read as far as
    // its header allows.
    const PictureFacts facts = ReadPictureFacts(bytes, UINT64_MAX);
    EXPECT_EQ(facts.readable, c.readable) << c.what;
    // Sizes of an unreadable picture are not compared: "GIF without a frame" lists 100, 100, 10000
    // yet only its readable flag is checked.
    if (!c.readable) continue;
    EXPECT_EQ(facts.width, c.width) << c.what;
    EXPECT_EQ(facts.height, c.height) << c.what;
    EXPECT_EQ(facts.pixels, c.pixels) << c.what;
  }
}

// A GIF of a hundred thousand frames is walked only until its frames pass what may be decoded.
TEST(PictureHeader, AGifIsWalkedOnlyUntilItsFramesPassTheLimit) {
  // Counts the bytes asked for, not those returned, so the total bounds how far the reader walked.
  class CountingBytes : public StringBytes {
   public:
    using StringBytes::StringBytes;
    std::size_t Read(void* buffer, std::size_t size) override {
      read += size;
      return StringBytes::Read(buffer, size);
    }
    std::size_t read = 0;
  };
  // One hundred thousand frames of 23 bytes each make about 2.3 MB; with the limit at four screens
  // of 1024 x 768, the screen and four frames already give 5 x 786432 pixels, past the limit.
  const std::vector<std::pair<unsigned, unsigned>> frames(100000, {1024, 768});
  CountingBytes bytes(Gif(1024, 768, frames));
  const PictureFacts facts = ReadPictureFacts(bytes, 4ull * 1024 * 768);
  EXPECT_GT(facts.pixels, 4ull * 1024 * 768);
  // Under 1000 bytes asked means only a few dozen of the frames were ever read.
  EXPECT_LT(bytes.read, 1000u);
}

}  // namespace picture_header_test
