// The screens' HTML rewritten into a shape that the toolkit lays out quickly, before it sees it.
//
// The toolkit's parser nests every start tag up to the end tag that matches it, and a start tag
// without one holds the rest of what holds it; its layout recurses along both, and its time grows
// with the number of tags, with lists inside list items and with the grid of a table. So the
// text is read as the toolkit reads it (markuptokens.h) into elements that hold what the toolkit
// would have them hold, and written back with only the elements and attributes the screens keep
// (markupelements.h), every kept element closed by its own end tag, so that the toolkit nests
// exactly what was counted here:
// - elements nested past a depth, lists nested past a depth, elements past a number, table rows
//   and cells past a grid of cells, and preformatted text inside preformatted text, are dropped,
//   their text kept; line breaks of preformatted text past the number of elements become blanks;
// - a new table row or cell ends the open one of its table, a new list item the open one of its
//   list, a new paragraph an open one that holds nothing open, as the toolkit shows them;
// - numbers are bounded to the screen (numberattribute.h), pictures larger than the screen or
//   not readable as one are dropped with their alt text kept, up to a number of pixels in all;
// - references to no character are written as U+FFFD, and an "&" that ends a piece of text
//   between tags after another "&" as "&amp;" (the toolkit shows the piece's end twice); the text is cut past a number of
//   characters, never inside a tag or a reference.
// A text that needs none of this comes out byte for byte as it went in.
#pragma once

#include "pictureheader.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct MarkupLimits {
  std::size_t maxCharacters = 65536;
  int maxNesting = 64;
  // The toolkit's time doubles with each list inside a list item: eight deep with two thousand
  // items costs a tenth of a second, ten half a second, thirty-two nested lists ten minutes.
  int maxListNesting = 8;
  // A line break of preformatted text counts as one: the toolkit makes it a <br>.
  std::size_t maxElements = 2000;
  std::uint64_t maxGridCells = 65536;
  // Decoded pixels of all the text's pictures together: four screens.
  std::uint64_t maxPicturePixels = 4ull * 1024 * 768;
};

// Examines the picture that a kept tag names, as the toolkit will open it.
class MarkupPictures {
 public:
  virtual ~MarkupPictures() = default;
  // The facts of the picture that `tag` (a start tag as it will be written) names in its
  // attribute `attribute` ("src", "background"); a GIF's frames are read until they pass
  // `pixelLimit`.
  virtual PictureFacts Examine(std::string_view tag, std::string_view attribute, std::uint64_t pixelLimit) = 0;
};

struct MarkupRewrite {
  std::string text;
  bool changed = false;
  // What was done, for the log.
  std::size_t tagsDropped = 0;      // not kept by the screens, end tags that close nothing, comments
  std::size_t nestingDropped = 0;   // nested too deep, or lists nested too deep
  std::size_t countDropped = 0;     // past the number of elements
  std::size_t gridDropped = 0;      // table rows and cells past the grid
  std::size_t lineBreaksBlanked = 0;  // of preformatted text, past the number of elements
  std::size_t tagsRewritten = 0;    // kept tags written in a plainer form
  std::size_t endTagsAdded = 0;
  std::size_t attributesDropped = 0;
  std::size_t numbersBounded = 0;
  std::size_t picturesDropped = 0;
  std::size_t referencesMended = 0;
  std::size_t ampersandsMended = 0;  // ending a piece of text after another "&"
  std::size_t cutAtCharacters = 0;  // 0 when the whole text was read
};

// `pictures` may be null: every picture is then dropped.
MarkupRewrite RewriteMarkup(std::string_view text, const MarkupLimits& limits, MarkupPictures* pictures);

// What a rewrite did, in words ("2 tags dropped, 1 end tag added"); empty when it changed nothing.
std::string DescribeRewrite(const MarkupRewrite& rewrite);
