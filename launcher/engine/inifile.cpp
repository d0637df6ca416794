/*
 * Parses INI text into IniFile's sections. Read walks the trimmed lines, CreateSection merges
 * repeated headers into the section found by folded name, SplitNameValue cuts each entry, and
 * IniSection::SetValue records it both in the per-key map and in the numbered line list. In files
 * with numbered keys, value-less entries get KEY#nnn names from NumberedKey. Next advances two
 * cursors together: one over first-seen keys, one over every stored line.
 */
#include "inifile.h"

#include <cstdlib>
#include <utility>

#include "debuglog.h"
#include "platform/text/ansi.h"
#include "platform/text/dbcs.h"
#include "textfile.h"

namespace {

const char* const kSource = ".\\IniFile";

CStdStr KeyNumber(unsigned number)
{
    CStdStr key;
    // e.g. 7 gives "KEY#007".
    key.Format("KEY#%03u", number);
    return key;
}

// Names are walked by character in the code page of the lines (0: the ANSI code page): the
// second byte of a double-byte character is no letter.
UINT NameCodePage(UINT codePage) { return codePage != 0 ? codePage : platform::text::AnsiCodePage(); }

// A name as names compare: ASCII letters lowered.
std::string FoldedName(std::string name, UINT codePage) { return platform::text::AsciiLowerByCharacter(std::move(name), NameCodePage(codePage)); }

// A section name as FindSection compares it: up to its first NUL, ASCII letters lowered.
std::string SectionKey(const CStdStr& name, UINT codePage) { return FoldedName(name.c_str(), codePage); }

}  // namespace

IniSection::IniSection(const CStdStr& name, UINT codePage) : name_(name), values_(NoCaseLess{NameCodePage(codePage)}) {}

bool IniSection::NoCaseLess::operator()(const CStdStr& a, const CStdStr& b) const
{
    return FoldedName(a, codePage) < FoldedName(b, codePage);
}

bool IniSection::GetValue(const CStdStr& key, CStdStr& value) const
{
    auto it = values_.find(key);
    if (it == values_.end()) return false;
    value = it->second.second;
    return true;
}

void IniSection::SetValue(const CStdStr& name, const CStdStr& value)
{
    auto it = values_.find(name);
    if (it == values_.end()) {
        keys_.push_back(name);
        // A new key records its first spelling in keys_ and as the pair's first member; a later
        // SetValue only replaces the value, so iteration keeps the first spelling.
        values_.emplace(name, std::make_pair(name, value));
    } else {
        it->second.second = value;
    }
    // Every call, repeats included, adds a line numbered by the count so far (0, 1, 2 in call
    // order); GetCurrentValueWithDups relies on that gapless numbering.
    auto number = static_cast<unsigned>(lines_.size());
    lines_[number] = {name, value};
}

bool IniSection::ResetIteration()
{
    keyIndex_ = 0;
    return !keys_.empty();
}

bool IniSection::GetCurrentValue(CStdStr& name, CStdStr& value) const
{
    if (keyIndex_ >= keys_.size()) return false;
    // keys_ and values_ are filled together in SetValue, so a miss here is logged as an internal
    // breakdown.
    auto it = values_.find(keys_[keyIndex_]);
    if (it == values_.end()) {
        LogRecord(403, kSource, "IniSection::GetCurrentValue", kLogError, "internal breakdown on item %s", keys_[keyIndex_]);
        return false;
    }
    name = it->second.first;
    value = it->second.second;
    return true;
}

bool IniSection::GetCurrentValueWithDups(CStdStr& name, CStdStr& value) const
{
    if (lineIndex_ >= lines_.size()) return false;
    auto it = lines_.find(lineIndex_);
    if (it == lines_.end()) {
        LogRecord(424, kSource, "IniSection::GetCurrentValueWithDups", kLogError, "internal breakdown on ID %d", lineIndex_);
        return false;
    }
    name = it->second.first;
    value = it->second.second;
    return true;
}

void IniSection::Next()
{
    ++keyIndex_;
    ++lineIndex_;
}

IniFile::IniFile(const CStdStr& path, bool numberKeys) : path_(path), numberKeys_(numberKeys) { Read(path, false); }

IniSection* IniFile::FindSection(const CStdStr& name) const
{
    auto found = byName_.find(SectionKey(name, textCodePage_));
    return found == byName_.end() ? nullptr : found->second;
}

IniSection* IniFile::CreateSection(const CStdStr& name)
{
    // Returning the existing section means a header seen twice, or again in a later Read, adds to
    // the first section of that name.
    if (IniSection* existing = FindSection(name)) return existing;
    auto* section = new IniSection(name, textCodePage_);
    AddSection(section);
    return section;
}

