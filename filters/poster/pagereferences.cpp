#include "pagereferences.h"

#include <vector>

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

// One reference made absolute: the page's folder, then the reference's segments, "." and ".."
// resolved (never above the root).
std::u16string Resolve(std::u16string_view reference, std::u16string_view sourcePage)
{
    if (reference.empty() || reference[0] == u'/' || reference[0] == u'#' || reference[0] == u'{' || HasScheme(reference))
        return std::u16string(reference);
    const size_t tail = reference.find_first_of(u"?#");
    const std::u16string_view path = reference.substr(0, tail);
    const std::u16string_view rest = tail == std::u16string_view::npos ? std::u16string_view() : reference.substr(tail);
    std::vector<std::u16string> segments;
    auto push = [&](std::u16string_view text, bool dropLast) {
        size_t start = 0;
        while (start <= text.size()) {
            size_t end = text.find(u'/', start);
            if (end == std::u16string_view::npos) end = text.size();
            const std::u16string_view segment = text.substr(start, end - start);
            const bool last = end == text.size();
            if (!(dropLast && last)) {
                if (segment == u"..") {
                    if (!segments.empty()) segments.pop_back();
                } else if (!segment.empty() && segment != u".") {
                    segments.emplace_back(segment);
                }
            }
            start = end + 1;
        }
    };
    push(sourcePage, true);
    push(path, false);
    std::u16string resolved;
    for (const std::u16string& segment : segments) resolved += u"/" + segment;
    if (resolved.empty()) resolved = u"/";
    return resolved + std::u16string(rest);
}

// "ContextColor <profile> <values>": the profile is a reference.
std::u16string RebaseContextColor(std::u16string_view value, std::u16string_view sourcePage)
{
    constexpr std::u16string_view kContextColor = u"ContextColor ";
    if (!value.starts_with(kContextColor)) return std::u16string(value);
    const size_t start = value.find_first_not_of(u' ', kContextColor.size());
    if (start == std::u16string_view::npos) return std::u16string(value);
    size_t end = value.find(u' ', start);
    if (end == std::u16string_view::npos) end = value.size();
    return std::u16string(value.substr(0, start)) + Resolve(value.substr(start, end - start), sourcePage) + std::u16string(value.substr(end));
}

// "{ColorConvertedBitmap <image> <profile>}": both are references.
std::u16string RebaseColorConvertedBitmap(std::u16string_view value, std::u16string_view sourcePage)
{
    constexpr std::u16string_view kExtension = u"{ColorConvertedBitmap ";
    if (!value.starts_with(kExtension) || !value.ends_with(u"}")) return std::u16string(value);
    std::u16string result(kExtension);
    const std::u16string_view inside = value.substr(kExtension.size(), value.size() - kExtension.size() - 1);
    size_t start = 0;
    bool first = true;
    while (start < inside.size()) {
        size_t end = inside.find(u' ', start);
        if (end == std::u16string_view::npos) end = inside.size();
        if (end > start) {
            if (!first) result += u' ';
            result += Resolve(inside.substr(start, end - start), sourcePage);
            first = false;
        }
        start = end + 1;
    }
    return result + u"}";
}

}  // namespace

std::u16string RebasePageReference(std::u16string_view attribute, std::u16string_view value, std::u16string_view sourcePage)
{
    const size_t dot = attribute.rfind(u'.');
    const size_t colon = attribute.rfind(u':');
    size_t cut = 0;
    if (dot != std::u16string_view::npos) cut = dot + 1;
    if (colon != std::u16string_view::npos && colon + 1 > cut) cut = colon + 1;
    const std::u16string_view name = attribute.substr(cut);
    if (name == u"ImageSource") {
        if (value.starts_with(u"{")) return RebaseColorConvertedBitmap(value, sourcePage);
        return Resolve(value, sourcePage);
    }
    if (name == u"FontUri" || name == u"Source" || name == u"NavigateUri") return Resolve(value, sourcePage);
    if (name == u"Color" || name == u"Fill" || name == u"Stroke" || name == u"Background" || name == u"OpacityMask")
        return RebaseContextColor(value, sourcePage);
    return std::u16string(value);
}
