/*
 * Resolves a part reference against the part name it appears in. A relative reference is joined to
 * the base's folder, then "." and ".." segments are folded. With base "/a/b/p.xml" and reference
 * "../c/x.png", the segments a, c and x.png give "/a/c/x.png".
 */
#include "partreference.h"

#include <string>
#include <vector>

bool ResolvePartReference(const WCHAR* base, const WCHAR* reference, CHeapWString& resolved)
{
    if (base == nullptr || reference == nullptr) return false;
    std::u16string path;
    // An absolute reference ignores the base.
    if (reference[0] == u'/') {
        path = reference;
    } else {
        std::u16string_view baseName(base);
        const std::size_t slash = baseName.rfind(u'/');
        // A base with no "/" has no folder to resolve against.
        if (slash == std::u16string_view::npos) return false;
        path.assign(baseName.substr(0, slash + 1));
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
            // A ".." above the root fails instead of clamping.
            if (segments.empty()) return false;
            segments.pop_back();
            if (last) segments.emplace_back();  // "a/.." names the folder
        } else if (segment == u".") {
            if (last) segments.emplace_back();
        } else {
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
    // A path that folds to nothing, such as "/.", names the root.
    if (result.empty()) result = u"/";
    resolved = result.c_str();
    return true;
}
