// Reading a print ticket from a stream as untrusted input: parsing, the checks every ticket must
// pass, and its items.
#pragma once

#include <libxml/tree.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/stream.h"
#include "platform/printticket/ticketitems.h"
#include "platform/xml/standalone_document.h"

namespace platform::printticket {

using XmlDocument = platform::xml::XmlDocumentPtr;

// Which ticket of a merge is read: it decides the failure code and how messages name the ticket.
enum class TicketRole { Base, Delta };

struct Ticket {
    XmlDocument document;
    std::vector<TicketItem> items;
};

// The largest ticket accepted. A ticket is a few kilobytes even with a device snapshot; the
// bound keeps the time that a hostile ticket can cost the parser short.
inline constexpr size_t kMaxTicketBytes = size_t{4} << 20;

// Reads a ticket from the stream's current position to its end and checks it. Answers S_OK;
// for a ticket that is not acceptable E_PRINTTICKET_FORMAT (base) or E_DELTA_PRINTTICKET_FORMAT
// (delta) with a description in message; when the stream cannot be read, its failure, again
// with a description.
HRESULT LoadTicket(IStream* stream, TicketRole role, Ticket& ticket, std::string& message);

// Whether a ticket's "version" text is the number 1 ("1", and "1.0" as real documents write it).
bool IsVersionOne(std::string_view text);

}  // namespace platform::printticket
