/*
 * Checks the markup's size and limits before libxml2 sees any byte, then parses with a fresh
 * parser context whose handlers and stop hooks are installed before the read. Outcomes are sorted
 * into StandaloneRead in a fixed order: a started document type comes before a parse failure, and
 * a parse failure before namespace errors. Namespace errors alone still return the document.
 */
#include "platform/xml/standalone_document.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <climits>

#include "platform/xml/libxml_support.h"
#include "platform/xml/markup_limits.h"

namespace platform::xml {

namespace {

// Lets unique_ptr free the parser context on every return path, including the early ones after a
// failed check.
struct ParserContextFree {
    void operator()(xmlParserCtxt* context) const noexcept { xmlFreeParserCtxt(context); }
};

std::string FirstErrorText(xmlParserCtxtPtr context)
{
    const xmlError* error = xmlCtxtGetLastError(context);
    // With no recorded message, only the line the input reached is given, or 0 when there is no
    // input.
    if (error == nullptr || error->message == nullptr) return "line " + std::to_string(context->input ? context->input->line : 0);
    return "line " + std::to_string(error->line) + ": " + MessageLine(error->message);
}

}  // namespace

XmlDocumentPtr ReadStandaloneDocument(std::string_view markup, StandaloneRead& read)
{
    // Resets every field, so nothing from an earlier read survives into this one.
    read = StandaloneRead{};
    // The read below takes the length as an int, so longer markup could not be passed whole.
    if (markup.size() > static_cast<size_t>(INT_MAX)) {
        read.problem = MarkupProblem::TooLarge;
        return nullptr;
    }
    MarkupLimits limits;
    if (!limits.Scan(markup)) {
        read.problem = MarkupProblem::Refused;
        read.detail = limits.Problem();
        return nullptr;
    }
    EnsureLibxml();
    const LibxmlMessageScope quiet;
    std::unique_ptr<xmlParserCtxt, ParserContextFree> context(xmlNewParserCtxt());
    // RefuseExternalResources works on the SAX handler, so a context without one is treated as a
    // failed allocation.
    if (!context || context->sax == nullptr) {
        read.problem = MarkupProblem::OutOfMemory;
        return nullptr;
    }
    RefuseExternalResources(*context->sax);
    StopAtFirstError(context.get());
    StopAtDocumentType(context.get());
    // Not XML_PARSE_NOENT or XML_PARSE_DTDLOAD, which would load external entities and subsets,
    // nor XML_PARSE_HUGE, which lifts libxml2's limits.
    XmlDocumentPtr document(xmlCtxtReadMemory(context.get(), markup.data(), static_cast<int>(markup.size()), nullptr, nullptr,
                                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    // Checked before well-formedness, so a parse stopped at a document type reports DocumentType
    // rather than NotWellFormed.
    if (DocumentTypeStarted(context.get()) || (document && (document->intSubset != nullptr || document->extSubset != nullptr))) {
        read.problem = MarkupProblem::DocumentType;
        return nullptr;
    }
    if (!document || !context->wellFormed) {
        read.problem = MarkupProblem::NotWellFormed;
        read.detail = FirstErrorText(context.get());
        return nullptr;
    }
    if (!context->nsWellFormed) {
        read.namespacesCorrect = false;
        read.detail = FirstErrorText(context.get());
    }
    return document;
}

}  // namespace platform::xml
