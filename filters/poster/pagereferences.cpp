/*
 * Rewrites the part references in a page's attribute values so they become absolute against the
 * page they came from. RebasePageReference chooses by the attribute's local name. Image, font,
 * source and navigate values are resolved whole, and an ImageSource markup extension has both of
 * its references resolved. A color attribute has only its context color profile resolved. Values
 * that cannot be part references come back unchanged, and std::nullopt means a reference could not
 * be resolved.
 */
#include "pagereferences.h"

#include <algorithm>

#include "colormarkup.h"
#include "partreference.h"
#include "xdexception.h"

namespace {

bool HasScheme(std::u16string_view reference)
{
    if (reference.empty() || !((reference[0] >= u'a' && reference[0] <= u'z') || (reference[0] >= u'A' && reference[0] <= u'Z'))) return false;
    for (char16_t c : reference) {
        if (c == u':') return true;
        const bool schemeChar = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.';
        if (!schemeChar) return false;
    }
    return false;
}

// One reference made absolute against the page, its query or fragment kept.
std::optional<std::u16string> Resolve(std::u16string_view reference, std::u16string_view sourcePage)
{
    // Empty values, absolute paths, fragments, markup extensions and references with a scheme are
    // already final.
    if (reference.empty() || reference[0] == u'/' || reference[0] == u'#' || reference[0] == u'{' || HasScheme(reference))
        return std::u16string(reference);
    // Example: "../r/a.png?x" resolves "../r/a.png" and then appends "?x" again.
    const size_t tail = reference.find_first_of(u"?#");
    const std::u16string path(reference.substr(0, tail));
    const std::u16string_view rest = tail == std::u16string_view::npos ? std::u16string_view() : reference.substr(tail);
    CHeapWString resolved;
    if (!ResolvePartReference(std::u16string(sourcePage).c_str(), path.c_str(), resolved)) return std::nullopt;
    return std::u16string(resolved.GetString()) + std::u16string(rest);
}

// "{ColorConvertedBitmap <image> <profile>}": both are references. Any other markup extension, or
// one that cannot be read, stays as it is.
std::optional<std::u16string> RebaseColorConvertedBitmap(std::u16string_view value, std::u16string_view sourcePage)
{
    ColorConvertedBitmap extension;
    try {
        if (!ParseColorConvertedBitmap(std::u16string(value).c_str(), extension) || !extension.IsColorConvertedBitmap())
            return std::u16string(value);
    } catch (const CXDException&) {
        return std::u16string(value);
    }
    const std::optional<std::u16string> image = Resolve(extension.image.GetString(), sourcePage);
    const std::optional<std::u16string> profile = Resolve(extension.profile.GetString(), sourcePage);
    // The extension is rebuilt only when both of its references resolve.
    if (!image || !profile) return std::nullopt;
    extension.image = image->c_str();
    extension.profile = profile->c_str();
    const CHeapWString composed = extension.Compose();
    return std::u16string(composed.GetString());
}

}  // namespace

namespace {

template <typename Char>
std::basic_string_view<Char> LocalName(std::basic_string_view<Char> attribute)
{
    const size_t dot = attribute.rfind(Char('.'));
    const size_t colon = attribute.rfind(Char(':'));
    size_t cut = 0;
    // The cut falls after the last '.' or ':', whichever comes later: "Image.ImageSource" gives
    // "ImageSource", and "x:Path.Fill" gives "Fill".
    if (dot != attribute.npos) cut = dot + 1;
    if (colon != attribute.npos && colon + 1 > cut) cut = colon + 1;
    return attribute.substr(cut);
}

// The names are ASCII, so a UTF-8 and a UTF-16 name equal them alike, unit by unit.
template <typename Char>
bool MayReferencePartNamed(std::basic_string_view<Char> attribute)
{
    const std::basic_string_view<Char> name = LocalName(attribute);
    constexpr std::string_view kNames[] = {"ImageSource", "FontUri", "Source", "NavigateUri"};
    for (std::string_view known : kNames)
        if (name.size() == known.size() && std::equal(known.begin(), known.end(), name.begin())) return true;
    return IsColorAttribute(name);
}

}  // namespace

bool MayReferencePart(std::u16string_view attribute) { return MayReferencePartNamed(attribute); }

bool MayReferencePart(std::string_view attribute) { return MayReferencePartNamed(attribute); }

std::optional<std::u16string> RebasePageReference(std::u16string_view attribute, std::u16string_view value,
                                                  std::u16string_view sourcePage)
{
    // An attribute that cannot name a part is returned unchanged, without looking at its value.
    if (!MayReferencePart(attribute)) return std::u16string(value);
    const std::u16string_view name = LocalName(attribute);
    if (name == u"ImageSource") {
        // An ImageSource starting with '{' is read as a markup extension rather than as a path.
        if (value.starts_with(u"{")) return RebaseColorConvertedBitmap(value, sourcePage);
        return Resolve(value, sourcePage);
    }
    if (name == u"FontUri" || name == u"Source" || name == u"NavigateUri") return Resolve(value, sourcePage);
    size_t start = 0;
    size_t length = 0;
    // Only the profile's span is replaced; a color without a context profile stays as it is.
    if (IsColorAttribute(name) && FindContextColorProfile(value, start, length)) {
        const std::optional<std::u16string> profile = Resolve(value.substr(start, length), sourcePage);
        if (!profile) return std::nullopt;
        return ReplaceContextColorProfile(value, start, length, *profile);
    }
    return std::u16string(value);
}
