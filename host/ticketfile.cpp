#include "host/ticketfile.h"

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
#include "platform/xml/standalone_document.h"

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
    case Problem::Read:
        break;
    }
    error = path + ": cannot be read (" + SystemErrorWords(read.error) + ")";
    return STG_E_READFAULT;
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
    using platform::xml::MarkupProblem;
    platform::xml::StandaloneRead read;
    const platform::xml::XmlDocumentPtr parsed = platform::xml::ReadStandaloneDocument(ticket, read);
    switch (read.problem) {
    case MarkupProblem::None:
        break;
    case MarkupProblem::TooLarge:
    case MarkupProblem::Refused:
        error = path + ": not a print ticket (" + read.detail + ")";
        return E_PRINTTICKET_FORMAT;
    case MarkupProblem::OutOfMemory:
        error = path + ": out of memory";
        return E_OUTOFMEMORY;
    case MarkupProblem::DocumentType:
        error = path + ": not a print ticket (it declares a document type, which a print ticket may not have)";
        return E_PRINTTICKET_FORMAT;
    case MarkupProblem::NotWellFormed:
        error = path + ": not a print ticket (not well-formed XML)";
        return E_PRINTTICKET_FORMAT;
    }
    // The filters take a ticket through a namespace-aware parser, which refuses an undeclared
    // prefix; refused here, it is refused alike whichever filters run.
    if (!read.namespacesCorrect) {
        error = path + ": not a print ticket (it does not use XML namespaces correctly)";
        return E_PRINTTICKET_FORMAT;
    }
    xmlDoc* document = parsed.get();
    xmlNode* root = xmlDocGetRootElement(document);
    const bool isTicket = root != nullptr && xmlStrEqual(root->name, BAD_CAST "PrintTicket") &&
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
