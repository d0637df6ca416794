/*
 * Builds FixedPage XML as a string. Every page gets an image-filled rectangle and a "Page N"
 * heading, plus a second rectangle painted with a dictionary brush when a dictionary part is
 * named. Random vector paths and glyph runs then follow in turn until the markup reaches the
 * target size. The generator is seeded from the page number, so the same spec always gives the
 * same markup. The dictionary markup places its brush's Viewport on the page's second rectangle.
 */
#include "bench/fixedpagemarkup.h"

#include <array>

#include "bench/pseudorandom.h"

namespace bench {
namespace {

constexpr std::array<const char*, 16> kWords = {
    "invoice", "quarterly", "summary", "printer", "delivery", "balance", "payment", "order",
    "account", "shipping", "total", "customer", "reference", "period", "statement", "service"};

constexpr std::array<const char*, 6> kColours = {"#FF000000", "#FF1F3B73", "#FF7F7F7F", "#FFA02020", "#FF207040",
                                                 "#FF404040"};

void AppendPath(std::string& out, PseudoRandom& random)
{
    // The start point is kept at least 48 units inside the top and left edges and 160 units short
    // of the far edges, which leaves room for the offsets drawn below with Between(0, 150).
    const int x = random.Between(48, kPageWidth - 160);
    const int y = random.Between(48, kPageHeight - 160);
    out += "<Path Stroke=\"";
    out += kColours[random.Next() % kColours.size()];
    out += "\" StrokeThickness=\"";
    out += std::to_string(random.Between(1, 3));
    out += "\" Data=\"M " + std::to_string(x) + "," + std::to_string(y) + " L";
    const int points = random.Between(3, 8);
    for (int i = 0; i < points; ++i) {
        out += ' ';
        // The fraction is written without padding, so a draw of 7 gives ".7" rather than ".07".
        out += std::to_string(x + random.Between(0, 150)) + "." + std::to_string(random.Between(0, 99));
        out += ',';
        out += std::to_string(y + random.Between(0, 150)) + "." + std::to_string(random.Between(0, 99));
    }
    out += "\" />\n";
}

void AppendGlyphs(std::string& out, PseudoRandom& random, const std::string& fontPart)
{
    std::string text;
    const int words = random.Between(2, 7);
    for (int i = 0; i < words; ++i) {
        if (i > 0) {
            text += ' ';
        }
        text += kWords[random.Next() % kWords.size()];
    }
    out += "<Glyphs Fill=\"";
    out += kColours[random.Next() % kColours.size()];
    out += "\" FontUri=\"" + fontPart + "\" FontRenderingEmSize=\"" + std::to_string(random.Between(9, 14)) +
           "\" OriginX=\"" + std::to_string(random.Between(48, 480)) + "." + std::to_string(random.Between(0, 99)) +
           "\" OriginY=\"" + std::to_string(random.Between(400, kPageHeight - 48)) + "." +
           std::to_string(random.Between(0, 99)) + "\" UnicodeString=\"" + text + "\" />\n";
}

}  // namespace

std::string MakeFixedPageMarkup(const PageContentSpec& spec)
{
    static const std::string kEnd = "</FixedPage>\n";
    const std::string width = std::to_string(spec.imageWidth);
    const std::string height = std::to_string(spec.imageHeight);

    std::string out;
    // The extra 512 bytes cover the overshoot of the last element plus the end tag.
    out.reserve(spec.targetBytes + 512);
    out += "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    out += "<FixedPage xmlns=\"http://schemas.microsoft.com/xps/2005/06\" xml:lang=\"en-US\" Width=\"" +
           std::to_string(kPageWidth) + "\" Height=\"" + std::to_string(kPageHeight) + "\">\n";
    if (!spec.dictionaryPart.empty()) {
        out += "<FixedPage.Resources>\n<ResourceDictionary Source=\"" + spec.dictionaryPart +
               "\" />\n</FixedPage.Resources>\n<Path Data=\"M 96,640 L 480,640 480,880 96,880 Z\" Fill=\"{StaticResource " +
               kDictionaryBrushKey + "}\" />\n";
    }
    // The Viewbox maps the whole image, in pixels, onto the 384x240 Viewport at (96,96), which
    // matches the rectangle 96..480 by 96..336.
    out += "<Path Data=\"M 96,96 L 480,96 480,336 96,336 Z\">\n<Path.Fill>\n<ImageBrush ImageSource=\"" +
           spec.imagePart + "\" Viewbox=\"0,0," + width + "," + height +
           "\" ViewboxUnits=\"Absolute\" Viewport=\"96,96,384,240\" ViewportUnits=\"Absolute\" />\n"
           "</Path.Fill>\n</Path>\n";
    out += "<Glyphs Fill=\"#FF000000\" FontUri=\"" + spec.fontPart +
           "\" FontRenderingEmSize=\"24\" OriginX=\"96\" OriginY=\"384\" UnicodeString=\"Page " +
           std::to_string(spec.pageNumber) + "\" />\n";

    // Each page number gives its own seed, so pages differ from one another but each page is
    // reproducible.
    PseudoRandom random(0x5eed0000ull + static_cast<std::uint64_t>(spec.pageNumber));
    bool path = true;
    // The loop stops once the end tag would fit within the target. Example: with target 8192,
    // current 8150 and an end tag of 13 bytes, 8163 < 8192, so one more element is added. With a
    // 200-byte element the markup ends at 8363. When the fixed part already exceeds the target, no
    // elements are added.
    while (out.size() + kEnd.size() < spec.targetBytes) {
        if (path) {
            AppendPath(out, random);
        } else {
            AppendGlyphs(out, random, spec.fontPart);
        }
        // The first element added is always a path.
        path = !path;
    }
    out += kEnd;
    return out;
}

std::string MakeResourceDictionaryMarkup(const std::string& imagePart, int imageWidth, int imageHeight)
{
    // The brush's Viewport (96,640,384,240) covers the page's second rectangle, 96..480 by
    // 640..880.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<ResourceDictionary xmlns=\"http://schemas.microsoft.com/xps/2005/06\" "
           "xmlns:x=\"http://schemas.microsoft.com/xps/2005/06/resourcedictionary-key\">\n<ImageBrush x:Key=\"" +
           std::string(kDictionaryBrushKey) + "\" ImageSource=\"" + imagePart + "\" Viewbox=\"0,0," + std::to_string(imageWidth) +
           "," + std::to_string(imageHeight) +
           "\" ViewboxUnits=\"Absolute\" Viewport=\"96,640,384,240\" ViewportUnits=\"Absolute\" />\n</ResourceDictionary>\n";
}

}  // namespace bench