void IniFile::AddSection(IniSection* section)
{
    if (section == nullptr) {
        LogRecord(792, kSource, "IniFile::AddSection", kLogError, "attempted to add a NULL section!");
        return;
    }
    // sections_ takes ownership of the pointer. byName_.emplace keeps the first entry for a name,
    // so a second section added directly under the same folded name is listed but never found by
    // name.
    sections_.emplace_back(section);
    byName_.emplace(SectionKey(section->GetName(), textCodePage_), section);
}

CStdStr IniFile::GetValue(const CStdStr& section, const CStdStr& key) const
{
    CStdStr value;
    if (IniSection* s = FindSection(section)) s->GetValue(key, value);
    return value;
}

CStdStr IniFile::NumberedKey(IniSection* section, const CStdStr& text, bool reuse)
{
    // Without reuse the counter runs on and is reset by Read at each header, so the first
    // value-less line of each section becomes "KEY#001".
    if (!reuse) return KeyNumber(++keyCounter_);
    unsigned last = 0;
    bool any = false;
    CStdStr name, value;
    for (bool more = section->ResetIteration(); more && section->GetCurrentValue(name, value); section->Next()) {
        if (name.Find("KEY#") < 0) continue;
        // With reuse, the number comes from the last three characters of each KEY# name in key
        // order. An entry whose value matches text by CompareStringsNoCase is answered again
        // instead of a new name; otherwise the result is the last number read plus one.
        last = static_cast<unsigned>(std::strtoul(name.Right(3).c_str(), nullptr, 10));
        any = true;
        if (CompareStringsNoCase(value.c_str(), text.c_str(), NameCodePage(textCodePage_)) == 0) return name;
    }
    return any ? KeyNumber(last + 1) : KeyNumber(1);
}

bool IniFile::Read(const CStdStr& path, bool reuseKeyNumbers)
{
    constexpr const char* kFunction = "IniFile::Read";
    TextFile file;
    file.SetReadCodePages(fileCodePage_, textCodePage_);
    if (!file.Open(path, TextFile::kRead, TextFile::kAutomatic)) {
        LogRecord(578, kSource, kFunction, kLogError, "%s could not be opened for read.", path);
        return false;
    }
    IniSection* current = nullptr;
    int lineNumber = 0;
    CStdStr line;
    while (file.ReadString(line)) {
        ++lineNumber;
        line.Trim();
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line.front() == '[' && line.back() == ']') {
            CStdStr name = line.Mid(1, static_cast<int>(line.size()) - 2);
            name.Trim();
            if (name.empty()) {
                LogRecord(606, kSource, kFunction, kLogError, "IniFile::Read %s [line %d]: Empty section", path, lineNumber);
            } else {
                current = CreateSection(name);
                keyCounter_ = 0;
            }
            continue;
        }
        if (current == nullptr) {
            LogRecord(667, kSource, kFunction, kLogError, "IniFile::Read %s [line %d]: Data found that does not belong to any section", path,
                      lineNumber);
            continue;
        }
        CStdStr name, value;
        if (!SplitNameValue(line, name, value)) {
            LogRecord(663, kSource, kFunction, kLogError, "IniFile::Read %s [line %d]: Could not parse name=value line", path, lineNumber);
            continue;
        }
        // In a numbered file a line without a value is stored with its name as the value under a
        // generated key, e.g. the line "foo.dll" becomes KEY#001=foo.dll.
        if (value.empty() && numberKeys_) {
            value = name;
            name = NumberedKey(current, line, reuseKeyNumbers);
        }
        current->SetValue(name, value);
    }
    // 2 for a UTF-16 file and 1 for anything else, taken from the last file read.
    encoding_ = file.GetEncoding() == TextFile::kUtf16 ? 2 : 1;
    file.Close();
    return true;
}

void TrimQuotes(CStdStr& text)
{
    text.Trim();
    // One outer pair is removed after trimming, e.g. "a b" in quotes becomes a b and "" becomes
    // empty; a lone quote is kept.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.Mid(1, static_cast<int>(text.size()) - 2);
}

bool SplitNameValue(const CStdStr& line, CStdStr& name, CStdStr& value)
{
    int equals = line.Find("=");
    if (equals < 0) {
        name = line;
        value.clear();
        return true;
    }
    if (equals == 0) {
        name.clear();
        value.clear();
        return false;
    }
    // Only the first "=" splits, e.g. Name = "a=b" gives name Name and, after trimming and quote
    // removal, value a=b.
    name = line.Left(equals);
    value = line.Mid(equals + 1);
    name.TrimRight();
    value.TrimLeft();
    TrimQuotes(value);
    return true;
}
