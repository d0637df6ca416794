#include "host/ticketfile.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "host/jobfiles.h"
#include "host/package/systemerrortext.h"
#include "platform/printticket/printschemanames.h"
#include "platform/printticket/ticketdocument.h"
#include "platform/win32/regularfile.h"
#include "platform/xml/libxml_support.h"
#include "platform/xml/markup_limits.h"

namespace host {

namespace {

// A print ticket is a few kilobytes; anything far larger is not one. The bound is the one that
// the filters' print-ticket provider keeps, so that a ticket taken here is read there too.
constexpr std::size_t kLargestTicket = platform::printticket::kMaxTicketBytes;
static_assert(kLargestTicket == 4 * 1024 * 1024, "the message below names the bound");

// Reads a ticket from a regular file only, at most the limit: the type and size are taken from the
// open descriptor, so that neither a FIFO nor a device (nor a file swapped in after a check by
// name) can block the read or make it run on.
HRESULT ReadBoundedTicket(const std::string& path, std::string& ticket, std::string& error)
{
    using Problem = platform::win32::RegularFileRead::Problem;
    struct stat status {};
    // Checked by name first, so that no FIFO or device is opened at all.
    if (stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        error = path + ": is " + KindOfFile(status.st_mode) + ", not a print ticket";
        return STG_E_FILENOTFOUND;
    }
    const platform::win32::RegularFileRead read = platform::win32::ReadRegularFile(path, kLargestTicket, ticket);
    switch (read.problem) {
    case Problem::None:
        return S_OK;
    case Problem::Open:
        error = path + ": " + SystemErrorWords(read.error);
        return STG_E_FILENOTFOUND;
    case Problem::NotRegular:
    case Problem::Refused:
        error = path + ": is " + KindOfFile(read.mode) + ", not a print ticket";
        return STG_E_FILENOTFOUND;
    case Problem::TooLarge:
        error = path + ": not a print ticket (larger than 4 MB)";
        return E_PRINTTICKET_FORMAT;
    case Problem::Memory:
        error = path + ": out of memory";
        return E_OUTOFMEMORY;
    case Problem::Status:
        error = path + ": " + SystemErrorWords(read.error);
        return STG_E_READFAULT;
    case Problem::Read:
        break;
    }
    error = path + ": cannot be read (" + SystemErrorWords(read.error) + ")";
    return STG_E_READFAULT;
}

struct ParserContextFree {
    void operator()(xmlParserCtxt* context) const { xmlFreeParserCtxt(context); }
};

struct DocumentFree {
    void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};

// A print ticket has no document type: the parse ends where one starts, before anything in it is
// read, and the document then has no root.
void StopAtDocumentType(void* context, const xmlChar*, const xmlChar*, const xmlChar*)
{
    xmlStopParser(static_cast<xmlParserCtxtPtr>(context));
}

}  // namespace

HRESULT ReadPrintTicketFile(const std::string& path, std::string& ticket, std::string& error)
{
    ticket.clear();
    HRESULT hr = ReadBoundedTicket(path, ticket, error);
    if (FAILED(hr)) {
        ticket.clear();
        return hr;
    }
    platform::xml::MarkupLimits limits;
    if (!limits.Scan(ticket)) {
        error = path + ": not a print ticket (" + limits.Problem() + ")";
        return E_PRINTTICKET_FORMAT;
    }
    platform::xml::EnsureLibxml();
    const platform::xml::LibxmlMessageScope quiet;
    std::unique_ptr<xmlParserCtxt, ParserContextFree> context(xmlNewParserCtxt());
    if (!context || context->sax == nullptr) {
        error = path + ": out of memory";
        return E_OUTOFMEMORY;
    }
    platform::xml::StopAtFirstError(context.get());
    context->sax->internalSubset = StopAtDocumentType;
    std::unique_ptr<xmlDoc, DocumentFree> parsed(xmlCtxtReadMemory(context.get(), ticket.data(), static_cast<int>(ticket.size()),
                                                                   nullptr, nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!parsed || !context->wellFormed) {
        error = path + ": not a print ticket (not well-formed XML)";
        return E_PRINTTICKET_FORMAT;
    }
    // The filters take a ticket through a namespace-aware parser, which refuses an undeclared
    // prefix; refused here, it is refused alike whichever filters run.
    if (!context->nsWellFormed) {
        error = path + ": not a print ticket (it does not use XML namespaces correctly)";
        return E_PRINTTICKET_FORMAT;
    }
    xmlDoc* document = parsed.get();
    xmlNode* root = xmlDocGetRootElement(document);
    const bool isTicket = root != nullptr && document->intSubset == nullptr && xmlStrEqual(root->name, BAD_CAST "PrintTicket") &&
                          root->ns != nullptr && xmlStrEqual(root->ns->href, BAD_CAST platform::printticket::kFrameworkNamespace);
    xmlChar* version = isTicket ? xmlGetNoNsProp(root, BAD_CAST "version") : nullptr;
    const std::string versionText = version ? reinterpret_cast<const char*>(version) : "";
    xmlFree(version);
    if (!isTicket) {
        error = path + ": not a print ticket (its root element is not the print schema framework's PrintTicket)";
        return E_PRINTTICKET_FORMAT;
    }
    if (!platform::printticket::IsVersionOne(versionText)) {
        error = path + ": not a print ticket of version 1" + (version ? std::string() : std::string(" (it gives no version)"));
        return E_PRINTTICKET_FORMAT;
    }
    return S_OK;
}

}  // namespace host
