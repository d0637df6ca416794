#include "host/ticketfile.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

#include "host/jobfiles.h"
#include "platform/printticket/printschemanames.h"
#include "platform/printticket/ticketdocument.h"

// After the platform headers: with it, the C library defines LOCK_WRITE, a name of theirs.
#include <fcntl.h>

namespace host {

namespace {

// A print ticket is a few kilobytes; anything far larger is not one.
constexpr std::size_t kLargestTicket = 16 * 1024 * 1024;

// Reads at most one byte more than a ticket may have, from a regular file only: the type and size
// are taken from the descriptor, so that neither a FIFO nor a device (nor a file swapped in after
// a check by name) can block the read or make it run on.
HRESULT ReadBoundedTicket(const std::string& path, std::string& ticket, std::string& error)
{
    struct stat status {};
    // Checked by name first, so that no FIFO or device is opened at all.
    if (stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        error = path + ": is " + KindOfFile(status.st_mode) + ", not a print ticket";
        return STG_E_FILENOTFOUND;
    }
    const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        error = path + ": " + std::strerror(errno);
        return STG_E_FILENOTFOUND;
    }
    HRESULT hr = S_OK;
    if (fstat(descriptor, &status) != 0) {
        error = path + ": " + std::strerror(errno);
        hr = STG_E_READFAULT;
    } else if (!S_ISREG(status.st_mode)) {
        error = path + ": is " + KindOfFile(status.st_mode) + ", not a print ticket";
        hr = STG_E_FILENOTFOUND;
    } else if (static_cast<std::uint64_t>(status.st_size) > kLargestTicket) {
        error = path + ": not a print ticket (larger than 16 MB)";
        hr = E_PRINTTICKET_FORMAT;
    }
    // The file may grow while it is read: one byte past the limit is enough to know.
    char buffer[65536];
    while (SUCCEEDED(hr) && ticket.size() <= kLargestTicket) {
        const ssize_t read = ::read(descriptor, buffer, std::min(sizeof buffer, kLargestTicket + 1 - ticket.size()));
        if (read < 0 && errno == EINTR) continue;
        if (read < 0) {
            error = path + ": cannot be read (" + std::strerror(errno) + ")";
            hr = STG_E_READFAULT;
        } else if (read == 0) {
            break;
        } else {
            ticket.append(buffer, static_cast<std::size_t>(read));
        }
    }
    close(descriptor);
    if (SUCCEEDED(hr) && ticket.size() > kLargestTicket) {
        error = path + ": not a print ticket (larger than 16 MB)";
        hr = E_PRINTTICKET_FORMAT;
    }
    return hr;
}

struct ParserContextFree {
    void operator()(xmlParserCtxt* context) const { xmlFreeParserCtxt(context); }
};

struct DocumentFree {
    void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};

}  // namespace

HRESULT ReadPrintTicketFile(const std::string& path, std::string& ticket, std::string& error)
{
    ticket.clear();
    HRESULT hr = ReadBoundedTicket(path, ticket, error);
    if (FAILED(hr)) {
        ticket.clear();
        return hr;
    }
    std::unique_ptr<xmlParserCtxt, ParserContextFree> context(xmlNewParserCtxt());
    if (!context) {
        error = path + ": out of memory";
        return E_OUTOFMEMORY;
    }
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
