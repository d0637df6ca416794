// The small XML parts of a synthetic XPS job (content types, relationships, the document
// sequence, the document, print tickets) and the font stand-ins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

inline constexpr const char* kFixedRepresentationType = "http://schemas.microsoft.com/xps/2005/06/fixedrepresentation";
inline constexpr const char* kRequiredResourceType = "http://schemas.microsoft.com/xps/2005/06/required-resource";
inline constexpr const char* kPrintTicketType = "http://schemas.microsoft.com/xps/2005/06/printticket";

struct RelationshipSpec {
    std::string type;
    std::string target;  // absolute part name
};

enum class TicketScope { Job, Document, Page };

// Defaults by extension only: every part kind of the job has an extension of its own (print
// tickets are the only ".xml" parts).
std::string ContentTypesXml();
std::string RelationshipsXml(const std::vector<RelationshipSpec>& relationships);
std::string FixedDocumentSequenceXml(const std::string& documentPart);
// PageContent entries for pages 1..pageCount, relative to the document as real packages write them.
std::string FixedDocumentXml(int pageCount, int pageWidth, int pageHeight);
std::string PrintTicketXml(TicketScope scope);
// An opaque blob that starts like a TrueType font; it is never rasterised by the benchmark.
std::string MakeFontBlob(std::size_t bytes, std::uint64_t seed);

}  // namespace bench
