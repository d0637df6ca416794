/*
 * Parses and rebuilds the two colour references used in fixed page markup.
 * ParseColorConvertedBitmap splits an extension into tokens that Compose joins back, and
 * FindContextColorProfile locates a context colour's profile, which ReplaceContextColorProfile
 * swaps out. MayHoldContextColor and IsColorAttribute let callers skip values and attributes
 * early.
 */
#include "colormarkup.h"

#include <algorithm>

namespace {

constexpr std::string_view kContextColorKeyword = "ContextColor";

// The colour attributes' names are ASCII: a UTF-8 and a UTF-16 name equal them alike.
template <typename Char>
bool IsColorAttributeName(std::basic_string_view<Char> name)
{
    // Matching is exact and case-sensitive, so a name with any non-ASCII unit never matches.
    constexpr std::string_view kNames[] = {"Fill", "Stroke", "Color", "Background", "OpacityMask"};
    return std::any_of(std::begin(kNames), std::end(kNames), [name](std::string_view known) {
        return name.size() == known.size() && std::equal(known.begin(), known.end(), name.begin());
    });
}

}  // namespace

CHeapWString ColorConvertedBitmap::Compose() const
{
    CHeapWString value(head.GetString());
    value.Append(u" ");
    value.Append(image.GetString());
    value.Append(u" ");
    value.Append(profile.GetString());
    value.Append(u"}");
    return value;
}

// Only the head token is compared, so an extension such as "{StaticResource x}" parses but is not
// a colour converted bitmap.
bool ColorConvertedBitmap::IsColorConvertedBitmap() const { return head == u"{ColorConvertedBitmap"; }

bool ParseColorConvertedBitmap(const WCHAR* value, ColorConvertedBitmap& parsed)
{
    CHeapWString trimmed(value);
    trimmed.TrimLeft();
    if (trimmed.GetLength() == 0 || trimmed.GetAt(0) != u'{') return false;
    int position = 0;
    parsed.head = trimmed.Tokenize(u" ", position);
    // A space after the brace, as in "{ ColorConvertedBitmap a.png b.icc}", gives "{" as the first
    // token. The keyword is joined to it, so head reads "{ColorConvertedBitmap" either way.
    if (parsed.head == u"{") parsed.head.Append(trimmed.Tokenize(u" ", position).GetString());
    parsed.image = trimmed.Tokenize(u" ", position);
    parsed.profile = trimmed.Tokenize(u" ", position);
    const int length = parsed.profile.GetLength();
    // For example, "{ColorConvertedBitmap a.png b.icc}" gives the profile "b.icc}", which is
    // stripped here to "b.icc"; Compose writes the "}" back.
    if (length > 0 && parsed.profile.GetAt(length - 1) == u'}') parsed.profile.Delete(length - 1, 1);
    return true;
}

bool IsColorAttribute(std::u16string_view localName) { return IsColorAttributeName(localName); }

bool IsColorAttribute(std::string_view localName) { return IsColorAttributeName(localName); }

// The keyword is searched for anywhere, so this may answer yes where the full check says no, but
// never the reverse.
bool MayHoldContextColor(std::string_view value) { return value.find(kContextColorKeyword) != std::string_view::npos; }

bool FindContextColorProfile(std::u16string_view value, size_t& start, size_t& length)
{
    constexpr std::u16string_view kKeyword = u"ContextColor";
    size_t at = 0;
    while (at < value.size() && CHeapWString::IsWideSpace(value[at])) ++at;
    if (value.substr(at, kKeyword.size()) != kKeyword) return false;
    at += kKeyword.size();
    // The keyword stands alone: "ContextColorX" is no context colour.
    if (at >= value.size() || value[at] != u' ') return false;
    while (at < value.size() && value[at] == u' ') ++at;
    size_t end = at;
    while (end < value.size() && value[end] != u' ') ++end;
    if (end == at) return false;
    start = at;
    length = end - at;
    return true;
}

std::u16string ReplaceContextColorProfile(std::u16string_view value, size_t start, size_t length, std::u16string_view profile)
{
    // start and length are those FindContextColorProfile found in the same value; everything
    // around them is copied unchanged.
    std::u16string rewritten(value.substr(0, start));
    rewritten += profile;
    rewritten += value.substr(start + length);
    return rewritten;
}
