/*
 * Resolves references between part names by splitting paths and applying the dot-segment rules of
 * relative URIs, and writes references that resolve back to their target. It also derives the name
 * of a part's relationships part and a name's extension, by string work alone.
 */
#include "host/package/opc/partreference.h"

#include <vector>

#include "host/package/opc/partnames.h"

namespace host::package {

namespace {

std::u16string_view FolderOf(std::u16string_view name)
{
    // The folder keeps its trailing slash, so a relative reference appends without a separator. A
    // name with no slash lies in the root.
    std::size_t slash = name.rfind(u'/');
    return slash == std::u16string_view::npos ? std::u16string_view(u"/") : name.substr(0, slash + 1);
}

}  // namespace

ResolvedReference ResolveReference(std::u16string_view base, std::u16string_view reference)
{
    ResolvedReference resolved;
    const std::size_t end = reference.find_first_of(u"?#");
    if (end != std::u16string_view::npos) reference = reference.substr(0, end);
    // A reference starting "//" is a network path, not a package name. Both cases leave `name`
    // empty and `validName` false.
    if (reference.empty() || reference.starts_with(u"//")) return resolved;
    // A scheme ("http:", "urn:") ends before the first "/"; a relative reference holds no ":"
    // there, so as not to be taken for one.
    const std::size_t colon = reference.find(u':');
    // "urn:x" has a scheme and is dropped, while "a/b:c" has a slash before its colon and resolves
    // as a path.
    if (colon != std::u16string_view::npos && reference.substr(0, colon).find(u'/') == std::u16string_view::npos) return resolved;

    // From base "/a/b.fdoc", "p/1.fpage" becomes "/a/p/1.fpage". The leading "/" of the path is
    // skipped before splitting.
    const std::u16string path = reference.front() == u'/' ? std::u16string(reference) : std::u16string(FolderOf(base)).append(reference);
    std::vector<std::u16string_view> segments;
    std::u16string_view rest = std::u16string_view(path).substr(1);
    bool namesFolder = false;
    for (;;) {
        const std::size_t slash = rest.find(u'/');
        const std::u16string_view segment = rest.substr(0, slash);
        // Only the last segment's value survives the loop, so "/a/.." names a folder but "/a/../b"
        // does not.
        namesFolder = segment == u"." || segment == u"..";
        if (segment == u"..") {
            // A ".." at the root has nothing to pop, so "/../x" resolves to "/x".
            if (!segments.empty()) segments.pop_back();
        } else if (segment != u".") {
            // Empty segments are kept, so "a//b" gives "/a//b", which fails the check below.
            segments.push_back(segment);
        }
        if (slash == std::u16string_view::npos) break;
        rest = rest.substr(slash + 1);
    }
    for (std::u16string_view segment : segments) resolved.name.append(u"/").append(segment);
    // If nothing is left, as for "." from "/x.fdoc", the result is "/". A folder gets a trailing
    // slash: ".." from "/a/b/c.png" gives "/a/".
    if (resolved.name.empty() || namesFolder) resolved.name.push_back(u'/');
    // A trailing slash leaves an empty last segment, so a folder's name never counts as a valid
    // part name.
    resolved.validName = reading::IsValidPartName(resolved.name);
    return resolved;
}

std::u16string ResolvePartReference(std::u16string_view base, std::u16string_view reference)
{
    ResolvedReference resolved = ResolveReference(base, reference);
    return resolved.validName ? std::move(resolved.name) : std::u16string();
}

std::u16string ReferenceFrom(std::u16string_view base, std::u16string_view target)
{
    std::u16string_view folder = FolderOf(base);
    // The target must be strictly longer than the folder, since the folder itself is no part. From
    // "/a/b.fdoc", "/a/p/1.fpage" is written "p/1.fpage".
    if (target.size() > folder.size() && target.substr(0, folder.size()) == folder) {
        const std::u16string_view relative = target.substr(folder.size());
        // "a:b.fpage" would be read as a scheme: such a name is referred to from the root.
        if (relative.substr(0, relative.find(u'/')).find(u':') == std::u16string_view::npos) return std::u16string(relative);
    }
    return std::u16string(target);
}

std::u16string RelationshipsPartName(std::u16string_view source)
{
    // Both spellings of the package share the root relationships part.
    if (source.empty() || source == u"/") return u"/_rels/.rels";
    std::size_t slash = source.rfind(u'/');
    // A name with no slash is taken to sit in the root, so "b.png" gives "/_rels/b.png.rels".
    std::u16string_view folder = slash == std::u16string_view::npos ? std::u16string_view(u"/") : source.substr(0, slash + 1);
    std::u16string_view file = slash == std::u16string_view::npos ? source : source.substr(slash + 1);
    std::u16string name(folder);
    // A folder without a leading slash, such as "a/", gets one.
    if (name.empty() || name.front() != u'/') name.insert(name.begin(), u'/');
    return name.append(u"_rels/").append(file).append(u".rels");
}

std::u16string_view PartNameExtension(std::u16string_view name)
{
    std::size_t slash = name.rfind(u'/');
    std::size_t dot = name.rfind(u'.');
    // A dot in a folder does not count, so "/a.b/c" has no extension. A trailing dot, as in
    // "/a/b.", gives an empty one.
    if (dot == std::u16string_view::npos || (slash != std::u16string_view::npos && dot < slash)) return {};
    return name.substr(dot + 1);
}

}  // namespace host::package
