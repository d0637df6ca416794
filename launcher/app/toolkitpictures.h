// The pictures of the screens' HTML examined where and as the toolkit opens them: the attribute's
// value as the toolkit's own tag parser reads it (references decoded, an unquoted value in upper
// case), opened through the toolkit's file system from the same folder as the screens' pages and
// buttons, and its header read there.
#pragma once

#include "markuprewriter.h"

class ToolkitPictures : public MarkupPictures {
 public:
  PictureFacts Examine(std::string_view tag, std::string_view attribute, std::uint64_t pixelLimit) override;
};
