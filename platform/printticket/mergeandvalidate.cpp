// The provider's merge entry: arguments, reading both tickets, merging, writing the result.
#include <algorithm>
#include <cstdio>
#include <new>
#include <string>

#include "platform/printticket/printticketprovider.h"
#include "platform/printticket/providercalls.h"
#include "platform/printticket/providerhandles.h"
#include "platform/printticket/ticketmerge.h"
#include "platform/text/wide.h"

namespace {

using namespace platform::printticket;

void SetMessage(BSTR* errorMessage, const std::string& message)
{
    if (errorMessage != nullptr) *errorMessage = SysAllocString(platform::text::FromUtf8(message).c_str());
}

HRESULT WriteAll(IStream* stream, const std::string& bytes)
{
    size_t offset = 0;
    while (offset < bytes.size()) {
        // Write takes a ULONG count, so bytes go out in pieces of at most 1 MiB; a 2.5 MiB result
        // is written as 1 MiB, 1 MiB and 0.5 MiB when each write is complete.
        const ULONG chunk = static_cast<ULONG>(std::min<size_t>(bytes.size() - offset, 1u << 20));
        ULONG written = 0;
        const HRESULT hr = stream->Write(bytes.data() + offset, chunk, &written);
        if (FAILED(hr)) return hr;
        // A write of zero bytes would repeat forever, and more than was asked cannot be accounted
        // for; both end the loop as a write fault.
        if (written == 0 || written > chunk) return STG_E_WRITEFAULT;
        offset += written;
    }
    return S_OK;
}

std::string HresultText(HRESULT hr)
{
    char text[16];
    // Sixteen bytes hold "0x", eight hex digits and the terminator.
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

}  // namespace

HRESULT PTMergeAndValidatePrintTicket(HPTPROVIDER provider, IStream* baseTicket, IStream* deltaTicket,
                                      EPrintTicketScope scope, IStream* resultTicket, BSTR* errorMessage)
{
    // The call is recorded before any argument check, so rejected calls also count and record the
    // thread token.
    RecordMergeCall();
    // Cleared first so that every early return, including argument failures, leaves no message
    // behind.
    if (errorMessage != nullptr) *errorMessage = nullptr;
    if (!IsOpenProvider(provider)) return E_HANDLE;
    if (baseTicket == nullptr || resultTicket == nullptr) return E_POINTER;
    if (scope != kPTPageScope && scope != kPTDocumentScope && scope != kPTJobScope) return E_INVALIDARG;
    try {
        std::string message;
        Ticket base;
        Ticket delta;
        HRESULT hr = LoadTicket(baseTicket, TicketRole::Base, base, message);
        // The delta is read only once the base has loaded, so the message always describes the
        // first ticket that failed.
        if (SUCCEEDED(hr) && deltaTicket != nullptr) hr = LoadTicket(deltaTicket, TicketRole::Delta, delta, message);
        if (FAILED(hr)) {
            SetMessage(errorMessage, message);
            return hr;
        }
        // Without a delta stream MergeTickets receives null and the result is the base restricted
        // to the scope.
        const XmlDocument merged = MergeTickets(base, deltaTicket ? &delta : nullptr, scope);
        hr = WriteAll(resultTicket, SerializeTicket(merged.get()));
        if (FAILED(hr)) {
            SetMessage(errorMessage, "The merged print ticket could not be written (" + HresultText(hr) + ")");
            return hr;
        }
        return S_PT_NO_CONFLICT;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}
