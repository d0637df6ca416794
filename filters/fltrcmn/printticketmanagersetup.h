// Preparing a print-ticket manager from what the pipeline publishes in its property bag: the
// user's default ticket and the printer's name.
#pragma once

#include <filterpipeline.h>

#include "printticketmanager.h"

// Reads "PerUserPrintTicket" and "PrinterName" and initialises the manager with them. Each step's
// result goes through CheckHRESULT, so the first failure is thrown as an HRESULT; values of
// another type than the pipeline publishes are E_INVALIDARG.
void InitialisePrintTicketManagerFromBag(PrintTicketManager& manager, IPrintPipelinePropertyBag* bag);
