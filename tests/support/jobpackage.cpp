/*
 * Builds XPS or OpenXPS job packages as zip files for tests, with optional print tickets at job,
 * document and page level. It also provides small builders for Print Schema ticket markup and
 * readers for a pipeline trace. WriteJobPackage collects every part as a zip entry, linked by
 * package relationships, and writes them all at once with WriteZip. StageSends picks out one
 * stage's send lines from a trace, and StagePages turns those sends into short page and document
 * labels.
 */
#include "jobpackage.h"

#include <regex>
#include <sstream>

#include "platform/text/wide.h"
#include "printschemanamespaces.h"
#include "xpspipe_support.h"

namespace jobtest {

namespace {

const std::string kXpsNamespace = "http://schemas.microsoft.com/xps/2005/06";
const std::string kOpenXpsNamespace = "http://schemas.openxps.org/oxps/v1.0";

// Wraps relationship elements in a relationships part root.
std::string Relationships(const std::string& inner)
{
    return R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)" + inner + "</Relationships>";
}

// The relationship types of both kinds are the markup namespace followed by their name.
std::string TicketRelationship(const std::string& ns, const std::string& target)
{
    // Each ticket relationships part holds just this one relationship, so the fixed Id "T" never
    // repeats within a part.
    return "<Relationship Id=\"T\" Type=\"" + ns + "/printticket\" Target=\"" + target + "\"/>";
}

}  // namespace

// count default pages. An empty content becomes a red square below, and each page gets the
// dimensions JobPage carries.
std::vector<JobPage> Pages(int count) { return std::vector<JobPage>(size_t(count)); }

void WriteJobPackage(const std::string& path, const std::vector<JobDocument>& documents, const std::string& jobTicket, PackageKind kind)
{
    // The kind picks one namespace, used for all markup and for the relationship types built from
    // it.
    const std::string& ns = kind == PackageKind::OpenXps ? kOpenXpsNamespace : kXpsNamespace;
    std::vector<host::pipetest::ZipEntry> entries;
    auto add = [&](const std::string& name, const std::string& bytes) { entries.push_back({name, bytes, 0}); };
    // Content types go by extension. .xml is the print ticket type, so every ticket part must end
    // in .xml.
    add("[Content_Types].xml",
        R"(<?xml version="1.0" encoding="utf-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
        R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
        R"(<Default Extension="fdseq" ContentType="application/vnd.ms-package.xps-fixeddocumentsequence+xml"/>)"
        R"(<Default Extension="fdoc" ContentType="application/vnd.ms-package.xps-fixeddocument+xml"/>)"
        R"(<Default Extension="fpage" ContentType="application/vnd.ms-package.xps-fixedpage+xml"/>)"
        R"(<Default Extension="xml" ContentType="application/vnd.ms-printing.printticket+xml"/>)"
        R"(</Types>)");
    // The root relationship points the package at the document sequence.
    add("_rels/.rels", Relationships("<Relationship Id=\"R0\" Type=\"" + ns + "/fixedrepresentation\" Target=\"/FixedDocumentSequence.fdseq\"/>"));
    std::string sequence = "<FixedDocumentSequence xmlns=\"" + ns + "\">";
    // Documents are numbered from 1, each in its own Documents/<d>/ folder.
    for (size_t d = 1; d <= documents.size(); ++d) {
        const std::string folder = "Documents/" + std::to_string(d) + "/";
        sequence += "<DocumentReference Source=\"/" + folder + "FixedDocument.fdoc\"/>";
        const JobDocument& document = documents[d - 1];
        std::string markup = "<FixedDocument xmlns=\"" + ns + "\">";
        for (size_t p = 1; p <= document.pages.size(); ++p) {
            const JobPage& page = document.pages[p - 1];
            const std::string name = std::to_string(p) + ".fpage";
            markup += "<PageContent Source=\"Pages/" + name + "\"/>";
            // An empty page content becomes a single red filled square.
            std::string content = page.content.empty()
                                      ? "<Path Data=\"M 100,100 L 300,100 L 300,300 L 100,300 Z\" Fill=\"#FF0000\"/>"
                                      : page.content;
            add(folder + "Pages/" + name, "<FixedPage xmlns=\"" + ns + "\" Width=\"" + page.width + "\" Height=\"" + page.height +
                                              "\" xml:lang=\"en-US\">" + content + "</FixedPage>");
            // A page ticket goes in Pages/Metadata, and its target is relative to the Pages folder
            // where the page's relationships apply.
            if (!page.ticket.empty()) {
                add(folder + "Pages/Metadata/Page" + std::to_string(p) + "_PT.xml", page.ticket);
                add(folder + "Pages/_rels/" + name + ".rels", Relationships(TicketRelationship(ns, "Metadata/Page" + std::to_string(p) + "_PT.xml")));
            }
        }
        add(folder + "FixedDocument.fdoc", markup + "</FixedDocument>");
        if (!document.ticket.empty()) {
            add(folder + "Metadata/Document_PT.xml", document.ticket);
            add(folder + "_rels/FixedDocument.fdoc.rels", Relationships(TicketRelationship(ns, "Metadata/Document_PT.xml")));
        }
    }
    // The sequence is added after all documents, once every DocumentReference is in it.
    add("FixedDocumentSequence.fdseq", sequence + "</FixedDocumentSequence>");
    // With no job ticket, the sequence gets no relationships part.
    if (!jobTicket.empty()) {
        add("Metadata/Job_PT.xml", jobTicket);
        add("_rels/FixedDocumentSequence.fdseq.rels", Relationships(TicketRelationship(ns, "Metadata/Job_PT.xml")));
    }
    host::pipetest::WriteZip(path, entries);
}

