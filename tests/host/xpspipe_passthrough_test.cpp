// xpspipe with no filter, and with the pass-through plug-in, over every valid shared package: the
// job comes out as it went in.
#include <gtest/gtest.h>

#include <filesystem>

#include "xpspipe_support.h"

namespace host::pipetest {
namespace {

namespace fs = std::filesystem;

// Rendering both packages of every large one would make the run slow; these sizes render quickly.
constexpr std::uintmax_t kLargestRenderedPackage = 1024 * 1024;

// The --filter value for the plug-in: its built path, a colon, then the identifier string as
// written here.
std::string PassFilterArgument() { return std::string(PASSFILTER_PATH) + ":7E1A5C3B-9D24-4F8E-A6B1-3C5D7E9F0A21"; }

// Each instance runs on one shared package name and gets its own scratch folder; the input is read
// in place and the output goes to out.xps in that folder.
class PassThroughTest : public ::testing::TestWithParam<std::string> {
protected:
    ScratchFolder folder;
    std::string input = SharedPackage(GetParam());
    // Declared after folder, so folder is built first and output can name a file inside it.
    std::string output = folder.File("out.xps");

    // Arguments go as options, then input, then output; a run that times out, exits non-zero or
    // writes anything to standard error fails the test.
    void Pass(const std::vector<std::string>& options = {})
    {
        std::vector<std::string> arguments = options;
        arguments.push_back(input);
        arguments.push_back(output);
        ProgramRun run = RunXpsPipe(arguments);
        ASSERT_FALSE(run.timedOut);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
    }
};

TEST_P(PassThroughTest, KeepsEveryPartItsBytesRelationshipsAndContentType)
{
    XPSDRV_SKIP_WITHOUT_TESTDATA();
    Pass();
    std::map<std::string, std::string> in = AssembledParts(input);
    std::map<std::string, std::string> out = AssembledParts(output, true);
    std::map<std::string, std::set<Meaning>> inRelationships = RelationshipMeanings(in);
    // The package's own discard-control part speaks of its pages, not of the output's: left out.
    const std::set<std::string> discardControls = DiscardControlParts(inRelationships);
    // The root's discard-control relationships are dropped from the input's side so that the
    // comparison below does not expect them in the output.
    std::erase_if(inRelationships["/"], IsDiscardControl);
    for (const auto& [name, bytes] : in) {
        // Relationship parts and the content-types part are compared by meaning further down, not
        // byte for byte.
        if (IsRelationshipsPart(name) || name == "/[Content_Types].xml") continue;
        // The discard-control names are held in their folded form, so each part name is folded
        // before the lookup.
        if (discardControls.count(Folded(name))) {
            EXPECT_FALSE(out.count(name)) << name << " was written back";
            continue;
        }
        auto written = out.find(name);
        ASSERT_NE(written, out.end()) << name << " is missing";
        // Comparing with == inside EXPECT_TRUE keeps a failure message to the part's name instead
        // of printing both whole byte strings.
        EXPECT_TRUE(written->second == bytes) << name << " changed";
    }
    // The reverse pass catches parts that exist only in the output.
    for (const auto& [name, bytes] : out) {
        if (IsRelationshipsPart(name) || name == "/[Content_Types].xml") continue;
        EXPECT_TRUE(in.count(name)) << name << " was added";
    }
    std::map<std::string, std::set<Meaning>> outRelationships = RelationshipMeanings(out);
    // operator[] yields an empty set for a source with no relationships left in the output, so a
    // lost source fails here as a mismatch.
    for (const auto& [source, relationships] : inRelationships) EXPECT_EQ(outRelationships[source], relationships) << source;
    // Every source that has relationships in the output must have had them in the input.
    for (const auto& [source, relationships] : outRelationships) EXPECT_TRUE(inRelationships.count(source)) << source;
    std::map<std::string, std::string> inTypes = DeclaredContentTypes(in);
    std::map<std::string, std::string> outTypes = DeclaredContentTypes(out);
    for (const auto& [name, type] : inTypes) {
        // Interleaved inputs declare their pieces; the output has none.
        if (!out.count(name)) continue;
        EXPECT_EQ(outTypes[name], type) << name;
    }

    // Where unzip is found, -tqq checks the archive's integrity quietly; without unzip this check
    // is skipped.
    if (std::string unzip = FindProgram("unzip"); !unzip.empty()) {
        ProgramRun test = RunProgram(unzip, {"-tqq", output});
        EXPECT_EQ(test.exitCode, 0) << test.out << test.err;
    }
}

TEST_P(PassThroughTest, RendersTheSame)
{
    XPSDRV_SKIP_WITHOUT_TESTDATA();
    std::string mutool = FindProgram("mutool");
    if (mutool.empty()) GTEST_SKIP() << "mutool is not installed";
    // The size is checked before Pass, so a skipped package never runs xpspipe.
    if (fs::file_size(input) > kLargestRenderedPackage) GTEST_SKIP() << "rendered only for packages up to 1 MB";
    Pass();
    for (const auto& [package, folderName] : {std::pair{input, "in"}, std::pair{output, "out"}}) {
        fs::create_directory(folder.Path() / folderName);
        // Each package renders at 36 dpi into its own folder as page1.png, page2.png and so on, so
        // pages pair up by file name.
        ProgramRun render = RunProgram(mutool, {"draw", "-q", "-r", "36", "-o", folder.File(folderName) + "/page%d.png", package});
        ASSERT_EQ(render.exitCode, 0) << render.err;
    }
    std::size_t pages = 0;
    for (const fs::directory_entry& page : fs::directory_iterator(folder.Path() / "in")) {
        ++pages;
        fs::path rendered = folder.Path() / "out" / page.path().filename();
        ASSERT_TRUE(fs::exists(rendered)) << rendered;
        // The PNG bytes must match exactly; any change in the drawing fails.
        EXPECT_TRUE(ReadFile(page.path().string()) == ReadFile(rendered.string())) << page.path().filename() << " renders differently";
    }
    EXPECT_GT(pages, 0u);
    // Each input page already found its match, so an equal count means the output has no extra
    // pages.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path() / "out"), fs::directory_iterator()), static_cast<long>(pages));
}

INSTANTIATE_TEST_SUITE_P(SharedPackages, PassThroughTest, ::testing::ValuesIn(SharedValidPackages()), PackageTestName);

// A pass-through filter on the support library's base classes changes nothing either: the
// package written is the one written with no filter, part for part.
TEST(PassFilterTest, WritesWhatNoFilterWrites)
{
    // Every package is run twice, once with no filter and once with the plug-in followed by the
    // built-in pass filter; the parts of the two outputs must be equal.
    XPSDRV_SKIP_WITHOUT_TESTDATA();
    for (const char* package : {"multidoc_4docs_13p.xps", "letter_52p_perpage_pt.xps", "openxps_datadescriptor_1p.xps",
                                "remote_dict_shared_1p.xps"}) {
        SCOPED_TRACE(package);
        ScratchFolder folder;
        ProgramRun plain = RunXpsPipe({SharedPackage(package), folder.File("plain.xps")});
        ASSERT_EQ(plain.exitCode, 0) << plain.err;
        // The two --filter options chain the plug-in and the built-in pass filter in that order.
        ProgramRun filtered = RunXpsPipe({"--filter", PassFilterArgument(), "--filter", "pass", SharedPackage(package), folder.File("filtered.xps")});
        ASSERT_FALSE(filtered.timedOut);
        ASSERT_EQ(filtered.exitCode, 0) << filtered.err;
        EXPECT_TRUE(AssembledParts(folder.File("plain.xps")) == AssembledParts(folder.File("filtered.xps")));
    }
}

}  // namespace
}  // namespace host::pipetest
