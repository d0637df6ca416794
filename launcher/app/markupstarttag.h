// A kept start tag of the screens' HTML written back for the toolkit: only the attributes its
// element keeps (markupelements.h), each once, numbers bounded to the screen (numberattribute.h),
// references to no character mended, a value written again in a form the toolkit reads the same
// way (a ">" in it as "&gt;": the toolkit pairs tags up to the first ">" even inside quotes). A
// tag that keeps everything as it was is written byte for byte.
#pragma once

#include "markupelements.h"
#include "markuptokens.h"

#include <cstddef>
#include <string>
#include <string_view>

struct WrittenStartTag {
  std::string text;
  bool plain = true;  // the original, byte for byte
  // The cells a table cell spans, as written.
  int columns = 1;
  int rows = 1;
  bool hasPicture = false;
  std::string alt;  // a picture's alt text, to show in its place
  // What was changed.
  std::size_t attributesDropped = 0;
  std::size_t numbersBounded = 0;
  std::size_t referencesMended = 0;
};

// The start tag `token` of `text`, without its attribute `without` (a picture that is dropped),
// and spanning single cells when `singleSpans`.
WrittenStartTag WriteStartTag(std::string_view text, const MarkupToken& token, const ElementRule& rule,
                              std::string_view without = {}, bool singleSpans = false);
