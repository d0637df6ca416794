#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "debuglog.h"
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

TEST_F(DebugLogTest, TextBeforeTheFileIsSetIsDroppedAndEmbeddedLineFeedsSplit)
{
    GetDebugLog().SetLogFile("");
    GetDebugLog() << "lost line" << std::endl;
    GetDebugLog().SetLogFile("C:\\BxProxy.log");
    UseMask(0);
    LogRecord(7, ".\\IniFile", "IniFile::Read", 256, "first\nsecond");
    GetDebugLog() << "tail without line feed";
    GetDebugLog().flush();
    EXPECT_EQ(Lines(), (std::vector<std::string>{"first", "second", "tail without line feed"}));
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
