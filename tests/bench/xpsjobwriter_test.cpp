// The synthetic jobs must be packages that ordinary ZIP tools accept and whose sequence, document,
// pages and resources name each other consistently: the host's tests and the benchmark rely on it.
#include "bench/xpsjobwriter.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Each test gets a fresh per-process folder under the temp directory, removed with all it holds
// after the test.
class XpsJobWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = fs::temp_directory_path() / ("xpsjobwriter_test-" + std::to_string(getpid()));
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string PathOf(const std::string& name) const { return (folder_ / name).string(); }

    fs::path folder_;
};

// Part names are package-absolute with a leading slash, which zip entry names lack, so the first
// character is dropped. A missing part records a failure and yields empty text, so later checks
// fail rather than crash.
std::string ReadEntry(zip_t* archive, const std::string& partName)
{
    const std::string name = partName.substr(1);
    zip_file_t* file = zip_fopen(archive, name.c_str(), 0);
    if (file == nullptr) {
        ADD_FAILURE() << "missing part " << partName;
        return {};
    }
    std::string content;
    char buffer[8192];
    // Reads until zip_fread returns 0 at the end or a negative value on error.
    for (zip_int64_t n; (n = zip_fread(file, buffer, sizeof buffer)) > 0;) {
        content.append(buffer, static_cast<std::size_t>(n));
    }
    zip_fclose(file);
    return content;
}

// Values of `attribute="..."` in document order.
std::vector<std::string> AttributeValues(const std::string& xml, const std::string& attribute)
{
    std::vector<std::string> values;
    // The leading space makes the attribute match only as a whole name: " Source=" finds
    // Source="x" but not ImageSource="x".
    const std::regex pattern(" " + attribute + "=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), pattern); it != std::sregex_iterator(); ++it) {
        values.push_back((*it)[1]);
    }
    return values;
}

TEST_F(XpsJobWriterTest, PackagesAreValidAndConsistent)
{
    struct Case {
        int pages;
        bool shared;
        bool tickets;
    };
    // Covers one and several pages, resources shared by all pages or owned by each, and print
    // tickets on and off.
    const Case cases[] = {{1, true, false}, {3, true, true}, {3, false, false}, {4, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE("pages " + std::to_string(c.pages) + (c.shared ? " shared" : " unique") +
                     (c.tickets ? " tickets" : ""));
        bench::XpsJobOptions options;
        options.pages = c.pages;
        options.sharedResources = c.shared;
        options.printTickets = c.tickets;
        options.markupBytes = 3000;
        options.imageBytes = 2000;
        const std::string path = PathOf("job.xps");
        std::string error;
        ASSERT_TRUE(bench::WriteXpsJob(path, options, error)) << error;
        // An external unzip must test every entry quietly and exit with status 0.
        EXPECT_EQ(std::system(("unzip -tqq '" + path + "'").c_str()), 0);

        int code = 0;
        // ZIP_CHECKCONS asks libzip for extra consistency checks on the archive when opening it.
        zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
        ASSERT_NE(archive, nullptr) << "libzip error " << code;
        EXPECT_NE(ReadEntry(archive, "/[Content_Types].xml").find("Extension=\"fpage\""), std::string::npos);
        EXPECT_EQ(AttributeValues(ReadEntry(archive, "/_rels/.rels"), "Target"),
                  std::vector<std::string>{"/FixedDocumentSequence.fdseq"});
        const auto documents = AttributeValues(ReadEntry(archive, "/FixedDocumentSequence.fdseq"), "Source");
        ASSERT_EQ(documents, std::vector<std::string>{"/Documents/1/FixedDocument.fdoc"});
        // Page sources are relative to the document, so Pages/2.fpage is read as
        // /Documents/1/Pages/2.fpage.
        const auto pages = AttributeValues(ReadEntry(archive, documents[0]), "Source");
        ASSERT_EQ(pages.size(), static_cast<std::size_t>(c.pages));
        for (std::size_t i = 0; i < pages.size(); ++i) {
            const std::string number = std::to_string(i + 1);
            EXPECT_EQ(pages[i], "Pages/" + number + ".fpage");
            const std::string markup = ReadEntry(archive, "/Documents/1/Pages/" + number + ".fpage");
            EXPECT_GE(markup.size(), options.markupBytes);
            const auto targets =
                AttributeValues(ReadEntry(archive, "/Documents/1/Pages/_rels/" + number + ".fpage.rels"), "Target");
            // An image and a font per page, plus one ticket when tickets are on; the image and
            // font targets come first, in that order.
            EXPECT_EQ(targets.size(), c.tickets ? 3u : 2u);
            for (const std::string& target : targets) {
                EXPECT_FALSE(ReadEntry(archive, target).empty()) << target;
            }
            // The markup uses exactly the resources its relationships require.
            EXPECT_NE(markup.find("ImageSource=\"" + targets[0] + "\""), std::string::npos);
            EXPECT_NE(markup.find("FontUri=\"" + targets[1] + "\""), std::string::npos);
        }
        // Shared resources are one image and one font for the whole job; otherwise each page has
        // its own two.
        const zip_int64_t resources = c.shared ? 2 : 2 * c.pages;
        const zip_int64_t tickets = c.tickets ? 2 + 2 + c.pages : 0;  // job and document tickets with their rels
        // Four entries independent of the page count, plus each page's markup and relationships;
        // for 4 unique pages with tickets that is 4 + 8 + 8 + 8 = 28.
        EXPECT_EQ(zip_get_num_entries(archive, 0), 4 + 2 * c.pages + resources + tickets);
        // The archive is read-only, so discarding it only closes it.
        zip_discard(archive);
    }
}

TEST_F(XpsJobWriterTest, SameOptionsGiveIdenticalFiles)
{
    bench::XpsJobOptions options;
    options.pages = 5;
    options.printTickets = true;
    std::string error;
    ASSERT_TRUE(bench::WriteXpsJob(PathOf("a.xps"), options, error)) << error;
    ASSERT_TRUE(bench::WriteXpsJob(PathOf("b.xps"), options, error)) << error;
    std::ifstream a(PathOf("a.xps"), std::ios::binary);
    std::ifstream b(PathOf("b.xps"), std::ios::binary);
    // The two-range std::equal also fails when one file is longer than the other.
    EXPECT_TRUE(std::equal(std::istreambuf_iterator<char>(a), {}, std::istreambuf_iterator<char>(b), {}));
}

TEST_F(XpsJobWriterTest, BadOptionsFailWithoutWritingAFile)
{
    const auto withPages = [](int pages) {
        bench::XpsJobOptions options;
        options.pages = pages;
        return options;
    };
    bench::XpsJobOptions tooLargeImage;
    // One byte over the part limit.
    tooLargeImage.imageBytes = bench::kMaxPartBytes + 1;
    const bench::XpsJobOptions cases[] = {withPages(0), withPages(-1), withPages(bench::kMaxPages + 1), tooLargeImage};
    for (const auto& options : cases) {
        std::string error;
        EXPECT_FALSE(bench::WriteXpsJob(PathOf("bad.xps"), options, error));
        EXPECT_FALSE(error.empty());
        // Bad options must be refused before any file is created.
        EXPECT_FALSE(fs::exists(PathOf("bad.xps")));
    }
    std::string error;
    EXPECT_FALSE(bench::WriteXpsJob(PathOf("missing/folder/job.xps"), withPages(1), error));
    // A folder that does not exist fails, and the error names the path.
    EXPECT_NE(error.find("missing/folder/job.xps"), std::string::npos) << error;
}

}  // namespace
