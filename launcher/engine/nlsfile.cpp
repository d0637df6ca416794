/*
 * Chooses the launcher's language and loads its texts into process-wide static state.
 * InitializeFromFiles resolves the wanted name and lists the folder's language files. It then
 * picks one through BestLanguage, which falls back through language groups and region-less names,
 * and loads it followed by the two shared files. LoadFile with a language clears the table and
 * fixes LanguageId and the text code page. GetString later uses that code page to split text into
 * whole characters before turning a written \n into a line feed and expanding references.
 */
#include "nlsfile.h"

#include <cstdio>
#include <vector>

#include "debuglog.h"
#include "expandstring.h"
#include "languagetable.h"
#include "localename.h"
#include "platform/text/ansi.h"
#include "platform/text/dbcs.h"
#include "platform/text/wide.h"
#include "textfile.h"

namespace {

const CStdStr kNlsExtension(".nls");
const CStdStr kCommonFile("Common.nls");
const CStdStr kOemFile("OEM.nls");
const CStdStr kConversionFile("LangConv.ini");
const CStdStr kConversionSection("Conversion");
const CStdStr kDefaultSection("Global");

// Languages that stand in for each other, each tried in its order.
const std::vector<CStdStringList>& LanguageGroups()
{
    static const std::vector<CStdStringList> groups = [] {
        // No name belongs to more than one group, so BestMatch can stop at the first group that
        // holds the name.
        const std::vector<std::vector<const char*>> members = {
            {"zh_HK", "zh_MO", "zh_TW"}, {"zh", "zh_CN", "zh_SG"}, {"nb", "nn", "no"}, {"he", "iw"}, {"en", "en_gb", "en_US"},
        };
        std::vector<CStdStringList> lists;
        for (const auto& group : members) {
            CStdStringList list(kSortedListUnique);
            for (const char* name : group) list.Add(name);
            lists.push_back(list);
        }
        return lists;
    }();
    return groups;
}

// The text with each "\\n" written in it turned into a line break, found by character in the text's
// code page: 表 (0x95 0x5C in 932) followed by "n" is no "\\n".
CStdStr WithLineBreaks(const CStdStr& text, UINT codePage)
{
    // Text without a backslash followed by "n" comes back unchanged without the per-character
    // walk.
    if (text.find("\\n") == CStdStr::npos) return text;
    CStdStr result;
    result.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        // The walk steps by whole characters. A trail byte equal to a backslash inside a
        // double-byte character gets length 2 and is copied as it is. Only a standalone backslash
        // followed by "n" becomes a line feed: the bytes a, backslash, n, b give a, line feed, b.
        const std::size_t length = platform::text::AnsiCharLength(text, at, codePage);
        if (length == 1 && text[at] == '\\' && at + 1 < text.size() && text[at + 1] == 'n') {
            result += '\n';
            at += 2;
            continue;
        }
        result.append(text, at, length);
        at += length;
    }
    return result;
}

CStdStr InFolder(const PathObject& folder, const CStdStr& name)
{
    PathObject path(folder);
    path.SetFileName(name);
    return path.GetPath();
}

}  // namespace

IniFile NlsFile::Strings(false);
CStdStr NlsFile::LanguageId;
CStdStringList NlsFile::LanguageFiles(kSortedListUnique);
CStdStr NlsFile::language_;
// Zero means no language is loaded yet; TextCodePage then answers the system's ANSI code page.
UINT NlsFile::textCodePage_ = 0;
// This flag is read only when a language file is loaded, so SetUnicodeTexts must come before the
// load it should affect.
bool NlsFile::unicodeTexts_ = false;

bool NlsFile::InitializeFromFiles(const PathObject& folder, CStdStr language)
{
    if (language.empty()) language = GetUserLocaleName();

    CStdStr converted;
    int number = 0;
    // A "LangConv.ini" entry for the name wins. Only without one is a name that starts with a
    // decimal number read as a Windows language id, so "1036" becomes "fr_FR" and an unlisted
    // number becomes "en_US".
    if (QuickReadIniString(InFolder(folder, kConversionFile), kConversionSection, language, converted)) {
        LogRecord(256, ".\\NlsFile", "NlsFile::InitializeFromFiles", kLogDetail,
                  "- Passed in language: %s, using language %s", language, converted);
        language = converted;
    } else if (std::sscanf(language.c_str(), "%d", &number) == 1) {
        language = LcidToLocaleName(static_cast<DWORD>(number));
    }

    // The list is rebuilt on each call. "Common.nls" and "OEM.nls" are skipped because they are
    // loaded for every language. A name is kept up to its first dot, so "de_DE.nls" lists "de_DE",
    // and a name starting with a dot is left out.
    LanguageFiles.Clear();
    PathObject pattern(folder);
    pattern.SetFileName("*" + kNlsExtension);
    for (DirIterator files(pattern); files.IsValid(); files.Next()) {
        CStdStr name = files.GetFileName();
        if (CompareStringsNoCase(name.c_str(), kCommonFile.c_str()) == 0 || CompareStringsNoCase(name.c_str(), kOemFile.c_str()) == 0)
            continue;
        int dot = name.Find(".");
        if (dot >= 1) LanguageFiles.Add(name.Left(dot));
    }

    // The order matters. The language file loads first with its name, which clears the table and
    // sets the code pages. The shared files then load with an empty language and add to that table
    // instead of replacing it.
    CStdStr best = BestLanguage(LanguageFiles, language);
    LoadFile(InFolder(folder, best + kNlsExtension), best);
    LoadFile(InFolder(folder, kCommonFile), "");
    LoadFile(InFolder(folder, kOemFile), "");
    return true;
}

