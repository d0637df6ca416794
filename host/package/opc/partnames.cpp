/*
 * Derives the keys part names are looked up by, checks which ZIP entry names may be part names,
 * and maps a relationships part back to its source. LookupKey and HasLookupKey share one character
 * walk, ForEachKeyChar, so a key built ahead of time and one compared on the fly agree. The name
 * rules are one template over both UTF-8 and UTF-16 names.
 */
#include "host/package/opc/partnames.h"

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

// Only ASCII A-Z are folded. UTF-8 bytes of other letters pass unchanged, so "É" and "é" stay
// different.
char FoldChar(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// `lower` must already be in lower case; only `text` is folded.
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
    // Only one leading slash is dropped.
    if (!name.empty() && name.front() == '/') name.remove_prefix(1);
    for (std::size_t i = 0; i < name.size(); ++i) {
        int high = 0;
        int low = 0;
        // An escape needs both hex digits inside the name, so a trailing "%2" or a "%zz" stays
        // literal. The decoded byte is folded too, so "%41" gives "a".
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
    // Decoding only shortens, so the key never outgrows the name.
    key.reserve(name.size());
    ForEachKeyChar(name, [&](char c) { key.push_back(c); });
    return key;
}

bool HasLookupKey(std::string_view name, std::string_view key)
{
    std::size_t at = 0;
    bool same = true;
    // Once a character differs, `same` stays false. The bound check keeps a longer name from
    // reading past the key, and the final size check rejects a shorter one.
    ForEachKeyChar(name, [&](char c) { same = same && at < key.size() && key[at++] == c; });
    return same && at == key.size();
}

std::string LookupKey(std::u16string_view name) { return LookupKey(platform::text::ToUtf8(name)); }

namespace {

bool IsUnreserved(int c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
}

template <typename Char>
bool IsDotSegment(std::basic_string_view<Char> segment)
{
    return (segment.size() == 1 && segment[0] == '.') || (segment.size() == 2 && segment[0] == '.' && segment[1] == '.');
}

template <typename Char>
int HexDigit(Char c)
{
    // UTF-16 units above ASCII would wrap when narrowed to char, so they count as no hex digit.
    return c < 0x80 ? HexValue(static_cast<char>(c)) : -1;
}

// Whether `name`, a part name without its leading "/", keeps the rules of IsValidStoredName.
template <typename Char>
bool KeepsPartNameRules(std::basic_string_view<Char> name)
{
    if (name.empty()) return false;
    std::size_t segmentStart = 0;
    // The loop runs one past the end so that the last segment is checked too. The empty-segment
    // test catches "a//b" and a trailing "/".
    for (std::size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || name[i] == '/') {
            const std::basic_string_view<Char> segment = name.substr(segmentStart, i - segmentStart);
            if (segment.empty() || IsDotSegment(segment)) return false;
            segmentStart = i + 1;
        } else if (name[i] == '\\') {
            return false;
        } else if (name[i] == '%' && i + 2 < name.size()) {
            const int high = HexDigit(name[i + 1]);
            const int low = HexDigit(name[i + 2]);
            // A '%' that is not followed by two hex digits is an ordinary character here.
            if (high < 0 || low < 0) continue;
            const int escaped = high * 16 + low;
            // "%2F" and "%5C" would be separators to another reader, and "%41" has the plain
            // spelling "A"; "%20" passes.
            if (escaped == '/' || escaped == '\\' || IsUnreserved(escaped)) return false;
            i += 2;
        }
    }
    return true;
}

}  // namespace

bool IsValidStoredName(std::string_view name) { return !name.starts_with('/') && KeepsPartNameRules(name); }

// "/" alone leaves an empty rest and fails.
bool IsValidPartName(std::u16string_view name) { return name.starts_with(u'/') && KeepsPartNameRules(name.substr(1)); }

std::u16string PartNameOfStored(std::string_view stored)
{
    std::u16string name = u"/";
    name += platform::text::FromUtf8(stored);
    return name;
}

std::optional<std::string> RelationshipsSource(std::string_view name)
{
    // For "docs/_rels/1.fpage.rels": the file is "1.fpage.rels", the folder "docs/_rels" with last
    // segment "_rels", and the source "docs/" plus "1.fpage". Both tests ignore ASCII case.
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
    // The source sits in the folder above "_rels", kept with its trailing slash. At the top level
    // that folder is empty.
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
