/*
 * Tests the IniFile parser and model, along with QuickReadIniString. It covers how section and key
 * names are trimmed, merged and compared case-insensitively, which malformed lines are kept or
 * logged, and how UTF-16 input is read. It checks that double-byte code pages change name
 * comparison and that value-less lines get numbered when the file is built with true. Sections are
 * IniSection objects reached through FindSection and CreateSection, and their entries are walked
 * with ResetIteration, GetCurrentValue and Next. The tests hand sections to AddSection as raw new
 * pointers and never delete them.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "enginelog.h"
#include "inifile.h"
#include "platform/text/wide.h"
#include "scopedprofile.h"
#include "utf16file.h"

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// Walks the key iteration, in which duplicate keys appear once, keeping the first spelling of the
// name and the last value. ResetIteration reports whether any entry exists, and a false
// GetCurrentValue ends the walk.
Entries Keys(IniSection& section)
{
    Entries entries;
    CStdStr name, value;
    for (bool more = section.ResetIteration(); more && section.GetCurrentValue(name, value); section.Next()) entries.emplace_back(name, value);
    return entries;
}

TEST(IniFile, ParsesSectionsKeysAndValues)
{
    ScopedDrives drives;
    EngineLog log(drives);
    // Traced: "orphan" precedes every section and is logged. "[ Setup ]" is trimmed to "Setup",
    // values are trimmed, and a matching pair of quotes is stripped, while a lone or unclosed
    // quote is kept. "=value" has no name and is logged, and "bare" gets an empty value.
    // "LANGUAGE=de" replaces "fr". The blank "[  ]" header is logged and ignored, so "Late" stays
    // in Setup. "[setup]" merges into Setup, leaving two sections in all.
    ScopedDrives::WriteFile(drives.D() / "Setup.ini",
                            "orphan=1\r\n"
                            "[ Setup ]\r\n"
                            "; comment\r\n"
                            "# comment\r\n"
                            "Language = fr \r\n"
                            "Quoted=\"a b\"\r\n"
                            "Lone=\"\r\n"
                            "Half=\"x\r\n"
                            "=value\r\n"
                            "bare\r\n"
                            "LANGUAGE=de\r\n"
                            "[  ]\r\n"
                            "Late=yes\r\n"
                            "[other]\r\n"
                            "k=v\r\n"
                            "[setup]\r\n"
                            "Extra=1\r\n");
    IniFile ini("D:\\Setup.ini", false);
    // Encoding() reports 1 for this byte file; the UTF-16 test below expects 2.
    EXPECT_EQ(ini.Encoding(), 1);
    ASSERT_EQ(ini.GetSectionCount(), 2u);
    IniSection* setup = ini.FindSection("SETUP");
    ASSERT_NE(setup, nullptr);
    EXPECT_EQ(setup->GetName(), "Setup");
    EXPECT_EQ(Keys(*setup), (Entries{{"Language", "de"}, {"Quoted", "a b"}, {"Lone", "\""}, {"Half", "\"x"}, {"bare", ""}, {"Late", "yes"},
                                     {"Extra", "1"}}));
    EXPECT_EQ(ini.GetValue("setup", "language"), "de");
    EXPECT_EQ(ini.GetValue("setup", "missing"), "");
    EXPECT_EQ(ini.GetValue("missing", "k"), "");

    // The line iteration is not reset with the key iteration: a fresh model reads every line.
    IniFile again("D:\\Setup.ini", false);
    Entries lines;
    CStdStr name, value;
    // GetCurrentValueWithDups yields every name=value line, duplicates included: Language, Quoted,
    // Lone, Half, bare, LANGUAGE, Late, Extra. That makes eight lines, with LANGUAGE at index 5.
    for (IniSection* s = again.FindSection("Setup"); s->GetCurrentValueWithDups(name, value); s->Next()) lines.emplace_back(name, value);
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], (std::pair<std::string, std::string>{"Language", "fr"}));
    EXPECT_EQ(lines[5], (std::pair<std::string, std::string>{"LANGUAGE", "de"}));

    // Has matches the category, the function, the logged line number and the full message.
    EXPECT_TRUE(log.Has("IniFile", "IniFile::Read", 667, "IniFile::Read D:\\Setup.ini [line 1]: Data found that does not belong to any section"));
    EXPECT_TRUE(log.Has("IniFile", "IniFile::Read", 663, "IniFile::Read D:\\Setup.ini [line 9]: Could not parse name=value line"));
    EXPECT_TRUE(log.Has("IniFile", "IniFile::Read", 606, "IniFile::Read D:\\Setup.ini [line 12]: Empty section"));
}

TEST(IniFile, ReadsUtf16FilesAndLogsMissingOnes)
{
    ScopedDrives drives;
    EngineLog log(drives);
    // FF FE is the UTF-16 little-endian byte order mark. Appending a zero byte after each ASCII
    // character builds the matching UTF-16LE text.
    std::string utf16 = std::string("\xFF\xFE", 2);
    for (char c : std::string("[Global]\r\nTitle=Setup\r\n")) utf16 += std::string(1, c) + '\0';
    ScopedDrives::WriteFile(drives.D() / "en.nls", utf16);
    IniFile ini(false);
    ASSERT_TRUE(ini.Read("D:\\en.nls", false));
    EXPECT_EQ(ini.Encoding(), 2);
    EXPECT_EQ(ini.GetValue("Global", "Title"), "Setup");
    EXPECT_FALSE(ini.Read("D:\\none.nls", false));
    EXPECT_TRUE(log.Has("IniFile", "IniFile::Read", 578, "D:\\none.nls could not be opened for read."));
    // A null section is only logged; the count stays at the one section read from en.nls.
    ini.AddSection(nullptr);
    EXPECT_TRUE(log.Has("IniFile", "IniFile::AddSection", 792, "attempted to add a NULL section!"));
    EXPECT_EQ(ini.GetSectionCount(), 1u);
}

// Lookups are case-insensitive and return the first section added under a name. AddSection does
// not merge duplicates, so three sections are kept.
TEST(IniFile, SectionsAreFoundByTheFirstOfTheirName)
{
    IniFile ini(false);
    auto* first = new IniSection("Strings");
    auto* second = new IniSection("STRINGS");
    ini.AddSection(first);
    ini.AddSection(second);
    ini.AddSection(new IniSection("Strings.0409"));
    EXPECT_EQ(ini.GetSectionCount(), 3u);
    EXPECT_EQ(ini.FindSection("strings"), first);
    // CreateSection returns an existing section of that name instead of adding a new one.
    EXPECT_EQ(ini.CreateSection("sTrInGs"), first);
    EXPECT_EQ(ini.FindSection("strings.0409")->GetName(), "Strings.0409");
    // Only whole names match; a prefix finds nothing.
    EXPECT_EQ(ini.FindSection("Strings.04"), nullptr);
    ini.Clear();
    EXPECT_EQ(ini.FindSection("Strings"), nullptr);
    IniSection* fresh = ini.CreateSection("Strings");
    EXPECT_EQ(ini.FindSection("STRINGS"), fresh);
    EXPECT_EQ(ini.GetSectionCount(), 1u);
}

// Names are compared by character in the code page of the lines. In 932 ェ (0x83 0x46) and
// デ (0x83 0x66) differ in a second byte that alone would be "F" and "f": two sections, two keys.
// Lines kept in UTF-8 (a UTF-16 file) have no ASCII byte inside a character, so "あA" and "あa"
// are one key there, though read in 932 the bytes of あ (E3 81 82) would take the "A" as a
// second byte.
TEST(IniFile, NamesDifferingInADoubleByteCharacterStayApart)
{
    ScopedProfile japanese("codepage=932\n");
    ScopedDrives drives;
    EngineLog log(drives);
    ScopedDrives::WriteFile(drives.D() / "ja.ini", "[\x83\x46]\r\nk=1\r\n[\x83\x66]\r\nk=2\r\n[Keys]\r\n\x83\x46" "A=3\r\n\x83\x66" "a=4\r\n\x83\x46" "a=5\r\n");
    IniFile ini(false);
    ASSERT_TRUE(ini.Read("D:\\ja.ini", false));
    EXPECT_EQ(ini.GetSectionCount(), 3u);
    EXPECT_EQ(ini.GetValue("\x83\x46", "K"), "1");
    EXPECT_EQ(ini.GetValue("\x83\x66", "K"), "2");
    // The third key differs from the first only in the case of a letter after the two-byte
    // character, so they merge: the first spelling stays and the last value, 5, wins.
    EXPECT_EQ(Keys(*ini.FindSection("keys")), (Entries{{"\x83\x46" "A", "5"}, {"\x83\x66" "a", "4"}}));

    ScopedDrives::WriteFile(drives.D() / "ja.nls", Utf16File(u"[Keys]\r\n\u3042A=1\r\n\u3042a=2\r\n"));
    IniFile utf8(false);
    // With CP_UTF8 as the second code page, the UTF-16 lines are compared as UTF-8, so the two
    // keys merge into one and keep the last value, 2.
    utf8.SetReadCodePages(932, CP_UTF8);
    ASSERT_TRUE(utf8.Read("D:\\ja.nls", false));
    EXPECT_EQ(Keys(*utf8.FindSection("KEYS")), (Entries{{"\xE3\x81\x82" "A", "2"}}));
}

// An IniFile built with true gives each value-less line a key KEY#nnn, counted per section from
// 001, with the line itself as the value.
TEST(IniFile, NumbersValuelessLinesAndReusesTheirNumbers)
{
    ScopedDrives drives;
    ScopedDrives::WriteFile(drives.D() / "a.inf", "[A]\nfirst\nsecond\nkey=value\n[B]\nthird\nfourth\n");
    ScopedDrives::WriteFile(drives.D() / "b.inf", "[A]\nSECOND\nfifth\n");
    IniFile ini(true);
    ASSERT_TRUE(ini.Read("D:\\a.inf", false));
    EXPECT_EQ(Keys(*ini.FindSection("A")), (Entries{{"KEY#001", "first"}, {"KEY#002", "second"}, {"key", "value"}}));
    EXPECT_EQ(Keys(*ini.FindSection("B")), (Entries{{"KEY#001", "third"}, {"KEY#002", "fourth"}}));
    // Reading b.inf into the same model matches "SECOND" to the earlier "second"
    // case-insensitively and replaces it under KEY#002. The new "fifth" takes the next free
    // number, 003.
    ASSERT_TRUE(ini.Read("D:\\b.inf", true));
    EXPECT_EQ(Keys(*ini.FindSection("A")),
              (Entries{{"KEY#001", "first"}, {"KEY#002", "SECOND"}, {"key", "value"}, {"KEY#003", "fifth"}}));

    IniFile fresh(true);
    ASSERT_TRUE(fresh.Read("D:\\b.inf", true));
    // In a new model the numbering starts again at 001.
    EXPECT_EQ(Keys(*fresh.FindSection("A")), (Entries{{"KEY#001", "SECOND"}, {"KEY#002", "fifth"}}));
}

// QuickReadIniString compares section names case-insensitively but keeps the blanks inside
// brackets, so " Setup " matches only "[ Setup ]". Within the first matching section the first
// matching key wins, with its quotes stripped. An empty section name, or a key outside any
// section, is not found.
TEST(QuickReadIniString, FirstMatchWinsAndBracketsKeepTheirBlanks)
{
    ScopedDrives drives;
    EngineLog log(drives, 1);
    ScopedDrives::WriteFile(drives.D() / "q.ini", "outside=1\n[ Setup ]\nKey=blank\n[Setup]\nkey=\"first\"\nKEY=second\n");
    struct Case {
        const char* section;
        const char* key;
        bool found;
        const char* value;
    };
    for (Case c : {Case{"setup", "key", true, "first"}, Case{" Setup ", "KEY", true, "blank"}, Case{"Setup", "missing", false, ""},
                   Case{"", "key", false, ""}, Case{"outside", "outside", false, ""}}) {
        CStdStr value("stale");
        EXPECT_EQ(QuickReadIniString("D:\\q.ini", c.section, c.key, value), c.found) << c.section << "/" << c.key;
        if (c.found) {
            EXPECT_EQ(value, c.value) << c.section << "/" << c.key;
        }
    }
    CStdStr value;
    EXPECT_FALSE(QuickReadIniString("D:\\none.ini", "Setup", "Key", value));
    EXPECT_TRUE(log.Has("QuickIni", "QuickReadIniString", 29, "File D:\\none.ini does not exist."));
}

}  // namespace
