/*
 * Normalizes and compares part names. Relative names get a leading slash. Equality and keys fold
 * only ASCII A to Z. References found in markup are resolved against the base part's folder, with
 * "." and ".." segments collapsed.
 */
#include "platform/pipeline/partname.h"

#include <vector>

namespace platform::pipeline {

namespace {
// Only A to Z are folded; every other character keeps its case.
char16_t FoldAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }
}  // namespace

HRESULT AbsolutePartName(std::u16string_view name, std::u16string& absolute)
{
    absolute.clear();
    if (name.empty()) return E_INVALIDARG;
    // No other normalization is done, so "a//b" becomes "/a//b" as given.
    if (name.front() != u'/') absolute.push_back(u'/');
    absolute.append(name);
    return S_OK;
}

HRESULT AbsolutePartName(const char16_t* name, std::u16string& absolute)
{
    absolute.clear();
    if (name == nullptr) return E_POINTER;
    return AbsolutePartName(std::u16string_view(name), absolute);
}

bool PartNamesEqual(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    }
    return true;
}

std::u16string PartNameKey(std::u16string_view name)
{
    std::u16string key(name);
    for (char16_t& c : key) c = FoldAscii(c);
    return key;
}

bool CombinePartReference(std::u16string_view base, std::u16string_view reference, std::u16string& resolved)
{
    std::u16string path;
    if (!reference.empty() && reference[0] == u'/') {
        path = reference;
    } else {
        const std::size_t slash = base.rfind(u'/');
        if (slash == std::u16string_view::npos) return false;
        // The base's trailing slash is kept: base "/docs/page1.fpage" with reference "img/x.png"
        // gives "/docs/img/x.png".
        path.assign(base.substr(0, slash + 1));
        path += reference;
    }

    std::vector<std::u16string_view> segments;
    std::u16string_view rest(path);
    rest.remove_prefix(1);  // the leading "/"
    while (true) {
        const std::size_t end = rest.find(u'/');
        const std::u16string_view segment = rest.substr(0, end);
        const bool last = end == std::u16string_view::npos;
        if (segment == u"..") {
            // A ".." at the root fails, so "/../x" returns false and leaves `resolved` as it was.
            if (segments.empty()) return false;
            segments.pop_back();
            if (last) segments.emplace_back();  // "a/.." names the folder
        } else if (segment == u".") {
            // A "." in the middle is dropped. As the last segment it leaves an empty segment, so
            // "/a/." gives "/a/", which names the folder.
            if (last) segments.emplace_back();
        } else {
            // Empty segments, as from "//", are kept, so separators are never collapsed.
            segments.push_back(segment);
        }
        if (last) break;
        rest.remove_prefix(end + 1);
    }

    std::u16string result;
    for (const std::u16string_view& segment : segments) {
        result += u'/';
        result += segment;
    }
    resolved = result.empty() ? std::u16string(u"/") : result;
    return true;
}

}  // namespace platform::pipeline
