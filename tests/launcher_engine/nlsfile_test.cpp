#include <gtest/gtest.h>

#include <string>

#include "enginescope.h"
#include "expandstring.h"
#include "languagetable.h"
#include "localename.h"
#include "nlsfile.h"
#include "utf16file.h"

namespace {

CStdStringList Available(std::initializer_list<const char*> names)
{
    CStdStringList list(kSortedListUnique);
    for (const char* name : names) list.Add(name);
    return list;
}

TEST(LanguageChoice, BestMatchAndBestLanguage)
{
    EngineScope scope;
    struct Case {
        const char* wanted;
        std::initializer_list<const char*> available;
        const char* match;
        const char* language;
    };
    const Case cases[] = {
        {"de_AT", {"de", "en", "fr"}, "de", "de"},
        {"zh_SG", {"zh_TW", "en"}, "", "en"},
        {"zh_SG", {"zh_TW"}, "", "zh_TW"},
        {"zh_TW", {"zh_HK", "zh_TW"}, "zh_TW", "zh_TW"},
        {"zh_TW", {"zh_HK"}, "zh_HK", "zh_HK"},
        {"zh_CN", {"zh"}, "zh", "zh"},
        {"nb_NO", {"no"}, "no", "no"},
        {"iw", {"he", "en"}, "he", "he"},
        {"en_GB", {"en_US", "fr"}, "en_US", "en_US"},
        {"FR_ca", {"fr"}, "FR", "FR"},  // the wanted spelling of an available name
        {"xx_YY", {"fr", "de"}, "", "de"},
        {"xx", {}, "", "en"},
        {"pt_BR", {"pt", "pt_BR"}, "pt_BR", "pt_BR"},
        {"", {"en_US", "fr"}, "en_US", "en_US"},  // the user's locale, en_US in the test profile
    };
    for (const Case& c : cases) {
        CStdStringList available = Available(c.available);
        EXPECT_EQ(NlsFile::BestMatch(available, c.wanted), c.match) << c.wanted;
        EXPECT_EQ(NlsFile::BestLanguage(available, c.wanted), c.language) << c.wanted;
    }
}

class NlsFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedMask_ = GetDebugLogger().GetMask();
        Write("de.nls", "[Global]\nTitle=Titel\nOnly=de\n[Menu]\nTitle.Long=Langer Titel\n");
        Write("en.nls", "[Global]\nTitle=Title\n");
        Write("fr.nls", "[Global]\nTitle=Titre\n");
        Write("FR.old.nls", "[Global]\nTitle=Vieux\n");
        Write("Common.nls", "[Global]\nShared=common\nOverride=common\n.Key=dotted\nLines=one\\ntwo\n");
        Write("OEM.nls", "[Global]\nOverride=oem\n");
    }
    void TearDown() override { GetDebugLogger().ReloadMask([mask = savedMask_] { return mask; }); }
    void Write(const std::string& name, const std::string& content)
    {
        ScopedDrives::WriteFile(scope_.Drives().D() / "Lang" / name, content);
    }

    EngineScope scope_;
    int savedMask_ = 0;
    PathObject folder_{"D:\\Lang\\"};
};

TEST_F(NlsFileTest, LoadsTheBestFileThenCommonThenOem)
{
    EXPECT_TRUE(NlsFile::InitializeFromFiles(folder_, "de_AT"));
    EXPECT_EQ(NlsFile::GetLanguage(), "de");
    EXPECT_EQ(NlsFile::LanguageId, "0007");
    EXPECT_EQ(NlsFile::GetString("Title"), "Titel");
    EXPECT_EQ(NlsFile::GetString("Global.Only"), "de");
    EXPECT_EQ(NlsFile::GetString("Menu.Title.Long"), "Langer Titel");
    EXPECT_EQ(NlsFile::GetString(".Key"), "dotted");
    EXPECT_EQ(NlsFile::GetString("Shared"), "common");
    EXPECT_EQ(NlsFile::GetString("Override"), "oem");
    EXPECT_EQ(NlsFile::GetString("Lines"), "one\ntwo");
    EXPECT_EQ(NlsFile::GetString("Missing"), "");

    // "fr.nls" and "FR.old.nls" give one entry; Common and OEM are no languages.
    std::vector<CStdStr> names(NlsFile::LanguageFiles.begin(), NlsFile::LanguageFiles.end());
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], "de");
    EXPECT_EQ(names[1], "en");
    EXPECT_EQ(names[2].CompareNoCase("fr"), 0) << names[2];

    // A second run replaces the strings of the first language.
    EXPECT_TRUE(NlsFile::InitializeFromFiles(folder_, "fr"));
    EXPECT_EQ(NlsFile::GetString("Title"), "Titre");
    EXPECT_EQ(NlsFile::GetString("Only"), "");
    EXPECT_EQ(NlsFile::GetString("Shared"), "common");
}

