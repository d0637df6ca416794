// A part as it travels between stages: the object and the Send call that it came through.
#pragma once

#include "platform/com/comptr.h"
#include "platform/pipeline/filterpipeline.h"

namespace platform::pipeline {

enum class SendKind {
    XpsUnknown,             // SendXpsUnknown
    XpsDocument,            // SendXpsDocument
    FixedDocumentSequence,  // SendFixedDocumentSequence
    FixedDocument,          // SendFixedDocument
    FixedPage,              // SendFixedPage
};

struct SentPart {
    SendKind kind = SendKind::XpsUnknown;
    CComPtr<IUnknown> part;
};

// "SendFixedPage", ... for messages and test output.
const char* SendKindName(SendKind kind);

// The kind a stage of the support library gives a part it reads: it asks for IXpsDocument,
// IFixedDocumentSequence, IFixedDocument and IFixedPage in that order, and anything else goes on
// as unknown.
SendKind ClassifyPart(IUnknown* part);

// Sends `part` through the Send call of `kind`, asking the part for that call's interface
// (E_NOINTERFACE when it has none).
HRESULT SendPart(IXpsDocumentConsumer* consumer, SendKind kind, IUnknown* part);

}  // namespace platform::pipeline
