// The scope a print ticket applies to. Shared by the filter pipeline (part tickets) and the
// print-ticket provider (merge and validation), so it lives on its own.
#pragma once

enum EPrintTicketScope {
    kPTPageScope = 0,
    kPTDocumentScope = 1,
    kPTJobScope = 2,
};
