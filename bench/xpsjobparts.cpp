/*
 * Builds the text of the fixed parts of a generated XPS package, each starting with the same XML
 * declaration, along with a pseudorandom binary blob for font parts. Each function returns one
 * complete part as a string, and no state is shared between calls.
 */
#include "bench/xpsjobparts.h"

#include "bench/pseudorandom.h"

namespace bench {
namespace {

constexpr const char* kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

}  // namespace

std::string ContentTypesXml()
{
    std::string out = kXmlDeclaration;
    out += "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">";
    // Parts are typed by extension only, so a part gets a content type only if its name ends in
    // one of these; any .xml part is typed as a print ticket.
    const std::pair<const char*, const char*> defaults[] = {
        {"rels", "application/vnd.openxmlformats-package.relationships+xml"},
        {"fdseq", "application/vnd.ms-package.xps-fixeddocumentsequence+xml"},
        {"fdoc", "application/vnd.ms-package.xps-fixeddocument+xml"},
        {"fpage", "application/vnd.ms-package.xps-fixedpage+xml"},
        {"png", "image/png"},
        {"ttf", "application/vnd.ms-opentype"},
        {"xml", "application/vnd.ms-printing.printticket+xml"},
        {"dict", "application/vnd.ms-package.xps-resourcedictionary+xml"},
    };
    for (const auto& [extension, contentType] : defaults) {
        out += "<Default Extension=\"";
        out += extension;
        out += "\" ContentType=\"";
        out += contentType;
        out += "\" />";
    }
    out += "</Types>\n";
    return out;
}

std::string RelationshipsXml(const std::vector<RelationshipSpec>& relationships)
{
    std::string out = kXmlDeclaration;
    out += "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    // Ids follow list order, R1 for the first relationship and R2 for the second, and restart at
    // R1 in each call.
    int id = 0;
    for (const RelationshipSpec& relationship : relationships) {
        out += "<Relationship Type=\"" + relationship.type + "\" Target=\"" + relationship.target + "\" Id=\"R" +
               std::to_string(++id) + "\" />";
    }
    out += "</Relationships>\n";
    return out;
}

std::string FixedDocumentSequenceXml(const std::string& documentPart)
{
    return std::string(kXmlDeclaration) +
           "<FixedDocumentSequence xmlns=\"http://schemas.microsoft.com/xps/2005/06\"><DocumentReference Source=\"" +
           documentPart + "\" /></FixedDocumentSequence>\n";
}

std::string FixedDocumentXml(int pageCount, int pageWidth, int pageHeight)
{
    const std::string size = "\" Width=\"" + std::to_string(pageWidth) + "\" Height=\"" + std::to_string(pageHeight) +
                             "\" />\n";
    std::string out = kXmlDeclaration;
    out += "<FixedDocument xmlns=\"http://schemas.microsoft.com/xps/2005/06\">\n";
    // Pages are referenced as Pages/1.fpage through Pages/N.fpage, all with the same size; a count
    // of 0 or less gives a document with no pages.
    for (int page = 1; page <= pageCount; ++page) {
        out += "<PageContent Source=\"Pages/" + std::to_string(page) + ".fpage" + size;
    }
    out += "</FixedDocument>\n";
    return out;
}

std::string PrintTicketXml(TicketScope scope)
{
    std::string out = kXmlDeclaration;
    out += "<psf:PrintTicket xmlns:psf=\"http://schemas.microsoft.com/windows/2003/08/printing/printschemaframework\" "
           "xmlns:psk=\"http://schemas.microsoft.com/windows/2003/08/printing/printschemakeywords\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
           "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" version=\"1\">\n";
    // Each scope gives its own set of features; only Page sets the media size and orientation.
    switch (scope) {
    case TicketScope::Job:
        out += "<psf:Feature name=\"psk:JobDuplexAllDocumentsContiguously\"><psf:Option name=\"psk:OneSided\" />"
               "</psf:Feature>\n";
        break;
    case TicketScope::Document:
        out += "<psf:Feature name=\"psk:DocumentCollate\"><psf:Option name=\"psk:Collated\" /></psf:Feature>\n";
        break;
    case TicketScope::Page:
        out += "<psf:Feature name=\"psk:PageMediaSize\"><psf:Option name=\"psk:NorthAmericaLetter\">"
               "<psf:ScoredProperty name=\"psk:MediaSizeWidth\"><psf:Value xsi:type=\"xsd:integer\">215900</psf:Value>"
               "</psf:ScoredProperty>"
               "<psf:ScoredProperty name=\"psk:MediaSizeHeight\"><psf:Value xsi:type=\"xsd:integer\">279400</psf:Value>"
               "</psf:ScoredProperty></psf:Option></psf:Feature>\n"
               "<psf:Feature name=\"psk:PageOrientation\"><psf:Option name=\"psk:Portrait\" /></psf:Feature>\n";
        break;
    }
    out += "</psf:PrintTicket>\n";
    return out;
}

std::string MakeFontBlob(std::size_t bytes, std::uint64_t seed)
{
    // Four fixed leading bytes, then pseudorandom bytes until the blob is `bytes` long; the same
    // seed gives the same blob, and a size under 4 still yields the 4 leading bytes.
    std::string out("\x00\x01\x00\x00", 4);
    PseudoRandom random(seed);
    while (out.size() < bytes) {
        const std::uint64_t bits = random.Next();
        for (int k = 0; k < 8 && out.size() < bytes; ++k) {
            out.push_back(static_cast<char>(bits >> (8 * k)));
        }
    }
    return out;
}

}  // namespace bench
