// Print tickets that the user gives on the command line.
#pragma once

#include <string>

#include "platform/com/hresult.h"

namespace host {

// The empty ticket that stands for the user's defaults when none is given.
inline constexpr const char* kEmptyPrintTicket =
    "<psf:PrintTicket xmlns:psf=\"http://schemas.microsoft.com/windows/2003/08/printing/printschemaframework\" version=\"1\"/>";

// Reads a print ticket file: well-formed XML whose root is the print schema framework's
// PrintTicket, of version 1. Fails with a message in one line ("ticket.xml: not a print ticket
// (...)").
HRESULT ReadPrintTicketFile(const std::string& path, std::string& ticket, std::string& error);

}  // namespace host
