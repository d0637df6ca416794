// xpspipe refusing what it cannot use: packages that are no readable XPS, command lines it does
// not understand, filters it cannot load. Each gets one clear line, its exit code and no output.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>

#include "packagereader_builder.h"
#include "xpspipe_support.h"

namespace host::pipetest {
namespace {

// One line on standard error, naming the program.
void ExpectOneLine(const ProgramRun& run)
{
    // Exactly one newline: both a second message and a missing line ending fail the check.
    EXPECT_TRUE(run.err.starts_with("xpspipe: ")) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
}

// Copies a shared package's ZIP entries. Each entry named left is dropped, and replacement takes
// its place when the replacement has a name; the default empty entry just leaves it out.
std::vector<ZipEntry> EntriesWithout(const std::string& package, const std::string& left, const ZipEntry& replacement = {})
{
    std::vector<ZipEntry> entries;
    for (ZipEntry& entry : ReadZipEntries(SharedPackage(package))) {
        if (entry.name == left) {
            if (!replacement.name.empty()) entries.push_back(replacement);
            continue;
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

// Each broken input must exit with code 3, print one line that names the input path and holds the
// expected reason, and leave no output file.
TEST(XpsPipeInputTest, RefusesWhatIsNoReadableXpsPackage)
{
    XPSDRV_SKIP_WITHOUT_TESTDATA();
    ScratchFolder folder;
    std::string tiny = ReadFile(SharedPackage("office_ppt_3p_utf16.xps"));
    // Keeps the first 60 percent of a package's bytes: of a 1000-byte file, 600 are kept, so the
    // archive's end is missing.
    WriteFile(folder.File("truncated.xps"), tiny.substr(0, tiny.size() * 6 / 10));
    // Replaces the root relationships with an empty Relationships element, so nothing points at a
    // fixed document sequence.
    WriteZip(folder.File("no-sequence.xps"),
             EntriesWithout("tiny_450x450_1p.xps", "_rels/.rels",
                            ZipEntry{"_rels/.rels", "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"/>"}));
    // Drops the page's print ticket part, while the page's relationships still point to it.
    WriteZip(folder.File("missing-target.xps"), EntriesWithout("pt_duplex_outputbin_1p.xps", "Documents/1/Metadata/Page1_PT.xml"));
    WriteFile(folder.File("empty.xps"), "");

    const struct {
        std::string input;
        const char* message;
    } cases[] = {
        {SharedPackage("invalid/encrypted_cfb_not_zip.xps"), "not a ZIP archive"},
        {SharedPackage("invalid/corrupt_local_headers.xps"), "damaged"},
        {folder.File("truncated.xps"), "truncated"},
        {folder.File("no-sequence.xps"), "fixed document sequence"},
        {folder.File("missing-target.xps"), "Page1_PT.xml"},
        {folder.File("empty.xps"), "ZIP"},
        {folder.File("nonexistent.xps"), "nonexistent.xps"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.input);
        // All cases share one output name, so each run must leave it absent; no case can pass on a
        // file left by another.
        std::string output = folder.File("out.xps");
        ProgramRun run = RunXpsPipe({test.input, output});
        EXPECT_EQ(run.exitCode, 3);
        ExpectOneLine(run);
        EXPECT_NE(run.err.find("xpspipe: " + test.input + ": "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(test.message), std::string::npos) << run.err;
        EXPECT_FALSE(std::filesystem::exists(output));
    }
}

// The small sound package, with a job ticket that every filter takes.
test::Entries SoundPackage()
{
    // Starts from the helper's minimal package and gives it an empty version-1 PrintTicket in the
    // print schema namespace.
    test::Entries entries = test::MinimalPackage();
    test::Replace(entries, "Metadata/Job_PT.xml",
                  "<psf:PrintTicket xmlns:psf=\"http://schemas.microsoft.com/windows/2003/08/printing/printschemaframework\" version=\"1\"/>");
    return entries;
}

// Structures that hold nothing, and a package that leaves its document, a part's kind or a part's
// name to a guess, are no print job: refused before any filter runs, whichever filters there are.
TEST(XpsPipeInputTest, RefusesEmptyStructuresAndAmbiguousPackages)
{
    ScratchFolder folder;
    // A content-types document with no Default or Override element.
    const std::string types = "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>";
    const struct {
        const char* what;
        std::string entry;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"a sequence of no document", "FixedDocumentSequence.fdseq", "<FixedDocumentSequence xmlns=\"" + test::kXpsNamespace + "\"/>",
         "fixed document sequence /FixedDocumentSequence.fdseq has no document"},
        {"a document of no page", "Documents/1/FixedDocument.fdoc", test::FixedDocument({}),
         "fixed document /Documents/1/FixedDocument.fdoc has no page"},
        {"empty content types", "[Content_Types].xml", "", "[Content_Types].xml is empty"},
        {"content types of no type", "[Content_Types].xml", types, "[Content_Types].xml gives no content type"},
        {"two start parts", "_rels/.rels",
         test::Relationships(test::Relationship("R0", test::kXps + "fixedrepresentation", "/FixedDocumentSequence.fdseq") +
                             test::Relationship("R1", test::kXps + "fixedrepresentation", "/FixedDocumentSequence.fdseq")),
         "more than one fixed document sequence"},
        // Reversed by the page order filter, page 2 would come first and make page 1 a ticket.
        {"a page that the next page has for its ticket", "Documents/1/Pages/_rels/2.fpage.rels",
         test::Relationships(test::Relationship("R1", test::kPrintTicketType, "1.fpage")),
         "page /Documents/1/Pages/1.fpage is also used as a print ticket (from /Documents/1/Pages/2.fpage)"},
        {"a name with an encoded slash", "Documents%2F1%2FPages%2F3.fpage", test::Page("three"),
         "ZIP entry name Documents%2F1%2FPages%2F3.fpage is not a valid part name"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        test::Entries entries = SoundPackage();
        test::Replace(entries, test.entry, test.bytes);
        const std::string input = folder.File("in.xps");
        ASSERT_TRUE(test::WriteZip(input, entries));
        // Each broken package runs twice, without filters and with all four project filters
        // chained, so the refusal must come before any filter could change the outcome.
        for (std::vector<std::string> filters : {std::vector<std::string>{},
                                                 std::vector<std::string>{"--filter", "streamoptimizing", "--filter", "pageorder",
                                                                          "--filter", "poster", "--filter", "validation"}}) {
            std::vector<std::string> arguments = filters;
            // Input and output go after any filter options.
            arguments.insert(arguments.end(), {input, folder.File("out.xps")});
            ProgramRun run = RunXpsPipe(arguments);
            EXPECT_EQ(run.exitCode, 3) << run.err;
            ExpectOneLine(run);
            EXPECT_NE(run.err.find("xpspipe: " + input + ": "), std::string::npos) << run.err;
            EXPECT_NE(run.err.find(test.message), std::string::npos) << run.err;
            EXPECT_FALSE(std::filesystem::exists(folder.File("out.xps")));
        }
    }
}

// The package's own discard-control part speaks of the input's pages: --check-discards holds it to
// them (a broken promise is the input's fault), and it is never written back, where filters may
// have reordered the pages or made announcements of their own.
TEST(XpsPipeInputTest, ChecksThePackagesOwnDiscardControlAndDropsIt)
{
    ScratchFolder folder;
    const std::string discardNamespace = "http://schemas.microsoft.com/xps/2005/06/discard-control";
    // Builds a discard-control part with a single Discard entry: /Resources/a.png may be dropped
    // once the given sentinel page is done.
    auto discardControl = [&](const std::string& sentinel) {
        return "<DiscardControl xmlns=\"" + discardNamespace + "\"><Discard SentinelPage=\"" + sentinel +
               "\" Target=\"/Resources/a.png\"/></DiscardControl>";
    };
    // pageTwoUsesIt makes page 2 require the resource, and check adds --check-discards. In "after
    // the last page" the sentinel is page 2 itself, so page 2's use comes before the discard and
    // is no broken promise.
    const struct {
        const char* what;
        std::string markup;
        bool pageTwoUsesIt;
        bool check;
        int exitCode;
        const char* message;
    } cases[] = {
        {"broken, checked", discardControl("/Documents/1/Pages/1.fpage"), true, true, 3,
         "its discard-control part says /Resources/a.png could be discarded after page /Documents/1/Pages/1.fpage, yet page "
         "/Documents/1/Pages/2.fpage still uses it"},
        {"broken, relative names", discardControl("Documents/1/Pages/1.fpage"), true, true, 3, "yet page /Documents/1/Pages/2.fpage"},
        {"broken, not checked", discardControl("/Documents/1/Pages/1.fpage"), true, false, 0, ""},
        {"kept, checked", discardControl("/Documents/1/Pages/1.fpage"), false, true, 0, ""},
        {"after the last page, checked", discardControl("/Documents/1/Pages/2.fpage"), true, true, 0, ""},
        {"not a discard-control part, checked", "<Other/>", false, true, 3, "/DiscardControl.xml is not a discard-control part"},
        {"not a discard-control part, not checked", "<Other/>", false, false, 0, ""},
    };
    for (const auto& test : cases) {
        test::Entries entries = SoundPackage();
        // The root relationships point at both the sequence and /DiscardControl.xml, so the
        // package carries its own discard-control part.
        test::Replace(entries, "_rels/.rels",
                      test::Relationships(test::Relationship("R0", test::kXps + "fixedrepresentation", "/FixedDocumentSequence.fdseq") +
                                          test::Relationship("R1", test::kXps + "discard-control", "/DiscardControl.xml")));
        test::Replace(entries, "DiscardControl.xml", test.markup);
        // Named relative to /Documents/1/Pages/_rels, the target ../../../Resources/a.png resolves
        // to /Resources/a.png.
        if (test.pageTwoUsesIt) {
            test::Replace(entries, "Documents/1/Pages/_rels/2.fpage.rels",
                          test::Relationships(test::Relationship("R1", test::kXps + "required-resource", "../../../Resources/a.png")));
        }
        const std::string input = folder.File("in.xps");
        ASSERT_TRUE(test::WriteZip(input, entries));
        // Each case runs with no filter and with streamoptimizing.
        for (const char* filter : {"", "streamoptimizing"}) {
            SCOPED_TRACE(std::string(test.what) + " " + filter);
            const std::string output = folder.File("out.xps");
            std::vector<std::string> arguments = {input, output};
            if (test.check) arguments.insert(arguments.begin(), "--check-discards");
            // Inserted at the front after --check-discards, so --filter ends up first on the
            // command line.
            if (*filter) arguments.insert(arguments.begin(), {"--filter", filter});
            ProgramRun run = RunXpsPipe(arguments);
            EXPECT_EQ(run.exitCode, test.exitCode) << run.err;
            if (test.exitCode != 0) {
                ExpectOneLine(run);
                EXPECT_NE(run.err.find("xpspipe: " + input + ": "), std::string::npos) << run.err;
                EXPECT_NE(run.err.find(test.message), std::string::npos) << run.err;
                EXPECT_FALSE(std::filesystem::exists(output));
                continue;
            }
            // A passing run's output must drop the discard-control part, keep the resource, and
            // keep no discard-control relationship at the root.
            const std::map<std::string, std::string> parts = AssembledParts(output, true);
            EXPECT_EQ(parts.count("/DiscardControl.xml"), 0u);
            EXPECT_EQ(parts.count("/Resources/a.png"), 1u);
            std::map<std::string, std::set<Meaning>> meanings = RelationshipMeanings(parts);
            // The first field of each root relationship meaning is searched for the
            // discard-control type; the second only labels a failure.
            for (const Meaning& meaning : meanings["/"]) {
                EXPECT_EQ(std::get<0>(meaning).find("discard-control"), std::string::npos) << std::get<1>(meaning);
            }
            // Removed so that the next run starts with no output in place.
            std::filesystem::remove(output);
        }
    }
}

// A page whose markup --check-discards cannot read for its references (beyond the markup limits,
// or with a document type) may name a part that could be discarded: the check fails it with the
// reason. Without the check, the page passes unchanged.
TEST(XpsPipeInputTest, TheDiscardCheckFailsAPageItCannotRead)
{
    ScratchFolder folder;
    // Attributes that every test page needs: the XPS namespace and a 10 by 10 size.
    const std::string xps = "xmlns=\"" + test::kXpsNamespace + "\" Width=\"10\" Height=\"10\"";
    std::string attributes;
    // 300 attributes, more than the limit of 256 that the expected reason names.
    for (int i = 0; i < 300; ++i) attributes += " a" + std::to_string(i) + "=\"1\"";
    // The first case hides the image reference behind an entity of an internal subset, so only
    // expanding the document type would show that page 2 uses the resource.
    const struct {
        const char* what;
        std::string page;
        const char* reason;
    } cases[] = {
        {"document type", "<!DOCTYPE FixedPage [<!ENTITY i \"../../../Resources/a.png\">]><FixedPage " + xps +
                              "><Path><Path.Fill><ImageBrush ImageSource=\"&i;\"/></Path.Fill></Path></FixedPage>",
         "it declares a document type"},
        {"beyond the markup limits", "<FixedPage " + xps + "><Path" + attributes + "/></FixedPage>",
         "the element Path has more than 256 attributes and namespace declarations"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        test::Entries entries = SoundPackage();
        test::Replace(entries, "_rels/.rels",
                      test::Relationships(test::Relationship("R0", test::kXps + "fixedrepresentation", "/FixedDocumentSequence.fdseq") +
                                          test::Relationship("R1", test::kXps + "discard-control", "/DiscardControl.xml")));
        test::Replace(entries, "DiscardControl.xml",
                      "<DiscardControl xmlns=\"http://schemas.microsoft.com/xps/2005/06/discard-control\"><Discard "
                      "SentinelPage=\"/Documents/1/Pages/1.fpage\" Target=\"/Resources/a.png\"/></DiscardControl>");
        // Page 2 is given the case's markup; the resource may go after page 1, so page 2 is the
        // page that must be checked.
        test::Replace(entries, "Documents/1/Pages/2.fpage", test.page);
        const std::string input = folder.File("in.xps");
        ASSERT_TRUE(test::WriteZip(input, entries));
        ProgramRun run = RunXpsPipe({"--check-discards", input, folder.File("out.xps")});
        EXPECT_EQ(run.exitCode, 3);
        // The whole error line is compared, reason and trailing newline included.
        EXPECT_EQ(run.err, "xpspipe: " + input + ": page /Documents/1/Pages/2.fpage cannot be checked for the parts that its "
                                                  "discard-control part says could be discarded: " + test.reason + "\n");
        EXPECT_FALSE(std::filesystem::exists(folder.File("out.xps")));
        // The same input without --check-discards passes, and its output is removed before the
        // next case.
        run = RunXpsPipe({input, folder.File("out.xps")});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        std::filesystem::remove(folder.File("out.xps"));
    }
}

// Where the bytes of `name`'s stored data begin in a ZIP archive: after its local header.
std::size_t EntryDataOffset(const std::string& archive, const std::string& name)
{
    // Takes the first occurrence of the name to be the file name inside a local header, which
    // begins 30 bytes before it. The name length and the extra-field length are little-endian
    // 16-bit fields at offsets 26 and 28. A header at 100 with a 25-byte name and no extra field
    // puts the data at 100 + 30 + 25 + 0 = 155.
    const std::size_t at = archive.find(name);
    // A name found before byte 30 has no room for a header before it, so no offset is given.
    if (at == std::string::npos || at < 30) return std::string::npos;
    auto field = [&](std::size_t offset) {
        return static_cast<std::size_t>(static_cast<unsigned char>(archive[offset]) | static_cast<unsigned char>(archive[offset + 1]) << 8);
    };
    const std::size_t header = at - 30;
    return header + 30 + field(header + 26) + field(header + 28);
}

// A page whose entry is damaged a third of the way in: the markup turns to garbage there, and
// the entry's check fails only at its end. However early a filter gives up on the garbage, the
// job ends as the input's fault and names the part.
TEST(XpsPipeInputTest, NamesTheDamagedPartWhicheverStageMeetsIt)
{
    ScratchFolder folder;
    std::string markup;
    // 4000 Path elements make the page large enough that damage a third of the way in lies far
    // from both of its ends.
    for (int i = 0; i < 4000; ++i) markup += "<Path Data=\"M 0," + std::to_string(i) + " L 9,9\" Fill=\"#FF000000\"/>";
    const std::string page = "<FixedPage xmlns=\"" + test::kXpsNamespace + "\" Width=\"10\" Height=\"10\">" + markup + "</FixedPage>";
    // The page is written once stored and once deflated, so the damage is met both in raw bytes
    // and in compressed data.
    for (bool store : {true, false}) {
        test::Entries entries = SoundPackage();
        test::Replace(entries, "Documents/1/Pages/1.fpage", page);
        const std::string input = folder.File(store ? "stored.xps" : "deflated.xps");
        ASSERT_TRUE(test::WriteZip(input, entries, store));
        std::string archive = ReadFile(input);
        const std::size_t data = EntryDataOffset(archive, "Documents/1/Pages/1.fpage");
        ASSERT_NE(data, std::string::npos);
        // Flips 64 bytes by XOR with 0x55, starting a third of the way into the entry's data: a
        // third of the page's length when stored, byte 333 of the compressed data when deflated.
        for (std::size_t i = 0; i < 64; ++i) archive[data + (store ? page.size() : 1000) / 3 + i] ^= 0x55;
        WriteFile(input, archive);
        // With no filter and with each of the four filters, the run must exit 3 and name the
        // damaged part.
        for (const char* filter : {"", "streamoptimizing", "pageorder", "poster", "validation"}) {
            SCOPED_TRACE(input + " " + filter);
            std::vector<std::string> arguments = {input, folder.File("out.xps")};
            if (*filter) arguments.insert(arguments.begin(), {"--filter", filter});
            ProgramRun run = RunXpsPipe(arguments);
            EXPECT_EQ(run.exitCode, 3) << run.err;
            ExpectOneLine(run);
            EXPECT_NE(run.err.find("xpspipe: " + input + ": cannot read /Documents/1/Pages/1.fpage"), std::string::npos) << run.err;
            EXPECT_FALSE(std::filesystem::exists(folder.File("out.xps")));
        }
    }
}

// A ticket file is a regular file of at most 4 MB, read no further than that; a FIFO without a
// writer, a device without end and a folder are refused at once, and so is a ticket that the
// filters' namespace-aware parser would refuse.
TEST(XpsPipeUsageTest, RefusesTicketFilesThatCannotBeTickets)
{
    ScratchFolder folder;
    const std::string input = folder.File("in.xps");
    ASSERT_TRUE(test::WriteZip(input, SoundPackage()));
    // Opening a FIFO for reading waits until a writer comes; timedOut must stay false, so the
    // refusal cannot wait for one.
    ASSERT_EQ(mkfifo(folder.File("fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(folder.File("folder"));
    // Sparse: 4 MB and one byte, at no cost.
    WriteFile(folder.File("large.xml"), "<psf:PrintTicket");
    // Extends the file to one byte past 4 MB; the added bytes read as zeros.
    std::filesystem::resize_file(folder.File("large.xml"), std::uintmax_t{4} * 1024 * 1024 + 1);
    // The psk prefix is never declared, which a namespace-aware parser refuses.
    WriteFile(folder.File("undeclared.xml"),
              "<psf:PrintTicket xmlns:psf=\"http://schemas.microsoft.com/windows/2003/08/printing/printschemaframework\" "
              "version=\"1\"><psk:JobCopies/></psf:PrintTicket>");
    const struct {
        std::string file;
        const char* message;
    } cases[] = {
        {folder.File("fifo"), "is a FIFO, not a print ticket"},
        {"/dev/zero", "is a device, not a print ticket"},
        {folder.File("folder"), "is a folder, not a print ticket"},
        {folder.File("large.xml"), "not a print ticket (larger than 4 MB)"},
        {folder.File("undeclared.xml"), "does not use XML namespaces correctly"},
    };
    for (const auto& test : cases) {
        // Each file is given through both ticket options and with two filters; every run must exit
        // 2 with one line naming the file.
        for (const char* option : {"--ticket", "--user-ticket"}) {
            for (const char* filter : {"pass", "poster"}) {
                SCOPED_TRACE(test.file + " " + option + " " + filter);
                ProgramRun run = RunXpsPipe({option, test.file, "--filter", filter, input, folder.File("out.xps")});
                EXPECT_FALSE(run.timedOut);
                EXPECT_EQ(run.exitCode, 2);
                ExpectOneLine(run);
                EXPECT_NE(run.err.find("xpspipe: " + test.file + ": "), std::string::npos) << run.err;
                EXPECT_NE(run.err.find(test.message), std::string::npos) << run.err;
                EXPECT_FALSE(std::filesystem::exists(folder.File("out.xps")));
            }
        }
    }
}

// Each command line must exit 2 with one error line holding the expected words, and leave no
// output file.
TEST(XpsPipeUsageTest, RefusesCommandLinesItCannotUse)
{
    XPSDRV_SKIP_WITHOUT_TESTDATA();
    ScratchFolder folder;
    const std::string input = SharedPackage("tiny_450x450_1p.xps");
    const std::string output = folder.File("out.xps");
    // Well-formed XML whose root is no PrintTicket.
    WriteFile(folder.File("not-a-ticket.xml"), "<FixedPage/>");
    // Not well-formed: the start tag never closes.
    WriteFile(folder.File("broken.xml"), "<psf:PrintTicket");
    // A plug-in that is none of the project's own needs its class id.
    std::filesystem::copy_file(PASSFILTER_PATH, folder.File("Other.so"));
    // The cases cover argument counts, option syntax, filter names and class ids, the property
    // form, ticket files, and empty values and names, including an empty output after --.
    const struct {
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {{}, "give an input and an output"},
        {{input}, "give an input and an output"},
        {{input, output, folder.File("third.xps")}, "too many arguments"},
        {{"--frobnicate", input, output}, "unknown option --frobnicate"},
        {{input, output, "--filter"}, "--filter needs a value"},
        {{"--verbose=yes", input, output}, "takes no value"},
        {{"--filter", "nosuchfilter", input, output}, "unknown filter nosuchfilter"},
        {{"--filter", "/nowhere/Thing.so", input, output}, "no such file"},
        {{"--filter", folder.File("Other.so"), input, output}, "give its class id"},
        {{"--filter", "pass:not-a-guid", input, output}, "is not a class id"},
        {{"--filter", "pass:00000000-0000-0000-0000-000000000001", input, output}, "has no filter of class"},
        {{"--property", "NoValue", input, output}, "KEY=VALUE"},
        {{"--ticket", folder.File("missing.xml"), input, output}, "missing.xml"},
        {{"--ticket", folder.File("not-a-ticket.xml"), input, output}, "not a print ticket"},
        {{"--user-ticket", folder.File("broken.xml"), input, output}, "not well-formed"},
        {{"--printer", "", input, output}, "not empty"},
        {{input, input}, "the output must not be the input"},
        {{input, ""}, "the output package's name is empty"},
        {{"", output}, "the input package's name is empty"},
        {{"--", input, ""}, "the output package's name is empty"},
        {{"--trace", "", input, output}, "--trace needs a value that is not empty"},
        {{"--ticket=", input, output}, "--ticket needs a value that is not empty"},
        {{"--user-ticket", "", input, output}, "--user-ticket needs a value that is not empty"},
    };
    for (const auto& test : cases) {
        // The scoped trace shows the arguments joined by spaces.
        std::string line;
        for (const std::string& argument : test.arguments) line += argument + " ";
        SCOPED_TRACE(line);
        ProgramRun run = RunXpsPipe(test.arguments);
        EXPECT_EQ(run.exitCode, 2);
        ExpectOneLine(run);
        EXPECT_NE(run.err.find(test.message), std::string::npos) << run.err;
        EXPECT_FALSE(std::filesystem::exists(output));
    }
}

TEST(XpsPipeUsageTest, AnswersHelpAndVersion)
{
    // Help must begin with the usage line and mention every option and the project's filters.
    ProgramRun help = RunXpsPipe({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: xpspipe [options] INPUT.xps OUTPUT.xps")) << help.out;
    for (const char* mentioned : {"--filter", "--ticket", "--user-ticket", "--printer", "--property", "--trace", "--check-discards",
                                  "streamoptimizing", "Dropwell.so", "pageorder", "poster", "validation"}) {
        EXPECT_NE(help.out.find(mentioned), std::string::npos) << mentioned;
    }
    ProgramRun version = RunXpsPipe({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.out.starts_with("xpspipe ")) << version.out;
}

// The tests' pass-through plug-in is found by its name, but never offered to users: neither the
// help (built or not) nor the message for an unknown filter names it.
TEST(XpsPipeUsageTest, NamesOnlyTheFiltersOfAUsersBuild)
{
    ProgramRun help = RunXpsPipe({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    // The listing runs from the Filters heading to the next blank line; neither the plug-in's
    // short name nor its file name may appear in it.
    const std::size_t filters = help.out.find("\nFilters (in ");
    ASSERT_NE(filters, std::string::npos) << help.out;
    const std::string listing = help.out.substr(filters, help.out.find("\n\n", filters + 1) - filters);
    for (const char* test : {"pass", "PassFilter"}) EXPECT_EQ(listing.find(test), std::string::npos) << listing;

    // The message for an unknown filter must list only the project's four filters.
    ProgramRun unknown = RunXpsPipe({"--filter", "nosuchfilter", "in.xps", "out.xps"});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_NE(unknown.err.find("(the project's filters: streamoptimizing, pageorder, poster, validation; "), std::string::npos)
        << unknown.err;
}

}  // namespace
}  // namespace host::pipetest
