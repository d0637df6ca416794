/*
 * Turns a ticket stream into a checked document. LoadTicket reads the bytes up to a size cap,
 * parses them with the standalone reader, requires a framework PrintTicket root of version 1, and
 * collects the root's items. Any failure clears the ticket and yields a message that names the
 * base or delta ticket, together with that role's format code.
 */
#include "platform/printticket/ticketdocument.h"

#include <cstdio>
#include <string_view>

#include "platform/printticket/printschemanames.h"

namespace platform::printticket {

namespace {

std::string TicketTitle(TicketRole role)
{
    return role == TicketRole::Base ? "The base print ticket" : "The delta print ticket";
}

HRESULT FormatError(TicketRole role)
{
    return role == TicketRole::Base ? E_PRINTTICKET_FORMAT : E_DELTA_PRINTTICKET_FORMAT;
}

// Reads up to one byte more than a ticket may have, so that an oversized ticket is noticed
// rather than cut.
HRESULT ReadBytes(IStream* stream, std::string& bytes)
{
    // Reads go through a 16 KiB buffer.
    char buffer[16384];
    for (;;) {
        ULONG read = 0;
        const HRESULT hr = stream->Read(buffer, sizeof buffer, &read);
        if (FAILED(hr)) return hr;
        // A read count larger than the buffer cannot be trusted, so it ends the read instead of
        // being appended.
        if (read > sizeof buffer) return E_UNEXPECTED;
        bytes.append(buffer, read);
        // Reading ends at the stream's end (S_FALSE or zero bytes) or as soon as the total passes
        // kMaxTicketBytes, so at most one buffer beyond the limit is held.
        if (bytes.size() > kMaxTicketBytes || hr == S_FALSE || read == 0) return S_OK;
    }
}

// Parses the bytes into a document, or explains why they are not a well-formed, namespace-correct
// document without a document type declaration.
XmlDocument Parse(const std::string& bytes, std::string& problem)
{
    using platform::xml::MarkupProblem;
    platform::xml::StandaloneRead read;
    XmlDocument document = platform::xml::ReadStandaloneDocument(bytes, read);
    // A document comes back only when the reader found no problem and namespaces are used
    // correctly; every other case returns null, with text that follows the ticket's title, as in
    // "The base print ticket is not well-formed XML (...)".
    switch (read.problem) {
    case MarkupProblem::None:
        if (read.namespacesCorrect) return document;
        problem = "does not use XML namespaces correctly (" + read.detail + ")";
        return nullptr;
    // Both refusals carry the reader's own detail.
    case MarkupProblem::TooLarge:
    case MarkupProblem::Refused:
        problem = "is refused: " + read.detail;
        break;
    case MarkupProblem::OutOfMemory:
        problem = "could not be parsed: out of memory";
        break;
    case MarkupProblem::DocumentType:
        problem = "has a document type declaration, which a print ticket may not have";
        break;
    case MarkupProblem::NotWellFormed:
        problem = "is not well-formed XML (" + read.detail + ")";
        break;
    }
    return nullptr;
}

// The version is a number; "1" is what tickets write, and "1.0", which real documents also
// write, is the same number.
bool IsVersionOneText(std::string_view text)
{
    // Traced: " +01.00 " is trimmed, loses "+", loses the leading "0" because the next character
    // is not ".", and leaves "1" followed by ".00", which is all zeros, so it is true. "10" and
    // "0.1" are false, and "1." is true because nothing follows the dot.
    text = TrimXmlSpace(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    while (text.size() > 1 && text.front() == '0' && text[1] != '.') text.remove_prefix(1);
    if (text.empty() || text.front() != '1') return false;
    text.remove_prefix(1);
    if (text.empty()) return true;
    if (text.front() != '.') return false;
    text.remove_prefix(1);
    return text.find_first_not_of('0') == std::string_view::npos;
}

std::string ElementDescription(const xmlNode* element)
{
    // Gives the prefixed name in quotes followed by its namespace URI, or "without a namespace"
    // for an unqualified element.
    std::string text = "\"";
    if (element->ns && element->ns->prefix) text += std::string(reinterpret_cast<const char*>(element->ns->prefix)) + ":";
    text += reinterpret_cast<const char*>(element->name);
    text += "\"";
    if (element->ns && element->ns->href)
        text += std::string(" of the namespace ") + reinterpret_cast<const char*>(element->ns->href);
    else
        text += " without a namespace";
    return text;
}

// The root must be the framework's PrintTicket element of version 1.
bool CheckRoot(xmlDoc* document, std::string& problem)
{
    const xmlNode* root = xmlDocGetRootElement(document);
    if (root == nullptr) {
        problem = "has no root element";
        return false;
    }
    // Only the local name and the namespace URI are compared, so any prefix bound to the framework
    // namespace is accepted.
    if (!xmlStrEqual(root->name, BAD_CAST "PrintTicket") || root->ns == nullptr ||
        !xmlStrEqual(root->ns->href, BAD_CAST kFrameworkNamespace)) {
        problem = "has the root element " + ElementDescription(root) + " where a PrintTicket element of the namespace " +
                  kFrameworkNamespace + " is required";
        return false;
    }
    // Only an unqualified version attribute counts. The returned string is copied and then freed
    // before it is checked.
    xmlChar* version = xmlGetNoNsProp(root, BAD_CAST "version");
    if (version == nullptr) {
        problem = "has no version attribute on its PrintTicket element";
        return false;
    }
    const std::string versionText = reinterpret_cast<const char*>(version);
    xmlFree(version);
    if (!IsVersionOneText(versionText)) {
        problem = "has the version \"" + versionText + "\"; only version 1 is supported";
        return false;
    }
    return true;
}

}  // namespace

HRESULT LoadTicket(IStream* stream, TicketRole role, Ticket& ticket, std::string& message)
{
    std::string bytes;
    const HRESULT read = ReadBytes(stream, bytes);
    if (FAILED(read)) {
        char code[16];
        // The stream's failure code goes into the message in hex, and that same code is returned.
        std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(read));
        message = TicketTitle(role) + " could not be read (" + code + ")";
        return read;
    }
    std::string problem;
    // Size is checked before anything else, so oversized input is never given to the parser.
    if (bytes.size() > kMaxTicketBytes) {
        problem = "is larger than the " + std::to_string(kMaxTicketBytes) + " bytes a print ticket may have";
    } else if (bytes.empty()) {
        problem = "is empty";
    } else if ((ticket.document = Parse(bytes, problem)) && CheckRoot(ticket.document.get(), problem)) {
        if (CollectItems(ticket.document.get(), ticket.items, problem)) return S_OK;
        problem = "is not valid: " + problem;
    }
    // On any failure the document and items are cleared, so the caller never holds a partly
    // checked ticket.
    ticket.document.reset();
    ticket.items.clear();
    message = TicketTitle(role) + " " + problem;
    return FormatError(role);
}

bool IsVersionOne(std::string_view text) { return IsVersionOneText(text); }

}  // namespace platform::printticket
