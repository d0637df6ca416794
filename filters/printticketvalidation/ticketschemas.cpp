/*
 * Gives each of the three ticket schemas its start-element check. All of them pass the current
 * element, Namespaces() and Logger() to CheckPageCopyCount, and differ only in the method name and
 * failure text they log.
 */
#include "ticketschemas.h"

#include "pagecopycountrule.h"

HRESULT JobTicketSchema::ValidateStartElement()
{
    return CheckPageCopyCount(*CurrentElement(), Namespaces(), Logger(), u"JobTicketSchema::ValidateStartElement",
                              u"Job print ticket schema validation failed");
}

HRESULT DocumentTicketSchema::ValidateStartElement()
{
    return CheckPageCopyCount(*CurrentElement(), Namespaces(), Logger(), u"DocumentTicketSchema::ValidateStartElement",
                              u"Document print ticket schema validation failed");
}

HRESULT PageTicketSchema::ValidateStartElement()
{
    return CheckPageCopyCount(*CurrentElement(), Namespaces(), Logger(), u"PageTicketSchema::ValidateStartElement",
                              u"Page print ticket schema validation failed");
}