TEST_F(NlsFileTest, WindowsLanguageNumberWithoutConversionFile)
{
    GetDebugLogger().ReloadMask([] { return 1; });
    EXPECT_TRUE(NlsFile::InitializeFromFiles(folder_, "1036"));
    EXPECT_EQ(NlsFile::GetLanguage(), "fr");
    EXPECT_EQ(NlsFile::LanguageId, "000c");
    std::string log = scope_.Log();
    EXPECT_NE(log.find("QuickIni:QuickReadIniString(29): File D:\\Lang\\LangConv.ini does not exist.\n"), std::string::npos) << log;
}

TEST_F(NlsFileTest, ConversionFileRenamesTheLanguage)
{
    GetDebugLogger().ReloadMask([] { return 1; });
    Write("LangConv.ini", "[Conversion]\n1031=de\nkl_GL=fr\n");
    EXPECT_TRUE(NlsFile::InitializeFromFiles(folder_, "kl_GL"));
    EXPECT_EQ(NlsFile::GetLanguage(), "fr");
    EXPECT_NE(scope_.Log().find("NlsFile:NlsFile::InitializeFromFiles(256): - Passed in language: kl_GL, using language fr\n"),
              std::string::npos);
}

TEST_F(NlsFileTest, NoLanguageFileLeavesCommonStrings)
{
    PathObject empty("D:\\Other\\");
    ScopedDrives::WriteFile(scope_.Drives().D() / "Other" / "Common.nls", "[Global]\nShared=only common\n");
    EXPECT_TRUE(NlsFile::InitializeFromFiles(empty, "de"));
    EXPECT_EQ(NlsFile::GetLanguage(), "en");
    EXPECT_EQ(NlsFile::GetString("Title"), "");
    EXPECT_EQ(NlsFile::GetString("Shared"), "only common");
    EXPECT_NE(scope_.Log().find("D:\\Other\\en.nls could not be opened for read."), std::string::npos);
}

TEST_F(NlsFileTest, LanguageIdKeepsTheTableText)
{
    struct Case {
        const char* language;
        const char* id;
    };
    for (const Case& c : {Case{"zu", "035 "}, Case{"zh_TW", "0404"}, Case{"pt_BR", "0416"}, Case{"en", "0009"}, Case{"fr_CA", "000c"}}) {
        NlsFile::LoadFile("D:\\Lang\\en.nls", c.language);
        EXPECT_EQ(NlsFile::LanguageId, c.id) << c.language;
        EXPECT_EQ(NlsFile::GetLanguage(), c.language);
    }
}