bool NlsFile::LoadFile(const CStdStr& path, const CStdStr& language)
{
    if (!language.empty()) {
        Strings.Clear();
        // The Windows id column holds "0x" and hexadecimal digits. Dropping the prefix and padding
        // to four digits turns "0x9" into "0009". A language missing from the table gives empty
        // text and so "0000".
        CStdStr id = LanguageTable::GetInfo(language, LanguageTable::WinCode).Mid(2);
        while (id.size() < 4) id.insert(id.begin(), '0');
        LanguageId = id;
        language_ = language;
        const UINT languageCodePage = LanguageTable::AnsiCodePage(language);
        // The strings are kept in UTF-8 when Unicode texts were asked for or the file is UTF-16;
        // otherwise they stay in the language's ANSI code page.
        textCodePage_ = unicodeTexts_ || TextFile::DetectEncoding(path) == TextFile::kUtf16 ? CP_UTF8 : languageCodePage;
        Strings.SetReadCodePages(languageCodePage, textCodePage_);
    }
    return Strings.Read(path, language.empty());
}

CStdStr NlsFile::GetString(const CStdStr& name)
{
    CStdStr section = kDefaultSection;
    CStdStr key = name;
    // Only a dot after the first character splits the name, at its first dot. "Setup.Title" reads
    // key "Title" in "Setup", "A.B.C" reads "B.C" in "A", and ".Title" is looked up whole in
    // "Global".
    int dot = name.Find(".");
    if (dot > 0) {
        section = name.Left(dot);
        key = name.Mid(dot + 1);
    }
    CStdStr value;
    IniSection* found = Strings.FindSection(section);
    if (found == nullptr || !found->GetValue(key, value)) return CStdStr();
    value = WithLineBreaks(value, TextCodePage());
    // An empty value returns here, so expansion runs only on non-empty text.
    if (value.empty()) return value;
    // As a reference to the name would expand it, so that a text reads the same asked for by
    // its name or named in another text.
    Resolver resolver;
    return ExpandNamedValue(name, value, resolver);
}

CStdStr NlsFile::GetLanguage() { return language_; }

void NlsFile::SetUnicodeTexts(bool unicode) { unicodeTexts_ = unicode; }

UINT NlsFile::TextCodePage() { return textCodePage_ != 0 ? textCodePage_ : platform::text::AnsiCodePage(); }

CStdStr NlsFile::BestMatch(const CStdStringList& available, const CStdStr& wanted)
{
    CStdStr result = wanted.empty() ? GetUserLocaleName() : wanted;
    for (;;) {
        // Each round tries the name, then the first available member of its group, then the name
        // with its region dropped. Wanting "fr_CA" with only "fr" available fails the first round,
        // has no group, becomes "fr" and is found on the next round.
        if (available.Contains(result)) return result;
        for (const CStdStringList& group : LanguageGroups()) {
            if (!group.Contains(result)) continue;
            for (const CStdStr& member : group)
                if (available.Contains(member)) return member;
            break;
        }
        int underscore = result.Find("_");
        // The loop ends because a name without an underscore at index 2 returns. "fr" stops after
        // its round, "fil_PH" stops at once, and Chinese names never lose their region, so "zh_TW"
        // never falls back to "zh".
        if (underscore != 2 || result.Left(2).CompareNoCase("zh") == 0) return CStdStr();
        result = result.Left(2);
    }
}

CStdStr NlsFile::BestLanguage(const CStdStringList& available, const CStdStr& wanted)
{
    CStdStr best = BestMatch(available, wanted);
    if (!best.empty()) return best;
    // Without a match, "en" is answered when it is available or when nothing is; otherwise the
    // first entry of the list is answered.
    if (!available.Contains("en") && !available.empty()) return available.front();
    return "en";
}
