#include "host/package/opc/partnames.h"

#include <vector>

#include "platform/text/wide.h"

namespace host::package::reading {

namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

char FoldChar(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsFolded(std::string_view text, std::string_view lower)
{
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (FoldChar(text[i]) != lower[i]) return false;
    }
    return true;
}

}  // namespace

std::string FoldAscii(std::string_view text)
{
    std::string folded(text);
    for (char& c : folded) c = FoldChar(c);
    return folded;
}

namespace {

// Calls `take` with each character of the key of `name`, in order.
template <typename Take>
void ForEachKeyChar(std::string_view name, Take take)
{
    if (!name.empty() && name.front() == '/') name.remove_prefix(1);
    for (std::size_t i = 0; i < name.size(); ++i) {
        int high = 0;
        int low = 0;
        if (name[i] == '%' && i + 2 < name.size() && (high = HexValue(name[i + 1])) >= 0 && (low = HexValue(name[i + 2])) >= 0) {
            take(FoldChar(static_cast<char>(high * 16 + low)));
            i += 2;
        } else {
            take(FoldChar(name[i]));
        }
    }
}

}  // namespace

std::string LookupKey(std::string_view name)
{
    std::string key;
    key.reserve(name.size());
    ForEachKeyChar(name, [&](char c) { key.push_back(c); });
    return key;
}

bool HasLookupKey(std::string_view name, std::string_view key)
{
    std::size_t at = 0;
    bool same = true;
    ForEachKeyChar(name, [&](char c) { same = same && at < key.size() && key[at++] == c; });
    return same && at == key.size();
}

std::string LookupKey(std::u16string_view name) { return LookupKey(platform::text::ToUtf8(name)); }

bool IsValidStoredName(std::string_view name)
{
    if (name.empty() || name.front() == '/') return false;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        std::string_view segment = name.substr(start, end - start);
        if (segment.empty() || segment == "." || segment == "..") return false;
        start = end + 1;
    }
    return true;
}

std::optional<std::u16string> ResolveReference(std::u16string_view source, std::u16string_view reference)
{
    std::size_t cut = reference.find_first_of(u"#?");
    if (cut != std::u16string_view::npos) reference = reference.substr(0, cut);
    if (reference.empty() || reference.starts_with(u"//")) return std::nullopt;
    // A scheme ("http:", "file:") comes before any "/".
    std::size_t colon = reference.find(u':');
    if (colon != std::u16string_view::npos && reference.substr(0, colon).find(u'/') == std::u16string_view::npos) return std::nullopt;

    std::u16string path;
    if (reference.front() == u'/') {
        path = reference;
    } else {
        std::size_t slash = source.rfind(u'/');
        path = slash == std::u16string_view::npos ? u"/" : std::u16string(source.substr(0, slash + 1));
        path += reference;
    }
    std::vector<std::u16string_view> segments;
    std::u16string_view rest = std::u16string_view(path).substr(1);
    bool endsInFolder = false;
    while (true) {
        std::size_t slash = rest.find(u'/');
        std::u16string_view segment = rest.substr(0, slash);
        endsInFolder = segment == u"." || segment == u"..";
        if (segment == u"..") {
            if (!segments.empty()) segments.pop_back();
        } else if (segment != u".") {
            segments.push_back(segment);
        }
        if (slash == std::u16string_view::npos) break;
        rest = rest.substr(slash + 1);
    }
    std::u16string resolved;
    for (std::u16string_view segment : segments) {
        resolved += u'/';
        resolved += segment;
    }
    if (resolved.empty() || endsInFolder) resolved += u'/';
    return resolved;
}

std::u16string PartNameOfStored(std::string_view stored)
{
    std::u16string name = u"/";
    name += platform::text::FromUtf8(stored);
    return name;
}

std::optional<std::string> RelationshipsSource(std::string_view name)
{
    std::size_t slash = name.rfind('/');
    if (slash == std::string_view::npos) return std::nullopt;
    std::string_view file = name.substr(slash + 1);
    std::string_view folderWithRels = name.substr(0, slash);  // ".../_rels"
    std::size_t parentSlash = folderWithRels.rfind('/');
    std::string_view relsSegment = parentSlash == std::string_view::npos ? folderWithRels : folderWithRels.substr(parentSlash + 1);
    if (!EqualsFolded(relsSegment, "_rels") || file.size() < 5 || !EqualsFolded(file.substr(file.size() - 5), ".rels")) {
        return std::nullopt;
    }
    std::string_view sourceFile = file.substr(0, file.size() - 5);
    std::string source(parentSlash == std::string_view::npos ? std::string_view() : folderWithRels.substr(0, parentSlash + 1));
    if (sourceFile.empty()) {
        // "_rels/.rels" belongs to the package; a ".rels" in a deeper "_rels" folder to no part.
        if (!source.empty()) return std::nullopt;
        return std::string();
    }
    source += sourceFile;
    return source;
}

}  // namespace host::package::reading
