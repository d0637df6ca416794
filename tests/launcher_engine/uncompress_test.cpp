/*
 * Tests Uncompress on files that the cab and pe helpers build. SZDD files and one-file cabinets
 * expand into C:\Target under their stored names, and a version check keeps a newer target.
 * Damaged or refused cabinets leave the target and the temp folder empty, and names are read
 * through the profile's code page. The fixture puts a temp folder in the profile and refreshes OS
 * info; subclasses add lines for a 9x platform or for code page 932.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cabbuilder.h"
#include "enginelog.h"
#include "fileop.h"
#include "osinfofollowsprofile.h"
#include "pebuilder.h"
#include "scopedprofile.h"
#include "scopedregistry.h"
#include "uncompress.h"

namespace {

namespace fs = std::filesystem;


class UncompressTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so drives_ exists before log_ takes it.
    // RefreshOSInfo in the body sees the finished profile.
    explicit UncompressTest(const std::string& profileLines = "") : profile_("tempfolder=C:\\Temp\n" + profileLines), log_(drives_)
    {
        RefreshOSInfo();
        fs::create_directories(drives_.C() / "Target");
    }
    // Expands D:\<name> into C:\Target; answers the path written, or "<failed>".
    std::string Expand(const std::string& name, bool checkVersions = false)
    {
        PathObject source(CStdStr("D:\\") + name);
        PathObject target("C:\\Target\\");
        CStdStr output;
        // "<failed>" keeps a false result apart from the empty path that a successful call gives
        // when it writes nothing.
        if (!Uncompress::UncompressFile(source, target, output, checkVersions)) return "<failed>";
        return output;
    }
    // A temp folder that was never created counts as empty.
    bool TempFolderEmpty() { return !fs::exists(drives_.C() / "Temp") || fs::is_empty(drives_.C() / "Temp"); }
    static std::string Program(const std::u16string& version)
    {
        // The image carries the given version string, which FileOp::GetFileVersionString reads
        // back.
        pe::Bytes image = pe::Image(version, false);
        return std::string(image.begin(), image.end());
    }

    OSInfoFollowsProfile refresh_;
    ScopedProfile profile_;
    ScopedDrives drives_;
    ScopedRegistry store_;
    EngineLog log_;
};

class Uncompress9xTest : public UncompressTest {
protected:
    Uncompress9xTest() : UncompressTest("platform=9x\nmajor=4\nminor=10\n") {}
};

TEST_F(UncompressTest, SzddAndOneFileCabinetsExpandUnderTheirOriginalNames)
{
    const std::string inf = "[Version]\r\nSignature=\"$Windows NT$\"\r\n";
    const std::string text(70000, 'r');
    ScopedDrives::WriteFile(drives_.D() / "oemsetup.in_", cab::Szdd(inf, 'f'));
    ScopedDrives::WriteFile(drives_.D() / "stored.ca_", cab::Cabinet({{"notes.txt", "stored bytes"}}, false));
    ScopedDrives::WriteFile(drives_.D() / "zipped.ca_", cab::Cabinet({{"report.txT", text}}, true));
    ScopedDrives::WriteFile(drives_.D() / "plain.txt", "as it is");

    struct Case {
        const char* source;
        const char* expanded;
        std::string content;
        // type is what GetCompressionType reports: 0 for a plain file, 1 for SZDD, 2 for a
        // one-file cabinet; 3, for two files, appears below.
        int type;
    };
    for (const Case& c : {Case{"oemsetup.in_", "oemsetup.inf", inf, 1}, Case{"stored.ca_", "notes.txt", "stored bytes", 2},
                          Case{"zipped.ca_", "report.txt", text, 2}, Case{"plain.txt", "plain.txt", "as it is", 0}}) {
        ASSERT_TRUE(Uncompress::LoadSetupApi());
        // LoadSetupApi is asserted on each round, ahead of every query.
        EXPECT_EQ(Uncompress::GetCompressionType(CStdStr("D:\\") + c.source), c.type) << c.source;
        EXPECT_EQ(Expand(c.source), std::string("C:\\Target\\") + c.expanded) << c.source;
        EXPECT_EQ(ScopedDrives::ReadFile(drives_.C() / "Target" / c.expanded), c.content) << c.source;
    }
    EXPECT_TRUE(TempFolderEmpty());
    char name[MAX_PATH];
    // The name keeps its stored case (txT) and sits in the source's folder, unlike the expanded
    // name.
    EXPECT_EQ(Uncompress::GetUncompressedName("D:\\zipped.ca_", name), 1);
    EXPECT_STREQ(name, "D:\\report.txT");
}

TEST_F(UncompressTest, AnOlderVersionOrAFailedExpansionKeepsTheTarget)
{
    ScopedDrives::WriteFile(drives_.C() / "Target" / "driver.dll", Program(u"2.0.0.0"));
    ScopedDrives::WriteFile(drives_.D() / "old.ca_", cab::Cabinet({{"driver.dll", Program(u"1.9.0.0")}}, true));
    EXPECT_EQ(Expand("old.ca_", true), "");
    EXPECT_EQ(FileOp::GetFileVersionString(PathObject("C:\\Target\\driver.dll")), "2.0.0.0");

    ScopedDrives::WriteFile(drives_.D() / "new.ca_", cab::Cabinet({{"driver.dll", Program(u"2.1.0.0")}}, true));
    EXPECT_EQ(Expand("new.ca_", true), "C:\\Target\\driver.dll");
    EXPECT_EQ(FileOp::GetFileVersionString(PathObject("C:\\Target\\driver.dll")), "2.1.0.0");

    // A cabinet whose compressed data is damaged: the expansion fails, the target stays.
    std::string broken = cab::Cabinet({{"driver.dll", Program(u"3.0.0.0")}}, true);
    // The last 40 bytes, where the compressed data ends, become 0xFF.
    for (std::size_t i = broken.size() - 40; i < broken.size(); ++i) broken[i] = static_cast<char>(0xFF);
    ScopedDrives::WriteFile(drives_.D() / "broken.ca_", broken);
    EXPECT_EQ(Expand("broken.ca_", true), "<failed>");
    EXPECT_EQ(FileOp::GetFileVersionString(PathObject("C:\\Target\\driver.dll")), "2.1.0.0");
    EXPECT_TRUE(log_.HasMessage("could not uncompress file D:\\broken.ca_."));
    EXPECT_TRUE(TempFolderEmpty());
}

TEST_F(UncompressTest, CabinetsThatCannotBeExpandedSafely)
{
    // Each is refused: two files, a name climbing out with .., a drive prefix, a bare .., and a
    // 300-character name, beyond MAX_PATH.
    ScopedDrives::WriteFile(drives_.D() / "two.ca_", cab::Cabinet({{"a.txt", "a"}, {"b.txt", "b"}}, false));
    ScopedDrives::WriteFile(drives_.D() / "escape.ca_", cab::Cabinet({{"..\\..\\evil.txt", "x"}}, false));
    ScopedDrives::WriteFile(drives_.D() / "drive.ca_", cab::Cabinet({{"C:evil.txt", "x"}}, false));
    ScopedDrives::WriteFile(drives_.D() / "dots.ca_", cab::Cabinet({{"..", "x"}}, false));
    ScopedDrives::WriteFile(drives_.D() / "long.ca_", cab::Cabinet({{std::string(300, 'n'), "x"}}, false));
    ASSERT_TRUE(Uncompress::LoadSetupApi());
    char name[MAX_PATH];
    EXPECT_EQ(Uncompress::GetCompressionType("D:\\two.ca_"), 3);
    EXPECT_EQ(Uncompress::GetUncompressedName("D:\\two.ca_", name), -7);
    for (const char* source : {"two.ca_", "escape.ca_", "drive.ca_", "dots.ca_", "long.ca_"}) {
        EXPECT_EQ(Expand(source), "<failed>") << source;
    }
    EXPECT_FALSE(fs::exists(drives_.C() / "evil.txt"));
    // An empty target shows that nothing was written for any refused cabinet.
    EXPECT_EQ(fs::directory_iterator(drives_.C() / "Target"), fs::directory_iterator());
    EXPECT_TRUE(TempFolderEmpty());
    EXPECT_EQ(Expand("missing.ca_"), "<failed>");
    EXPECT_TRUE(log_.HasMessage("Could not open file D:\\missing.ca_."));
}

TEST_F(UncompressTest, TheFirstFileIsNamedWhereverItsEntryLies)
{
    // The cabinet with reserved areas in its header and in each folder, and unused folders: the
    // file entries then lie well behind the header.
    auto withReserves = [](const std::string& plain, std::uint16_t headerReserve, std::uint8_t folderReserve, std::uint16_t folders) {
        const std::string folder = plain.substr(36, 8);
        // shift is how far the rest moves. For far.ca_: 4 + 60000 + 30 * (8 + 255) - 8 = 67886.
        const std::uint32_t shift = 4 + headerReserve + folders * (8u + folderReserve) - 8;
        const auto byte = [&](std::size_t at) { return static_cast<std::uint32_t>(static_cast<std::uint8_t>(folder[at])); };
        // Each folder's data offset, read little-endian, grows by shift, because its data now
        // starts that much later.
        const std::uint32_t data = (byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24) + shift;
        std::string out = plain.substr(0, 36);
        cab::Put16(out, headerReserve);
        out.push_back(static_cast<char>(folderReserve));
        out.push_back(0);
        out.append(headerReserve, '\0');
        for (int i = 0; i < folders; ++i) {
            cab::Put32(out, data);
            out += folder.substr(4);
            out.append(folderReserve, '\0');
        }
        out += plain.substr(44);
        // Bytes 26 and 27 take the folder count and byte 30 gains 4. The offset at 16 points past
        // the moved entries, and the size at 8 becomes the new length.
        out[26] = static_cast<char>(folders & 0xFF);
        out[27] = static_cast<char>(folders >> 8);
        out[30] = static_cast<char>(out[30] | 4);
        cab::Set32(out, 16, 44 + shift);
        cab::Set32(out, 8, static_cast<std::uint32_t>(out.size()));
        return out;
    };
    struct Case {
        const char* source;
        std::uint16_t headerReserve;
        std::uint8_t folderReserve;
        std::uint16_t folders;
    };
    ASSERT_TRUE(Uncompress::LoadSetupApi());
    for (const Case& c : {Case{"plain.ca_", 0, 0, 1}, Case{"reserved.ca_", 60000, 255, 1}, Case{"far.ca_", 60000, 255, 30}}) {
        ScopedDrives::WriteFile(drives_.D() / c.source,
                                withReserves(cab::Cabinet({{"driver.inf", "inf bytes"}}, true), c.headerReserve, c.folderReserve, c.folders));
        char name[MAX_PATH] = {};
        // In far.ca_ the file entry starts at 44 + 67886 = 67930, past the first 64 KiB.
        EXPECT_EQ(Uncompress::GetUncompressedName(CStdStr("D:\\") + c.source, name), 1) << c.source;
        EXPECT_STREQ(name, "D:\\driver.inf") << c.source;
        EXPECT_EQ(Expand(c.source), "C:\\Target\\driver.inf") << c.source;
        EXPECT_EQ(ScopedDrives::ReadFile(drives_.C() / "Target" / "driver.inf"), "inf bytes") << c.source;
        fs::remove(drives_.C() / "Target" / "driver.inf");
    }
}

TEST_F(Uncompress9xTest, TheBaseNameKeepsTheSourcesLetters)
{
    ScopedDrives::WriteFile(drives_.D() / "OEMSET~1.IN_", cab::Szdd("x", 'F'));
    // The base keeps the source's upper-case letters, and the last letter becomes the F that the
    // SZDD file holds.
    EXPECT_EQ(Expand("OEMSET~1.IN_"), "C:\\Target\\OEMSET~1.INF");
}

// A cabinet's name in code page 932 is read by character: 表 (0x95 0x5C) is a name, not a folder
// and a name, while a real separator still refuses it.
class UncompressJapaneseTest : public UncompressTest {
protected:
    UncompressJapaneseTest() : UncompressTest("codepage=932\n") {}
};

TEST_F(UncompressJapaneseTest, ANameWhoseSecondByteIsTheSeparatorsIsExpanded)
{
    ScopedDrives::WriteFile(drives_.D() / "hyo.ca_", cab::Cabinet({{"\x95\x5C.txt", "hyo"}}, false));
    ScopedDrives::WriteFile(drives_.D() / "sub.ca_", cab::Cabinet({{"\x95\x5C\\evil.txt", "x"}}, false));
    ASSERT_TRUE(Uncompress::LoadSetupApi());
    // Expand answers in code page 932, while the disk holds the UTF-8 form of the same character.
    EXPECT_EQ(Expand("hyo.ca_"), "C:\\Target\\\x95\x5C.txt");
    EXPECT_EQ(ScopedDrives::ReadFile(drives_.C() / "Target" / "\xE8\xA1\xA8.txt"), "hyo");
    // The 0x5C inside the character is no separator, but the later backslash is, so the name is
    // refused.
    EXPECT_EQ(Expand("sub.ca_"), "<failed>");
}

// The last letter of an expanded name is lowered after a lower-case letter only: the second byte
// of ヂ (0x83 0x61) is that of "a", but ヂ is no letter, and the "X" after it keeps its case.
TEST_F(UncompressJapaneseTest, TheLastLetterFollowsALowerCaseLetterNotASecondByte)
{
    ScopedDrives::WriteFile(drives_.D() / "dji.ca_", cab::Cabinet({{"\x83\x61X", "dji"}}, false));
    ScopedDrives::WriteFile(drives_.D() / "ax.ca_", cab::Cabinet({{"\x83\x61" "aX", "ax"}}, false));
    ASSERT_TRUE(Uncompress::LoadSetupApi());
    EXPECT_EQ(Expand("dji.ca_"), "C:\\Target\\\x83\x61X");
    EXPECT_EQ(ScopedDrives::ReadFile(drives_.C() / "Target" / "\xE3\x83\x82X"), "dji");
    EXPECT_EQ(Expand("ax.ca_"), "C:\\Target\\\x83\x61" "ax");
}

}  // namespace
