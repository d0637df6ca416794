#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "debuglog.h"
#include "logescape.h"
#include "platform/win32/sharetable.h"
#include "scopeddrives.h"

namespace {

// The process-wide log pointed at a fresh file on drive C:, with the process-wide logger's mask
// switched for the test.
class DebugLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedMask_ = GetDebugLogger().GetMask();
        GetDebugLog().SetLogFile("C:\\BxProxy.log");
    }
    void TearDown() override
    {
        GetDebugLog().SetLogFile("");
        UseMask(savedMask_);
    }
    static void UseMask(int mask)
    {
        GetDebugLogger().ReloadMask([mask] { return mask; });
    }
    std::vector<std::string> Lines() const
    {
        std::istringstream in(ScopedDrives::ReadFile(drives_.C() / "BxProxy.log"));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    ScopedDrives drives_;
    int savedMask_ = 0;
};

const std::string kTime = R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d)";

void WriteEveryType()
{
    for (int type : {0, 1, 2, 3, 4, 8, 16, 128, 256}) {
        LogRecord(290, ".\\NlsFile", "NlsFile::InitializeFromFiles", type, "type %d %s", type, CStdStr("text"));
    }
}

TEST_F(DebugLogTest, EachTypeHasItsLineUnderEachMask)
{
    struct Case {
        int mask;
        std::vector<std::string> patterns;
    };
    const std::string full = kTime + ": NlsFile:NlsFile::InitializeFromFiles\\(290\\): ";
    const Case cases[] = {
        {0, {full + "type 0 text", full + "type 3 text", "type 256 text"}},
        {4, {full + "type 0 text", full + "type 3 text", "NlsFile::InitializeFromFiles\\(290\\): type 4 text", "type 256 text"}},
        {0x1FF, {full + "type 0 text", full + "type 1 text", "<cgf>" + kTime + ": type 2 text", full + "type 3 text",
                 "NlsFile::InitializeFromFiles\\(290\\): type 4 text", "NlsFile::InitializeFromFiles\\(290\\): type 8 text",
                 "type 16 text", "type 128 text", "type 256 text"}},
        {static_cast<int>(0x80000000u), {}},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(drives_.C() / "BxProxy.log");
        UseMask(c.mask);
        WriteEveryType();
        std::vector<std::string> lines = Lines();
        ASSERT_EQ(lines.size(), c.patterns.size()) << c.mask;
        for (std::size_t i = 0; i < lines.size(); ++i)
            EXPECT_TRUE(std::regex_match(lines[i], std::regex(c.patterns[i]))) << c.mask << ": " << lines[i];
    }
}

TEST_F(DebugLogTest, NegativeMaskKeepsPlainLinesAndBanners)
{
    UseMask(static_cast<int>(0x80000000u));
    GetDebugLog() << "Quenlo::SourceDir: " << "D:\\" << std::endl;
    LogRecord(1, ".\\X", "X::Y", 0, "dropped");
    GetDebugLog().WriteEndBanner("Quenlo: Finished File Copying.");
    std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "Quenlo::SourceDir: D:\\");
    EXPECT_EQ(lines[1], "*");
    EXPECT_TRUE(std::regex_match(lines[3], std::regex(R"(\| Finished Quenlo: Finished File Copying\. : \w+, \w+ \d\d, \d{4} \d\d:\d\d:\d\d)"))) << lines[3];
}

TEST_F(DebugLogTest, StartBannerShowsTheMask)
{
    UseMask(5);
    GetDebugLog().WriteStartBanner("Setup.exe", "", "", "Quenlo: to Launch Application.");
    std::vector<std::string> lines = Lines();
    const std::string rule(71, '-');
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0], "*");
    EXPECT_EQ(lines[1], "/" + rule + "\\");
    EXPECT_TRUE(std::regex_match(lines[2], std::regex(R"(\| \w+, \w+ \d\d, \d{4} \d\d:\d\d:\d\d)"))) << lines[2];
    EXPECT_EQ(lines[3], "| Setup.exe");
    EXPECT_EQ(lines[4], "| Version: ");
    EXPECT_EQ(lines[5], "| Log Registry Value: 5");
    EXPECT_EQ(lines[6], "| ");
    EXPECT_EQ(lines[7], "| Quenlo: to Launch Application.");
    EXPECT_EQ(lines[8], "\\" + rule + "/");
}

