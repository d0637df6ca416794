/*
 * Tests TextFile on drives that ScopedDrives sets up. It covers line splitting for code-page and
 * UTF-16 files, encoding detection, conversion into the code pages asked for, refused opens with
 * their log records, the 64 MiB read bound, and the line ends and byte-order mark that writing
 * produces. ReadAll opens a file and collects its lines.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "enginelog.h"
#include "inifile.h"
#include "scopedprofile.h"
#include "textfile.h"
#include "utf16file.h"

namespace {

// Returns the lines read until ReadString fails. After a failed open the list is empty, and
// *opened, when asked for, tells that apart from an empty file.
std::vector<std::string> ReadAll(const char* path, int encoding, bool* opened = nullptr)
{
    TextFile file;
    std::vector<std::string> lines;
    bool ok = file.Open(path, TextFile::kRead, encoding);
    if (opened) *opened = ok;
    for (CStdStr line; ok && file.ReadString(line);) lines.push_back(line);
    return lines;
}

TEST(TextFile, ReadsLinesOfEitherEncoding)
{
    ScopedProfile profile("codepage=1252\n");
    ScopedDrives drives;
    struct Case {
        std::string bytes;
        int encoding;
        std::vector<std::string> lines;
    };
    // \r\n and \n both end a line, and a final terminator adds no empty line. A bare \r stays
    // inside the line, and a NUL ends that line's text. Read as kUtf16, the first two bytes count
    // as the mark even when they are not one, so "a" is lost, and an odd last byte gives no line.
    const Case cases[] = {
        {"a\r\nb\nc", TextFile::kAutomatic, {"a", "b", "c"}},
        {"a\n\nb\n", TextFile::kAutomatic, {"a", "", "b"}},
        {"a\rb\rc\r", TextFile::kAutomatic, {"a\rb\rc"}},
        {"caf\xE9\n", TextFile::kAutomatic, {"caf\xE9"}},
        {std::string("cut\0here\nnext", 13), TextFile::kAnsi, {"cut", "next"}},
        {std::string("\xFF\xFE" "a\0\r\0\n\0\xE9\0", 10), TextFile::kAutomatic, {"a", "\xE9"}},
        {std::string("\xFF\xFE" "x\0\n\0y", 7), TextFile::kUtf16, {"x"}},
        {std::string("a\0b\0\n\0c\0", 8), TextFile::kUtf16, {"b", "c"}},
        {"", TextFile::kAnsi, {}},
    };
    // n numbers the files t0.txt, t1.txt and so on, so the checks below can name t5.txt, the
    // UTF-16 case with a mark, and t0.txt.
    int n = 0;
    for (const Case& c : cases) {
        // Appended, not "t" + ...: GCC 12 takes that for an overlapping copy (a false -Wrestrict).
        std::string name = "t";
        name += std::to_string(n++) + ".txt";
        ScopedDrives::WriteFile(drives.C() / name, c.bytes);
        EXPECT_EQ(ReadAll(("C:\\" + name).c_str(), c.encoding), c.lines) << name;
    }
    // A mark gives kUtf16, plain bytes give kAnsi, and a file that cannot be opened gives
    // kAutomatic.
    EXPECT_EQ(TextFile::DetectEncoding("C:\\t5.txt"), TextFile::kUtf16);
    EXPECT_EQ(TextFile::DetectEncoding("C:\\t0.txt"), TextFile::kAnsi);
    EXPECT_EQ(TextFile::DetectEncoding("C:\\missing.txt"), TextFile::kAutomatic);
}

TEST(TextFile, ReadsLinesInTheCodePagesAsked)
{
    ScopedProfile profile("codepage=1252\n");
    ScopedDrives drives;
    struct Case {
        std::string bytes;
        UINT fileCodePage, lineCodePage;
        std::string line;
    };
    // fileCodePage is how a code-page file is read and lineCodePage is what the line comes out in.
    // A 0 takes the profile's code page (1252 here), where unmappable characters become '?'.
    const Case cases[] = {
        // UTF-16 into UTF-8 keeps everything, a character beyond the base plane too.
        {Utf16File(u"\u306f\u3044 \U00020BB7\r\n"), 0, 65001, "\u306f\u3044 \U00020BB7"},
        {Utf16File(u"\u306f\u3044"), 932, 932, "\x82\xcd\x82\xa2"},
        {Utf16File(u"\u306f\u3044 caf\u00e9"), 0, 0, "?? caf\xE9"},
        // A code page iconv does not know leaves the system's.
        {Utf16File(u"caf\u00e9"), 431, 431, "caf\xE9"},
        {"\x82\xcd\x82\xa2\r\n", 932, 65001, "\u306f\u3044"},
        {"\xc4\xe0", 1251, 0, "??"},
        {"caf\xE9", 0, 0, "caf\xE9"},
        {"caf\xE9", 1252, 1252, "caf\xE9"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "cp" + std::to_string(n++) + ".txt";
        ScopedDrives::WriteFile(drives.C() / name, c.bytes);
        TextFile file;
        file.SetReadCodePages(c.fileCodePage, c.lineCodePage);
        // kAutomatic lets the file's first bytes choose between UTF-16 and the code page set
        // above.
        ASSERT_TRUE(file.Open("C:\\" + name, TextFile::kRead, TextFile::kAutomatic)) << name;
        CStdStr line;
        EXPECT_TRUE(file.ReadString(line)) << name;
        EXPECT_EQ(line, c.line) << name;
    }
}

TEST(TextFile, OpeningRules)
{
    ScopedDrives drives;
    EngineLog log(drives);
    TextFile file;
    EXPECT_FALSE(file.Open("", TextFile::kRead, TextFile::kAnsi));
    // Automatic encoding needs a readable file: nothing is created.
    EXPECT_FALSE(file.Open("C:\\new.txt", TextFile::kWrite, TextFile::kAutomatic));
    EXPECT_FALSE(std::filesystem::exists(drives.C() / "new.txt"));
    EXPECT_FALSE(file.Open("C:\\missing.txt", TextFile::kRead, TextFile::kAnsi));
    EXPECT_TRUE(log.Has("TextFile", "TextFile::Open", 154, "Open of C:\\missing.txt failed."));
    EXPECT_FALSE(file.Open("C:\\x.txt", 7, TextFile::kAnsi));
    // The unknown-mode report comes as two records: the text, then the mode's value.
    EXPECT_TRUE(log.Has("TextFile", "TextFile::Open", 145, "C:\\x.txt : attempted to open with an unknown mode: "));
    EXPECT_TRUE(log.Has("TextFile", "TextFile::Open", 146, "7"));
}

// A file to read is read whole at the open, up to 64 MiB: a larger one fails the open, with a
// record that says why. (The file is sparse: nothing of it is written or read.)
TEST(TextFile, AFileLargerThanTheBoundIsNotRead)
{
    ScopedDrives drives;
    EngineLog log(drives);
    // 64 << 20 is 67108864, the figure in the log message; one byte more fails the open.
    constexpr std::uintmax_t kBound = std::uintmax_t{64} << 20;
    ScopedDrives::WriteFile(drives.D() / "huge.ini", "[Setup]\r\nKey=value\r\n");
    // resize_file extends the file without writing, so the ini text stays at its start.
    std::filesystem::resize_file(drives.D() / "huge.ini", kBound + 1);
    TextFile file;
    EXPECT_FALSE(file.Open("D:\\huge.ini", TextFile::kRead, TextFile::kAnsi));
    EXPECT_TRUE(log.Has("TextFile", "TextFile::Open", 154, "Open of D:\\huge.ini failed."));
    EXPECT_TRUE(log.HasMessage("D:\\huge.ini is larger than 67108864 bytes and is not read.")) << log.Text();
    CStdStr value;
    EXPECT_FALSE(QuickReadIniString("D:\\huge.ini", "Setup", "Key", value));
}

TEST(TextFile, WritesWithLineEndsAndByteOrderMarks)
{
    ScopedProfile profile("codepage=1252\n");
    ScopedDrives drives;
    {
        TextFile file;
        // The first open of a new file writes the mark; the second open appends without repeating
        // it.
        ASSERT_TRUE(file.Open("C:\\u.txt", TextFile::kAppend, TextFile::kUtf16));
        EXPECT_TRUE(file.WriteString("a\n"));
        EXPECT_FALSE(file.WriteString(""));
    }
    {
        TextFile file;
        ASSERT_TRUE(file.Open("C:\\u.txt", TextFile::kAppend, TextFile::kUtf16));
        EXPECT_TRUE(file.WriteString("\xE9\r\n"));
    }
    // Each \n gains a \r, even one that already follows \r: "\xE9\r\n" is written as é, \r, \r,
    // \n. Mark plus seven units makes 16 bytes.
    EXPECT_EQ(ScopedDrives::ReadFile(drives.C() / "u.txt"), std::string("\xFF\xFE" "a\0\r\0\n\0\xE9\0\r\0\r\0\n\0", 16));
    {
        TextFile file;
        ASSERT_TRUE(file.Open("C:\\a.txt", TextFile::kWrite, TextFile::kAnsi));
        EXPECT_TRUE(file.WriteString("x\ny"));
    }
    // A code-page file gets no mark, and its \n also becomes \r\n.
    EXPECT_EQ(ScopedDrives::ReadFile(drives.C() / "a.txt"), "x\r\ny");
}

}  // namespace
