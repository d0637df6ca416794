// The size a picture declares, read from its header the way its decoder reads it, before anything
// is decoded: PNG (IHDR), JPEG (the first frame marker), BMP (the info header) and GIF (the screen
// and every frame, as the toolkit decodes all frames of a GIF). A file of another kind, or one
// whose header does not hold together, is not readable as a picture.
#pragma once

#include <cstddef>
#include <cstdint>

// Where the picture's bytes come from, read from its start.
class PictureBytes {
 public:
  virtual ~PictureBytes() = default;
  // Up to `size` bytes into `buffer`; fewer only at the end (or on an error).
  virtual std::size_t Read(void* buffer, std::size_t size) = 0;
  // Passes over `size` bytes; false when they are not there.
  virtual bool Skip(std::size_t size);
};

struct PictureFacts {
  bool readable = false;
  // The largest width and height among the picture's frames (and a GIF's screen).
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // The pixels the decoder holds for the picture: every frame (and a GIF's screen) together.
  std::uint64_t pixels = 0;
};

// Reads the picture's declared sizes. A GIF's frames are walked only until their pixels pass
// `pixelLimit` (the facts then say more than the limit, which is all the caller needs).
PictureFacts ReadPictureFacts(PictureBytes& bytes, std::uint64_t pixelLimit);