TEST_F(DebugLogTest, TextBeforeTheFileIsSetIsDroppedAndEmbeddedLineFeedsAreEscaped)
{
    GetDebugLog().SetLogFile("");
    GetDebugLog() << "lost line" << std::endl;
    GetDebugLog().SetLogFile("C:\\BxProxy.log");
    UseMask(0);
    LogRecord(7, ".\\IniFile", "IniFile::Read", 256, "first\nsecond");
    GetDebugLog() << "tail without line feed";
    GetDebugLog().flush();
    EXPECT_EQ(Lines(), (std::vector<std::string>{"first\\x0Asecond", "tail without line feed"}));
}

// A name of the media that holds a line feed and the text of a line the launcher writes: in a
// record's message, as a plain line's value and in a banner, it stays within its own line.
TEST_F(DebugLogTest, QuotedTextCanNeitherEndItsLineNorForgeAnother)
{
    UseMask(0);
    const CStdStr name = "D:\\Files\\x.txt\nQuenlo::Copy incomplete, installer not started: 9 file(s) could not be copied.";
    const std::string shown = "D:\\Files\\x.txt\\x0AQuenlo::Copy incomplete, installer not started: 9 file(s) could not be copied.";
    LogRecord(12, ".\\FileOp", "FileOp::Copy", 0, "could not copy file %s", name);
    GetDebugLog().Line() << "FileAction::simpleCopy: could not copy file " << name << "." << std::endl;
    GetDebugLog().Line() << "pointer " << name.c_str() << "\n";
    GetDebugLog().Line() << "a character " << '\r' << " and a number " << 12 << "\n";
    char buffer[16] = "in\tbuffer";
    GetDebugLog().Line() << buffer << "\n";
    const char* none = nullptr;
    GetDebugLog().Line() << "nothing for a null text:" << none << "\n";
    GetDebugLog().WriteEndBanner(name);
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 10u) << ::testing::PrintToString(lines);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(kTime + R"(: FileOp:FileOp::Copy\(12\): could not copy file )" +
                                                      std::regex_replace(shown, std::regex(R"([\\.()])"), R"(\$&)"))))
        << lines[0];
    EXPECT_EQ(lines[1], "FileAction::simpleCopy: could not copy file " + shown + ".");
    EXPECT_EQ(lines[2], "pointer " + shown);
    EXPECT_EQ(lines[3], "a character \\x0D and a number 12");
    EXPECT_EQ(lines[4], "in\\x09buffer");
    EXPECT_EQ(lines[5], "nothing for a null text:");
    EXPECT_EQ(lines[8].rfind("| Finished " + shown + " : ", 0), 0u) << lines[8];
    for (const std::string& line : lines) EXPECT_NE(line.rfind("Quenlo::", 0), 0u) << line;
}

