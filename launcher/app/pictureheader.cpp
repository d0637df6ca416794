/*
 * Reads only a picture's header bytes, forward from its start, and turns them into the sizes its
 * decoder would allocate. ReadPictureFacts looks at the first two, six or eight bytes to choose
 * BMP, JPEG, GIF or PNG. It then hands the stream, already past those bytes, to the matching
 * reader. Each reader records sizes through AddFrame and sets readable only after its checks pass.
 * A short read or an inconsistent field leaves the facts unreadable.
 */
#include "pictureheader.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

bool ReadExactly(PictureBytes& bytes, void* buffer, std::size_t size) {
  return bytes.Read(buffer, size) == size;
}

// Byte assemblers for the two byte orders: for the bytes {0x00, 0x04}, Le16 gives 1024 and Be16
// gives 4. The top byte is cast to 32 bits before the 24-bit shift so that it does not shift into
// an int's sign bit.
unsigned Le16(const unsigned char* p) { return p[0] | (p[1] << 8u); }
unsigned Be16(const unsigned char* p) { return (p[0] << 8u) | p[1]; }
std::uint32_t Le32(const unsigned char* p) {
  return p[0] | (p[1] << 8u) | (p[2] << 16u) | (static_cast<std::uint32_t>(p[3]) << 24u);
}
std::uint32_t Be32(const unsigned char* p) {
  return (static_cast<std::uint32_t>(p[0]) << 24u) | (p[1] << 16u) | (p[2] << 8u) | p[3];
}

// Width and height keep the largest frame's, while pixels add up every frame. A 100 x 100 GIF
// screen with two 100 x 100 frames gives 100 x 100 and 30000 pixels. The product is taken in 64
// bits so that two 32-bit sizes cannot overflow it.
void AddFrame(PictureFacts& facts, std::uint32_t width, std::uint32_t height) {
  facts.width = std::max(facts.width, width);
  facts.height = std::max(facts.height, height);
  facts.pixels += static_cast<std::uint64_t>(width) * height;
}

PictureFacts Png(PictureBytes& bytes) {
  // After the signature: the IHDR chunk's length and type, then its width and height.
  unsigned char header[16];
  PictureFacts facts;
  if (!ReadExactly(bytes, header, sizeof header) || std::memcmp(header + 4, "IHDR", 4) != 0) return facts;
  const std::uint32_t width = Be32(header + 8);
  const std::uint32_t height = Be32(header + 12);
  if (width == 0 || height == 0 || width > 0x7fffffffu || height > 0x7fffffffu) return facts;
  AddFrame(facts, width, height);
  facts.readable = true;
  return facts;
}

bool IsFrameMarker(unsigned marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

PictureFacts Jpeg(PictureBytes& bytes) {
  // After the start-of-image marker: segments up to the first frame marker, which holds the
  // picture's height and width; a scan or the end before it leaves no picture.
  PictureFacts facts;
  for (;;) {
    unsigned char byte = 0;
    if (!ReadExactly(bytes, &byte, 1) || byte != 0xFF) return facts;
    do {
      if (!ReadExactly(bytes, &byte, 1)) return facts;
    } while (byte == 0xFF);
    const unsigned marker = byte;
    if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) continue;  // no length
    if (marker == 0xD8 || marker == 0xD9 || marker == 0xDA) return facts;
    unsigned char length[2];
    if (!ReadExactly(bytes, length, 2) || Be16(length) < 2) return facts;
    if (IsFrameMarker(marker)) {
      unsigned char frame[5];  // precision, height, width
      // Precision, height and width take five bytes, so a frame segment whose length is under 2 +
      // 5 is refused before they are read.
      if (Be16(length) < 2 + sizeof frame || !ReadExactly(bytes, frame, sizeof frame)) return facts;
      const unsigned height = Be16(frame + 1);
      const unsigned width = Be16(frame + 3);
      if (width == 0 || height == 0) return facts;  // a height given later (DNL) is not taken
      AddFrame(facts, width, height);
      facts.readable = true;
      return facts;
    }
    if (!bytes.Skip(Be16(length) - 2u)) return facts;
  }
}

