#include "host/ticketfile.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace host {

namespace {

// A print ticket is a few kilobytes; anything far larger is not one.
constexpr std::size_t kLargestTicket = 16 * 1024 * 1024;

}  // namespace

HRESULT ReadPrintTicketFile(const std::string& path, std::string& ticket, std::string& error)
{
    ticket.clear();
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
    bool isTicket = root != nullptr && document->intSubset == nullptr && xmlStrEqual(root->name, BAD_CAST "PrintTicket");
    xmlFreeDoc(document);
    if (!isTicket) {
        error = path + ": not a print ticket (its root element is no PrintTicket)";
        return E_PRINTTICKET_FORMAT;
    }
    return S_OK;
}

}  // namespace host
