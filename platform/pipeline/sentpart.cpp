/*
 * Names the five Send kinds, picks a part's kind from the interfaces it answers, and sends a part
 * through the matching IXpsDocumentConsumer call. Together, ClassifyPart and SendPart let a part
 * read from a channel go on through a Send call suited to it. SendPart queries for the call's
 * interface again, so a kind that does not match the part fails instead of passing a wrong
 * pointer.
 */
#include "platform/pipeline/sentpart.h"

namespace platform::pipeline {

const char* SendKindName(SendKind kind)
{
    switch (kind) {
    case SendKind::XpsUnknown: return "SendXpsUnknown";
    case SendKind::XpsDocument: return "SendXpsDocument";
    case SendKind::FixedDocumentSequence: return "SendFixedDocumentSequence";
    case SendKind::FixedDocument: return "SendFixedDocument";
    case SendKind::FixedPage: return "SendFixedPage";
    }
    // A value outside the enumerators gives "?".
    return "?";
}

namespace {

template <typename Interface>
bool Answers(IUnknown* part)
{
    CComPtr<Interface> asked;
    // A query that succeeds yet yields a null pointer counts as not answering.
    return SUCCEEDED(part->QueryInterface(__uuidof(Interface), reinterpret_cast<void**>(&asked))) && asked;
}

template <typename Interface, typename Send>
HRESULT SendAs(IUnknown* part, Send send)
{
    CComPtr<Interface> asked;
    HRESULT hr = part->QueryInterface(__uuidof(Interface), reinterpret_cast<void**>(&asked));
    if (FAILED(hr)) return hr;
    // A successful query that gives a null pointer is E_NOINTERFACE.
    if (!asked) return E_NOINTERFACE;
    return send(asked.p);
}

}  // namespace

SendKind ClassifyPart(IUnknown* part)
{
    // Null is classed as unknown rather than failing; SendPart then refuses it with E_POINTER.
    if (part == nullptr) return SendKind::XpsUnknown;
    // The order decides for a part that answers several interfaces: the first one answered wins.
    if (Answers<IXpsDocument>(part)) return SendKind::XpsDocument;
    if (Answers<IFixedDocumentSequence>(part)) return SendKind::FixedDocumentSequence;
    if (Answers<IFixedDocument>(part)) return SendKind::FixedDocument;
    if (Answers<IFixedPage>(part)) return SendKind::FixedPage;
    return SendKind::XpsUnknown;
}

HRESULT SendPart(IXpsDocumentConsumer* consumer, SendKind kind, IUnknown* part)
{
    if (consumer == nullptr || part == nullptr) return E_POINTER;
    switch (kind) {
    // The unknown call takes the part as given, with no query.
    case SendKind::XpsUnknown: return consumer->SendXpsUnknown(part);
    case SendKind::XpsDocument:
        return SendAs<IXpsDocument>(part, [&](IXpsDocument* p) { return consumer->SendXpsDocument(p); });
    case SendKind::FixedDocumentSequence:
        return SendAs<IFixedDocumentSequence>(part, [&](IFixedDocumentSequence* p) { return consumer->SendFixedDocumentSequence(p); });
    case SendKind::FixedDocument:
        return SendAs<IFixedDocument>(part, [&](IFixedDocument* p) { return consumer->SendFixedDocument(p); });
    case SendKind::FixedPage:
        return SendAs<IFixedPage>(part, [&](IFixedPage* p) { return consumer->SendFixedPage(p); });
    }
    // A value outside the enumerators is E_INVALIDARG.
    return E_INVALIDARG;
}

}  // namespace platform::pipeline
