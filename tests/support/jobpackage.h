// Small print jobs made on the spot for the filters' end-to-end tests: XPS packages of documents
// and pages with tickets of our choosing, print tickets of chosen features, and what a filter
// stage sent as xpspipe traced it.
#pragma once

#include <string>
#include <vector>

namespace jobtest {

struct JobPage {
    std::string width = "816";
    std::string height = "1056";
    std::string content;  // markup inside the FixedPage; empty: a filled rectangle
    std::string ticket;   // the page's own print ticket (XML), if any
};

struct JobDocument {
    std::vector<JobPage> pages;
    std::string ticket;  // the document's own print ticket (XML), if any
};

// `count` pages of the default kind.
std::vector<JobPage> Pages(int count);

// The markup namespace and relationship types of a package: XPS (2005/06) or OpenXPS.
enum class PackageKind { Xps, OpenXps };

// Writes an XPS package: one sequence (with `jobTicket` when given), the documents in order,
// pages named "/Documents/<d>/Pages/<p>.fpage" from 1.
void WriteJobPackage(const std::string& path, const std::vector<JobDocument>& documents, const std::string& jobTicket = "",
                     PackageKind kind = PackageKind::Xps);

// A print ticket (prefixes psf and psk, and vkw for the private keywords) holding `items`.
std::string Ticket(const std::string& items);
// <psf:Feature name="psk:NAME"><psf:Option name="psk:OPTION"/></psf:Feature> (prefix given with the name).
std::string OptionFeature(const std::string& feature, const std::string& option);
// A feature whose option holds one scored property with an integer value.
std::string ScoredFeature(const std::string& feature, const std::string& property, const std::string& value);
// <psf:ParameterInit name="NAME"><psf:Value xsi:type="xsd:integer">VALUE</psf:Value></psf:ParameterInit>
std::string ParameterInit(const std::string& name, const std::string& value);

// The parts that stage `stage` sent, in order, from an xpspipe trace: "doc:/Documents/1/FixedDocument.fdoc",
// "page:/Documents/1/Pages/3.fpage", "unknown:..." and so on.
std::vector<std::string> StageSends(const std::string& trace, int stage);
// The same, with pages shortened to "<document>.<page>" ("1.3"), other pages to their name,
// documents to "D<document>", and everything but documents and pages left out.
std::vector<std::string> StagePages(const std::string& trace, int stage);

}  // namespace jobtest
