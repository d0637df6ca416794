// xpspipe on hostile XML: markup beyond the parser's limits and bytes it cannot convert, in tickets,
// the package's structure and its pages. Each is refused with one line of our own (nothing of
// libxml2's), its exit code and no output; a ticket within the size that xpspipe states is read.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "packagereader_builder.h"
#include "xpspipe_support.h"

namespace host::pipetest {
namespace {

const std::string kFramework = "http://schemas.microsoft.com/windows/2003/08/printing/printschemaframework";

// " a1='1' a2='1' ..." for K in 1..count, each name starting with `name`.
std::string ManyAttributes(const std::string& name, int count)
{
    std::string text;
    for (int k = 1; k <= count; ++k) text += " " + name + std::to_string(k) + "='1'";
    return text;
}

// Bytes in Shift_JIS that do not convert, in the middle of a part that declares that encoding.
std::string Unconvertible(const std::string& markup)
{
    const size_t end = markup.rfind("</");
    return "<?xml version='1.0' encoding='Shift_JIS'?>" + markup.substr(0, end) + "<!-- \x81\x20\xFF -->" + markup.substr(end);
}

// One line of xpspipe's own, naming the file and the problem, and no output.
void ExpectRefusal(const ProgramRun& run, int exitCode, const std::string& file, const std::string& problem, const std::string& output)
{
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, exitCode) << run.err;
    EXPECT_TRUE(run.err.starts_with("xpspipe: ")) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_NE(run.err.find(file), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(problem), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(output));
}

// A well-formed ticket of `size` bytes, most of them the text of one value.
std::string LargeTicket(size_t size)
{
    const std::string head = "<psf:PrintTicket xmlns:psf='" + kFramework +
                             "' xmlns:psk='http://schemas.microsoft.com/windows/2003/08/printing/printschemakeywords'"
                             " xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' xmlns:xsd='http://www.w3.org/2001/XMLSchema'"
                             " version='1'><psf:ParameterInit name='psk:JobLarge'><psf:Value xsi:type='xsd:string'>";
    const std::string tail = "</psf:Value></psf:ParameterInit></psf:PrintTicket>";
    return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

// ASCII markup in UTF-16 with the byte order mark of its order (none when `mark` is false),
// declared as `encoding`.
std::string Utf16(const std::string& markup, const std::string& encoding, bool littleEndian, bool mark = true)
{
    std::string bytes = !mark ? "" : littleEndian ? "\xFF\xFE" : "\xFE\xFF";
    for (char c : "<?xml version='1.0' encoding='" + encoding + "'?>" + markup) {
        bytes += littleEndian ? c : '\0';
        bytes += littleEndian ? '\0' : c;
    }
    return bytes;
}

// UTF-16LE declared as UNICODE, whose converter takes a byte order mark at byte `at` (where
// libxml2 hands it the rest) for one: from there on the markup is big-endian.
std::string Utf16TurningBigEndian(const std::string& markup, size_t at)
{
    std::string bytes = Utf16("", "UNICODE", true);
    while (bytes.size() + 2 <= at) bytes += std::string(" \0", 2);
    bytes += "\xFE\xFF";
    for (char c : markup) bytes += std::string{'\0', c};
    return bytes;
}

test::Entries HostileSoundPackage()
{
    test::Entries entries = test::MinimalPackage();
    test::Replace(entries, "Metadata/Job_PT.xml", "<psf:PrintTicket xmlns:psf=\"" + kFramework + "\" version=\"1\"/>");
    return entries;
}

TEST(XpsPipeHostileXmlTest, TicketsBeyondTheLimitsAreRefusedInOneLine)
{
    ScratchFolder folder;
    const std::string input = folder.File("in.xps");
    ASSERT_TRUE(test::WriteZip(input, HostileSoundPackage()));
    std::string nested;
    for (int k = 1; k <= 300; ++k) nested += "<psf:Feature xmlns:n" + std::to_string(k) + "='u'>";
    const std::string root = "<psf:PrintTicket xmlns:psf='" + kFramework + "' version='1'";
    const struct {
        const char* what;
        std::string ticket;
        const char* problem;
    } cases[] = {
        {"attributes", root + ManyAttributes("a", 10000) + "/>", "the element psf:PrintTicket has more than 256 attributes"},
        {"declarations in scope", root + ">" + nested, "the element psf:Feature has more than 256 namespace declarations in scope"},
        {"bytes that do not convert", Unconvertible(root + "></psf:PrintTicket>"), "not a print ticket"},
        {"well-formed, and one byte larger than a ticket may be", LargeTicket((size_t{4} << 20) + 1), "not a print ticket (larger than 4 MB)"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        WriteFile(folder.File("ticket.xml"), test.ticket);
        ProgramRun run = RunXpsPipe({"--ticket", folder.File("ticket.xml"), input, folder.File("out.xps")});
        ExpectRefusal(run, 2, folder.File("ticket.xml"), test.problem, folder.File("out.xps"));
    }
}

// The package's own XML beyond the limits, or in bytes that do not convert, is the input's fault,
// whichever filters run.
TEST(XpsPipeHostileXmlTest, PackageStructureBeyondTheLimitsIsRefusedInOneLine)
{
    ScratchFolder folder;
    const std::string declarations = ManyAttributes("xmlns:n", 10000);
    const struct {
        const char* what;
        const char* part;
        std::string markup;
        const char* problem;
    } cases[] = {
        {"content types with many attributes", "[Content_Types].xml",
         "<Types xmlns='http://schemas.openxmlformats.org/package/2006/content-types'" + ManyAttributes("a", 10000) + "/>",
         "the element Types has more than 256 attributes"},
        {"relationships with many declarations", "_rels/.rels", "<Relationships" + declarations + "/>",
         "the element Relationships has more than 256 attributes"},
        {"a sequence with many attributes", "FixedDocumentSequence.fdseq",
         "<FixedDocumentSequence xmlns='" + test::kXpsNamespace + "'" + ManyAttributes("a", 10000) + "/>", "has more than 256 attributes"},
        {"relationships that do not convert", "_rels/.rels",
         Unconvertible(test::Relationships(test::Relationship("R0", test::kXps + "fixedrepresentation", "/FixedDocumentSequence.fdseq"))),
         "conversion failed"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        test::Entries entries = HostileSoundPackage();
        test::Replace(entries, test.part, test.markup);
        const std::string input = folder.File("in.xps");
        ASSERT_TRUE(test::WriteZip(input, entries));
        for (const char* filter : {"pass", "streamoptimizing"}) {
            ProgramRun run = RunXpsPipe({"--filter", filter, input, folder.File("out.xps")});
            ExpectRefusal(run, 3, input, test.problem, folder.File("out.xps"));
        }
    }
}

// A page beyond the limits, or in bytes that do not convert, stops the filter that reads it, in
// one line; no output is written.
TEST(XpsPipeHostileXmlTest, PagesBeyondTheLimitsStopTheFiltersThatReadThem)
{
    ScratchFolder folder;
    std::string nested;
    for (int k = 1; k <= 300; ++k) nested += "<Canvas xmlns:n" + std::to_string(k) + "='u'>";
    for (int k = 1; k <= 300; ++k) nested += "</Canvas>";
    const std::string page = "<FixedPage xmlns='" + test::kXpsNamespace + "' Width='816' Height='1056'>";
    const struct {
        const char* what;
        std::string markup;
    } cases[] = {
        {"attributes", page + "<Canvas" + ManyAttributes("a", 10000) + "/></FixedPage>"},
        {"declarations in scope", page + nested + "</FixedPage>"},
        {"bytes that do not convert", Unconvertible(page + "<Canvas/></FixedPage>")},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        test::Entries entries = HostileSoundPackage();
        test::Replace(entries, "Documents/1/Pages/1.fpage", page + "<Canvas/></FixedPage>");
        test::Replace(entries, "Documents/1/Pages/2.fpage", test.markup);
        const std::string input = folder.File("in.xps");
        ASSERT_TRUE(test::WriteZip(input, entries));
        const struct {
            std::vector<std::string> arguments;
            const char* plugin;
        } stages[] = {
            {{"--filter", "streamoptimizing"}, "Dropwell.so"},
            {{"--ticket", std::string(XPSDRV_SAMPLE_TICKETS) + "/poster-2x2.xml", "--filter", "poster"}, "Mosaro.so"},
        };
        for (const auto& stage : stages) {
            SCOPED_TRACE(stage.plugin);
            std::vector<std::string> arguments = stage.arguments;
            arguments.insert(arguments.end(), {input, folder.File("out.xps")});
            ProgramRun run = RunXpsPipe(arguments);
            ExpectRefusal(run, 1, stage.plugin, "stopped", folder.File("out.xps"));
        }
    }
}

// UTF-16LE declared in ASCII as windows-1200, a name that only ICU's converters know, with its
// markup past the first 64 KiB: libxml2 runs such a converter as if each piece it reads were the
// last, so the parser read tags that the limits, cut elsewhere, never saw.
std::string Utf16PastTheFirstPieces(const std::string& markup)
{
    std::string bytes = "<?xml version='1.0' encoding='windows-1200'";
    for (char c : "?><!--" + std::string(34300, 'x') + "-->" + markup) bytes += std::string{c, '\0'};
    return bytes;
}

// UTF-16 declared under another name than its own hides no markup from the limits, wherever it
// is read: libxml2 would hand the rest to that name's converter part way in (at byte 92 of what it
// reads from memory, 90 of what it reads in pieces), where UNICODE's turns big-endian at a byte
// order mark, or read it through a converter whose text depends on where the bytes were cut.
// Refused in one line, as an encoding that is not supported.
TEST(XpsPipeHostileXmlTest, Utf16DeclaredUnderAnotherNameIsRefusedWhereverItIsRead)
{
    ScratchFolder folder;
    const std::string declarations = ManyAttributes("xmlns:n", 300);
    const std::string page = "<FixedPage xmlns='" + test::kXpsNamespace + "' Width='816' Height='1056'>";
    const struct {
        const char* what;
        const char* name;
        std::function<std::string(const std::string&)> encode;
    } shapes[] = {
        {"UNICODE, big-endian from byte 90", "UNICODE", [](const std::string& markup) { return Utf16TurningBigEndian(markup, 90); }},
        {"UNICODE, big-endian from byte 92", "UNICODE", [](const std::string& markup) { return Utf16TurningBigEndian(markup, 92); }},
        {"windows-1200, past the first 64 KiB", "windows-1200", Utf16PastTheFirstPieces},
    };
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.what);
        const std::string refusal = "the document's encoding \"" + std::string(shape.name) + "\" is not supported";
        const auto& encode = shape.encode;
        {
            SCOPED_TRACE("a ticket");
            const std::string input = folder.File("in.xps");
            ASSERT_TRUE(test::WriteZip(input, HostileSoundPackage()));
            WriteFile(folder.File("ticket.xml"), encode("<psf:PrintTicket xmlns:psf='" + kFramework + "'" + declarations + " version='1'/>"));
            ProgramRun run = RunXpsPipe({"--ticket", folder.File("ticket.xml"), input, folder.File("out.xps")});
            ExpectRefusal(run, 2, folder.File("ticket.xml"), refusal, folder.File("out.xps"));
        }
        const struct {
            const char* part;
            std::string markup;
        } structure[] = {
            {"[Content_Types].xml", "<Types xmlns='http://schemas.openxmlformats.org/package/2006/content-types'" + declarations + "/>"},
            {"_rels/.rels", test::Relationships(test::Relationship("R0", test::kXps + "fixedrepresentation", "/FixedDocumentSequence.fdseq",
                                                                   ManyAttributes("a", 300)))},
            {"FixedDocumentSequence.fdseq", "<FixedDocumentSequence xmlns='" + test::kXpsNamespace + "'" + ManyAttributes("a", 300) + "/>"},
            {"Documents/1/FixedDocument.fdoc", "<FixedDocument xmlns='" + test::kXpsNamespace + "'" + declarations +
                                                   "><PageContent Source='Pages/1.fpage'/><PageContent Source='Pages/2.fpage'/></FixedDocument>"},
        };
        for (const auto& test : structure) {
            SCOPED_TRACE(test.part);
            test::Entries entries = HostileSoundPackage();
            test::Replace(entries, test.part, encode(test.markup));
            const std::string input = folder.File("in.xps");
            ASSERT_TRUE(test::WriteZip(input, entries));
            ProgramRun run = RunXpsPipe({input, folder.File("out.xps")});
            ExpectRefusal(run, 3, input, refusal, folder.File("out.xps"));
        }
        {
            SCOPED_TRACE("a page");
            test::Entries entries = HostileSoundPackage();
            test::Replace(entries, "Documents/1/Pages/2.fpage", encode(page + "<Canvas" + ManyAttributes("a", 300) + "/></FixedPage>"));
            const std::string input = folder.File("in.xps");
            ASSERT_TRUE(test::WriteZip(input, entries));
            const struct {
                std::vector<std::string> arguments;
                const char* plugin;
            } stages[] = {
                {{"--filter", "streamoptimizing"}, "Dropwell.so"},
                {{"--ticket", std::string(XPSDRV_SAMPLE_TICKETS) + "/poster-2x2.xml", "--filter", "poster"}, "Mosaro.so"},
            };
            for (const auto& stage : stages) {
                SCOPED_TRACE(stage.plugin);
                std::vector<std::string> arguments = stage.arguments;
                arguments.insert(arguments.end(), {input, folder.File("out.xps")});
                ExpectRefusal(RunXpsPipe(arguments), 1, stage.plugin, "stopped", folder.File("out.xps"));
            }
            // Read for the check of what the package's discard-control part announces.
            test::Replace(entries, "[Content_Types].xml",
                          test::kContentTypes.substr(0, test::kContentTypes.find("</Types>")) +
                              "<Override PartName='/DiscardControl.xml' ContentType='application/vnd.ms-package.xps-discard-control+xml'/></Types>");
            test::Replace(entries, "_rels/.rels",
                          test::Relationships(test::Relationship("R0", test::kXps + "fixedrepresentation", "/FixedDocumentSequence.fdseq") +
                                              test::Relationship("R1", test::kXps + "discard-control", "/DiscardControl.xml")));
            test::Replace(entries, "DiscardControl.xml",
                          "<DiscardControl xmlns='" + test::kXps + "discard-control'>"
                          "<Discard SentinelPage='/Documents/1/Pages/1.fpage' Target='/Resources/a.png'/></DiscardControl>");
            ASSERT_TRUE(test::WriteZip(input, entries));
            ExpectRefusal(RunXpsPipe({"--check-discards", input, folder.File("out.xps")}), 3, "page /Documents/1/Pages/2.fpage cannot be checked",
                          refusal, folder.File("out.xps"));
        }
    }
}

// UTF-16 declared as what the parser reads it as (either byte order, with or without a byte order
// mark, "UTF-16" or its own order's name, and UTF-8, which leaves it read as UTF-16), and UTF-8
// with a mark declared UTF-8, pass every filter, in every part that a filter or xpspipe reads, and
// the output reads back.
TEST(XpsPipeHostileXmlTest, Utf16DeclaredAsItselfPassesEveryFilterAndBack)
{
    ScratchFolder folder;
    const std::string sample = ReadFile(std::string(XPSDRV_SAMPLE_TICKETS) + "/poster-2x2.xml");
    ASSERT_FALSE(sample.empty());
    const std::string ticketMarkup = sample.substr(sample.find("?>") + 2);
    WriteFile(folder.File("ticket.xml"), Utf16(ticketMarkup, "Utf-16be", false));
    const std::string page = "<FixedPage xmlns='" + test::kXpsNamespace + "' Width='816' Height='1056'><Canvas/></FixedPage>";
    test::Entries entries = HostileSoundPackage();
    test::Replace(entries, "_rels/.rels",
                  Utf16(test::Relationships(test::Relationship("R0", test::kXps + "fixedrepresentation", "/FixedDocumentSequence.fdseq")),
                        "utf-16", true));
    test::Replace(entries, "Documents/1/FixedDocument.fdoc",
                  "\xEF\xBB\xBF<?xml version='1.0' encoding='UTF-8'?>" + test::FixedDocument({"Pages/1.fpage", "Pages/2.fpage"}));
    test::Replace(entries, "Metadata/Job_PT.xml", Utf16("<psf:PrintTicket xmlns:psf='" + kFramework + "' version='1'/>", "UTF-8", true));
    test::Replace(entries, "Documents/1/Pages/1.fpage", Utf16(page, "UTF-16LE", true, false));
    test::Replace(entries, "Documents/1/Pages/2.fpage", Utf16(page, "UTF-16", false));
    const std::string input = folder.File("in.xps");
    ASSERT_TRUE(test::WriteZip(input, entries));
    for (const char* filter : {"pass", "pageorder", "poster", "streamoptimizing", "validation"}) {
        SCOPED_TRACE(filter);
        ProgramRun run = RunXpsPipe({"--ticket", folder.File("ticket.xml"), "--filter", filter, input, folder.File("out.xps")});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
        ProgramRun back = RunXpsPipe({folder.File("out.xps"), folder.File("back.xps")});
        EXPECT_EQ(back.exitCode, 0) << back.err;
    }
}

// A well-formed ticket of nearly the size a ticket may have is read, by xpspipe and by the
// filters, and nothing of the parser's is printed.
TEST(XpsPipeHostileXmlTest, ATicketWithinTheLimitIsRead)
{
    ScratchFolder folder;
    const std::string input = folder.File("in.xps");
    ASSERT_TRUE(test::WriteZip(input, HostileSoundPackage()));
    WriteFile(folder.File("ticket.xml"), LargeTicket(size_t{4} << 20));
    ProgramRun run = RunXpsPipe({"--ticket", folder.File("ticket.xml"), "--filter", "validation", input, folder.File("out.xps")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
}

}  // namespace
}  // namespace host::pipetest