// Wraps the items in a PrintTicket root that declares the psf, psk, vkw, xsi and xsd prefixes used
// by the builders below.
std::string Ticket(const std::string& items)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
           "<psf:PrintTicket xmlns:psf=\"http://schemas.microsoft.com/windows/2003/08/printing/printschemaframework\" "
           "xmlns:psk=\"http://schemas.microsoft.com/windows/2003/08/printing/printschemakeywords\" "
           "xmlns:vkw=\"" + platform::text::ToUtf8(kPrivateKeywordsNamespace) + "\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" version=\"1\">" +
           items + "</psf:PrintTicket>";
}

// For example, ("psk:PageMediaSize", "x") gives a Feature holding one Option named x.
std::string OptionFeature(const std::string& feature, const std::string& option)
{
    return "<psf:Feature name=\"" + feature + "\"><psf:Option name=\"" + option + "\"/></psf:Feature>";
}

// A Feature whose unnamed Option carries one integer ScoredProperty.
std::string ScoredFeature(const std::string& feature, const std::string& property, const std::string& value)
{
    return "<psf:Feature name=\"" + feature + "\"><psf:Option><psf:ScoredProperty name=\"" + property +
           "\"><psf:Value xsi:type=\"xsd:integer\">" + value + "</psf:Value></psf:ScoredProperty></psf:Option></psf:Feature>";
}

// An integer ParameterInit for the named parameter.
std::string ParameterInit(const std::string& name, const std::string& value)
{
    return "<psf:ParameterInit name=\"" + name + "\"><psf:Value xsi:type=\"xsd:integer\">" + value + "</psf:Value></psf:ParameterInit>";
}

// Keeps the trace lines that start with "stage <n> "; the trailing space keeps stage 1 from
// matching stage 10. For example, "stage 2 SendFixedPage /Documents/1/Pages/3.fpage" gives
// "page:/Documents/1/Pages/3.fpage". Unknown kinds keep their whole remainder after "other:".
std::vector<std::string> StageSends(const std::string& trace, int stage)
{
    std::vector<std::string> sends;
    const std::string prefix = "stage " + std::to_string(stage) + " ";
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with(prefix)) continue;
        line = line.substr(prefix.size());
        const size_t space = line.find(' ');
        const std::string kind = line.substr(0, space);
        // A line with no space after the kind yields an empty rest.
        const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
        if (kind == "SendFixedDocument") sends.push_back("doc:" + rest);
        else if (kind == "SendFixedPage") sends.push_back("page:" + rest);
        else if (kind == "DiscardControl") sends.push_back("discard:" + rest);
        else sends.push_back("other:" + line);
    }
    return sends;
}

// Labels the stage's sends: "page:/Documents/1/Pages/3.fpage" becomes "1.3" and
// "doc:/Documents/2/FixedDocument.fdoc" becomes "D2". Pages outside that pattern keep their name,
// and discard and other lines are dropped.
std::vector<std::string> StagePages(const std::string& trace, int stage)
{
    static const std::regex page(R"(page:/Documents/(\d+)/Pages/(\d+)\.fpage)");
    static const std::regex document(R"(doc:/Documents/(\d+)/FixedDocument\.fdoc)");
    std::vector<std::string> shown;
    for (const std::string& send : StageSends(trace, stage)) {
        std::smatch match;
        if (std::regex_match(send, match, page)) shown.push_back(match[1].str() + "." + match[2].str());
        else if (std::regex_match(send, match, document)) shown.push_back("D" + match[1].str());
        else if (send.starts_with("page:")) shown.push_back(send.substr(5));
    }
    return shown;
}

}  // namespace jobtest
