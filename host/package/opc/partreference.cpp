#include "host/package/opc/partreference.h"

#include <vector>

namespace host::package {

namespace {

std::u16string_view FolderOf(std::u16string_view name)
{
    std::size_t slash = name.rfind(u'/');
    return slash == std::u16string_view::npos ? std::u16string_view(u"/") : name.substr(0, slash + 1);
}

bool HasScheme(std::u16string_view reference)
{
    for (std::size_t i = 0; i < reference.size(); ++i) {
        char16_t c = reference[i];
        if (c == u':') return i > 0;
        bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        bool other = (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.';
        if (!letter && !(i > 0 && other)) return false;
    }
    return false;
}

}  // namespace

std::u16string ResolvePartReference(std::u16string_view base, std::u16string_view reference)
{
    std::size_t end = reference.find_first_of(u"?#");
    if (end != std::u16string_view::npos) reference = reference.substr(0, end);
    if (reference.empty() || HasScheme(reference)) return {};

    std::u16string path = reference.front() == u'/' ? std::u16string(reference) : std::u16string(FolderOf(base)).append(reference);
    std::vector<std::u16string_view> segments;
    std::u16string_view rest(path);
    bool trailingSlash = rest.back() == u'/';
    while (!rest.empty()) {
        std::size_t slash = rest.find(u'/');
        std::u16string_view segment = rest.substr(0, slash);
        rest = slash == std::u16string_view::npos ? std::u16string_view() : rest.substr(slash + 1);
        if (segment.empty() || segment == u".") continue;
        if (segment == u"..") {
            if (!segments.empty()) segments.pop_back();
            continue;
        }
        segments.push_back(segment);
    }
    std::u16string resolved;
    for (std::u16string_view segment : segments) resolved.append(u"/").append(segment);
    if (resolved.empty() || trailingSlash) resolved.push_back(u'/');
    return resolved;
}

std::u16string ReferenceFrom(std::u16string_view base, std::u16string_view target)
{
    std::u16string_view folder = FolderOf(base);
    if (target.size() > folder.size() && target.substr(0, folder.size()) == folder) {
        return std::u16string(target.substr(folder.size()));
    }
    return std::u16string(target);
}

std::u16string RelationshipsPartName(std::u16string_view source)
{
    if (source.empty() || source == u"/") return u"/_rels/.rels";
    std::size_t slash = source.rfind(u'/');
    std::u16string_view folder = slash == std::u16string_view::npos ? std::u16string_view(u"/") : source.substr(0, slash + 1);
    std::u16string_view file = slash == std::u16string_view::npos ? source : source.substr(slash + 1);
    std::u16string name(folder);
    if (name.empty() || name.front() != u'/') name.insert(name.begin(), u'/');
    return name.append(u"_rels/").append(file).append(u".rels");
}

std::u16string_view PartNameExtension(std::u16string_view name)
{
    std::size_t slash = name.rfind(u'/');
    std::size_t dot = name.rfind(u'.');
    if (dot == std::u16string_view::npos || (slash != std::u16string_view::npos && dot < slash)) return {};
    return name.substr(dot + 1);
}

}  // namespace host::package
