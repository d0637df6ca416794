// INI-style files: sections of name=value entries, names compared ignoring ASCII case (by
// character in the code page of the lines, so no second byte of a character is a letter). Keys
// keep the order and spelling of their first appearance and the last value given; every entry,
// repeated keys included, is also kept in file order for iteration with duplicates.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/com/types.h"
#include "stdstr.h"

class IniSection {
public:
    // Key names compare by character in `codePage`, that of the file's lines (0: the ANSI code
    // page as it is now, kept for the section's life so that its keys keep their order).
    explicit IniSection(const CStdStr& name, UINT codePage = 0);
    virtual ~IniSection() = default;

    const CStdStr& GetName() const { return name_; }
    // True and the value when the key exists; the output is untouched otherwise.
    virtual bool GetValue(const CStdStr& key, CStdStr& value) const;
    void SetValue(const CStdStr& name, const CStdStr& value);

    // Key iteration (first spellings, current values) and line iteration (every entry).
    bool ResetIteration();
    virtual bool GetCurrentValue(CStdStr& name, CStdStr& value) const;
    virtual bool GetCurrentValueWithDups(CStdStr& name, CStdStr& value) const;
    void Next();
    std::size_t GetKeyCount() const { return keys_.size(); }

private:
    // Keys ordered by their lower-cased bytes, so spellings that differ in ASCII case are one key.
    struct NoCaseLess {
        UINT codePage = 0;
        bool operator()(const CStdStr& a, const CStdStr& b) const;
    };

    CStdStr name_;
    unsigned keyIndex_ = 0;
    unsigned lineIndex_ = 0;
    std::vector<CStdStr> keys_;
    std::map<CStdStr, std::pair<CStdStr, CStdStr>, NoCaseLess> values_;  // key -> (first spelling, value)
    std::map<unsigned, std::pair<CStdStr, CStdStr>> lines_;
};

class IniFile {
public:
    explicit IniFile(bool numberKeys = false) : numberKeys_(numberKeys) {}
    // Reads the file (no key-number reuse); a failure leaves an empty model and is logged.
    IniFile(const CStdStr& path, bool numberKeys);
    virtual ~IniFile() = default;
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    // Adds the file's sections and keys to those already present.
    bool Read(const CStdStr& path, bool reuseKeyNumbers);
    // The code pages the files are read with (TextFile::SetReadCodePages); both 0 by default.
    // Section and key names compare in the code page of the lines.
    void SetReadCodePages(UINT fileCodePage, UINT textCodePage)
    {
        fileCodePage_ = fileCodePage;
        textCodePage_ = textCodePage;
    }
    IniSection* FindSection(const CStdStr& name) const;
    virtual IniSection* CreateSection(const CStdStr& name);
    void AddSection(IniSection* section);
    CStdStr GetValue(const CStdStr& section, const CStdStr& key) const;
    void Clear()
    {
        sections_.clear();
        byName_.clear();
    }
    int Encoding() const { return encoding_; }
    const CStdStr& GetPath() const { return path_; }
    std::size_t GetSectionCount() const { return sections_.size(); }
    IniSection* GetSection(std::size_t index) const { return index < sections_.size() ? sections_[index].get() : nullptr; }

private:
    CStdStr NumberedKey(IniSection* section, const CStdStr& text, bool reuse);

    CStdStr path_;
    std::vector<std::unique_ptr<IniSection>> sections_;
    // The first section of each name, by its name lowered as FindSection compares it: a file of
    // many sections reads, and its strings are found, without a walk over all of them.
    std::unordered_map<std::string, IniSection*> byName_;
    int encoding_ = 1;
    UINT fileCodePage_ = 0;
    UINT textCodePage_ = 0;
    bool numberKeys_;
    unsigned keyCounter_ = 0;
};

// The line rules of INI files: "name=value" with the name's end and the value's start trimmed
// and one pair of enclosing double quotes removed from the value. A line without "=" is a name
// with an empty value; a line starting with "=" does not parse.
bool SplitNameValue(const CStdStr& line, CStdStr& name, CStdStr& value);
void TrimQuotes(CStdStr& text);
// One value straight from the file: the first matching entry of the first matching section.
bool QuickReadIniString(const CStdStr& path, const CStdStr& section, const CStdStr& key, CStdStr& value);
