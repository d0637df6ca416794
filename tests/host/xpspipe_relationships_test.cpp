// xpspipe keeps every relationship of its output pointing at a part of the output, whatever the
// filters and the job ticket replaced: the job ticket that --ticket replaced is carried over while
// anything still names it, and a relationship to a page that the poster made tiles of is dropped.
// What it writes must be a package that xpspipe itself reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "host/package/opc/partnames.h"
#include "packagereader_builder.h"
#include "packagereader_support.h"
#include "xpspipe_support.h"

namespace host::pipetest {
namespace {

const std::string kEmptyTicket =
    "<psf:PrintTicket xmlns:psf=\"http://schemas.microsoft.com/windows/2003/08/printing/printschemaframework\" version=\"1\"/>";
const std::string kOtherType = "http://example.com/relationships/other";
const std::string kRequiredResourceType = test::kXps + "required-resource";

// The small sound package, its job ticket one that every filter takes, its pages of a size that
// the poster makes tiles of, and content types for the parts the cases add (a font, a
// thumbnail, a page's ticket).
test::Entries RelationshipsPackage()
{
    test::Entries entries = test::MinimalPackage();
    test::Replace(entries, "Metadata/Job_PT.xml", kEmptyTicket);
    for (const char* page : {"Documents/1/Pages/1.fpage", "Documents/1/Pages/2.fpage"}) {
        test::Replace(entries, page,
                      "<FixedPage xmlns=\"" + test::kXpsNamespace +
                          "\" Width=\"816\" Height=\"1056\"><Path Data=\"M 0,0 L 816,0 816,1056 Z\" Fill=\"#FF000000\"/></FixedPage>");
    }
    std::string types = test::kContentTypes;
    types.insert(types.find("</Types>"),
                 R"(<Default Extension="odttf" ContentType="application/vnd.ms-package.obfuscated-opentype"/>)"
                 R"(<Override PartName="/Metadata/Page_PT.xml" ContentType="application/vnd.ms-printing.printticket+xml"/>)");
    test::Replace(entries, "[Content_Types].xml", types);
    return entries;
}

const std::vector<std::vector<std::string>> kEveryFilter = {
    {}, {"--filter", "pass"}, {"--filter", "pageorder"}, {"--filter", "poster"}, {"--filter", "validation"}, {"--filter", "streamoptimizing"},
};

// Runs the package with `edits` (and without the parts `removed`) and the job ticket `ticket`
// through each filter of `filterSets` (every filter and none), and reads each output back with
// xpspipe's reader; `check` looks at the parts written, told the filter ("" for none).
void RunWithEveryFilter(const ScratchFolder& folder, const std::string& what, const test::Entries& edits, const std::string& ticket,
                        const std::function<void(std::map<std::string, std::string>& parts, const std::string& filter)>& check,
                        const std::vector<std::string>& removed = {},
                        const std::vector<std::vector<std::string>>& filterSets = kEveryFilter)
{
    test::Entries entries = RelationshipsPackage();
    for (const std::string& name : removed) test::Remove(entries, name);
    for (const auto& [name, bytes] : edits) test::Replace(entries, name, bytes);
    ASSERT_TRUE(test::WriteZip(folder.File("in.xps"), entries));
    const std::string output = folder.File("out.xps");
    for (const std::vector<std::string>& filters : filterSets) {
        const std::string filter = filters.empty() ? "" : filters[1];
        SCOPED_TRACE(what + (filter.empty() ? "" : " with " + filter));
        std::filesystem::remove(output);
        std::vector<std::string> arguments = {"--ticket", ticket};
        arguments.insert(arguments.end(), filters.begin(), filters.end());
        arguments.insert(arguments.end(), {folder.File("in.xps"), output});
        ProgramRun run = RunXpsPipe(arguments);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
        if (run.exitCode != 0) continue;
        // Read back as xpspipe reads its input, in this process: a second xpspipe per run would
        // double what the test costs.
        test::OpenedPackage again = test::OpenPackage(output);
        EXPECT_EQ(again.result, S_OK) << "xpspipe refuses what it wrote: " << again.error.message;
        if (again.result == S_OK) {
            HRESULT sent = E_FAIL;
            test::SendAll(*again.reader, again.factory, &sent);
            EXPECT_EQ(sent, S_OK) << "xpspipe cannot send on what it wrote";
        }
        std::map<std::string, std::string> parts = AssembledParts(output, true);
        check(parts, filter);
    }
}

// A relationship that some part keeps to the input's job ticket: --ticket gives the sequence
// another, and the old one is still written for it.
TEST(XpsPipeRelationshipTest, CarriesTheReplacedJobTicketOverWhileAnythingNamesIt)
{
    ScratchFolder folder;
    WriteFile(folder.File("ticket.xml"), kEmptyTicket);
    const std::string page2Rels = "Documents/1/Pages/_rels/2.fpage.rels";
    const struct {
        const char* what;
        test::Entries edits;
        const char* source;  // the part whose relationship names the old ticket
    } cases[] = {
        {"another relationship of the sequence",
         {{"_rels/FixedDocumentSequence.fdseq.rels", test::Relationships(test::Relationship("R0", test::kPrintTicketType, "Metadata/Job_PT.xml") +
                                                                         test::Relationship("R1", kOtherType, "Metadata/Job_PT.xml"))}},
         "/FixedDocumentSequence.fdseq"},
        {"the package's",
         {{"_rels/.rels", test::Relationships(test::Relationship("R0", test::kXps + "fixedrepresentation", "/FixedDocumentSequence.fdseq") +
                                              test::Relationship("R1", kOtherType, "/Metadata/Job_PT.xml"))}},
         "/"},
        {"a fixed document's",
         {{"Documents/1/_rels/FixedDocument.fdoc.rels", test::Relationships(test::Relationship("R1", kOtherType, "/Metadata/Job_PT.xml"))}},
         "/Documents/1/FixedDocument.fdoc"},
        {"a page's", {{page2Rels, test::Relationships(test::Relationship("R1", kOtherType, "../../../Metadata/Job_PT.xml"))}},
         "/Documents/1/Pages/2.fpage"},
        {"a page's required resource",
         {{page2Rels, test::Relationships(test::Relationship("R1", kRequiredResourceType, "/Metadata/Job_PT.xml"))}},
         "/Documents/1/Pages/2.fpage"},
        {"a font's",
         {{page2Rels, test::Relationships(test::Relationship("R1", kRequiredResourceType, "/Resources/f.odttf"))},
          {"Resources/f.odttf", "font"},
          {"Resources/_rels/f.odttf.rels", test::Relationships(test::Relationship("R1", kOtherType, "/Metadata/Job_PT.xml"))}},
         "/Resources/f.odttf"},
        {"a thumbnail's",
         {{page2Rels, test::Relationships(test::Relationship("R1", "http://schemas.openxmlformats.org/package/2006/relationships/metadata/thumbnail",
                                                             "/Metadata/thumb.png"))},
          {"Metadata/thumb.png", std::string("\x89PNG\r\n\x1a\n", 8)},
          {"Metadata/_rels/thumb.png.rels", test::Relationships(test::Relationship("R1", kOtherType, "/Metadata/Job_PT.xml"))}},
         "/Metadata/thumb.png"},
        {"the page ticket's",
         {{page2Rels, test::Relationships(test::Relationship("R1", test::kPrintTicketType, "/Metadata/Page_PT.xml"))},
          {"Metadata/Page_PT.xml", kEmptyTicket},
          {"Metadata/_rels/Page_PT.xml.rels", test::Relationships(test::Relationship("R1", kOtherType, "Job_PT.xml"))}},
         "/Metadata/Page_PT.xml"},
    };
    for (const auto& test : cases) {
        RunWithEveryFilter(folder, test.what, test.edits, folder.File("ticket.xml"), [&](std::map<std::string, std::string>& parts, const std::string&) {
            std::map<std::string, std::set<Meaning>> relationships = RelationshipMeanings(parts);
            EXPECT_EQ(parts["/Metadata/Job_PT.xml"], kEmptyTicket);
            EXPECT_TRUE(relationships[test.source].count({kOtherType, "/metadata/job_pt.xml", false}) ||
                        relationships[test.source].count({kRequiredResourceType, "/metadata/job_pt.xml", false}))
                << test.source << " no longer names the old ticket";
            const std::set<Meaning>& sequence = relationships["/FixedDocumentSequence.fdseq"];
            EXPECT_TRUE(sequence.count({test::kPrintTicketType, "/metadata/job_pt_2.xml", false})) << "the sequence has not the job ticket";
            EXPECT_FALSE(sequence.count({test::kPrintTicketType, "/metadata/job_pt.xml", false})) << "the sequence keeps the old ticket";
        });
    }
}

// The sequence's own print-ticket relationships to the ticket that --ticket replaced say what
// its ticket is: they follow the job ticket, and the sequence names that one ticket.
TEST(XpsPipeRelationshipTest, TheSequencesOtherTicketRelationshipsFollowTheJobTicket)
{
    ScratchFolder folder;
    WriteFile(folder.File("ticket.xml"), kEmptyTicket);
    for (const std::string secondId : {"R0", "R1"}) {
        const test::Entries edits = {{"_rels/FixedDocumentSequence.fdseq.rels",
                                      test::Relationships(test::Relationship("R0", test::kPrintTicketType, "Metadata/Job_PT.xml") +
                                                          test::Relationship(secondId, test::kPrintTicketType, "/metadata/job_pt.xml"))}};
        RunWithEveryFilter(folder, "second id " + secondId, edits, folder.File("ticket.xml"), [&](std::map<std::string, std::string>& parts, const std::string&) {
            EXPECT_EQ(RelationshipMeanings(parts)["/FixedDocumentSequence.fdseq"],
                      (std::set<Meaning>{{test::kPrintTicketType, "/metadata/job_pt_2.xml", false}}));
            EXPECT_EQ(parts["/Metadata/Job_PT_2.xml"], kEmptyTicket);
        });
    }
}

// The poster sends tiles in place of a page: what still named the page names no part of the
// output, and goes. Without the poster the page stays, and so do the relationships to it.
TEST(XpsPipeRelationshipTest, DropsRelationshipsToAPageThePosterMadeTilesOf)
{
    ScratchFolder folder;
    const std::string page1 = "/Documents/1/Pages/1.fpage";
    const struct {
        const char* what;
        test::Entries edits;
        const char* source;  // the part whose relationship names page 1
    } cases[] = {
        {"a fixed document's",
         {{"Documents/1/_rels/FixedDocument.fdoc.rels", test::Relationships(test::Relationship("R1", test::kXps + "documentstructure", "Pages/1.fpage"))}},
         "/Documents/1/FixedDocument.fdoc"},
        {"the sequence's",
         {{"_rels/FixedDocumentSequence.fdseq.rels", test::Relationships(test::Relationship("R0", test::kPrintTicketType, "Metadata/Job_PT.xml") +
                                                                         test::Relationship("R1", kOtherType, page1))}},
         "/FixedDocumentSequence.fdseq"},
        {"the package's",
         {{"_rels/.rels", test::Relationships(test::Relationship("R0", test::kXps + "fixedrepresentation", "/FixedDocumentSequence.fdseq") +
                                              test::Relationship("R1", kOtherType, page1))}},
         "/"},
        {"a font's",
         {{"Documents/1/Pages/_rels/2.fpage.rels", test::Relationships(test::Relationship("R1", kRequiredResourceType, "/Resources/f.odttf"))},
          {"Resources/f.odttf", "font"},
          {"Resources/_rels/f.odttf.rels", test::Relationships(test::Relationship("R1", kOtherType, page1))}},
         "/Resources/f.odttf"},
    };
    const std::string posterTicket = std::string(XPSDRV_SAMPLE_TICKETS) + "/poster-2x2.xml";
    for (const auto& test : cases) {
        RunWithEveryFilter(folder, test.what, test.edits, posterTicket, [&](std::map<std::string, std::string>& parts, const std::string& filter) {
            const bool tiles = filter == "poster";
            EXPECT_EQ(parts.count(page1), tiles ? 0u : 1u);
            std::map<std::string, std::set<Meaning>> relationships = RelationshipMeanings(parts);
            const bool named = std::any_of(relationships[test.source].begin(), relationships[test.source].end(),
                                           [&](const Meaning& meaning) { return std::get<1>(meaning) == Folded(page1); });
            EXPECT_EQ(named, !tiles) << test.source;
            if (test.source == std::string("/FixedDocumentSequence.fdseq")) {
                EXPECT_TRUE(relationships[test.source].count({test::kPrintTicketType, "/metadata/job_pt_2.xml", false})) << "the rest stays";
            }
        });
    }
}

// The input may carry a relationships part whose part it has not. A part that the job creates
// (the job ticket of --ticket here; a filter's tiles and pad pages alike) never takes that part's
// name, in any spelling that a reader matches, so the carried part never becomes its
// relationships: the output is read back, and the carried part is in it as it came. The one
// other spelling of these names, with escaped characters that need no escape, is refused on
// input.
TEST(XpsPipeRelationshipTest, APartTheJobCreatesNeverTakesACarriedRelationshipsPartForItsOwn)
{
    ScratchFolder folder;
    WriteFile(folder.File("ticket.xml"), kEmptyTicket);
    const std::string missingTarget = test::Relationships(test::Relationship("R1", kOtherType, "/nothing/here.png"));
    const struct {
        const char* what;
        test::Entries carried;
        const char* ticket;  // the name that the job ticket takes
    } cases[] = {
        {"the relationships of the ticket's first free name", {{"Metadata/_rels/Job_PT_2.xml.rels", missingTarget}}, "/Metadata/Job_PT_3.xml"},
        {"bytes that are no XML", {{"Metadata/_rels/Job_PT_2.xml.rels", "not XML"}}, "/Metadata/Job_PT_3.xml"},
        {"in other cases", {{"METADATA/_RELS/JOB_PT_2.XML.RELS", missingTarget}}, "/Metadata/Job_PT_3.xml"},
        {"the next name's too",
         {{"Metadata/_rels/Job_PT_2.xml.rels", missingTarget}, {"Metadata/_rels/Job_PT_3.xml.rels", "not XML"}},
         "/Metadata/Job_PT_4.xml"},
        {"the relationships of those relationships only", {{"Metadata/_rels/_rels/Job_PT_2.xml.rels.rels", missingTarget}}, "/Metadata/Job_PT_2.xml"},
    };
    for (const auto& test : cases) {
        RunWithEveryFilter(folder, test.what, test.carried, folder.File("ticket.xml"), [&](std::map<std::string, std::string>& parts, const std::string&) {
            EXPECT_EQ(parts[test.ticket], kEmptyTicket);
            for (const auto& [name, bytes] : test.carried) {
                EXPECT_EQ(parts["/" + name], bytes) << name;
                parts.erase("/" + name);  // relates nothing: not read as relationships below
            }
            EXPECT_EQ(RelationshipMeanings(parts)["/FixedDocumentSequence.fdseq"],
                      (std::set<Meaning>{{test::kPrintTicketType, Folded(test.ticket), false}}));
        });
    }
    for (const char* carried : {"Metadata/_rels/Job%5FPT_2.xml.rels", "Metadata/Job%5FPT_2.xml"}) {
        SCOPED_TRACE(carried);
        test::Entries entries = RelationshipsPackage();
        test::Replace(entries, carried, "carried");
        ASSERT_TRUE(test::WriteZip(folder.File("in.xps"), entries));
        std::filesystem::remove(folder.File("out.xps"));
        ProgramRun run = RunXpsPipe({"--ticket", folder.File("ticket.xml"), folder.File("in.xps"), folder.File("out.xps")});
        EXPECT_EQ(run.exitCode, 3);
        EXPECT_EQ(run.err, "xpspipe: " + folder.File("in.xps") + ": ZIP entry name " + carried + " is not a valid part name\n");
        EXPECT_FALSE(std::filesystem::exists(folder.File("out.xps")));
    }
}

// A part of the input named "/Metadata" (in any case) would hold the job ticket inside it, as it
// would any name in that folder: the ticket of --ticket goes to the package's root, and so do
// stream-optimizing's own tickets, and the output reads back with the carried part as it came.
TEST(XpsPipeRelationshipTest, TheJobTicketGoesToTheRootWhereAPartHasTheNameOfItsFolder)
{
    ScratchFolder folder;
    WriteFile(folder.File("ticket.xml"), kEmptyTicket);
    const std::vector<std::string> removed = {"Metadata/Job_PT.xml", "_rels/FixedDocumentSequence.fdseq.rels"};
    for (const std::string carried : {"Metadata", "METADATA"}) {
        RunWithEveryFilter(
            folder, carried, {{carried, "carried"}}, folder.File("ticket.xml"),
            [&](std::map<std::string, std::string>& parts, const std::string&) {
                EXPECT_EQ(parts["/Job_PT.xml"], kEmptyTicket);
                EXPECT_EQ(parts["/" + carried], "carried");
                EXPECT_EQ(RelationshipMeanings(parts)["/FixedDocumentSequence.fdseq"],
                          (std::set<Meaning>{{test::kPrintTicketType, "/job_pt.xml", false}}));
            },
            removed);
    }
}

// A part that the job creates takes no name that lies inside a part of the input or holds one
// inside it, in any spelling that the reader matches: the job ticket of --ticket steps on to the
// next number (at the root where "/Metadata" is a part), stream-optimizing's tickets go to the
// root, and every filter's output reads back, also through xpspipe with no filter.
TEST(XpsPipeRelationshipTest, APartTheJobCreatesNeverNestsWithAPartOfTheInput)
{
    ScratchFolder folder;
    WriteFile(folder.File("ticket.xml"), kEmptyTicket);
    const std::vector<std::string> withoutTicket = {"Metadata/Job_PT.xml", "_rels/FixedDocumentSequence.fdseq.rels"};
    const struct {
        const char* what;
        test::Entries carried;
        std::vector<std::string> removed;
        std::string ticket;  // the name the job ticket of --ticket takes
    } cases[] = {
        {"a part inside the ticket's name", {{"Metadata/Job_PT.xml/x.bin", "carried"}}, withoutTicket, "/Metadata/Job_PT_2.xml"},
        {"a part deep inside it, in another case", {{"METADATA/JOB_PT.XML/a/b/x.bin", "carried"}}, withoutTicket, "/Metadata/Job_PT_2.xml"},
        {"a part inside the next number's name, beside the input's ticket", {{"Metadata/Job_PT_2.xml/x.bin", "carried"}}, {},
         "/Metadata/Job_PT_3.xml"},
        {"a part /Metadata and one inside the ticket's name at the root",
         {{"Metadata", "carried"}, {"Job_PT.xml/x.bin", "carried"}},
         withoutTicket,
         "/Job_PT_2.xml"},
        {"a part /metadata and one inside the ticket's name at the root, in other cases",
         {{"metadata", "carried"}, {"job_pt.XML/x.bin", "carried"}},
         withoutTicket,
         "/Job_PT_2.xml"},
    };
    for (const auto& test : cases) {
        RunWithEveryFilter(
            folder, test.what, test.carried, folder.File("ticket.xml"),
            [&](std::map<std::string, std::string>& parts, const std::string&) {
                EXPECT_EQ(parts[test.ticket], kEmptyTicket);
                for (const auto& [name, bytes] : test.carried) EXPECT_EQ(parts["/" + name], bytes) << name;
                std::set<Meaning> sequence = RelationshipMeanings(parts)["/FixedDocumentSequence.fdseq"];
                EXPECT_TRUE(sequence.count({test::kPrintTicketType, package::reading::FoldAscii(test.ticket), false})) << test.ticket;
                ProgramRun again = RunXpsPipe({folder.File("out.xps"), folder.File("again.xps")});
                EXPECT_EQ(again.exitCode, 0) << again.err;
            },
            test.removed);
    }
}

}  // namespace
}  // namespace host::pipetest