// A UTF-16 language file keeps every character: the strings are then UTF-8, and the ANSI files read
// after it are converted from the language's code page. An ANSI language file keeps its code page,
// and a UTF-16 file read after it comes in that code page.
TEST_F(NlsFileTest, Utf16LanguageFilesKeepEveryCharacter)
{
    struct Case {
        const char* language;
        std::string languageFile, commonFile;
        UINT textCodePage;
        const char* title;  // as GetString answers it
        const char* shared;
    };
    const Case cases[] = {
        {"ja", Utf16File(u"[Global]\r\nTitle=\u30bb\u30c3\u30c8\u30a2\u30c3\u30d7 \U00020BB7\r\n"),
         "[Global]\r\nShared=\x82\xcd\x82\xa2\r\n", 65001, "\u30bb\u30c3\u30c8\u30a2\u30c3\u30d7 \U00020BB7",
         "\u306f\u3044"},
        // Armenian has no ANSI code page: UTF-16 is its only form.
        {"hy", Utf16File(u"[Global]\r\nTitle=\u0540\u0561\u0575\u0565\u0580\u0565\u0576\r\n"),
         "[Global]\r\nShared=caf\xE9\r\n", 65001, "\u0540\u0561\u0575\u0565\u0580\u0565\u0576", "caf\u00e9"},
        {"ru", "[Global]\r\nTitle=\xd3\xf1\xf2\xe0\xed\xee\xe2\xea\xe0\r\n",
         Utf16File(u"[Global]\r\nShared=\u0414\u0430\r\n"), 1251, "\xd3\xf1\xf2\xe0\xed\xee\xe2\xea\xe0", "\xc4\xe0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        const std::string folder = std::string("Utf16") + c.language;
        ScopedDrives::WriteFile(scope_.Drives().D() / folder / (std::string(c.language) + ".nls"), c.languageFile);
        ScopedDrives::WriteFile(scope_.Drives().D() / folder / "Common.nls", c.commonFile);
        EXPECT_TRUE(NlsFile::InitializeFromFiles(PathObject("D:\\" + folder + "\\"), c.language));
        EXPECT_EQ(NlsFile::GetLanguage(), c.language);
        EXPECT_EQ(NlsFile::TextCodePage(), c.textCodePage);
        EXPECT_EQ(NlsFile::GetString("Title"), c.title);
        EXPECT_EQ(NlsFile::GetString("Shared"), c.shared);
    }
    // An ANSI language file again: its own code page.
    EXPECT_TRUE(NlsFile::InitializeFromFiles(folder_, "de"));
    EXPECT_EQ(NlsFile::TextCodePage(), 1252u);
}

// "\\n" in a text is a line break, found by character in the language's code page: in 932 the
// second byte of 表 (0x95 0x5C) and of ソ (0x83 0x5C) before an "n" is part of its character.
TEST_F(NlsFileTest, LineBreaksAreFoundByCharacter)
{
    Write("ja.nls", "[Global]\nNames=\x95\x5Cn\\n\x83\x5Cnet\\n\\\\n\n");
    EXPECT_TRUE(NlsFile::InitializeFromFiles(folder_, "ja"));
    EXPECT_EQ(NlsFile::TextCodePage(), 932u);
    EXPECT_EQ(NlsFile::GetString("Names"), "\x95\x5Cn\n\x83\x5Cnet\n\\\n");
}

// Unicode texts asked for (a UTF-16 Setup.ini's texts join the strings): an ANSI language file and
// Common.nls are read into UTF-8 from the language's code page; the next language file loaded
// without the wish keeps its own code page again. System variables come into a text in the
// strings' code page, and into a folder's text in the system's, with the strings it names.
TEST_F(NlsFileTest, UnicodeTextsKeepAnAnsiLanguageFilesCharactersInUtf8)
{
    ScopedDrives::WriteFile(scope_.Drives().D() / "Wide" / "ru.nls", "[Global]\r\nTitle=\xd3\xf1\xf2\xe0\xed\xee\xe2\xea\xe0 $USERNAME$\r\n");
    ScopedDrives::WriteFile(scope_.Drives().D() / "Wide" / "Common.nls", "[Global]\r\nShared=\xc4\xe0\r\n");
    NlsFile::SetUnicodeTexts(true);
    EXPECT_TRUE(NlsFile::InitializeFromFiles(PathObject("D:\\Wide\\"), "ru"));
    NlsFile::SetUnicodeTexts(false);
    EXPECT_EQ(NlsFile::TextCodePage(), 65001u);
    EXPECT_EQ(NlsFile::GetString("Shared"), "\u0414\u0430");
    // The user's name of the profile, in the system's code page (1252), comes in as UTF-8.
    ScopedProfile profile("username=Jos\xE9\ncomputername=Build-PC7\ntempfolder=C:\\Temp\nlocale=1033\n");
    EXPECT_EQ(NlsFile::GetString("Title"), "\u0423\u0441\u0442\u0430\u043d\u043e\u0432\u043a\u0430 Jos\u00e9");
    EXPECT_EQ(ExpandString("%Shared% $USERNAME$"), "\u0414\u0430 Jos\u00e9");
    // A folder's text is in the system's code page: what it names comes in recoded (the copyright
    // sign is 0xA9 in the language's code page and in the system's).
    ScopedDrives::WriteFile(scope_.Drives().D() / "Wide" / "Common.nls", "[Global]\r\nShared=caf\xa9\r\n");
    EXPECT_TRUE(NlsFile::LoadFile("D:\\Wide\\Common.nls", ""));
    EXPECT_EQ(NlsFile::GetString("Shared"), "caf\u00a9");
    EXPECT_EQ(ExpandAnsiText("C:\\%Shared%\\$USERNAME$"), "C:\\caf\xa9\\Jos\xe9");
    // Without the wish, the language's own code page again.
    EXPECT_TRUE(NlsFile::InitializeFromFiles(PathObject("D:\\Wide\\"), "ru"));
    EXPECT_EQ(NlsFile::TextCodePage(), 1251u);
    EXPECT_EQ(NlsFile::GetString("Shared"), "caf\xa9");
}

TEST(LanguageTable, HasEveryRowAndItsTellingValues)
{
    EXPECT_STREQ(LanguageTable::Cell(0, 0), "Language");
    EXPECT_STREQ(LanguageTable::Cell(0, 4), "CodePage");
    EXPECT_STREQ(LanguageTable::Cell(1, 1), "af");
    EXPECT_STREQ(LanguageTable::Cell(LanguageTable::kRows, 1), "zu");
    EXPECT_STREQ(LanguageTable::Cell(LanguageTable::kRows + 1, 1), "");
    for (int row = 1; row <= LanguageTable::kRows; ++row)
        for (int column = 0; column < LanguageTable::kColumns; ++column)
            EXPECT_STRNE(LanguageTable::Cell(row, column), "") << row << "/" << column;

    struct Case {
        const char* code;
        const char* language;
        const char* win;
        const char* mac;
        const char* codePage;
    };
    const Case cases[] = {
        {"en", "English", "0x09", "0", "1252"},      {"fr", "French", "0x0c", "1", "1252"},
        {"de", "German", "0x07", "2", "1252"},       {"ja", "Japanese", "0x11", "11", "932"},
        {"ko", "Korean", "0x12", "23", "949"},       {"zh", "Chinese (Simplified)", "0x0804", "33", "936"},
        {"zh_HK", "Chinese (Traditional)", "0x0404", "19", "950"},
        {"zh_TW", "Chinese (Traditional)", "0x0404", "19", "950"},
        {"pt_BR", "Portuguese (Brazil)", "0x416", "8", "1252"},
        {"pt_PT", "Portuguese (Portugal)", "0x816", "8", "1252"},
        {"el", "Greek", "0x08", "14", "1253"},       {"sr", "Serbian", "0x1a", "42", "-1"},
        {"ga", "Irish", "0x3c", "35", "-1"},         {"gd", "Gaelic (Scottish)", "0x3c", "144", "-1"},
        {"th", "Thai", "0x1e", "22", "874"},         {"hy", "Armenian", "0x2b", "51", "0"},
        {"ts", "Tsonga", "0x31", "-1", "431"},       {"zu", "Zulu", "0x35 ", "-1", "-1"},
        {"FR_ca", "French", "0x0c", "1", "1252"},    {"pt_XX", "Portuguese", "0x16", "8", "1252"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LanguageTable::GetInfo(c.code, 0), c.language) << c.code;
        EXPECT_EQ(LanguageTable::GetInfo(c.code, 2), c.win) << c.code;
        EXPECT_EQ(LanguageTable::GetInfo(c.code, 3), c.mac) << c.code;
        EXPECT_EQ(LanguageTable::GetInfo(c.code, 4), c.codePage) << c.code;
    }
    // The later rows of a language are there, in table order.
    int greek = 0, serbian = 0;
    for (int row = 1; row <= LanguageTable::kRows; ++row) {
        if (std::string(LanguageTable::Cell(row, 1)) == "el") {
            EXPECT_STREQ(LanguageTable::Cell(row, 3), greek++ == 0 ? "14" : "148");
        }
        if (std::string(LanguageTable::Cell(row, 1)) == "sr") {
            const char* win[] = {"0x1a", "0x081a", "0x0c1a"};
            const char* page[] = {"-1", "1250", "1251"};
            EXPECT_STREQ(LanguageTable::Cell(row, 2), win[serbian]);
            EXPECT_STREQ(LanguageTable::Cell(row, 4), page[serbian++]);
        }
    }
    EXPECT_EQ(greek, 2);
    EXPECT_EQ(serbian, 3);
    EXPECT_EQ(LanguageTable::GetInfo("x", 1), "");
    // The header row is never matched: "ISO Code" falls back to "IS".
    EXPECT_EQ(LanguageTable::GetInfo("ISO Code", 0), "Icelandic");
    EXPECT_EQ(LanguageTable::GetInfo("fr", 5), "");
}

TEST(LocaleNames, WindowsIdsAndTheUserLocale)
{
    struct Case {
        DWORD id;
        const char* name;
    };
    for (const Case& c : {Case{1036, "fr_FR"}, Case{1033, "en_US"}, Case{2057, "en_UK"}, Case{1057, "in"}, Case{3079, "de_AT"},
                          Case{20490, "es_PR"}, Case{3098, "sr_YU"}, Case{1047, "en_US"}, Case{0, "en_US"}})
        EXPECT_EQ(LcidToLocaleName(c.id), c.name) << c.id;
    {
        EngineScope scope("locale=3079\n");
        EXPECT_EQ(GetUserLocaleName(), "de_AT");
    }
    {
        // A locale the system cannot name by country falls back to the launcher's own list.
        EngineScope scope("locale=1090\n");
        EXPECT_EQ(GetUserLocaleName(), "en_US");
    }
    {
        ScopedVariable noProfile(platform::win32::kProfileVariable, "");
        ScopedVariable all("LC_ALL", "");
        ScopedVariable messages("LC_MESSAGES", "");
        ScopedVariable lang("LANG", "fr_CA.UTF-8");
        platform::win32::ReloadProfile();
        EXPECT_EQ(GetUserLocaleName(), "fr_CA");
        ScopedVariable posix("LANG", "C.UTF-8");
        EXPECT_EQ(GetUserLocaleName(), "en_US");
        ScopedVariable bare("LANG", "nb");
        EXPECT_EQ(GetUserLocaleName(), "nb_NO");
    }
}

}  // namespace
