// FixedPage markup for synthetic jobs: an image, a heading and then vector paths and text runs
// until the markup reaches the requested size.
#pragma once

#include <cstddef>
#include <string>

namespace bench {

struct PageContentSpec {
    int pageNumber = 1;
    std::string imagePart;  // absolute part name of the page's PNG
    int imageWidth = 1;     // pixels
    int imageHeight = 1;
    std::string fontPart;   // absolute part name of the page's font
    std::size_t targetBytes = 0;
    // When set, the page takes a brush from this remote resource dictionary (absolute part name)
    // and paints a second area with it.
    std::string dictionaryPart;
};

// Letter size at 96 units per inch.
constexpr int kPageWidth = 816;
constexpr int kPageHeight = 1056;

// The markup is at least `targetBytes` long (and at most one element longer), unless the fixed
// part alone is already longer. Deterministic for a given page number.
std::string MakeFixedPageMarkup(const PageContentSpec& spec);

// The key of the brush that a page's remote resource dictionary holds.
inline constexpr const char* kDictionaryBrushKey = "PageBrush";

// A remote resource dictionary with one image brush (key kDictionaryBrushKey) on `imagePart`.
std::string MakeResourceDictionaryMarkup(const std::string& imagePart, int imageWidth, int imageHeight);

}  // namespace bench
