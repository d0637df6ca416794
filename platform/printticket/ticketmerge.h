// Merging a delta ticket onto a base ticket for a scope, and writing the result as XML.
#pragma once

#include <string>

#include "platform/printticket/ticketdocument.h"

namespace platform::printticket {

// The base's document restricted to the scope's items, with each in-scope item of the delta
// replacing the base's item of the same kind and name in its place, and the delta's other
// in-scope items after the base's. A null delta merges nothing. Throws std::bad_alloc when
// memory runs out.
XmlDocument MergeTickets(const Ticket& base, const Ticket* delta, EPrintTicketScope scope);

// The document as UTF-8 XML with its declaration. Throws std::bad_alloc when memory runs out.
std::string SerializeTicket(xmlDoc* document);

}  // namespace platform::printticket
