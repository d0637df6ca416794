// The print-ticket provider: opens a provider for a printer, merges a delta ticket onto a base
// ticket for a scope and validates both, and closes the provider. There is no print spooler
// and no device description behind it: any printer name is accepted, and a merge changes no
// setting for the sake of what a device could do.
#pragma once

#include "platform/com/bstr.h"
#include "platform/com/hresult.h"
#include "platform/com/stream.h"
#include "platform/pipeline/printticketscope.h"

struct HPTPROVIDER__;
using HPTPROVIDER = HPTPROVIDER__*;

// Opens a provider. The printer name must be given and not empty (E_INVALIDARG); the only
// interface version is 1 (any other is E_INVALIDARG); a null out pointer is E_POINTER.
// *provider is null after a failure.
HRESULT PTOpenProvider(const WCHAR* printerName, DWORD version, HPTPROVIDER* provider);

// Closes a provider. A handle that is not open (never was, or already closed) is E_HANDLE.
HRESULT PTCloseProvider(HPTPROVIDER provider);

// Merges the delta ticket onto the base ticket and writes the ticket for the scope into
// resultTicket as UTF-8 XML, answering S_PT_NO_CONFLICT.
//
// Both tickets are read from their streams' current positions to their ends. Each must be
// well-formed XML without a document type declaration, with the PrintTicket root of the Print
// Schema framework namespace and version 1, and its top-level Feature, ParameterInit and
// Property elements must carry names that resolve, once each. A problem with the base is
// E_PRINTTICKET_FORMAT, with the delta E_DELTA_PRINTTICKET_FORMAT; *errorMessage then receives
// a description (a BSTR for the caller to free). A stream that cannot be read or written fails
// with the stream's own code, also with a description. *errorMessage is null after success and
// after argument failures (E_HANDLE, E_POINTER, E_INVALIDARG, E_OUTOFMEMORY); errorMessage itself
// may be null when no message is wanted. A ticket may have at most 4 MiB.
//
// The merge goes by name, resolved to namespace and local name with each ticket's own prefix
// declarations: an item that the delta names replaces the base's item of the same kind and
// name in its place, items only in the delta follow the base's, and the rest of the base stays.
// The result holds only items of the scope and narrower ones by their local names: "Job..."
// is job scope, "Document..." document scope, "Page..." page scope, in any namespace; names
// that follow none of these patterns are kept in every scope. The result keeps the base's root
// and prefixes; a namespace that only the delta declares is added to the root (under the
// delta's prefix, or a new one when that prefix is taken), and qualified names copied from the
// delta (name and xsi:type attributes, prefixed values) are written with the result's prefixes.
//
// A null deltaTicket means no delta: the result is the base restricted to the scope.
// A null baseTicket or resultTicket is E_POINTER; a scope other than page, document or job
// is E_INVALIDARG; a handle that is not open is E_HANDLE.
HRESULT PTMergeAndValidatePrintTicket(HPTPROVIDER provider, IStream* baseTicket, IStream* deltaTicket,
                                      EPrintTicketScope scope, IStream* resultTicket, BSTR* errorMessage);

namespace platform::printticket {
// What tests need to see that provider calls ran impersonated: the calling thread's token
// (SetThreadToken) at the last PTOpenProvider and at the last PTMergeAndValidatePrintTicket
// call, and the number of merge calls in this process.
HANDLE LastOpenToken();
HANDLE LastMergeToken();
unsigned MergeCount();
}  // namespace platform::printticket