// Which bytes are control characters depends on the code page the log is written in; everything
// else is written byte for byte.
TEST(LogSafeText, EscapesTheControlCharactersOfTheLogsCodePage)
{
    struct Case {
        UINT codePage;
        std::string text;
        std::string written;
    };
    const Case cases[] = {
        // C0 and DEL in every code page, each byte on its own.
        {1252, std::string("a\0b\x01\r\n\t\x1B[2J\x1F\x7F", 13), "a\\x00b\\x01\\x0D\\x0A\\x09\\x1B[2J\\x1F\\x7F"},
        {65001, "\x0B\x0C", "\\x0B\\x0C"},
        {932, "\x0A", "\\x0A"},
        // windows-1252 has letters and signs at 0x80-0x9F (and 0x85 is an ellipsis), iconv no
        // character at 0x81: all written as they are.
        {1252, "\x80\x81\x85\x9F caf\xE9 \xA0", "\x80\x81\x85\x9F caf\xE9 \xA0"},
        // ISO-8859-1 has C1 there: NEL (0x85) would break a line in some viewers.
        {28591, "\x85x\x9F caf\xE9", "\\x85x\\x9F caf\xE9"},
        // UTF-8: C1 as two bytes, the line and paragraph separators as three; letters whole, and
        // bytes that are no character as they are.
        {65001, "caf\xC3\xA9 \xE6\x97\xA5 \xC2\x85|\xC2\x9F|\xC2\xA0|\xE2\x80\xA8|\xE2\x80\xA9|\xE2\x80\xA6|\x85\xC2",
         "caf\xC3\xA9 \xE6\x97\xA5 \\xC2\\x85|\\xC2\\x9F|\xC2\xA0|\\xE2\\x80\\xA8|\\xE2\\x80\\xA9|\xE2\x80\xA6|\x85\xC2"},
        // Shift_JIS: 0x80-0x9F are lead bytes and second bytes, never characters alone (\x95\x5C
        // is one character, a backslash as its second byte).
        {932, "\x95\x5C\x81\x80\x82\xA0", "\x95\x5C\x81\x80\x82\xA0"},
        // Big5: a lone 0x80 is a C1 control to iconv, and never a second byte.
        {950, "\x80\xA4\x40", "\\x80\xA4\x40"},
    };
    for (const Case& c : cases) EXPECT_EQ(LogSafeText(c.text, c.codePage), c.written) << c.codePage << ": " << c.text;
    // Every printable byte of windows-1252 and of UTF-8 text as it is.
    std::string printable;
    for (int b = 0x20; b <= 0xFF; ++b)
        if (b != 0x7F) printable += static_cast<char>(b);
    EXPECT_EQ(LogSafeText(printable, 1252), printable);
    const std::string utf8 = "Emoji \xF0\x9F\x98\x80 \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xCE\xA9 caf\xC3\xA9";
    EXPECT_EQ(LogSafeText(utf8, 65001), utf8);
}

TEST_F(DebugLogTest, ALockedFileLosesExactlyTheLinesWrittenMeanwhile)
{
    GetDebugLog() << "before" << std::endl;
    {
        platform::win32::PathLock lock = platform::win32::LockPath("C:\\BxProxy.log", 32, false);
        GetDebugLog() << "while locked" << std::endl;
        LogRecord(1, ".\\X", "X::Y", 256, "record while locked");
    }
    GetDebugLog() << "after" << std::endl;
    EXPECT_EQ(Lines(), (std::vector<std::string>{"before", "after"}));
}

TEST_F(DebugLogTest, ThreadsWriteWholeLinesWithTheirOwnPositions)
{
    UseMask(4);
    auto worker = [](int id) {
        std::string function = "Worker" + std::to_string(id) + "::Run";
        for (int i = 0; i < 200; ++i) {
            GetDebugLogger().SetLocation(100 + id, ".\\Worker", function.c_str());
            std::this_thread::yield();
            LogRecord(100 + id, ".\\Worker", function.c_str(), 4, "record %d of %d", i, id);
            GetDebugLog().Line() << "plain " << i << " of " << id << "\n";
        }
    };
    std::thread a(worker, 1), b(worker, 2);
    a.join();
    b.join();
    std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 800u);
    const std::regex record(R"(Worker(\d)::Run\(10(\d)\): record \d+ of (\d))");
    const std::regex plain(R"(plain \d+ of \d)");
    for (const std::string& line : lines) {
        std::smatch m;
        if (std::regex_match(line, m, record)) {
            EXPECT_EQ(m[1], m[2]);
            EXPECT_EQ(m[1], m[3]);
        } else {
            EXPECT_TRUE(std::regex_match(line, plain)) << line;
        }
    }
}

TEST(DebugLogger, TheMaskSourceRunsWithoutLoggingThroughTheLoggerBeingBuilt)
{
    bool sawLogger = true;
    DebugLogger logger([&sawLogger] {
        sawLogger = RecordLogger() != nullptr;
        LogRecord(1, ".\\Registry", "Registry::ReadValue", 0, "dropped while building");
        return 8;
    });
    EXPECT_FALSE(sawLogger);
    EXPECT_EQ(logger.GetMask(), 8);
    EXPECT_NE(RecordLogger(), nullptr);
}

}  // namespace
