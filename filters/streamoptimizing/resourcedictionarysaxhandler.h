// Copies a remote resource dictionary into a new part while reporting every image, font and
// colour profile it names to the discard manager: a named resource is kept from discarding for the
// rest of the job, and one that was discarded earlier comes back under an alias, which the copy
// then names instead.
// IsReplacementNecessary tells afterwards whether the copy differs from the dictionary.
//
// References are resolved against the dictionary's own part name, as the package resolves them;
// the names inside a colour converted bitmap, the profile of a context colour and a font
// reference's fragment are handled as in page markup.
#pragma once

#include <filterpipeline.h>

#include "discardmanager.h"
#include "markupcopyhandler.h"

class ResourceDictionarySaxHandler : public MarkupCopyHandler {
public:
    // Keeps a reference to each of page, output, manager and consumer; any of them null is thrown
    // as E_POINTER. dictionaryUri is the name of the dictionary part being copied.
    ResourceDictionarySaxHandler(IFixedPage* page, IPrintWriteStream* output, DiscardManager* manager,
                                 IXpsDocumentConsumer* consumer, const WCHAR* dictionaryUri);
    ~ResourceDictionarySaxHandler() override;

    // 1 when at least one reference was written as an alias, else 0.
    virtual HRESULT IsReplacementNecessary();

protected:
    bool RewriteAttribute(XpsElement element, const WCHAR* attributeNamespace, int attributeNamespaceLength,
                          const WCHAR* localName, int localNameLength, const CHeapWString& value,
                          CHeapWString& rewritten) override;

private:
    enum class ReferenceKind { Image, Font };

    // The value to write for one image or font reference: the alias when the manager answers one.
    CHeapWString RewriteReference(ReferenceKind kind, const WCHAR* reference);

    LONG _replaced = 0;
    IXpsDocumentConsumer* _consumer = nullptr;
    CHeapWString _dictionaryUri;
};
