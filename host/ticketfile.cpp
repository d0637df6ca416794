#include "host/ticketfile.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/printticket/printschemanames.h"
#include "platform/printticket/ticketdocument.h"

namespace host {

namespace {

// A print ticket is a few kilobytes; anything far larger is not one.
constexpr std::size_t kLargestTicket = 16 * 1024 * 1024;

}  // namespace

HRESULT ReadPrintTicketFile(const std::string& path, std::string& ticket, std::string& error)
{
    ticket.clear();
    struct stat status {};
    if (stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        error = path + ": is a folder, not a print ticket";
        return STG_E_FILENOTFOUND;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = path + ": " + std::strerror(errno);
        return STG_E_FILENOTFOUND;
    }
    std::ostringstream bytes;
    bytes << file.rdbuf();
    ticket = bytes.str();
    if (file.bad()) {
        error = path + ": cannot be read";
        return STG_E_READFAULT;
    }
    if (ticket.size() > kLargestTicket) {
        error = path + ": not a print ticket (larger than 16 MB)";
        return E_PRINTTICKET_FORMAT;
    }
    xmlDoc* document = xmlReadMemory(ticket.data(), static_cast<int>(ticket.size()), nullptr, nullptr,
                                     XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (document == nullptr) {
        error = path + ": not a print ticket (not well-formed XML)";
        return E_PRINTTICKET_FORMAT;
    }
    xmlNode* root = xmlDocGetRootElement(document);
    const bool isTicket = root != nullptr && document->intSubset == nullptr && xmlStrEqual(root->name, BAD_CAST "PrintTicket") &&
                          root->ns != nullptr && xmlStrEqual(root->ns->href, BAD_CAST platform::printticket::kFrameworkNamespace);
    xmlChar* version = isTicket ? xmlGetNoNsProp(root, BAD_CAST "version") : nullptr;
    const std::string versionText = version ? reinterpret_cast<const char*>(version) : "";
    xmlFree(version);
    xmlFreeDoc(document);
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
