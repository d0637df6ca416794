// The property-bag values that the pipeline publishes for a job before any filter starts.
#pragma once

#include <string>

#include "platform/pipeline/filterpipeline.h"

namespace platform::pipeline {

struct JobProperties {
    std::string defaultPrintTicket;  // the user's default print ticket (XML), behind "PerUserPrintTicket"
    std::u16string printerName;      // "PrinterName"; the filters need it non-empty
    UINT_PTR userSecurityToken = 0;  // "UserSecurityToken": the job user's token handle
};

// "PerUserPrintTicket" (an IPrintReadStreamFactory over the ticket's bytes), "PrinterName" (BSTR)
// and "UserSecurityToken" (VT_UINT_PTR).
HRESULT PublishJobProperties(IPrintPipelinePropertyBag* bag, const JobProperties& properties);

}  // namespace platform::pipeline
