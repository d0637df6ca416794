// The kinds of part that travel through the pipeline, and the interfaces that name them.
#pragma once

#include "platform/pipeline/filterpipeline.h"

namespace platform::pipeline {

enum class PartKind {
    XpsDocument,
    FixedDocumentSequence,
    FixedDocument,
    FixedPage,
    Image,
    Font,
    Thumbnail,
    ColorProfile,
    ResourceDictionary,
    PrintTicket,
    Unknown,  // content of no kind the filters know (answers IPartBase only)
};

// "FixedPage", "Image", ... for messages and test output.
const char* PartKindName(PartKind kind);

// The kind interface that a part of `kind` answers (IPartBase for Unknown).
const IID& PartKindInterface(PartKind kind);

// The kinds that stages may create: a page or a resource, named by its interface (IPartFont2
// names a font as well). False for any other id.
bool NewPartKindFromInterface(REFIID riid, PartKind& kind);

// Kinds whose objects are IPartBase (a page, a resource, an unknown part) rather than the
// document structure.
bool IsContentPartKind(PartKind kind);

}  // namespace platform::pipeline