PictureFacts Bmp(PictureBytes& bytes) {
  // After "BM": the rest of the file header, then the info header by its size.
  unsigned char header[12 + 16];
  PictureFacts facts;
  if (!ReadExactly(bytes, header, 12 + 4)) return facts;
  const std::uint32_t infoSize = Le32(header + 12);
  std::int64_t width = 0;
  std::int64_t height = 0;
  unsigned planes = 0;
  unsigned bitsPerPixel = 0;
  // The 12-byte header holds 16-bit width and height. The longer headers hold signed 32-bit ones,
  // read into 64 bits so that negating the most negative height cannot overflow.
  if (infoSize == 12) {
    if (!ReadExactly(bytes, header + 16, 8)) return facts;
    width = Le16(header + 16);
    height = Le16(header + 18);
    planes = Le16(header + 20);
    bitsPerPixel = Le16(header + 22);
  } else if (infoSize == 40 || infoSize == 52 || infoSize == 56 || infoSize == 64 || infoSize == 108 ||
             infoSize == 124) {
    if (!ReadExactly(bytes, header + 16, 12)) return facts;
    width = static_cast<std::int32_t>(Le32(header + 16));
    height = static_cast<std::int32_t>(Le32(header + 20));
    planes = Le16(header + 24);
    bitsPerPixel = Le16(header + 26);
  } else {
    return facts;
  }
  height = height < 0 ? -height : height;  // a negative height is a top-down picture
  constexpr std::array kDepths{1u, 4u, 8u, 16u, 24u, 32u};
  if (width <= 0 || height == 0 || planes != 1 ||
      std::find(kDepths.begin(), kDepths.end(), bitsPerPixel) == kDepths.end()) {
    return facts;
  }
  AddFrame(facts, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
  facts.readable = true;
  return facts;
}

bool SkipSubBlocks(PictureBytes& bytes) {
  for (;;) {
    unsigned char size = 0;
    if (!ReadExactly(bytes, &size, 1)) return false;
    if (size == 0) return true;
    if (!bytes.Skip(size)) return false;
  }
}

bool SkipColourTable(PictureBytes& bytes, unsigned flags) {
  // A table is present only when the top flag bit is set. Its size is 3 bytes times 2^(n+1) for
  // the low three bits n, so flags 0x87 give 3 << 8 = 768 bytes.
  return (flags & 0x80u) == 0 || bytes.Skip(3u << ((flags & 0x07u) + 1u));
}

PictureFacts Gif(PictureBytes& bytes, std::uint64_t pixelLimit) {
  // After "GIF87a" or "GIF89a": the screen, then extensions and frames up to the trailer. A file
  // that ends early keeps the frames before its end, as the decoder does.
  unsigned char screen[7];
  PictureFacts facts;
  if (!ReadExactly(bytes, screen, sizeof screen) || !SkipColourTable(bytes, screen[4])) return facts;
  const unsigned screenWidth = Le16(screen);
  const unsigned screenHeight = Le16(screen + 2);
  if (screenWidth == 0 || screenHeight == 0) return facts;
  AddFrame(facts, screenWidth, screenHeight);
  bool frames = false;
  // The walk stops once the total passes the limit, so a GIF with many frames is not read to its
  // end.
  while (facts.pixels <= pixelLimit) {
    unsigned char block = 0;
    if (!ReadExactly(bytes, &block, 1) || block == 0x3B) break;
    if (block == 0x21) {
      unsigned char label = 0;
      if (!ReadExactly(bytes, &label, 1) || !SkipSubBlocks(bytes)) break;
    } else if (block == 0x2C) {
      unsigned char descriptor[9];  // left, top, width, height, flags
      if (!ReadExactly(bytes, descriptor, sizeof descriptor)) break;
      const unsigned width = Le16(descriptor + 4);
      const unsigned height = Le16(descriptor + 6);
      // A zero-sized frame makes the whole picture unreadable, dropping any frames counted before
      // it.
      if (width == 0 || height == 0) return PictureFacts{};
      AddFrame(facts, width, height);
      frames = true;
      unsigned char codeSize = 0;
      if (!SkipColourTable(bytes, descriptor[8]) || !ReadExactly(bytes, &codeSize, 1) || !SkipSubBlocks(bytes)) break;
    } else {
      break;
    }
  }
  // The screen size alone does not make the picture readable; at least one frame descriptor must
  // have been read.
  facts.readable = frames;
  return facts;
}

}  // namespace

bool PictureBytes::Skip(std::size_t size) {
  // Skips by reading into a 4096-byte buffer in pieces, so skipping 10000 bytes takes reads of
  // 4096, 4096 and 1808 bytes. A short piece means the end came first.
  unsigned char buffer[4096];
  while (size > 0) {
    const std::size_t part = std::min(size, sizeof buffer);
    if (Read(buffer, part) != part) return false;
    size -= part;
  }
  return true;
}

PictureFacts ReadPictureFacts(PictureBytes& bytes, std::uint64_t pixelLimit) {
  unsigned char magic[8];
  // The magic is read in steps of 2, 4 and 2 bytes, so each reader starts just past its own
  // signature. A file shorter than eight bytes can still be a BMP or JPEG.
  if (!ReadExactly(bytes, magic, 2)) return {};
  if (magic[0] == 'B' && magic[1] == 'M') return Bmp(bytes);
  if (magic[0] == 0xFF && magic[1] == 0xD8) return Jpeg(bytes);
  if (!ReadExactly(bytes, magic + 2, 4)) return {};
  if (std::memcmp(magic, "GIF87a", 6) == 0 || std::memcmp(magic, "GIF89a", 6) == 0) return Gif(bytes, pixelLimit);
  if (!ReadExactly(bytes, magic + 6, 2)) return {};
  if (std::memcmp(magic, "\x89PNG\r\n\x1a\n", 8) == 0) return Png(bytes);
  return {};
}
